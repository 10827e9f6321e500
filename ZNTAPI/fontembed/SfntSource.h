// Where the font embedders read sfnt bytes: the font engine for a mapped font, or a
// font file held in memory.
//
// Every read names a table by its tag (first byte most significant) or, with tag 0,
// the font file itself (a collection header included). A read never passes the end
// of what it names: such a read fails and copies nothing.
#pragma once

#include <ZNTBase.h>

#include <ZNTFontEngine/MappedFont.h>

#include <cstdint>
#include <span>
#include <vector>

namespace ZntEmbed {

constexpr std::uint32_t MakeTag(char a, char b, char c, char d) noexcept
{
    return std::uint32_t(std::uint8_t(a)) << 24 | std::uint32_t(std::uint8_t(b)) << 16
        | std::uint32_t(std::uint8_t(c)) << 8 | std::uint32_t(std::uint8_t(d));
}

constexpr std::uint32_t kWholeFile = 0;
constexpr std::uint32_t kTagCmap = MakeTag('c', 'm', 'a', 'p');
constexpr std::uint32_t kTagGlyf = MakeTag('g', 'l', 'y', 'f');
constexpr std::uint32_t kTagHead = MakeTag('h', 'e', 'a', 'd');
constexpr std::uint32_t kTagLoca = MakeTag('l', 'o', 'c', 'a');
constexpr std::uint32_t kTagMaxp = MakeTag('m', 'a', 'x', 'p');
constexpr std::uint32_t kTagDsig = MakeTag('D', 'S', 'I', 'G');

inline std::uint16_t ReadU16(const std::uint8_t* p) noexcept
{
    return std::uint16_t(p[0] << 8 | p[1]);
}
inline std::uint32_t ReadU32(const std::uint8_t* p) noexcept
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline void PutU16(std::uint8_t* p, std::uint32_t v) noexcept
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) noexcept
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}
inline void AppendU16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}
inline void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    AppendU16(out, v >> 16);
    AppendU16(out, v);
}
constexpr std::uint64_t Pad4(std::uint64_t n) noexcept
{
    return (n + 3) & ~std::uint64_t(3);
}

class SfntSource
{
public:
    // The GetFontData contract of the font engine: a null buffer asks the size left
    // after offset; otherwise *size bytes are copied.
    virtual HRESULT GetFontData(std::uint32_t tag, std::uint32_t offset, void* buffer, std::uint32_t* size) const = 0;
    // Faces of the file (1 for a plain sfnt) and the face that is read.
    virtual std::uint32_t FaceCount() const = 0;
    virtual std::uint32_t FaceIndex() const = 0;

    // The whole of a table (or of the file).
    HRESULT ReadTable(std::uint32_t tag, std::vector<std::uint8_t>& bytes) const;
    // count bytes at offset; E_FAIL when they pass the end.
    HRESULT ReadRange(std::uint32_t tag, std::uint64_t offset, std::uint64_t count, std::uint8_t* out) const;
    // The size of a table or of the file; a failure when it is missing.
    HRESULT GetSize(std::uint32_t tag, std::uint32_t* size) const;

protected:
    ~SfntSource() = default;
};

// A mapped font of the font engine; the face count comes from the realised font.
class EngineSfntSource final : public SfntSource
{
public:
    explicit EngineSfntSource(const MappedFont& font)
        : m_Font(font)
    { }
    HRESULT GetFontData(std::uint32_t tag, std::uint32_t offset, void* buffer, std::uint32_t* size) const override;
    std::uint32_t FaceCount() const override;
    std::uint32_t FaceIndex() const override;

private:
    MappedFont m_Font;
};

// A font file in memory (a collection too); tables are found through the face's
// directory, and a table whose record leaves the file cannot be read.
class MemorySfntSource final : public SfntSource
{
public:
    MemorySfntSource(std::vector<std::uint8_t> file, std::uint32_t faceIndex = 0);
    HRESULT GetFontData(std::uint32_t tag, std::uint32_t offset, void* buffer, std::uint32_t* size) const override;
    std::uint32_t FaceCount() const override { return m_FaceCount; }
    std::uint32_t FaceIndex() const override { return m_FaceIndex; }

private:
    std::vector<std::uint8_t> m_File;
    std::uint32_t m_FaceIndex;
    std::uint32_t m_FaceCount = 1;
};

// The offset of the face's table directory in its file: 0 for a plain sfnt, else
// from the collection header. E_FAIL for a face outside the collection or a
// header that leaves the file.
HRESULT FindDirectoryOffset(const SfntSource& source, std::uint32_t* directoryOffset);

} // namespace ZntEmbed
