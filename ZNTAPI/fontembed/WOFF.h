// WOFF 1.0: an sfnt with its tables compressed by zlib, delivered as Base64 text.
//
// The encoder checks the sfnt's checksums; a subset keeps the source's
// checkSumAdjustment, so when any checksum is off the WOFF is decoded back to an
// sfnt (which sets the adjustment right) and encoded once more.
#pragma once

#include "TTFont.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ZntEmbed {

class WOFF final : public TTFont
{
public:
    WOFF(const SfntSource& source, Pixoria::BufferingDataWriter* output)
        : TTFont(source, output)
        , m_pOutput(output)
    { }

    // The subset of the glyphs (with their components) as WOFF.
    HRESULT WriteSubsetFont(std::span<const std::uint32_t> glyphs);
    // The whole source face as WOFF (for a collection, the face's own sfnt).
    HRESULT WriteWholeFont();

    // E_FAIL for a directory whose tags do not ascend, a table outside the sfnt or a
    // zlib failure. checksumsWrong tells whether a table checksum or the head
    // adjustment did not match the data.
    static HRESULT EncodeFromSfnt(
        std::span<const std::uint8_t> sfnt, std::vector<std::uint8_t>& woff, bool& checksumsWrong);
    // E_FAIL for a WOFF whose directory or data leave the file or do not fit its
    // declared sfnt size, or whose data do not inflate to their lengths.
    static HRESULT DecodeToSfnt(std::span<const std::uint8_t> woff, std::vector<std::uint8_t>& sfnt);

private:
    HRESULT Deliver(std::span<const std::uint8_t> sfnt);
    HRESULT ReadWholeFace(std::vector<std::uint8_t>& sfnt) const;

    Pixoria::BufferingDataWriter* m_pOutput;
};

} // namespace ZntEmbed
