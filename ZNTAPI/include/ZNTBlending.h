#pragma once
// Blending modes of the canvas, blending modes of isolated groups and the compose functions
// of the rasterizer. The numbers are stored in recordings: never renumber a member.

#include <cstdint>

// What the rasterizer computes when a source meets the backdrop. Every result is mixed with
// the backdrop by the coverage of the pixel, copy included. Separable functions and the
// non-separable ones (hue to luminosity) follow the usual compositing formulas on
// premultiplied colour; CMYK and spot inks are blended on their complement (the amount of
// paper left), so they read as the RGB formulas.
enum enumComposeFunc : std::uint32_t
{
    ComposeFuncCopy = 0, // the source replaces the backdrop
    ComposeFuncOver = 1, // source over backdrop
    ComposeFuncMultiply = 2,
    ComposeFuncScreen = 3,
    ComposeFuncOverlay = 4,
    ComposeFuncDarken = 5,
    ComposeFuncLighten = 6,
    ComposeFuncColorDodge = 7,
    ComposeFuncColorBurn = 8,
    ComposeFuncHardLight = 9,
    ComposeFuncSoftLight = 10,
    ComposeFuncDifference = 11,
    ComposeFuncExclusion = 12,
    ComposeFuncHue = 13,
    ComposeFuncSaturation = 14,
    ComposeFuncColor = 15,
    ComposeFuncLuminosity = 16,
    ComposeFuncAdd = 17, // sum of the premultiplied values, limited to full
    ComposeFuncLinearBurn = 18,
    ComposeFuncLinearLight = 19,
    ComposeFuncPinLight = 20,
    ComposeFuncVividLight = 21,
    ComposeFuncErase = 22, // the source's alpha removes the backdrop
    ComposeFuncXor = 23, // each shows where the other is absent
    ComposeFuncCount = 24,
};

// Blending mode of drawing on a canvas (the current data's blending mode).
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

// Blending mode with which an isolated group is composed into its parent.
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
