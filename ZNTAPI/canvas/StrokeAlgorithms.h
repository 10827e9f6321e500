// The stroke algorithms of the geometry library that the stroke tests call.
//
// They are referenced weakly, so that the library links while the geometry library
// is without them; StrokeAlgorithmsAvailable tells whether they are in, and the
// tests answer E_NOTIMPL when they are not.
#pragma once

#include <Kestrum/Algorithms.h>

namespace Kestrum {

[[gnu::weak]] bool WidenPath(const SimplePath& path, const TPenDescriptor& pen, std::uint32_t penFlags,
    double tolerance, SimplePath& out) noexcept;
[[gnu::weak]] HRESULT IsPointInPathOutline(
    const SimplePath& outline, DPoint point, const TPenDescriptor& pen, double tolerance) noexcept;
[[gnu::weak]] bool OutlineToUserStyle(const SimplePath& path, const double* dashes, int count, double offset,
    double delta, bool carryPhase, bool stretchToFit, const DRect* clip, SimplePath& out, double& endOffset) noexcept;
[[gnu::weak]] HRESULT ApplyOffsetsToOutline(
    SimplePath& path, double startOffset, bool startRelative, double endOffset, bool endRelative) noexcept;
[[gnu::weak]] HRESULT IsPointInPath(
    const SimplePath& path, DPoint point, double tolerance, bool nonZeroWinding) noexcept;

} // namespace Kestrum

namespace ZNT::Canvas {

inline bool StrokeAlgorithmsAvailable() noexcept
{
    using Widen = bool (*)(const Kestrum::SimplePath&, const Kestrum::TPenDescriptor&, std::uint32_t, double,
        Kestrum::SimplePath&) noexcept;
    using InPath = HRESULT (*)(const Kestrum::SimplePath&, Kestrum::DPoint, double, bool) noexcept;
    const void* linked[] = {reinterpret_cast<const void*>(static_cast<Widen>(&Kestrum::WidenPath)),
        reinterpret_cast<const void*>(&Kestrum::IsPointInPathOutline),
        reinterpret_cast<const void*>(&Kestrum::OutlineToUserStyle),
        reinterpret_cast<const void*>(&Kestrum::ApplyOffsetsToOutline),
        reinterpret_cast<const void*>(static_cast<InPath>(&Kestrum::IsPointInPath))};
    for (const void* function : linked)
        if (!function)
            return false;
    return true;
}

} // namespace ZNT::Canvas
