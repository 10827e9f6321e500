// The one reader of recorded streams.
//
// A recording comes from outside, so every byte is read through RecordReader: it
// knows how many bytes it may still consume (the smaller of what the stream holds
// and the length the recording stored for itself), checks every count and size
// against that in 64 bits before it allocates or moves, fails a short read, and
// bounds the nesting of skipped arguments. A damaged stream therefore ends with a
// status, never with a read past the recording's end or an unbounded allocation.
#pragma once

#include "recording/RecordFormat.h"

#include <Kestrum/Geometry.h>
#include <KwCore/Status.h>
#include <KwCore/Stream.h>
#include <ZNTBase.h>
#include <ZNTCanvas.h>

#include <vector>

namespace ZNT::Recording {

struct StreamVersion
{
    std::uint8_t major = kMajorVersion;
    std::uint8_t minor = kMinorVersion;
};

// What a reader hands back for an object argument: its kind and type, the type code
// when one was stored, and the payload bytes (sized or reassembled from chunks).
struct ObjectArgument
{
    ZNTFObjectKind kind = ZNTFObjectKindUncached;
    ZNTFObjectType type = ZNTFObjectTypeColor;
    std::uint8_t flags = 0;
    std::uint16_t cacheId = 0;
    std::uint32_t typeCode = 0;
    std::vector<std::uint8_t> payload;
    std::uint32_t referenceCount = 0; // entries of its reference list, left for the caller
};

// Colours, images, colour maps and formatted texts follow their payload with a list
// of the objects they refer to: a u32 count, then that many arguments.
bool HasReferenceList(ZNTFObjectType type) noexcept;

class RecordReader
{
public:
    // Reads from the stream's position; at most limit bytes (kOpenLength: to the end).
    explicit RecordReader(IStream* stream, std::uint64_t limit = kOpenLength) noexcept;

    std::uint64_t BytesLeft() const noexcept { return m_left; }
    // The stream read from: objects loading their references are handed it.
    IStream* RawStream() const noexcept { return m_reader.Stream(); }
    // Bytes consumed since the reader was made.
    std::uint64_t Consumed() const noexcept { return m_consumed; }
    // Moves back to an earlier point (a count of Consumed): a chunked payload seeks
    // inside itself.
    HRESULT Rewind(std::uint64_t consumed) noexcept;

    // Exactly count bytes, or ZNT_E_INVALID_STREAM_DATA when fewer are left.
    HRESULT ReadBytes(void* buffer, std::size_t count) noexcept;
    HRESULT Skip(std::uint64_t count) noexcept;
    // A stream of the next count bytes, which the reader then passes over. A recording
    // held in memory lends its own bytes, valid while its stream keeps its size (the
    // view is for loading one object, not to be kept); any other is copied.
    HRESULT ReadView(std::uint64_t count, IStream** view) noexcept;
    template <Kw::StreamScalar T> HRESULT Read(T& value) noexcept
    {
        if (sizeof(T) > m_left)
            return ZNT_E_INVALID_STREAM_DATA;
        const HRESULT hr = m_reader.Read(value);
        if (SUCCEEDED(hr)) {
            m_left -= sizeof(T);
            m_consumed += sizeof(T);
        }
        return hr;
    }

    // Magic and version: ZNT_E_INVALID_RECORDED_FILE for another magic or for a
    // version above 1.4; a stream too short for them is ZNT_E_INVALID_STREAM_DATA.
    HRESULT ReadSignature(StreamVersion& version) noexcept;

    // The typed record-area length and bounds that follow the descriptor block.
    HRESULT ReadAreaHead(std::uint64_t& length, Kestrum::DRect& bounds) noexcept;

    // A record header. bounds is the bounds extension, or empty without one; the
    // blocks of other extension bits are skipped by their (checked) lengths.
    HRESULT ReadRecordHeader(Opcode& opcode, std::uint8_t& argumentCount, Kestrum::DRect& bounds) noexcept;

    HRESULT ReadTag(ZNTFArgTag& tag) noexcept;
    // The rest of one argument whose tag was read, reference lists included. Nesting deeper than kMaxDepth is
    // E_UNEXPECTED, as are tags this format does not have.
    HRESULT SkipArgument(ZNTFArgTag tag, int depth = 0) noexcept;
    // A reference list: a u32 count and that many arguments.
    HRESULT SkipReferenceList() noexcept
    {
        std::uint32_t count = 0;
        return SkipReferenceList(count, 0);
    }
    // Whether cached new objects carry their id (output mode).
    void SetOutputMode(bool outputMode) noexcept { m_bOutputMode = outputMode; }
    // count whole arguments, each with its tag.
    HRESULT SkipArguments(std::uint32_t count, int depth = 0) noexcept;

    // Typed arguments: a tag other than the expected one skips the argument and
    // answers E_UNEXPECTED.
    HRESULT ReadArgBool(bool& value) noexcept;
    HRESULT ReadArgUInt32(std::uint32_t& value) noexcept;
    HRESULT ReadArgUInt64(std::uint64_t& value) noexcept;
    HRESULT ReadArgDouble(double& value) noexcept;
    HRESULT ReadArgDRect(Kestrum::DRect& rect) noexcept;
    HRESULT ReadArgMatrix(Kestrum::Transformation2D& matrix) noexcept;
    HRESULT ReadArgString(std::u16string& text) noexcept;
    // Tag 10 05 with 8-byte elements; the count is checked before allocating.
    HRESULT ReadArgDoubleArray(std::vector<double>& values) noexcept;
    // Tag 00 23: left, top, right, bottom.
    HRESULT ReadArgRect(RECT& rect) noexcept;
    // Tag 10 01.
    HRESULT ReadArgByteArray(std::vector<std::uint8_t>& bytes) noexcept;
    // The triangle record's arrays travel under tag 10 05 with elements that are not
    // 8 bytes: floats (4 bytes) and points (two doubles, 16 bytes).
    HRESULT ReadArgFloatArray(std::vector<float>& values) noexcept;
    HRESULT ReadArgPointArray(std::vector<Kestrum::DPoint>& points) noexcept;

    // An object argument of the expected type whose payload is read whole. Null
    // gives S_FALSE. References and updates need the caches, which this reader does
    // not keep: E_NOTIMPL. Nested arguments and reference lists are skipped.
    HRESULT ReadObject(ZNTFObjectType expected, ObjectArgument& object, int depth = 0) noexcept;

private:
    HRESULT Expect(ZNTFArgTag expected) noexcept;
    // The u32 count of an array whose elements take elementSize bytes, checked
    // against the bytes left.
    HRESULT ReadArrayCount(ZNTFArgTag tag, std::size_t elementSize, std::uint32_t& count) noexcept;
    HRESULT ReadPayload(std::uint8_t flags, std::vector<std::uint8_t>* bytes) noexcept;
    HRESULT ReadChunks(std::vector<std::uint8_t>* bytes) noexcept;
    HRESULT SkipReferenceList(std::uint32_t& count, int depth) noexcept;

    Kw::StreamReader m_reader;
    std::uint64_t m_left;
    std::uint64_t m_consumed = 0;
    bool m_bOutputMode = false;
};

} // namespace ZNT::Recording
