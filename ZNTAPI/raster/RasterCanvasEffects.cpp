// Fills with an emboss or a soft edge.
//
// Both effects are bands along the outline whose colour comes from the effect brush's
// texture: the geometry library cuts the band into textured triangles with a depth that
// grows with the distance from the outline, and the z-buffer keeps, for each pixel, the
// part of the band nearest to the outline. The band is drawn twice: a first pass writes
// only depth, a second with the equal test paints each pixel once, from that nearest part.
// Each routine leaves the rasterizer as it found it, on every route.
#include "raster/RasterCanvas.h"

#include "canvas/Fill.h"
#include "raster/TriangleProcessors.h"

#include <Kestrum/Algorithms.h>
#include <Kestrum/TextureMapper.h>
#include <KwCore/Status.h>
#include <ZNTAPILib/DebugPrint.h>
#include <ZNTErrors.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>

namespace ZNT {

namespace {

// The deepest value a band reaches and its value on the outline; the interior of a soft
// edge lies at depth 0 in front of it, the outside of an emboss at 0 too.
constexpr double kFarDepth = 65534.0;
constexpr double kEdgeDepth = 1.0;
// The two ends of the depth range act as a mask. Band depths run from 1 to 65534, so under a
// less-or-equal test they pass where the buffer holds 65535 and fail where it holds 0. An emboss
// puts 65535 inside the outline and 0 outside; a soft edge does the reverse, despite the
// constant's name.
constexpr std::uint32_t kInteriorDepth = 65535;

Kestrum::Transformation2D Multiply(const Kestrum::Transformation2D& outer, const Kestrum::Transformation2D& inner)
{
    Kestrum::Transformation2D product = inner;
    product.Append(outer);
    return product;
}

// Texture pixels of the emboss texture (S x S) to its unit square, turned by -rotation
// about its centre so that the light comes from the effect's direction.
Kestrum::Transformation2D EmbossTextureMatrix(double size, double rotation, bool bottomUp)
{
    // The matrix rows are (a, b, tx) and (c, d, ty). The translations keep the centre in place:
    // for the point (half, half) the first row gives c*half - s*half + half - c*half + s*half =
    // half.
    const double half = size / 2;
    double c = std::cos(-rotation), s = std::sin(-rotation);
    // For a half turn std::sin yields about 1.2e-16 rather than 0, and for a quarter turn the
    // cosine has a similar residue. Once one of the two is exactly 1 in size, the other is set to
    // 0, so right-angle turns give an exact matrix.
    if (std::fabs(c) == 1.0)
        s = 0.0;
    else if (std::fabs(s) == 1.0)
        c = 0.0;
    Kestrum::Transformation2D m{c, -s, half - c * half + s * half, s, c, half - s * half - c * half};
    // The flip to size - y is done in texture pixels, so it has to come before the division by
    // size.
    if (bottomUp) {
        m.c = -m.c;
        m.d = -m.d;
        m.ty = size - m.ty;
    }
    for (double* v : {&m.a, &m.b, &m.tx, &m.c, &m.d, &m.ty})
        *v /= size;
    return m;
}

// Maps from linearly onto the square [low, high]²; all zero when from is empty or flat.
Kestrum::Transformation2D RectOntoSquare(const Kestrum::DRect& from, double low, double high)
{
    if (from.IsEmpty() || !(from.Width() > 0) || !(from.Height() > 0))
        return {0, 0, 0, 0, 0, 0};
    // For xmin 10, xmax 30, low 40 and high 60 the scale is 1 and the shift 30, which sends 10 to
    // 40 and 30 to 60.
    const double sx = (high - low) / from.Width(), sy = (high - low) / from.Height();
    return {sx, 0, low - sx * from.xmin, 0, sy, low - sy * from.ymin};
}

Raster::PixelRect Rounded(const Kestrum::DRect& rect)
{
    if (rect.IsEmpty())
        return {};
    // By default nearbyint rounds halves to even, so 2.5 becomes 2 and 3.5 becomes 4. The clamp
    // comes before the cast because converting a double outside the 32-bit range is undefined.
    const auto round = [](double v) {
        return static_cast<std::int32_t>(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0));
    };
    return {round(rect.xmin), round(rect.ymin), round(rect.xmax), round(rect.ymax)};
}

} // namespace

HRESULT ZNTRasterCanvas::EnsureQuadHeap() noexcept
{
    if (!m_pQuadHeap)
        m_pQuadHeap = Kestrum::TextureMapper::NewQuadHeap();
    return m_pQuadHeap ? S_OK : E_OUTOFMEMORY;
}

void ZNTRasterCanvas::RestoreHostMaterial() noexcept
{
    auto& data = CurrentRasterData();
    auto* rasterizer = GetRasterizer();
    if (!rasterizer || !data.materialBrush)
        return;
    // The mode is set after a successful bind, so a failed bind does not switch the material on
    // without its texture. The lock is released on both routes.
    rasterizer->LockTextureState(true);
    if (SUCCEEDED(BindTextureBrush(data.materialBrush.Get(), true, -1, data.materialTexture)))
        rasterizer->SetMaterialMode(data.materialMode);
    rasterizer->LockTextureState(false);
}

HRESULT ZNTRasterCanvas::FillWithEffect(Kestrum::SimplePath& path) noexcept
{
    ZNTFill* fill = GetCurrentData()->fill;
    if (!fill)
        return E_OUTOFMEMORY;
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    const tovuZNTFillEffectType effect = fill->GetEffect();
    // Geometry drawn into a clip has no colour: an emboss only shapes the clip.
    if (effect == tovuZNTFillEffectTypeEmboss && IsClippingDrawOpenInt())
        return FillSimplePathInt(path, true);

    HRESULT hr = S_OK;
    {
        // The braces end the life of this object before RestoreHostMaterial runs below. The other
        // way round, putting the saved state back could undo the host's texture binding.
        const RestoreRasterizerState restore(*rasterizer);
        Kw::ComPtr<IZNTTextureBrush> brush;
        if (effect == tovuZNTFillEffectTypeEmboss) {
            RETURN_IF_FAILED(fill->get_EffectBrush(brush.Put()));
            if (!brush)
                return E_FAIL;
            tovuZNTEmbossOptions options{};
            fill->get_EmbossOptions(&options);
            hr = options == 0 ? FillEmbossBand(path, brush.Get()) : FillEmbossLayered(path, brush.Get());
        } else if (effect == tovuZNTFillEffectTypeSoftedge) {
            // A missing brush is no error here: FillSoftedge takes null and widens the area by the
            // radius instead. An emboss has no such substitute and fails above.
            fill->get_EffectBrush(brush.Put());
            hr = FillSoftedge(path, brush.Get());
        }
    }
    // The effects use the material slot; a material bracket of the host gets its texture back.
    RestoreHostMaterial();
    return hr;
}

HRESULT ZNTRasterCanvas::EffectParameters(IZNTTextureBrush* brush, EffectSetup& setup) noexcept
{
    ZNTFill* fill = GetCurrentData()->fill;
    if (!fill)
        return E_OUTOFMEMORY;
    fill->get_Radius(&setup.radius);
    setup.rotation = 0;
    fill->get_Rotation(&setup.rotation);
    if (brush)
        RETURN_IF_FAILED(brush->GetImageSizeInPixels(&setup.imageWidth, &setup.imageHeight));
    // The radius is needed in two measures. With a page transform that scales by 2, a radius of 3
    // gives deviceRadius 6, which decides whether the band is large enough to draw, and pagePixel
    // is 0.5, the page length of one device unit, from which the emboss routines derive their
    // tolerances.
    setup.deviceRadius = GetCurrentData()->page.TransformDistance(setup.radius);
    Kestrum::Transformation2D inversePage;
    GetCurrentData()->page.Invert(inversePage);
    setup.pagePixel = inversePage.TransformDistance(1.0);
    return S_OK;
}

HRESULT ZNTRasterCanvas::FillEmbossLayered(Kestrum::SimplePath& path, IZNTTextureBrush* brush) noexcept
{
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    EffectSetup setup;
    RETURN_IF_FAILED(EffectParameters(brush, setup));
    const double size = static_cast<double>(std::min(setup.imageWidth, setup.imageHeight));
    const double half = size / 2, r = setup.radius;
    if (!(size > 0))
        return E_INVALIDARG;
    Kestrum::DRect pageBounds;
    RETURN_IF_FAILED(path.QueryTransformedBounds(GetCurrentData()->world, pageBounds));
    const Kestrum::Transformation2D m = EmbossTextureMatrix(size, setup.rotation, IsBottomUpPage());
    EmbossTriangleCounter.store(0, std::memory_order_relaxed);

    // Below half a device unit the path gets a plain fill. The test for 0 also has to come before
    // the tolerances below, which divide by r.
    if (r == 0 || setup.deviceRadius < 0.5)
        return FillSimplePathInt(path, true);

    const RestoreRasterizerState restore(*rasterizer, &m_PaintTexture);
    Kestrum::DRect device;
    RETURN_IF_FAILED(path.QueryTransformedBoundsQuick(GetFullTransform(), device));
    device.Inflate(setup.deviceRadius);
    const Raster::PixelRect deviceRect = Rounded(device);
    // The interior becomes the clip and lies at the back of the depth range; the outside
    // stays at the front, where no band triangle passes.
    rasterizer->BeginZBuffer();
    // From BeginZBuffer on, failures are carried in hr instead of being returned, because the
    // z-buffer and the clip pushed here have to be closed at the end of the routine.
    rasterizer->ClearZBuffer(&deviceRect, 0);
    rasterizer->SetClipDrawMode(true);
    rasterizer->PushClipState(true);
    // Always lets the interior overwrite the zeros just cleared; with a less-or-equal test 65535
    // would lose against 0 and no band triangle could pass later.
    rasterizer->SetZTestMode(Raster::ZTestMode::Always);
    rasterizer->SetTransform(&GetFullTransform());
    rasterizer->SetZValue(kInteriorDepth);
    rasterizer->FillSimplePath(path);
    rasterizer->SetClipDrawMode(false);

    const double p = setup.pagePixel;
    // tB is the square of ten pixels in page units, tA the same length in texture pixels, where
    // half corresponds to r. tA is kept at (half / 10)² or more, and tB grows by the same factor.
    // With p 0.5, half 64 and r 128, tB is 25 and tA 6.25; the floor is 40.96, so tB becomes
    // 163.84, which is (r / 10)².
    double tB = (10 * p) * (10 * p), tA = (10 * p * half / r) * (10 * p * half / r);
    if (tA < 0.01 * half * half) {
        tB *= 0.01 * half * half / tA;
        tA = 0.01 * half * half;
    }
    HRESULT hr = RealizePaint(PaintKind::Fill);
    RasterTextureRef embossTexture;
    if (SUCCEEDED(hr) && (!GetTriAllocPtr() || FAILED(EnsureQuadHeap())))
        hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        LocalTriangleProcessorZ processor(*this);
        // EmbossToTriangles is given the world transform and delivers page units, so the
        // rasterizer now has to map page to device; the full transform would apply world twice.
        rasterizer->SetTransform(&GetPDTransform());
        rasterizer->SetZTestMode(Raster::ZTestMode::LessEqual);
        Kestrum::TriangleList triangles, textureTriangles;
        rasterizer->LockTextureState(true);
        hr = BindTextureBrush(brush, true, 1, embossTexture);
        if (SUCCEEDED(hr)) {
            rasterizer->SetMaterialMode(2);
            rasterizer->SetTextureTransform(&m);
            rasterizer->LockTextureState(false);
            rasterizer->SetDrawPassFlag(false);
            const Kestrum::DRect& clip = GetScissorInPageUnits();
            // Both passes go through this one lambda because the second uses the equal test: its
            // triangles must have the very depths of the first, so the arguments have to stay the
            // same between the two calls.
            const auto band = [&] {
                rasterizer->LockTextureState(true);
                const HRESULT result = Kestrum::EmbossToTriangles(path, GetCurrentData()->world, r, {half, half}, half,
                    half / 64, kFarDepth, kEdgeDepth, tA, tB, GetFlattenError(0), &clip, &processor, triangles,
                    textureTriangles, m_pQuadHeap.get());
                rasterizer->LockTextureState(false);
                return result;
            };
            hr = band();
            rasterizer->SetDrawPassFlag(true);
            if (SUCCEEDED(hr)) {
                rasterizer->SetZTestMode(Raster::ZTestMode::Equal);
                hr = band();
            }
            if (SUCCEEDED(hr)) {
                // Beyond the band the interior takes the colour of the texture's centre.
                Kestrum::DRect plateau = pageBounds;
                // The inset matches the half / 64 given to the triangulation: with half 64 and r
                // 32 it is 31.5, where one texture pixel remains to the centre. A shape too narrow
                // for it yields an empty rectangle, and this fill is skipped.
                plateau.Inflate(-r * 63 / 64);
                if (!plateau.IsEmpty()) {
                    rasterizer->SetTransform(&GetFullTransform());
                    rasterizer->SetZTestMode(Raster::ZTestMode::Always);
                    Kestrum::Transformation2D pixelToPage;
                    GetPDTransform().Invert(pixelToPage);
                    // A plain fill supplies device pixels, not the texture coordinates that came
                    // with the triangles. Hence the chain, read from right to left: device to
                    // page, plateau to a tiny square round the texture's centre (63.5 to 64.5 for
                    // half 64), then m to the unit square.
                    const Kestrum::Transformation2D t2 = Multiply(
                        m, Multiply(RectOntoSquare(plateau, half - half / 128, half + half / 128), pixelToPage));
                    rasterizer->LockTextureState(true);
                    rasterizer->SetTextureTransform(&t2);
                    rasterizer->LockTextureState(false);
                    Kestrum::DRect own;
                    path.GetBounds(own);
                    rasterizer->FillRect(&own);
                }
            }
        } else {
            rasterizer->LockTextureState(false);
        }
    }
    if (!rasterizer->PopClipState() && SUCCEEDED(hr))
        hr = E_OUTOFMEMORY;
    rasterizer->SetMaterialMode(0);
    rasterizer->SetZValue(0);
    rasterizer->EndZBuffer();
    rasterizer->LockTextureState(true);
    // The texture is taken off the rasterizer, under the lock and again without it, before
    // embossTexture drops its reference; otherwise the rasterizer could keep pointing at a
    // released texture.
    rasterizer->SetTexture(0, nullptr, nullptr);
    rasterizer->LockTextureState(false);
    rasterizer->SetTexture(0, nullptr, nullptr);
    embossTexture.Reset();
    OutputDebugPrintf(
        "Number of Triangles drawn: %" PRIu64 "\n", EmbossTriangleCounter.load(std::memory_order_relaxed));
    return hr;
}

HRESULT ZNTRasterCanvas::FillEmbossBand(Kestrum::SimplePath& path, IZNTTextureBrush* brush) noexcept
{
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    const RestoreRasterizerState restore(*rasterizer);
    EffectSetup setup;
    RETURN_IF_FAILED(EffectParameters(brush, setup));
    const double size = static_cast<double>(std::min(setup.imageWidth, setup.imageHeight));
    if (!(size > 0))
        return E_INVALIDARG;
    // q is both the width of the square that colours the plain fill and an argument of
    // EmbossToTriangles, so the two uses change together. With half 64 it is 6.4 and the square
    // runs from 60.8 to 67.2.
    const double half = size / 2, r = setup.radius, q = half * 0.1;
    const double lo = half - q / 2, hi = half + q / 2;
    const Kestrum::Transformation2D m = EmbossTextureMatrix(size, setup.rotation, IsBottomUpPage());
    Kestrum::DRect device;
    path.QuickGetBounds(device);
    GetFullTransform().TransformRect(device);
    // The whole area shows the band's colour, from the middle of the texture's light side.
    const Kestrum::Transformation2D bandColour = Multiply(m, RectOntoSquare(device, lo, hi));
    EmbossTriangleCounter.store(0, std::memory_order_relaxed);
    RasterTextureRef texture;

    if (r == 0 || setup.deviceRadius < 0.5) {
        HRESULT hr = BindTextureBrush(brush, false, 1, texture);
        if (SUCCEEDED(hr)) {
            rasterizer->SetTransform(&GetFullTransform());
            rasterizer->SetTextureTransform(&bandColour);
            hr = rasterizer->FillSimplePath(path) ? S_OK : ZNT_E_TRIANGLE_RENDERING_FAILED;
        }
        rasterizer->SetTexture(0, nullptr, nullptr);
        texture.Reset();
        return hr;
    }

    // The extra 0.5001 makes up for the rounding to whole pixels. With a right edge at 10.3 and a
    // radius of 4 pixels, the plain sum 14.3 would round to 14 and leave the last pixel uncleared;
    // 14.8001 rounds to 15.
    const double reach = GetPDTransform().TransformDistance(r) + 0.5001;
    rasterizer->SetTransform(&GetFullTransform());
    rasterizer->BeginZBuffer();
    rasterizer->SetZTestMode(Raster::ZTestMode::Always);
    Kestrum::DRect cleared = device;
    cleared.Inflate(reach);
    const Raster::PixelRect clearRect = Rounded(cleared);
    rasterizer->ClearZBuffer(&clearRect, 0);

    HRESULT hr = BindTextureBrush(brush, false, 1, texture);
    if (SUCCEEDED(hr)) {
        rasterizer->SetTextureWrap(1, 1);
        const double p = setup.pagePixel;
        double tB = (10 * p) * (10 * p), tA = (10 * p * half / r) * (10 * p * half / r);
        if (tA < 0.01 * half * half) {
            tB *= 0.01 * half * half / tA;
            tA = 0.01 * half * half;
        }
        rasterizer->SetTextureTransform(&bandColour);
        // One pass is enough here, unlike in FillEmbossLayered. Copying replaces what is in the
        // buffer, so a nearer triangle overwrites a farther one drawn before it, and a farther one
        // that comes later fails the less-or-equal test.
        rasterizer->SetComposeFunc(ComposeFuncCopy);
        // This fill colours the interior and writes the mask at once: the band can pass at 65535
        // inside the outline and is stopped by the cleared 0 outside, so no clip is pushed.
        rasterizer->SetZValue(kInteriorDepth);
        if (!rasterizer->FillSimplePath(path))
            hr = ZNT_E_TRIANGLE_RENDERING_FAILED;
        else if (!GetTriAllocPtr() || FAILED(EnsureQuadHeap()))
            hr = E_OUTOFMEMORY;
        if (SUCCEEDED(hr)) {
            Kestrum::TriangleList triangles, textureTriangles;
            rasterizer->SetTextureTransform(&m);
            LocalTriangleProcessorZ processor(*this);
            rasterizer->SetTransform(&GetPDTransform());
            long defaultOption = 0, option = 0;
            // Both option values are read before the override and put back whether or not the
            // triangulation succeeded.
            rasterizer->GetTextureOptions(&defaultOption, &option);
            rasterizer->SetTextureOption(0);
            rasterizer->SetZTestMode(Raster::ZTestMode::LessEqual);
            const Kestrum::DRect& clip = GetScissorInPageUnits();
            hr = Kestrum::EmbossToTriangles(path, GetCurrentData()->world, r, {half, half}, half, q, kFarDepth,
                kEdgeDepth, tA, tB, GetFlattenError(0), &clip, &processor, triangles, textureTriangles,
                m_pQuadHeap.get());
            rasterizer->SetTextureOption(option);
            rasterizer->SetTextureDefaultOption(defaultOption);
        }
    }
    rasterizer->SetTexture(0, nullptr, nullptr);
    texture.Reset();
    rasterizer->SetZValue(0);
    rasterizer->EndZBuffer();
    OutputDebugPrintf("Number of Triangles drawn: %" PRIu32 "\n",
        static_cast<std::uint32_t>(EmbossTriangleCounter.load(std::memory_order_relaxed)));
    return hr;
}

HRESULT ZNTRasterCanvas::FillSoftedge(Kestrum::SimplePath& path, IZNTTextureBrush* brush) noexcept
{
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    const RestoreRasterizerState restore(*rasterizer, &m_PaintTexture);
    EffectSetup setup;
    RETURN_IF_FAILED(EffectParameters(brush, setup));
    const double r = setup.radius;
    tovuZNTSoftedgeOptions options{};
    GetCurrentData()->fill->get_SoftedgeOptions(&options);
    EmbossTriangleCounter.store(0, std::memory_order_relaxed);

    // Each condition rules out a case the band cannot handle: no radius to divide by, no brush or
    // an empty image, drawing into a clip, or a width below half a device unit. Option 3 selects
    // the widened shape outright.
    const bool textured = r != 0 && brush && options != 3 && !IsClippingDrawOpenInt() && setup.deviceRadius >= 0.5
        && setup.imageWidth > 0 && setup.imageHeight > 0;
    if (!textured) {
        // The area widened by r, in the fill's paint.
        bool needsNoOverlap = false;
        if (!IsClippingDrawOpenInt())
            RETURN_IF_FAILED(RealizePaint(PaintKind::Fill, &needsNoOverlap));
        // Fill and outline overlap in a strip r wide inside the shape, which matters for paint
        // that must not be laid down twice. The mode is ended below only if it was started here,
        // so one opened by a caller stays open.
        const bool firstWin = needsNoOverlap && r != 0 && !rasterizer->GetFirstWinMode();
        if (firstWin)
            rasterizer->BeginFirstWinMode(this);
        HRESULT hr = S_OK;
        rasterizer->SetTransform(&GetFullTransform());
        if (!rasterizer->FillSimplePath(path))
            hr = ZNT_E_TRIANGLE_RENDERING_FAILED;
        if (SUCCEEDED(hr) && r != 0) {
            hr = Kw::Guard([&]() -> HRESULT {
                Kestrum::SimplePath outline(path.ForceGetPathElementAllocatorPtr());
                path.CopyTo(outline);
                if (outline.NotEnoughMemory())
                    return E_OUTOFMEMORY;
                // The copy is moved to page units before it is widened, so that r is the same in
                // all directions even under a world transform that stretches or skews. Open
                // figures are closed because a fill closes them too, and the outline has to follow
                // that edge as well.
                outline.Transform(GetCurrentData()->world);
                outline.CloseAllOpenFigures();
                // Round caps and joins: every point within r of the outline.
                const Kestrum::TPenDescriptor pen(0, 0, 2 * r);
                if (!GetTriAllocPtr())
                    return E_OUTOFMEMORY;
                TriangleProcessorForDrawing processor(*this);
                rasterizer->SetTransform(&GetPDTransform());
                // The pen is 2 * r wide because half of it falls on either side of the outline: r
                // 4 gives width 8 and widens the shape by 4.
                return Kestrum::OutlineToTriangles(outline, pen, 0, GetFlattenError(0), processor);
            });
            rasterizer->FlushPrimitives();
        }
        if (firstWin)
            rasterizer->EndFirstWinMode(this);
        return hr;
    }

    const double w = static_cast<double>(setup.imageWidth), h = static_cast<double>(setup.imageHeight);
    Kestrum::DRect device;
    path.QuickGetBounds(device);
    GetFullTransform().TransformRect(device);
    device.Inflate(setup.deviceRadius);
    const Raster::PixelRect deviceRect = Rounded(device);
    // The texture is scaled to the height of the band and keeps its proportions: a 32 by 64 image
    // with r 16 becomes 8 by 16, and textureMatrix divides by these lengths to reach the unit
    // square.
    const Kestrum::DPoint size{w * r / h, r};
    const Kestrum::Transformation2D textureMatrix{1 / size.x, 0, 0, 0, 1 / r, 0};

    rasterizer->SetClipDrawMode(true);
    rasterizer->PushClipState(true);
    rasterizer->ResetClip(Raster::ResetClipOp::Visible);
    rasterizer->SetClipDrawMode(false);
    rasterizer->BeginZBuffer();
    rasterizer->SetZTestMode(Raster::ZTestMode::Always);

    RasterTextureRef texture;
    bool passesEnded = false;
    HRESULT hr = RealizePaint(PaintKind::Fill);
    if (SUCCEEDED(hr)) {
        rasterizer->FlushPrimitives();
        // The mask is the reverse of the emboss: 65535 across the rectangle lets the band through,
        // and the interior filled at 0 below stops it, so the band shows outside the shape.
        rasterizer->ClearZBuffer(&deviceRect, kInteriorDepth);
        Kestrum::Transformation2D inversePage;
        GetCurrentData()->page.Invert(inversePage);
        // tA is the square of ten texture rows in page units, but no less than that of ten pixels.
        // With r 16, h 64 and a page scale of 2, ten rows measure 2.5 and ten pixels 5, so 25 wins
        // over 6.25.
        const double tB = std::pow(inversePage.TransformDistance(10.0), 2);
        const double tA = std::max(std::pow(10 * r / h, 2), tB);
        // The interior in the fill's paint, in front of every part of the band.
        rasterizer->SetTransform(&GetFullTransform());
        rasterizer->SetOverprint(false);
        rasterizer->SetZValue(0);
        if (!rasterizer->FillSimplePath(path))
            hr = ZNT_E_TRIANGLE_RENDERING_FAILED;
        if (SUCCEEDED(hr)) {
            rasterizer->LockTextureState(true);
            hr = BindTextureBrush(brush, true, 1, texture);
        }
        if (SUCCEEDED(hr)) {
            rasterizer->SetTextureWrap(0, 1);
            rasterizer->SetMaterialMode(1);
            rasterizer->SetTextureTransform(&textureMatrix);
            if (!GetTriAllocPtr() || FAILED(EnsureQuadHeap()))
                hr = E_OUTOFMEMORY;
        }
        if (SUCCEEDED(hr)) {
            rasterizer->SetTransform(&GetPDTransform());
            LocalTriangleProcessorZ processor(*this);
            rasterizer->SetZTestMode(Raster::ZTestMode::LessEqual);
            Kestrum::TriangleList triangles, textureTriangles;
            rasterizer->SetDrawPassFlag(false);
            const Kestrum::DRect& clip = GetScissorInPageUnits();
            const auto band = [&] {
                return Kestrum::SoftedgeToTriangles(path, GetCurrentData()->world, size, options == 0, r, kEdgeDepth,
                    kFarDepth, tA, tB, GetFlattenError(0), &clip, &processor, triangles, textureTriangles,
                    m_pQuadHeap.get(), options == 2);
            };
            hr = band();
            rasterizer->SetDrawPassFlag(true);
            if (SUCCEEDED(hr)) {
                rasterizer->SetZTestMode(Raster::ZTestMode::Equal);
                hr = band();
                // The material is switched off before the seam is stroked, so that the stroke gets
                // the fill's paint without the texture. passesEnded tells the cleanup that this is
                // done.
                rasterizer->SetMaterialMode(0);
                passesEnded = true;
                // A one-unit outline closes the seam between the interior and the band.
                if (EnsureTriangleScratch()) {
                    // The result of this call is not taken into hr: if the stroke fails, the
                    // routine still reports the outcome of the second pass.
                    Kw::Guard([&]() -> HRESULT {
                        Kestrum::SimplePath outline(path.ForceGetPathElementAllocatorPtr());
                        path.CopyTo(outline);
                        if (outline.NotEnoughMemory())
                            return E_OUTOFMEMORY;
                        outline.Transform(GetCurrentData()->world);
                        RETURN_IF_FAILED(outline.FlattenPath(GetFlattenError(0), true, true, false));
                        Kestrum::TPenDescriptor pen(0, 1u << Kestrum::TPenDescriptor::kJoinShift, 1.0);
                        pen.miterLimit = 10.0;
                        return StrokeSimplePathOutline(outline, pen, GetFlattenError(0), pen.flags, true);
                    });
                }
                OutputDebugPrintf("Softedge: Number of Triangles drawn: %" PRIu32 "\n",
                    static_cast<std::uint32_t>(EmbossTriangleCounter.load(std::memory_order_relaxed)));
            }
        }
    }
    if (!rasterizer->PopClipState() && SUCCEEDED(hr))
        hr = E_OUTOFMEMORY;
    if (!passesEnded)
        rasterizer->SetMaterialMode(0);
    rasterizer->SetZValue(0);
    rasterizer->EndZBuffer();
    rasterizer->LockTextureState(true);
    rasterizer->SetTexture(0, nullptr, nullptr);
    rasterizer->LockTextureState(false);
    rasterizer->SetTexture(0, nullptr, nullptr);
    texture.Reset();
    return hr;
}

} // namespace ZNT
