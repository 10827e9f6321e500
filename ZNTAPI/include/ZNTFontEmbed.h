// ZNTAPI: font embedding. A host reports, font by font, the glyphs it drew, then asks
// for each font's program in an output type, written into a stream.
//
// Out-pointers are cleared first; a null pointer is E_POINTER. A font is known by the installed
// font it maps to, so two font objects of one description share what was recorded. The
// font's embedding permission (ZNTFontMetrics::fsType) is not checked: that is the host's call.
#pragma once

#include "ZNTComponent.h"
#include "ZNTErrors.h"
#include "ZNTIdentifiers.h"

#include <cstdint>

struct IZNTFont;
struct IZNTFormattedText;

// As the type of a source font and as an output type. Outputs 1, 2, 3 and 67 need a TrueType
// source (in full mode an OpenType source is also written unchanged as 1 to 3); 4, 64, 65 and
// 66 are made from any source; 68 from any sfnt.
enum tovuZNTFontType : std::int32_t
{
    tovuZNTFontTypeSameAsSource = 0, // output only: the source's own type
    tovuZNTFontTypeTrueType = 1, // an sfnt with TrueType outlines
    tovuZNTFontTypeOpenType = 2, // an sfnt without TrueType outlines
    tovuZNTFontTypeOpenTypeTrueType = 3, // handled as 1
    tovuZNTFontTypeType1 = 4, // a PostScript Type 1 program, eexec-encrypted as hexadecimal text
    tovuZNTFontTypeCFF = 64, // a bare CFF font (CID-keyed for composite text)
    tovuZNTFontTypeOpenTypeCFF = 65, // an sfnt with CFF outlines
    tovuZNTFontTypeSVG = 66, // an SVG font document
    tovuZNTFontTypeType42 = 67, // a PostScript Type 42 program around the TrueType data
    tovuZNTFontTypeWOFF = 68, // WOFF 1.0 as Base64 text
};

// How much of a font Embed writes.
enum tovuZNTFontEmbedType : std::int32_t
{
    tovuZNTFontEmbedTypeSubset = 0, // the collected glyphs only
    // The whole font, for outputs 1 to 3, 68, and 4 from a Type 1 source (its font file and its
    // metrics file); other outputs have no writer in this mode.
    tovuZNTFontEmbedTypeFull = 1,
};

// Collects the glyphs a host drew, font by font, and writes the fonts' programs.
struct IZNTEmbedFont : IUnknown
{
    // The output type; tovuZNTFontTypeSameAsSource at first.
    virtual HRESULT get_FontType(tovuZNTFontType* type) = 0;
    // Stored unchecked; Embed decides whether the conversion is possible.
    virtual HRESULT put_FontType(tovuZNTFontType type) = 0;
    // Subset or full, full at first. Stored unchecked; with any other value AppendGlyphs
    // records nothing.
    virtual HRESULT get_EmbedType(tovuZNTFontEmbedType* type) = 0;
    virtual HRESULT put_EmbedType(tovuZNTFontEmbedType type) = 0;
    // E_NOTIMPL.
    virtual HRESULT AppendText(IZNTFormattedText* text) = 0;
    // Records glyphs drawn with font: glyph i stands for text[clusters[i]], or for
    // text[i] without clusters. ZNT_E_FONT_NOT_AVAILABLE when the font cannot be
    // mapped; E_INVALIDARG for a negative count or a cluster outside the text. text is
    // zero-terminated and may be null. In full mode only the font is recorded.
    virtual HRESULT AppendGlyphs(
        IZNTFont* font, const WCHAR* text, unsigned int* glyphIds, LONG glyphCount, LONG* clusters)
        = 0;
    // Writes the program of font for everything recorded for it.
    // ZNT_E_NOTHING_TO_EMBED when nothing was, ZNT_E_FONT_CONVERSION_NOT_SUPPORTED
    // when the output type cannot be made from the font, E_NOTIMPL for an output
    // that has no writer in the chosen mode; a failing stream fails the call.
    virtual HRESULT Embed(IZNTFont* font, IStream* stream) = 0;
    // Forgets every font; S_OK.
    virtual HRESULT Reset() = 0;
    // The name under which font is embedded (the PostScript name of a subset, the family name
    // in full mode); S_OK with a null name when it was never recorded.
    virtual HRESULT GetFontName(IZNTFont* font, BSTR* name) = 0;
    // The implementing object, for the library's own code; no reference. E_POINTER for a null
    // pointer.
    virtual HRESULT GetInternalData(LONG** data) = 0;
};
