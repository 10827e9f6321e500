// A sequence of path operations with wild numbers, read from the input: figures built
// segment by segment, then combined, widened, dashed, simplified, diced, measured and
// drawn. Each operation fails cleanly or leaves a path that still works.
#include "FuzzHost.h"

#include <vector>

namespace {

// Appends up to 64 random operations and stops early when the input is used up. The results are
// ignored, so a refused operation does not stop the ones after it.
void Build(fuzz::Bytes& in, IZNTPath* path)
{
    for (int step = 0; step < 64 && !in.Empty(); ++step) {
        // Three points are read in each step, even when the operation needs fewer. A number takes
        // 1, 2 or 9 bytes, so the points use 6 to 54 bytes before the operation is chosen. If the
        // input ends among them, the rest are zeros and the choice becomes 0, MoveTo.
        const Kestrum::DPoint a = in.Point(), b = in.Point(), c = in.Point();
        switch (in.Choice(12)) {
        case 0:
            path->MoveTo(&a);
            break;
        case 1:
            path->LineTo(&a);
            break;
        case 2:
            path->BezierTo(&a, &b, &c);
            break;
        case 3:
            path->Bezier2To(&a, &b);
            break;
        case 4:
            path->ArcTo(&a, &b, &c, in.Number(), in.Choice(2) ? VARIANT_TRUE : VARIANT_FALSE,
                static_cast<Kestrum::SimplePath::enumArcType>(in.Choice(3)));
            break;
        case 5:
            path->CircularArcTo(&a, in.Number(), &b, in.Choice(2) ? VARIANT_TRUE : VARIANT_FALSE,
                static_cast<Kestrum::SimplePath::enumArcType>(in.Choice(3)));
            break;
        case 6:
            path->NURBSArcTo(in.Number(), &a, &b);
            break;
        case 7:
            path->AddEllipse(&a, &b, in.Number());
            break;
        case 8: {
            // The corners are passed as read, unsorted, so b may lie left of or above a, and
            // either may be infinite or not a number.
            const Kestrum::DRect rect(a.x, a.y, b.x, b.y);
            path->AddRoundRect(&rect, &c);
            break;
        }
        case 9: {
            const Kestrum::DRect rect(a.x, a.y, b.x, b.y);
            path->AddPie(&rect, in.Number(), in.Number());
            break;
        }
        case 10: {
            const Kestrum::DPoint points[] = {a, b, c};
            path->PolylineTo(points, 3);
            break;
        }
        // Reached only by choice 11, for example from byte 23, as 23 % 12 = 11.
        default:
            path->CloseFigure();
            break;
        }
    }
}

// Runs the read-only queries on a path and drops the answers; what counts is that they return for
// whatever shape the step before has left. The path itself is not edited here.
void Measure(IZNTPath* path)
{
    Kestrum::DRect bounds;
    path->QueryBounds(&bounds);
    Kestrum::DPoint centroid;
    VARIANT_BOOL found = VARIANT_FALSE;
    path->QueryCentroid(VARIANT_TRUE, &centroid, &found);
    const Kestrum::DPoint probe{1, 1};
    VARIANT_BOOL inside = VARIANT_FALSE;
    path->IsPointInPath(&probe, 0.1, VARIANT_TRUE, &inside);
    fuzz::ComPtr<IZNTPathEnum> walk;
    if (FAILED(path->CreateEnum(walk.Put())))
        return;
    VARIANT_BOOL figure = VARIANT_FALSE;
    for (walk->FirstFigure(&figure); figure; walk->NextFigure(&figure)) {
        double length = 0, second = 0;
        walk->CalculateFigureLength(&length, &second);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes in(data, size);
    IZNTEngine* engine = fuzz::Engine();
    fuzz::ComPtr<IZNTPath> path, other;
    engine->CreatePath(path.Put());
    engine->CreatePath(other.Put());
    Build(in, path.Get());
    // Continues with the same reader, so the second path is built from what the first left over.
    // If the first used up the input, this one stays empty.
    Build(in, other.Get());
    Measure(path.Get());

    fuzz::ComPtr<IZNTPath> work;
    // Combine, WidenPathEx, Simplify and Clip change the path they are called on, so each gets a
    // new clone. The built path stays as it was for the later steps and the drawing.
    path->Clone(work.Put());
    work->Combine(other.Get(), static_cast<Kestrum::GeometricCombineOp>(in.Choice(4)), nullptr,
        Kestrum::GeomAlgorithmDefault, in.Number());
    Measure(work.Get());

    path->Clone(work.Put());
    work->WidenPathEx(in.Number(), static_cast<tovuZNTCaps>(in.Choice(3)), static_cast<tovuZNTJoins>(in.Choice(3)),
        static_cast<float>(in.Number()), in.Number());
    Measure(work.Get());

    // Braces make the three reads happen in order. The same lengths serve again as the stroke's
    // template further down.
    const double dashes[] = {in.Number(), in.Number(), in.Number()};
    fuzz::ComPtr<IZNTPath> dashed;
    engine->CreatePath(dashed.Put());
    double endOffset = 0;
    // Unlike the steps on clones, this one reads the path and writes its outline into a separate,
    // empty path.
    path->OutlineToUserStyle(
        dashes, 3, in.Number(), in.Number(), tovuZNTStrokeTemplateOptsNone, nullptr, dashed.Get(), &endOffset);
    Measure(dashed.Get());

    path->Clone(work.Put());
    work->Simplify(Kestrum::GeomAlgorithmDefault, in.Number(), VARIANT_TRUE, nullptr);
    fuzz::ComPtr<IZNTMultiPath> pieces;
    // The byte is shifted to the range -8 to 247, so zero (byte 8) and negative values are tried
    // as well. Once the input has run out the value is -8.
    path->Dice(static_cast<LONG>(in.Byte()) - 8, nullptr, pieces.Put());
    const Kestrum::DRect clip(in.Number(), in.Number(), in.Number(), in.Number());
    path->Clone(work.Put());
    work->Clip(&clip, in.Choice(2));
    Measure(work.Get());

    // Drawn with a stroke of any width; the canvas draws again afterwards.
    const auto canvas = fuzz::SmallCanvas();
    fuzz::ComPtr<IZNTStroke> stroke;
    if (!canvas || FAILED(canvas->get_Stroke(stroke.Put())))
        return 0;
    stroke->put_Width(in.Number());
    stroke->put_Joins(static_cast<tovuZNTJoins>(in.Choice(3)));
    stroke->SetTemplate(const_cast<double*>(dashes), 3);
    // The factors come straight from the input and may be zero, infinite or not a number.
    canvas->TransformScale(in.Number(), in.Number());
    canvas->DrawPath(path.Get(), tovuZNTPaintOpFillAndStroke);
    // Puts the transform back before the second drawing; otherwise the wild scale would apply to
    // the box as well.
    canvas->TransformReset();
    fuzz::ComPtr<IZNTPath> box;
    engine->CreatePath(box.Put());
    // Covers 2 to 10 in both directions, well inside the 24 by 16 canvas.
    box->AddRectXYWH(2, 2, 8, 8);
    canvas->DrawPath(box.Get(), tovuZNTPaintOpFill);
    canvas->FlushAll(1, 0);
    return 0;
}
