// Pixoria: the buffered data writer of the font embedders, and the stages that
// encrypt and encode what passes through it.
//
// A writer writes into an IStream through nested sections. Each section may have a
// compressor (a stage that changes bytes, such as eexec encryption) and an encoder
// (a stage that turns bytes into text, such as ASCII hex or Base64); the bytes of a
// section pass its compressor, then its encoder, then go on into the section around
// it. Ending a section finishes its stages (the hex line break, the Base64 padding);
// a flush only hands buffered bytes to the stream and finishes nothing.
//
// Errors stick: after the first failure every operation answers that failure and
// writes nothing more. Text is written as it is: no newline translation, numbers
// formatted without regard to the process locale.
#pragma once

#include <ZNTComponent.h>

#include <KwCore/ComPtr.h>

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Pixoria {

// Where a stage delivers its output.
class ByteSink
{
public:
    virtual HRESULT Put(std::span<const std::uint8_t> bytes) = 0;

protected:
    ~ByteSink() = default;
};

// A compressor or encoder of a section.
class DataStage
{
public:
    virtual ~DataStage() = default;
    virtual HRESULT Process(std::span<const std::uint8_t> bytes, ByteSink& next) = 0;
    // The end of the data: whatever the stage still owes (padding, a final line break).
    virtual HRESULT Finish(ByteSink& next) = 0;
};

// The eexec encryption of Type 1 fonts: c = p XOR (r >> 8), r = (c + r) * 52845 + 22719.
// It adds no lead bytes: the caller writes them.
class EexecCompressor final : public DataStage
{
public:
    explicit EexecCompressor(std::uint16_t key = 55665)
        : m_R(key)
    { }
    HRESULT Process(std::span<const std::uint8_t> bytes, ByteSink& next) override;
    HRESULT Finish(ByteSink&) override { return S_OK; }

private:
    std::uint16_t m_R;
};

// Two hexadecimal digits a byte, lineLength digits a line, and a line break after
// the last line. No end-of-data mark.
class ASCIIHexDataEncoder final : public DataStage
{
public:
    explicit ASCIIHexDataEncoder(int lineLength = 64)
        : m_LineLength(lineLength > 0 ? lineLength : 64)
    { }
    HRESULT Process(std::span<const std::uint8_t> bytes, ByteSink& next) override;
    HRESULT Finish(ByteSink& next) override;

private:
    int m_LineLength;
    int m_Column = 0;
};

// Base64. lineLength 0 writes one line; otherwise every full line of lineLength
// characters but the last is followed by continuation and "\r\n" (a continuation of
// "\\" makes the lines one string of PostScript).
class Base64Encoder final : public DataStage
{
public:
    explicit Base64Encoder(int lineLength = 0, const char* continuation = nullptr)
        : m_LineLength(lineLength > 0 ? lineLength : 0)
        , m_Continuation(continuation ? continuation : "")
    { }
    HRESULT Process(std::span<const std::uint8_t> bytes, ByteSink& next) override;
    HRESULT Finish(ByteSink& next) override;

private:
    HRESULT Emit(const char* text, std::size_t count, ByteSink& next);

    int m_LineLength;
    std::string m_Continuation;
    std::uint8_t m_Pending[3] = {};
    int m_PendingCount = 0;
    int m_Column = 0;
    bool m_LineDue = false; // a full line was written; its break goes out before more text
};

class BufferingDataWriter
{
public:
    // A writer on stream, or null when there is none or no memory.
    static std::unique_ptr<BufferingDataWriter> Create(IStream* stream);
    ~BufferingDataWriter();
    BufferingDataWriter(const BufferingDataWriter&) = delete;
    BufferingDataWriter& operator=(const BufferingDataWriter&) = delete;

    // Opens a section inside the current one. The stages stay the caller's and must
    // outlive the section; either may be null. flags is reserved (0).
    HRESULT StartWriteBuffer(DataStage* compressor, DataStage* encoder, int flags);
    // Finishes the current section's stages and returns to the section around it.
    HRESULT EndWriteBuffer();

    HRESULT WriteBytes(const void* bytes, std::size_t count);
    HRESULT WriteByte(std::uint8_t byte) { return WriteBytes(&byte, 1); }
    HRESULT WriteText(std::string_view text) { return WriteBytes(text.data(), text.size()); }
    // printf-style text, formatted in the "C" locale.
    HRESULT WriteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    HRESULT WriteFormatV(const char* format, va_list arguments);
    // A wide template: its text and every "%s" argument are UTF-16 and are written
    // as UTF-8; other conversions take the usual arguments.
    HRESULT WriteFormatWide(const char16_t* format, ...);

    // Hands buffered bytes to the stream; stages keep their state.
    HRESULT Flush();

    // Bytes the callers have written so far, buffered ones included.
    std::uint64_t Position() const noexcept { return m_Position; }
    // The first failure, or S_OK.
    HRESULT Status() const noexcept { return m_Status; }
    int Depth() const noexcept { return static_cast<int>(m_Sections.size()); }

private:
    struct Section;
    class StreamSink;

    explicit BufferingDataWriter(Kw::ComPtr<IStream> stream);
    HRESULT Fail(HRESULT hr) noexcept;
    HRESULT PutIntoSection(std::size_t index, std::span<const std::uint8_t> bytes);
    // Calls body(toEncoder, toOuter) with the sinks behind the compressor and the
    // encoder of the section at index.
    template <class Body> HRESULT WithSinks(std::size_t index, const Section& section, Body&& body);
    HRESULT PutIntoStream(std::span<const std::uint8_t> bytes);

    Kw::ComPtr<IStream> m_ipStream;
    std::vector<std::unique_ptr<Section>> m_Sections;
    std::vector<std::uint8_t> m_Buffer; // bytes bound for the stream
    std::uint64_t m_Position = 0;
    HRESULT m_Status = S_OK;
};

} // namespace Pixoria
