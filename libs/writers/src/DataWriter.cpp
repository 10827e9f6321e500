/*
 * Passes written bytes through nested sections into a buffer and on to an IStream. WriteBytes
 * enters at the innermost section; WithSinks builds the sinks that carry bytes from its compressor
 * to its encoder and on to the section outside, until PutIntoStream collects them. The formatting
 * methods build a whole string first and then take the same path. The stages here keep their state
 * between calls, so output does not depend on how the input was split. The first failure stays in
 * m_Status and stops later writes.
 */
#include "Pixoria/DataWriter.h"

#include <KwCore/Status.h>

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace Pixoria {
namespace {

// A threshold and not a cap: PutIntoStream appends first and then flushes, so one large write can
// exceed it.
constexpr std::size_t kBufferLimit = 64 * 1024;

// Lets a lambda serve as a ByteSink. WithSinks keeps these on its stack, so a stage may use a sink
// only during the call that passes it.
template <class Forward> class FunctionSink final : public ByteSink
{
public:
    explicit FunctionSink(Forward forward)
        : m_Forward(std::move(forward))
    { }
    HRESULT Put(std::span<const std::uint8_t> bytes) override { return m_Forward(bytes); }

private:
    Forward m_Forward;
};

// The "C" locale, for formatting that must not depend on the process's locale.
locale_t ClassicLocale()
{
    // Created on first use and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// Formats in the "C" locale on this thread, whatever the process uses.
std::string FormatClassic(const char* format, va_list arguments)
{
    // uselocale affects only the calling thread, and the previous locale is put back before
    // returning.
    const locale_t previous = uselocale(ClassicLocale());
    // vsnprintf uses up the list it gets, so the measuring pass works on a copy and the second
    // pass on the original.
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    // A negative length means a formatting error and gives an empty string.
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    }
    uselocale(previous);
    return text;
}

// Wraps a single value in a va_list, so that WriteFormatWide can format one conversion at a time.
// The type of the value must match spec.
std::string FormatOne(const char* spec, ...)
{
    va_list arguments;
    va_start(arguments, spec);
    std::string text = FormatClassic(spec, arguments);
    va_end(arguments);
    return text;
}

void AppendUtf8(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i steps over the second
        // unit. A surrogate without its partner becomes U+FFFD.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC comes out as E2 82 AC: its top 4 bits, then two groups of 6.
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

} // namespace

// ---- Stages ------------------------------------------------------------------------

HRESULT EexecCompressor::Process(std::span<const std::uint8_t> bytes, ByteSink& next)
{
    std::vector<std::uint8_t> out(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(bytes[i] ^ (m_R >> 8));
        // The key advances with the encrypted byte and carries over into the next call. Starting
        // from 55665, a byte of 0 becomes 217 and the key 54849. The unsigned product stays below
        // 2^32, and the cast keeps its low 16 bits.
        m_R = static_cast<std::uint16_t>((c + m_R) * 52845u + 22719u);
        out[i] = c;
    }
    return next.Put(out);
}

HRESULT ASCIIHexDataEncoder::Process(std::span<const std::uint8_t> bytes, ByteSink& next)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // The added 1 allows for the break of a line that an earlier call began.
    out.reserve(bytes.size() * 2 + bytes.size() * 2 / static_cast<std::size_t>(m_LineLength) + 1);
    for (const std::uint8_t byte : bytes)
        for (const char digit : {kDigits[byte >> 4], kDigits[byte & 15]}) {
            out += digit;
            if (++m_Column == m_LineLength) {
                out += '\n';
                m_Column = 0;
            }
        }
    return next.Put({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
}

HRESULT ASCIIHexDataEncoder::Finish(ByteSink& next)
{
    // At column 0 the last line already has its break, or nothing was written. With 64 digits a
    // line, 32 bytes need no break here and 33 do.
    if (m_Column == 0)
        return S_OK;
    m_Column = 0;
    static constexpr std::uint8_t kBreak[] = {'\n'};
    return next.Put(kBreak);
}

HRESULT Base64Encoder::Emit(const char* text, std::size_t count, ByteSink& next)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        // The break of a full line waits until another character follows, so the text does not end
        // in a continuation. At a length of 4, eight characters get one break, after the fourth.
        if (m_LineDue) {
            out += m_Continuation;
            out += "\r\n";
            m_LineDue = false;
        }
        out += text[i];
        if (m_LineLength && ++m_Column == m_LineLength) {
            m_Column = 0;
            m_LineDue = true;
        }
    }
    return next.Put({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
}

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

HRESULT Base64Encoder::Process(std::span<const std::uint8_t> bytes, ByteSink& next)
{
    std::string quads;
    for (const std::uint8_t byte : bytes) {
        m_Pending[m_PendingCount++] = byte;
        // One or two bytes wait in m_Pending for the next call; padding them here would put '=' in
        // the middle of the text.
        if (m_PendingCount < 3)
            continue;
        // The bytes of "Man" make 0x4D616E, whose four groups of 6 bits give T, W, F and u.
        const std::uint32_t v = m_Pending[0] << 16 | m_Pending[1] << 8 | m_Pending[2];
        for (int shift = 18; shift >= 0; shift -= 6)
            quads += kBase64[v >> shift & 63];
        m_PendingCount = 0;
    }
    return Emit(quads.data(), quads.size(), next);
}

HRESULT Base64Encoder::Finish(ByteSink& next)
{
    if (m_PendingCount == 0)
        return S_OK;
    std::uint8_t block[3] = {};
    for (int i = 0; i < m_PendingCount; ++i)
        block[i] = m_Pending[i];
    const std::uint32_t v = block[0] << 16 | block[1] << 8 | block[2];
    // A single byte left over, "M", gives "TQ=="; two, "Ma", give "TWE=". The missing bytes count
    // as zero bits.
    char quad[4] = {kBase64[v >> 18 & 63], kBase64[v >> 12 & 63], '=', '='};
    if (m_PendingCount == 2)
        quad[2] = kBase64[v >> 6 & 63];
    m_PendingCount = 0;
    // The padding also goes through Emit, so it counts toward the line length.
    return Emit(quad, 4, next);
}

// ---- The writer ------------------------------------------------------------------

struct BufferingDataWriter::Section
{
    DataStage* compressor;
    DataStage* encoder;
};

std::unique_ptr<BufferingDataWriter> BufferingDataWriter::Create(IStream* stream)
{
    if (!stream)
        return nullptr;
    try {
        // The constructor is private, which rules out make_unique; its reserve can throw just as
        // new can.
        return std::unique_ptr<BufferingDataWriter>(new BufferingDataWriter(Kw::ComPtr<IStream>(stream)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

BufferingDataWriter::BufferingDataWriter(Kw::ComPtr<IStream> stream)
    : m_ipStream(std::move(stream))
{
    m_Buffer.reserve(kBufferLimit);
}

// Defined here because destroying the sections needs the complete Section type. It does not flush,
// so callers must call Flush before letting go of the writer.
BufferingDataWriter::~BufferingDataWriter() = default;

// Returns the stored first failure, even when a later one is passed in.
HRESULT BufferingDataWriter::Fail(HRESULT hr) noexcept
{
    if (SUCCEEDED(m_Status))
        m_Status = hr;
    return m_Status;
}

HRESULT BufferingDataWriter::PutIntoStream(std::span<const std::uint8_t> bytes)
{
    m_Buffer.insert(m_Buffer.end(), bytes.begin(), bytes.end());
    return m_Buffer.size() >= kBufferLimit ? Flush() : S_OK;
}

// The section comes as a parameter and is not looked up by index, because EndWriteBuffer has
// already taken it out of m_Sections.
template <class Body> HRESULT BufferingDataWriter::WithSinks(std::size_t index, const Section& section, Body&& body)
{
    // Past the section: into the one around it, or into the stream.
    auto outer = [this, index](std::span<const std::uint8_t> out) {
        // The path recurses outward: with sections 0 and 1 open, bytes pass the stages of 1, then
        // those of 0, then reach PutIntoStream.
        return index == 0 ? PutIntoStream(out) : PutIntoSection(index - 1, out);
    };
    FunctionSink toOuter(outer);
    auto encode = [&](std::span<const std::uint8_t> out) {
        return section.encoder ? section.encoder->Process(out, toOuter) : toOuter.Put(out);
    };
    FunctionSink toEncoder(encode);
    return body(static_cast<ByteSink&>(toEncoder), static_cast<ByteSink&>(toOuter));
}

HRESULT BufferingDataWriter::PutIntoSection(std::size_t index, std::span<const std::uint8_t> bytes)
{
    const Section& section = *m_Sections[index];
    return WithSinks(index, section, [&](ByteSink& toEncoder, ByteSink&) {
        return section.compressor ? section.compressor->Process(bytes, toEncoder) : toEncoder.Put(bytes);
    });
}

HRESULT BufferingDataWriter::StartWriteBuffer(DataStage* compressor, DataStage* encoder, int)
{
    RETURN_IF_FAILED(m_Status);
    try {
        m_Sections.push_back(std::make_unique<Section>(Section{compressor, encoder}));
    } catch (const std::bad_alloc&) {
        return Fail(E_OUTOFMEMORY);
    }
    return S_OK;
}

HRESULT BufferingDataWriter::EndWriteBuffer()
{
    if (m_Sections.empty())
        return Fail(E_UNEXPECTED);
    const std::size_t index = m_Sections.size() - 1;
    // Copied, since pop_back destroys the original. The section is removed even when the writer
    // has already failed, but then its stages are not finished.
    const Section section = *m_Sections[index];
    m_Sections.pop_back();
    RETURN_IF_FAILED(m_Status);
    // The stages finish into what lay around the section, which is now the top.
    const HRESULT hr = WithSinks(index, section, [&](ByteSink& toEncoder, ByteSink& toOuter) {
        // The compressor finishes first, because what it still puts out has to pass the encoder
        // before the encoder ends its own output.
        RETURN_IF_FAILED(section.compressor ? section.compressor->Finish(toEncoder) : S_OK);
        return section.encoder ? section.encoder->Finish(toOuter) : S_OK;
    });
    return FAILED(hr) ? Fail(hr) : S_OK;
}

HRESULT BufferingDataWriter::WriteBytes(const void* bytes, std::size_t count)
{
    RETURN_IF_FAILED(m_Status);
    if (count == 0)
        return S_OK;
    if (!bytes)
        return Fail(E_POINTER);
    const std::span data(static_cast<const std::uint8_t*>(bytes), count);
    // Counts what the caller passed in, ahead of the stages: 10 bytes written into a hex section
    // add 10, not 20.
    m_Position += count;
    const HRESULT hr = m_Sections.empty() ? PutIntoStream(data) : PutIntoSection(m_Sections.size() - 1, data);
    return FAILED(hr) ? Fail(hr) : S_OK;
}

HRESULT BufferingDataWriter::WriteFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const HRESULT hr = WriteFormatV(format, arguments);
    va_end(arguments);
    return hr;
}

HRESULT BufferingDataWriter::WriteFormatV(const char* format, va_list arguments)
{
    RETURN_IF_FAILED(m_Status);
    if (!format)
        return Fail(E_POINTER);
    return WriteText(FormatClassic(format, arguments));
}

HRESULT BufferingDataWriter::WriteFormatWide(const char16_t* format, ...)
{
    RETURN_IF_FAILED(m_Status);
    if (!format)
        return Fail(E_POINTER);
    va_list arguments;
    va_start(arguments, format);
    std::string text;
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') {
            AppendUtf8(text, std::u16string_view(p, 1));
            continue;
        }
        // One conversion: flags, width, precision and length, then the conversion letter.
        std::string spec = "%";
        bool isLong = false, isLongLong = false;
        for (++p; *p && std::u16string_view(u"-+ #0123456789.").find(*p) != std::u16string_view::npos; ++p)
            spec += static_cast<char>(*p);
        // For "ll" the first l sets isLong and the second also sets isLongLong. A z is fetched as
        // a long; an h leaves an int, to which short arguments are promoted.
        for (; *p == u'l' || *p == u'h' || *p == u'z'; ++p) {
            isLongLong = isLong && *p == u'l';
            isLong = *p == u'l' || *p == u'z';
            spec += static_cast<char>(*p);
        }
        // A template that ends inside a conversion loses that conversion; the text before it is
        // still written, and va_end still runs.
        if (!*p)
            break;
        const char16_t conversion = *p;
        if (conversion == u'%') {
            text += '%';
        } else if (conversion == u's') {
            // Flags, width and precision have no effect on strings, and a null argument writes
            // nothing.
            const auto* argument = va_arg(arguments, const char16_t*);
            AppendUtf8(text, argument ? std::u16string_view(argument) : std::u16string_view());
        } else if (conversion == u'c') {
            const auto unit = static_cast<char16_t>(va_arg(arguments, int));
            AppendUtf8(text, std::u16string_view(&unit, 1));
        } else {
            spec += static_cast<char>(conversion);
            switch (conversion) {
            case u'd':
            case u'i':
                // Each branch fetches the type that the length modifier names; a wrong one would
                // also upset the arguments after it.
                text += isLongLong ? FormatOne(spec.c_str(), va_arg(arguments, long long))
                    : isLong       ? FormatOne(spec.c_str(), va_arg(arguments, long))
                                   : FormatOne(spec.c_str(), va_arg(arguments, int));
                break;
            case u'u':
            case u'x':
            case u'X':
            case u'o':
                text += isLongLong ? FormatOne(spec.c_str(), va_arg(arguments, unsigned long long))
                    : isLong       ? FormatOne(spec.c_str(), va_arg(arguments, unsigned long))
                                   : FormatOne(spec.c_str(), va_arg(arguments, unsigned));
                break;
            default:
                // Letters not handled above are formatted with a double, so only floating-point
                // conversions may get here.
                text += FormatOne(spec.c_str(), va_arg(arguments, double));
                break;
            }
        }
    }
    va_end(arguments);
    return WriteText(text);
}

HRESULT BufferingDataWriter::Flush()
{
    RETURN_IF_FAILED(m_Status);
    std::size_t offset = 0;
    while (offset < m_Buffer.size()) {
        // Write counts in ULONG, so a larger buffer goes out in chunks of at most 1 GiB.
        const auto chunk = static_cast<ULONG>(std::min<std::size_t>(m_Buffer.size() - offset, 1u << 30));
        ULONG written = 0;
        const HRESULT hr = m_ipStream->Write(m_Buffer.data() + offset, chunk, &written);
        if (FAILED(hr))
            return Fail(hr);
        if (written != chunk)
            return Fail(STG_E_MEDIUMFULL);
        offset += chunk;
    }
    // clear keeps the capacity, so the reserved memory is used again.
    m_Buffer.clear();
    return S_OK;
}

} // namespace Pixoria
