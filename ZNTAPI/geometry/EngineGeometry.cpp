// The library's engine is the geometry objects' engine itself: these forward to it.
#include "geometry/EngineGeometry.h"

#include "frame/Engine.h"

namespace ZNT {

HRESULT CreateEnginePath(ZNTEngine& engine, IZNTPath** path) noexcept
{
    return engine.CreatePath(path);
}

HRESULT CreateEngineMultiPath(ZNTEngine& engine, IZNTMultiPath** multiPath) noexcept
{
    return engine.CreateMultiPath(multiPath);
}

HRESULT CreateEngineMultiPoint(ZNTEngine& engine, IZNTMultiPoint** multiPoint) noexcept
{
    return engine.CreateMultiPoint(multiPoint);
}

} // namespace ZNT
