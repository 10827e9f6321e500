// The layout: itemise, shape, break, reorder and hand out positioned glyphs.
//
// Items are shaped once, whole, with their paragraph as context; a line that
// cuts an item reshapes the cut pieces within the line, so that joining and
// ligatures never reach across a line end. Advances are design units scaled
// to text units (no hinting), so that breaks do not change with the zoom.
#include "Catalogue.h"
#include "LayoutState.h"

#include <KwCore/Status.h>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

using namespace ZntFont;

namespace {

// Stands for a line without a width limit, and for the length of a straight baseline. A width is
// used for breaking or aligning only after the test width < kUnbounded.
constexpr double kUnbounded = 1e300;

// Set top to bottom in vertical text: upright characters, and those that take
// a vertical form (brackets, small kana), which vertical shaping substitutes.
bool IsUprightInVertical(char32_t c)
{
    // Only the rotated class counts as not upright; the upright class and both transformed classes
    // return true.
    const auto orientation = static_cast<UVerticalOrientation>(u_getIntPropertyValue(c, UCHAR_VERTICAL_ORIENTATION));
    return orientation != U_VO_ROTATED;
}

// Scripts for which Render may justify a line by widening the gaps between clusters when the line
// has no blanks to stretch.
bool IsHanLike(UScriptCode script)
{
    return script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA || script == USCRIPT_HANGUL
        || script == USCRIPT_BOPOMOFO;
}

// Shapes [from, to) of an item with [contextFrom, contextTo) around it.
HRESULT Shape(LayoutState& state, const LayoutItem& item, std::uint32_t from, std::uint32_t to,
    std::uint32_t contextFrom, std::uint32_t contextTo, std::vector<ShapedGlyph>& out)
{
    // The list is emptied even when nothing is shaped: an empty range is a success with no glyphs.
    out.clear();
    if (from >= to)
        return S_OK;
    Catalogue* catalogue = Catalogue::Get();
    if (!catalogue)
        return ZNT_E_NOT_INITIALIZED;
    // Held until the function returns. The font, the buffer and the plan come from the catalogue,
    // and info and position below point into that shared buffer.
    const std::lock_guard lock(catalogue->Lock());
    hb_font_t* font = catalogue->ShapingFont(item.font.GetRealizedFont());
    if (!font)
        return ZNT_E_FONT_NOT_AVAILABLE;

    hb_buffer_t* buffer = catalogue->ShapingBuffer();
    // HarfBuzz is given the whole context but shapes only the part from..to, and it numbers
    // clusters from the start of the text it was given. With contextFrom 10 and from 14 the first
    // unit has cluster 4; adding contextFrom below turns that back into text position 14.
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(state.text + contextFrom),
        static_cast<int>(contextTo - contextFrom), static_cast<unsigned>(from - contextFrom),
        static_cast<int>(to - from));
    hb_buffer_set_direction(buffer,
        item.upright           ? HB_DIRECTION_TTB
            : (item.level & 1) ? HB_DIRECTION_RTL
                               : HB_DIRECTION_LTR);
    // The HarfBuzz script and language of the previous call are kept in the state, and are looked
    // up by name again only when they change.
    if (item.script != state.shapedScript) {
        state.shapedHbScript = hb_script_from_string(uscript_getShortName(item.script), -1);
        state.shapedScript = item.script;
    }
    hb_buffer_set_script(buffer, state.shapedHbScript);
    if (item.locale.language[0]) {
        if (std::strcmp(item.locale.language, state.shapedLocale.language) != 0
            || state.shapedHbLanguage == HB_LANGUAGE_INVALID) {
            state.shapedHbLanguage = hb_language_from_string(item.locale.language, -1);
            state.shapedLocale = item.locale;
        }
        hb_buffer_set_language(buffer, state.shapedHbLanguage);
    }
    // Fills in only what is still unset, such as the language when neither the locale nor the
    // buffer names one.
    hb_buffer_guess_segment_properties(buffer);
    hb_feature_t features[3];
    unsigned featureCount = 0;
    // An option that is off switches its features off over the whole run, from 0 to the largest
    // index; one that is on adds nothing and leaves the shaper's defaults. At most three entries
    // are written, which is the size of the array.
    if (!item.attributes.CharacterOption1)
        features[featureCount++] = {HB_TAG('k', 'e', 'r', 'n'), 0, 0, ~0u};
    if (!item.attributes.CharacterOption2) {
        features[featureCount++] = {HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u};
        features[featureCount++] = {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u};
    }
    // Without a plan the same features go through hb_shape, so shaping works either way.
    hb_shape_plan_t* plan = catalogue->ShapingPlan(font, buffer, features, featureCount);
    if (plan)
        hb_shape_plan_execute(plan, font, buffer, features, featureCount);
    else
        hb_shape(font, buffer, features, featureCount);

    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
    const MappedFont& mapped = item.font;
    // HarfBuzz lets y grow upwards, so advances of top-to-bottom text are negative. The negated
    // scale turns them into forward steps of the pen: an advance of -1000 with a scale of 0.012
    // gives 12.
    const bool upright = item.upright;
    // Along and across the line, in the order of the layout's axes.
    const double along = upright ? -mapped.GetOutlineScaleY() : mapped.GetOutlineScaleX();
    const double across = upright ? mapped.GetOutlineScaleX() : mapped.GetOutlineScaleY();
    const double smallCaps = mapped.GetSmallCapsScale();
    // Entry 0 is the factor for ordinary units and entry 1 the one for white space; a bool picks
    // between them below. A CharacterValue1 of 0.1 turns an advance of 10 into 11.
    const double spacing[2] = {1.0 + item.attributes.CharacterValue1, 1.0 + item.attributes.CharacterValue2};
    const std::uint32_t* flags = state.flags.data();
    out.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        const hb_glyph_info_t& in = info[i];
        const hb_glyph_position_t& at = position[i];
        ShapedGlyph& g = out[i];
        g.glyph = in.codepoint;
        g.cluster = contextFrom + in.cluster;
        g.upright = upright;
        g.unsafeToBreak = (hb_glyph_info_get_glyph_flags(&in) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
        // Flags are read at the first unit of the cluster, so the glyphs of one cluster share one
        // scale and one spacing factor.
        const std::uint32_t unitFlags = flags[g.cluster];
        const bool small = smallCaps != 1.0 && (unitFlags & CharFlags::LowerCaseSource);
        g.scale = small ? smallCaps : 1.0;
        // Products by a scale of 1 are exact, so that glyphs at full size skip them.
        double advance = (upright ? at.y_advance : at.x_advance) * along;
        Point offset = upright ? Point{at.y_offset * along, at.x_offset * across}
                               : Point{at.x_offset * along, at.y_offset * across};
        if (small) {
            advance *= g.scale;
            offset.x *= g.scale;
            offset.y *= g.scale;
        }
        // Spacing changes the advance and leaves the offset alone, so a glyph stays where shaping
        // placed it relative to its pen position.
        g.advance = advance * spacing[(unitFlags & CharFlags::WhiteSpace) != 0];
        g.offset = offset;
    }

    // Cluster lengths: up to the next cluster in logical order. Clusters come in logical
    // order, or in its reverse for right-to-left runs: a walk from the logical end then meets
    // each cluster's successor just before it.
    const auto byCluster = [](const ShapedGlyph& x, const ShapedGlyph& y) { return x.cluster < y.cluster; };
    // Clusters 3, 3, 5 with to = 8 are met as 5, 3, 3. The 5 gets 8 - 5 = 3. The first 3 moves
    // next to 5 and gets 5 - 3 = 2, and the second 3 does not move it again, so it gets 2 as well.
    const auto lengthsFromEnd = [to](auto first, auto last) {
        std::uint32_t current = to, next = to;
        for (auto g = first; g != last; ++g) {
            if (g->cluster < current) {
                next = current;
                current = g->cluster;
            }
            g->clusterLength = next - g->cluster;
        }
    };
    if (std::is_sorted(out.begin(), out.end(), byCluster)) {
        lengthsFromEnd(out.rbegin(), out.rend());
    } else if (std::is_sorted(out.rbegin(), out.rend(), byCluster)) {
        lengthsFromEnd(out.begin(), out.end());
    } else {
        // Clusters in neither order: each distinct start is sorted once, and a cluster ends at the
        // next greater start. Clusters 2, 0, 1 with to = 4 get the lengths 2, 1 and 1.
        std::vector<std::uint32_t> starts;
        starts.reserve(out.size());
        for (const auto& g : out)
            starts.push_back(g.cluster);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        for (auto& g : out) {
            const auto next = std::upper_bound(starts.begin(), starts.end(), g.cluster);
            g.clusterLength = (next == starts.end() ? to : *next) - g.cluster;
        }
    }
    return S_OK;
}

// Only wrapping reads the break-allowed bits, and most texts never wrap: the line breaks of a
// text set up with the caller's flags are looked for when first needed.
HRESULT MarkPendingBreaks(LayoutState& s)
{
    if (!s.breaksPending)
        return S_OK;
    s.breaksPending = false;
    return ZNTTextLayoutEngine::InitLineBreaksFromText(s.text, s.length, s.flags.data());
}

// A baseline: a straight ray from an origin, or a polyline walked by arc length.
class BaselineWalk
{
public:
    void Straight(Point origin)
    {
        m_Points.clear();
        m_Lengths.clear();
        m_Origin = origin;
    }
    // At least two points.
    void Polyline(const LayoutBaseline& baseline)
    {
        m_Points.assign(baseline.points, baseline.points + baseline.count);
        m_Origin = m_Points.front();
        // Entry i is the distance walked from the first point to point i: the points (0, 0), (3,
        // 4), (3, 10) give 0, 5 and 11.
        m_Lengths.assign(1, 0.0);
        for (std::size_t i = 1; i < m_Points.size(); ++i)
            m_Lengths.push_back(
                m_Lengths.back() + std::hypot(m_Points[i].x - m_Points[i - 1].x, m_Points[i].y - m_Points[i - 1].y));
    }
    bool IsStraight() const { return m_Points.size() < 2; }
    double Length() const { return IsStraight() ? kUnbounded : m_Lengths.back(); }
    Point Start() const { return m_Origin; }
    // With the lengths 0, 5, 11 of those points, At(8) falls in the second segment at t = (8 - 5)
    // / 6 = 0.5, which is (3, 7). Beyond either end the nearest segment is extended: At(14) has t
    // = 1.5 and gives (3, 13).
    Point At(double s) const
    {
        if (IsStraight())
            return {Start().x + s, Start().y};
        const std::size_t i = Segment(s);
        const double span = m_Lengths[i + 1] - m_Lengths[i];
        // Repeated points make a segment of length 0, which has no fraction to compute.
        const double t = span > 0 ? (s - m_Lengths[i]) / span : 0.0;
        return {m_Points[i].x + t * (m_Points[i + 1].x - m_Points[i].x),
            m_Points[i].y + t * (m_Points[i + 1].y - m_Points[i].y)};
    }
    Point TangentAt(double s) const
    {
        if (IsStraight())
            return {1.0, 0.0};
        const std::size_t i = Segment(s);
        return Unit({m_Points[i + 1].x - m_Points[i].x, m_Points[i + 1].y - m_Points[i].y});
    }
    // A vector of length 0 has no direction; the horizontal one is returned instead of dividing by
    // zero.
    static Point Unit(Point v)
    {
        const double length = std::hypot(v.x, v.y);
        return length > 0 ? Point{v.x / length, v.y / length} : Point{1.0, 0.0};
    }

private:
    // Index of the segment that holds distance s, for a polyline of at least two points: with
    // fewer, the subtraction of 2 would wrap around. The result is kept within the segments, so
    // that i + 1 is a valid point for a distance outside the line too.
    std::size_t Segment(double s) const
    {
        const auto it = std::upper_bound(m_Lengths.begin(), m_Lengths.end(), s);
        std::size_t i = it == m_Lengths.begin() ? 0 : static_cast<std::size_t>(it - m_Lengths.begin()) - 1;
        return std::min(i, m_Points.size() - 2);
    }
    Point m_Origin;
    std::vector<Point> m_Points; // empty when straight
    std::vector<double> m_Lengths;
};

} // namespace

ZNTTextRenderer::ZNTTextRenderer()
    : m_pState(std::make_unique<LayoutState>())
{ }

// Defined here, where LayoutState.h makes the state a complete type, because unique_ptr needs that
// to delete it.
ZNTTextRenderer::~ZNTTextRenderer() = default;

// Empties the items but sets their glyph lists aside, so that ProcessCurveText can fill the same
// memory again. It runs outside Kw::Guard, so a failure to store a list is caught here instead of
// reaching the caller.
void ZntFont::LayoutState::ClearItems()
{
    for (auto& item : items) {
        if (item.glyphs.capacity() == 0)
            continue;
        try {
            spareGlyphLists.push_back(std::move(item.glyphs));
        } catch (...) {
            break; // the lists left are freed with their items
        }
    }
    items.clear();
}

// Drops what belongs to one text, including the borrowed text and formatter pointers. Most lists
// are cleared without giving up their memory. The spare glyph lists and the last looked-up script
// and language stay, since they serve the next text as well. A new field that holds a result for
// one text has to be reset here too.
void ZntFont::LayoutState::Clear()
{
    text = nullptr;
    length = 0;
    blockProgression = 0;
    layoutOptions = 0;
    flags.clear();
    breaksPending = false;
    levels.clear();
    segments.clear();
    ClearItems();
    paragraphs.clear();
    scriptRuns = 0;
    formatter = nullptr;
    processed = false;
    isArea = false;
    area.clear();
    extentWidth = extentHeight = 0.0;
    firstAscent = lastDescent = 0.0;
    areaFits = true;
    renderAdvance.clear();
    renderItemOf.clear();
    renderClusters.clear();
    itemBoundaries.clear();
    scripts.clear();
    upright.clear();
    renderPieces.clear();
    renderOrder.clear();
    renderGlyphs.clear();
}

// The first step of a layout: Setup, then ProcessCurveText or ProcessAreaText, then Render or
// MeasureSingleLine. Only the pointer to the text is stored, so the characters have to stay in
// place and unchanged until the next Setup or Deactivate. The caller's flags are copied, one per
// unit.
HRESULT ZNTTextRenderer::Setup(const char16_t* text, std::uint32_t length, std::uint32_t blockProgression,
    const std::uint32_t* flags, std::uint32_t layoutOptions, bool /*analyseOnly*/, bool /*rendererOption*/,
    bool /*simpleFormatting*/)
{
    if (length && !text)
        return E_POINTER;
    // A text object is set up again for every text it takes: the state and its lists are kept.
    m_pState->Clear();
    return Kw::Guard([&]() -> HRESULT {
        LayoutState* state = m_pState.get();
        state->text = text;
        state->length = length;
        state->blockProgression = blockProgression;
        state->layoutOptions = layoutOptions;
        // The caller's flags hold (they may be customised); breaks are ours, marked when first read.
        if (flags) {
            state->flags.assign(flags, flags + length);
            state->breaksPending = true;
        } else {
            state->flags.assign(length, 0);
            RETURN_IF_FAILED(ZNTTextLayoutEngine::InitCharFlagsFromText(
                text, length, layoutOptions, blockProgression, state->flags.data()));
        }
        m_Fits = true;
        return S_OK;
    });
}

void ZNTTextRenderer::Deactivate()
{
    m_pState->Clear();
}

// Although const, this may still fill in the pending line breaks, as the state is reached through
// a pointer. The array belongs to the state: it goes stale with the next Setup or Deactivate, and
// it is null for an empty text.
const std::uint32_t* ZNTTextRenderer::GetCharFlags() const
{
    MarkPendingBreaks(*m_pState);
    return m_pState->flags.empty() ? nullptr : m_pState->flags.data();
}

std::uint32_t ZNTTextRenderer::GetCharFlagCount() const
{
    return static_cast<std::uint32_t>(m_pState->flags.size());
}

std::uint32_t ZNTTextRenderer::GetRunCount() const
{
    return static_cast<std::uint32_t>(m_pState->items.size());
}

std::uint32_t ZNTTextRenderer::GetScriptRunCount() const
{
    return m_pState->scriptRuns;
}

std::uint32_t ZNTTextRenderer::GetParagraphRunCount() const
{
    return static_cast<std::uint32_t>(m_pState->paragraphs.size());
}

// The values are those left by the last Render or by a MeasureSingleLine that returned S_OK.
// Either pointer may be null.
void ZNTTextRenderer::GetExtent(double* width, double* height) const
{
    if (width)
        *width = m_pState->extentWidth;
    if (height)
        *height = m_pState->extentHeight;
}

double ZNTTextRenderer::GetFirstAscent() const
{
    return m_pState->firstAscent;
}

double ZNTTextRenderer::GetLastDescent() const
{
    return m_pState->lastDescent;
}

// Area text is itemised and shaped exactly like curve text; the polygons matter only when Render
// looks for room for its lines. isArea stays set until the state is cleared, and MeasureSingleLine
// declines such text.
HRESULT ZNTTextRenderer::ProcessAreaText(
    ZNTTextFormatter* formatter, const AreaPolygon* polygons, std::size_t count, const LayoutBaseline* /*baseline*/)
{
    if (count && !polygons)
        return E_POINTER;
    const HRESULT hr = ProcessCurveText(formatter);
    if (FAILED(hr))
        return hr;
    return Kw::Guard([&] {
        LayoutState& s = *m_pState;
        s.isArea = true;
        s.area.clear();
        // Fewer than three points enclose nothing, so such polygons are left out. The points are
        // copied, and the caller's arrays are not needed after the call.
        for (std::size_t i = 0; i < count; ++i)
            if (polygons[i].points && polygons[i].count >= 3)
                s.area.emplace_back(polygons[i].points, polygons[i].points + polygons[i].count);
        return S_OK;
    });
}

// S_FALSE says that the text was not processed as area text. For area text, Render sets areaFits
// to false when it runs out of spans before the text ends.
HRESULT ZNTTextRenderer::DoesAreaTextFullyFitInGeometry(bool& fits) const
{
    fits = m_pState->areaFits;
    return m_pState->isArea ? S_OK : S_FALSE;
}

namespace {

using Span = std::pair<double, double>;

// Where a horizontal line lies inside the polygons (non-zero winding).
std::vector<Span> InsideAt(const std::vector<std::vector<Point>>& area, double y)
{
    std::vector<std::pair<double, int>> crossings;
    for (const auto& polygon : area) {
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Point p = polygon[i];
            const Point q = polygon[(i + 1) % polygon.size()];
            // An edge counts its end with the smaller y but not the other one, so an outline that
            // passes through the line at a vertex is met once and not twice. Horizontal edges
            // never pass the test, which keeps q.y - p.y in the division from being zero.
            if ((p.y <= y && y < q.y) || (q.y <= y && y < p.y))
                crossings.emplace_back(p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y), q.y > p.y ? 1 : -1);
        }
    }
    std::sort(crossings.begin(), crossings.end());
    std::vector<Span> spans;
    int winding = 0;
    // The square from (0, 0) to (10, 10) at y = 5 is crossed at x = 0 in one direction and at x =
    // 10 in the other. The winding leaves 0 at the first and returns to it at the second: one
    // span, 0 to 10. An inner ring drawn the opposite way cuts the span in two, while one drawn
    // the same way does not.
    for (const auto& [x, direction] : crossings) {
        const int before = winding;
        winding += direction;
        if (before == 0 && winding != 0)
            spans.emplace_back(x, x);
        else if (before != 0 && winding == 0)
            spans.back().second = x;
    }
    return spans;
}

// Only overlaps with a positive width are kept; spans that merely touch give nothing. The span (0,
// 10) against (2, 4) and (6, 12) gives (2, 4) and (6, 10).
std::vector<Span> Intersect(const std::vector<Span>& a, const std::vector<Span>& b)
{
    std::vector<Span> out;
    for (const auto& u : a)
        for (const auto& v : b)
            if (std::min(u.second, v.second) > std::max(u.first, v.first))
                out.emplace_back(std::max(u.first, v.first), std::min(u.second, v.second));
    std::sort(out.begin(), out.end());
    return out;
}

// The spans of a band that lie wholly inside the area.
std::vector<Span> BandSpans(const std::vector<std::vector<Point>>& area, double top, double bottom)
{
    // Sides are straight between vertices, so the samples are taken at the top, middle and bottom
    // of the band and at each vertex within it. Vertices are also sampled just above and just
    // below, because InsideAt counts only one end of an edge. For a band 10 high the inset is
    // 1e-8.
    const double inset = (bottom - top) * 1e-9;
    std::vector<double> samples{top + inset, (top + bottom) / 2, bottom - inset};
    for (const auto& polygon : area)
        for (const Point& p : polygon)
            if (p.y > top && p.y < bottom)
                samples.push_back(p.y), samples.push_back(p.y - inset), samples.push_back(p.y + inset);
    std::vector<Span> spans = InsideAt(area, samples[0]);
    // A further sample can only narrow the spans, so the loop ends early once none is left. For a
    // triangle with its apex at (5, 0) and its base from (0, 10) to (10, 10), the band from 5 to
    // 10 keeps about 2.5 to 7.5, the width at its top.
    for (std::size_t i = 1; i < samples.size() && !spans.empty(); ++i)
        spans = Intersect(spans, InsideAt(area, samples[i]));
    return spans;
}

} // namespace

// Cuts the text into items that have one formatter run, paragraph, script, bidi level and
// orientation each, and shapes them. The stages before that only mark positions in boundary, and
// the items are cut in a single pass once all marks are set. The formatter pointer is kept for
// Render and MeasureSingleLine, so it has to stay valid until they are done.
HRESULT ZNTTextRenderer::ProcessCurveText(ZNTTextFormatter* formatter)
{
    if (!formatter)
        return E_POINTER;
    LayoutState& s = *m_pState;
    s.formatter = formatter;
    s.ClearItems();
    s.paragraphs.clear();
    s.segments.assign(s.length, 0);
    s.levels.assign(s.length, 0);
    // Set ahead of the work, so that an empty text counts as processed too: Render then returns
    // S_OK for it and not E_UNEXPECTED.
    s.processed = true;
    if (s.length == 0)
        return S_OK;
    if (!formatter->Reset())
        return ZNT_E_FONT_NOT_AVAILABLE;
    return Kw::Guard([&]() -> HRESULT {
        const std::uint32_t n = s.length;
        std::vector<std::uint8_t>& boundary = s.itemBoundaries;
        boundary.assign(n + 1, false);
        boundary[0] = true;
        std::uint32_t next = 0;
        // A run reported at or past the end of the text marks nothing.
        while (formatter->NextRun(&next))
            if (next < n)
                boundary[next] = true;

        // Paragraphs and their bidi levels.
        bool anyLevel = false;
        for (std::uint32_t start = 0; start < n;) {
            // The search starts one unit on, as the paragraph's own first unit may carry the
            // ParagraphStart flag. Each paragraph is thereby at least one unit long, and the outer
            // loop moves forward.
            std::uint32_t end = start + 1;
            while (end < n && !(s.flags[end] & CharFlags::ParagraphStart))
                ++end;
            LayoutParagraph p;
            p.start = start;
            p.end = end;
            p.contentEnd = end;
            // Two letters followed by two units flagged as breaks give end = 4 and contentEnd = 2.
            // In a paragraph made of breaks alone contentEnd equals start.
            while (p.contentEnd > start
                && (s.flags[p.contentEnd - 1] & (CharFlags::ParagraphBreak | CharFlags::Terminator)))
                --p.contentEnd;
            if (!formatter->MoveTo(start) || !formatter->m_pParagraphFormat)
                return ZNT_E_FONT_NOT_AVAILABLE;
            p.format = *formatter->m_pParagraphFormat;
            if (formatter->m_pListIndent) {
                p.listIndent = *formatter->m_pListIndent;
                p.hasListIndent = true;
                if (formatter->m_pRangeMarker && formatter->m_pRangeMarker->length > 0) {
                    // A marker longer than its paragraph is cut at the paragraph's end, so
                    // markerEnd does not reach into the next one.
                    p.hasMarker = true;
                    p.markerEnd = std::min(end, start + formatter->m_pRangeMarker->length);
                }
            }
            const std::uint32_t direction = p.format.ParagraphOption2;
            // 0 asks for left to right and 1 for right to left. With any other value the first
            // strongly directional character decides, and left to right holds when there is none.
            const UBiDiLevel requested = direction == 0 ? 0 : direction == 1 ? 1 : UBIDI_DEFAULT_LTR;
            // Below the Hebrew block no character is right to left, an Arabic number or a
            // directional control: a paragraph of such text that is not made right to left
            // is all level 0 (left as the levels were cleared), without the bidi algorithm.
            const bool leftToRight = requested != 1
                && std::all_of(s.text + start, s.text + p.contentEnd, [](char16_t c) { return c < 0x0590; });
            if (!leftToRight) {
                anyLevel = true;
                UErrorCode status = U_ZERO_ERROR;
                UBiDi* bidi = ubidi_open();
                ubidi_setPara(bidi, reinterpret_cast<const UChar*>(s.text + start),
                    static_cast<int32_t>(p.contentEnd - start), requested, nullptr, &status);
                p.baseLevel = U_SUCCESS(status) ? ubidi_getParaLevel(bidi) : 0;
                // Trailing breaks take the base level of the paragraph. If ICU reports an error,
                // the whole paragraph gets level 0 and layout goes on.
                for (std::uint32_t i = start; i < end; ++i)
                    s.levels[i] = i < p.contentEnd && U_SUCCESS(status)
                        ? ubidi_getLevelAt(bidi, static_cast<int32_t>(i - start))
                        : p.baseLevel;
                ubidi_close(bidi);
            }
            // An item stores a single paragraph index, so it must not reach across a paragraph
            // start.
            boundary[start] = true;
            s.paragraphs.push_back(p);
            start = end;
        }

        // Scripts (a run ends where the script changes), and orientation in vertical text.
        std::vector<UScriptCode>& scripts = s.scripts;
        AssignScripts(s.text, n, scripts);
        s.scriptRuns = 1;
        for (std::uint32_t i = 1; i < n; ++i) {
            if (scripts[i] != scripts[i - 1]) {
                boundary[i] = true;
                ++s.scriptRuns;
            }
        }
        const bool vertical = s.blockProgression == 1;
        std::vector<std::uint8_t>& upright = s.upright;
        upright.assign(n, false);
        if (vertical) {
            for (std::uint32_t i = 0; i < n;) {
                const std::uint32_t at = i;
                char32_t c = 0;
                // Steps over one or two units. Both halves of a surrogate pair are then given the
                // same answer, so a change of orientation cannot cut a pair in two.
                U16_NEXT(s.text, i, n, c);
                for (std::uint32_t u = at; u < i; ++u)
                    upright[u] = IsUprightInVertical(c);
            }
        }
        // Levels and orientation were left all 0 for horizontal text without bidi levels.
        if (vertical || anyLevel)
            for (std::uint32_t i = 1; i < n; ++i)
                if (s.levels[i] != s.levels[i - 1] || upright[i] != upright[i - 1])
                    boundary[i] = true;

        // Items, with the formatter's values at their start.
        std::uint32_t paragraph = 0;
        for (std::uint32_t start = 0; start < n;) {
            std::uint32_t end = start + 1;
            while (end < n && !boundary[end])
                ++end;
            while (paragraph + 1 < s.paragraphs.size() && s.paragraphs[paragraph + 1].start <= start)
                ++paragraph;
            if (!formatter->MoveTo(start))
                return ZNT_E_FONT_NOT_AVAILABLE;
            // Made in place: a mapped font is copied, never moved.
            LayoutItem& item = s.items.emplace_back();
            // Takes over a list set aside by ClearItems, so that its memory is used again.
            if (!s.spareGlyphLists.empty()) {
                item.glyphs = std::move(s.spareGlyphLists.back());
                s.spareGlyphLists.pop_back();
            }
            item.start = start;
            item.end = end;
            item.paragraph = paragraph;
            // Level, script and orientation at the start hold for the whole item, because a change
            // in any of them has set a boundary.
            item.level = s.levels[start];
            item.script = scripts[start];
            item.upright = upright[start];
            if (formatter->m_pCharacterAttributes)
                item.attributes = *formatter->m_pCharacterAttributes;
            if (formatter->m_pLocale)
                item.locale = *formatter->m_pLocale;
            const LayoutParagraph& p = s.paragraphs[paragraph];
            bool mapped = true;
            if (formatter->m_pMappedFont && formatter->m_pMappedFont->IsMapped())
                item.font = *formatter->m_pMappedFont;
            else
                mapped = formatter->MapFontAt(start, &item.font);
            // Context reaches from the paragraph's start to the end of its content, so that
            // letters at the edge of an item are shaped with their neighbours in view. For an item
            // that contains the trailing breaks it extends to the item's end, since the shaped
            // range has to lie inside its context.
            const HRESULT hr = mapped ? Shape(s, item, start, end, p.start, std::max(p.contentEnd, end), item.glyphs)
                                      : ZNT_E_FONT_NOT_AVAILABLE;
            // Only whole items are kept.
            if (FAILED(hr)) {
                s.items.pop_back();
                return hr;
            }
            start = end;
        }
        // Starting beyond the last item lets the minimum in the next loop find each paragraph's
        // first one.
        for (auto& p : s.paragraphs)
            p.firstItem = static_cast<std::uint32_t>(s.items.size());
        for (std::uint32_t i = 0; i < s.items.size(); ++i) {
            LayoutParagraph& p = s.paragraphs[s.items[i].paragraph];
            p.firstItem = std::min(p.firstItem, i);
            ++p.itemCount;
        }

        // Drawn runs split where drawn attributes (drawer, link) change.
        formatter->MoveTo(0);
        if (!formatter->MayChangeAttributes())
            return S_OK;
        // Numbers the stretches of equal drawn attributes from 0. Render joins this number with
        // the item index to decide where a drawn run ends; shaping is not affected, as the items
        // are complete by now. Without attribute changes the zeros assigned at the start are
        // already right.
        std::uint32_t segment = 0;
        for (std::uint32_t i = 1; i < n; ++i) {
            if (formatter->GetAttributeChange(i)) {
                formatter->MoveTo(i);
                ++segment;
            }
            s.segments[i] = segment;
        }
        return S_OK;
    });
}

// A short way to the extent of a text that is one plain horizontal line, without building lines or
// calling back. S_FALSE means that the text does not qualify and that nothing was stored, so the
// caller has to go through Render. No width or wrapping is considered.
HRESULT ZNTTextRenderer::MeasureSingleLine()
{
    LayoutState& s = *m_pState;
    ZNTTextFormatter* formatter = s.formatter;
    if (!s.processed || s.isArea || s.length == 0 || s.items.empty() || s.paragraphs.size() != 1
        || s.blockProgression == 1 || !formatter)
        return S_FALSE;
    const LayoutParagraph& para = s.paragraphs.front();
    const std::span<const std::uint32_t> flags(s.flags.data(), s.length);
    // Markers, right-to-left levels and tabs make positions depend on more than a sum of advances,
    // so such text is left to Render.
    if (para.hasListIndent || para.hasMarker
        || std::any_of(s.items.begin(), s.items.end(), [](const LayoutItem& item) { return item.level != 0; })
        || std::any_of(flags.begin(), flags.end(), [](std::uint32_t f) { return (f & CharFlags::Tab) != 0; }))
        return S_FALSE;

    // What Render's one line computes, in its order: the line height over the items, the
    // summed advances up to the last ink, the start at the indent.
    formatter->MoveTo(0);
    const ParagraphFormat& format = formatter->m_pParagraphFormat ? *formatter->m_pParagraphFormat : para.format;
    double ascent = 0.0, descent = 0.0;
    for (const auto& item : s.items) {
        ascent = std::max(ascent, item.font.GetAscent());
        descent = std::max(descent, -item.font.GetDescent());
    }
    // Trailing white space takes no part in the width. Four units with the advances 5, 5, 3, 3,
    // the last two blank, give lastInk = 2 and a width of 10, although x ends at 16.
    std::uint32_t lastInk = s.length;
    while (lastInk > 0 && (flags[lastInk - 1] & CharFlags::WhiteSpace))
        --lastInk;
    double x = 0.0, lineWidthUsed = 0.0;
    for (const auto& item : s.items) {
        for (const auto& shaped : item.glyphs) {
            // Control units add nothing, as in Render. Tabs, which Render treats differently, were
            // ruled out above.
            const bool control = flags[shaped.cluster] & CharFlags::Control;
            x += control ? 0.0 : shaped.advance;
            if (shaped.cluster < lastInk)
                lineWidthUsed = std::max(lineWidthUsed, x);
        }
    }
    // The same terms in the same order as the indent in Render, with 0 for the list indent and for
    // the line offset, so that rounding comes out alike.
    const double start = format.StartIndent + format.FirstLineIndent + 0.0 - 0.0;
    const double baselineY = ascent;
    const double top = baselineY - ascent;
    const double bottom = baselineY + descent;
    m_Fits = true;
    s.firstAscent = ascent;
    s.lastDescent = descent;
    // The baseline lies at the ascent, which puts the top at 0: an ascent of 9 and a descent of 3
    // give a height of 12. The width counts from x = 0 and so includes the indent.
    s.extentWidth = std::max(0.0, 0.0 + start + lineWidthUsed);
    s.extentHeight = std::abs(bottom - top);
    return S_OK;
}

// Lays out line by line: get a width, find the line's end, cut and reshape its pieces, order them
// visually, measure, align, hand out glyphs. wrapOption 3 breaks lines at the width, 0 puts the
// whole text on one line, and other values end lines at paragraphs only. Each callback may be
// null. With measureOnly the extent is computed but neither the glyph nor the run callback is
// called.
HRESULT ZNTTextRenderer::Render(bool bottomUp, LineWidthCallback lineWidth, void* lineContext,
    BaselineCallback baseline, void* baselineContext, RenderGlyphCallback glyphCallback, void* glyphContext,
    RunTerminatorCallback runEnd, void* runContext, std::uint32_t wrapOption, bool mayPassEnd, bool measureOnly,
    bool /*queryOnly*/, bool /*renderFlagA*/, bool /*renderFlagB*/)
{
    LayoutState& s = *m_pState;
    m_Fits = true;
    s.extentWidth = s.extentHeight = 0.0;
    s.firstAscent = s.lastDescent = 0.0;
    // The results were reset first, so these early returns leave an extent of 0. Text that was
    // never processed is an error; text without items is a success with nothing to draw.
    if (!s.processed)
        return E_UNEXPECTED;
    if (s.length == 0 || s.items.empty())
        return S_OK;
    if (wrapOption == 3 || s.isArea)
        RETURN_IF_FAILED(MarkPendingBreaks(s));
    ZNTTextFormatter* formatter = s.formatter;
    // Sign of the direction "above the line": y grows upwards on a bottom-up page and downwards
    // otherwise.
    const double up = bottomUp ? 1.0 : -1.0;
    const bool vertical = s.blockProgression == 1;

    return Kw::Guard([&]() -> HRESULT {
        const std::uint32_t n = s.length;
        // Advance and item per position, for breaking lines; the state keeps the memory from
        // call to call. Without breaks lines start at paragraphs, whose item is looked for.
        const bool breaksLines = wrapOption == 3 || s.isArea;
        std::vector<double>& advance = s.renderAdvance;
        std::vector<std::uint32_t>& itemOf = s.renderItemOf;
        advance.assign(breaksLines ? n : 0, 0.0);
        itemOf.assign(breaksLines ? n : 0, 0);
        for (std::uint32_t i = 0; breaksLines && i < s.items.size(); ++i) {
            for (std::uint32_t p = s.items[i].start; p < s.items[i].end; ++p)
                itemOf[p] = i;
            // The glyphs of a cluster add up at its first unit, and its other units stay 0. A
            // two-unit ligature at position 4 with an advance of 9 gives 9 at 4 and 0 at 5.
            for (const auto& g : s.items[i].glyphs)
                advance[g.cluster] += g.advance;
        }
        // Items lie in order and cover the text.
        const auto itemAt = [&](std::uint32_t p) -> std::uint32_t {
            if (breaksLines)
                return itemOf[p];
            std::uint32_t i = 0;
            while (i + 1 < s.items.size() && s.items[i].end <= p)
                ++i;
            return i;
        };
        const auto noGlyph = [&](std::uint32_t p) {
            const std::uint32_t f = s.flags[p];
            // ForceVisible wins over the flags that would otherwise suppress the glyph.
            if (f & CharFlags::ForceVisible)
                return false;
            return (f & (CharFlags::NoGlyphNeeded | CharFlags::Control | CharFlags::ParagraphBreak)) != 0;
        };
        const auto spaceWidth = [&](const LayoutItem& item) {
            const std::uint32_t space = item.font.MapCharToGlyph(U' ');
            Catalogue* catalogue = Catalogue::Get();
            const std::lock_guard lock(catalogue->Lock());
            hb_font_t* font = catalogue->ShapingFont(item.font.GetRealizedFont());
            // Without a shaping font a quarter of the font size serves as the width: 3 for a size
            // of 12.
            return font ? hb_font_get_glyph_h_advance(font, space) * item.font.GetOutlineScaleX()
                        : item.font.GetSize() / 4;
        };

        // Area text: bands one line high from the top of the area, cut into spans.
        double areaTop = std::numeric_limits<double>::max(), areaBottom = std::numeric_limits<double>::lowest();
        // The starting values are the wrong way round on purpose, so that the first point replaces
        // all four limits.
        double areaLeft = areaTop, areaRight = areaBottom;
        for (const auto& polygon : s.area) {
            for (const Point& p : polygon) {
                areaTop = std::min(areaTop, p.y), areaBottom = std::max(areaBottom, p.y);
                areaLeft = std::min(areaLeft, p.x), areaRight = std::max(areaRight, p.x);
            }
        }
        // Outlives the single line: several lines may sit side by side in the spans of one band,
        // and next is the span to try first for the following line.
        struct
        {
            bool started = false;
            double top = 0.0, ascent = 0.0, descent = 0.0;
            std::vector<Span> spans;
            std::size_t next = 0;
        } band;
        const auto nextAreaSpan
            = [&](std::uint32_t at, bool first, const ParagraphFormat& format, double& width, Point& origin) {
                  while (true) {
                      // Uses up the spans of the current band from left to right, passing over
                      // those that the indents leave without width. The origin has the span's left
                      // edge and the band's baseline; the indent itself is added when the line is
                      // aligned.
                      while (band.next < band.spans.size()) {
                          const Span span = band.spans[band.next++];
                          width = span.second - span.first - format.StartIndent - format.EndIndent
                              - (first ? format.FirstLineIndent : 0.0);
                          origin = {span.first, band.top + band.ascent};
                          if (width > 0)
                              return true;
                      }
                      // The height of the next line: the fonts from here to the paragraph's end.
                      double ascent = 0.0, descent = 0.0, gap = 0.0;
                      // The line's own end is not known before its width is, so the tallest fonts
                      // among all remaining items of the paragraph are taken, starting with the
                      // item at this position.
                      for (std::uint32_t i = itemOf[at];
                           i < s.items.size() && s.items[i].paragraph == s.items[itemOf[at]].paragraph; ++i) {
                          ascent = std::max(ascent, s.items[i].font.GetAscent());
                          descent = std::max(descent, -s.items[i].font.GetDescent());
                          gap = std::max(gap, s.items[i].font.GetLineGap());
                      }
                      if (!band.started) {
                          band.top = areaTop;
                          band.started = true;
                      } else {
                          // An ascent of 9, a descent of 3 and a gap of 1 make v = 13. A
                          // LineSpacing of 2 under type 0 steps by 15, one of 1.5 under type 1 by
                          // 19.5, and one of 14 under type 2 by 14. Ascent and descent are those
                          // of the band just left, while the gap is the one found for the next
                          // line.
                          const double v = band.ascent + band.descent + gap;
                          double step = format.LineSpacingType == 0 ? v + format.LineSpacing
                              : format.LineSpacingType == 1         ? v * format.LineSpacing
                              : format.LineSpacingType == 2         ? format.LineSpacing
                                                                    : v;
                          // A step of 0 or less would keep the band in place for ever. The natural
                          // height, or at least 0.001, moves it on, so the search ends at the
                          // bottom of the area.
                          band.top += step > 0 ? step : std::max(v, 1e-3);
                      }
                      band.ascent = ascent;
                      band.descent = descent;
                      // A band has to fit into the area with its full height; the first one that
                      // does not ends the text.
                      if (s.area.empty() || band.top + ascent + descent > areaBottom)
                          return false;
                      band.spans = BandSpans(s.area, band.top, band.top + ascent + descent);
                      band.next = 0;
                  }
              };
        // Area output is negated when exactly one of the page and the progression turns y.
        const bool negateArea = s.isArea && (bottomUp != (s.blockProgression == 2));

        bool firstLineOfText = true;
        double firstTop = 0.0, lastBottom = 0.0;
        BaselineWalk walk;
        std::uint32_t pos = 0;
        std::uint32_t paragraphIndex = 0;
        while (pos < n) {
            while (paragraphIndex + 1 < s.paragraphs.size() && s.paragraphs[paragraphIndex + 1].start <= pos)
                ++paragraphIndex;
            const LayoutParagraph& para = s.paragraphs[paragraphIndex];
            const bool firstLine = pos == para.start;
            double width = kUnbounded, offset = 0.0;
            formatter->MoveTo(pos);
            // Copied, because the formatter is moved again while the line is laid out and drawn.
            const ParagraphFormat format = formatter->m_pParagraphFormat ? *formatter->m_pParagraphFormat : para.format;
            Point areaOrigin;
            if (s.isArea) {
                // No span is left for the text from pos on, so both fit results turn false and the
                // remaining text is not laid out.
                if (!nextAreaSpan(pos, firstLine, format, width, areaOrigin)) {
                    m_Fits = false;
                    s.areaFits = false;
                    break;
                }
            } else if (lineWidth && !lineWidth(static_cast<int>(pos), firstLine, false, width, offset, lineContext)) {
                // The callback has no room for another line.
                m_Fits = false;
                break;
            }
            // Puts the formatter back at the line's start, whatever the width callback did with
            // it.
            formatter->MoveTo(pos);

            // Where the line ends.
            const std::uint32_t limit = wrapOption == 0 ? n : para.end;
            std::uint32_t end = limit;
            bool skipSpan = false;
            if (wrapOption == 3 && width < kUnbounded) {
                // x is the pen after each unit and inked the pen after the last unit that is not
                // white space, so blanks may run past the width without forcing a break. Eight
                // units of 5 each with a break allowed at 4 and a width of 30 overflow at position
                // 6, where x is 35, and the line ends at 4.
                double x = 0.0, inked = 0.0;
                std::uint32_t lastBreak = 0;
                std::uint32_t lastGrapheme = 0;
                for (std::uint32_t p = pos; p < limit; ++p) {
                    // Noted before this unit's advance is added, so when the unit overflows, the
                    // break in front of it can still be used.
                    if (p > pos && (s.flags[p] & CharFlags::BreakAllowed))
                        lastBreak = p;
                    if (p > pos && (s.flags[p] & CharFlags::GraphemeStart) && inked <= width)
                        lastGrapheme = p;
                    double a = advance[p];
                    if (s.flags[p] & CharFlags::Tab) {
                        const double stop = 4 * spaceWidth(s.items[itemOf[p]]);
                        // Moves to the next multiple of four spaces: with stops every 12, x = 7
                        // gives 5, and x = 12 gives a full 12. The 1e-9 makes a pen that rounding
                        // left a hair short of a stop count as being on it.
                        a = stop > 0 ? (std::floor(x / stop + 1e-9) + 1) * stop - x : 0.0;
                    }
                    x += a;
                    if (!(s.flags[p] & CharFlags::WhiteSpace))
                        inked = x;
                    // The small tolerance lets text that fills the width exactly stay on the line
                    // in spite of rounding.
                    if (inked > width + 1e-9) {
                        // In an area a word that no break fits skips a narrow span
                        // (beside a hole or a point) rather than being split there.
                        skipSpan = s.isArea && lastBreak <= pos && width < 0.9 * (areaRight - areaLeft);
                        // An allowed break comes first. Without one the line is cut at the last
                        // grapheme start reached while the ink still fitted. Both values start at
                        // 0, so each is compared with pos to see whether it was found in this
                        // line.
                        if (lastBreak > pos)
                            end = lastBreak;
                        else if (lastGrapheme > pos)
                            end = lastGrapheme;
                        else {
                            // Not even the first grapheme fits. It is taken whole all the same,
                            // because a line without text would make no progress.
                            end = p + 1;
                            while (end < limit && !(s.flags[end] & CharFlags::GraphemeStart))
                                ++end;
                        }
                        break;
                    }
                }
            }

            // pos has not moved, so the same text is tried again in the next span. nextAreaSpan
            // has already passed this span and returns false at the bottom of the area, so the
            // loop ends.
            if (skipSpan)
                continue;

            // The line's pieces, reshaped where the line cuts an item.
            std::vector<LinePiece>& pieces = s.renderPieces;
            pieces.clear();
            for (std::uint32_t i = itemAt(pos); i < s.items.size() && s.items[i].start < end; ++i) {
                const LayoutItem& item = s.items[i];
                // An uncut item lends its own glyph list through a pointer, without a copy. A cut
                // one is shaped into the piece's reshaped list, and whole is then set to null.
                LinePiece piece{i, std::max(item.start, pos), std::min(item.end, end), {}, &item.glyphs};
                if (piece.start != item.start || piece.end != item.end) {
                    // The context is clipped to the line on both sides and to the paragraph, and
                    // widened to the piece's end where the piece holds trailing breaks.
                    RETURN_IF_FAILED(Shape(s, item, piece.start, piece.end,
                        std::max(pos, s.paragraphs[item.paragraph].start),
                        std::min(end, std::max(s.paragraphs[item.paragraph].contentEnd, piece.end)), piece.reshaped));
                    piece.whole = nullptr;
                }
                pieces.push_back(std::move(piece));
            }

            // Line height. A vertical line is set on its central baseline: half an
            // em to each side, sideways glyphs centred on it.
            double ascent = 0.0, descent = 0.0, gap = 0.0;
            for (const auto& piece : pieces) {
                const LayoutItem& item = s.items[piece.item];
                const MappedFont& font = item.font;
                const double half = font.GetSize() / 2;
                ascent = std::max(ascent, vertical ? half : font.GetAscent());
                descent = std::max(descent, vertical ? half : -font.GetDescent());
                gap = std::max(gap, font.GetLineGap());
            }
            const LayoutBaseline* polyline = nullptr;
            Point origin;
            if (s.isArea) {
                origin = areaOrigin;
            } else if (baseline) {
                // The callback receives the line's measures and answers with a polyline or an
                // origin. A failure ends the rendering with that code; S_FALSE means that there is
                // no baseline for this line, so the text stops here as not fitting.
                const HRESULT hr
                    = baseline(ascent, descent, gap, m_BaselineOffset, &format, baselineContext, &polyline, &origin);
                if (FAILED(hr))
                    return hr;
                if (hr == S_FALSE) {
                    m_Fits = false;
                    break;
                }
            }
            // A polyline of fewer than two points has no direction, so a straight line from the
            // origin is used instead.
            if (polyline && polyline->count >= 2)
                walk.Polyline(*polyline);
            else
                walk.Straight(origin);

            // A measured straight line of left-to-right pieces without tabs or a width to fill
            // needs no glyph list: its width is the sum of its advances, in the list's order.
            const bool bounded = width < kUnbounded;
            const bool summed = measureOnly && walk.IsStraight() && !bounded
                && std::all_of(
                    pieces.begin(), pieces.end(), [&](const LinePiece& p) { return s.items[p.item].level == 0; })
                && std::none_of(s.flags.begin() + pos, s.flags.begin() + end,
                    [](std::uint32_t f) { return (f & CharFlags::Tab) != 0; });

            // Visual order of the pieces: reverse runs from the highest level down to the lowest odd one.
            std::vector<std::size_t>& order = s.renderOrder;
            order.resize(summed ? 0 : pieces.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            // With no odd level in the line, lowestOdd stays at 255 and the loop below does not
            // run.
            std::uint8_t highest = 0, lowestOdd = 0xFF;
            for (const auto& piece : pieces) {
                const std::uint8_t level = s.items[piece.item].level;
                highest = std::max(highest, level);
                if (level & 1)
                    lowestOdd = std::min(lowestOdd, level);
            }
            // Pieces 0, 1, 2, 3 with the levels 0, 1, 2, 1: level 2 reverses piece 2 by itself,
            // then level 1 reverses the last three, which gives 0, 3, 2, 1. Each pass works on the
            // order left by the one before it, so the levels have to go downwards.
            for (int level = highest; level >= lowestOdd && level > 0; --level) {
                for (std::size_t i = 0; i < order.size();) {
                    if (s.items[pieces[order[i]].item].level < level) {
                        ++i;
                        continue;
                    }
                    std::size_t j = i;
                    while (j < order.size() && s.items[pieces[order[j]].item].level >= level)
                        ++j;
                    std::reverse(
                        order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
                    i = j;
                }
            }

            // Glyphs in visual order, with tabs, controls and hanging blanks.
            std::vector<LineGlyph>& glyphs = s.renderGlyphs;
            glyphs.clear();
            std::size_t glyphTotal = 0;
            for (const auto& piece : pieces)
                glyphTotal += piece.Glyphs().size();
            glyphs.reserve(summed ? 0 : glyphTotal);
            // One past the last unit that is not white space, in logical order. Clusters from
            // there on hang: they move the pen but take no part in width or justification. In a
            // line of blanks alone it stays at pos.
            std::uint32_t lastInk = pos;
            for (std::uint32_t p = pos; p < end; ++p)
                if (!(s.flags[p] & CharFlags::WhiteSpace))
                    lastInk = p + 1;
            std::vector<std::uint32_t>& seen = s.renderClusters;
            for (const std::size_t index : order) {
                const LinePiece& piece = pieces[index];
                seen.clear();
                // Clusters mostly run one way through a piece: one outside the range seen so
                // far is new without a search.
                std::uint32_t firstSeen = std::numeric_limits<std::uint32_t>::max(), lastSeen = 0;
                for (const auto& shaped : piece.Glyphs()) {
                    // Made in place: a copy of a glyph just written field by field waits for
                    // the fields to reach memory.
                    LineGlyph& g = glyphs.emplace_back(LineGlyph{shaped, piece.item, true});
                    const std::uint32_t cluster = shaped.cluster;
                    // Marks one glyph per cluster within the piece. Justification and the glyph
                    // callback use this mark, so that a cluster drawn with several glyphs is
                    // stretched and counted once.
                    g.first = seen.empty() || cluster < firstSeen || cluster > lastSeen
                        || std::find(seen.begin(), seen.end(), cluster) == seen.end();
                    if (g.first) {
                        seen.push_back(cluster);
                        firstSeen = std::min(firstSeen, cluster);
                        lastSeen = std::max(lastSeen, cluster);
                    }
                    // The glyph is replaced but its entry and advance stay, so the unit is still
                    // reported to the callback.
                    if (noGlyph(shaped.cluster))
                        g.shaped.glyph = CharFlags::EmptyGlyph;
                    // Controls take no room. Tabs are spared, as their advance is worked out
                    // further down.
                    if ((s.flags[shaped.cluster] & CharFlags::Control) && !(s.flags[shaped.cluster] & CharFlags::Tab))
                        g.shaped.advance = 0.0;
                }
            }
            double x = 0.0, lineWidthUsed = 0.0;
            // Runs only when the line is summed; the glyph list is then empty, and the loop after
            // this one does nothing. Pieces are added in logical order, which is also the visual
            // order at level 0.
            for (std::size_t i = 0; summed && i < pieces.size(); ++i) {
                for (const auto& shaped : pieces[i].Glyphs()) {
                    const bool control = s.flags[shaped.cluster] & CharFlags::Control;
                    x += control ? 0.0 : shaped.advance;
                    if (shaped.cluster < lastInk)
                        lineWidthUsed = std::max(lineWidthUsed, x);
                }
            }
            for (auto& g : glyphs) {
                if (s.flags[g.shaped.cluster] & CharFlags::Tab) {
                    // A tab's advance depends on the pen before it, so it is set during this walk
                    // in visual order. Stops count from the start of the line, without the indent.
                    const double stop = 4 * spaceWidth(s.items[g.item]);
                    g.shaped.advance = stop > 0 ? (std::floor(x / stop + 1e-9) + 1) * stop - x : 0.0;
                }
                x += g.shaped.advance;
                // The widest pen reached by a cluster that counts, not the last one, because a
                // negative advance can take the pen back.
                if (g.shaped.cluster < lastInk)
                    lineWidthUsed = std::max(lineWidthUsed, x);
            }

            // Alignment and justification.
            const bool rtl = para.baseLevel & 1;
            const bool lastLine = end >= para.end || end >= n;
            std::uint32_t alignment = format.ParagraphOption1;
            // A justified paragraph sets its last line by a separate option.
            if (alignment == 3 && lastLine)
                alignment = format.ParagraphOption3;
            // The line offset is subtracted here and comes back for the text after a list marker:
            // indents that add up to 20 and an offset of 15 start the line at 5.
            const double indent = format.StartIndent + (firstLine ? format.FirstLineIndent : 0.0)
                + (para.hasListIndent ? para.listIndent : 0.0) - offset;
            double start = indent;
            // Without a width there is no room to share out, and the line starts at the indent
            // whatever the alignment.
            if (bounded) {
                const double room = width - lineWidthUsed;
                if (alignment == 3 && room > 0) {
                    // Both counts take a cluster once and leave out hanging blanks. Tabs are not
                    // blanks here, since widening them would move text off its stops.
                    std::size_t blanks = 0, gaps = 0;
                    bool han = false;
                    for (const auto& g : glyphs) {
                        const std::uint32_t f = s.flags[g.shaped.cluster];
                        if (g.first && g.shaped.cluster < lastInk && (f & CharFlags::WhiteSpace)
                            && !(f & CharFlags::Tab))
                            ++blanks;
                        if (g.first && g.shaped.cluster < lastInk)
                            ++gaps;
                        han = han || IsHanLike(s.items[g.item].script);
                    }
                    if (blanks > 0) {
                        // A room of 12 and 3 blanks widen each blank by 4.
                        for (auto& g : glyphs) {
                            const std::uint32_t f = s.flags[g.shaped.cluster];
                            if (g.first && g.shaped.cluster < lastInk && (f & CharFlags::WhiteSpace)
                                && !(f & CharFlags::Tab))
                                g.shaped.advance += room / blanks;
                        }
                    } else if (han && gaps > 1) {
                        // The gaps lie between clusters, so the last counted cluster gets nothing:
                        // a room of 12 over 5 clusters adds 3 to each of the first four. The
                        // counter goes up only for clusters that pass the tests before it.
                        std::size_t seenGaps = 0;
                        for (auto& g : glyphs)
                            if (g.first && g.shaped.cluster < lastInk && ++seenGaps < gaps)
                                g.shaped.advance += room / (gaps - 1);
                    }
                    // A stretched line now fills its width. One with neither blanks nor Han-like
                    // gaps keeps its own width, and in a right-to-left paragraph it is then set
                    // against the right edge.
                    lineWidthUsed = blanks > 0 || (han && gaps > 1) ? width : lineWidthUsed;
                    if (rtl)
                        start = indent + width - lineWidthUsed;
                } else {
                    // Alignment 0 means the side where reading starts and 1 the opposite one, so a
                    // right-to-left paragraph swaps them. With a width of 100 and 80 used, the
                    // line moves by 20 to the far side and by 10 when centred.
                    const bool toEnd = (alignment == 1) != rtl;
                    if (alignment == 2)
                        start = indent + room / 2;
                    else if (toEnd)
                        start = indent + room;
                }
            }

            // Hand out the glyphs, run by run.
            double pen = start;
            // Past a list marker the first line resumes at the list indent (left to right).
            const bool resumeAfterMarker = firstLine && para.hasMarker && !rtl && (alignment == 0 || !bounded);
            // Adds the offset back: a line that starts at 5 with an offset of 15 draws its marker
            // from 5 and its text from 20. A marker wider than 15 pushes the text on, as the pen
            // is only ever moved forward to this point.
            const double resumeAt = indent + offset;
            // Mirrored: the marker ends at the right edge, the text before it (visually) an offset earlier.
            const bool mirroredMarker = firstLine && para.hasMarker && rtl && alignment == 0 && bounded;
            double markerStart = 0.0;
            if (mirroredMarker) {
                double markerWidth = 0.0;
                for (const auto& g : glyphs)
                    if (g.shaped.cluster < para.markerEnd)
                        markerWidth += g.shaped.advance;
                // With the right edge at 100, an offset of 15, a marker 10 wide and 50 used in
                // all, the marker starts at 90. The remaining 40 start at 100 - 15 - 40 = 45 and
                // so end at 85.
                const double rightEdge = indent + width;
                markerStart = rightEdge - markerWidth;
                pen = rightEdge - offset - (lineWidthUsed - markerWidth);
            }
            std::size_t runGlyphs = 0;
            // No real key is negative, so -1 means that no run is open yet.
            std::int64_t runKey = -1;
            std::uint32_t runStart = pos;
            // Closes the open run and reports how many glyph callbacks it had. It does nothing
            // before the first run or while measuring.
            const auto endRun = [&]() -> HRESULT {
                if (runKey < 0 || measureOnly)
                    return S_OK;
                std::size_t count = runGlyphs;
                runGlyphs = 0;
                return runEnd ? runEnd(formatter, runContext, 0, count) : S_OK;
            };
            bool stopped = false;
            // Measuring a straight line needs no glyph positions: its extent is known by now.
            const std::span<const LineGlyph> handedOut
                = measureOnly && walk.IsStraight() ? std::span<const LineGlyph>() : std::span<const LineGlyph>(glyphs);
            for (const auto& g : handedOut) {
                // The item index fills the upper half and the segment the lower half, so the key
                // changes when either does.
                const std::int64_t key = static_cast<std::int64_t>(g.item) << 32 | s.segments[g.shaped.cluster];
                if (key != runKey) {
                    // The old run is closed before the formatter moves, so that the run callback
                    // still finds it at the run that ends.
                    RETURN_IF_FAILED(endRun());
                    runKey = key;
                    runStart = g.shaped.cluster;
                    formatter->MoveTo(runStart);
                }
                const LayoutItem& item = s.items[g.item];
                const MappedFont& font = item.font;
                const double a = g.shaped.advance;
                if (resumeAfterMarker && g.shaped.cluster >= para.markerEnd)
                    pen = std::max(pen, resumeAt);
                if (mirroredMarker && g.shaped.cluster < para.markerEnd)
                    pen = std::max(pen, markerStart);
                // A glyph is placed by the middle of its advance, so on a curve it turns about its
                // centre and not about its left edge.
                const double middle = pen + a / 2;
                // A glyph whose middle lies past the end of the polyline is not drawn, and neither
                // is anything after it, unless the caller allows text to run over the end.
                if (!walk.IsStraight() && !mayPassEnd && middle > walk.Length()) {
                    m_Fits = false;
                    stopped = true;
                    break;
                }
                Point tangent = walk.TangentAt(middle);
                if (m_Smooth && !walk.IsStraight()) {
                    // Takes the direction from where the glyph begins to where it ends, instead of
                    // that of the one segment under its middle, so that glyphs near a corner turn
                    // gradually.
                    const Point before = walk.At(std::max(0.0, pen));
                    const Point after = walk.At(pen + a);
                    tangent = BaselineWalk::Unit({after.x - before.x, after.y - before.y});
                }
                // For a horizontal tangent (1, 0) this is (0, 1) on a bottom-up page and (0, -1)
                // otherwise: in both cases it points above the line.
                const Point normal{up * -tangent.y, up * tangent.x};
                const Point centre = walk.At(middle);
                // Sideways glyphs in vertical text are shifted so that the middle of their height
                // lies on the line. The descent is negative: an ascent of 9 and a descent of -3
                // give a shift of -3.
                const double centring = vertical && !item.upright ? -(font.GetAscent() + font.GetDescent()) / 2 : 0.0;
                const double raise = item.attributes.CharacterOffset + font.GetOutlineOffset() + centring;
                // Maps a distance along the line and a height above it, both counted from the
                // middle of the glyph, to a point of the page.
                const auto place = [&](double along, double height) {
                    return Point{centre.x + tangent.x * along + normal.x * height,
                        centre.y + tangent.y * along + normal.y * height};
                };
                const Point penPoint = place(-a / 2, raise);
                const double k = g.shaped.scale;
                // A rotation to the tangent, scaled by the small-capital factor and moved to the
                // pen point. The extra m_Dx and m_Dy shift the glyph alone; the decoration points
                // are computed without them.
                Matrix matrix{tangent.x * k, -tangent.y * k, penPoint.x + (m_HasOffset ? m_Dx : 0.0), tangent.y * k,
                    tangent.x * k, penPoint.y + (m_HasOffset ? m_Dy : 0.0)};
                // Turned with the line but not scaled by k, because Shape has already applied that
                // factor to the offset.
                Point shapingOffset{tangent.x * g.shaped.offset.x + normal.x * g.shaped.offset.y,
                    tangent.y * g.shaped.offset.x + normal.y * g.shaped.offset.y};
                // p1 to p2 is the underline and p3 to p4 the strikethrough, each as long as the
                // advance. If decoration points are not asked for, all four stay at the pen point.
                Point p1 = penPoint, p2 = penPoint, p3 = penPoint, p4 = penPoint;
                if (m_DecorationPoints) {
                    const double underline = font.GetUnderlinePosition() + raise;
                    const double strike = font.GetStrikethroughPosition() + raise;
                    p1 = place(-a / 2, underline), p2 = place(a / 2, underline);
                    p3 = place(-a / 2, strike), p4 = place(a / 2, strike);
                }
                if (!measureOnly && glyphCallback) {
                    // Done last, once everything has been computed in the area's own axes. The
                    // decoration points and the shaping offset have to change sign together with
                    // ty, or they would part from the glyph.
                    if (negateArea) {
                        matrix.ty = -matrix.ty;
                        for (Point* point : {&p1, &p2, &p3, &p4, &shapingOffset})
                            point->y = -point->y;
                    }
                    const std::uint32_t cluster = g.shaped.cluster;
                    // The first glyph of a cluster carries its length in units and the others
                    // carry 0. A ligature of three units is reported with length 3, followed by
                    // two calls for the other units with length 0 and no advance, so the run
                    // counts three.
                    const std::uint32_t length = g.first ? g.shaped.clusterLength : 0;
                    RETURN_IF_FAILED(
                        glyphCallback(g.shaped.glyph, length, item.level, cluster, g.shaped.upright, formatter, matrix,
                            shapingOffset, a, p1, p2, p3, p4, font.GetRealUnderlineSize(), glyphContext));
                    ++runGlyphs;
                    // Each further unit of the cluster: a glyph that draws nothing.
                    for (std::uint32_t u = 1; g.first && u < g.shaped.clusterLength; ++u) {
                        const unsigned value
                            = noGlyph(cluster + u) ? CharFlags::EmptyGlyph : CharFlags::ContinuationGlyph;
                        RETURN_IF_FAILED(glyphCallback(value, 0, item.level, cluster + u, g.shaped.upright, formatter,
                            matrix, shapingOffset, 0.0, p2, p2, p4, p4, font.GetRealUnderlineSize(), glyphContext));
                        ++runGlyphs;
                    }
                }
                pen += a;
            }
            // The last run has no change of key after it to close it. This is also reached when
            // the baseline ended early, so the glyphs already handed out are reported.
            RETURN_IF_FAILED(endRun());

            // Extent.
            const double baselineY = walk.Start().y;
            const double top = bottomUp ? baselineY + ascent : baselineY - ascent;
            const double bottom = bottomUp ? baselineY - descent : baselineY + descent;
            // The height of the text runs from the top of the first line to the bottom of the
            // latest one, so the first top is kept and the bottom is replaced with every line.
            if (firstLineOfText) {
                firstTop = top;
                s.firstAscent = ascent;
                firstLineOfText = false;
            }
            lastBottom = bottom;
            s.lastDescent = descent;
            // The right edge counts from x = 0, with the origin and the indent included; the
            // widest line decides.
            s.extentWidth = std::max(s.extentWidth, walk.Start().x + start + lineWidthUsed);
            s.extentHeight = std::abs(lastBottom - firstTop);
            if (stopped)
                break;
            // Moves on by at least one unit, so that the loop cannot stand still.
            pos = std::max(end, pos + 1);
            if (wrapOption == 0)
                break;
        }
        return S_OK;
    });
}
