// ZNTAPI: fonts: the font object, its enumeration and the font metrics record.
//
// A font object describes a font (names, sizes, encoding, decorations, variation
// settings and the character values the layout reads); the font engine maps the
// description to an installed font when metrics, data or names are asked for.
// Out-pointers are cleared first; a null out-pointer is E_POINTER unless noted.
#pragma once

#include "ZNTComponent.h"
#include "ZNTErrors.h"
#include "ZNTIdentifiers.h"

#include <cstddef>
#include <cstdint>

enum tovuZNTFontEncoding : std::uint32_t
{
    tovuZNTFontEncodingSymbol = 1, // a (3,0) cmap: code c is looked up as U+F000 + c
    tovuZNTFontEncodingUnicode = 2,
};

// 0 off, 1 on, any other value keeps.
enum tovuZNTTroolean : std::int32_t
{
    tovuZNTTrooleanFalse = 0,
    tovuZNTTrooleanTrue = 1,
    tovuZNTTrooleanKeep = 2,
};

// The range of a variation axis, in the axis's own units; Hidden: the font asks not to show it.
struct ZNTVariationAxisInfo
{
    double Minimum;
    double Default;
    double Maximum;
    VARIANT_BOOL Hidden;
};

// The 256-byte metrics record of a font, in font design units, y up (descent is
// negative). Hosts read it as these bytes.
struct ZNTFontMetrics
{
    std::int32_t size = 256; // 0: size of this record
    std::int32_t ascent = 0; // 4: typographic ascent
    std::int32_t descent = 0; // 8: typographic descent, negative
    std::int32_t lineGap = 0; // 12
    std::int32_t capHeight = 0; // 16
    std::int32_t xHeight = 0; // 20
    std::int32_t maxAdvanceWidth = 0; // 24
    std::int32_t maxAdvanceHeight = 0; // 28: vertical advance, units per em when the font has none
    std::int32_t averageWidth = 0; // 32
    std::int32_t underlinePosition = 0; // 36: top of the underline, negative below the baseline
    std::int32_t underlineThickness = 0; // 40
    std::int32_t strikethroughPosition = 0; // 44
    std::int32_t strikethroughThickness = 0; // 48
    std::int32_t subscriptSize = 0; // 52: em size of subscripts
    std::int32_t subscriptOffset = 0; // 56: downward offset
    std::int32_t superscriptSize = 0; // 60
    std::int32_t superscriptOffset = 0; // 64: upward offset
    std::int32_t winAscent = 0; // 68
    std::int32_t winDescent = 0; // 72: positive below the baseline
    std::int32_t glyphCount = 0; // 76
    std::int32_t weight = 400; // 80: 100..900
    std::int32_t stretch = 5; // 84: 1..9
    std::int32_t italicAngle = 0; // 88: degrees × 65536, negative leaning right
    std::int32_t fontType = 0; // 92: 1 glyf, 2 CFF, 3 glyf with layout tables, 4 Type 1
    std::uint8_t panose[10] = {}; // 96
    std::uint8_t reserved0[78] = {}; // 106
    double boxXMin = 0.0; // 184: font bounding box
    double boxYMin = 0.0; // 192
    double boxXMax = 0.0; // 200
    double boxYMax = 0.0; // 208
    std::uint8_t reserved1[26] = {}; // 216
    std::uint16_t styleWord = 0; // 242: kStyleBold, kStyleItalic
    std::int16_t unitsPerEm = 1000; // 244: never 0
    std::uint16_t embeddingWord = 0; // 246: 1 restricted licence, 0x100 bitmap only, else 0
    std::uint16_t fsType = 0; // 248: the raw OS/2 permission bits
    std::uint8_t symbol = 0; // 250: the font has a (3,0) symbol cmap
    std::uint8_t reserved2[5] = {}; // 251

    static constexpr std::uint16_t kStyleItalic = 1;
    static constexpr std::uint16_t kStyleBold = 32;
};
static_assert(sizeof(ZNTFontMetrics) == 256);
static_assert(offsetof(ZNTFontMetrics, boxXMin) == 184);
static_assert(offsetof(ZNTFontMetrics, unitsPerEm) == 244);

struct IZNTFont;

// Called once per range of code points a font covers; clear *goOn to stop.
struct IZNTUnicodeRangesEnumCallback : IUnknown
{
    virtual HRESULT OnUnicodeRange(IZNTFont* font, ULONG first, ULONG count, BSTR name, VARIANT_BOOL* goOn) = 0;
};

// Failures: ZNT_E_FONT_NOT_AVAILABLE when no installed font can stand for the
// description; ZNT_S_FONT_SUBSTITUTED (success) when a substitute answered.
//
// A new font describes Arial Regular, size and width 16. Sizes are text units. A set that
// changes the description marks the font dirty (IPersistStream); setters take any value
// unless noted. Values said to be stored only are saved and cloned but change nothing in
// layout or drawing.
struct IZNTFont : IUnknown
{
    // The family and style asked for; Realize replaces them with the installed font's own
    // names unless a substitute answered. put_FamilyName: null is E_POINTER; put_StyleName: null
    // is the empty name.
    virtual HRESULT get_FamilyName(BSTR* name) = 0;
    virtual HRESULT put_FamilyName(BSTR name) = 0;
    // The typographic family and style of the realised font (name ids 16 and 17), else the
    // legacy ones; empty before Realize.
    virtual HRESULT get_PreferredFamilyName(BSTR* name) = 0;
    // The names in language (a Windows language identifier); S_FALSE and null when the font has
    // none in it.
    virtual HRESULT GetLocalizedFamilyName(USHORT language, BSTR* name) = 0;
    virtual HRESULT GetLocalizedPreferredFamilyName(USHORT language, BSTR* name) = 0;
    virtual HRESULT get_StyleName(BSTR* name) = 0;
    virtual HRESULT put_StyleName(BSTR name) = 0;
    virtual HRESULT get_PreferredStyleName(BSTR* name) = 0;
    virtual HRESULT GetLocalizedStyleName(USHORT language, BSTR* name) = 0;
    virtual HRESULT GetLocalizedPreferredStyleName(USHORT language, BSTR* name) = 0;
    // Size := newSize; Width keeps its ratio to Size (Width := newSize when Size was 0).
    virtual HRESULT put_SizeKeepAspect(double newSize) = 0;
    // Size: the em height; Width: the em width; text units.
    virtual HRESULT get_Size(double* size) = 0;
    virtual HRESULT put_Size(double size) = 0;
    virtual HRESULT get_Width(double* width) = 0;
    virtual HRESULT put_Width(double width) = 0;
    // Stored only.
    virtual HRESULT get_MappingOption(ULONG* option) = 0;
    virtual HRESULT put_MappingOption(ULONG option) = 0;
    // How character codes find glyphs; Unicode at first.
    virtual HRESULT get_Encoding(tovuZNTFontEncoding* encoding) = 0;
    virtual HRESULT put_Encoding(tovuZNTFontEncoding encoding) = 0;
    // Stored only.
    virtual HRESULT get_RenderOption(ULONG* option) = 0;
    virtual HRESULT put_RenderOption(ULONG option) = 0;
    // 1 subscript, 2 superscript (the font's sizes and offsets for them), 4 small capitals
    // (letters upper-cased in the small-capital size); 0 at first.
    virtual HRESULT put_GlyphStateFlags(ULONG flags) = 0;
    virtual HRESULT get_GlyphStateFlags(ULONG* flags) = 0;
    // Letter spacing: advances of glyphs other than blanks become advance x (1 + value);
    // ZNT_E_VALUE_OUT_OF_RANGE at or below -1 or NaN. 0 at first.
    virtual HRESULT put_CharacterValue1(double value) = 0;
    virtual HRESULT get_CharacterValue1(double* value) = 0;
    // The same factor for blanks, unchecked.
    virtual HRESULT put_CharacterValue2(double value) = 0;
    virtual HRESULT get_CharacterValue2(double* value) = 0;
    // How far glyphs are raised above the baseline, text units.
    virtual HRESULT put_CharacterOffset(double offset) = 0;
    virtual HRESULT get_CharacterOffset(double* offset) = 0;
    // Stored only.
    virtual HRESULT get_CharacterValue3(double* value) = 0;
    virtual HRESULT put_CharacterValue3(double value) = 0;
    // The Boolean getters answer S_OK when set, S_FALSE when not.
    // Underline and strikethrough are drawn with the text; off at first.
    virtual HRESULT get_Underline(VARIANT_BOOL* underline) = 0;
    virtual HRESULT put_Underline(VARIANT_BOOL underline) = 0;
    virtual HRESULT get_Strikethrough(VARIANT_BOOL* strikethrough) = 0;
    virtual HRESULT put_Strikethrough(VARIANT_BOOL strikethrough) = 0;
    // Kerning (option 1) and ligatures (option 2); on at first.
    virtual HRESULT get_CharacterOption1(VARIANT_BOOL* option) = 0;
    virtual HRESULT put_CharacterOption1(VARIANT_BOOL option) = 0;
    virtual HRESULT get_CharacterOption2(VARIANT_BOOL* option) = 0;
    virtual HRESULT put_CharacterOption2(VARIANT_BOOL option) = 0;
    // 1 lower case, 2 upper case, anything else as typed; the text keeps its length.
    virtual HRESULT get_CaseConversion(ULONG* conversion) = 0;
    virtual HRESULT put_CaseConversion(ULONG conversion) = 0;
    // Stored only.
    virtual HRESULT get_CharacterMode(ULONG* mode) = 0;
    virtual HRESULT put_CharacterMode(ULONG mode) = 0;
    // A table (first tag byte most significant) or, for tag 0, the whole file, from offset
    // bytes on; a null buffer asks the size (bytes from offset), else *size bytes are copied.
    // ZNT_E_FONT_DATA_UNAVAILABLE for a table the font lacks; E_INVALIDARG past its end.
    virtual HRESULT GetFontData(ULONG tableTag, ULONG offset, void* buffer, ULONG* size) = 0;
    // The metrics of the installed font the description maps to.
    virtual HRESULT GetFontMetrics(ZNTFontMetrics* metrics) = 0;
    // A new font with the same description and character values, in the current stream layout.
    virtual HRESULT Clone(IZNTFont** copy) = 0;
    // Width x sx; Size and CharacterOffset x sy. A negative factor: E_INVALIDARG.
    virtual HRESULT ScaleSizes(double sx, double sy) = 0;
    // exact (optional): VARIANT_FALSE when a substitute was realised (then S_FALSE).
    virtual HRESULT Realize(VARIANT_BOOL* exact) = 0;
    // Forgets the installed font found; the next use maps the description again.
    virtual HRESULT ReleaseRealizedFont() = 0;
    // Kerning of each pair of neighbouring code points: count - 1 amounts in text units at the
    // font's size. A negative count: E_INVALIDARG.
    virtual HRESULT GetKerningAmount(LONG count, ULONG* characters, double* amounts) = 0;
    // Moves to the member of the realised font's family with that boldness and slant; unchanged
    // (S_OK) when the family has none.
    virtual HRESULT ChangeAttributes(tovuZNTTroolean bold, tovuZNTTroolean italic) = 0;
    // bold, italic: optional; 1 when the realised font is bold or italic, else 0.
    virtual HRESULT GetBoldItalic(LONG* bold, LONG* italic) = 0;
    // Moves to the family name in the realised font's style; a null or empty name does nothing.
    virtual HRESULT ChangeFontName(BSTR name) = 0;
    // Drops every variation setting.
    virtual HRESULT ClearVariations() = 0;
    // The implementing object, for the library's own code.
    virtual HRESULT GetInternalData(void** data) = 0;
    // The file of the realised font, and of its metrics for a Type 1 font; S_OK with null when
    // there is none.
    virtual HRESULT get_FilePath(BSTR* path) = 0;
    virtual HRESULT get_PFMPath(BSTR* path) = 0;
    // Calls back for each Unicode block the font covers, with the block's name.
    virtual HRESULT EnumUnicodeRanges(IZNTUnicodeRangesEnumCallback* callback) = 0;
    // The name a font menu shows for the realised font.
    virtual HRESULT get_FontMenuName(BSTR* name) = 0;
    // Variations. Axes and named instances are those of the realised font (none for a font
    // without variations); settings belong to the description, by axis index or by tag.
    virtual HRESULT get_IsVariableFont(VARIANT_BOOL* variable) = 0;
    virtual HRESULT get_VariationAxisCount(ULONG* count) = 0;
    // Each out is optional. S_OK with an empty tag and -1 values for a font without variations;
    // an index outside the axes: E_INVALIDARG.
    virtual HRESULT GetVariationAxisInfo(LONG index, BSTR* tag, BSTR* name, ZNTVariationAxisInfo* info) = 0;
    // The number of settings; a null pointer is E_INVALIDARG.
    virtual HRESULT get_VariationCoordinateCount(ULONG* count) = 0;
    // values[i] for axis i, for count axes; a count below 1: E_INVALIDARG.
    virtual HRESULT SetVariationCoordinates(LONG count, double* values) = 0;
    virtual HRESULT SetVariationCoordinate(ULONG axis, double value) = 0;
    // tag: four characters; a null tag answers S_FALSE and sets nothing.
    virtual HRESULT SetVariationCoordinateByTag(BSTR tag, double value) = 0;
    // count must be the number of settings, else E_INVALIDARG; an index outside them likewise.
    virtual HRESULT GetVariationCoordinates(LONG count, double* values) = 0;
    virtual HRESULT GetVariationCoordinate(LONG index, double* value) = 0;
    virtual HRESULT get_NamedInstanceCount(ULONG* count) = 0;
    // The instance's style name and its first coordinateCount coordinates (1 to the axis count,
    // else E_INVALIDARG); S_OK and nothing for a font without variations.
    virtual HRESULT GetNamedInstanceInfo(LONG index, BSTR* name, LONG coordinateCount, double* coordinates) = 0;
    // Every axis at its default.
    virtual HRESULT SetDefaultVariation() = 0;
    // A named instance in place of the settings; an empty or null name is E_INVALIDARG, as is a
    // null pointer to the getter.
    virtual HRESULT put_InstanceName(BSTR name) = 0;
    virtual HRESULT get_InstanceName(BSTR* name) = 0;
    // Drops the instance name and the settings; the realised font is kept until the next change
    // that drops it.
    virtual HRESULT ClearInstance() = 0;
    // The variation block that follows the font in a container's stream; in legacy mode nothing
    // is read or written.
    virtual HRESULT LoadVariations(IStream* stream) = 0;
    virtual HRESULT SaveVariations(IStream* stream) = 0;
    // The stream layout of an older container: legacy mode and its version (-1 current).
    virtual HRESULT SetStreamCompatibility(VARIANT_BOOL legacy, double containerVersion) = 0;
};

// Implemented by the caller of EnumFonts.
struct IZNTFontEnumCallback : IUnknown
{
    // *goOn is preset to VARIANT_TRUE; clear it (or fail) to stop.
    virtual HRESULT OnFont(IZNTFont* font, VARIANT_BOOL* goOn) = 0;
};

struct IZNTFontEnumerator : IUnknown
{
    // Fills scratch with each installed font in turn and calls back; S_OK.
    virtual HRESULT EnumFonts(IZNTFontEnumCallback* callback, IZNTFont* scratch) = 0;
};

struct IZNTCanvas;
struct IZNTColor;

// How the distance from one baseline to the next is made from LineSpacing.
enum tovuZNTLineSpacingType : std::uint32_t
{
    tovuZNTLineSpacingTypeAdd = 0, // line height + LineSpacing
    tovuZNTLineSpacingTypeMultiple = 1, // line height x LineSpacing
    tovuZNTLineSpacingTypeExact = 2, // LineSpacing alone
};

// The direction in which lines follow each other.
enum tovuZNTBlockProgression : std::uint32_t
{
    tovuZNTBlockProgression0 = 0, // lines downward
    tovuZNTBlockProgression1 = 1, // vertical columns
    tovuZNTBlockProgression2 = 2, // lines upward
};

// A paragraph format: a value object. Setters answer S_OK and take any value; getters E_POINTER
// for null. Lengths are text units. At first: spacing 0 added, start alignment, direction of
// the first strong character, no indents.
struct IZNTParagraphFormat : IUnknown
{
    // spacing: text units, or a factor for a multiple.
    virtual HRESULT SetLineSpacing(double spacing, tovuZNTLineSpacingType type) = 0;
    virtual HRESULT get_LineSpacing(double* spacing) = 0;
    virtual HRESULT get_LineSpacingType(tovuZNTLineSpacingType* type) = 0;
    // Direction: 0 left to right, 1 right to left, 2 that of the first strong character.
    virtual HRESULT get_ParagraphOption2(ULONG* option) = 0;
    virtual HRESULT put_ParagraphOption2(ULONG option) = 0;
    // Alignment: 0 start, 1 end, 2 centre, 3 justify.
    virtual HRESULT get_ParagraphOption1(ULONG* option) = 0;
    virtual HRESULT put_ParagraphOption1(ULONG option) = 0;
    // The alignment (as option 1) of the last line of a justified paragraph.
    virtual HRESULT get_ParagraphOption3(ULONG* option) = 0;
    virtual HRESULT put_ParagraphOption3(ULONG option) = 0;
    // Start and end indents narrow every line; the first-line indent is added to the start
    // indent of the first line.
    virtual HRESULT get_StartIndent(double* indent) = 0;
    virtual HRESULT put_StartIndent(double indent) = 0;
    virtual HRESULT get_EndIndent(double* indent) = 0;
    virtual HRESULT put_EndIndent(double indent) = 0;
    virtual HRESULT get_FirstLineIndent(double* indent) = 0;
    virtual HRESULT put_FirstLineIndent(double indent) = 0;
    // A new object with a copy of the record; E_OUTOFMEMORY.
    virtual HRESULT Clone(IZNTParagraphFormat** copy) = 0;
    // Indents by sx, LineSpacing by sy unless it is a multiple; E_INVALIDARG for a negative factor.
    virtual HRESULT Scale(double sx, double sy) = 0;
    // The implementing object, for the library's own use.
    virtual HRESULT GetInternalData(void** data) = 0;
};

// Paints a run of positioned glyphs for the text processor. A host implements it (the built-in
// drawer fills the glyphs with the canvas's fill). The canvas calls PrepareDraw and then Draw
// for each run, with the engine unlocked; Draw paints the run through
// IZNTCanvas::TextObjectDrawCallback or takes its paths through TextObjectPathEnumCallback.
// A failure stops the drawing and is its answer; a run whose glyphs the cancel tracker stopped
// ends the drawing with ZNT_E_CANCELED, whatever Draw answers.
struct IZNTTextDraw : IUnknown
{
    virtual HRESULT PrepareDraw(IZNTCanvas* canvas) = 0;
    virtual HRESULT Draw(IZNTCanvas* canvas) = 0;
    // Flags of the host; a formatted text answers their OR (get_TextDrawFlags).
    virtual HRESULT get_DrawFlags(ULONG* flags) = 0;
    // How far the drawer paints beyond the glyphs: scale times half the largest font extent,
    // plus offset (text units). The built-in drawer answers 1 and leaves offset.
    virtual HRESULT QueryInflateFactors(double* scale, double* offset) = 0;
    // A drawer for a copied text (the built-in one answers itself).
    virtual HRESULT Clone(IZNTTextDraw** copy) = 0;
    // Scales the drawer's own sizes; IZNTFormattedText::Scale calls it when asked to.
    virtual HRESULT Scale(double factor) = 0;
    // Whether the drawer counts as active (S_OK yes, S_FALSE no), as a formatted text reports
    // through get_HasActiveTextDraw; the built-in drawer answers no.
    virtual HRESULT get_IsActive(VARIANT_BOOL* active) = 0;
    // A colour for the drawer's own use; the built-in drawer ignores it and answers E_NOTIMPL
    // from get_Color.
    virtual HRESULT putref_Color(IZNTColor* color) = 0;
    virtual HRESULT get_Color(IZNTColor** color) = 0;
};

// Marks the built-in drawer, which streams never carry.
struct ISimpleTextDrawInt : IUnknown
{ };

// The defaults with which a formatted text is set up in one call. The kept objects are
// shared, not copied; out-pointers receive a reference or null.
struct IZNTTextFormatting : IUnknown
{
    // Lines downward at first.
    virtual HRESULT put_BlockProgression(tovuZNTBlockProgression progression) = 0;
    virtual HRESULT get_BlockProgression(tovuZNTBlockProgression* progression) = 0;
    // Only the low 16 bits are saved. Stored only: the layout does not read them.
    virtual HRESULT put_LayoutOptions(LONG options) = 0;
    virtual HRESULT get_LayoutOptions(LONG* options) = 0;
    // The paragraph format, font and drawer given to a text set up from these defaults; each may
    // be null (none; the built-in drawer for the drawer).
    virtual HRESULT putref_ParagraphFormat(IZNTParagraphFormat* format) = 0;
    virtual HRESULT get_ParagraphFormat(IZNTParagraphFormat** format) = 0;
    virtual HRESULT putref_Font(IZNTFont* font) = 0;
    virtual HRESULT get_Font(IZNTFont** font) = 0;
    // A null text stands for empty; E_OUTOFMEMORY leaves both empty.
    virtual HRESULT SetLocale(BSTR language, BSTR country) = 0;
    // Two new BSTRs; E_OUTOFMEMORY hands out neither.
    virtual HRESULT GetLocale(BSTR* language, BSTR* country) = 0;
    virtual HRESULT putref_TextDraw(IZNTTextDraw* drawer) = 0;
    virtual HRESULT get_TextDraw(IZNTTextDraw** drawer) = 0;
    // A new object with clones of the kept objects and copies of the values.
    virtual HRESULT Clone(IZNTTextFormatting** copy) = 0;
};

namespace Kestrum {
struct DRect;
struct Transformation2D;
} // namespace Kestrum

// Formatted text: a UTF-16 text with sorted run lists that attach fonts, paragraph
// formats, locales, drawers, links, error decorations and list attributes to its
// positions, and one layout flag word per unit.
//
// A position is the index of a UTF-16 unit of the display text (the text after native
// digits were substituted; it has the length of the text as given). A run applies from
// its position to the next run's position or the end of the text; positions of a list
// rise strictly. Positions on the low unit of a surrogate pair are taken as its high
// unit. Setters of the paragraph-level lists (paragraph formats, list levels, list
// markers) snap to the start of the paragraph.
//
// Failures: E_POINTER for a null object or out-pointer, ZNT_E_VALUE_OUT_OF_RANGE for
// positions and indices outside the text or the list, ZNT_E_MALFORMED_ARGUMENT for
// unusable locale parts, E_OUTOFMEMORY. Every change of what is saved marks the text
// dirty; objects handed out carry a new reference. IZNTFormattedTextEx is the same
// table under a second identifier.
struct IZNTFormattedText : IUnknown
{
    // Starts over with text and one run of font, format and drawer (null: the built-in
    // drawer). SetText also runs the font-fallback pass.
    virtual HRESULT InitializeText(BSTR text, IZNTFont* font, IZNTParagraphFormat* format, IZNTTextDraw* drawer) = 0;
    virtual HRESULT SetText(BSTR text, IZNTFont* font, IZNTParagraphFormat* format, IZNTTextDraw* drawer) = 0;
    // Starts over with clones of the formatting's objects and its locale and values.
    virtual HRESULT SetTextWithFormatting(BSTR text, IZNTTextFormatting* formatting) = 0;
    // Replaces the text and keeps the first run of each list; E_FAIL without a font run.
    virtual HRESULT put_Text(BSTR text) = 0;
    // The display text.
    virtual HRESULT get_Text(BSTR* text) = 0;
    // Lines downward at first; stored unchecked.
    virtual HRESULT put_BlockProgression(tovuZNTBlockProgression progression) = 0;
    virtual HRESULT get_BlockProgression(tovuZNTBlockProgression* progression) = 0;
    // Recomputes the flags when the value changes. Only the low 16 bits are saved; the layout
    // and the flags do not depend on them.
    virtual HRESULT put_LayoutOptions(LONG options) = 0;
    virtual HRESULT get_LayoutOptions(LONG* options) = 0;

    // The run lists. Set attaches an object from position on (the next run's position ends it);
    // null objects are E_POINTER, fonts and paragraph formats not made by this library
    // E_INVALIDARG, positions at or past the length ZNT_E_VALUE_OUT_OF_RANGE. Count answers the
    // number of runs; Get the run's position and object (both pointers required).
    virtual HRESULT SetParagraphFormat(LONG position, IZNTParagraphFormat* format) = 0;
    virtual HRESULT get_ParagraphFormatRunCount(LONG* count) = 0;
    virtual HRESULT GetParagraphFormatRun(LONG index, LONG* position, IZNTParagraphFormat** format) = 0;
    virtual HRESULT SetFont(LONG position, IZNTFont* font) = 0;
    virtual HRESULT get_FontRunCount(LONG* count) = 0;
    // The font the run is drawn with.
    virtual HRESULT GetFontRun(LONG index, LONG* position, IZNTFont** font) = 0;
    // The font that was set for the run, where fallback draws it with another.
    virtual HRESULT GetEffectiveFontRun(LONG index, LONG* position, IZNTFont** font) = 0;
    // Language below 100 and country below 10 units; both empty: the default locale.
    virtual HRESULT SetLocale(LONG position, BSTR language, BSTR country) = 0;
    virtual HRESULT get_LocaleRunCount(LONG* count) = 0;
    // Three-letter language and country codes.
    virtual HRESULT GetLocaleRun(LONG index, LONG* position, BSTR* language, BSTR* country) = 0;
    // The drawer that paints the run; null is E_POINTER.
    virtual HRESULT SetTextDraw(LONG position, IZNTTextDraw* drawer) = 0;
    virtual HRESULT get_TextDrawRunCount(LONG* count) = 0;
    virtual HRESULT GetTextDrawRun(LONG index, LONG* position, IZNTTextDraw** drawer) = 0;
    // A second drawer per run, saved and copied; the canvas never calls it.
    virtual HRESULT SetSecondaryTextDraw(LONG position, IZNTTextDraw* drawer) = 0;
    virtual HRESULT get_SecondaryTextDrawRunCount(LONG* count) = 0;
    virtual HRESULT GetSecondaryTextDrawRun(LONG index, LONG* position, IZNTTextDraw** drawer) = 0;
    // Objects of the host attached to positions; neither saved nor copied by value, and without
    // effect on layout or drawing.
    virtual HRESULT SetRunObject(LONG position, IUnknown* object) = 0;
    virtual HRESULT get_RunObjectCount(LONG* count) = 0;
    virtual HRESULT GetRunObject(LONG index, LONG* position, IUnknown** object) = 0;
    // One marked range, not saved and without effect on layout or drawing: the start and two
    // values of the host, then the end.
    virtual HRESULT SetMarkedRange(LONG start, double a, double b) = 0;
    // S_OK and no change when end lies before the start.
    virtual HRESULT SetMarkedRangeEnd(LONG end) = 0;
    // S_FALSE until an end was accepted.
    virtual HRESULT GetMarkedRange(LONG* start, LONG* end, double* a, double* b) = 0;
    // The wavy error line drawn under the text from position on. Only VARIANT_TRUE (-1)
    // switches on; S_FALSE at the end of the text.
    virtual HRESULT SetErrorDecoration(LONG position, VARIANT_BOOL on) = 0;
    virtual HRESULT get_ErrorDecorationRunCount(LONG* count) = 0;
    virtual HRESULT GetErrorDecorationRun(LONG index, LONG* position, VARIANT_BOOL* on) = 0;
    // One run with the line off.
    virtual HRESULT ClearErrorDecorations() = 0;
    // Links: target and kind are the host's, kept and saved; the canvas enumerates the glyphs
    // inside links. S_FALSE while links are disabled. Only VARIANT_TRUE makes a link; a run
    // that ends a link may stand at the end of the text.
    virtual HRESULT SetLink(LONG position, VARIANT_BOOL isLink, BSTR target, LONG kind) = 0;
    virtual HRESULT get_LinkRunCount(LONG* count) = 0;
    // target is optional.
    virtual HRESULT GetLinkRun(LONG index, LONG* position, VARIANT_BOOL* isLink, BSTR* target, LONG* kind) = 0;
    // level 1 or more: a list item, indented by level x 1.5 font sizes; value2 its number and
    // value4 its marker style, kept up by list editing; value3 stored only. Below 1: no list.
    virtual HRESULT SetListLevel(LONG position, LONG level, LONG value2, double value3, LONG value4) = 0;
    virtual HRESULT get_ListLevelRunCount(LONG* count) = 0;
    virtual HRESULT GetListLevelRun(LONG index, LONG* position, LONG* level, LONG* value2, double* value3, LONG* value4)
        = 0;
    // A marker range starts at an on run and ends at the next off run; offset moves the marker,
    // text units.
    virtual HRESULT SetListMarker(LONG position, VARIANT_BOOL isMarker, double offset) = 0;
    virtual HRESULT get_ListMarkerRunCount(LONG* count) = 0;
    virtual HRESULT GetListMarkerRun(LONG index, LONG* position, VARIANT_BOOL* isMarker, double* offset) = 0;
    // The font, paragraph format, drawer and locale in force at the start, as clones.
    virtual HRESULT GetTextFormatting(IZNTTextFormatting** formatting) = 0;

    // codePoints[j] goes before the unit at positions[j] of the text before the call
    // (rising; the length appends). E_INVALIDARG above U+10FFFF; E_FAIL on an empty text.
    virtual HRESULT InsertCodePoints(ULONG* codePoints, ULONG* positions, LONG count) = 0;
    // Removes the units at positions (rising, below the length); listEditing lets a
    // backspace before a list item outdent it instead.
    virtual HRESULT RemoveCharacters(ULONG* positions, LONG count, VARIANT_BOOL listEditing) = 0;
    // Makes the paragraphs of the range list items or indents them; both positions
    // follow the characters inserted.
    virtual HRESULT GetParagraphRange(ULONG* start, ULONG* end) = 0;
    // Outdents the list items of the range; S_FALSE when none changed.
    virtual HRESULT EditParagraphRange(ULONG* start, ULONG* end) = 0;
    // (0, 0, width, height) of the text laid out as one unbounded block; first ascent
    // and last descent.
    virtual HRESULT GetExtent(Kestrum::DRect* extent, double* first, double* second) = 0;
    // Gives characters that their run's font lacks a font that has them; GetEffectiveFontRun
    // still answers the font that was set.
    virtual HRESULT ApplyFontFallback() = 0;
    // The OR of the drawers' flags.
    virtual HRESULT get_TextDrawFlags(ULONG* flags) = 0;
    // How far drawn glyphs may reach beyond their boxes, in text units.
    virtual HRESULT QueryInflateSize(double* size) = 0;
    // S_OK for a non-empty text with a font run, else S_FALSE; the pointer is optional.
    virtual HRESULT get_HasContent(VARIANT_BOOL* hasContent) = 0;
    // A deep copy: objects of the runs are cloned.
    virtual HRESULT Duplicate(IZNTFormattedText** copy) = 0;
    // Scales fonts, paragraph formats, list indents and (scaleTextDraws) the drawers;
    // E_INVALIDARG for a negative factor.
    virtual HRESULT Scale(double sx, double sy, VARIANT_BOOL scaleTextDraws) = 0;
    // S_OK when a drawer is active, else S_FALSE.
    virtual HRESULT get_HasActiveTextDraw(VARIANT_BOOL* active) = 0;
    // Sets or clears the dirty mark by hand.
    virtual HRESULT put_IsDirty(VARIANT_BOOL dirty) = 0;
    // S_OK when dirty, S_FALSE when clean.
    virtual HRESULT get_IsDirty(VARIANT_BOOL* dirty) = 0;
    // The implementing object, for the library's own code; no reference.
    virtual HRESULT GetInternalData(void** data) = 0;
    // The getters of the three switches answer E_INVALIDARG for a null pointer. Font fallback
    // (on at first) runs the fallback pass when the text is set or edited.
    virtual HRESULT put_FontFallback(VARIANT_BOOL on) = 0;
    virtual HRESULT get_FontFallback(VARIANT_BOOL* on) = 0;
    // Stored and saved; it has no effect on layout or drawing.
    virtual HRESULT put_RendererOption(VARIANT_BOOL on) = 0;
    virtual HRESULT get_RendererOption(VARIANT_BOOL* on) = 0;
    // The number of UTF-16 units.
    virtual HRESULT get_Length(LONG* length) = 0;
    // Copies the display text and a terminating zero; E_INVALIDARG below length + 1.
    virtual HRESULT GetTextBuffer(LONG bufferLength, OLECHAR* buffer) = 0;
    // One 184-byte record per glyph into buffer; S_FALSE (and the count) when they
    // do not all fit.
    virtual HRESULT QueryLayout(VARIANT_BOOL bottomUp, Kestrum::Transformation2D* transform, VARIANT_BOOL keepFontState,
        LONG capacity, BYTE* buffer, ULONG* glyphCount, VARIANT_BOOL* fits)
        = 0;
    // The flags of a full layout pass; count must be the length.
    virtual HRESULT GetCharFlags(LONG count, ULONG* flags) = 0;
    // Replaces the flag words (count must be the length); they are saved with the text.
    virtual HRESULT SetCharFlags(LONG count, ULONG* flags) = 0;
    // Computes the flag words from the text again.
    virtual HRESULT ResetCharFlags() = 0;
    // A text of the same length; every run is kept. S_FALSE on an empty text.
    virtual HRESULT ReplaceCharacters(BSTR text) = 0;
    // Stored and saved; they have no effect on layout or drawing.
    virtual HRESULT put_RenderFlagA(VARIANT_BOOL on) = 0;
    virtual HRESULT put_RenderFlagB(VARIANT_BOOL on) = 0;
    // U+2029, LF and CR count as spaces for flags and layout.
    virtual HRESULT put_ParagraphBreaksAsSpaces(VARIANT_BOOL on) = 0;
    // One font run of font at 0.
    virtual HRESULT ResetFontRuns(IZNTFont* font) = 0;
    // SetLink works only while links are enabled.
    virtual HRESULT put_LinksEnabled(VARIANT_BOOL on) = 0;
    virtual HRESULT get_LinksEnabled(VARIANT_BOOL* on) = 0;
    // InsertCodePoints with list editing on typing switched for this call.
    virtual HRESULT InsertCodePointsEx(ULONG* codePoints, ULONG* positions, LONG count, VARIANT_BOOL listEditing) = 0;
};

struct IZNTFormattedTextEx : IZNTFormattedText
{ };

struct IZNTPath;

// What a glyph contributes to a text path enumeration. Boxes are in glyph outline
// units mapped by the glyph's transformation; a tag goes into the path's identifier.
enum tovuZNTTextPathEnumOpts : std::int32_t
{
    tovuZNTTextPathEnumOptsDefault = 0, // the outline; underline and strikethrough outlines
    tovuZNTTextPathEnumOptsInkBoxes = 1, // the ink box of the glyph image; decorations
    tovuZNTTextPathEnumOptsCellBoxes = 2, // advance box from descent to ascent; decorations
    tovuZNTTextPathEnumOptsMaxAdvanceBoxes = 3, // 0 to the font's largest advance; decorations
    tovuZNTTextPathEnumOptsAdvanceBoxes = 4, // 0 to the advance, tagged with the character position
    tovuZNTTextPathEnumOptsCharacterBoxes = 5, // as 2 tagged with the position; ink box for upright glyphs
    tovuZNTTextPathEnumOptsLinks = 6, // glyphs inside links only, tagged with the link index
};

// The paths a text object's enumeration produced. It never changes once handed out.
struct IZNTTextPathEnum : IUnknown
{
    // The next path with a reference, and valid (optional) VARIANT_TRUE; S_FALSE and
    // VARIANT_FALSE at the end, *path untouched.
    virtual HRESULT GetNextPath(IZNTPath** path, VARIANT_BOOL* valid) = 0;
    // Back to the first path.
    virtual HRESULT Reset() = 0;
    // The number of paths.
    virtual HRESULT GetCount(LONG* count) = 0;
};
