/*
 * Lays out formatted text at a point, in a rectangle, inside area polygons or along a curve, and
 * gathers the placed glyphs as line records. The text and the geometry are set first,
 * PrepareForDrawing then picks the transforms and turns paths into polylines, and Draw runs the
 * renderer. The renderer is given static callbacks with this object as their context: one supplies
 * the width of the next line, one its baseline, and one takes a glyph. They share the line
 * counter, the previous line's metrics and the figure list, so a line's width has to be asked for
 * before its baseline.
 */
#include "text/TextProcessor.h"

#include "text/Font.h"

#include <Kestrum/LinearPath.h>
#include <Kestrum/Offset.h>
#include <KwCore/Status.h>

#include <algorithm>
#include <cmath>

using Kestrum::DPoint;
using Kestrum::Transformation2D;

namespace {

constexpr Transformation2D kFlipY{1.0, 0.0, 0.0, 0.0, -1.0, 0.0};
// How far past the rectangle's last edge a baseline may lie and still count as inside.
constexpr double kRectSlack = 1e-7;
// Below this share of the ascent a curve's baseline offset is taken as none.
constexpr double kNoOffset = 1e-5;

// Takes the cosine first, so a quarter turn is written exactly as (0, 1) or (0, -1), with no
// rounding from trigonometric calls.
Transformation2D Rotation(double cos, double sin)
{
    Transformation2D m;
    return RotateTransformationCosSin(m, cos, sin);
}

Transformation2D Inverse(const Transformation2D& m)
{
    Transformation2D inverse;
    m.Invert(inverse);
    return inverse;
}

// Starts at the second point, so an empty or one-point line has length 0. The points (0,0), (3,4),
// (3,10) give 5 + 6 = 11.
double PolylineLength(const std::vector<DPoint>& points)
{
    double length = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    return length;
}

// The figures of a line-only path as polylines; a closed figure ends on its start.
std::vector<std::vector<DPoint>> Figures(const Kestrum::SimplePath& path, bool closeRings)
{
    std::vector<std::vector<DPoint>> figures;
    for (const Kestrum::PathElement* e = path.First(); e; e = e->Next()) {
        // A path that does not begin with a move still gets a figure, which keeps back() valid
        // below.
        if (e->Code() == Kestrum::ELEMENT_MOVETO || figures.empty())
            figures.emplace_back();
        figures.back().push_back(e->Point());
        // Curve text asks for the start to be repeated, so that the baseline and its length cover
        // the whole ring. Area polygons are built without the repeated point.
        if (e->IsClosing() && closeRings && !figures.back().empty())
            figures.back().push_back(figures.back().front());
    }
    std::erase_if(figures, [](const auto& figure) { return figure.empty(); });
    return figures;
}

// Whether the canvas draws a decoration line or a link area along the glyphs of content: an
// underlined or struck-through font (looked at on every draw, since a font may change after
// the text object is made), an error decoration, links enumerated.
bool ReadsDecorationPoints(const FormattedTextContent& content, tovuZNTTextPathEnumOpts options)
{
    // With no font run to look at, the answer falls on the cautious side, as it does below for a
    // run whose font is null.
    if (options == tovuZNTTextPathEnumOptsLinks || content.fontRuns.empty())
        return true;
    const auto decorated = [](const ZNTFont* font) {
        return !font || font->Descriptor().m_Underline || font->Descriptor().m_Strikethrough;
    };
    return std::any_of(content.errorDecorationRuns.begin(), content.errorDecorationRuns.end(), [](const auto& run) {
        return run.on;
    }) || std::any_of(content.fontRuns.begin(), content.fontRuns.end(), [&](const FontRun& run) {
        // The requested font counts beside the one in use, so a decoration set on either of them
        // is noticed.
        return decorated(run.font.Get()) || (run.requested && decorated(run.requested.Get()));
    });
}

} // namespace

// The rotation is appended, so it acts after whatever m already does. The result is m itself,
// changed in place.
Transformation2D& RotateTransformationCosSin(Transformation2D& m, double cos, double sin) noexcept
{
    Transformation2D rotation;
    rotation.SetRotationCosSin(cos, sin);
    m.Append(rotation);
    return m;
}

ZNTTextProcessor::ZNTTextProcessor(IZNTEngine* engine) noexcept
    : m_pEngine(engine)
{ }

ZNTTextProcessor::~ZNTTextProcessor() = default;

HRESULT ZNTTextProcessor::SetFormattedText(FormattedTextSnapshot* text, bool simpleFormatting)
{
    // Null text only marks the processor empty; the segments and renderer setup of an earlier text
    // stay as they were.
    if (!text) {
        m_bEmpty = true;
        return S_OK;
    }
    m_bEmpty = false;
    m_pPathEnum = nullptr;
    m_pLinkPath = nullptr;
    // The snapshot is moved from, so the caller must not count on its content afterwards. Segments
    // have to be built before Setup, which reads the layout text and character flags they produce.
    RETURN_IF_FAILED(m_Formatter.BuildSegments(std::move(*text), false));
    const FormattedTextContent& content = m_Formatter.GetText().content;
    // Makes BaselineCallbackPointOrRect start at the opposite edge of the rectangle and stack the
    // lines the other way.
    m_bReversed = content.blockProgression == tovuZNTBlockProgression2;
    return m_Renderer.Setup(m_Formatter.GetLayoutText(), m_Formatter.GetLayoutLength(), content.blockProgression,
        m_Formatter.GetCharFlags(), content.layoutOptions, false, content.rendererOption, simpleFormatting);
}

HRESULT ZNTTextProcessor::SetFormattedText(
    IZNTFormattedText* text, FormattedTextSnapshot* snapshot, bool simpleFormatting)
{
    // Kept so that get_FormattedText can return it; the layout itself works from the snapshot
    // alone.
    m_ipFormattedText = text;
    return SetFormattedText(snapshot, simpleFormatting);
}

// Deactivating drops the text object, the paths and the baseline, while activating merely sets the
// flag. Text and geometry must therefore be set again before the next drawing.
void ZNTTextProcessor::SetActive(bool active)
{
    m_bActive = active;
    if (active)
        return;
    m_ipFormattedText.Reset();
    m_ipPath.Reset();
    m_ipMultiPath.Reset();
    m_Renderer.Deactivate();
    ClearPaths();
    m_Baseline.clear();
    m_bCheckFit = false;
}

// Picks two transforms: m_LayoutTransform carries the rectangle or the paths into the space where
// lines are laid out, and m_GlyphTransform is applied to each glyph on its way out. Draw relies on
// the type, figures and transforms stored here, so this has to run first and again after the
// geometry changes.
HRESULT ZNTTextProcessor::PrepareForDrawing(TextObjectType type, double tolerance,
    const Transformation2D* geometryTransform, const Transformation2D* textTransform, bool renderOption, bool vertical,
    bool bottomUp, bool reversedArea)
{
    m_Renderer.m_ObjectType = static_cast<std::uint32_t>(type);
    if (type == TextObjectTypeArea && bottomUp) {
        if (reversedArea) {
            m_LayoutTransform = m_GlyphTransform = {};
        } else if (vertical) {
            m_LayoutTransform = Rotation(0.0, 1.0);
            // Negating c, d and ty flips y after the quarter turn, the same flip that the
            // horizontal case makes with kFlipY alone.
            m_LayoutTransform.c = -m_LayoutTransform.c;
            m_LayoutTransform.d = -m_LayoutTransform.d;
            m_LayoutTransform.ty = -m_LayoutTransform.ty;
            m_GlyphTransform = Rotation(0.0, -1.0);
        } else {
            m_LayoutTransform = kFlipY;
            m_GlyphTransform = {};
        }
    } else if (reversedArea) {
        m_LayoutTransform = kFlipY;
        m_GlyphTransform = {};
    } else if (vertical) {
        m_LayoutTransform = Rotation(0.0, bottomUp ? 1.0 : -1.0);
        // Glyphs are turned back by exactly the quarter turn that was applied to the geometry.
        m_GlyphTransform = Inverse(m_LayoutTransform);
    } else {
        m_LayoutTransform = m_GlyphTransform = {};
    }
    // Tested once here so that AddGlyphToLineInfo can skip the matrix products for each glyph.
    m_bGlyphTransformIdentity = m_GlyphTransform.IsIdentity();
    m_bRenderOption = renderOption;
    m_Type = type;
    // Only derived data is dropped. m_Paths keeps the unflattened copies, so the same geometry can
    // be prepared again with another tolerance or transform.
    m_FigureLengths.clear();
    m_Figures.clear();
    m_AreaPolygons.clear();

    // The rectangle is changed in place, so every call expects m_Rect in untransformed
    // coordinates.
    if (type == TextObjectTypePoint || type == TextObjectTypeRect)
        m_LayoutTransform.TransformRect(m_Rect);

    if (type == TextObjectTypeArea || type == TextObjectTypeCurve) {
        // A missing transform is the identity.
        const Transformation2D toPage = geometryTransform ? *geometryTransform : Transformation2D{};
        // Leads from the page back to text space and then on to layout space; the order of the two
        // steps matters.
        Transformation2D toLayout = Inverse(textTransform ? *textTransform : Transformation2D{});
        toLayout.Append(m_LayoutTransform);
        m_GeometryToPage = toPage;
        RETURN_IF_FAILED(Kw::Guard([&]() -> HRESULT {
            for (std::size_t i = 0; i < m_Paths.size(); ++i) {
                Kestrum::SimplePath path;
                path.AddPath(*m_Paths[i], &toPage);
                // Flattening comes before the move to layout space, so the tolerance is measured
                // in page units.
                if (path.HasCurves())
                    RETURN_IF_FAILED(path.FlattenPath(tolerance, true, true, true));
                path.Transform(toLayout);
                if (path.NotEnoughMemory())
                    return E_OUTOFMEMORY;
                // Area text takes the figures of all paths, curve text those of the first path
                // only.
                if (type == TextObjectTypeArea) {
                    for (auto& figure : Figures(path, false))
                        m_AreaPolygons.push_back(std::move(figure));
                } else if (i == 0) {
                    // Curve text: one line per figure of the curve.
                    m_Figures = Figures(path, true);
                }
            }
            // Lengths and figures share one index: the width callback reads the length and the
            // baseline callback the figure of the same line.
            for (const auto& figure : m_Figures)
                m_FigureLengths.push_back(PolylineLength(figure));
            return S_OK;
        }));
        m_CurrentFigure = 0;
    }

    if (type == TextObjectTypeArea) {
        m_AreaViews.clear();
        RETURN_IF_FAILED(Kw::Guard([&] {
            // The views are bare pointers into m_AreaPolygons, so the polygons must not change
            // while the views are in use.
            for (const auto& polygon : m_AreaPolygons)
                m_AreaViews.push_back({polygon.data(), polygon.size()});
            return S_OK;
        }));
        return m_Renderer.ProcessAreaText(&m_Formatter, m_AreaViews.data(), m_AreaViews.size(), nullptr);
    }
    // Point and rectangle text come through here too, not just curve text.
    return m_Renderer.ProcessCurveText(&m_Formatter);
}

void ZNTTextProcessor::ClearPaths() noexcept
{
    m_Paths.clear();
    m_Figures.clear();
    m_AreaPolygons.clear();
    m_AreaViews.clear();
}

HRESULT ZNTTextProcessor::ConvertPath(IZNTPath* path, Kestrum::SimplePath& out)
{
    const auto access = Kw::ComPtr<IZNTPath>(path).As<IZNTSimplePathAccess>();
    if (!access)
        return E_NOINTERFACE;
    Kestrum::SimplePath* curves = nullptr;
    Kestrum::LinearPath* lines = nullptr;
    RETURN_IF_FAILED(access->GetSimplePath(&curves));
    // The curve form is preferred, and the line form is asked for only when the former is missing
    // or empty. A path with neither leaves out empty and still succeeds.
    if (curves && !curves->IsEmpty())
        out.AddPath(*curves);
    else if (SUCCEEDED(access->GetLinearPath(&lines)) && lines)
        out.AddPath(*lines);
    // AddPath's outcome is not looked at above; running out of memory shows up in this flag.
    return out.NotEnoughMemory() ? E_OUTOFMEMORY : S_OK;
}

HRESULT ZNTTextProcessor::AppendPath(IZNTPath* path)
{
    if (!path)
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        // The path is converted aside and stored only on success, so a failed conversion adds no
        // entry. Holding a copy also keeps the layout independent of later changes to the caller's
        // object.
        auto copy = std::make_unique<Kestrum::SimplePath>();
        RETURN_IF_FAILED(ConvertPath(path, *copy));
        m_Paths.push_back(std::move(copy));
        return S_OK;
    });
}

// Null is valid and simply clears the geometry. The interface is kept for get_Path, while the
// layout uses the copied curves.
HRESULT ZNTTextProcessor::SetPath(IZNTPath* path)
{
    ClearPaths();
    m_ipPath = path;
    return path ? AppendPath(path) : S_OK;
}

HRESULT ZNTTextProcessor::SetMultiPath(IZNTMultiPath* multiPath)
{
    ClearPaths();
    m_ipMultiPath = multiPath;
    if (!multiPath)
        return S_OK;
    ULONG count = 0;
    RETURN_IF_FAILED(multiPath->get_PathCount(&count));
    // Parts are added in their own order, which matters for curve text because it follows the
    // first entry.
    for (ULONG i = 0; i < count; ++i) {
        Kw::ComPtr<IZNTPath> path;
        RETURN_IF_FAILED(multiPath->get_Path(static_cast<LONG>(i), path.Put()));
        RETURN_IF_FAILED(AppendPath(path.Get()));
    }
    return S_OK;
}

// pathEnum and linkPath are borrowed for the length of the rendering and forgotten once it ends.
HRESULT ZNTTextProcessor::Draw(IZNTCanvas* canvas, const Transformation2D& deviceTransform, RunTerminator runTerminator,
    void* context, bool geometryDraw, ZNTTextPathEnum* pathEnum, tovuZNTTextPathEnumOpts options, IZNTPath* linkPath,
    double dx, double dy)
{
    m_pPathEnum = pathEnum;
    m_pLinkPath = linkPath;
    m_PathEnumOption = options;
    m_bGeometryDraw = geometryDraw;
    // The width callback advances the counter before using it, so -1 makes the first line number
    // 0.
    m_LineCounter = -1;
    // Fonts are mapped under the device transformation; moving to the start maps
    // the first run again, so that no font of an earlier draw is used.
    m_Formatter.m_LayoutTransform = deviceTransform;
    m_Formatter.Reset();
    VARIANT_BOOL bottomUp = VARIANT_FALSE;
    if (canvas)
        canvas->get_BottomUpPage(&bottomUp);
    m_bBottomUp = bottomUp != VARIANT_FALSE;

    LineWidthCallback lineWidth = nullptr;
    BaselineCallback baseline = nullptr;
    switch (m_Type) {
    case TextObjectTypePoint:
    case TextObjectTypeRect:
        lineWidth = EnumRectTextLineWidths;
        baseline = BaselineCallbackPointOrRect;
        break;
    // Area text needs neither callback: its polygons already went to the renderer in
    // PrepareForDrawing.
    case TextObjectTypeArea:
        break;
    case TextObjectTypeCurve:
        lineWidth = EnumCurveTextLineWidths;
        baseline = BaselineCallbackCurve;
        m_Renderer.m_BaselineOffset = m_BaselineOffset;
        m_Renderer.m_Smooth = m_bSmoothCurve;
        break;
    default:
        return E_NOTIMPL;
    }
    m_Renderer.m_Dx = dx;
    m_Renderer.m_Dy = dy;
    m_Renderer.m_HasOffset = dx != 0.0 || dy != 0.0;
    m_Renderer.m_CheckFit = m_bCheckFit;
    const FormattedTextContent& content = m_Formatter.GetText().content;
    m_Renderer.m_DecorationPoints = ReadsDecorationPoints(content, options);

    // Enumerating advance boxes switches renderFlagA off, whatever the content asks for.
    const HRESULT hr = m_Renderer.Render(m_bBottomUp, lineWidth, this, baseline, this, RenderGlyphCallback, this,
        runTerminator, context, m_bWrap ? 3 : 1, m_bRenderOption, false, false,
        options != tovuZNTTextPathEnumOptsAdvanceBoxes && content.renderFlagA, content.renderFlagB);
    // The result is held in hr so that this cleanup also runs after a failed rendering, and no
    // glyph records carry over into the next draw.
    ClearLineInfo();
    m_pPathEnum = nullptr;
    m_pLinkPath = nullptr;
    return hr;
}

void ZNTTextProcessor::TakeParagraphRoom(int position, bool firstLine, double& width, double& offset)
{
    offset = 0.0;
    // The move has to come first: the paragraph format, list indent and marker read below are
    // those of the formatter's current position.
    m_Formatter.MoveTo(static_cast<std::uint32_t>(position));
    if (const ParagraphFormat* format = m_Formatter.m_pParagraphFormat) {
        width -= format->StartIndent + format->EndIndent;
        if (firstLine)
            width -= format->FirstLineIndent;
    }
    m_bFirstLine = firstLine;
    if (m_Formatter.m_pListIndent) {
        // The first line of a list item starts back at its marker.
        const double indent = *m_Formatter.m_pListIndent;
        // The clamp keeps the offset at 0 when the marker lies beyond the indent.
        if (firstLine && m_Formatter.m_pParagraphMarker)
            offset = std::max(0.0, indent - m_Formatter.m_pParagraphMarker->offset);
        width = width - indent + offset;
    }
}

// Never runs out of lines. For rectangle text it is the baseline callback that ends the layout, by
// refusing a line that falls outside.
bool ZNTTextProcessor::EnumRectTextLineWidths(
    int position, bool firstLine, bool, double& width, double& offset, void* context)
{
    auto& self = *static_cast<ZNTTextProcessor*>(context);
    ++self.m_LineCounter;
    width = self.m_Rect.xmax - self.m_Rect.xmin;
    self.TakeParagraphRoom(position, firstLine, width, offset);
    return true;
}

bool ZNTTextProcessor::EnumCurveTextLineWidths(
    int position, bool firstLine, bool, double& width, double& offset, void* context)
{
    auto& self = *static_cast<ZNTTextProcessor*>(context);
    offset = 0.0;
    const std::int32_t next = self.m_LineCounter + 1;
    // Each figure carries one line. With lengths 40 and 25 the first two calls start from those
    // widths and the third returns false. The counter is left alone then, so it still names the
    // last valid figure.
    if (next < 0 || static_cast<std::size_t>(next) >= self.m_FigureLengths.size()) {
        width = 0.0;
        return false;
    }
    self.m_LineCounter = next;
    width = self.m_FigureLengths[static_cast<std::size_t>(next)];
    self.TakeParagraphRoom(position, firstLine, width, offset);
    return true;
}

// Places the first line from an edge of the rectangle and every later one from the baseline before
// it. Top-down with ymin 0, ascent 8, descent 2 and gap 1, the first baseline is 8 and the second
// 8 + (8 + 2 + 1) = 19; a multiple spacing of 1.5 puts the second at 8 + 16.5 = 24.5.
HRESULT ZNTTextProcessor::BaselineCallbackPointOrRect(double ascent, double descent, double gap, double,
    const ParagraphFormat* format, void* context, const LayoutBaseline** baseline, DPoint* origin)
{
    auto& self = *static_cast<ZNTTextProcessor*>(context);
    const Kestrum::DRect& r = self.m_Rect;
    const bool bottomUp = self.m_bBottomUp;
    double y = 0.0;
    if (self.m_LineCounter <= 0) {
        // Descents are positive below the baseline.
        if (self.m_bReversed)
            y = bottomUp ? r.ymin + descent : r.ymax - descent;
        else
            y = bottomUp ? r.ymax - ascent : r.ymin + ascent;
    } else {
        // The distance spans the descent of the upper line and the ascent of the lower one. In
        // reversed order the new line is the upper one, so the previous line contributes its
        // ascent instead.
        const double v = (self.m_bReversed ? self.m_PreviousAscent + descent : ascent + self.m_PreviousDescent) + gap;
        double step = v;
        // A null format yields a value meant to match no case, which keeps the cases that read
        // format->LineSpacing from being reached.
        switch (format ? format->LineSpacingType : ~0u) {
        case tovuZNTLineSpacingTypeAdd:
            step = v + format->LineSpacing;
            break;
        case tovuZNTLineSpacingTypeMultiple:
            step = v * format->LineSpacing;
            break;
        case tovuZNTLineSpacingTypeExact:
            step = format->LineSpacing;
            break;
        default:
            // An unknown spacing type keeps the lines on one baseline; no format, the plain line height.
            step = format ? 0.0 : v;
            break;
        }
        // Spacing can pull lines together but not past each other: a height of 11 with -15 added
        // gives 0, not -4. The sign is applied afterwards, and reversed order on a bottom-up page
        // negates twice, so y grows.
        double d = std::max(0.0, step);
        if (self.m_bReversed)
            d = -d;
        if (bottomUp)
            d = -d;
        y = self.m_BaselineY + d;
    }
    // Only rectangle text is bounded; point text runs on freely. The check precedes the updates
    // below, so a refused line does not disturb the metrics kept for the next one.
    if (self.m_Type == TextObjectTypeRect && (y < r.ymin || y > r.ymax + kRectSlack))
        return S_FALSE;
    self.m_PreviousAscent = ascent;
    self.m_PreviousDescent = descent;
    self.m_BaselineY = y;
    *baseline = nullptr;
    *origin = {r.xmin, y};
    return S_OK;
}

HRESULT ZNTTextProcessor::OffsetBaseline(const std::vector<DPoint>& figure, double ascent, double offset)
{
    // A single segment is shifted along its normal without the offset builder. From (0,0) to
    // (10,0) with offset 2 the shift is (0,2), giving (0,2) to (10,2). A segment of zero length
    // stays in place, which avoids dividing by zero.
    if (figure.size() == 2) {
        const DPoint s = figure[0], e = figure[1];
        const DPoint d{e.x - s.x, e.y - s.y};
        const double length = std::hypot(d.x, d.y);
        const DPoint shift = length > 0.0 ? DPoint{-d.y * offset / length, d.x * offset / length} : DPoint{};
        m_Baseline = {{s.x + shift.x, s.y + shift.y}, {e.x + shift.x, e.y + shift.y}};
        return S_OK;
    }
    Kestrum::SimplePath source, offsetPath;
    // Needs a figure with points in it; the caller sends only those with at least two.
    source.MoveTo(figure.front());
    source.PolylineTo(figure.data() + 1, figure.size() - 1);
    if (source.NotEnoughMemory())
        return E_OUTOFMEMORY;
    Kestrum::CConstructOffset builder;
    // The lower bound of 1e-6 keeps the first argument above zero even when the ascent is 0.
    if (!builder.Load(std::max(ascent / 2048, 1e-6), source, offsetPath, true)
        || !builder.BuildOffset(-offset, 0, 0x200, 10.0, 2))
        return ZNT_E_GEOMETRY_OPERATION_FAILED;
    // One continuous open line: the pieces are joined end to start.
    m_Baseline.clear();
    for (const Kestrum::PathElement* e = offsetPath.First(); e; e = e->Next())
        if (m_Baseline.empty() || !(m_Baseline.back() == e->Point()))
            m_Baseline.push_back(e->Point());
    return S_OK;
}

HRESULT ZNTTextProcessor::BaselineCallbackCurve(double ascent, double, double, double offset, const ParagraphFormat*,
    void* context, const LayoutBaseline** baseline, DPoint* origin)
{
    auto& self = *static_cast<ZNTTextProcessor*>(context);
    *baseline = nullptr;
    *origin = {};
    // A counter still at -1, before any width was asked for, is read as the first line.
    const std::int32_t line = std::max(self.m_LineCounter, 0);
    if (static_cast<std::size_t>(line) >= self.m_Figures.size())
        return E_FAIL;
    self.m_CurrentFigure = static_cast<std::uint32_t>(line);
    const auto& figure = self.m_Figures[self.m_CurrentFigure];
    RETURN_IF_FAILED(Kw::Guard([&]() -> HRESULT {
        // The limit scales with the text: an ascent of 10 ignores offsets up to 0.0001. A figure
        // of fewer than two points has no direction to be shifted in, so it is used as it is.
        if (std::fabs(offset) <= ascent * kNoOffset || figure.size() < 2) {
            self.m_Baseline = figure;
            return S_OK;
        }
        return self.OffsetBaseline(figure, ascent, offset);
    }));
    // The view points into m_Baseline, so it is renewed after each rebuild and holds only until
    // the next change to that vector.
    self.m_BaselineView = {self.m_Baseline.data(), self.m_Baseline.size()};
    *baseline = &self.m_BaselineView;
    return S_OK;
}

HRESULT ZNTTextProcessor::RenderGlyphCallback(unsigned glyph, unsigned a, unsigned b, unsigned c, bool flag,
    const ZNTTextFormatter*, const Transformation2D& glyphMatrix, const DPoint& advance, double realAdvance,
    const DPoint& p1, const DPoint& p2, const DPoint& p3, const DPoint& p4, double underlineSize, void* context)
{
    auto& self = *static_cast<ZNTTextProcessor*>(context);
    return self.AddGlyphToLineInfo(
        glyph, a, b, c, flag, glyphMatrix, advance, realAdvance, p1, p2, p3, p4, underlineSize);
}

HRESULT ZNTTextProcessor::AddGlyphToLineInfo(unsigned glyph, unsigned a, unsigned b, unsigned c, bool flag,
    const Transformation2D& glyphMatrix, const DPoint& advance, double realAdvance, const DPoint& p1, const DPoint& p2,
    const DPoint& p3, const DPoint& p4, double underlineSize)
{
    m_UnderlineSize = underlineSize;
    // Made in place: a record built field by field and then copied waits for its fields to
    // reach memory. Most text is laid out in its own space: no product or mapping a glyph.
    const auto glyphNumber = static_cast<std::uint16_t>(glyph);
    const auto upright = static_cast<std::uint8_t>(flag ? 1 : 0);
    if (m_bGlyphTransformIdentity) {
        // The record takes its values in another order than the parameters: p3 and p4 come before
        // p1 and p2, and c before b. The transformed branch below must keep the same order.
        return m_LineInfo.EmplaceBack(glyphMatrix, advance, p3, p4, p1, p2, glyphNumber, upright, a, c, b, realAdvance)
            ? S_OK
            : E_OUTOFMEMORY;
    }
    Transformation2D transform = glyphMatrix;
    transform.Append(m_GlyphTransform);
    const Transformation2D& g = m_GlyphTransform;
    // The advance is a displacement, so it goes through ApplyVector, which leaves out the
    // translation that the corner points need. realAdvance is passed on unchanged.
    const bool added = m_LineInfo.EmplaceBack(transform, g.ApplyVector(advance), g.Apply(p3), g.Apply(p4), g.Apply(p1),
        g.Apply(p2), glyphNumber, upright, a, c, b, realAdvance);
    return added ? S_OK : E_OUTOFMEMORY;
}

HRESULT ZNTTextProcessor::get_TextObjectType(TextObjectType* type) const
{
    RETURN_IF_NULL(type);
    *type = m_Type;
    return S_OK;
}

HRESULT ZNTTextProcessor::get_FormattedText(IZNTFormattedText** text) const
{
    RETURN_IF_NULL(text);
    *text = nullptr;
    // Having no text object is not an error: the caller gets null and S_OK. get_Path and
    // get_MultiPath answer in the same way.
    return m_ipFormattedText ? m_ipFormattedText.CopyTo(text) : S_OK;
}

HRESULT ZNTTextProcessor::get_Path(IZNTPath** path) const
{
    RETURN_IF_NULL(path);
    *path = nullptr;
    return m_ipPath ? m_ipPath.CopyTo(path) : S_OK;
}

HRESULT ZNTTextProcessor::get_MultiPath(IZNTMultiPath** multiPath) const
{
    RETURN_IF_NULL(multiPath);
    *multiPath = nullptr;
    return m_ipMultiPath ? m_ipMultiPath.CopyTo(multiPath) : S_OK;
}

// After PrepareForDrawing the rectangle is in layout space, so for vertical text a rectangle of 30
// by 10 is reported as 10 by 30.
HRESULT ZNTTextProcessor::GetRect(double* width, double* height) const
{
    RETURN_IF_NULL(width);
    RETURN_IF_NULL(height);
    *width = m_Rect.xmax - m_Rect.xmin;
    *height = m_Rect.ymax - m_Rect.ymin;
    return S_OK;
}

// PrepareForDrawing sets this transform for area and curve text only; preparing other types leaves
// the earlier value.
HRESULT ZNTTextProcessor::get_GeomToPageTransform(Transformation2D* transform) const
{
    RETURN_IF_NULL(transform);
    *transform = m_GeometryToPage;
    return S_OK;
}

// Compatible means made by the very same engine object, compared by pointer. A path that does not
// reveal its engine counts as incompatible.
bool ZNTTextProcessor::IsCompatibleInt(IZNTPath* path) const
{
    const auto object = Kw::ComPtr<IZNTPath>(path).As<IZNTEngineObject>();
    Kw::ComPtr<IZNTEngine> engine;
    return object && SUCCEEDED(object->get_ZNTEngine(engine.Put())) && engine.Get() == m_pEngine;
}

HRESULT ZNTTextProcessor::DoesAreaTextFullyFitInGeometry(bool& fits) const
{
    // Set before the type is checked, so the caller has a defined value even when S_FALSE says the
    // question does not apply.
    fits = true;
    return m_Type == TextObjectTypeArea ? m_Renderer.DoesAreaTextFullyFitInGeometry(fits) : S_FALSE;
}

HRESULT ZNTTextProcessor::DoesRectTextFullyFit(bool& fits) const
{
    fits = true;
    // Curve text is answered here along with rectangle text, from the flag the renderer holds.
    if (m_Type != TextObjectTypeRect && m_Type != TextObjectTypeCurve)
        return S_FALSE;
    fits = m_Renderer.m_Fits;
    return S_OK;
}
