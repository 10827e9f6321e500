// A sheet of what the engine draws, cell by cell: fills, caps, joins, dashes,
// translucency, group blending modes and layer effects.
//
//     sampler [OUT_DIR]     writes sampler.png
#include "../common/ExampleHost.h"

#include <cmath>
#include <functional>
#include <vector>

using example::check;
using example::Ref;

namespace {

constexpr LONG kCellWidth = 240, kCellHeight = 180, kColumns = 4, kRows = 3;
constexpr double kPi = 3.141592653589793;

// The sheet: a canvas, its engine, and small conveniences for drawing into one cell.
class Sheet
{
public:
    Sheet()
    {
        m_Engine = example::create<IZNTEngine>(CLSID_ZNTEngine);
        auto setup = example::create<IZNTCanvasDescriptorSetup>(CLSID_ZNTRasterizerSetup);
        check(setup->PutSize(Width(), Height()), "PutSize");
        Ref<IZNTCanvasDescriptor> descriptor;
        check(setup->CreateDescriptor(&descriptor), "CreateDescriptor");
        check(m_Engine->CreateCanvas(descriptor.get(), &m_Canvas), "CreateCanvas");
        check(m_Engine->get_ClassFactory(&m_Factory), "get_ClassFactory");
        check(m_Canvas->SetFirstTile(Color(0xFFF7F5F0).get()), "SetFirstTile");
    }

    static LONG Width() { return kCellWidth * kColumns; }
    static LONG Height() { return kCellHeight * kRows; }
    IZNTCanvas2* Canvas() const { return m_Canvas.get(); }

    Ref<IZNTColor> Color(tovuRGBA8 argb) const
    {
        Ref<IZNTRGBColor> color;
        check(m_Factory->CreateRGBColor(&color), "CreateRGBColor");
        color->put_RGBA8(argb);
        return color.as<IZNTColor>();
    }

    Ref<IZNTPath> Path() const
    {
        Ref<IZNTPath> path;
        check(m_Engine->CreatePath(&path), "CreatePath");
        return path;
    }

    // Draws into cell (column, row): its origin becomes (0, 0) for the call.
    void InCell(int column, int row, const std::function<void()>& draw) const
    {
        Kestrum::Transformation2D world{};
        world.a = world.d = 1;
        world.tx = column * kCellWidth;
        world.ty = row * kCellHeight;
        check(m_Canvas->TransformSet(&world), "TransformSet");
        draw();
        m_Canvas->TransformReset();
    }

    void Fill(IZNTPath* path, tovuRGBA8 color) const
    {
        Ref<IZNTFill> fill;
        m_Canvas->get_Fill(&fill);
        fill->putref_Color(Color(color).get());
        check(m_Canvas->DrawPath(path, tovuZNTPaintOpFill), "DrawPath (fill)");
    }

    // Strokes with the given width and colour; configure sets caps, joins or dashes first.
    void Stroke(
        IZNTPath* path, double width, tovuRGBA8 color, const std::function<void(IZNTStroke*)>& configure = {}) const
    {
        Ref<IZNTStroke> stroke;
        m_Canvas->get_Stroke(&stroke);
        stroke->putref_Color(Color(color).get());
        stroke->put_Width(width);
        stroke->put_Caps(tovuZNTCapsButt);
        stroke->put_Joins(tovuZNTJoinsMiter);
        stroke->ClearTemplate();
        if (configure)
            configure(stroke.get());
        check(m_Canvas->DrawPath(path, tovuZNTPaintOpStroke), "DrawPath (stroke)");
    }

private:
    Ref<IZNTEngine> m_Engine;
    Ref<IZNTCanvas2> m_Canvas;
    Ref<IZNTClassFactory> m_Factory;
};

Ref<IZNTPath> Star(const Sheet& sheet, double cx, double cy, double radius, int points, int step)
{
    auto path = sheet.Path();
    for (int i = 0; i < points; ++i) {
        const double angle = -kPi / 2 + 2 * kPi * i * step / points;
        const Kestrum::DPoint p{cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
        if (i == 0)
            path->MoveTo(&p);
        else
            path->LineTo(&p);
    }
    path->CloseFigure();
    return path;
}

Ref<IZNTPath> Circle(const Sheet& sheet, double cx, double cy, double radius)
{
    auto path = sheet.Path();
    const Kestrum::DPoint centre{cx, cy}, radii{radius, radius};
    path->AddEllipse(&centre, &radii, 0);
    return path;
}

Ref<IZNTPath> Polyline(const Sheet& sheet, std::initializer_list<Kestrum::DPoint> points)
{
    auto path = sheet.Path();
    bool first = true;
    for (const auto& p : points) {
        if (first)
            path->MoveTo(&p);
        else
            path->LineTo(&p);
        first = false;
    }
    return path;
}

void Fills(const Sheet& sheet)
{
    // Even-odd leaves the pentagram's centre open; non-zero fills it.
    sheet.InCell(0, 0, [&] {
        auto evenOdd = Star(sheet, 65, 90, 60, 5, 2);
        evenOdd->put_FillRuleFlag(0);
        sheet.Fill(evenOdd.get(), 0xFF2F6FB0);
        auto nonZero = Star(sheet, 175, 90, 60, 5, 2);
        nonZero->put_FillRuleFlag(0x40000);
        sheet.Fill(nonZero.get(), 0xFFB0412F);
    });
    // Curves: a rotated ellipse, filled and outlined; a translucent rectangle; a cubic wave.
    sheet.InCell(1, 0, [&] {
        auto ellipse = sheet.Path();
        const Kestrum::DPoint centre{60, 60}, radii{45, 28};
        ellipse->AddEllipse(&centre, &radii, 0.5);
        sheet.Fill(ellipse.get(), 0xFF3E8E5E);
        sheet.Stroke(ellipse.get(), 3, 0xFF1C3D2A);
        auto wave = sheet.Path();
        wave->MoveToXY(20, 150);
        const Kestrum::DPoint a{60, 90}, b{100, 170}, c{140, 120}, d{170, 70}, e{200, 170}, g{225, 150};
        wave->BezierTo(&a, &b, &c);
        wave->BezierTo(&d, &e, &g);
        wave->LineToXY(225, 170);
        wave->LineToXY(20, 170);
        wave->CloseFigure();
        sheet.Fill(wave.get(), 0xFFE0A030);
        auto box = sheet.Path();
        const Kestrum::DRect rect(130, 20, 220, 90);
        box->AddRect(&rect);
        sheet.Fill(box.get(), 0xC0704090);
    });
}

void CapsJoinsDashes(const Sheet& sheet)
{
    // Caps: butt, square, round, each over a thin guide at the line's true ends.
    sheet.InCell(2, 0, [&] {
        const tovuZNTCaps caps[] = {tovuZNTCapsButt, tovuZNTCapsSquare, tovuZNTCapsRound};
        for (int i = 0; i < 3; ++i) {
            const double y = 40 + i * 50;
            auto line = Polyline(sheet, {{50, y}, {190, y}});
            sheet.Stroke(line.get(), 22, 0xFF4A5A70, [&](IZNTStroke* stroke) { stroke->put_Caps(caps[i]); });
            sheet.Stroke(line.get(), 1, 0xFFF0F0F0);
        }
    });
    // Joins: miter, bevel, round.
    sheet.InCell(3, 0, [&] {
        const tovuZNTJoins joins[] = {tovuZNTJoinsMiter, tovuZNTJoinsBevel, tovuZNTJoinsRound};
        for (int i = 0; i < 3; ++i) {
            const double x = 25 + i * 72;
            auto zigzag = Polyline(sheet, {{x, 150}, {x + 25, 60}, {x + 50, 150}});
            sheet.Stroke(zigzag.get(), 16, 0xFF8A3A3A, [&](IZNTStroke* stroke) { stroke->put_Joins(joins[i]); });
        }
    });
    // Dashes on straight lines and along a circle.
    sheet.InCell(0, 1, [&] {
        double dashes[][4] = {{18, 8, 0, 0}, {4, 6, 0, 0}, {24, 6, 4, 6}};
        const LONG counts[] = {2, 2, 4};
        for (int i = 0; i < 3; ++i) {
            auto line = Polyline(sheet, {{20, 25.0 + i * 25}, {220, 25.0 + i * 25}});
            sheet.Stroke(line.get(), 6, 0xFF264653, [&](IZNTStroke* stroke) {
                stroke->put_Caps(i == 1 ? tovuZNTCapsRound : tovuZNTCapsButt);
                stroke->SetTemplate(dashes[i], counts[i]);
            });
        }
        auto ring = Circle(sheet, 120, 135, 35);
        sheet.Stroke(ring.get(), 5, 0xFFE76F51, [&](IZNTStroke* stroke) {
            double dash[] = {10, 6};
            stroke->SetTemplate(dash, 2);
        });
    });
}

void Translucency(const Sheet& sheet)
{
    // Three discs at 60 % alpha, and a translucent stroke that crosses itself: one
    // paint, so its overlap is not darker.
    sheet.InCell(1, 1, [&] {
        sheet.Fill(Circle(sheet, 80, 70, 45).get(), 0x99E63946);
        sheet.Fill(Circle(sheet, 130, 70, 45).get(), 0x992A9D8F);
        sheet.Fill(Circle(sheet, 105, 110, 45).get(), 0x99457B9D);
        auto loop = Polyline(sheet, {{170, 160}, {225, 40}, {225, 160}, {170, 40}});
        sheet.Stroke(loop.get(), 12, 0x80000000, [](IZNTStroke* stroke) { stroke->put_Joins(tovuZNTJoinsRound); });
    });
}

void BlendingModes(const Sheet& sheet)
{
    // Each isolated group holds one orange disc over a striped backdrop, composed with
    // its blending mode.
    const tovuZNTGroupBlendingMode modes[] = {
        tovuZNTGroupBlendingModeNormal,
        tovuZNTGroupBlendingModeMultiply,
        tovuZNTGroupBlendingModeScreen,
        tovuZNTGroupBlendingModeOverlay,
        tovuZNTGroupBlendingModeDarken,
        tovuZNTGroupBlendingModeLighten,
        tovuZNTGroupBlendingModeDifference,
        tovuZNTGroupBlendingModeExclusion,
        tovuZNTGroupBlendingModeHue,
        tovuZNTGroupBlendingModeSaturation,
        tovuZNTGroupBlendingModeColor,
        tovuZNTGroupBlendingModeLuminosity,
    };
    for (int cell = 0; cell < 2; ++cell)
        sheet.InCell(2 + cell, 1, [&] {
            for (int stripe = 0; stripe < 6; ++stripe) {
                auto band = sheet.Path();
                const Kestrum::DRect rect(0, stripe * 30.0, kCellWidth, stripe * 30.0 + 30);
                band->AddRect(&rect);
                sheet.Fill(band.get(), stripe % 2 ? 0xFF3D5A80 : 0xFF98C1D9);
            }
            for (int i = 0; i < 6; ++i) {
                LONG group = -1;
                check(sheet.Canvas()->BracketOpenIsolatedGroup(1.0, modes[cell * 6 + i], &group), "group");
                sheet.Fill(Circle(sheet, 40 + (i % 3) * 80, 50 + (i / 3) * 80, 32).get(), 0xFFF4A261);
                check(sheet.Canvas()->BracketClose(group), "BracketClose");
            }
        });
}

void LayerEffects(const Sheet& sheet)
{
    // A drop shadow, a blur and a sepia tone, each applied as its group is composed.
    auto list = example::create<IZNTLayerEffectList>(CLSID_ZNTLayerEffectList);
    const auto shadow = sheet.Color(0xA0000000);
    const std::function<void()> effects[] = {
        [&] { list->put_Count(1), list->SetDropShadow(0, 6, 8, 8, shadow.get()); },
        [&] { list->put_Count(1), list->SetBlur(0, 4); },
        [&] { list->put_Count(1), list->SetColorEffect(0, tovuZNTLayerEffectSepia, 1.0f); },
    };
    for (int i = 0; i < 3; ++i)
        sheet.InCell(i, 2, [&] {
            effects[i]();
            check(sheet.Canvas()->put_LayerEffectList(list.get()), "put_LayerEffectList");
            LONG group = -1;
            check(sheet.Canvas()->BracketOpenIsolatedGroup(1.0, tovuZNTGroupBlendingModeNormal, &group), "group");
            sheet.Fill(Star(sheet, 120, 90, 70, 5, 2).get(), 0xFF2A9D8F);
            sheet.Fill(Circle(sheet, 120, 90, 25).get(), 0xFFE9C46A);
            check(sheet.Canvas()->BracketClose(group), "BracketClose");
            sheet.Canvas()->put_LayerEffectList(nullptr);
        });
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : ".";
    Sheet sheet;
    Fills(sheet);
    CapsJoinsDashes(sheet);
    Translucency(sheet);
    BlendingModes(sheet);
    LayerEffects(sheet);
    const std::string file = folder + "/sampler.png";
    example::savePng(sheet.Canvas(), Sheet::Width(), Sheet::Height(), file);
    std::printf("%s\n", file.c_str());
    return 0;
}
