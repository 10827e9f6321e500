// The drawing-transformation manager: the world-to-device mapping of a map-like
// view (world bounds shown in a device frame, zoom within fixed limits, rotation in
// degrees, optional vertical flip). It takes no lock; a host that shares one
// between threads serialises its calls.
#pragma once

#include <ZNTGeometry.h>

namespace ZNT {

// The creator of the class table: a new manager's interface riid.
HRESULT CreateDrawingTransformationManager(IUnknown* outer, REFIID riid, void** object) noexcept;

} // namespace ZNT
