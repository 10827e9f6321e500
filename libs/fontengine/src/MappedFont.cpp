// Metrics, glyph lookup and glyph states of mapped and realised fonts.
#include "Catalogue.h"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H
#include FT_OUTLINE_H
#include <ZNTErrors.h>

#include <algorithm>
#include <cmath>

namespace ZntFont {

// Fills the record in layers: values FreeType offers for the whole face, then defaults worked out
// from the em size, then OS/2 values where the table has usable ones. The order matters, since
// each later layer overwrites an earlier one.
void FillMetrics(FT_Face face, const ZNTCacheFontDescriptor& font, ZNTFontMetrics& m)
{
    m = ZNTFontMetrics{};
    // Set first because the fallbacks below are fractions of it; a face that reports 0 units
    // counts as 1000.
    m.unitsPerEm = static_cast<std::int16_t>(face->units_per_EM ? face->units_per_EM : 1000);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    const auto* vhea = static_cast<const TT_VertHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_VHEA));
    m.ascent = face->ascender;
    m.descent = face->descender;
    // The descender is normally negative, so ascender 800, descender -200 and height 1100 leave a
    // gap of 100. A height below that sum gives 0.
    m.lineGap = std::max(0, face->height - (face->ascender - face->descender));
    // OS/2 typographic values win when the font asks for them.
    if (os2 && os2->version != 0xFFFF && (os2->fsSelection & 0x80)) {
        // Bit 7 of fsSelection asks for these values; version 0xFFFF is FreeType's mark for a face
        // without an OS/2 table.
        m.ascent = os2->sTypoAscender;
        m.descent = os2->sTypoDescender;
        m.lineGap = os2->sTypoLineGap;
    }
    if (m.ascent == 0 && m.descent == 0) {
        m.ascent = face->bbox.yMax;
        m.descent = face->bbox.yMin;
    }
    m.maxAdvanceWidth = face->max_advance_width;
    m.maxAdvanceHeight = vhea ? vhea->advance_Height_Max : m.unitsPerEm;
    m.underlineThickness = face->underline_thickness > 0 ? face->underline_thickness : m.unitsPerEm / 20;
    // FreeType gives the centre of the underline; the record holds its top.
    m.underlinePosition = face->underline_position + m.underlineThickness / 2;
    m.glyphCount = static_cast<std::int32_t>(face->num_glyphs);
    m.boxXMin = face->bbox.xMin;
    m.boxYMin = face->bbox.yMin;
    m.boxXMax = face->bbox.xMax;
    m.boxYMax = face->bbox.yMax;
    m.weight = font.GetWeight();
    // Stays in the table's 16.16 fixed point: -12 degrees is held as -786432.
    m.italicAngle = post ? static_cast<std::int32_t>(post->italicAngle) : 0;
    // Defaults for fonts whose OS/2 table is missing or holds no positive value. With 1000 units
    // the strikethrough sits at 250, the small size is 666, and the offsets are 142 down and 342
    // up.
    m.strikethroughThickness = m.underlineThickness;
    m.strikethroughPosition = m.unitsPerEm / 4;
    m.subscriptSize = m.superscriptSize = m.unitsPerEm * 2 / 3;
    m.subscriptOffset = m.unitsPerEm / 7;
    m.superscriptOffset = m.unitsPerEm * 12 / 35;
    if (os2 && os2->version != 0xFFFF) {
        m.averageWidth = os2->xAvgCharWidth;
        if (os2->yStrikeoutSize > 0)
            m.strikethroughThickness = os2->yStrikeoutSize;
        if (os2->yStrikeoutPosition > 0)
            m.strikethroughPosition = os2->yStrikeoutPosition;
        // Size and offset are replaced as a pair, so a size of 0 keeps both defaults.
        if (os2->ySubscriptYSize > 0)
            m.subscriptSize = os2->ySubscriptYSize, m.subscriptOffset = os2->ySubscriptYOffset;
        if (os2->ySuperscriptYSize > 0)
            m.superscriptSize = os2->ySuperscriptYSize, m.superscriptOffset = os2->ySuperscriptYOffset;
        m.winAscent = os2->usWinAscent;
        m.winDescent = os2->usWinDescent;
        m.stretch = os2->usWidthClass;
        // These two fields exist only from version 2 of the table on.
        m.capHeight = os2->version >= 2 ? os2->sCapHeight : 0;
        m.xHeight = os2->version >= 2 ? os2->sxHeight : 0;
        std::copy(std::begin(os2->panose), std::end(os2->panose), m.panose);
        m.fsType = os2->fsType;
        // Only the two refusing values reach the embedder; raw bits would let
        // restricted fonts pass.
        m.embeddingWord = (os2->fsType & 0xF) == 2 ? 1 : (os2->fsType & 0x200) ? 0x100 : 0;
    }
    const bool bold = font.GetWeight() >= 600 || (head && (head->Mac_Style & 1));
    const bool italic = font.IsItalic() || (face->style_flags & FT_STYLE_FLAG_ITALIC);
    m.styleWord = static_cast<std::uint16_t>(
        (bold ? ZNTFontMetrics::kStyleBold : 0) | (italic ? ZNTFontMetrics::kStyleItalic : 0));
    m.fontType = static_cast<std::int32_t>(font.GetFontType());
    m.symbol = font.IsSymbol() ? 1 : 0;
}

} // namespace ZntFont

using namespace ZntFont;

// Index 1 sends MapCharToGlyph straight to the symbol charmap; it takes both encoding 1 and a
// symbol font. Everything else gives 2, the ordinary lookup.
std::uint32_t ZNTCacheFontDescriptor::GetEncodingIndexFromEncoding(std::uint32_t encoding) const noexcept
{
    if (encoding == 1 && m_Symbol)
        return 1;
    return 2;
}

// Each failure ends as glyph 0, the missing glyph. The lock is held throughout because the lookup
// may switch the face's active charmap.
std::uint32_t ZNTCacheFontDescriptor::MapCharToGlyph(char32_t code, std::uint32_t encodingIndex) const noexcept
{
    Catalogue* catalogue = Catalogue::Get();
    if (!catalogue)
        return 0;
    try {
        const std::lock_guard lock(catalogue->Lock());
        FaceRecord* record = catalogue->Find(this);
        FT_Face face = record ? catalogue->Open(*record) : nullptr;
        if (!face)
            return 0;
        // A symbol font comes here even with index 2 when the active charmap lacks the code.
        if (encodingIndex == 1 || (m_Symbol && !FT_Get_Char_Index(face, code))) {
            for (int i = 0; i < face->num_charmaps; ++i) {
                FT_CharMap map = face->charmaps[i];
                if (map->platform_id == TT_PLATFORM_MICROSOFT && map->encoding_id == TT_MS_ID_SYMBOL_CS) {
                    FT_Set_Charmap(face, map);
                    // Symbol charmaps usually keep their characters at 0xF000 and up, so 0x41 is
                    // looked up as 0xF041; codes from 0x100 on are taken as they are.
                    const FT_UInt glyph = FT_Get_Char_Index(face, code < 0x100 ? 0xF000 + code : code);
                    // The chosen charmap stays on the face, so Unicode is selected again for later
                    // lookups.
                    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
                    return glyph;
                }
            }
        }
        return FT_Get_Char_Index(face, code);
    } catch (...) {
        return 0;
    }
}

// The record is zeroed before the other checks, so a caller sees zeros after an early failure.
HRESULT ZNTCacheFontDescriptor::GetGlyphMetrics(std::uint32_t glyph, GlyphMetrics* metrics) const
{
    if (!metrics)
        return E_POINTER;
    *metrics = GlyphMetrics{};
    Catalogue* catalogue = Catalogue::Get();
    if (!catalogue)
        return ZNT_E_NOT_INITIALIZED;
    try {
        const std::lock_guard lock(catalogue->Lock());
        FT_Face face = catalogue->OpenAt(this);
        if (!face)
            return ZNT_E_FONT_NOT_AVAILABLE;
        if (glyph >= static_cast<std::uint32_t>(face->num_glyphs))
            return E_INVALIDARG;
        // One design unit becomes one pixel, or 64 in 26.6 points, hence the divisions by 64
        // below.
        if (FT_Set_Pixel_Sizes(face, face->units_per_EM, face->units_per_EM) != 0
            || FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_LINEAR_DESIGN) != 0)
            return E_FAIL;
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        // Already in design units because of the linear design flag, so not divided.
        metrics->advanceWidth = static_cast<std::int32_t>(face->glyph->linearHoriAdvance);
        metrics->advanceHeight = static_cast<std::int32_t>(face->glyph->linearVertAdvance);
        metrics->leftSideBearing = static_cast<std::int32_t>(std::lround(m.horiBearingX / 64.0));
        FT_BBox box;
        // The control box also spans off-curve points, so it can exceed the drawn shape.
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        // Rounded outwards: -672 / 64 = -10.5 becomes -11 here, and 10.5 becomes 11 for a maximum.
        metrics->xMin = static_cast<std::int32_t>(std::floor(box.xMin / 64.0));
        metrics->yMin = static_cast<std::int32_t>(std::floor(box.yMin / 64.0));
        metrics->xMax = static_cast<std::int32_t>(std::ceil(box.xMax / 64.0));
        metrics->yMax = static_cast<std::int32_t>(std::ceil(box.yMax / 64.0));
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

std::uint32_t MappedFont::MapCharToGlyph(char32_t code) const noexcept
{
    if (!m_Font)
        return 0;
    return m_Font->MapCharToGlyph(code, m_SymbolSwitch ? 1 : 2);
}

// With keepFlag the earlier m_StateFlag survives, but scale and raise still follow the new state.
void MappedFont::SwitchToState(std::uint32_t state, bool keepFlag) noexcept
{
    m_State = state;
    if (!keepFlag)
        m_StateFlag = (state & 3) != 0;
    ApplyState();
}

// Starts from the base scales each time, so repeated calls don't compound. With 1000 units, base
// scale 0.012, superscript size 666 and offset 342, state 1 gives a scale of 0.007992 and a raise
// of 4.104. Low bits 0 or 3 give full size and no raise.
void MappedFont::ApplyState() noexcept
{
    const double upem = m_Metrics.unitsPerEm;
    m_StateScale = 1.0;
    m_Raise = 0.0;
    if ((m_State & 3) == 1) {
        m_StateScale = m_Metrics.superscriptSize / upem;
        m_Raise = m_Metrics.superscriptOffset * m_BaseScaleY;
    } else if ((m_State & 3) == 2) {
        m_StateScale = m_Metrics.subscriptSize / upem;
        // The subscript offset counts downwards, hence the minus; it uses the base scale, not the
        // reduced one.
        m_Raise = -m_Metrics.subscriptOffset * m_BaseScaleY;
    }
    m_ScaleX = m_BaseScaleX * m_StateScale;
    m_ScaleY = m_BaseScaleY * m_StateScale;
}
