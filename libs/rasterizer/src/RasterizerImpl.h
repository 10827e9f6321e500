#pragma once
// The rasterizer's state and the split of its work: geometry entry points (RasterizerDraw),
// paint and composition (PaintSink, SpanKernels), clip layers (RasterizerClip), first-win,
// depth and queries (RasterizerModes), textures and images (RasterizerTextures), geometric
// lines (RasterizerGeometricLines), group composition (RasterizerCompose, LayerEffects).

#include "CircleCoverage.h"
#include "CoverageRasterizer.h"
#include "GlyphMasks.h"
#include "PaintSink.h"
#include "PixelBlocks.h"
#include "PixelLayout.h"
#include "Texture.h"
#include "ZNTRasterizer/Rasterizer.h"

#include <Kestrum/Pen.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace Raster {

// A clip layer: everything visible, nothing visible, or a coverage mask over the buffer.
struct ClipLayer
{
    enum class State : std::uint8_t
    {
        Visible,
        Invisible,
        Mask,
    };
    State state = State::Visible;
    std::vector<Coverage> mask; // width x height when state is Mask
    ClipCombine combine = ClipCombine::Add;
    int boundLayer = -1; // index of the layer whose effective clip bounds this one, or -1
};

struct TextureSlot
{
    std::shared_ptr<const Texture> texture;
    Transform deviceToTexture; // pixels to the unit square
    int filterLevel = 0; // 0 nearest, 1 bilinear, 2 bilinear and averaged when shrinking
    int wrapX = 0, wrapY = 0;
    bool straight = false; // texel values are straight (material slot, non-premultiplied images)
    long defaultOption = 0, option = 0;
};

class RasterizerImpl;

// Coverage spans drawn in clip-draw mode combine into the current clip layer.
class ClipDrawSink final : public SpanSink
{
public:
    explicit ClipDrawSink(RasterizerImpl& rasterizer)
        : m_R(rasterizer)
    { }
    void Span(int y, int x, int count, const Coverage* coverage) override;
    void Run(int y, int x0, int x1, Coverage coverage) override;

private:
    void Combine(int y, int x, int count, const Coverage* coverage, Coverage constant);
    RasterizerImpl& m_R;
};

class RasterizerImpl final : public Rasterizer
{
public:
    RasterizerImpl(void* pixels, PixelSize size, FrameBufferFormatDescriptor format);
    bool Initialize();

    bool UpdateChannelCount(int colorChannels, void* pixels) override;
    void Flush() override;
    void FlushRect(const PixelRect* rect, bool wait) override;
    void FlushRectAsync(const PixelRect* rect, bool wait, FlushCompletion completion, void* canvas, void* callback,
        std::uintptr_t reserved) override;
    void SetTile(int column, int row, bool first) override;
    void DetachFromCurrentThread() override;
    std::uint32_t GetCounter() const override { return m_Counter; }
    void SetCancelPoll(CancelPoll poll, void* context) override;
    bool Canceled() const override { return m_Canceled; }

    void SetClearColorUsed(bool used) override { m_ClearColorUsed = used; }
    bool GetClearColorUsed() const override { return m_ClearColorUsed; }
    void SetComposeSource(Rasterizer* source) override;
    bool ComposeFromSource(
        const PixelPoint* destination, const PixelRect* source, enumComposeFunc function, float opacity) override;
    void SetLayerEffects(std::span<const LayerEffectRecord> effects) override;

    void SetClipDrawMode(bool on) override;
    int GetClipDrawMode() const override { return m_ClipDrawMode ? 1 : 0; }
    void ResetClip(ResetClipOp op) override;
    bool SetClipCombine(ClipCombine combine) override;
    void PushClipState(bool bounded) override;
    void PushClipStateCopy() override;
    bool PopClipState() override;
    bool BeginClipIntersect(int operation) override;
    void EndClipIntersect(int reserved1, int reserved2) override;
    void SetWireMode(bool on) override;
    void SetDrawPassFlag(bool drawColor) override;
    void SetScissorRect(const PixelRect* rect) override;
    PixelRect GetScissorRect() const override { return m_Scissor; }

    std::uint32_t GetMaxQueryCount() const override;
    bool ReserveQueries(std::uint32_t count) override;
    bool GetQueryResult(std::uint32_t* result, std::uint32_t id, bool wait) override;
    void BeginQuery(std::uint32_t id) override;
    void EndQuery() override;

    void BeginFirstWinMode(void* owner) override;
    void EndFirstWinMode(void* owner) override;
    bool GetFirstWinMode() const override { return m_FirstWinDepth - (m_SharingTriangles ? 1 : 0) > 0; }
    void BeginZBuffer() override;
    void EndZBuffer() override;
    void SetZValue(std::uint32_t z) override;
    void ClearZBuffer(const PixelRect* rect, std::uint32_t z) override;
    void SetZTestMode(ZTestMode mode) override;
    void SetOverprint(bool on) override;
    bool GetOverprint() const override { return m_Overprint; }
    void LockTextureState(bool material) override;
    void SetMaterialMode(int mode) override;

    void FlushPrimitives() override;
    void SetTransform(const Transform* transform) override;
    void ClearToColor(const void* deviceColor) override;
    void SetColor(const void* deviceColor) override;
    void GetCurrentColor(void* deviceColor) const override;
    void SetOutlineColor(const void* deviceColor) override;
    void SetComposeFunc(enumComposeFunc function) override;
    enumComposeFunc GetComposeFunc() const override { return m_ComposeFunc; }
    void SetOption(long option) override;
    long GetOption() const override { return m_Option; }

    void SetImageSubstitution(bool on) override;
    bool GetImageSubstitution() const override { return m_ImageSubstitution; }
    void DrawGlyphBitmap(const PixelPoint* origin, const PixelSize* size, const std::uint8_t* bits, int pitch) override;
    void DrawGlyphBitmap2(
        const PixelPoint* origin, const PixelSize* size, const std::uint8_t* bits, int pitch) override;
    void DrawGlyphRun(std::span<const GlyphMask> glyphs) override;
    bool SetImageFilter(bool enable, int level) override;
    bool DrawImage(const Rect* device, const PixelRect* source, const PixelSize* tileSize, const std::uint8_t* bits,
        std::int64_t stride, bool premultiplied, std::uint16_t pixelCode, std::uint16_t sourceFormat,
        const std::uint8_t* palette, int paletteCount, PixelPoint tileOrigin) override;

    void FillRect(const Rect* rect) override;
    void FillTriangleList(const Point* points, std::uint32_t count) override;
    void FillTriangleStrip(const Point* points, std::uint32_t count) override;
    void FillTriangleFan(const Point* points, std::uint32_t count) override;
    bool DrawTriangles(const Point* points, std::uint32_t count) override;
    bool FillPolygon(const Polygon& polygon) override;
    bool FillLinearPath(const Kestrum::LinearPath& path) override;
    bool FillSimplePath(const Kestrum::SimplePath& path) override;
    void DrawTriangleListZT(
        const Kestrum::TriangleList& triangles, const Kestrum::TriangleList& textureTriangles) override;
    void DrawTriangleBatch(const Kestrum::TriangleList* batch, Point* scratch, std::uint32_t scratchCapacity) override;
    void FillCircle(Point centre, float radius) override;
    void FillStrokeCircle(Point centre, float radius, float width) override;
    void StrokeCircle(Point centre, float radius, float width) override;
    void SetPolylineMode(int mode) override;
    void SetPolylineStyle(bool capsTwo, bool joinsZero) override;
    bool DrawPolyline(const Point* points, std::uint32_t count, bool closed) override;

    bool GeometricLineInit(
        float width, std::uint32_t style, float miterLimit, double repeatFactor, double tolerance) override;
    void GeometricLineStart() override;
    void GeometricLinePrepare() override;
    void SetGeometricLineRange(double from, double to) override;
    void GeometricLineDraw(const Point* points, std::uint32_t count, bool closed) override;
    void GeometricLineEnd() override;

    TextureHandle CreateTexture(bool premultiplied, const PixelSize* size, const std::uint8_t* pixels,
        std::uint32_t rowBytes, std::uint16_t pixelCode, std::uint16_t kind, const std::uint8_t* palette,
        int paletteCount) override;
    void DeleteTexture(TextureHandle handle) override;
    bool IsTextureValid(TextureHandle handle) const override;
    void SetTexture(TextureHandle handle, const Transform* textureToDevice, void* owner) override;
    bool SetTextureTransform(const Transform* deviceToTexture) override;
    bool SetTextureFilter(long enable, long level) override;
    bool SetTextureWrap(long x, long y) override;
    void GetTextureOptions(long* defaultOption, long* option) const override;
    void SetTextureDefaultOption(long option) override;
    void SetTextureOption(long option) override;
    bool GetCurrentTexture(PixelSize* size, bool* twoPass) const override;

    FrameBufferFormatDescriptor GetFrameBufferFormat() const override { return m_Format; }
    PixelSize GetSize() const override { return m_Size; }

    // Shared with the composing rasterizer of a group.
    const PixelLayout& Layout() const { return m_Layout; }
    std::uint8_t* PixelAt(int x, int y) const
    {
        return m_Pixels + (static_cast<std::size_t>(y) * m_Size.cx + x) * m_Layout.PixelBytes();
    }

private:
    friend class PaintSink;
    friend class ClipDrawSink;

    // The sink of the next draw: the clip layer, the paint, or none when nothing can show.
    SpanSink* PrepareTarget(const PaintSource* source = nullptr);
    bool HardEdges() const { return (m_Option & 8) != 0; }

    // Geometry to coverage.
    bool BeginShape(CoverageRasterizer& shape);
    void AddTransformed(CoverageRasterizer& shape, const Point* points, std::size_t count, bool transform);
    bool PaintShape(CoverageRasterizer& shape, FillRule rule, const PaintSource* source = nullptr);
    // Counts points gathered for a fill and asks the cancel poll every kCancelPollPoints;
    // true once the fill is to stop.
    bool PollCancel(std::size_t points);
    bool AskCancel();
    // sharedEdges: bit 0 a-b, bit 1 b-c, bit 2 c-a, edges shared with another triangle.
    void AddPendingTriangle(Point a, Point b, Point c, std::uint32_t sharedEdges = 0);
    void AddRing(CoverageRasterizer& shape, Point centre, double outer, double inner);
    // The ring inner < |p - centre| < outer in pixels (a disc when inner <= 0), exact for
    // small circles, as a polygon for large ones.
    void PaintRing(Point centre, double outer, double inner);
    // Unit circle of n vertices with the circle's area; throws std::bad_alloc.
    const std::vector<Point>& UnitCircle(int n);
    struct UnitCircleTable
    {
        int segments = 0;
        std::vector<Point> points;
    };
    UnitCircleTable m_UnitCircles[4];
    int m_NextUnitCircle = 0;
    void PaintCoverageBitmap(
        const PixelPoint& origin, const PixelSize& size, const std::uint8_t* bits, int pitch, bool oneBit);
    // The glyph masks of the current run on the frame, clipped; kept from run to run.
    std::vector<MaskPlacement> m_GlyphPlacements;

    // Clip.
    ClipLayer& TopLayer() { return m_ClipLayers.back(); }
    bool EnsureMask(ClipLayer& layer);
    void RefreshEffectiveClip();

    // First-win and depth.
    bool EnsureClaims();
    void ResetClaims();
    // Blends the pending triangles and polylines.
    void PaintPending();
    void ReleaseHeldEdges();
    bool EnsureBackdrop();

    // Shared by the sinks.
    std::uint8_t* m_Pixels;
    PixelSize m_Size;
    FrameBufferFormatDescriptor m_Format;
    PixelLayout m_Layout;

    std::uint32_t m_Counter = 0;
    bool m_ClearColorUsed = false;
    long m_Option = 0;
    bool m_Overprint = false;
    bool m_WireMode = false;
    bool m_DrawColor = true;
    bool m_ImageSubstitution = false;
    int m_PolylineMode = 0;
    bool m_PolylineCapsTwo = false;
    bool m_PolylineJoinsZero = false;
    enumComposeFunc m_ComposeFunc = ComposeFuncOver;
    Transform m_Transform;
    PixelRect m_Scissor;
    SolidColor m_Color;
    SolidColor m_OutlineColor;

    PaintSink m_Paint{*this};
    ClipDrawSink m_ClipSink{*this};
    CoverageRasterizer m_Shape;
    CircleCoverage m_Circle;
    CoverageRasterizer m_Pending; // triangles and polylines, blended at the next state change
    bool m_HasPending = false;
    // The edges of the last pending triangle, held back until the next one: an edge that the
    // next triangle runs the other way (the diagonal of a quad, a spoke of a fan) cancels
    // exactly, so the pair is dropped and a stroke costs about its outline.
    struct HeldEdge
    {
        Point from, to;
    };
    HeldEdge m_HeldEdges[3];
    int m_HeldEdgeCount = 0;

    // Clip layers; the last is the current one. m_Effective is the effective clip of the top
    // layer (layer AND bound) when it is a mask.
    std::vector<ClipLayer> m_ClipLayers;
    ClipLayer::State m_EffectiveState = ClipLayer::State::Visible;
    std::vector<Coverage> m_Effective;
    bool m_ClipDrawMode = false;
    int m_IntersectLayer = -1; // layer that an open intersect will AND into, or -1

    // First-win: claimed coverage and the backdrop each pixel had at its first claim.
    int m_FirstWinDepth = 0;
    bool m_ClaimsUsed = false; // a paint of the open bracket has claimed pixels
    bool m_SharingTriangles = false; // the bracket is the implicit one of shaded triangles
    // The rectangle holding claims, to clear at the next bracket: a bracket around one
    // stroke claims its bounds, and clearing whole rows cost more than painting it.
    int m_ClaimTop = INT32_MAX;
    int m_ClaimBottom = -1;
    int m_ClaimLeft = INT32_MAX;
    int m_ClaimRight = -1; // inclusive
    void NoteClaims(int y, int x0, int x1) // pixels x0 <= x < x1 of row y
    {
        m_ClaimTop = std::min(m_ClaimTop, y);
        m_ClaimBottom = std::max(m_ClaimBottom, y);
        m_ClaimLeft = std::min(m_ClaimLeft, x0);
        m_ClaimRight = std::max(m_ClaimRight, x1 - 1);
    }
    // Both in blocks made where paints fall. The backdrop serves depth modes 2 and 3 too.
    PixelBlocks<Coverage> m_Claims;
    PixelBlocks<std::uint8_t> m_Backdrop;

    // Depth, one value per pixel, allocated by the first BeginZBuffer.
    bool m_ZBufferOn = false;
    ZTestMode m_ZTestMode = ZTestMode::Off;
    std::uint16_t m_ZValue = 0;
    std::vector<std::uint16_t> m_Depth;
    std::vector<Coverage> m_DepthColored; // coverage coloured since BeginZBuffer (modes 2 and 3)

    // Queries.
    std::vector<std::uint32_t> m_QueryResults;
    std::int64_t m_ActiveQuery = -1;
    std::vector<std::uint64_t> m_QueryMarks;

    // Textures: the first slot paints, the second (material) modulates.
    TextureSlot m_Slots[2];
    TextureSlot m_ImageSlot; // the tile of the DrawImage in progress
    TextureSlot m_TriangleSlot; // the texture of the textured triangle in progress
    bool m_MaterialLocked = false;
    int m_MaterialMode = 0;
    int m_ImageFilterLevel = 0;

    // Geometric lines: the pen in pixels, and the depth state they replace while they run.
    struct GeometricLines
    {
        bool initialized = false;
        bool active = false;
        double width = 0;
        double repeatLength = 1; // pixels along the line per texture repeat
        Kestrum::LineCap cap = Kestrum::LineCap::Round;
        Kestrum::LineJoin join = Kestrum::LineJoin::Round;
        double miterLimit = 0; // in half widths
        double arcStep = 0; // radians per chord of round joins and caps
        double vFrom = -1, vTo = 1;
        bool savedZBufferOn = false;
        ZTestMode savedMode = ZTestMode::Off;
        std::uint16_t savedZ = 0;
        std::vector<std::uint16_t> savedDepth;
        std::vector<Coverage> savedColored;
        // The lines' own depth and coloured coverage, kept between strokes, and the pixels
        // the last lines touched in them.
        std::vector<std::uint16_t> depth;
        std::vector<Coverage> colored;
        PixelRect touched;
        std::vector<Point> points; // the figure being drawn, in pixels
        std::vector<Point> rim; // of the join or cap being drawn
    } m_Lines;
    // A convex piece of the pen in pixels, with texture coordinates and depth at its corners.
    struct LinePiece
    {
        Point corners[4];
        Point uv[4];
        double z[4];
        int count;
    };
    // The figure in m_Lines.points, closed or with caps.
    void DrawLineFigure(bool closed);
    void DrawLinePiece(const LinePiece& piece);
    void NoteLineTouched(const LinePiece& piece);
    // v of a place across the pen, -1 to 1.
    double LineV(double side) const;
    void DrawLineSegment(Point a, Point b, Point normal, double u0, double u1);
    // Joins and caps are fans of triangles round a vertex or an end, through the points
    // of the rim; the rim is made by appending an arc of the pen's circle (from the unit
    // vector from, turning by sweep) or straight edges to the last point.
    void AddLineArc(Point centre, Point from, double sweep);
    void AddLineRimEdge(Point centre, Point to);
    // lateral: in a cap the unit normal towards side +1, else zero; edgeV: v of a join's rim.
    void DrawLineCone(Point centre, double u, Point lateral, double edgeV);
    void DrawLineJoin(Point at, Point in, Point out, double u);
    // out: the unit direction away from the line; lateral: the unit normal towards side +1.
    void DrawLineCap(Point at, Point out, Point lateral, double u);

    // Group composition.
    template <typename T>
    void ComposeRowInteger(enumComposeFunc function, const std::uint8_t* from, std::uint8_t* to, int count,
        std::uint32_t opacity, const Coverage* clip) const;
    RasterizerImpl* m_ComposeSource = nullptr;
    std::vector<LayerEffectRecord> m_LayerEffects;

    std::vector<Point> m_PointScratch;
    std::vector<Point> m_FigureScratch;

    CancelPoll m_CancelPoll = nullptr;
    void* m_CancelContext = nullptr;
    std::size_t m_PointsSincePoll = 0;
    bool m_Canceled = false;
};

} // namespace Raster
