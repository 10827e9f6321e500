// The transformation chain: stacks for nested transformations that a host keeps
// next to a canvas (items, the current matrix, the graphic test input and a 16-bit
// value, each with its own stack). It takes no lock.
#pragma once

#include <ZNTGeometry.h>

namespace ZNT {

// The creator of the class table: a new chain's interface riid.
HRESULT CreateTransformationChain(IUnknown* outer, REFIID riid, void** object) noexcept;

} // namespace ZNT
