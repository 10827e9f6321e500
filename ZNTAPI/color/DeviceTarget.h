// What a colour is realised for: the output space and model, its precision and the
// conversion parameters. Canvases supply it through their descriptors.
#pragma once

#include <KwCore/ComPtr.h>
#include <ZNTColor.h>

namespace ZntColor {

struct DeviceTarget
{
    Kw::ComPtr<IZNTColorSpace> space; // may be null
    tovuZNTColorSpaceType model = tovuZNTColorSpaceTypeRGB;
    tovuZNTColorPrecisionType precision = tovuZNTColorPrecisionType8bit;
    tovuZNTColorRenderingIntent intent = tovuZNTColorRenderingIntentRelativeColorimetric;
    bool blackPointCompensation = false;
    tovuZNTColorTransformQuality quality = tovuZNTColorTransformQualityNone;
    tovuZNTColorConversionRule rule = tovuZNTColorConversionRuleByColorModel;
};

// Reads the target of a canvas from its descriptor and its colour settings.
HRESULT QueryDeviceTarget(IZNTCanvas2* canvas, DeviceTarget& target) noexcept;
// Whether the canvas paints spots into channels of their own, and its extended option
// (1: spots with a CMYK equivalent are painted as that equivalent).
HRESULT QuerySpotOptions(IZNTCanvas2* canvas, bool& spotChannels, ULONG& extendedOption) noexcept;

// Realises a process colour of this library for a target, through its cache: the
// bytes GetDeviceColor writes for a canvas of that target.
HRESULT RealizeColor(
    IZNTColor* color, const DeviceTarget& target, LONG bufferSize, BYTE* buffer, LONG* byteCount) noexcept;

} // namespace ZntColor
