/*
 * Maps a color space to its channel count and derives the size of a pixel from it; an unlisted
 * space or precision gives 0, which callers must treat as no size.
 */
#include "ZNTAPILib/PixelSize.h"

ULONG GetColorChannelCount(tovuZNTColorSpaceType type) noexcept
{
    switch (type) {
    case tovuZNTColorSpaceTypeRGB:
    case tovuZNTColorSpaceTypeHSV:
    case tovuZNTColorSpaceTypeHSL:
    case tovuZNTColorSpaceTypeLAB:
    case tovuZNTColorSpaceTypeXYZ:
        return 3;
    case tovuZNTColorSpaceTypeCMYK:
        return 4;
    case tovuZNTColorSpaceTypeGray:
    case tovuZNTColorSpaceTypeSpot:
        return 1;
    }
    return 0;
}

ULONG GetPixelSize(tovuZNTColorSpaceType type, tovuZNTColorPrecisionType precision) noexcept
{
    if (precision != tovuZNTColorPrecisionType8bit && precision != tovuZNTColorPrecisionType16bit)
        return 0;
    const ULONG channels = GetColorChannelCount(type);
    // One channel is added to the color channels, so CMYK gives (4 + 1) times the value of
    // precision.
    return channels ? (channels + 1) * static_cast<ULONG>(precision) : 0;
}
