/*
 * Turns glyph outlines into unencrypted Type 2 charstrings and adds them to a CFF index in the
 * order of the glyph list. BuildCharStrings asks the font engine for one glyph at a time; the
 * engine calls OnGlyph, which builds the charstring in a shared builder and adds its bytes to the
 * index. The outcome travels back in the context, which the loop checks after each glyph.
 */
#include "T2CharString.h"

#include <KwCore/Status.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace ZntEmbed {
namespace {

constexpr std::uint8_t kShortInt = 28;

// Sorted by name: looked up by halving.
constexpr auto kOperators = std::to_array<CharStringOperator>({
    {"abs", 9, true},
    {"add", 10, true},
    {"and", 3, true},
    {"callgsubr", 29, false},
    {"callsubr", 10, false},
    {"cntrmask", 20, false},
    {"div", 12, true},
    {"drop", 18, true},
    {"endchar", 14, false},
    {"eq", 15, true},
    {"hhcurveto", 27, false},
    {"hintmsk", 19, false},
    {"hlineto", 6, false},
    {"hmoveto", 22, false},
    {"hstem", 1, false},
    {"hstemhm", 18, false},
    {"hvcurveto", 31, false},
    {"neg", 14, true},
    {"not", 5, true},
    {"or", 4, true},
    {"rcurveline", 24, false},
    {"return", 11, false},
    {"rlinecurve", 25, false},
    {"rlineto", 5, false},
    {"rmoveto", 21, false},
    {"rrcurveto", 8, false},
    {"sub", 11, true},
    {"vhcurveto", 30, false},
    {"vlineto", 7, false},
    {"vmoveto", 4, false},
    {"vstem", 3, false},
    {"vstemhm", 23, false},
    {"vvcurveto", 26, false},
});

static_assert(std::is_sorted(kOperators.begin(), kOperators.end(),
    [](const CharStringOperator& a, const CharStringOperator& b) { return a.name < b.name; }));

// State shared by the loop and the callback: the index belongs to the caller, and the one builder
// is reused for every glyph.
struct BuildContext
{
    CFFIndex& charStrings;
    T2CharString charString;
    double scale = 1.0;
    HRESULT status = S_OK;
    bool delivered = false;
};

bool OnGlyph(
    const MappedFont* font, const GlyphImage* image, const ZntFont::Matrix&, unsigned, FontEngineUnlock*, void* data)
{
    auto& context = *static_cast<BuildContext*>(data);
    // Set before any check, so a glyph that arrived but failed is told apart from one that never
    // came.
    context.delivered = true;
    if (!image || image->isBitmap) {
        context.status = E_FAIL;
        return false;
    }
    ZNTCacheFontDescriptor::GlyphMetrics metrics;
    if (FAILED(font->GetRealizedFont()->GetGlyphMetrics(image->glyph, &metrics))) {
        context.status = E_FAIL;
        return false;
    }
    context.status = context.charString.BuildGlyph(image->outline, metrics.advanceWidth, context.scale);
    if (SUCCEEDED(context.status))
        context.status = context.charStrings.AddItem(context.charString.Bytes());
    return SUCCEEDED(context.status);
}

} // namespace

HRESULT T2CharString::EncodeNumber(double value)
{
    const double rounded = std::nearbyint(value);
    if (!std::isfinite(rounded) || rounded < -32768 || rounded > 32767)
        return E_INVALIDARG;
    const auto v = static_cast<std::int32_t>(rounded);
    // Larger values must not reach the base encoder: its five-byte form starts with 255, which in
    // Type 2 introduces a 16.16 fixed-point number. 2000 is written as 28 7 208.
    if (v < -1131 || v > 1131) {
        const std::uint8_t bytes[] = {kShortInt, std::uint8_t(std::uint16_t(v) >> 8), std::uint8_t(v)};
        return Append(bytes);
    }
    // The one- and two-byte forms are those of Type 1.
    return CharString::EncodeNumber(v);
}

HRESULT T2CharString::EncodeOperator(std::string_view name)
{
    return AppendOperator(kOperators, name);
}

HRESULT T2CharString::BuildGlyph(const GlyphGeometry& outline, double advance, double scale)
{
    Clear();
    // A number ahead of the first move is the glyph's width, counted from the font's
    // nominalWidthX, so the full advance is right only while that is 0. With 2048 units per em, an
    // advance of 1024 is written as 500.
    RETURN_IF_FAILED(EncodeNumber(advance * scale));
    RETURN_IF_FAILED(AppendOutline(outline, scale, {0, 0}, false));
    return EncodeOperator("endchar");
}

// An empty list succeeds and adds nothing. On failure the glyphs already added stay in the index.
HRESULT BuildCharStrings(const MappedFont& font, std::span<const std::uint32_t> glyphs, CFFIndex& charStrings)
{
    if (!font.IsMapped())
        return E_FAIL;
    return Kw::Guard([&]() -> HRESULT {
        BuildContext context{charStrings, {}, 1000.0 / font.GetUnitsPerEm()};
        for (const std::uint32_t glyph : glyphs) {
            // Cleared for each glyph, or the success of an earlier one would hide a glyph that
            // never arrived.
            context.delivered = false;
            RETURN_IF_FAILED(ZNTFontEngine::EnumGlyphs(
                &font, &glyph, 1, ZntFont::Matrix::Identity(), ZNTFontEngine::kDesignOutline, 0, &OnGlyph, &context));
            RETURN_IF_FAILED(context.status);
            // A glyph the engine had no outline for would leave every later charstring one place early.
            if (!context.delivered)
                return E_FAIL;
        }
        return S_OK;
    });
}

} // namespace ZntEmbed
