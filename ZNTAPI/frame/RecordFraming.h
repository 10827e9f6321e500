// The record framing that paths, multipaths, multipoints, colour maps, images, fonts,
// paragraph formats and formatted texts share in their persisted streams.
//
// A record header starts with its u64 size (the header's own bytes from the size
// field on; for blobs also the payload). Where a reader must recognise what follows,
// a tag comes first: the marker FF FF FF 00 and the u32 header type. The first header
// of an object's own stream has no tag, since the loading object knows what it reads.
//
// Readers check a size only against the kind's minimum: some writers put other
// values there (a paragraph format's blob says 36, a font's its data size + 62), so a
// size is never used to skip bytes or tested against the bytes left. Every writer of
// this library writes the minimum (blobs: 8 + the payload).
//
// All values are little-endian; reads and writes go through the framework's typed
// reader and writer, so a short read or write fails.
#pragma once

#include <KwCore/Stream.h>

#include <array>
#include <cstdint>

enum ZNTF_HeaderType : std::uint32_t
{
    ZNTF_PathHeaderType = 1,
    ZNTF_MultiPathHeaderType = 2,
    ZNTF_MultiPointHeaderType = 3,
    ZNTF_BlobType = 4,
    ZNTF_NULLType = 5,
    ZNTF_ImageHeaderType = 6,
    ZNTF_ColorMapHeaderType = 7,
    ZNTF_FontHeaderType = 8,
    ZNTF_ParagraphFormatHeaderType = 9,
    ZNTF_FormattedTextHeaderType = 11,
    ZNTF_BlobUndefSizeOpenType = 12,
    ZNTF_BlobUndefSizeCloseType = 13,
    ZNTF_MultiPointHeader2Type = 14,
};

inline constexpr std::array<std::uint8_t, 4> kStructMarker{0xFF, 0xFF, 0xFF, 0x00};
// The marker and the u32 type.
inline constexpr std::uint64_t kStructTagSize = 8;

// Bounds of a geometry as persisted: xmin, ymin, xmax, ymax.
struct ZNTF_Bounds
{
    double xmin = 0;
    double ymin = 0;
    double xmax = 0;
    double ymax = 0;
};

class ZNTF_StructHeader
{
public:
    virtual ~ZNTF_StructHeader() = default;

    // The smallest valid size of the kind.
    virtual std::uint64_t MinSize() const = 0;
    // The size, then the kind's fields.
    virtual HRESULT Write(Kw::StreamWriter& writer) const;
    // The size (ZNT_E_INVALID_STREAM_DATA below MinSize), then the kind's fields.
    virtual HRESULT Read(Kw::StreamReader& reader);

    std::uint32_t Type() const noexcept { return m_type; }
    std::uint64_t Size() const noexcept { return m_size; }

    // The tag (marker and type), then the header.
    HRESULT WriteTagged(Kw::StreamWriter& writer) const;
    // A tag that must name this kind (ZNT_E_INVALID_STREAM_DATA otherwise), then the header.
    HRESULT ReadTagged(Kw::StreamReader& reader);

protected:
    ZNTF_StructHeader(std::uint32_t type, std::uint64_t size) noexcept
        : m_type(type)
        , m_size(size)
    { }
    ZNTF_StructHeader(const ZNTF_StructHeader&) = default;
    ZNTF_StructHeader& operator=(const ZNTF_StructHeader&) = default;

    virtual HRESULT WriteFields(Kw::StreamWriter&) const { return S_OK; }
    virtual HRESULT ReadFields(Kw::StreamReader&) { return S_OK; }
    void SetSize(std::uint64_t size) noexcept { m_size = size; }

private:
    std::uint32_t m_type;
    std::uint64_t m_size;
};

// A header of a fixed minimum size whose fields the kind adds.
template <std::uint32_t TypeId, std::uint64_t Minimum> class ZNTF_FixedHeader : public ZNTF_StructHeader
{
public:
    static constexpr std::uint32_t kType = TypeId;
    static constexpr std::uint64_t kMinSize = Minimum;

    ZNTF_FixedHeader() noexcept
        : ZNTF_StructHeader(TypeId, Minimum)
    { }
    std::uint64_t MinSize() const override { return Minimum; }
};

class ZNTF_PathHeader final : public ZNTF_FixedHeader<ZNTF_PathHeaderType, 61>
{
public:
    std::uint64_t count = 0; // elements or points
    ZNTF_Bounds bounds;
    std::uint32_t pathFlags = 0;
    std::uint64_t openFigures = 0;
    bool polyline = false;

protected:
    HRESULT WriteFields(Kw::StreamWriter& writer) const override;
    HRESULT ReadFields(Kw::StreamReader& reader) override;
};

class ZNTF_MultiPathHeader final : public ZNTF_FixedHeader<ZNTF_MultiPathHeaderType, 48>
{
public:
    std::uint64_t memberCount = 0;
    ZNTF_Bounds bounds;

protected:
    HRESULT WriteFields(Kw::StreamWriter& writer) const override;
    HRESULT ReadFields(Kw::StreamReader& reader) override;
};

// The old multipoint header, read only (untagged, after a tag of another kind).
class ZNTF_MultiPointHeader final : public ZNTF_FixedHeader<ZNTF_MultiPointHeaderType, 48>
{
public:
    std::uint64_t pointCount = 0;
    ZNTF_Bounds bounds;

protected:
    HRESULT ReadFields(Kw::StreamReader& reader) override;
};

class ZNTF_MultiPointHeader2 final : public ZNTF_FixedHeader<ZNTF_MultiPointHeader2Type, 52>
{
public:
    static constexpr std::uint32_t kHasZ = 1;
    static constexpr std::uint32_t kHasM = 2;

    std::uint64_t pointCount = 0;
    ZNTF_Bounds bounds;
    std::uint32_t awareness = 0;

protected:
    HRESULT WriteFields(Kw::StreamWriter& writer) const override;
    HRESULT ReadFields(Kw::StreamReader& reader) override;
};

// A payload of known length follows the header; always tagged.
class ZNTF_Blob final : public ZNTF_FixedHeader<ZNTF_BlobType, 8>
{
public:
    ZNTF_Blob() noexcept = default;
    explicit ZNTF_Blob(std::uint64_t payloadLength) noexcept { SetSize(8 + payloadLength); }
};

// Stands for an absent member.
class ZNTF_NULL final : public ZNTF_FixedHeader<ZNTF_NULLType, 8>
{ };

class ZNTF_ImageHeader final : public ZNTF_FixedHeader<ZNTF_ImageHeaderType, 49>
{
public:
    static constexpr std::size_t kTypeNameUnits = 16;

    std::uint64_t dataSize = 0;
    std::uint8_t flags = 0;
    // NUL-padded; the last unit is always 0 (ZNT_E_INVALID_STREAM_DATA otherwise).
    std::array<char16_t, kTypeNameUnits> typeName{};

protected:
    HRESULT WriteFields(Kw::StreamWriter& writer) const override;
    HRESULT ReadFields(Kw::StreamReader& reader) override;
};

class ZNTF_ColorMapHeader final : public ZNTF_FixedHeader<ZNTF_ColorMapHeaderType, 12>
{
public:
    std::uint32_t colorCount = 0;

protected:
    HRESULT WriteFields(Kw::StreamWriter& writer) const override;
    HRESULT ReadFields(Kw::StreamReader& reader) override;
};

class ZNTF_FontHeader final : public ZNTF_FixedHeader<ZNTF_FontHeaderType, 8>
{ };
class ZNTF_ParagraphFormatHeader final : public ZNTF_FixedHeader<ZNTF_ParagraphFormatHeaderType, 8>
{ };
class ZNTF_FormattedTextHeader final : public ZNTF_FixedHeader<ZNTF_FormattedTextHeaderType, 8>
{ };
class ZNTF_BlobUndefSizeOpen final : public ZNTF_FixedHeader<ZNTF_BlobUndefSizeOpenType, 8>
{ };

// The only kind whose size is not its first field: the content length comes first.
class ZNTF_BlobUndefSizeClose final : public ZNTF_FixedHeader<ZNTF_BlobUndefSizeCloseType, 8>
{
public:
    std::uint64_t contentLength = 0;

    HRESULT Write(Kw::StreamWriter& writer) const override;
    HRESULT Read(Kw::StreamReader& reader) override;
};

// Reads a tag: the marker, compared byte by byte up to its final 00
// (ZNT_E_INVALID_STREAM_DATA on any difference), then the u32 type into *type
// (0 until then). The caller decides what the type means.
HRESULT ReadStructMarker(Kw::StreamReader& reader, std::uint32_t* type);
HRESULT WriteStructMarker(Kw::StreamWriter& writer, std::uint32_t type);

// Content of a length not known in advance, between a tagged open record and a
// tagged close record that carries the content's length.
class UndefinedSizeBlobWriter
{
public:
    // Writes the open record and notes where the content starts.
    HRESULT Open(Kw::StreamWriter& writer);
    // Writes the close record with the length written since Open.
    HRESULT Close(Kw::StreamWriter& writer);

private:
    ULONGLONG m_contentStart = 0;
};

class UndefinedSizeBlobReader
{
public:
    // Reads the open record and notes where the content starts.
    HRESULT Open(Kw::StreamReader& reader);
    // Reads the close record; its length must equal the bytes read since Open.
    HRESULT Close(Kw::StreamReader& reader);

private:
    ULONGLONG m_contentStart = 0;
};
