// RGB to and from CIE L*a*b* and XYZ, without colour management.
//
// RGB means sRGB adapted to D50 with the Bradford matrix, exactly the colorants that
// lcms2 writes into its sRGB profile, so that a conversion without colour management
// and one through the default profiles agree. LAB is the ICC v4 16-bit encoding
// (L x 655.35, (a + 128) x 257), XYZ the ICC 1.15 encoding (32768 is 1.0); values
// outside RGB are clamped.
#pragma once

#include <ZNTColor.h>

namespace ZntColor {

tovuLABAlpha16 RGBA16ToLABA(const tovuRGBA16& rgb) noexcept;
tovuRGBA16 LABAToRGBA16(const tovuLABAlpha16& lab) noexcept;
tovuXYZA16 RGBA16ToXYZA(const tovuRGBA16& rgb) noexcept;
tovuRGBA16 XYZAToRGBA16(const tovuXYZA16& xyz) noexcept;

} // namespace ZntColor
