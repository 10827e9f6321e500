// ZNTAPI: font embedding. A host reports, font by font, the glyphs it drew, then asks
// for each font's program in an output type, written into a stream.
//
// Out-pointers are cleared first; a null pointer is E_POINTER.
#pragma once

#include "ZNTComponent.h"
#include "ZNTErrors.h"
#include "ZNTIdentifiers.h"

#include <cstdint>

struct IZNTFont;
struct IZNTFormattedText;

// As the type of a source font and as an output type.
enum tovuZNTFontType : std::int32_t
{
    tovuZNTFontTypeSameAsSource = 0, // output only: the source's own type
    tovuZNTFontTypeTrueType = 1,
    tovuZNTFontTypeOpenType = 2, // an sfnt without TrueType outlines
    tovuZNTFontTypeOpenTypeTrueType = 3, // handled as 1
    tovuZNTFontTypeType1 = 4,
    tovuZNTFontTypeCFF = 64,
    tovuZNTFontTypeOpenTypeCFF = 65,
    tovuZNTFontTypeSVG = 66,
    tovuZNTFontTypeType42 = 67,
    tovuZNTFontTypeWOFF = 68, // WOFF 1.0 as Base64 text
};

enum tovuZNTFontEmbedType : std::int32_t
{
    tovuZNTFontEmbedTypeSubset = 0, // the collected glyphs only
    tovuZNTFontEmbedTypeFull = 1, // the whole font
};

struct IZNTEmbedFont : IUnknown
{
    virtual HRESULT get_FontType(tovuZNTFontType* type) = 0;
    // Stored unchecked; Embed decides whether the conversion is possible.
    virtual HRESULT put_FontType(tovuZNTFontType type) = 0;
    virtual HRESULT get_EmbedType(tovuZNTFontEmbedType* type) = 0;
    virtual HRESULT put_EmbedType(tovuZNTFontEmbedType type) = 0;
    // E_NOTIMPL.
    virtual HRESULT AppendText(IZNTFormattedText* text) = 0;
    // Records glyphs drawn with font: glyph i stands for text[clusters[i]], or for
    // text[i] without clusters. ZNT_E_FONT_NOT_AVAILABLE when the font cannot be
    // mapped; E_INVALIDARG for a negative count or a cluster outside the text.
    virtual HRESULT AppendGlyphs(
        IZNTFont* font, const WCHAR* text, unsigned int* glyphIds, LONG glyphCount, LONG* clusters)
        = 0;
    // Writes the program of font for everything recorded for it.
    // ZNT_E_NOTHING_TO_EMBED when nothing was, ZNT_E_FONT_CONVERSION_NOT_SUPPORTED
    // when the output type cannot be made from the font, E_NOTIMPL for an output
    // that has no writer in the chosen mode.
    virtual HRESULT Embed(IZNTFont* font, IStream* stream) = 0;
    // Forgets every font; S_OK.
    virtual HRESULT Reset() = 0;
    // The name under which font is embedded; a null name when it was never recorded.
    virtual HRESULT GetFontName(IZNTFont* font, BSTR* name) = 0;
    // The implementing object, for the library's own code.
    virtual HRESULT GetInternalData(LONG** data) = 0;
};
