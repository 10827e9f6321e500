// The structure rule of a curve store: a series of figures, each a move-to followed
// by whole segments, the close flag only on a segment's last element, and after it
// a new move-to. Every walker of the store relies on it, so a store that comes from
// outside (raw elements, a stream, overwritten type words) is checked before use.
#pragma once

#include <Kestrum/SimplePath.h>

namespace ZNT {

bool IsWellFormed(const Kestrum::SimplePath& store) noexcept;

} // namespace ZNT
