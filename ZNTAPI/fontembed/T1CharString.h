// Charstrings: the glyph programs of PostScript fonts, built one at a time.
//
// CharString holds what Type 1 and Type 2 charstrings share: the byte builder, the
// choice between the short and the general forms of moves, lines and curves, and
// the walk of a glyph outline into them. The number and operator encodings are
// virtual; T1CharString keeps the Type 1 ones and encrypts every byte it appends
// with the charstring key, as the Type 1 format stores them.
#pragma once

#include "OutlineWalker.h"

#include <ZNTBase.h>

#include <ZNTFontEngine/FontEngine.h>

#include <Pixoria/DataWriter.h>

#include <Kestrum/Geometry.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ZntEmbed {

// An operator of a charstring format: one byte, or the escape byte 12 and a second one.
struct CharStringOperator
{
    std::string_view name;
    std::uint8_t code;
    bool escaped;
};

class CharString
{
public:
    // The charstring encryption key that every Type 1 charstring starts with.
    static constexpr std::uint16_t kCharStringKey = 4330;

    // writer receives finished charstrings (WriteBytes); it may be null when the
    // caller takes the bytes itself.
    explicit CharString(Pixoria::BufferingDataWriter* writer) noexcept
        : m_pWriter(writer)
    { }
    virtual ~CharString() = default;
    CharString(const CharString&) = delete;
    CharString& operator=(const CharString&) = delete;

    // Appends a number, rounded to the nearest integer (ties to even). E_INVALIDARG
    // for a value that is not finite or passes the 32-bit range.
    virtual HRESULT EncodeNumber(double value);
    // Appends the operator of that name; E_FAIL for a name the format lacks.
    virtual HRESULT EncodeOperator(std::string_view name);

    // Starts an encrypted charstring: hands bytes still in the builder to the
    // writer, resets the key and appends the four encrypted lead bytes.
    HRESULT Encrypt();

    // The short forms where a delta is 0: a move or line by (dx, dy) writes dy and
    // the vertical operator when dx is 0, dx and the horizontal one when dy is 0,
    // both and the general one otherwise (tested before rounding).
    HRESULT MoveBy(Kestrum::DPoint delta);
    HRESULT LineBy(Kestrum::DPoint delta);
    // A cubic curve as three successive deltas (start to first control, first to
    // second control, second control to end); a flat one becomes a line.
    HRESULT CurveBy(Kestrum::DPoint d1, Kestrum::DPoint d2, Kestrum::DPoint d3);

    // The glyph outline through the shared walk, scaled by scale / 64, with the
    // current point starting at start. Points are rounded absolutely and written as
    // differences; a line that rounds to nothing is left out. closePaths ends each
    // contour with "closepath" (Type 1; Type 2 closes implicitly).
    HRESULT AppendOutline(const GlyphGeometry& outline, double scale, Kestrum::DPoint start, bool closePaths);

    // The bytes built so far (encrypted once Encrypt started the charstring).
    std::span<const std::uint8_t> Bytes() const noexcept { return m_Bytes; }
    // Writes the bytes through the writer and empties the builder.
    HRESULT WriteBytes();
    void Clear() noexcept { m_Bytes.clear(); }

protected:
    // Appends the operator of that name from a table sorted by name; E_FAIL when it lacks it.
    HRESULT AppendOperator(std::span<const CharStringOperator> table, std::string_view name);
    // Appends plain bytes, encrypting them when the charstring is encrypted.
    HRESULT Append(std::span<const std::uint8_t> bytes);
    HRESULT Append(std::uint8_t byte) { return Append(std::span<const std::uint8_t>(&byte, 1)); }
    Pixoria::BufferingDataWriter* Writer() const noexcept { return m_pWriter; }

private:
    struct StepOperators
    {
        std::string_view vertical, horizontal, general;
    };
    HRESULT EncodeStep(Kestrum::DPoint delta, const StepOperators& operators);

    Pixoria::BufferingDataWriter* m_pWriter;
    std::vector<std::uint8_t> m_Bytes;
    std::uint16_t m_Key = kCharStringKey;
    bool m_bEncrypted = false;
};

// A Type 1 charstring and the CharStrings and Subrs entries built from it.
class T1CharString final : public CharString
{
public:
    using CharString::CharString;

    // "/.notdef  " for glyph 0, else "/<id>  ".
    static std::string GlyphName(std::uint32_t glyph);

    // The entry of a glyph drawn from its outline (font units × 64), scaled by
    // scale: its side bearing and advance with "hsbw", the contours from the
    // rounded side bearing on, "endchar".
    HRESULT WriteOutlineGlyph(std::uint32_t glyph, const GlyphImage& image, double scale);
    // The entry of a glyph of a Type 1 source: its plain charstring re-encrypted.
    HRESULT WriteType1Glyph(std::uint32_t glyph, std::span<const std::uint8_t> plain);
    // A Subrs entry: "dup <index> <count> RD ", the encrypted bytes, then terminator.
    HRESULT WriteSubr(std::uint32_t index, std::span<const std::uint8_t> plain, std::string_view terminator);
    // The same entry for the charstring built since Encrypt.
    HRESULT WriteBuiltSubr(std::uint32_t index, std::string_view terminator);

private:
    HRESULT WriteEntry(std::string_view terminator);
};

// The plain bytes of a subroutine by number (empty when there is none).
using SubroutineLookup = std::function<std::span<const std::uint8_t>(std::uint32_t)>;

// True when a Type 1 charstring (plain bytes) uses "seac", itself or in a subroutine
// it calls by number: its accent and base are named by standard codes that a renamed
// copy of the font no longer resolves.
bool UsesSeac(std::span<const std::uint8_t> plain, const SubroutineLookup& subroutine = {}, int depth = 0);

} // namespace ZntEmbed
