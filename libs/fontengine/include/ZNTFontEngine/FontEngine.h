// ZNTFontEngine: the process-wide font engine.
//
// Started once by the graphics lifetime and stopped once. It keeps the
// catalogue of installed faces (fontconfig's scalable fonts plus private,
// temporary installs), maps font descriptions to realised fonts, and hands out
// metrics, glyph outlines and bitmaps, font data and names. All of it works
// under one engine lock; glyph callbacks run with the lock held, and a callback
// that calls back into the library releases it through the FontEngineUnlock it
// is given.
#pragma once

#include <ZNTFontEngine/MappedFont.h>

#include <functional>
#include <string>
#include <vector>

// A glyph outline in the form of the FreeType outline: 26.6 fixed-point points
// (divide by 64), one tag byte per point (low two bits: 1 on curve, 0 quadratic
// control, 2 cubic control), the last point index of each contour, and flags
// (bit 2, kReverseFill, set for cubic sources; clear means non-zero winding).
struct GlyphGeometry
{
    std::int16_t contourCount = 0;
    std::int16_t pointCount = 0;
    const std::int32_t* points = nullptr; // x, y pairs
    const std::uint8_t* tags = nullptr;
    const std::int16_t* contourEnds = nullptr;
    std::uint8_t flags = 0;
    static constexpr std::uint8_t kReverseFill = 0x4;
};

// A coverage bitmap: format 1 is 1 bit per pixel (most significant bit first),
// any other format 8-bit coverage. Rows run downward; pitch is in bytes.
struct GlyphBitmap
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t format = 0;
    std::int32_t left = 0; // from the pen to the first column, pixels
    std::int32_t top = 0; // from the pen up to the first row, pixels
    std::int32_t pitch = 0;
    const std::uint8_t* bits = nullptr;
};

// What EnumGlyphs hands its callback per glyph.
struct GlyphImage
{
    std::uint32_t glyph = 0;
    bool isBitmap = false;
    // The glyph box and advance in the units of the image: pixels for bitmaps,
    // font design units for outlines. Top is the upper edge, y up.
    double left = 0.0, top = 0.0, width = 0.0, height = 0.0;
    double advance = 0.0;
    GlyphBitmap bitmap; // bitmaps only
    GlyphGeometry outline; // outlines only
    // Options 2: advance width, advance height and left side bearing in font
    // units, and the FreeType glyph (an FT_Glyph, valid during the callback).
    ZNTCacheFontDescriptor::GlyphMetrics metrics;
    void* freetypeGlyph = nullptr;
};

// Handed to glyph callbacks: Unlock releases the engine lock until the
// callback returns (idempotent); the glyph data stays valid.
class FontEngineUnlock
{
public:
    virtual void Unlock() = 0;

protected:
    ~FontEngineUnlock() = default;
};

// A glyph of a run and its transform, from outline or bitmap units to the caller's space.
struct PlacedGlyph
{
    std::uint32_t glyph = 0;
    ZntFont::Matrix transform;
};

// Answers true to go on.
using GlyphCallback = bool (*)(const MappedFont* font, const GlyphImage* image, const ZntFont::Matrix& glyphTransform,
    unsigned flag, FontEngineUnlock* unlock, void* context);

// Handed the context of a run of glyphs under the engine lock, at the end of the run and
// before a glyph is rendered into the cache: the images handed since the last call stay
// valid until it returns, so a caller may keep pointers into them until then.
using GlyphRunFlush = void (*)(void* context);

// A range of code points a font covers, cut at Unicode blocks.
using UnicodeRangeCallback = bool (*)(char32_t first, std::uint32_t count, const char16_t* blockName, void* context);

// Answers true to go on. The font is valid during the call; keep a reference to hold it.
using FontEnumCallback = bool (*)(ZNTCacheFontDescriptor* font, void* context);

// Type 1 private dictionary values (blue values × 1000 for BlueScale).
struct Type1HintInfo
{
    std::vector<std::int32_t> blueValues, otherBlues, familyBlues, familyOtherBlues;
    std::vector<std::int32_t> stemSnapH, stemSnapV;
    std::int32_t stdHW = 0, stdVW = 0;
    std::int32_t blueScale = 0; // × 1000
    std::int32_t blueShift = 7;
    std::int32_t blueFuzz = 1;
    bool forceBold = false;
    std::int32_t languageGroup = 0;
    std::int32_t lenIV = 4;
    double expansionFactor = 0.06; // the format's default
    bool roundStemUp = false;
};

class ZNTFontEngine
{
public:
    // Mapping answers.
    static constexpr int kNotMapped = 0;
    static constexpr int kMapped = 1;
    static constexpr int kSubstituted = 3;

    // EnumGlyphs options.
    static constexpr std::uint32_t kBitmap = 0; // rendered at the mapped size under the linear part of the transform
    static constexpr std::uint32_t kOutline = 1; // unhinted outline in design units (× 64)
    static constexpr std::uint32_t kDesignOutline = 2; // as 1, with font-unit metrics and the FreeType glyph

    static HRESULT InitializeTOVUFontEngine();
    static void UninitializeTOVUFontEngine();
    static bool IsInitialized();

    // Rescans the font folders; realised fonts of removed faces turn invalid.
    static HRESULT UpdateFontCache(bool force);
    // Confines the catalogue to these folders (empty: fontconfig's own), then rescans.
    static HRESULT SetFontFolders(const std::vector<std::string>& folders);

    // Maps a description at a mapped size (em height and width in pixels) into
    // out. The held realised font wins (kSubstituted when the description names
    // another family), else family and style by legacy, typographic or localised
    // name, or a named instance of a variable face (kMapped); else the family's
    // nearest face or fontconfig's substitute with the nearest weight and slant
    // (kSubstituted); kNotMapped only without fonts. "Arial" falls back on
    // Liberation Sans, else DejaVu Sans. Variation settings are clamped to the axes.
    static int MapFont(const ZNTFontDescriptor& descriptor, double size, double width, MappedFont* out);
    // Grows whenever faces come into or leave the catalogue, or a face reads its own names:
    // a mapping kept by a caller holds while this and its description stay as they were.
    static std::uint64_t GetCatalogueGeneration() noexcept;

    // Calls back once per face and named instance of the catalogue.
    static HRESULT EnumerateFonts(FontEnumCallback callback, void* context);

    // The sibling face of a family with the weight (bold: 0 off, 1 on, else
    // keep) and slant; S_FALSE and null when the family has no such face.
    static HRESULT ChangeAttributes(
        ZNTCacheFontDescriptor* font, int bold, int italic, ZNTCacheFontDescriptor** variant);
    // The face of another family nearest in style; S_FALSE and null when none.
    static HRESULT ChangeFontName(
        ZNTCacheFontDescriptor* font, const char16_t* familyName, ZNTCacheFontDescriptor** other);

    // Bytes of a table (first tag byte most significant) or, for tag 0, of the
    // whole file (a collection header included). A null buffer asks the size
    // left after offset. ZNT_E_FONT_DATA_UNAVAILABLE when the table is missing,
    // E_INVALIDARG when offset or size pass the end.
    static HRESULT GetFontData(
        const MappedFont* font, std::uint32_t tag, std::uint32_t offset, void* buffer, std::uint32_t* size);

    // Kerning between each pair of neighbouring characters (count - 1 amounts),
    // in text units, from GPOS or else 'kern'.
    static HRESULT GetKerningAmount(
        const MappedFont* font, LONG count, const std::uint32_t* characters, double* amounts);

    // Names by Windows language id (0x409 English); empty when the font has none.
    static HRESULT GetLocalizedFontFamilyName(const MappedFont* font, std::uint16_t language, std::u16string& name);
    static HRESULT GetLocalizedPreferredFontFamilyName(
        const MappedFont* font, std::uint16_t language, std::u16string& name);
    static HRESULT GetLocalizedFontStyleName(const MappedFont* font, std::uint16_t language, std::u16string& name);
    static HRESULT GetLocalizedPreferredFontStyleName(
        const MappedFont* font, std::uint16_t language, std::u16string& name);
    // Never empty; printable ASCII without blanks or [](){}<>/%; at most 120 characters.
    static HRESULT GetPostScriptName(const MappedFont* font, std::u16string& name, bool unused);

    static HRESULT EnumFontUnicodeRanges(const MappedFont* font, UnicodeRangeCallback callback, void* context);

    // Enumerates count glyphs. transform maps outline or bitmap units to the
    // caller's space (see MappedFont). flag is handed back (1: the glyph is set
    // upright in vertical text and is turned back here). A callback answering
    // false stops the walk (S_OK).
    static HRESULT EnumGlyphs(const MappedFont* font, const std::uint32_t* glyphs, std::size_t count,
        const ZntFont::Matrix& transform, std::uint32_t options, unsigned flag, GlyphCallback callback, void* context,
        std::uint32_t reserved = 0);

    // As EnumGlyphs, for glyphs that each have their own transform: the engine's lock is
    // taken once for the run (again after a callback let it go) and glyphs with the linear
    // part of the one before share its cache key. The callback must not call into the
    // engine while it holds the lock: it may drop the glyph being handed. flush, if given,
    // is called as GlyphRunFlush says; a callback that lets the lock go must not keep the
    // images handed before it past its return.
    static HRESULT EnumPlacedGlyphs(const MappedFont* font, const PlacedGlyph* glyphs, std::size_t count,
        std::uint32_t options, unsigned flag, GlyphCallback callback, void* context, GlyphRunFlush flush = nullptr);

    // Walks a glyph outline into a sink: every contour starts on the curve,
    // consecutive quadratic controls meet at their midpoint, each figure is
    // closed. E_FAIL for malformed outlines.
    static HRESULT DecomposeOutline(const GlyphGeometry& outline, ZntFont::OutlineSink& sink, double scale = 1.0 / 64);

    // Private installs, usable by this process only. Counted: installing the
    // same file again hands out the same realised font; uninstalling removes it
    // from the catalogue once every install went (fonts mapped to it stay
    // usable until released). The second file is a Type 1 metrics file (or null).
    static HRESULT InstallFontForTemporalUse(
        const char16_t* fontFile, const char16_t* secondFile, bool flag, ZNTCacheFontDescriptor** font);
    static HRESULT InstallFontForTemporalUseFromStreams(
        IStream* fontStream, IStream* secondStream, bool flag, ZNTCacheFontDescriptor** font, bool* alreadyInstalled);
    static HRESULT UninstallFontForTemporalUse(ZNTCacheFontDescriptor* font);

    // Link fonts: for an ICU script code (UScriptCode), the faces that cover it in
    // fontconfig's order; the list is stable until the next rescan. Script
    // 0xFFFFFFFF lists all faces.
    static std::uint32_t GetLinkFontCount(std::uint32_t script);
    // Borrowed; null past the end.
    static ZNTCacheFontDescriptor* GetLinkFont(std::uint32_t script, std::uint32_t index);

    // Type 1 sources: decrypted charstrings (without lenIV bytes) by glyph,
    // subroutines by number (numbers may have gaps; a missing one gives
    // S_FALSE and no bytes), and the private dictionary.
    static HRESULT GetT1CharString(const MappedFont* font, std::uint32_t glyph, std::vector<std::uint8_t>& bytes);
    static HRESULT GetT1SubrCount(const MappedFont* font, std::uint32_t* count);
    static HRESULT GetT1Subr(const MappedFont* font, std::uint32_t index, std::vector<std::uint8_t>& bytes);
    static HRESULT GetType1FontHintInfo(const MappedFont* font, Type1HintInfo* info);
};
