/*
 * Writes a collection as an SVG font element: the font's metrics, the missing glyph, then one
 * element per usable record. For each glyph the font engine calls WriteGlyph back, which sends the
 * outline through PathData straight into the writer. Nothing is buffered here, so after a failure
 * the text written so far is not taken back.
 */
#include "SVGFont.h"

#include "OutlineWalker.h"

#include <ZNTFontEngine/FontEngine.h>

#include <KwCore/Status.h>

#include <algorithm>
#include <vector>

namespace ZntEmbed {
namespace {

using Kestrum::DPoint;

constexpr std::uint32_t kMissingGlyph = 0;

// The five characters for which XML predefines entities. Both quote signs are included, so escaped
// text also fits in a quoted attribute.
constexpr std::pair<char16_t, std::u16string_view> kEntities[]
    = {{u'"', u"&quot;"}, {u'&', u"&amp;"}, {u'\'', u"&apos;"}, {u'<', u"&lt;"}, {u'>', u"&gt;"}};

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code points of a text; false when it holds one that XML cannot carry.
bool CodePoints(std::u16string_view text, std::vector<char32_t>& points)
{
    points.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Each half of the pair carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200
            // = 0x1F600.
            points.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
            continue;
        }
        // Refuses everything below 0x20, tabs and line ends included, and surrogates without a
        // partner. On false, points may hold the start of the text and must not be used.
        if (unit < 0x20 || IsHighSurrogate(unit) || IsLowSurrogate(unit) || unit == 0xFFFE || unit == 0xFFFF)
            return false;
        points.push_back(unit);
    }
    return true;
}

// Path data in font units, absolute: "M", "L" and "C" commands; each contour ends
// with "Z" for a cubic source and "z" for a quadratic one.
class PathData final : public OutlineWalkerSink
{
public:
    // Both letters close the path in the same way in SVG; they only show which kind of outline was
    // the source.
    PathData(Pixoria::BufferingDataWriter& writer, bool cubic)
        : m_Writer(writer)
        , m_Close(cubic ? "Z" : "z")
    { }
    HRESULT MoveTo(DPoint p) override { return m_Writer.WriteFormat("M%.6g,%.6g", p.x, p.y); }
    HRESULT LineTo(DPoint p) override { return m_Writer.WriteFormat("L%.6g,%.6g", p.x, p.y); }
    HRESULT CurveTo(DPoint c1, DPoint c2, DPoint e) override
    {
        return m_Writer.WriteFormat("C%.6g,%.6g,%.6g,%.6g,%.6g,%.6g", c1.x, c1.y, c2.x, c2.y, e.x, e.y);
    }
    HRESULT ClosePath() override { return m_Writer.WriteText(m_Close); }

private:
    Pixoria::BufferingDataWriter& m_Writer;
    const char* m_Close;
};

// Travels through the engine's untyped data pointer. The status is kept here because the callback
// itself can only answer true or false.
struct GlyphContext
{
    Pixoria::BufferingDataWriter& writer;
    bool withPath;
    HRESULT status = S_OK;
};

bool WriteGlyph(
    const MappedFont*, const GlyphImage* image, const ZntFont::Matrix&, unsigned, FontEngineUnlock* unlock, void* data)
{
    auto& context = *static_cast<GlyphContext*>(data);
    if (unlock)
        unlock->Unlock();
    context.status = [&]() -> HRESULT {
        if (!context.withPath)
            return context.writer.WriteFormat(" horiz-adv-x=\"%d\" ", image->metrics.advanceWidth);
        RETURN_IF_FAILED(context.writer.WriteFormat(" horiz-adv-x=\"%d\" d=\"", image->metrics.advanceWidth));
        // The same flag decides in WalkOutline whether contours run forwards, so the closing
        // letter and the direction always match.
        PathData path(context.writer, (image->outline.flags & GlyphGeometry::kReverseFill) != 0);
        // A scale of 1 keeps coordinates in font units, the same units as the advance width and
        // the units-per-em of the font-face element.
        RETURN_IF_FAILED(WalkOutline(image->outline, 1.0, path));
        return context.writer.WriteText("\"");
    }();
    return SUCCEEDED(context.status);
}

HRESULT EnumGlyph(const MappedFont& font, std::uint32_t glyph, Pixoria::BufferingDataWriter& writer, bool withPath)
{
    GlyphContext context{writer, withPath};
    const ZntFont::Matrix identity;
    const HRESULT hr
        = ZNTFontEngine::EnumGlyphs(&font, &glyph, 1, identity, ZNTFontEngine::kDesignOutline, 0, WriteGlyph, &context);
    // The callback's own failure is checked as well as the engine's result, and either one is
    // reported as plain E_FAIL.
    return FAILED(hr) || FAILED(context.status) ? E_FAIL : S_OK;
}

} // namespace

// Characters that CodePoints refuses are dropped and the rest is kept: "A", a control character 1
// and "B" come out as "AB".
std::u16string EscapeXml(std::u16string_view text)
{
    std::u16string escaped;
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A surrogate pair is handled as one unit, because each half alone would be refused and
        // lost.
        const bool pair = IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
        const std::u16string_view unit = text.substr(i, pair ? 2 : 1);
        if (pair)
            ++i;
        if (!CodePoints(unit, points))
            continue;
        const auto* entity = std::find_if(std::begin(kEntities), std::end(kEntities),
            [&](const auto& candidate) { return candidate.first == unit[0]; });
        escaped += entity != std::end(kEntities) ? entity->second : unit;
    }
    return escaped;
}

HRESULT WriteSVGFont(Pixoria::BufferingDataWriter* writer, const CFontInfoCollector* collector)
{
    if (!writer || !collector)
        return E_FAIL;
    return Kw::Guard([&]() -> HRESULT {
        const MappedFont& font = collector->GetMappedFont();
        const ZNTFontMetrics& metrics = font.GetFontMetric();
        RETURN_IF_FAILED(writer->WriteFormat("<font horiz-adv-x=\"%.6g\">\r\n", double(metrics.maxAdvanceWidth)));
        // A font without a PostScript name gets an empty family name; the element is still
        // written.
        const char16_t* name = collector->GetPostscriptName();
        const std::u16string family = EscapeXml(name ? name : u"");
        RETURN_IF_FAILED(writer->WriteFormatWide(u"<font-face font-family=\"%s\" units-per-em=\"%d\" "
                                                 u"underline-position=\"%.6g\" underline-thickness=\"%.6g\" />\r\n",
            family.c_str(), int(metrics.unitsPerEm), double(metrics.underlinePosition),
            double(metrics.underlineThickness)));
        RETURN_IF_FAILED(writer->WriteText("<missing-glyph "));
        // Glyph 0 is written with its advance width only, without path data.
        RETURN_IF_FAILED(EnumGlyph(font, kMissingGlyph, *writer, false));
        RETURN_IF_FAILED(writer->WriteText("/>\r\n"));

        std::vector<CGMap> records;
        // Records without characters must go before the sort, whose comparison reads the first
        // character of each.
        for (const CGMap& record : collector->Records())
            if (!record.chars.empty())
                records.push_back(record);
        // Sorted as a copy: the collector keeps its order for the other writers.
        std::stable_sort(records.begin(), records.end(), [](const CGMap& a, const CGMap& b) {
            // For the same first character the longer text comes first, as in "ffi", "fi", "f". An
            // SVG font uses the first glyph element that matches, so a leading "f" would hide the
            // ligatures.
            if (a.chars[0] != b.chars[0])
                return a.chars[0] < b.chars[0];
            return a.chars.size() > b.chars.size();
        });
        std::vector<char32_t> points;
        for (const CGMap& record : records) {
            // Checked before any part of the element is written, so a refused record leaves no
            // half element behind.
            if (!CodePoints(record.chars, points))
                continue;
            RETURN_IF_FAILED(writer->WriteFormat("<glyph id=\"%u\" unicode=\"", record.gid));
            // Characters are written as numeric references, one per code point, so quotes and
            // ampersands need no escaping here. The ligature "fi" gives two references, 66 and 69
            // in hexadecimal.
            for (const char32_t point : points)
                RETURN_IF_FAILED(writer->WriteFormat("&#x%X;", unsigned(point)));
            RETURN_IF_FAILED(writer->WriteText("\""));
            RETURN_IF_FAILED(EnumGlyph(font, record.gid, *writer, true));
            RETURN_IF_FAILED(writer->WriteText("/>\r\n"));
        }
        return writer->WriteText("</font>\r\n");
    });
}

} // namespace ZntEmbed
