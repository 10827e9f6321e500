/*
 * Builds charstrings byte by byte and writes them as Type 1 font entries. Outline points pass
 * through a pen that turns them into rounded steps; the step and curve methods pick the shortest
 * operator, and the virtual number and operator encoders hand the bytes to Append, which encrypts
 * them when encryption is on. An encrypted entry has to start with Encrypt, because the key runs
 * on from byte to byte and emptying the builder does not reset it. A separate scan walks plain
 * charstrings to find accented composites.
 */
#include "T1CharString.h"

#include <KwCore/Status.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace ZntEmbed {
namespace {

using Kestrum::DPoint;

constexpr std::uint8_t kEscape = 12;

// Sorted by name: looked up by halving.
constexpr auto kOperators = std::to_array<CharStringOperator>({
    {"callothersubr", 16, true},
    {"callsubr", 10, false},
    {"closepath", 9, false},
    {"div", 12, true},
    {"dotsection", 0, true},
    {"endchar", 14, false},
    {"hlineto", 6, false},
    {"hmoveto", 22, false},
    {"hsbw", 13, false},
    {"hstem", 1, false},
    {"hstem3", 2, true},
    {"hvcurveto", 31, false},
    {"pop", 17, true},
    {"return", 11, false},
    {"rlineto", 5, false},
    {"rmoveto", 21, false},
    {"rrcurveto", 8, false},
    {"sbw", 7, true},
    {"seac", 6, true},
    {"setcurrentpoint", 33, true},
    {"vhcurveto", 30, false},
    {"vlineto", 7, false},
    {"vmoveto", 4, false},
    {"vstem", 3, false},
    {"vstem3", 1, true},
});

// The search in AppendOperator misses names in an unsorted table, so an entry in the wrong place
// stops the build here.
static_assert(std::is_sorted(kOperators.begin(), kOperators.end(),
    [](const CharStringOperator& a, const CharStringOperator& b) { return a.name < b.name; }));

// Unsigned 32-bit, so that the key arithmetic wraps instead of overflowing int.
constexpr std::uint32_t kEncryptC1 = 52845;
constexpr std::uint32_t kEncryptC2 = 22719;
constexpr std::size_t kLeadBytes = 4;

// Hands the walk to a charstring: rounded absolute points, written as differences.
class CharStringPen final : public OutlineWalkerSink
{
public:
    CharStringPen(CharString& charString, DPoint start, bool closePaths)
        : m_CharString(charString)
        , m_Pen(start)
        , m_bClosePaths(closePaths)
    { }

    // A move is written even when the step is zero, as "0 vmoveto", so that a contour still opens
    // with a move.
    HRESULT MoveTo(DPoint point) override { return m_CharString.MoveBy(m_Pen.Step(point)); }
    HRESULT LineTo(DPoint point) override
    {
        const DPoint step = m_Pen.Step(point);
        return step == DPoint{} ? S_OK : m_CharString.LineBy(step);
    }
    HRESULT CurveTo(DPoint control1, DPoint control2, DPoint end) override
    {
        // Each step starts where the one before ended, so the three calls must run in this order;
        // as arguments of one call their order would be unspecified.
        const DPoint d1 = m_Pen.Step(control1);
        const DPoint d2 = m_Pen.Step(control2);
        const DPoint d3 = m_Pen.Step(end);
        if (d1 == DPoint{} && d2 == DPoint{} && d3 == DPoint{})
            return S_OK;
        return m_CharString.CurveBy(d1, d2, d3);
    }
    // The pen stays put: closepath in Type 1 does not change the current point, so the next move
    // is still measured from the last point drawn.
    HRESULT ClosePath() override { return m_bClosePaths ? m_CharString.EncodeOperator("closepath") : S_OK; }

private:
    CharString& m_CharString;
    RoundedPen m_Pen;
    bool m_bClosePaths;
};

} // namespace

// Picks the shortest of four forms by size. 100 becomes the single byte 239; 1000 becomes 250 124,
// since 892 = 3 * 256 + 124; -1000 becomes 254 124; 5000 takes the marker 255 and four bytes, 0 0
// 19 136.
HRESULT CharString::EncodeNumber(double value)
{
    const double rounded = std::nearbyint(value);
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min()
        || rounded > std::numeric_limits<std::int32_t>::max())
        return E_INVALIDARG;
    const auto v = static_cast<std::int32_t>(rounded);
    if (v >= -107 && v <= 107)
        return Append(static_cast<std::uint8_t>(v + 139));
    if (v >= 108 && v <= 1131) {
        const std::uint8_t bytes[] = {std::uint8_t((v - 108) / 256 + 247), std::uint8_t((v - 108) % 256)};
        return Append(bytes);
    }
    if (v >= -1131 && v <= -108) {
        const std::uint8_t bytes[] = {std::uint8_t((-v - 108) / 256 + 251), std::uint8_t((-v - 108) % 256)};
        return Append(bytes);
    }
    const auto u = static_cast<std::uint32_t>(v);
    const std::uint8_t bytes[]
        = {255, std::uint8_t(u >> 24), std::uint8_t(u >> 16), std::uint8_t(u >> 8), std::uint8_t(u)};
    return Append(bytes);
}

HRESULT CharString::EncodeOperator(std::string_view name)
{
    return AppendOperator(kOperators, name);
}

HRESULT CharString::AppendOperator(std::span<const CharStringOperator> table, std::string_view name)
{
    const auto at = std::lower_bound(table.begin(), table.end(), name,
        [](const CharStringOperator& entry, std::string_view key) { return entry.name < key; });
    // The search returns the first entry not less than the name, so a missing name lands on a
    // neighbour or on the end; both have to be ruled out.
    if (at == table.end() || at->name != name)
        return E_FAIL;
    if (!at->escaped)
        return Append(at->code);
    const std::uint8_t bytes[] = {kEscape, at->code};
    return Append(bytes);
}

HRESULT CharString::Encrypt()
{
    if (!m_Bytes.empty())
        RETURN_IF_FAILED(WriteBytes());
    // Each charstring is decrypted on its own, so each starts from the same key. The flag stays
    // set for the life of the object: Clear and WriteBytes touch neither it nor the key.
    m_Key = kCharStringKey;
    m_bEncrypted = true;
    const std::uint8_t lead[kLeadBytes] = {};
    return Append(lead);
}

HRESULT CharString::Append(std::span<const std::uint8_t> bytes)
{
    return Kw::Guard([&]() -> HRESULT {
        // Reserving up front means that running out of memory fails before the key has moved, so
        // key and bytes stay in step. The span must not point into m_Bytes, which may be
        // reallocated here.
        m_Bytes.reserve(m_Bytes.size() + bytes.size());
        for (const std::uint8_t plain : bytes) {
            if (!m_bEncrypted) {
                m_Bytes.push_back(plain);
                continue;
            }
            const auto cipher = static_cast<std::uint8_t>(plain ^ (m_Key >> 8));
            // The next key depends on the cipher byte, not the plain one, so a decoder can follow
            // it. From key 4330 a zero byte gives 16, and (16 + 4330) * 52845 + 22719 cut to 16
            // bits gives the next key, 48945.
            m_Key = static_cast<std::uint16_t>((std::uint32_t(cipher) + m_Key) * kEncryptC1 + kEncryptC2);
            m_Bytes.push_back(cipher);
        }
        return S_OK;
    });
}

HRESULT CharString::WriteBytes()
{
    if (!m_pWriter)
        return E_POINTER;
    const HRESULT hr = m_pWriter->WriteBytes(m_Bytes.data(), m_Bytes.size());
    // The builder is emptied even when the write failed, so calling again does not resend the
    // bytes.
    m_Bytes.clear();
    return hr;
}

HRESULT CharString::MoveBy(DPoint delta)
{
    return EncodeStep(delta, {"vmoveto", "hmoveto", "rmoveto"});
}

HRESULT CharString::LineBy(DPoint delta)
{
    return EncodeStep(delta, {"vlineto", "hlineto", "rlineto"});
}

// A step of (0, 40) on a line becomes "40 vlineto", and (30, 40) becomes "30 40 rlineto".
// EncodeOperator is virtual, so a derived format looks the name up in its own table.
HRESULT CharString::EncodeStep(DPoint delta, const StepOperators& operators)
{
    if (delta.x == 0) {
        RETURN_IF_FAILED(EncodeNumber(delta.y));
        return EncodeOperator(operators.vertical);
    }
    if (delta.y == 0) {
        RETURN_IF_FAILED(EncodeNumber(delta.x));
        return EncodeOperator(operators.horizontal);
    }
    RETURN_IF_FAILED(EncodeNumber(delta.x));
    RETURN_IF_FAILED(EncodeNumber(delta.y));
    return EncodeOperator(operators.general);
}

HRESULT CharString::CurveBy(DPoint d1, DPoint d2, DPoint d3)
{
    // All the points share one x, so the three deltas add up to one vertical line: 10, 20 and 5
    // become "35 vlineto".
    if (d1.x == 0 && d2.x == 0 && d3.x == 0)
        return LineBy({0, d1.y + d2.y + d3.y});
    if (d1.y == 0 && d2.y == 0 && d3.y == 0)
        return LineBy({d1.x + d2.x + d3.x, 0});
    const auto numbers = [this](std::initializer_list<double> values) -> HRESULT {
        for (const double value : values)
            RETURN_IF_FAILED(EncodeNumber(value));
        return S_OK;
    };
    // A curve that leaves vertically and arrives horizontally has two zero deltas, which the
    // operator implies: (0, 30), (20, 25), (40, 0) is written as "30 20 25 40 vhcurveto". The next
    // case is its mirror.
    if (d1.x == 0 && d3.y == 0) {
        RETURN_IF_FAILED(numbers({d1.y, d2.x, d2.y, d3.x}));
        return EncodeOperator("vhcurveto");
    }
    if (d1.y == 0 && d3.x == 0) {
        RETURN_IF_FAILED(numbers({d1.x, d2.x, d2.y, d3.y}));
        return EncodeOperator("hvcurveto");
    }
    RETURN_IF_FAILED(numbers({d1.x, d1.y, d2.x, d2.y, d3.x, d3.y}));
    return EncodeOperator("rrcurveto");
}

// The start point has to match the current point the charstring already has when this is called,
// or the whole glyph is shifted.
HRESULT CharString::AppendOutline(const GlyphGeometry& outline, double scale, DPoint start, bool closePaths)
{
    CharStringPen pen(*this, start, closePaths);
    return WalkOutline(outline, scale, pen);
}

std::string T1CharString::GlyphName(std::uint32_t glyph)
{
    return glyph == 0 ? std::string("/.notdef  ") : "/" + std::to_string(glyph) + "  ";
}

HRESULT T1CharString::WriteEntry(std::string_view terminator)
{
    // The count must be taken before WriteBytes empties the builder. It includes the four lead
    // bytes, and the single space after RD ends the text, so the binary bytes follow at once.
    RETURN_IF_FAILED(Writer()->WriteFormat("%zu RD ", Bytes().size()));
    RETURN_IF_FAILED(WriteBytes());
    return Writer()->WriteText(terminator);
}

HRESULT T1CharString::WriteOutlineGlyph(std::uint32_t glyph, const GlyphImage& image, double scale)
{
    if (!Writer())
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        RETURN_IF_FAILED(Writer()->WriteText(GlyphName(glyph)));
        RETURN_IF_FAILED(Encrypt());
        // hsbw puts the current point at the side bearing, so the contours start there.
        const double bearing = std::nearbyint(image.metrics.leftSideBearing * scale);
        RETURN_IF_FAILED(EncodeNumber(bearing));
        RETURN_IF_FAILED(EncodeNumber(image.metrics.advanceWidth * scale));
        RETURN_IF_FAILED(EncodeOperator("hsbw"));
        RETURN_IF_FAILED(AppendOutline(image.outline, scale, {bearing, 0}, true));
        RETURN_IF_FAILED(EncodeOperator("endchar"));
        return WriteEntry(" ND\n");
    });
}

// The plain bytes must come without lead bytes, since Encrypt adds its own. Encrypt runs before
// the name is written, so bytes left in the builder go out ahead of this entry.
HRESULT T1CharString::WriteType1Glyph(std::uint32_t glyph, std::span<const std::uint8_t> plain)
{
    if (!Writer())
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        RETURN_IF_FAILED(Encrypt());
        RETURN_IF_FAILED(Append(plain));
        RETURN_IF_FAILED(Writer()->WriteText(GlyphName(glyph)));
        return WriteEntry(" ND\n");
    });
}

HRESULT T1CharString::WriteSubr(std::uint32_t index, std::span<const std::uint8_t> plain, std::string_view terminator)
{
    if (!Writer())
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        RETURN_IF_FAILED(Encrypt());
        RETURN_IF_FAILED(Append(plain));
        return WriteBuiltSubr(index, terminator);
    });
}

HRESULT T1CharString::WriteBuiltSubr(std::uint32_t index, std::string_view terminator)
{
    if (!Writer())
        return E_POINTER;
    RETURN_IF_FAILED(Writer()->WriteFormat("dup %u ", index));
    return WriteEntry(terminator);
}

// Steps from token to token, because a byte inside a number can look like an operator: 114 is
// stored as 247 6, and that 6 is not an operator code.
bool UsesSeac(std::span<const std::uint8_t> plain, const SubroutineLookup& subroutine, int depth)
{
    constexpr std::uint8_t kSeac = 6, kCallSubr = 10, kLastOperator = 31;
    constexpr int kDeepestCall = 10; // the format allows ten nested calls
    std::optional<std::int32_t> operand; // the number just before, if any
    for (std::size_t i = 0; i < plain.size();) {
        const std::uint8_t byte = plain[i];
        std::optional<std::int32_t> number;
        if (byte == kEscape) {
            if (i + 1 < plain.size() && plain[i + 1] == kSeac)
                return true;
            i += 2;
        } else if (byte == kCallSubr) {
            // A negative number is refused before the cast to unsigned, and the depth limit ends
            // the scan of subroutines that call each other in a circle.
            if (subroutine && operand && *operand >= 0 && depth < kDeepestCall
                && UsesSeac(subroutine(std::uint32_t(*operand)), subroutine, depth + 1))
                return true;
            i += 1;
        } else if (byte <= kLastOperator) {
            i += 1;
        } else if (byte <= 246) {
            number = byte - 139;
            i += 1;
        } else if (byte <= 254) {
            // A number cut off by the end of the data stays unset; the index still moves past the
            // end, which stops the loop.
            if (i + 1 < plain.size())
                number
                    = byte <= 250 ? (byte - 247) * 256 + plain[i + 1] + 108 : -(byte - 251) * 256 - plain[i + 1] - 108;
            i += 2;
        } else {
            if (i + 4 < plain.size())
                number = std::int32_t(std::uint32_t(plain[i + 1]) << 24 | std::uint32_t(plain[i + 2]) << 16
                    | std::uint32_t(plain[i + 3]) << 8 | plain[i + 4]);
            i += 5;
        }
        // After an operator this clears the operand, so a call whose number was computed, by div
        // for example, is not followed.
        operand = number;
    }
    return false;
}

} // namespace ZntEmbed
