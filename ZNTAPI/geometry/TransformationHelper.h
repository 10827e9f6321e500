// The transformation helper: matrix operations for hosts that cannot run native
// code on Kestrum values. One static instance serves the whole process; it keeps no
// state, so any thread may call it at any time without a lock.
#pragma once

#include <ZNTGeometry.h>

namespace ZNT {

// The process singleton's interface answered for riid, with a reference.
HRESULT GetTransformationHelper(REFIID riid, void** object) noexcept;

} // namespace ZNT
