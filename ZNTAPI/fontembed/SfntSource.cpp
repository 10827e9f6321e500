/*
 * Reads font tables and raw file ranges through one virtual call, GetFontData, with size queries
 * and range checks built on top of it. The engine source forwards that call to the font engine;
 * the memory source finds the table in the directory of its face. The layers call each other: a
 * table read from memory asks FindDirectoryOffset for the directory, which may read the collection
 * header back through ReadRange. That inner read names the whole file and needs no directory, so
 * the recursion ends there.
 */
#include "SfntSource.h"

#include <ZNTErrors.h>
#include <ZNTFontEngine/FontEngine.h>

#include <KwCore/Status.h>

#include <algorithm>

#include <limits>

namespace ZntEmbed {

HRESULT SfntSource::GetSize(std::uint32_t tag, std::uint32_t* size) const
{
    *size = 0;
    return GetFontData(tag, 0, nullptr, size);
}

HRESULT SfntSource::ReadTable(std::uint32_t tag, std::vector<std::uint8_t>& bytes) const
{
    // The bytes go to a local vector first, so a failed read leaves the caller's vector as it was.
    std::uint32_t size = 0;
    RETURN_IF_FAILED(GetSize(tag, &size));
    std::vector<std::uint8_t> result(size);
    // An empty vector may have a null data pointer, which GetFontData would take for a size query.
    if (size > 0)
        RETURN_IF_FAILED(GetFontData(tag, 0, result.data(), &size));
    bytes = std::move(result);
    return S_OK;
}

HRESULT SfntSource::ReadRange(std::uint32_t tag, std::uint64_t offset, std::uint64_t count, std::uint8_t* out) const
{
    std::uint32_t available = 0;
    RETURN_IF_FAILED(GetSize(tag, &available));
    // Subtracting instead of adding keeps a huge offset from wrapping: with 100 bytes, offset 96
    // and count 8, 8 > 4 fails. Past this test both values fit in 32 bits, so the casts below lose
    // nothing.
    if (offset > available || count > available - offset)
        return E_FAIL;
    if (count == 0)
        return S_OK;
    std::uint32_t size = static_cast<std::uint32_t>(count);
    return GetFontData(tag, static_cast<std::uint32_t>(offset), out, &size);
}

HRESULT EngineSfntSource::GetFontData(std::uint32_t tag, std::uint32_t offset, void* buffer, std::uint32_t* size) const
{
    return ZNTFontEngine::GetFontData(&m_Font, tag, offset, buffer, size);
}

std::uint32_t EngineSfntSource::FaceCount() const
{
    const auto* font = m_Font.GetRealizedFont();
    return font ? font->GetFaceCount() : 1;
}

std::uint32_t EngineSfntSource::FaceIndex() const
{
    const auto* font = m_Font.GetRealizedFont();
    return font ? font->GetFaceIndex() : 0;
}

MemorySfntSource::MemorySfntSource(std::vector<std::uint8_t> file, std::uint32_t faceIndex)
    : m_File(std::move(file))
    , m_FaceIndex(faceIndex)
{
    if (m_File.size() >= 12 && ReadU32(m_File.data()) == MakeTag('t', 't', 'c', 'f'))
        m_FaceCount = ReadU32(m_File.data() + 8);
}

HRESULT MemorySfntSource::GetFontData(std::uint32_t tag, std::uint32_t offset, void* buffer, std::uint32_t* size) const
{
    if (!size)
        return E_POINTER;
    std::uint64_t start = 0;
    std::uint64_t length = m_File.size();
    if (tag != kWholeFile) {
        std::uint32_t directory = 0;
        RETURN_IF_FAILED(FindDirectoryOffset(*this, &directory));
        // The ull suffix makes the sum 64-bit, so a directory offset near 4 GiB cannot wrap back
        // into the file.
        if (directory + 12ull > m_File.size())
            return ZNT_E_FONT_DATA_UNAVAILABLE;
        const std::uint32_t tables = ReadU16(m_File.data() + directory + 4);
        if (directory + 12ull + 16ull * tables > m_File.size())
            return ZNT_E_FONT_DATA_UNAVAILABLE;
        bool found = false;
        for (std::uint32_t i = 0; i < tables && !found; ++i) {
            const std::uint8_t* record = m_File.data() + directory + 12 + 16 * i;
            if (ReadU32(record) != tag)
                continue;
            // Table offsets count from the start of the file, in a collection too, so the
            // directory offset is not added.
            start = ReadU32(record + 8);
            length = ReadU32(record + 12);
            found = true;
        }
        if (!found || start + length > m_File.size())
            return ZNT_E_FONT_DATA_UNAVAILABLE;
    }
    if (offset > length)
        return E_INVALIDARG;
    if (!buffer) {
        *size = static_cast<std::uint32_t>(length - offset);
        return S_OK;
    }
    if (*size > length - offset)
        return E_INVALIDARG;
    std::copy_n(m_File.data() + start + offset, *size, static_cast<std::uint8_t*>(buffer));
    return S_OK;
}

HRESULT FindDirectoryOffset(const SfntSource& source, std::uint32_t* directoryOffset)
{
    *directoryOffset = 0;
    const std::uint32_t faceIndex = source.FaceIndex();
    if (source.FaceCount() <= 1 && faceIndex == 0)
        return S_OK;
    std::uint8_t header[12];
    RETURN_IF_FAILED(source.ReadRange(kWholeFile, 0, sizeof header, header));
    // A face index of 1 or more in a plain font file ends here, since the signature does not
    // match.
    if (ReadU32(header) != MakeTag('t', 't', 'c', 'f') || faceIndex >= ReadU32(header + 8))
        return E_FAIL;
    std::uint8_t offset[4];
    RETURN_IF_FAILED(source.ReadRange(kWholeFile, 12 + 4ull * faceIndex, 4, offset));
    *directoryOffset = ReadU32(offset);
    return S_OK;
}

} // namespace ZntEmbed
