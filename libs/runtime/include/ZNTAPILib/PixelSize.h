// Bytes of one pixel: the colour channels of the type and alpha, each of the
// precision's size (1 or 2 bytes).
#pragma once

#include <ZNTColor.h>

// 0 for an unknown type or precision.
ULONG GetPixelSize(tovuZNTColorSpaceType type, tovuZNTColorPrecisionType precision) noexcept;
// The colour channels of a type without alpha; 0 for an unknown type.
ULONG GetColorChannelCount(tovuZNTColorSpaceType type) noexcept;
