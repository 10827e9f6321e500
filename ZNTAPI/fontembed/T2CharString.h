// Type 2 charstrings: the glyph programs of CFF fonts, built from the font engine's
// outlines with the line and curve rules that Type 1 charstrings use, unencrypted.
#pragma once

#include "CFFStructures.h"
#include "T1CharString.h"

#include <ZNTFontEngine/MappedFont.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace ZntEmbed {

class T2CharString final : public CharString
{
public:
    T2CharString() noexcept
        : CharString(nullptr)
    { }

    // Rounded to the nearest integer (ties to even); E_INVALIDARG outside the
    // 16-bit range, which one Type 2 operand cannot carry as an integer.
    HRESULT EncodeNumber(double value) override;
    HRESULT EncodeOperator(std::string_view name) override;

    // The charstring of a glyph in a 1000-unit em: its advance (counted from a
    // nominal width of 0), its contours from (0, 0), "endchar". The builder is
    // emptied first.
    HRESULT BuildGlyph(const GlyphGeometry& outline, double advance, double scale);
};

// The charstrings of the glyphs, in order, into an INDEX that the caller started.
// Each glyph's outline comes from the font engine and its advance from the
// realised font (at the mapped coordinates), both scaled to 1000 units per em.
// A failing enumeration gives its code; a glyph without outline or metrics E_FAIL.
HRESULT BuildCharStrings(const MappedFont& font, std::span<const std::uint32_t> glyphs, CFFIndex& charStrings);

} // namespace ZntEmbed
