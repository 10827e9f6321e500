#include "CanvasTestSupport.h"

#include <cairo.h>

#include <cmath>
#include <vector>

using namespace CanvasTest;

namespace {

struct PenCase
{
    tovuZNTCaps caps;
    tovuZNTJoins joins;
    bool dashed;
    cairo_line_cap_t cairoCap;
    cairo_line_join_t cairoJoin;
};

const DPoint kFigure[] = {{10, 10}, {60, 15}, {30, 40}, {55, 45}};
constexpr double kWidth = 6.0;
const double kDashes[] = {8, 4};

// The other program's picture of the stroke: rendered without antialiasing at ten
// pixels per page unit. A point counts when every pixel within 0.3 units agrees,
// so that it lies clear of the outline's edge.
class CairoStroke
{
public:
    static constexpr int kScale = 10;

    explicit CairoStroke(const PenCase& pen)
        : m_Surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 80 * kScale, 60 * kScale))
    {
        cairo_t* cr = cairo_create(m_Surface);
        cairo_scale(cr, kScale, kScale);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_cap(cr, pen.cairoCap);
        cairo_set_line_join(cr, pen.cairoJoin);
        cairo_set_miter_limit(cr, 10);
        cairo_set_line_width(cr, kWidth);
        if (pen.dashed)
            cairo_set_dash(cr, kDashes, 2, 0);
        cairo_move_to(cr, kFigure[0].x, kFigure[0].y);
        for (int i = 1; i < 4; ++i)
            cairo_line_to(cr, kFigure[i].x, kFigure[i].y);
        cairo_stroke(cr);
        cairo_destroy(cr);
        cairo_surface_flush(m_Surface);
    }
    ~CairoStroke() { cairo_surface_destroy(m_Surface); }
    CairoStroke(const CairoStroke&) = delete;
    CairoStroke& operator=(const CairoStroke&) = delete;

    // 0 outside, 2 inside, 1 near the edge.
    int Answer(DPoint p) const
    {
        const unsigned char* data = cairo_image_surface_get_data(m_Surface);
        const int stride = cairo_image_surface_get_stride(m_Surface);
        const int cx = static_cast<int>(p.x * kScale), cy = static_cast<int>(p.y * kScale);
        int inside = 0, all = 0;
        for (int y = cy - 3; y <= cy + 3; ++y)
            for (int x = cx - 3; x <= cx + 3; ++x, ++all)
                inside += x >= 0 && y >= 0 && x < 80 * kScale && y < 60 * kScale && data[y * stride + x] != 0;
        return inside == 0 ? 0 : inside == all ? 2 : 1;
    }

private:
    cairo_surface_t* m_Surface;
};

// The geometry of an intersect test: a rectangle path in page units.
class RectGeometry final : public Kw::ComObject<RectGeometry, IGeometryXWrapper>
{
public:
    RectGeometry(Kw::ComPtr<IZNTPath> path, DRect rect)
        : m_Path(std::move(path))
        , m_Rect(rect)
    {
        m_Path->AddRect(&m_Rect);
    }
    HRESULT QueryBounds(DRect* bounds) override
    {
        *bounds = m_Rect;
        return S_OK;
    }
    HRESULT get_Geometry(IZNTGeometry** geometry) override
    {
        *geometry = m_Path.Get();
        m_Path->AddRef();
        return S_OK;
    }

private:
    Kw::ComPtr<IZNTPath> m_Path;
    DRect m_Rect;
};

} // namespace

using StrokeTests = CanvasFixture;

TEST_F(StrokeTests, HitTestAgreesWithCairoUnderASkewedPage)
{
    Transformation2D page = Matrix(2, 0.5, 3, 0.3, 1.5, -2);
    m_Canvas->PageTransformSet(&page);
    auto path = NewPath();
    path->MoveTo(&kFigure[0]);
    for (int i = 1; i < 4; ++i)
        path->LineTo(&kFigure[i]);
    Kw::ComPtr<IZNTStroke> stroke;
    m_Canvas->get_Stroke(stroke.Put());
    stroke->put_Width(kWidth);
    const PenCase cases[] = {
        {tovuZNTCapsRound, tovuZNTJoinsRound, false, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND},
        {tovuZNTCapsSquare, tovuZNTJoinsBevel, false, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_BEVEL},
        {tovuZNTCapsButt, tovuZNTJoinsMiter, false, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER},
        {tovuZNTCapsButt, tovuZNTJoinsRound, true, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_ROUND},
    };
    for (const PenCase& pen : cases) {
        stroke->put_Caps(pen.caps);
        stroke->put_Joins(pen.joins);
        if (pen.dashed)
            stroke->SetTemplate(const_cast<double*>(kDashes), 2);
        else
            stroke->ClearTemplate();
        const CairoStroke reference(pen);
        int checked = 0, hits = 0;
        for (double y = 0; y <= 55; y += 1.3) {
            for (double x = 0; x <= 70; x += 1.3) {
                const DPoint p{x, y};
                const int expected = reference.Answer(p);
                if (expected == 1)
                    continue;
                VARIANT_BOOL hit = VARIANT_FALSE;
                DPoint query = p;
                const HRESULT hr = m_Canvas->HitTestStroke(&query, path.Get(), &hit);
                ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
                EXPECT_EQ(hit == VARIANT_TRUE, expected == 2) << "caps " << pen.caps << " joins " << pen.joins
                                                              << " dashed " << pen.dashed << " at " << x << ", " << y;
                EXPECT_EQ(hr, hit ? S_OK : S_FALSE);
                ++checked;
                hits += hit ? 1 : 0;
            }
        }
        EXPECT_GT(checked, 1500);
        EXPECT_GT(hits, 100);
    }
    DRect scissor;
    m_Canvas->QueryScissorRect(&scissor);
    EXPECT_EQ(scissor.xmax, 200) << "the clip is back after the tests";
}

TEST_F(StrokeTests, ZeroWidthNeverHitsAndTheDashSwitchTurnsDashesOff)
{
    auto path = NewPath();
    DPoint a{10, 20}, b{60, 20};
    path->MoveTo(&a);
    path->LineTo(&b);
    Kw::ComPtr<IZNTStroke> stroke;
    m_Canvas->get_Stroke(stroke.Put());
    stroke->put_Width(4);
    const double dashes[] = {10, 10};
    stroke->SetTemplate(const_cast<double*>(dashes), 2);
    DPoint inGap{25, 20}, onDash{15, 20};
    EXPECT_EQ(m_Canvas->HitTestStroke(&inGap, path.Get(), nullptr), S_FALSE);
    EXPECT_EQ(m_Canvas->HitTestStroke(&onDash, path.Get(), nullptr), S_OK);
    auto profiler = Kw::QueryAs<IZNTCanvasProfiler>(m_Canvas.Get());
    profiler->StrokeUserStyleSwitch(0);
    EXPECT_EQ(m_Canvas->HitTestStroke(&inGap, path.Get(), nullptr), S_OK);
    stroke->put_Width(0);
    EXPECT_EQ(m_Canvas->HitTestStroke(&onDash, path.Get(), nullptr), S_FALSE);
    EXPECT_EQ(m_Canvas->HitTestStroke(&onDash, nullptr, nullptr), S_FALSE);
}

// A horizontal band y 18..22 from x 10 to 60 (butt caps), against rectangles.
TEST_F(StrokeTests, IntersectTestsMatchTheBandsClosedForm)
{
    auto path = NewPath();
    DPoint a{10, 20}, b{60, 20};
    path->MoveTo(&a);
    path->LineTo(&b);
    Kw::ComPtr<IZNTStroke> stroke;
    m_Canvas->get_Stroke(stroke.Put());
    stroke->put_Width(4);
    stroke->put_Caps(tovuZNTCapsButt);
    const double gapDashes[] = {10, 10};
    const struct
    {
        const char* what;
        DRect rect;
        double tolerance;
        SHORT flag;
        bool dashed;
        HRESULT expected;
    } cases[] = {
        {"far away", {20, 30, 40, 40}, 0, 0, false, S_FALSE},
        {"overlapping the band", {20, 21, 40, 30}, 0, 0, false, S_OK},
        {"just beyond the band", {20, 22.5, 40, 30}, 0, 0, false, S_FALSE},
        {"beyond the band, within tolerance", {20, 22.5, 40, 30}, 1, 0, false, S_OK},
        {"in a dash gap", {22, 15, 28, 25}, 0, 0, true, S_FALSE},
        {"on a dash", {12, 15, 18, 25}, 0, 0, true, S_OK},
        {"holding the whole stroke", {0, 0, 80, 40}, 0, 1, false, S_OK},
        {"holding half of it", {0, 0, 35, 40}, 0, 1, false, S_FALSE},
        {"apart, asked for containment", {100, 50, 120, 60}, 0, 1, false, S_FALSE},
    };
    for (const auto& c : cases) {
        if (c.dashed)
            stroke->SetTemplate(const_cast<double*>(gapDashes), 2);
        else
            stroke->ClearTemplate();
        auto geometry = Kw::MakeObject<RectGeometry>(NewPath(), c.rect);
        VARIANT_BOOL result = -7;
        EXPECT_EQ(m_Canvas->IntersectTestStroke(geometry.Get(), c.tolerance, path.Get(), c.flag, &result), c.expected)
            << c.what;
        EXPECT_EQ(result != 0, c.expected == S_OK) << c.what;
    }
}

// At 96 pixels per inch a wire is tested as a line of 2 device units.
TEST_F(StrokeTests, AWireHitsWithinOneFortyEighthOfAnInch)
{
    auto path = NewPath();
    DPoint a{10, 20}, b{60, 20};
    path->MoveTo(&a);
    path->LineTo(&b);
    Kw::ComPtr<IZNTStroke> stroke;
    m_Canvas->get_Stroke(stroke.Put());
    stroke->put_Width(0.1);
    DPoint near{30, 20.8}, far{30, 21.3};
    EXPECT_EQ(m_Canvas->HitTestStroke(&near, path.Get(), nullptr), S_FALSE);
    auto color = FakeColor::Make(0xFF000000u);
    LONG wire = -1;
    ASSERT_EQ(m_Canvas->BracketOpenWireMode(color.Get(), &wire), S_OK);
    EXPECT_EQ(m_Canvas->HitTestStroke(&near, path.Get(), nullptr), S_OK);
    EXPECT_EQ(m_Canvas->HitTestStroke(&far, path.Get(), nullptr), S_FALSE);
    m_Canvas->BracketClose(wire);
}
