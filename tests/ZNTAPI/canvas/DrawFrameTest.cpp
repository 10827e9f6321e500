/*
 * Checks what a canvas would pass on to a device when shapes are drawn: which paint operation
 * survives, the bounds and the stroke width. The DrawFrame fixture builds a canvas whose DrawPath
 * records instead of painting. The tests change strokes, transforms, the active rectangle or
 * brackets through the canvas interface, draw, and then read the newest record with Last(). The
 * final test needs no recording and exercises thread attachment on the plain fixture canvas.
 */
#include "CanvasTestSupport.h"

#include <vector>

using namespace CanvasTest;

namespace {

// A canvas that keeps what its path drawing would hand to a device: the paint
// operation that survives the visibility test and the path's device bounds.
class RecordingTestCanvas final : public ZNT::ZNTCanvas
{
public:
    // A path that is culled completely still leaves a record, with op 0, because the visibility
    // check succeeds and merely clears the bits. The scissor test depends on this.
    struct Draw
    {
        std::uint32_t op;
        DRect bounds;
        // Read from the draw time values, so it reflects an open bracket: -1 in wire mode and 11
        // for a halo of 4 around a stroke of 3.
        double strokeWidth;
    };

    RecordingTestCanvas(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor)
        : ZNTCanvas(engine, descriptor, new ZNT::ZNTCanvasDataBase)
    { }

    HRESULT DrawPath(IZNTPath* path, tovuZNTPaintOp op) override
    {
        // Tests change transforms and the active rectangle between draws, so both are brought up
        // to date before the check compares device bounds with the scissor.
        RealizeTransform();
        UpdateScissorRect();
        // The check narrows this copy in place: a request of 3 comes back as 2 when just the
        // stroke is visible. The caller's op stays unchanged.
        std::uint32_t paint = op;
        DRect bounds;
        // A failure returns before anything is recorded, and Last() would then still show the
        // preceding draw.
        RETURN_IF_FAILED(CheckOperationVisibility(path, paint, &bounds));
        draws.push_back({paint, bounds, GetDrawTimeValues().strokeWidth});
        return S_OK;
    }
    HRESULT CreateCompatibleCanvas(IZNTCanvas2**) override { return E_NOTIMPL; }
    HRESULT FlushAll(SHORT, SHORT) override { return S_OK; }
    HRESULT FlushRect(RECT*, SHORT, SHORT) override { return S_OK; }
    HRESULT DrawMultiPath(IZNTMultiPath* multiPath, tovuZNTPaintOp) override { return FillMultiPath(multiPath); }
    HRESULT SetClipCombineMode(tovuZNTClipCombineMode) override { return S_OK; }
    HRESULT DrawCompatibleImage(IZNTCompatibleImage*, LONG, LONG, LONG, LONG, DRect*, tovuZNTTextureFilter) override
    {
        return E_NOTIMPL;
    }
    // Hands out the canvas itself with no added reference, so the receiver has nothing to release.
    HRESULT GetInternalData(LONG** data) override
    {
        *data = reinterpret_cast<LONG*>(this);
        return S_OK;
    }

    std::vector<Draw> draws;

protected:
    // The clipping hooks report success without doing anything, so brackets can open and close
    // with no device behind them.
    HRESULT ClippingDrawOpenImpl(tovuZNTClipCombineMode) noexcept override { return S_OK; }
    HRESULT ClippingDrawCloseImpl() noexcept override { return S_OK; }
    HRESULT ClippingStateCloseImpl() noexcept override { return S_OK; }
    HRESULT ClippingStateOpenImpl(LONG, bool) noexcept override { return S_OK; }
    // A null object with S_OK means there is nothing realized to keep, and the draw can still go
    // on.
    HRESULT RealizeStrokeImpl(RefObject** realized) noexcept override
    {
        *realized = nullptr;
        return S_OK;
    }
    HRESULT RealizeFillImpl(RefObject** realized) noexcept override
    {
        *realized = nullptr;
        return S_OK;
    }
    void ApplyScissorRectImpl() noexcept override { }
    HRESULT CreateRasterTextureImpl(IZNTImage*, IZNTColorMap*, IZNTColor*, bool, RefObject** texture) noexcept override
    {
        *texture = nullptr;
        return E_NOTIMPL;
    }
    void DrawGlyphBitmapImpl(int, int, int, int, const BYTE*, int) noexcept override { }
    void DrawGlyphBitmap2Impl(int, int, int, int, const BYTE*, int) noexcept override { }
};

class DrawFrame : public CanvasFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first because the canvas below is built on its m_Engine.
        CanvasFixture::SetUp();
        m_Recorder = new RecordingTestCanvas(m_Engine.Get(), MakeDescriptor(200, 100).Get());
        // Adopt takes over the reference that new created. m_Recorder is therefore a borrowed
        // pointer, valid for as long as m_Held holds the canvas.
        m_Held = Kw::ComPtr<IZNTCanvas2>::Adopt(m_Recorder);
        ASSERT_EQ(m_Recorder->CreationResult(), S_OK);
    }
    void TearDown() override
    {
        // The canvas goes before the base fixture cleans up, since it was created on that
        // fixture's engine.
        m_Held.Reset();
        CanvasFixture::TearDown();
    }
    // Needs at least one recorded draw, as back() on an empty vector is undefined.
    RecordingTestCanvas::Draw Last() { return m_Recorder->draws.back(); }

    RecordingTestCanvas* m_Recorder = nullptr;
    Kw::ComPtr<IZNTCanvas2> m_Held;
};

} // namespace

TEST_F(DrawFrame, PathsOutsideTheScissorAreCulledUnlessTheStrokeReachesIn)
{
    Kw::ComPtr<IZNTStroke> stroke;
    m_Held->get_Stroke(stroke.Put());
    stroke->put_Width(10);
    DRect active{0, 0, 100, 100};
    m_Held->SetActiveRectInDeviceUnits(&active);
    // The stroke of width 10 reaches 5 beyond the outline. A left edge at 103 reaches back to 98,
    // inside the limit of 100, so the stroke bit stays; one at 106 reaches just 101 and nothing
    // survives. Touching the edge at exactly 100 counts as visible.
    const struct
    {
        const char* what;
        DRect rect;
        tovuZNTPaintOp op;
        // Bit 1 stands for the fill and bit 2 for the stroke, so 3 keeps both and 0 means culled.
        std::uint32_t survives;
    } cases[] = {
        {"inside", {10, 10, 20, 20}, tovuZNTPaintOpFillAndStroke, 3},
        {"outside, the stroke reaches in", {103, 10, 120, 20}, tovuZNTPaintOpFillAndStroke, 2},
        {"outside, out of the stroke's reach", {106, 10, 120, 20}, tovuZNTPaintOpFillAndStroke, 0},
        {"touching the edge", {100, 10, 120, 20}, tovuZNTPaintOpFill, 1},
    };
    for (const auto& c : cases) {
        DRect rect = c.rect;
        ASSERT_EQ(m_Held->DrawRectangle(&rect, c.op), S_OK) << c.what;
        EXPECT_EQ(Last().op, c.survives) << c.what;
    }
}

TEST_F(DrawFrame, WireModeStrokesFillsAsHairlinesAndHaloWidensTheStroke)
{
    auto color = FakeColor::Make(0xFF0000FFu);
    DRect rect{10, 10, 40, 40};
    LONG wire = -1;
    ASSERT_EQ(m_Held->BracketOpenWireMode(color.Get(), &wire), S_OK);
    m_Held->DrawRectangle(&rect, tovuZNTPaintOpFill);
    // The call asked for a fill, 1, and the bracket turned it into a stroke, 2.
    EXPECT_EQ(Last().op, 2u);
    EXPECT_EQ(Last().strokeWidth, -1.0);
    // Closed before the halo opens, so that the two modes do not mix.
    m_Held->BracketClose(wire);

    Transformation2D page = Matrix(2, 0, 0, 0, 2, 0);
    m_Held->PageTransformSet(&page);
    LONG halo = -1;
    Kw::ComPtr<IZNTStroke> stroke;
    m_Held->get_Stroke(stroke.Put());
    stroke->put_Width(3);
    ASSERT_EQ(m_Held->BracketOpenHaloMode(4, color.Get(), &halo), S_OK);
    m_Held->DrawRectangle(&rect, tovuZNTPaintOpFill);
    EXPECT_EQ(Last().op, 3u) << "a halo strokes the fill's outline";
    // The halo adds 4 on both sides of the stroke's own 3, which makes 11 despite the page scale
    // of 2.
    EXPECT_DOUBLE_EQ(Last().strokeWidth, 2 * 4 + 3.0) << "page scale cancels out of the halo width";
    m_Held->BracketClose(halo);
    m_Held->DrawRectangle(&rect, tovuZNTPaintOpFill);
    // No world transform is set here, so the page scale alone takes 40 to 80.
    EXPECT_EQ(Last().bounds.xmax, 80) << "world then page into device units";
}

TEST_F(DrawFrame, CircularMarkerWithAnOffsetDrawsAtTheMappedCentreAndKeepsTheWorld)
{
    Transformation2D world = Matrix(2, 0, 5, 0, 2, 7);
    m_Held->TransformSet(&world);
    DPoint centre{10, 10}, offset{3, -2};
    auto fill = FakeColor::Make(0xFFFF0000u);
    ASSERT_EQ(m_Held->DrawCircularMarker(&centre, &offset, 4, fill.Get(), 0, nullptr), S_OK);
    const DRect b = Last().bounds;
    // Centre (2*10+5+3, 2*10+7-2) = (28, 25), radius 4 in page units.
    EXPECT_NEAR((b.xmin + b.xmax) / 2, 28, 1e-9);
    EXPECT_NEAR((b.ymin + b.ymax) / 2, 25, 1e-9);
    // The world scale moves the centre but does not enlarge the marker: the width is 2*4 = 8,
    // where a scaled radius would give 16.
    EXPECT_NEAR(b.xmax - b.xmin, 8, 1e-6);
    EXPECT_EQ(Last().op, 1u);
    Transformation2D after;
    m_Held->TransformQuery(&after);
    // The marker is placed by centre and offset, yet the caller's world transform must come back
    // unchanged.
    EXPECT_EQ(after, world);
    Kw::ComPtr<IZNTFill> canvasFill;
    m_Held->get_Fill(canvasFill.Put());
    Kw::ComPtr<IZNTColor> color;
    canvasFill->get_Color(color.Put());
    EXPECT_EQ(color.Get(), fill.Get()) << "the marker's colour stays on the fill";
    EXPECT_EQ(m_Held->DrawCircle(&centre, 0, tovuZNTPaintOpFill), S_OK);
    // The count is still the marker's single record, so the empty circle returned S_OK without
    // reaching DrawPath. A culled path would have added a record.
    EXPECT_EQ(m_Recorder->draws.size(), 1u) << "radius 0 draws nothing";
}

TEST_F(DrawFrame, BoundingBoxInPageUnitsGrowsByTheStroke)
{
    auto path = NewPath();
    DRect rect{0, 0, 10, 20};
    path->AddRect(&rect);
    Transformation2D world = Matrix(3, 0, 1, 0, 2, 0);
    m_Held->TransformSet(&world);
    Kw::ComPtr<IZNTStroke> stroke;
    m_Held->get_Stroke(stroke.Put());
    stroke->put_Width(2);
    DRect box;
    ASSERT_EQ(m_Held->QueryBoundingBoxInPageUnits(path.Get(), tovuZNTPaintOpFill, &box), S_OK);
    // The world matrix gives 3*10+1 = 31 and 2*20 = 40. A plain fill ignores the stroke width.
    EXPECT_EQ(box.xmax, 31);
    EXPECT_EQ(box.ymax, 40);
    stroke->put_Joins(tovuZNTJoinsMiter);
    stroke->put_MiterLimit(4);
    ASSERT_EQ(m_Held->QueryBoundingBoxInPageUnits(path.Get(), tovuZNTPaintOpStroke, &box), S_OK);
    // Each side grows by 8, which equals the width 2 times the miter limit 4 and is not multiplied
    // by the world scale of 3. The box runs from -7 to 39.
    EXPECT_EQ(box.xmax, 31 + 8);
    EXPECT_EQ(box.xmin, 1 - 8);
}

using CanvasAttachment = CanvasFixture;

TEST_F(CanvasAttachment, AttachAndDetachPairUp)
{
    // Attachment is a two-state switch: a call that would repeat the current state gets
    // E_UNEXPECTED, and the state stays as it was.
    EXPECT_EQ(m_Canvas->AttachToCurrentThread(), E_UNEXPECTED) << "a new canvas is attached";
    EXPECT_EQ(m_Canvas->DetachFromCurrentThread(), S_OK);
    EXPECT_EQ(m_Canvas->DetachFromCurrentThread(), E_UNEXPECTED);
    EXPECT_EQ(m_Canvas->AttachToCurrentThread(), S_OK);
    EXPECT_TRUE(Core().GetTempDrawingPath());
    EXPECT_EQ(m_Canvas->AttachToCurrentThread(), E_UNEXPECTED);
}
