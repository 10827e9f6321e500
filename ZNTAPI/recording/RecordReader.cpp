#include "recording/RecordReader.h"

#include <KwCore/ComPtr.h>
#include <ZNTStreams.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace ZNT::Recording {

using Kestrum::DRect;

RecordReader::RecordReader(IStream* stream, std::uint64_t limit) noexcept
    : m_reader(stream)
    , m_left(std::min(m_reader.BytesLeft(), limit))
{ }

HRESULT RecordReader::ReadBytes(void* buffer, std::size_t count) noexcept
{
    if (count > m_left)
        return ZNT_E_INVALID_STREAM_DATA;
    RETURN_IF_FAILED(m_reader.ReadBytes(buffer, count));
    m_left -= count;
    m_consumed += count;
    return S_OK;
}

HRESULT RecordReader::Skip(std::uint64_t count) noexcept
{
    if (count > m_left)
        return ZNT_E_INVALID_STREAM_DATA;
    RETURN_IF_FAILED(m_reader.Skip(count));
    m_left -= count;
    m_consumed += count;
    return S_OK;
}

HRESULT RecordReader::ReadView(std::uint64_t count, IStream** view) noexcept
{
    RETURN_IF_NULL(view);
    *view = nullptr;
    if (count > m_left)
        return ZNT_E_INVALID_STREAM_DATA;
    IStream* stream = m_reader.Stream();
    Kw::ComPtr<IStream> made;
    if (auto memory = Kw::QueryAs<IZNTMemoryStreamAccess>(stream)) {
        BYTE* data = nullptr;
        ULONGLONG size = 0, position = 0;
        if (SUCCEEDED(memory->get_DataPointer(&data)) && data && SUCCEEDED(memory->get_Size(&size))
            && SUCCEEDED(KwStreamCurPos(stream, &position)) && position <= size && count <= size - position)
            RETURN_IF_FAILED(CreateZNTMemoryStreamOnMemory(data + position, count, true, made.Put()));
    }
    if (made) {
        RETURN_IF_FAILED(Skip(count));
    } else {
        RETURN_IF_FAILED(CreateZNTMemoryStream(0, made.Put()));
        std::uint8_t piece[4096];
        for (std::uint64_t left = count; left;) {
            const auto now = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof piece));
            RETURN_IF_FAILED(ReadBytes(piece, now));
            RETURN_IF_FAILED(KwStreamWriteBytes(made.Get(), piece, now));
            left -= now;
        }
        LARGE_INTEGER start{};
        RETURN_IF_FAILED(made->Seek(start, STREAM_SEEK_SET, nullptr));
    }
    *view = made.Detach();
    return S_OK;
}

HRESULT RecordReader::Rewind(std::uint64_t consumed) noexcept
{
    if (consumed > m_consumed)
        return E_INVALIDARG;
    const std::uint64_t back = m_consumed - consumed;
    if (back > static_cast<std::uint64_t>(INT64_MAX))
        return E_INVALIDARG;
    LARGE_INTEGER move{};
    move.QuadPart = -static_cast<LONGLONG>(back);
    RETURN_IF_FAILED(m_reader.Stream()->Seek(move, STREAM_SEEK_CUR, nullptr));
    m_reader = Kw::StreamReader(m_reader.Stream());
    m_left += back;
    m_consumed = consumed;
    return S_OK;
}

HRESULT RecordReader::ReadSignature(StreamVersion& version) noexcept
{
    std::uint8_t bytes[6] = {};
    RETURN_IF_FAILED(ReadBytes(bytes, sizeof bytes));
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
        return ZNT_E_INVALID_RECORDED_FILE;
    const std::uint8_t major = bytes[4];
    const std::uint8_t minor = bytes[5];
    if (major > kMajorVersion || (major == kMajorVersion && minor > kMinorVersion))
        return ZNT_E_INVALID_RECORDED_FILE;
    version = {major, minor};
    return S_OK;
}

HRESULT RecordReader::ReadAreaHead(std::uint64_t& length, DRect& bounds) noexcept
{
    std::uint64_t readLength = 0;
    DRect readBounds;
    RETURN_IF_FAILED(ReadArgUInt64(readLength));
    RETURN_IF_FAILED(ReadArgDRect(readBounds));
    length = readLength;
    bounds = readBounds;
    return S_OK;
}

HRESULT RecordReader::ReadRecordHeader(Opcode& opcode, std::uint8_t& argumentCount, DRect& bounds) noexcept
{
    std::uint8_t group = 0, index = 0;
    std::uint32_t mask = 0;
    RETURN_IF_FAILED(Read(group));
    RETURN_IF_FAILED(Read(index));
    RETURN_IF_FAILED(Read(mask));
    DRect readBounds;
    for (int bit = 0; bit < 32; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        std::uint32_t length = 0;
        RETURN_IF_FAILED(Read(length));
        if (bit == 0) {
            if (length != ZNTFRecordExtBoundsLength)
                return E_UNEXPECTED;
            RETURN_IF_FAILED(Read(readBounds.xmin));
            RETURN_IF_FAILED(Read(readBounds.ymin));
            RETURN_IF_FAILED(Read(readBounds.xmax));
            RETURN_IF_FAILED(Read(readBounds.ymax));
        } else {
            RETURN_IF_FAILED(Skip(length));
        }
    }
    std::uint8_t count = 0;
    RETURN_IF_FAILED(Read(count));
    opcode = {static_cast<ZNTFOpcodeGroup>(group), index};
    argumentCount = count;
    bounds = readBounds;
    return S_OK;
}

HRESULT RecordReader::ReadTag(ZNTFArgTag& tag) noexcept
{
    std::uint8_t bytes[2] = {};
    RETURN_IF_FAILED(ReadBytes(bytes, 2));
    tag = {bytes[0], bytes[1]};
    return S_OK;
}

namespace {

// Bytes of one element of a scalar or array tag; 0 for nibbles the format lacks.
std::uint64_t ElementBytes(ZNTFArgTag tag) noexcept
{
    const unsigned shape = tag.second >> 4;
    const unsigned element = tag.second & 0x0F;
    if (shape >= std::size(ZNTFArgShapeCount) || element >= std::size(ZNTFArgElementSize))
        return 0;
    return std::uint64_t{ZNTFArgShapeCount[shape]} * ZNTFArgElementSize[element];
}

} // namespace

bool HasReferenceList(ZNTFObjectType type) noexcept
{
    return type == ZNTFObjectTypeColor || type == ZNTFObjectTypeImage || type == ZNTFObjectTypeColorMap
        || type == ZNTFObjectTypeFormattedText;
}

HRESULT RecordReader::SkipArgument(ZNTFArgTag tag, int depth) noexcept
{
    if (depth > kMaxDepth)
        return E_UNEXPECTED;
    if (tag == ZNTFTagNull)
        return S_OK;
    if (tag.first == ZNTFArgClassScalar) {
        const std::uint64_t size = ElementBytes(tag);
        return size ? Skip(size) : E_UNEXPECTED;
    }
    if (tag.first == ZNTFArgClassArray) {
        const std::uint64_t size = ElementBytes(tag);
        if (!size)
            return E_UNEXPECTED;
        std::uint32_t count = 0;
        RETURN_IF_FAILED(Read(count));
        // At most 6 × 8 × (2^32 - 1): no overflow in 64 bits.
        return Skip(size * count);
    }
    const auto kind = static_cast<ZNTFObjectKind>(tag.first & 0x0F);
    const std::uint8_t flags = tag.first & 0xF0;
    switch (kind) {
    case ZNTFObjectKindReference:
        return Skip(2);
    case ZNTFObjectKindCached:
    case ZNTFObjectKindUpdate:
    case ZNTFObjectKindUncached:
        break;
    default:
        return E_UNEXPECTED;
    }
    if (kind == ZNTFObjectKindUpdate || (kind == ZNTFObjectKindCached && m_bOutputMode))
        RETURN_IF_FAILED(Skip(2));
    if (flags & ZNTFObjectFlagTypeCode)
        RETURN_IF_FAILED(Skip(4));
    if (flags & ZNTFObjectFlagNested) {
        std::uint8_t count = 0;
        RETURN_IF_FAILED(Read(count));
        RETURN_IF_FAILED(SkipArguments(count, depth + 1));
    }
    const auto type = static_cast<ZNTFObjectType>(tag.second);
    // Colours and formatted texts without the payload flag carry neither payload nor
    // reference list.
    const bool flagged = type == ZNTFObjectTypeColor || type == ZNTFObjectTypeFormattedText;
    if (flagged && !(flags & ZNTFObjectFlagPayload))
        return S_OK;
    RETURN_IF_FAILED(ReadPayload(flags, nullptr));
    if (!HasReferenceList(type))
        return S_OK;
    std::uint32_t references = 0;
    return SkipReferenceList(references, depth);
}

HRESULT RecordReader::SkipReferenceList(std::uint32_t& count, int depth) noexcept
{
    std::uint32_t read = 0;
    RETURN_IF_FAILED(Read(read));
    // Every argument takes at least its two tag bytes.
    if (std::uint64_t{read} * 2 > m_left)
        return ZNT_E_INVALID_STREAM_DATA;
    count = read;
    return SkipArguments(read, depth + 1);
}

HRESULT RecordReader::SkipArguments(std::uint32_t count, int depth) noexcept
{
    if (depth > kMaxDepth)
        return E_UNEXPECTED;
    for (std::uint32_t i = 0; i < count; ++i) {
        ZNTFArgTag tag;
        RETURN_IF_FAILED(ReadTag(tag));
        RETURN_IF_FAILED(SkipArgument(tag, depth));
    }
    return S_OK;
}

HRESULT RecordReader::ReadPayload(std::uint8_t flags, std::vector<std::uint8_t>* bytes) noexcept
{
    if (!(flags & ZNTFObjectFlagSized))
        return ReadChunks(bytes);
    std::uint32_t size = 0;
    RETURN_IF_FAILED(Read(size));
    if (size > m_left)
        return ZNT_E_INVALID_STREAM_DATA;
    if (!bytes)
        return Skip(size);
    try {
        std::vector<std::uint8_t> result(size);
        RETURN_IF_FAILED(ReadBytes(result.data(), size));
        *bytes = std::move(result);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RecordReader::ReadChunks(std::vector<std::uint8_t>* bytes) noexcept
{
    std::vector<std::uint8_t> result;
    for (;;) {
        std::uint32_t marker = 0;
        RETURN_IF_FAILED(Read(marker));
        // The length is the low 16 bits; the only other bits allowed are the marker
        // byte and the final-chunk bit.
        if ((marker & ~(ZNTFChunkLast | ZNTFChunkMaxSize)) != ZNTFChunkMarker)
            return E_UNEXPECTED;
        const bool last = marker & ZNTFChunkLast;
        const std::uint32_t length = marker & ZNTFChunkMaxSize;
        if (!last && length != ZNTFChunkMaxSize)
            return E_UNEXPECTED;
        if (length > m_left)
            return ZNT_E_INVALID_STREAM_DATA;
        if (bytes) {
            try {
                const std::size_t done = result.size();
                result.resize(done + length);
                RETURN_IF_FAILED(ReadBytes(result.data() + done, length));
            } catch (...) {
                return E_OUTOFMEMORY;
            }
        } else {
            RETURN_IF_FAILED(Skip(length));
        }
        if (last)
            break;
    }
    if (bytes)
        *bytes = std::move(result);
    return S_OK;
}

HRESULT RecordReader::Expect(ZNTFArgTag expected) noexcept
{
    ZNTFArgTag tag;
    RETURN_IF_FAILED(ReadTag(tag));
    if (tag == expected)
        return S_OK;
    RETURN_IF_FAILED(SkipArgument(tag));
    return E_UNEXPECTED;
}

HRESULT RecordReader::ReadArgBool(bool& value) noexcept
{
    RETURN_IF_FAILED(Expect(ZNTFTagBool));
    std::uint8_t byte = 0;
    RETURN_IF_FAILED(Read(byte));
    value = byte != 0;
    return S_OK;
}

HRESULT RecordReader::ReadArgUInt32(std::uint32_t& value) noexcept
{
    RETURN_IF_FAILED(Expect(ZNTFTagInt32));
    return Read(value);
}

HRESULT RecordReader::ReadArgUInt64(std::uint64_t& value) noexcept
{
    RETURN_IF_FAILED(Expect(ZNTFTagInt64));
    return Read(value);
}

HRESULT RecordReader::ReadArgDouble(double& value) noexcept
{
    RETURN_IF_FAILED(Expect(ZNTFTagDouble));
    return Read(value);
}

HRESULT RecordReader::ReadArgDRect(DRect& rect) noexcept
{
    RETURN_IF_FAILED(Expect(ZNTFTagDRect));
    DRect read;
    RETURN_IF_FAILED(Read(read.xmin));
    RETURN_IF_FAILED(Read(read.ymin));
    RETURN_IF_FAILED(Read(read.xmax));
    RETURN_IF_FAILED(Read(read.ymax));
    rect = read;
    return S_OK;
}

HRESULT RecordReader::ReadArgMatrix(Kestrum::Transformation2D& matrix) noexcept
{
    RETURN_IF_FAILED(Expect(ZNTFTagMatrix));
    Kestrum::Transformation2D read;
    for (double* value : {&read.a, &read.b, &read.tx, &read.c, &read.d, &read.ty})
        RETURN_IF_FAILED(Read(*value));
    matrix = read;
    return S_OK;
}

HRESULT RecordReader::ReadArgString(std::u16string& text) noexcept
{
    RETURN_IF_FAILED(Expect(ZNTFTagString));
    std::uint32_t count = 0;
    RETURN_IF_FAILED(Read(count));
    if (std::uint64_t{count} * 2 > m_left)
        return ZNT_E_INVALID_STREAM_DATA;
    try {
        std::u16string read(count, u'\0');
        for (auto& unit : read)
            RETURN_IF_FAILED(Read(unit));
        text = std::move(read);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RecordReader::ReadArgDoubleArray(std::vector<double>& values) noexcept
{
    RETURN_IF_FAILED(Expect(ZNTFTagRealArray));
    std::uint32_t count = 0;
    RETURN_IF_FAILED(Read(count));
    if (std::uint64_t{count} * 8 > m_left)
        return ZNT_E_INVALID_STREAM_DATA;
    try {
        std::vector<double> read(count);
        for (double& value : read)
            RETURN_IF_FAILED(Read(value));
        values = std::move(read);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RecordReader::ReadArrayCount(ZNTFArgTag tag, std::size_t elementSize, std::uint32_t& count) noexcept
{
    RETURN_IF_FAILED(Expect(tag));
    std::uint32_t read = 0;
    RETURN_IF_FAILED(Read(read));
    if (std::uint64_t{read} * elementSize > m_left)
        return ZNT_E_INVALID_STREAM_DATA;
    count = read;
    return S_OK;
}

HRESULT RecordReader::ReadArgRect(RECT& rect) noexcept
{
    RETURN_IF_FAILED(Expect(ZNTFTagRect));
    RECT read{};
    for (LONG* value : {&read.left, &read.top, &read.right, &read.bottom}) {
        std::int32_t field = 0;
        RETURN_IF_FAILED(Read(field));
        *value = field;
    }
    rect = read;
    return S_OK;
}

HRESULT RecordReader::ReadArgByteArray(std::vector<std::uint8_t>& bytes) noexcept
{
    std::uint32_t count = 0;
    RETURN_IF_FAILED(ReadArrayCount(ZNTFTagByteArray, 1, count));
    try {
        std::vector<std::uint8_t> read(count);
        RETURN_IF_FAILED(ReadBytes(read.data(), read.size()));
        bytes = std::move(read);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RecordReader::ReadArgFloatArray(std::vector<float>& values) noexcept
{
    std::uint32_t count = 0;
    RETURN_IF_FAILED(ReadArrayCount(ZNTFTagRealArray, sizeof(float), count));
    try {
        std::vector<float> read(count);
        for (float& value : read)
            RETURN_IF_FAILED(Read(value));
        values = std::move(read);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RecordReader::ReadArgPointArray(std::vector<Kestrum::DPoint>& points) noexcept
{
    std::uint32_t count = 0;
    RETURN_IF_FAILED(ReadArrayCount(ZNTFTagRealArray, 2 * sizeof(double), count));
    try {
        std::vector<Kestrum::DPoint> read(count);
        for (auto& point : read) {
            RETURN_IF_FAILED(Read(point.x));
            RETURN_IF_FAILED(Read(point.y));
        }
        points = std::move(read);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RecordReader::ReadObject(ZNTFObjectType expected, ObjectArgument& object, int depth) noexcept
{
    if (depth > kMaxDepth)
        return E_UNEXPECTED;
    ZNTFArgTag tag;
    RETURN_IF_FAILED(ReadTag(tag));
    if (tag == ZNTFTagNull)
        return S_FALSE;
    const auto kind = static_cast<ZNTFObjectKind>(tag.first & 0x0F);
    const std::uint8_t flags = tag.first & 0xF0;
    if (tag.first == ZNTFArgClassScalar || tag.first == ZNTFArgClassArray
        || tag.second != static_cast<std::uint8_t>(expected)) {
        RETURN_IF_FAILED(SkipArgument(tag, depth));
        return E_UNEXPECTED;
    }
    if (kind == ZNTFObjectKindReference || kind == ZNTFObjectKindUpdate)
        return E_NOTIMPL;
    if (kind != ZNTFObjectKindCached && kind != ZNTFObjectKindUncached)
        return E_UNEXPECTED;
    ObjectArgument read;
    read.kind = kind;
    read.type = expected;
    read.flags = flags;
    if (flags & ZNTFObjectFlagTypeCode)
        RETURN_IF_FAILED(Read(read.typeCode));
    if (flags & ZNTFObjectFlagNested) {
        std::uint8_t count = 0;
        RETURN_IF_FAILED(Read(count));
        RETURN_IF_FAILED(SkipArguments(count, depth + 1));
    }
    RETURN_IF_FAILED(ReadPayload(flags, &read.payload));
    if (HasReferenceList(expected))
        RETURN_IF_FAILED(SkipReferenceList(read.referenceCount, depth));
    object = std::move(read);
    return S_OK;
}

} // namespace ZNT::Recording
