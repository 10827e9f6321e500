// Saving lcms2 profiles into bytes, and the header fields that make them
// reproducible: a fixed creation date and the ICC profile ID.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace ZntColor {

struct ProfileDate
{
    int year, month, day, hours, minutes, seconds;
};

// The whole saved profile, or nothing when lcms2 refuses to save it.
std::optional<std::vector<std::uint8_t>> SaveProfileBytes(cmsHPROFILE profile);

// Writes the creation date (header offset 24, six big-endian u16).
void SetCreationDate(std::vector<std::uint8_t>& profile, const ProfileDate& date) noexcept;

// Writes the profile ID (bytes 84 to 99): the MD5 digest of the profile with its
// flags, rendering intent and ID zeroed, as the ICC defines it.
void StampProfileID(std::uint8_t* profile, std::uint32_t length) noexcept;

// Sets an ASCII text tag ("desc", "cprt") as an en-US multi-localised text.
bool WriteTextTag(cmsHPROFILE profile, cmsTagSignature tag, const char* text);

} // namespace ZntColor
