// Changes of precision and the conversions between RGB, HSV and HSL.
//
// Everything here is integer or double arithmetic fixed to the last bit: stored
// colours and recordings depend on it, so no step may be reordered or fused.
#pragma once

#include <ZNTColor.h>

#include <cstddef>
#include <cstdint>

namespace ZntColor {

constexpr std::uint16_t Widen(std::uint8_t byte) noexcept
{
    return static_cast<std::uint16_t>(byte * 257);
}

// Not exact rounding of w / 257 (128 gives 1, 32767 gives 128), but every byte
// widened and narrowed again comes back unchanged, and stored values rely on it.
constexpr std::uint8_t Narrow(std::uint16_t word) noexcept
{
    return static_cast<std::uint8_t>((word - (word >> 8) + 128) >> 8);
}

void Channels8To16(std::uint16_t* out, const std::uint8_t* in, std::size_t count) noexcept;
void Channels16To8(std::uint8_t* out, const std::uint16_t* in, std::size_t count) noexcept;

tovuHSVA RGBA16ToHSVA(const tovuRGBA16& rgb) noexcept;
tovuHSLA RGBA16ToHSLA(const tovuRGBA16& rgb) noexcept;
tovuRGBA16 HSVAToRGBA16(const tovuHSVA& hsv) noexcept;
tovuRGBA16 HSLAToRGBA16(const tovuHSLA& hsl) noexcept;

} // namespace ZntColor
