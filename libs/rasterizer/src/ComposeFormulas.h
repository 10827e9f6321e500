#pragma once
// The compose functions on one pixel, in floating point: the plain reference that every
// composition goes through when no specialised loop applies.
//
// Values are premultiplied and additive in [0, 1]: RGB as stored, inks complemented (the
// amount of paper left), so one set of formulas serves both models.

#include "ZNTRasterizer/RasterTypes.h"

#include <ZNTBlending.h>

namespace Raster {

struct PixelValue
{
    float c[kMaxColorChannels];
    float a;
};

// r = function(source over backdrop), before coverage. colorChannels counts the channels
// without alpha; model decides which channels the non-separable functions read as red, green
// and blue.
void ComposePixel(enumComposeFunc function, ColorModel model, int colorChannels, const PixelValue& source,
    const PixelValue& backdrop, PixelValue& result);

// True for the functions that leave the backdrop unchanged where the source is transparent.
bool IsBoundedByAlpha(enumComposeFunc function);

} // namespace Raster
