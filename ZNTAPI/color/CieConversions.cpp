/*
 * Converts 16-bit RGBA to and from CIE XYZ and Lab with D50 white. Each direction passes through
 * linear light and XYZ in doubles: ToXyz undoes the sRGB curve and applies the matrix, FromXyz
 * applies the inverse and the curve again. Lab adds its own curve on top of XYZ. Results are
 * clamped to their range before they become words, so colours outside it do not survive a round
 * trip.
 */
#include "CieConversions.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ZntColor {
namespace {

using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

// Rows X, Y, Z; columns red, green, blue (the profile's rXYZ, gXYZ, bXYZ tags).
constexpr Matrix kRgbToXyz{{
    {0.436066, 0.385147, 0.143066},
    {0.222488, 0.716873, 0.060608},
    {0.013916, 0.097076, 0.714096},
}};
// Lab's reference white. The matrix rows sum to nearly this but not exactly, 0.964279 for X, so
// RGB white lands very close to neutral rather than precisely on it.
constexpr Vector kWhiteD50{0.9642, 1.0, 0.8249};

constexpr Matrix Invert(const Matrix& m)
{
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return Matrix{{
        {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
        {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
        {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det},
    }};
}
// Computed from the forward matrix at compile time, so a change to kRgbToXyz carries over to both
// directions.
constexpr Matrix kXyzToRgb = Invert(kRgbToXyz);

Vector Apply(const Matrix& m, const Vector& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
        m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

double ToLinear(std::uint16_t channel)
{
    const double v = channel / 65535.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

std::uint16_t FromLinear(double v)
{
    // XYZ outside the RGB gamut gives linear values below 0 or above 1. Clamping first keeps such
    // values out of the curve; the second clamp catches a rounding error just past 1 before the
    // cast.
    v = std::clamp(v, 0.0, 1.0);
    const double encoded = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint16_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 65535.0));
}

std::uint16_t ToWord(double value, double scale)
{
    return static_cast<std::uint16_t>(std::lround(std::clamp(value * scale, 0.0, 65535.0)));
}

Vector ToXyz(const tovuRGBA16& rgb)
{
    return Apply(kRgbToXyz, {ToLinear(rgb.red), ToLinear(rgb.green), ToLinear(rgb.blue)});
}

tovuRGBA16 FromXyz(const Vector& xyz, std::uint16_t alpha)
{
    const Vector linear = Apply(kXyzToRgb, xyz);
    return tovuRGBA16{FromLinear(linear[2]), FromLinear(linear[1]), FromLinear(linear[0]), alpha};
}

double LabF(double t)
{
    // Below epsilon, (6/29) cubed or about 0.00886, a straight line replaces the cube root, whose
    // slope would grow without limit towards 0.
    constexpr double epsilon = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    return t > epsilon ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

double LabFInverse(double f)
{
    // This is LabF at its own epsilon, so both functions change branch at the same point.
    constexpr double epsilon = 6.0 / 29.0;
    return f > epsilon ? f * f * f : 3.0 * epsilon * epsilon * (f - 4.0 / 29.0);
}

} // namespace

tovuXYZA16 RGBA16ToXYZA(const tovuRGBA16& rgb) noexcept
{
    const Vector xyz = ToXyz(rgb);
    // 1.0 is stored as 32768, which leaves room for values up to just under 2.
    return tovuXYZA16{ToWord(xyz[0], 32768.0), ToWord(xyz[1], 32768.0), ToWord(xyz[2], 32768.0), rgb.alpha};
}

tovuRGBA16 XYZAToRGBA16(const tovuXYZA16& xyz) noexcept
{
    return FromXyz({xyz.X / 32768.0, xyz.Y / 32768.0, xyz.Z / 32768.0}, xyz.alpha);
}

tovuLABAlpha16 RGBA16ToLABA(const tovuRGBA16& rgb) noexcept
{
    const Vector xyz = ToXyz(rgb);
    const double fx = LabF(xyz[0] / kWhiteD50[0]), fy = LabF(xyz[1] / kWhiteD50[1]), fz = LabF(xyz[2] / kWhiteD50[2]);
    const double L = 116.0 * fy - 16.0, a = 500.0 * (fx - fy), b = 200.0 * (fy - fz);
    // L from 0 to 100 fills the whole word. The signed a and b are shifted by 128 first, so a
    // neutral 0 is stored as 128 * 257 = 32896.
    return tovuLABAlpha16{ToWord(L, 655.35), ToWord(a + 128.0, 257.0), ToWord(b + 128.0, 257.0), rgb.alpha};
}

tovuRGBA16 LABAToRGBA16(const tovuLABAlpha16& lab) noexcept
{
    const double L = lab.L / 655.35, a = lab.a / 257.0 - 128.0, b = lab.b / 257.0 - 128.0;
    // Solves the forward formulas backwards; fy comes first because fx and fz are offsets from it.
    const double fy = (L + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
    return FromXyz(
        {LabFInverse(fx) * kWhiteD50[0], LabFInverse(fy) * kWhiteD50[1], LabFInverse(fz) * kWhiteD50[2]}, lab.alpha);
}

} // namespace ZntColor
