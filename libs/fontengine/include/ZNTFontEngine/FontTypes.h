// ZNTFontEngine: the plain values that the font engine and its callers share.
//
// Lengths are f64. Text is UTF-16 (char16_t). Points and transformations are
// the geometry library's.
#pragma once

#include <Kestrum/Geometry.h>
#include <ZNTBase.h>
#include <ZNTText.h>

#include <cstddef>
#include <cstdint>

namespace ZntFont {

using Point = Kestrum::DPoint;
using Matrix = Kestrum::Transformation2D;

// What a builder of glyph outlines receives, in the coordinates of the call
// (y up for outlines in font units). A figure starts with MoveTo and ends with
// Close; every figure of a glyph outline is closed.
class OutlineSink
{
public:
    virtual void MoveTo(Point p) = 0;
    virtual void LineTo(Point p) = 0;
    virtual void QuadraticTo(Point control, Point end) = 0;
    virtual void CubicTo(Point control1, Point control2, Point end) = 0;
    virtual void Close() = 0;

protected:
    ~OutlineSink() = default;
};

} // namespace ZntFont

// One word of engine flags per UTF-16 unit of a text (see ZNTTextLayoutEngine).
namespace CharFlags {
inline constexpr std::uint32_t BreakAllowed = 0x1; // a line may break before this unit
inline constexpr std::uint32_t ParagraphStart = 0x2;
inline constexpr std::uint32_t GraphemeStart = 0x4;
inline constexpr std::uint32_t ControlWithRoom = 0x10; // a control that takes room (tab)
inline constexpr std::uint32_t LowerCaseSource = 0x20; // lower case before case mapping (small capitals)
inline constexpr std::uint32_t WhiteSpace = 0x40; // white space, breaks included
inline constexpr std::uint32_t Control = 0x80;
inline constexpr std::uint32_t ForceVisible = 0x100;
inline constexpr std::uint32_t NoGlyphMark = 0x800; // bidi marks and selectors
inline constexpr std::uint32_t NoGlyphJoiner = 0x1000; // joiners
inline constexpr std::uint32_t ParagraphBreak = 0x2000; // CR, LF, U+2029; the next paragraph starts after LF
inline constexpr std::uint32_t Tab = 0x4000;
inline constexpr std::uint32_t Terminator = 0x80000000u; // the extra unit after the text
inline constexpr std::uint32_t NoGlyphNeeded = NoGlyphMark | NoGlyphJoiner | Terminator;
// Glyph values that draw nothing: a further unit of the glyph before, or a unit without glyph.
inline constexpr std::uint32_t ContinuationGlyph = 0xFFFE;
inline constexpr std::uint32_t EmptyGlyph = 0xFFFF;
} // namespace CharFlags

// The paragraph values that the layout reads, kept by the paragraph-format object.
struct ParagraphFormat
{
    double LineSpacing = 0.0;
    double FirstLineIndent = 0.0;
    double StartIndent = 0.0;
    double EndIndent = 0.0;
    std::uint32_t LineSpacingType = 0; // 0 add, 1 multiple, 2 exact
    std::uint32_t ParagraphOption1 = 0; // alignment: 0 start, 1 end, 2 centre, 3 justify
    std::uint32_t ParagraphOption2 = 2; // direction: 0 left to right, 1 right to left, 2 first strong
    std::uint32_t ParagraphOption3 = 0; // alignment of the last line of a justified paragraph
};

// The character values of a font that the layout reads.
struct ZNTCharacterAttributes
{
    double CharacterValue1 = 0.0; // letter spacing: advances × (1 + value)
    double CharacterValue2 = 0.0; // the same for blanks
    double CharacterOffset = 0.0; // raise, in text units
    double CharacterValue3 = 0.0; // stored only
    std::uint32_t CaseConversion = 0;
    std::uint32_t GlyphStateFlags = 0; // 1 subscript, 2 superscript, 4 small capitals
    std::uint8_t CharacterOption1 = 1; // kerning
    std::uint8_t CharacterOption2 = 1; // ligatures
    std::uint32_t CharacterMode = 0; // stored only
};

// The locale of a run: ISO 639 language and ISO 3166 country, NUL-terminated
// ASCII ("ja", "JP"); empty when unknown.
struct LayoutLocale
{
    char language[12] = {};
    char country[12] = {};
};

// ZNTFontMetrics, the 256-byte metrics record, is the public one of ZNTText.h.
