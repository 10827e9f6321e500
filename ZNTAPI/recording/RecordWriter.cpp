/*
 * Encodes a recording as a plain sequence of scalars: a record header that names the opcode and
 * the argument count, then the arguments, each led by a tag. Everything goes out through Write or
 * WriteBytes, which share one status, so the encoders return nothing and the caller asks Status at
 * the end. The header goes first, and the caller must follow it with as many arguments as it
 * announced, since nothing here compares the two. CollectPayload saves an object to memory first,
 * because WriteUncachedObject puts the size before the bytes.
 */
#include "recording/RecordWriter.h"

#include "recording/RecordReader.h"

#include <KwCore/ComPtr.h>
#include <ZNTStreams.h>

#include <limits>

namespace ZNT::Recording {

void RecordWriter::WriteBytes(const void* bytes, std::size_t count) noexcept
{
    // A count of 0 never reaches the stream writer, so an empty array may come with a null
    // pointer.
    if (SUCCEEDED(m_status) && count)
        Latch(m_writer.WriteBytes(bytes, count));
}

void RecordWriter::WriteSignature() noexcept
{
    WriteBytes(kMagic, sizeof kMagic);
    Write(kMajorVersion);
    Write(kMinorVersion);
}

void RecordWriter::WriteRecordHeader(Opcode opcode, std::uint8_t argumentCount) noexcept
{
    Write(static_cast<std::uint8_t>(opcode.group));
    Write(opcode.index);
    // The zero stands where the overload with bounds writes its extension marker.
    Write(std::uint32_t{0});
    Write(argumentCount);
}

void RecordWriter::WriteRecordHeader(Opcode opcode, std::uint8_t argumentCount, const Kestrum::DRect& bounds) noexcept
{
    Write(static_cast<std::uint8_t>(opcode.group));
    Write(opcode.index);
    Write(ZNTFRecordExtBounds);
    Write(ZNTFRecordExtBoundsLength);
    for (double value : {bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax})
        Write(value);
    // The argument count follows the extension, so it does not sit at a fixed distance from the
    // opcode.
    Write(argumentCount);
}

void RecordWriter::WriteTag(ZNTFArgTag tag) noexcept
{
    Write(tag.first);
    Write(tag.second);
}

void RecordWriter::WriteArgBool(bool value) noexcept
{
    WriteTag(ZNTFTagBool);
    Write(std::uint8_t{value ? std::uint8_t{1} : std::uint8_t{0}});
}

void RecordWriter::WriteArgUInt32(std::uint32_t value) noexcept
{
    WriteTag(ZNTFTagInt32);
    Write(value);
}

void RecordWriter::WriteArgUInt64(std::uint64_t value) noexcept
{
    WriteTag(ZNTFTagInt64);
    Write(value);
}

void RecordWriter::WriteArgDouble(double value) noexcept
{
    WriteTag(ZNTFTagDouble);
    Write(value);
}

void RecordWriter::WriteArgDRect(const Kestrum::DRect& rect) noexcept
{
    WriteTag(ZNTFTagDRect);
    for (double value : {rect.xmin, rect.ymin, rect.xmax, rect.ymax})
        Write(value);
}

void RecordWriter::WriteArgMatrix(const Kestrum::Transformation2D& matrix) noexcept
{
    WriteTag(ZNTFTagMatrix);
    // The offsets follow their own pair instead of closing the list: a=2, b=0, c=0, d=3, tx=5,
    // ty=7 goes out as 2, 0, 5, 0, 3, 7.
    for (double value : {matrix.a, matrix.b, matrix.tx, matrix.c, matrix.d, matrix.ty})
        Write(value);
}

void RecordWriter::WriteArgDoubleArray(const std::vector<double>& values) noexcept
{
    // Tested before the tag, so an array whose size does not fit the 32-bit count leaves no
    // half-written argument.
    if (values.size() > std::numeric_limits<std::uint32_t>::max()) {
        Latch(STG_E_MEDIUMFULL);
        return;
    }
    WriteTag(ZNTFTagRealArray);
    Write(static_cast<std::uint32_t>(values.size()));
    for (double value : values)
        Write(value);
}

void RecordWriter::WriteArgRect(const RECT& rect) noexcept
{
    WriteTag(ZNTFTagRect);
    for (LONG value : {rect.left, rect.top, rect.right, rect.bottom})
        Write(static_cast<std::int32_t>(value));
}

void RecordWriter::WriteArgByteArray(const std::uint8_t* bytes, std::uint32_t count) noexcept
{
    WriteTag(ZNTFTagByteArray);
    Write(count);
    WriteBytes(bytes, count);
}

void RecordWriter::WriteArgFloatArray(const float* values, std::uint32_t count) noexcept
{
    // The same tag as for doubles: it does not tell the element width, which a reader must know
    // from the record.
    WriteTag(ZNTFTagRealArray);
    Write(count);
    for (std::uint32_t i = 0; i < count; ++i)
        Write(values[i]);
}

void RecordWriter::WriteArgPointArray(const Kestrum::DPoint* points, std::uint32_t count) noexcept
{
    WriteTag(ZNTFTagRealArray);
    // Counts points, not numbers: 3 points write the count 3 and then six doubles.
    Write(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Write(points[i].x);
        Write(points[i].y);
    }
}

void RecordWriter::WriteArgString(const WCHAR* text) noexcept
{
    constexpr std::uint32_t kLimit = 0x80000000u;
    std::uint32_t length = 0;
    while (text && length < kLimit && text[length])
        ++length;
    // A text that reaches the limit is written empty.
    if (length == kLimit)
        length = 0;
    WriteTag(ZNTFTagString);
    // Counts 16-bit units and no terminator: "ab" writes 2 and then two units.
    Write(length);
    for (std::uint32_t i = 0; i < length; ++i)
        Write(static_cast<std::uint16_t>(text[i]));
}

void RecordWriter::WriteUncachedObject(ZNTFObjectType type, const std::vector<std::uint8_t>& payload,
    std::uint8_t extraFlags, const std::uint32_t* typeCode) noexcept
{
    if (payload.size() > std::numeric_limits<std::uint32_t>::max()) {
        Latch(STG_E_MEDIUMFULL);
        return;
    }
    // The type-code flag is set exactly when a code follows the tag.
    const std::uint8_t flags = static_cast<std::uint8_t>(
        ZNTFObjectFlagSized | extraFlags | (typeCode ? ZNTFObjectFlagTypeCode : std::uint8_t{0}));
    WriteTag({static_cast<std::uint8_t>(flags | ZNTFObjectKindUncached), static_cast<std::uint8_t>(type)});
    if (typeCode)
        Write(*typeCode);
    // The size covers the payload alone, not the type code before it or the reference count after
    // it.
    Write(static_cast<std::uint32_t>(payload.size()));
    WriteBytes(payload.data(), payload.size());
    if (HasReferenceList(type))
        Write(std::uint32_t{0});
}

HRESULT CollectPayload(const std::function<HRESULT(IStream*)>& save, std::vector<std::uint8_t>& bytes) noexcept
{
    Kw::ComPtr<IStream> memory;
    RETURN_IF_FAILED(CreateZNTMemoryStream(0, memory.Put()));
    RETURN_IF_FAILED(save(memory.Get()));
    ULARGE_INTEGER end{};
    // The size is the position at which save leaves the stream, so save must end behind its last
    // byte.
    RETURN_IF_FAILED(memory->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end));
    if (end.QuadPart >= (std::uint64_t{1} << 32))
        return STG_E_MEDIUMFULL;
    RETURN_IF_FAILED(memory->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
    try {
        std::vector<std::uint8_t> result(static_cast<std::size_t>(end.QuadPart));
        RETURN_IF_FAILED(KwStreamReadBytes(memory.Get(), result.data(), result.size()));
        // The caller's vector changes only once everything has been read.
        bytes = std::move(result);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace ZNT::Recording
