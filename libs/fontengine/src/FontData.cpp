// Font data, tables, kerning, names and code-point ranges.
#include "Catalogue.h"

#include <KwCore/Status.h>

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H
#include FT_TYPE1_TABLES_H
#include <unicode/uchar.h>

#include <cstdio>
#include <fstream>

using namespace ZntFont;

namespace {

// Runs body with the engine lock and the font's face at its coordinates.
template <class Body> HRESULT WithFace(const MappedFont* font, Body&& body)
{
    // These checks run before the lock is taken and tell the three causes apart: no font, no
    // running engine, and a font that is not mapped.
    if (!font)
        return E_POINTER;
    Catalogue* catalogue = Catalogue::Get();
    if (!catalogue)
        return ZNT_E_NOT_INITIALIZED;
    if (!font->IsMapped())
        return ZNT_E_FONT_NOT_AVAILABLE;
    return Kw::Guard([&]() -> HRESULT {
        // Held until body returns: the face is shared through the catalogue, and another OpenAt
        // could move it to other coordinates in the middle of a read. Body must not keep the face
        // afterwards.
        const std::lock_guard lock(catalogue->Lock());
        FT_Face face = catalogue->OpenAt(font->GetRealizedFont());
        if (!face)
            return ZNT_E_FONT_NOT_AVAILABLE;
        return body(*catalogue, face);
    });
}

// Looks for nameId in the given language first and for alternative only when that finds nothing.
// Returns S_FALSE with an empty name when neither is there; no other language is tried.
HRESULT LocalizedName(
    const MappedFont* font, std::uint16_t language, FT_UShort nameId, FT_UShort alternative, std::u16string& name)
{
    name.clear();
    return WithFace(font, [&](Catalogue&, FT_Face face) -> HRESULT {
        const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
        for (const FT_UShort id : {nameId, alternative}) {
            for (FT_UInt i = 0; i < count; ++i) {
                FT_SfntName entry;
                // Restricting the platform to Microsoft fixes the meaning of language_id, which
                // each platform numbers in its own way, and lets the bytes be read as big-endian
                // UTF-16.
                if (FT_Get_Sfnt_Name(face, i, &entry) != 0 || entry.platform_id != TT_PLATFORM_MICROSOFT
                    || entry.name_id != id || entry.language_id != language)
                    continue;
                // Joins two bytes into a unit, high byte first: 0x00 0x41 gives 'A'. The condition
                // b + 1 < string_len leaves out a stray odd byte at the end.
                for (FT_UInt b = 0; b + 1 < entry.string_len; b += 2)
                    name.push_back(static_cast<char16_t>(entry.string[b] << 8 | entry.string[b + 1]));
                return S_OK;
            }
        }
        return S_FALSE;
    });
}

// FreeType hands charstrings out with a zero byte after them; a charstring
// itself ends in an operator (endchar, return), never in 0.
void DropTerminator(std::vector<std::uint8_t>& bytes)
{
    // Drops one byte at most, and accepts an empty vector.
    if (!bytes.empty() && bytes.back() == 0)
        bytes.pop_back();
}

} // namespace

// With a null buffer, size receives the number of bytes from offset to the end; with a buffer,
// size is the number wanted and must not exceed that. For a table of 1000 bytes and offset 200 the
// query gives 800, and asking for 801 fails with E_INVALIDARG instead of reading less.
HRESULT ZNTFontEngine::GetFontData(
    const MappedFont* font, std::uint32_t tag, std::uint32_t offset, void* buffer, std::uint32_t* size)
{
    if (!size)
        return E_POINTER;
    return WithFace(font, [&](Catalogue&, FT_Face face) -> HRESULT {
        if (tag == 0) {
            // The whole file, collection header included.
            const std::string& path = font->GetRealizedFont()->GetFilePath();
            // Opened at its end, so that tellg gives the file's length.
            std::ifstream file(path, std::ios::binary | std::ios::ate);
            if (!file)
                return ZNT_E_FONT_FILE_NOT_FOUND;
            const std::uint64_t length = static_cast<std::uint64_t>(file.tellg());
            // The length has to fit the 32-bit size. Ruling out an offset past the end also keeps
            // the unsigned length - offset below from wrapping round.
            if (length > 0xFFFFFFFFu || offset > length)
                return E_INVALIDARG;
            if (!buffer) {
                *size = static_cast<std::uint32_t>(length - offset);
                return S_OK;
            }
            if (*size > length - offset)
                return E_INVALIDARG;
            file.seekg(offset);
            if (!file.read(static_cast<char*>(buffer), *size))
                return E_FAIL;
            return S_OK;
        }
        FT_ULong length = 0;
        // Without a buffer and with a length of 0, FreeType only reports the size of the whole
        // table, which the checks below need.
        if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0)
            return ZNT_E_FONT_DATA_UNAVAILABLE;
        if (offset > length)
            return E_INVALIDARG;
        if (!buffer) {
            *size = static_cast<std::uint32_t>(length - offset);
            return S_OK;
        }
        // FreeType takes a size of 0 as a query: check the bounds here.
        if (*size > length - offset)
            return E_INVALIDARG;
        if (*size == 0)
            return S_OK;
        FT_ULong wanted = *size;
        if (FT_Load_Sfnt_Table(face, tag, offset, static_cast<FT_Byte*>(buffer), &wanted) != 0)
            return E_FAIL;
        return S_OK;
    });
}

// Writes count - 1 amounts, amounts[i] being for characters i and i + 1. With a count of 0 or 1
// there is no pair, so null arrays are accepted and nothing is written.
HRESULT ZNTFontEngine::GetKerningAmount(
    const MappedFont* font, LONG count, const std::uint32_t* characters, double* amounts)
{
    if (count < 0)
        return E_INVALIDARG;
    if (count > 1 && (!characters || !amounts))
        return E_POINTER;
    return WithFace(font, [&](Catalogue& catalogue, FT_Face) -> HRESULT {
        hb_font_t* shaping = catalogue.ShapingFont(font->GetRealizedFont());
        if (!shaping)
            return ZNT_E_FONT_NOT_AVAILABLE;
        // The kerning of a pair is what shaping with kerning alone changes.
        const hb_feature_t features[]
            = {{HB_TAG('k', 'e', 'r', 'n'), 1, 0, ~0u}, {HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
                {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u}, {HB_TAG('c', 'a', 'l', 't'), 0, 0, ~0u}};
        hb_buffer_t* pair = hb_buffer_create();
        for (LONG i = 0; i + 1 < count; ++i) {
            // Clearing also drops direction and script, so both are set again for each pair.
            hb_buffer_clear_contents(pair);
            const std::uint32_t text[2] = {characters[i], characters[i + 1]};
            hb_buffer_add_utf32(pair, text, 2, 0, 2);
            // Left to right keeps the first character's glyph at index 0, where the advance is
            // read.
            hb_buffer_set_direction(pair, HB_DIRECTION_LTR);
            hb_buffer_guess_segment_properties(pair);
            hb_buffer_set_direction(pair, HB_DIRECTION_LTR);
            hb_shape(shaping, pair, features, 4);
            unsigned glyphCount = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(pair, &glyphCount);
            const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(pair, &glyphCount);
            double kern = 0.0;
            // Shaped advance less the font's plain advance: 1120 against 1200 gives -80 design
            // units, scaled below. When the pair does not come out as exactly two glyphs, the
            // amount stays 0.
            if (glyphCount == 2)
                kern = position[0].x_advance - hb_font_get_glyph_h_advance(shaping, info[0].codepoint);
            amounts[i] = kern * font->GetOutlineScaleX();
        }
        hb_buffer_destroy(pair);
        return S_OK;
    });
}

HRESULT ZNTFontEngine::GetLocalizedFontFamilyName(const MappedFont* font, std::uint16_t language, std::u16string& name)
{
    return LocalizedName(font, language, TT_NAME_ID_FONT_FAMILY, TT_NAME_ID_FONT_FAMILY, name);
}

// Fonts commonly carry the typographic family only when it differs from the plain one, hence the
// fallback to the plain family name.
HRESULT ZNTFontEngine::GetLocalizedPreferredFontFamilyName(
    const MappedFont* font, std::uint16_t language, std::u16string& name)
{
    return LocalizedName(font, language, TT_NAME_ID_TYPOGRAPHIC_FAMILY, TT_NAME_ID_FONT_FAMILY, name);
}

HRESULT ZNTFontEngine::GetLocalizedFontStyleName(const MappedFont* font, std::uint16_t language, std::u16string& name)
{
    return LocalizedName(font, language, TT_NAME_ID_FONT_SUBFAMILY, TT_NAME_ID_FONT_SUBFAMILY, name);
}

HRESULT ZNTFontEngine::GetLocalizedPreferredFontStyleName(
    const MappedFont* font, std::uint16_t language, std::u16string& name)
{
    return LocalizedName(font, language, TT_NAME_ID_TYPOGRAPHIC_SUBFAMILY, TT_NAME_ID_FONT_SUBFAMILY, name);
}

// The name comes from the realized descriptor, so neither the face nor the engine lock is needed.
// It is emptied first and stays empty on failure.
HRESULT ZNTFontEngine::GetPostScriptName(const MappedFont* font, std::u16string& name, bool /*unused*/)
{
    name.clear();
    if (!font)
        return E_POINTER;
    if (!font->IsMapped())
        return ZNT_E_FONT_NOT_AVAILABLE;
    return Kw::Guard([&] {
        name = font->GetRealizedFont()->GetPostScriptName();
        return S_OK;
    });
}

// Reports runs of consecutive code points within one Unicode block. With U+0041 to U+0043 and
// U+0045 mapped, the callback gets (0x41, 3) and (0x45, 1).
HRESULT ZNTFontEngine::EnumFontUnicodeRanges(const MappedFont* font, UnicodeRangeCallback callback, void* context)
{
    if (!callback)
        return E_POINTER;
    struct Range
    {
        char32_t first;
        std::uint32_t count;
        std::u16string block;
    };
    std::vector<Range> ranges;
    const HRESULT hr = WithFace(font, [&](Catalogue&, FT_Face face) -> HRESULT {
        FT_UInt glyph = 0;
        char32_t previous = 0;
        int previousBlock = -1;
        // FreeType walks the selected character map in ascending order and sets glyph to 0 at its
        // end; the code alone does not tell the end.
        for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph)) {
            const int block = ublock_getCode(static_cast<UChar32>(code));
            // A change of block splits even adjacent codes: U+007F and U+0080 fall into two
            // ranges, so each range has a single block name.
            if (!ranges.empty() && code == previous + 1 && block == previousBlock) {
                ++ranges.back().count;
            } else {
                const char* name = u_getPropertyValueName(UCHAR_BLOCK, block, U_LONG_PROPERTY_NAME);
                ranges.push_back({static_cast<char32_t>(code), 1, FromUtf8(name ? name : "")});
            }
            previous = static_cast<char32_t>(code);
            previousBlock = block;
        }
        return S_OK;
    });
    // Ranges gathered before a failure are not reported. A callback that returns false ends the
    // walk early, and the result is still S_OK. The block name pointer belongs to ranges and is
    // gone once this method returns.
    RETURN_IF_FAILED(hr);
    // Called back without the engine lock.
    for (const auto& range : ranges)
        if (!callback(range.first, range.count, range.block.c_str(), context))
            break;
    return S_OK;
}

// Asks FreeType twice, first without a buffer for the length and then for the bytes. An index
// without a charstring gives E_INVALIDARG and leaves bytes empty.
HRESULT ZNTFontEngine::GetT1CharString(const MappedFont* font, std::uint32_t glyph, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    return WithFace(font, [&](Catalogue&, FT_Face face) -> HRESULT {
        if (!FT_Has_PS_Glyph_Names(face) || font->GetRealizedFont()->GetFontType() != FontSourceType::Type1)
            return ZNT_E_FONT_DATA_UNAVAILABLE;
        const FT_Long length = FT_Get_PS_Font_Value(face, PS_DICT_CHAR_STRING, glyph, nullptr, 0);
        if (length <= 0)
            return E_INVALIDARG;
        // Sized to the full reported length, terminator included, as FreeType needs room for all
        // of it; the extra byte is cut off afterwards.
        bytes.resize(static_cast<std::size_t>(length));
        FT_Get_PS_Font_Value(face, PS_DICT_CHAR_STRING, glyph, bytes.data(), length);
        DropTerminator(bytes);
        return S_OK;
    });
}

HRESULT ZNTFontEngine::GetT1SubrCount(const MappedFont* font, std::uint32_t* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return WithFace(font, [&](Catalogue&, FT_Face face) -> HRESULT {
        if (font->GetRealizedFont()->GetFontType() != FontSourceType::Type1)
            return ZNT_E_FONT_DATA_UNAVAILABLE;
        FT_Int value = 0;
        // FreeType returns the size of the value, not the value itself; zero or less means that
        // the font has no such entry.
        if (FT_Get_PS_Font_Value(face, PS_DICT_NUM_SUBRS, 0, &value, sizeof value) <= 0)
            return ZNT_E_FONT_DATA_UNAVAILABLE;
        *count = static_cast<std::uint32_t>(std::max(0, value));
        return S_OK;
    });
}

// Works as GetT1CharString does, but an index without a subroutine gives S_FALSE, so a caller can
// step over gaps while it walks up to GetT1SubrCount.
HRESULT ZNTFontEngine::GetT1Subr(const MappedFont* font, std::uint32_t index, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    return WithFace(font, [&](Catalogue&, FT_Face face) -> HRESULT {
        if (font->GetRealizedFont()->GetFontType() != FontSourceType::Type1)
            return ZNT_E_FONT_DATA_UNAVAILABLE;
        const FT_Long length = FT_Get_PS_Font_Value(face, PS_DICT_SUBR, index, nullptr, 0);
        if (length <= 0)
            return S_FALSE;
        bytes.resize(static_cast<std::size_t>(length));
        FT_Get_PS_Font_Value(face, PS_DICT_SUBR, index, bytes.data(), length);
        DropTerminator(bytes);
        return S_OK;
    });
}

// The record is reset first, so a failure leaves default values and not those of an earlier font.
HRESULT ZNTFontEngine::GetType1FontHintInfo(const MappedFont* font, Type1HintInfo* info)
{
    if (!info)
        return E_POINTER;
    *info = Type1HintInfo{};
    return WithFace(font, [&](Catalogue&, FT_Face face) -> HRESULT {
        PS_PrivateRec priv;
        // No font type is tested here: FreeType itself returns an error for a face without a Type
        // 1 private dictionary.
        if (FT_Get_PS_Font_Private(face, &priv) != 0)
            return ZNT_E_FONT_DATA_UNAVAILABLE;
        // The arrays in FreeType's record have a fixed capacity, so only the first num_ entries
        // hold values.
        const auto take
            = [](const FT_Short* values, int count) { return std::vector<std::int32_t>(values, values + count); };
        info->blueValues = take(priv.blue_values, priv.num_blue_values);
        info->otherBlues = take(priv.other_blues, priv.num_other_blues);
        info->familyBlues = take(priv.family_blues, priv.num_family_blues);
        info->familyOtherBlues = take(priv.family_other_blues, priv.num_family_other_blues);
        // FreeType's "width" fields hold the horizontal stems (StdHW, StemSnapH) and its "height"
        // fields the vertical ones, so this pairing is not a mix-up.
        info->stemSnapH = take(priv.snap_widths, priv.num_snap_widths);
        info->stemSnapV = take(priv.snap_heights, priv.num_snap_heights);
        info->stdHW = priv.standard_width[0];
        info->stdVW = priv.standard_height[0];
        // FreeType keeps the blue scale × 1000.
        info->blueScale = static_cast<std::int32_t>(priv.blue_scale);
        info->blueShift = priv.blue_shift;
        info->blueFuzz = priv.blue_fuzz;
        info->forceBold = priv.force_bold != 0;
        info->languageGroup = static_cast<std::int32_t>(priv.language_group);
        info->lenIV = priv.lenIV;
        // Converts 16.16 fixed point to a real number: 3932 becomes about 0.06.
        info->expansionFactor = priv.expansion_factor / 65536.0;
        info->roundStemUp = priv.round_stem_up != 0;
        return S_OK;
    });
}
