#pragma once
// Layer effects on a region of additive premultiplied pixels, applied in list order before a
// group is composed.

#include "PixelLayout.h"

#include <span>
#include <vector>

namespace Raster {

// width x height pixels, (colorChannels + 1) floats each, alpha last.
struct FloatImage
{
    int width = 0;
    int height = 0;
    int channels = 0; // alpha included
    std::vector<float> values;

    float* At(int x, int y) { return values.data() + (static_cast<std::size_t>(y) * width + x) * channels; }
};

// Gaussian blur with standard deviation sigma (pixels) by three running box sums per axis;
// its cost does not depend on sigma. Pixels outside the image count as transparent.
bool BoxBlur(FloatImage& image, double sigma);

// Applies the effects in order. shadowColor of a drop shadow is read as a device colour of
// layout. False when memory is short (the image is then unchanged or partly changed).
bool ApplyLayerEffects(const PixelLayout& layout, std::span<const LayerEffectRecord> effects, FloatImage& image);

} // namespace Raster
