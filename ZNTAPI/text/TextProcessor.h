// The text processor: lays one text object out and hands its glyphs to a canvas.
//
// A canvas data record owns at most one. It binds a snapshot of a formatted text
// to the complex formatter and the font engine's renderer, prepares the geometry of
// the object (a rectangle for point and rectangle text, polygons for area text,
// figures for curve text) and answers the renderer's line, baseline and glyph
// callbacks. Glyphs of a run collect as GlyphInfo records until the renderer ends
// the run; the run terminator then has the canvas draw them.
//
// The renderer lays out in its own space (text units, y down on a top-down page);
// vertical and upward text are laid out horizontally in a rotated or mirrored
// space: the layout transform takes text geometry there, the glyph transform back.
#pragma once

#include "text/ComplexFormatter.h"
#include "text/FormattedText.h"
#include "text/TextPathEnum.h"

#include <Kestrum/FastArray.h>
#include <Kestrum/PathEnum.h>
#include <Kestrum/SimplePath.h>
#include <KwCore/ComPtr.h>
#include <ZNTCanvas.h>
#include <ZNTFontEngine/FontEngine.h>
#include <ZNTFontEngine/TextLayout.h>
#include <ZNTGeometry.h>

#include <memory>
#include <utility>
#include <vector>

enum TextObjectType : std::int32_t
{
    TextObjectTypeNone = -1,
    TextObjectTypePoint = 0,
    TextObjectTypeRect = 1,
    TextObjectTypeArea = 2,
    TextObjectTypeCurve = 3,
};

// One positioned glyph of the current run, in text geometry.
struct GlyphInfo
{
    Kestrum::Transformation2D transform; // glyph space (y down) to text units, the pen included
    Kestrum::DPoint advance; // the shaping offset, added to the translation when drawn
    Kestrum::DPoint strikethroughStart, strikethroughEnd;
    Kestrum::DPoint underlineStart, underlineEnd;
    std::uint16_t glyph = 0; // CharFlags::ContinuationGlyph and EmptyGlyph draw nothing
    std::uint8_t flag = 0; // upright in vertical text; handed back to the engine
    std::uint32_t valueA = 0; // units of the cluster
    std::uint32_t position = 0; // layout position of the glyph's character
    std::uint32_t valueB = 0; // bidi level
    double realAdvance = 0.0; // the glyph's advance along its baseline, text units
};

// m := R × m, where R turns by the angle of (cos, sin); an exact quarter or half
// turn gives exact zeros.
Kestrum::Transformation2D& RotateTransformationCosSin(Kestrum::Transformation2D& m, double cos, double sin) noexcept;

class ZNTTextProcessor
{
public:
    explicit ZNTTextProcessor(IZNTEngine* engine) noexcept;
    virtual ~ZNTTextProcessor();
    ZNTTextProcessor(const ZNTTextProcessor&) = delete;
    ZNTTextProcessor& operator=(const ZNTTextProcessor&) = delete;

    // Null: the object has nothing to lay out. Otherwise the formatter takes the
    // snapshot over (it is left with the text bound before) and the renderer binds it.
    HRESULT SetFormattedText(FormattedTextSnapshot* text, bool simpleFormatting);
    // The same for the snapshot of text, which the processor keeps for get_FormattedText.
    HRESULT SetFormattedText(IZNTFormattedText* text, FormattedTextSnapshot* snapshot, bool simpleFormatting);
    void SetActive(bool active);
    bool IsActive() const noexcept { return m_bActive; }

    // Lays the object out. tolerance flattens area and curve paths (page units);
    // geometryTransform takes them to page units (null: identity); textTransform is
    // the canvas's text-to-page transformation.
    HRESULT PrepareForDrawing(TextObjectType type, double tolerance, const Kestrum::Transformation2D* geometryTransform,
        const Kestrum::Transformation2D* textTransform, bool renderOption, bool vertical, bool bottomUp,
        bool reversedArea);

    HRESULT SetPath(IZNTPath* path);
    HRESULT SetMultiPath(IZNTMultiPath* multiPath);
    HRESULT AppendPath(IZNTPath* path);
    void ClearPaths() noexcept;
    static HRESULT ConvertPath(IZNTPath* path, Kestrum::SimplePath& out);

    // The run terminator draws each finished run; see the canvas's text objects.
    using RunTerminator = RunTerminatorCallback;
    // Lays the prepared object out once more and hands out its glyphs. deviceTransform
    // maps text units to the device (fonts are mapped under it); dx, dy move the text.
    HRESULT Draw(IZNTCanvas* canvas, const Kestrum::Transformation2D& deviceTransform, RunTerminator runTerminator,
        void* context, bool geometryDraw, ZNTTextPathEnum* pathEnum, tovuZNTTextPathEnumOpts options,
        IZNTPath* linkPath, double dx, double dy);

    // Renderer callbacks; the processor is the context.
    static bool EnumRectTextLineWidths(
        int position, bool firstLine, bool, double& width, double& offset, void* context);
    static bool EnumCurveTextLineWidths(
        int position, bool firstLine, bool, double& width, double& offset, void* context);
    static HRESULT BaselineCallbackPointOrRect(double ascent, double descent, double gap, double offset,
        const ParagraphFormat* format, void* context, const LayoutBaseline** baseline, Kestrum::DPoint* origin);
    static HRESULT BaselineCallbackCurve(double ascent, double descent, double gap, double offset,
        const ParagraphFormat* format, void* context, const LayoutBaseline** baseline, Kestrum::DPoint* origin);
    static HRESULT RenderGlyphCallback(unsigned glyph, unsigned a, unsigned b, unsigned c, bool flag,
        const ZNTTextFormatter* formatter, const Kestrum::Transformation2D& glyphMatrix, const Kestrum::DPoint& advance,
        double realAdvance, const Kestrum::DPoint& p1, const Kestrum::DPoint& p2, const Kestrum::DPoint& p3,
        const Kestrum::DPoint& p4, double underlineSize, void* context);

    HRESULT AddGlyphToLineInfo(unsigned glyph, unsigned a, unsigned b, unsigned c, bool flag,
        const Kestrum::Transformation2D& glyphMatrix, const Kestrum::DPoint& advance, double realAdvance,
        const Kestrum::DPoint& p1, const Kestrum::DPoint& p2, const Kestrum::DPoint& p3, const Kestrum::DPoint& p4,
        double underlineSize);

    // The glyphs of the run being drawn; not empty only while a run is pending.
    bool IsEmptyLineInfo() const noexcept { return m_LineInfo.IsEmpty(); }
    void ClearLineInfo() noexcept { m_LineInfo.Clear(); }
    std::uint32_t GetLineInfoSize() const noexcept { return static_cast<std::uint32_t>(m_LineInfo.Size()); }
    const GlyphInfo& GetLineInfoGlyph(std::uint32_t i) const noexcept { return m_LineInfo[i]; }
    // Where the canvas gathers the bitmap glyphs of a run, kept from run to run.
    std::vector<PlacedGlyph>& PlacedGlyphs() noexcept { return m_PlacedGlyphs; }
    double GetUnderlineSize() const noexcept { return m_UnderlineSize; }
    // A cancelled glyph loop marks its run, so that the run ends the draw even when the drawer
    // that asked for the glyphs (the built-in one among them) does not pass the answer on.
    void MarkRunCanceled() noexcept { m_bRunCanceled = true; }
    bool TakeRunCanceled() noexcept { return std::exchange(m_bRunCanceled, false); }

    ZNTTextRenderer& GetRenderer() noexcept { return m_Renderer; }
    const ZNTTextRenderer& GetRenderer() const noexcept { return m_Renderer; }
    ZNTComplexFormatter& GetFormatter() noexcept { return m_Formatter; }
    // Where the next text object's snapshot may be taken: it holds the memory of a text
    // bound before, which taking it over the formatter gives back.
    FormattedTextSnapshot& SpareSnapshot() noexcept { return m_SpareSnapshot; }
    // Where the next text object's snapshot is taken when no run is pending: the formatter's
    // own, the object no longer active (its text no longer matches its layout) until it is
    // set up again. SetFormattedText binds it where it is.
    FormattedTextSnapshot& TextToReplace() noexcept
    {
        m_bActive = false;
        return m_Formatter.TextToReplace();
    }
    const std::vector<Kestrum::DPoint>& GetBaseline() const noexcept { return m_Baseline; }
    const std::vector<double>& GetFigureLengths() const noexcept { return m_FigureLengths; }
    bool IsReversed() const noexcept { return m_bReversed; }
    bool IsBottomUp() const noexcept { return m_bBottomUp; }
    void SetBottomUp(bool bottomUp) noexcept { m_bBottomUp = bottomUp; }
    std::int32_t GetLineCounter() const noexcept { return m_LineCounter; }
    void ResetLineCounter() noexcept { m_LineCounter = -1; }
    void SetEmpty(bool empty) noexcept { m_bEmpty = empty; }
    bool IsEmpty() const noexcept { return m_bEmpty; }
    bool GetGeomDraw() const noexcept { return m_bGeometryDraw; }
    ZNTTextPathEnum* GetTextPathEnum() const noexcept { return m_pPathEnum; }
    tovuZNTTextPathEnumOpts GetTextPathEnumOptions() const noexcept { return m_PathEnumOption; }
    IZNTPath* GetTextLinkPath() const noexcept { return m_pLinkPath; }
    void SetWrap(bool wrap) noexcept { m_bWrap = wrap; }
    bool IsWrap() const noexcept { return m_bWrap; }
    void CalculateExtent(bool calculate) noexcept { m_bCalculateExtent = calculate; }
    bool IsCalculateExtent() const noexcept { return m_bCalculateExtent; }
    void SetSmoothCurveText(bool smooth) noexcept { m_bSmoothCurve = smooth; }
    bool GetSmoothCurveText() const noexcept { return m_bSmoothCurve; }
    void SetBaselineOffset(double offset) noexcept { m_BaselineOffset = offset; }
    double GetBaselineOffset() const noexcept { return m_BaselineOffset; }
    void SetTextProcessingToCheckIfFitsInGeometry(bool check) noexcept { m_bCheckFit = check; }
    // The text rectangle: (0, 0) to (width, height).
    void SetRect(double width, double height) noexcept { m_Rect = {0.0, 0.0, width, height}; }
    // The rectangle of point or rectangle text that is prepared already: as SetRect, then
    // into layout space as PrepareForDrawing puts it.
    void SetPreparedRect(double width, double height) noexcept
    {
        SetRect(width, height);
        m_LayoutTransform.TransformRect(m_Rect);
    }

    HRESULT get_TextObjectType(TextObjectType* type) const;
    // The formatted text the object was made from (with a reference), null when none.
    HRESULT get_FormattedText(IZNTFormattedText** text) const;
    HRESULT get_Path(IZNTPath** path) const;
    HRESULT get_MultiPath(IZNTMultiPath** multiPath) const;
    HRESULT GetRect(double* width, double* height) const;
    HRESULT get_GeomToPageTransform(Kestrum::Transformation2D* transform) const;
    bool IsCompatibleInt(IZNTPath* path) const;

    HRESULT DoesAreaTextFullyFitInGeometry(bool& fits) const;
    HRESULT DoesRectTextFullyFit(bool& fits) const;

private:
    // The room of a line less the paragraph's indents; offset moves a list item's first line back.
    void TakeParagraphRoom(int position, bool firstLine, double& width, double& offset);
    HRESULT OffsetBaseline(const std::vector<Kestrum::DPoint>& figure, double ascent, double offset);

    ZNTTextRenderer m_Renderer;
    ZNTComplexFormatter m_Formatter;
    FormattedTextSnapshot m_SpareSnapshot;
    Kw::ComPtr<IZNTFormattedText> m_ipFormattedText; // never read for layout: the formatter has a snapshot
    bool m_bActive = false;
    bool m_bGeometryDraw = false;
    std::vector<Kestrum::DPoint> m_Baseline; // the current curve baseline, a polyline
    LayoutBaseline m_BaselineView;
    std::vector<std::unique_ptr<Kestrum::SimplePath>> m_Paths; // area or curve paths as given
    // The prepared geometry in layout space: polygons of area text, figures of curve text.
    std::vector<std::vector<Kestrum::DPoint>> m_AreaPolygons;
    std::vector<std::vector<Kestrum::DPoint>> m_Figures;
    std::vector<AreaPolygon> m_AreaViews;
    IZNTEngine* m_pEngine = nullptr; // the canvas's engine; the canvas outlives its processors
    ZNTTextPathEnum* m_pPathEnum = nullptr;
    tovuZNTTextPathEnumOpts m_PathEnumOption = tovuZNTTextPathEnumOptsDefault;
    IZNTPath* m_pLinkPath = nullptr;
    Kestrum::DRect m_Rect;
    Kestrum::Transformation2D m_LayoutTransform;
    Kestrum::Transformation2D m_GlyphTransform;
    bool m_bGlyphTransformIdentity = true;
    bool m_bBottomUp = false;
    TextObjectType m_Type = TextObjectTypeNone;
    bool m_bEmpty = true;
    double m_PreviousDescent = 0.0, m_PreviousAscent = 0.0;
    double m_BaselineOffset = 0.0;
    double m_BaselineY = 0.0;
    std::int32_t m_LineCounter = -1;
    std::uint32_t m_CurrentFigure = 0;
    bool m_bReversed = false;
    bool m_bFirstLine = false;
    bool m_bRenderOption = false;
    bool m_bSmoothCurve = false;
    bool m_bWrap = false;
    bool m_bCalculateExtent = false;
    Kw::ComPtr<IZNTPath> m_ipPath;
    Kw::ComPtr<IZNTMultiPath> m_ipMultiPath;
    Kestrum::Transformation2D m_GeometryToPage;
    Kestrum::FastArray<GlyphInfo, 100> m_LineInfo;
    std::vector<PlacedGlyph> m_PlacedGlyphs;
    std::vector<double> m_FigureLengths;
    double m_UnderlineSize = 0.0;
    bool m_bCheckFit = false;
    bool m_bRunCanceled = false;
};
