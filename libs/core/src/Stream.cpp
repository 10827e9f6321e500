/*
 * Reads and writes bytes, GUIDs, counted strings and whole objects on an IStream. StreamReader
 * works out at construction how many bytes are left, and its reads check their counts against that
 * before they touch the stream. The reader and writer split large transfers into pieces and repeat
 * short ones until all is done. SaveObject and LoadObject build on them, putting a class id in
 * front of the object's own data.
 */
#include "KwCore/Stream.h"
#include "KwCore/Status.h"

#include <ZNTPlatform/ComponentRuntime.h>

#include <algorithm>

namespace Kw {

namespace {

constexpr std::size_t kPiece = 1u << 30; // the largest single stream call

} // namespace

// The bytes left are the stream's size minus its current position: size 100 at position 40 leaves
// 60. If either cannot be had, or the position lies past the end, m_knowsSize is not set here and
// m_left is not counted down later.
StreamReader::StreamReader(IStream* stream) noexcept
    : m_stream(stream)
{
    if (!stream)
        return;
    ULARGE_INTEGER position{};
    STATSTG statistics{};
    if (FAILED(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &position)))
        return;
    if (FAILED(stream->Stat(&statistics, STATFLAG_NONAME)))
        return;
    if (statistics.cbSize.QuadPart < position.QuadPart)
        return;
    m_left = statistics.cbSize.QuadPart - position.QuadPart;
    m_knowsSize = true;
}

// A count beyond m_left fails before anything is read. A failure further on can leave the buffer
// partly filled and the stream moved.
HRESULT StreamReader::ReadBytes(void* buffer, std::size_t count) noexcept
{
    if (!m_stream)
        return E_POINTER;
    if (count > m_left)
        return ZNT_E_INVALID_STREAM_DATA;
    auto* target = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const ULONG piece = static_cast<ULONG>(std::min(count, kPiece));
        ULONG got = 0;
        const HRESULT hr = m_stream->Read(target, piece, &got);
        if (FAILED(hr))
            return hr;
        // A stream claiming more than was asked for would make count wrap below zero.
        if (got > piece)
            return E_UNEXPECTED;
        if (got == 0)
            return ZNT_E_INVALID_STREAM_DATA; // the data ends early
        target += got;
        count -= got;
        if (m_knowsSize)
            m_left -= got;
    }
    return S_OK;
}

HRESULT StreamReader::Skip(std::uint64_t count) noexcept
{
    if (!m_stream)
        return E_POINTER;
    // Seek takes a signed offset, so larger counts must be refused before the cast.
    if (count > m_left || count > static_cast<std::uint64_t>(INT64_MAX))
        return ZNT_E_INVALID_STREAM_DATA;
    LARGE_INTEGER move{static_cast<LONGLONG>(count)};
    if (const HRESULT hr = m_stream->Seek(move, STREAM_SEEK_CUR, nullptr); FAILED(hr))
        return hr;
    if (m_knowsSize)
        m_left -= count;
    return S_OK;
}

// The fields are read one by one, as the layout calls for, and guid changes only when all have
// arrived.
HRESULT StreamReader::ReadGuid(GUID& guid) noexcept
{
    GUID value{};
    RETURN_IF_FAILED(Read(value.Data1));
    RETURN_IF_FAILED(Read(value.Data2));
    RETURN_IF_FAILED(Read(value.Data3));
    RETURN_IF_FAILED(ReadBytes(value.Data4, sizeof value.Data4));
    guid = value;
    return S_OK;
}

// Call it before allocating for a count taken from the stream. Dividing first keeps the product
// from overflowing; 10 elements of 8 bytes then need 80 bytes left.
HRESULT StreamReader::CheckCount(std::uint64_t count, std::uint64_t elementSize) const noexcept
{
    if (elementSize != 0 && count > std::numeric_limits<std::uint64_t>::max() / elementSize)
        return ZNT_E_INVALID_STREAM_DATA;
    return count * elementSize <= m_left ? S_OK : ZNT_E_INVALID_STREAM_DATA;
}

// Reads the unit count, a check word if the count is above the threshold, then the UTF-16 units.
// With a terminator the count includes it, so 0 is invalid. The caller's text changes only on
// success.
HRESULT StreamReader::ReadString(String& text, StringCount form) noexcept
{
    std::uint32_t count = 0;
    RETURN_IF_FAILED(Read(count));
    if (form == StringCount::WithTerminator && count == 0)
        return ZNT_E_INVALID_STREAM_DATA;
    if (count > kStringCheckThreshold) {
        std::uint32_t check = 0;
        RETURN_IF_FAILED(Read(check));
        if (check != (count ^ kStringCheckConstant))
            return ZNT_E_INVALID_STREAM_DATA;
    }
    RETURN_IF_FAILED(CheckCount(count, sizeof(char16_t)));
    try {
        String units;
        // Without a known size the count cannot be checked, so memory grows only as data arrives.
        // A count of 150000 is read as 65536, 65536 and 18928 units.
        const std::uint32_t piece = m_knowsSize ? count : std::min<std::uint32_t>(count, 65536);
        units.reserve(piece);
        std::uint32_t done = 0;
        while (done < count) {
            const std::uint32_t now = std::min<std::uint32_t>(count - done, 65536);
            units.resize(done + now);
            RETURN_IF_FAILED(ReadBytes(units.data() + done, now * sizeof(char16_t)));
            done += now;
        }
        // ReadBytes delivers the units in the stream's little-endian order.
        if constexpr (std::endian::native == std::endian::big)
            for (auto& unit : units)
                unit = ByteSwap(static_cast<std::uint16_t>(unit));
        if (form == StringCount::WithTerminator)
            units.pop_back();
        text = std::move(units);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT StreamWriter::WriteBytes(const void* buffer, std::size_t count) noexcept
{
    if (!m_stream)
        return E_POINTER;
    auto* source = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        const ULONG piece = static_cast<ULONG>(std::min(count, kPiece));
        ULONG written = 0;
        const HRESULT hr = m_stream->Write(source, piece, &written);
        if (FAILED(hr))
            return hr;
        // Zero progress would loop forever, and more than was asked would make count wrap.
        if (written == 0 || written > piece)
            return STG_E_MEDIUMFULL;
        source += written;
        count -= written;
    }
    return S_OK;
}

HRESULT StreamWriter::WriteGuid(const GUID& guid) noexcept
{
    RETURN_IF_FAILED(Write(guid.Data1));
    RETURN_IF_FAILED(Write(guid.Data2));
    RETURN_IF_FAILED(Write(guid.Data3));
    return WriteBytes(guid.Data4, sizeof guid.Data4);
}

// The mirror of ReadString: "abc" with a terminator is written as count 4, three units and a zero.
// A count that does not fit 32 bits is refused before anything is written.
HRESULT StreamWriter::WriteString(StringView text, StringCount form) noexcept
{
    const std::uint64_t count = text.size() + (form == StringCount::WithTerminator ? 1 : 0);
    if (count > std::numeric_limits<std::uint32_t>::max())
        return E_INVALIDARG;
    const auto count32 = static_cast<std::uint32_t>(count);
    RETURN_IF_FAILED(Write(count32));
    if (count32 > kStringCheckThreshold)
        RETURN_IF_FAILED(Write(count32 ^ kStringCheckConstant));
    if constexpr (std::endian::native == std::endian::little) {
        RETURN_IF_FAILED(WriteBytes(text.data(), text.size() * sizeof(char16_t)));
    } else {
        for (char16_t unit : text)
            RETURN_IF_FAILED(Write(static_cast<std::uint16_t>(unit)));
    }
    if (form == StringCount::WithTerminator)
        RETURN_IF_FAILED(Write(std::uint16_t{0}));
    return S_OK;
}

} // namespace Kw

// Builds a new reader for each call, which queries the stream's position and size again. For many
// small reads, one StreamReader costs less.
HRESULT KwStreamReadBytes(IStream* stream, void* buffer, std::size_t count) noexcept
{
    if (!stream || (!buffer && count))
        return E_POINTER;
    return Kw::StreamReader(stream).ReadBytes(buffer, count);
}

HRESULT KwStreamWriteBytes(IStream* stream, const void* buffer, std::size_t count) noexcept
{
    if (!stream || (!buffer && count))
        return E_POINTER;
    return Kw::StreamWriter(stream).WriteBytes(buffer, count);
}

// The position is set to 0 when the stream cannot report it.
HRESULT KwStreamCurPos(IStream* stream, ULONGLONG* position) noexcept
{
    if (!stream || !position)
        return E_POINTER;
    ULARGE_INTEGER current{};
    const HRESULT hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &current);
    *position = SUCCEEDED(hr) ? current.QuadPart : 0;
    return hr;
}

HRESULT KwStreamCopy(IStream* source, IStream* target, ULONGLONG count) noexcept
{
    if (!source || !target)
        return E_POINTER;
    ULARGE_INTEGER read{};
    ULARGE_INTEGER written{};
    RETURN_IF_FAILED(source->CopyTo(target, ULARGE_INTEGER{count}, &read, &written));
    // Too few bytes read means the source ended early; too few written means the target is full.
    if (read.QuadPart != count)
        return ZNT_E_INVALID_STREAM_DATA;
    return written.QuadPart == count ? S_OK : STG_E_MEDIUMFULL;
}

// Writes the class id and then lets the object save itself. A null object becomes GUID_NULL alone,
// which LoadObject turns back into null. A failure can leave the id already written.
HRESULT SaveObject(IUnknown* object, IStream* stream, BOOL clearDirty) noexcept
{
    if (!stream)
        return E_POINTER;
    Kw::StreamWriter writer(stream);
    if (!object)
        return writer.WriteGuid(GUID_NULL);
    IPersistStream* persist = nullptr;
    RETURN_IF_FAILED(object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)));
    CLSID classId{};
    HRESULT hr = persist->GetClassID(&classId);
    if (SUCCEEDED(hr))
        hr = writer.WriteGuid(classId);
    if (SUCCEEDED(hr))
        hr = persist->Save(stream, clearDirty);
    persist->Release();
    return hr;
}

// A GUID_NULL id gives S_OK with a null object, so callers must test the pointer as well as the
// result.
HRESULT LoadObject(IStream* stream, REFIID riid, void** object) noexcept
{
    if (!stream || !object)
        return E_POINTER;
    *object = nullptr;
    Kw::StreamReader reader(stream);
    CLSID classId{};
    RETURN_IF_FAILED(reader.ReadGuid(classId));
    if (classId == GUID_NULL)
        return S_OK;
    IUnknown* created = nullptr;
    RETURN_IF_FAILED(
        CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&created)));
    void* wanted = nullptr;
    IPersistStream* persist = nullptr;
    // The wanted interface is asked for before Load, so an object without it fails before its data
    // is read.
    HRESULT hr = created->QueryInterface(riid, &wanted);
    if (SUCCEEDED(hr))
        hr = created->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    if (SUCCEEDED(hr))
        hr = persist->Load(stream);
    if (persist)
        persist->Release();
    // The wanted pointer holds its own reference, which keeps the object alive from here on.
    created->Release();
    if (FAILED(hr)) {
        if (wanted)
            static_cast<IUnknown*>(wanted)->Release();
        return hr;
    }
    *object = wanted;
    return S_OK;
}
