// The engine's geometry: how the library's engine creates paths, multipaths and
// multipoints. IZNTEngine::CreatePath and its siblings call these.
#pragma once

#include <ZNTGeometry.h>

class ZNTEngine;

namespace ZNT {

HRESULT CreateEnginePath(ZNTEngine& engine, IZNTPath** path) noexcept;
HRESULT CreateEngineMultiPath(ZNTEngine& engine, IZNTMultiPath** multiPath) noexcept;
HRESULT CreateEngineMultiPoint(ZNTEngine& engine, IZNTMultiPoint** multiPoint) noexcept;

} // namespace ZNT
