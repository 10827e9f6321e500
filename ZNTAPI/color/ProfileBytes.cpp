/*
 * Turns an open lcms2 profile into bytes and edits the fixed 128-byte header in place.
 * SetCreationDate has to run before StampProfileID, because the digest covers the date. Both leave
 * a buffer shorter than the header untouched. Text tags go the other way: they are written to the
 * open profile before it is saved.
 */
#include "ProfileBytes.h"

#include <lcms2_plugin.h>

#include <cstring>

namespace ZntColor {
namespace {

constexpr std::size_t kFlagsOffset = 44, kIntentOffset = 64, kIdOffset = 84, kDateOffset = 24;
constexpr std::size_t kHeaderBytes = 128;

void PutBigEndian16(std::uint8_t* at, int value) noexcept
{
    // The year 2000 is 0x07D0 and is stored as 07 D0.
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

} // namespace

std::optional<std::vector<std::uint8_t>> SaveProfileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // The call without a buffer only asks for the size.
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size < kHeaderBytes)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

void SetCreationDate(std::vector<std::uint8_t>& profile, const ProfileDate& date) noexcept
{
    if (profile.size() < kHeaderBytes)
        return;
    const int fields[] = {date.year, date.month, date.day, date.hours, date.minutes, date.seconds};
    for (int i = 0; i < 6; ++i)
        PutBigEndian16(profile.data() + kDateOffset + 2 * i, fields[i]);
}

void StampProfileID(std::uint8_t* profile, std::uint32_t length) noexcept
{
    if (length < kHeaderBytes)
        return;
    // Flags and intent are set aside, then restored after the digest is taken.
    std::uint8_t flags[4], intent[4];
    std::memcpy(flags, profile + kFlagsOffset, 4);
    std::memcpy(intent, profile + kIntentOffset, 4);
    std::memset(profile + kFlagsOffset, 0, 4);
    std::memset(profile + kIntentOffset, 0, 4);
    std::memset(profile + kIdOffset, 0, 16);

    cmsProfileID digest{};
    // If no MD5 context can be had, the digest stays zero, which in ICC terms means that no ID was
    // computed. cmsMD5finish also frees the context.
    if (cmsHANDLE md5 = cmsMD5alloc(nullptr)) {
        cmsMD5add(md5, profile, length);
        cmsMD5finish(&digest, md5);
    }
    std::memcpy(profile + kFlagsOffset, flags, 4);
    std::memcpy(profile + kIntentOffset, intent, 4);
    std::memcpy(profile + kIdOffset, digest.ID8, 16);
}

bool WriteTextTag(cmsHPROFILE profile, cmsTagSignature tag, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (!mlu)
        return false;
    const bool written = cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    // The profile stores its own copy, so the text is freed on success and failure alike.
    cmsMLUfree(mlu);
    return written;
}

} // namespace ZntColor
