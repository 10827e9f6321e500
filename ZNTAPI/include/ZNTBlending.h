#pragma once
// Blending modes of the canvas, blending modes of isolated groups and the compose functions
// of the rasterizer. The numbers are stored in recordings: never renumber a member.

#include <cstdint>

// What the rasterizer computes when a source meets the backdrop. Every result is mixed with
// the backdrop by the coverage of the pixel, copy included. Separable functions and the
// non-separable ones (hue to luminosity) follow the usual compositing formulas on
// premultiplied colour; CMYK and spot inks are blended on their complement (the amount of
// paper left), so they read as the RGB formulas. Below, B(b, s) is the blend of the straight
// backdrop b and source s, each 0..1; the result is s (1 - ab) + b (1 - as) + as ab B(b, s).
enum enumComposeFunc : std::uint32_t
{
    ComposeFuncCopy = 0, // the source replaces the backdrop
    ComposeFuncOver = 1, // source over backdrop
    ComposeFuncMultiply = 2, // b s
    ComposeFuncScreen = 3, // b + s - b s
    ComposeFuncOverlay = 4, // hard light with backdrop and source exchanged
    ComposeFuncDarken = 5, // min(b, s)
    ComposeFuncLighten = 6, // max(b, s)
    ComposeFuncColorDodge = 7, // b / (1 - s), at most 1
    ComposeFuncColorBurn = 8, // 1 - (1 - b) / s, at least 0
    ComposeFuncHardLight = 9, // multiply by 2s below s = 1/2, screen by 2s - 1 above
    ComposeFuncSoftLight = 10, // b darkened below s = 1/2, lightened above
    ComposeFuncDifference = 11, // |b - s|
    ComposeFuncExclusion = 12, // b + s - 2 b s
    ComposeFuncHue = 13, // the hue of s with the saturation and luminosity of b
    ComposeFuncSaturation = 14, // the saturation of s with the hue and luminosity of b
    ComposeFuncColor = 15, // the hue and saturation of s with the luminosity of b
    ComposeFuncLuminosity = 16, // the luminosity of s with the hue and saturation of b
    ComposeFuncAdd = 17, // sum of the premultiplied values, limited to full
    ComposeFuncLinearBurn = 18, // b + s - 1, at least 0
    ComposeFuncLinearLight = 19, // b + 2s - 1, within 0..1
    ComposeFuncPinLight = 20, // min(b, 2s) below s = 1/2, max(b, 2s - 1) above
    ComposeFuncVividLight = 21, // burn by 2s below s = 1/2, dodge by 2s - 1 above
    ComposeFuncErase = 22, // the source's alpha removes the backdrop
    ComposeFuncXor = 23, // each shows where the other is absent
    ComposeFuncCount = 24, // the number of functions, not a function
};

// Blending mode of drawing on a canvas (the current data's blending mode). Each member
// draws with the compose function of its name, Normal with ComposeFuncOver; the numbers
// differ from the compose functions'.
enum tovuZNTBlendingMode : std::uint32_t
{
    tovuZNTBlendingModeCopy = 0,
    tovuZNTBlendingModeNormal = 1,
    tovuZNTBlendingModeMultiply = 2,
    tovuZNTBlendingModeErase = 3,
    tovuZNTBlendingModeXor = 4,
    tovuZNTBlendingModeScreen = 5,
    tovuZNTBlendingModeOverlay = 6,
    tovuZNTBlendingModeDarken = 7,
    tovuZNTBlendingModeLighten = 8,
    tovuZNTBlendingModeColorDodge = 9,
    tovuZNTBlendingModeColorBurn = 10,
    tovuZNTBlendingModeHardLight = 11,
    tovuZNTBlendingModeSoftLight = 12,
    tovuZNTBlendingModeDifference = 13,
    tovuZNTBlendingModeExclusion = 14,
    tovuZNTBlendingModeHue = 15,
    tovuZNTBlendingModeSaturation = 16,
    tovuZNTBlendingModeColor = 17,
    tovuZNTBlendingModeLuminosity = 18,
    tovuZNTBlendingModeAdd = 19,
    tovuZNTBlendingModeLinearBurn = 20,
    tovuZNTBlendingModeLinearLight = 21,
    tovuZNTBlendingModePinLight = 22,
    tovuZNTBlendingModeVividLight = 23,
};

// Blending mode with which an isolated group is composed into its parent. Each member
// composes with the compose function of its name, Normal with ComposeFuncOver; the numbers
// are the compose functions' but for Overlay and Screen, which are exchanged. A larger
// value is refused when the group opens.
enum tovuZNTGroupBlendingMode : std::uint32_t
{
    tovuZNTGroupBlendingModeCopy = 0,
    tovuZNTGroupBlendingModeNormal = 1,
    tovuZNTGroupBlendingModeMultiply = 2,
    tovuZNTGroupBlendingModeOverlay = 3,
    tovuZNTGroupBlendingModeScreen = 4,
    tovuZNTGroupBlendingModeDarken = 5,
    tovuZNTGroupBlendingModeLighten = 6,
    tovuZNTGroupBlendingModeColorDodge = 7,
    tovuZNTGroupBlendingModeColorBurn = 8,
    tovuZNTGroupBlendingModeHardLight = 9,
    tovuZNTGroupBlendingModeSoftLight = 10,
    tovuZNTGroupBlendingModeDifference = 11,
    tovuZNTGroupBlendingModeExclusion = 12,
    tovuZNTGroupBlendingModeHue = 13,
    tovuZNTGroupBlendingModeSaturation = 14,
    tovuZNTGroupBlendingModeColor = 15,
    tovuZNTGroupBlendingModeLuminosity = 16,
    tovuZNTGroupBlendingModeAdd = 17,
    tovuZNTGroupBlendingModeLinearBurn = 18,
    tovuZNTGroupBlendingModeLinearLight = 19,
    tovuZNTGroupBlendingModePinLight = 20,
    tovuZNTGroupBlendingModeVividLight = 21,
};
