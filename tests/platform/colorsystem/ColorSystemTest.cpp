/*
 * Runs the profile and transform calls on profiles that lcms2 builds in memory, so no profile has
 * to be installed. Bytes turns an lcms2 profile into its file form, Open hands that to the calls
 * under test, and Pair holds the resulting handles so that a failed assertion still releases them.
 * The listing test instead writes profiles into a temporary folder and directs the library there
 * with an override.
 */
#include "ColorSystem.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Takes over the profile and closes it, so callers can pass a newly created one directly. The
// first save has no buffer and only reports the size; the second fills the vector.
std::vector<std::uint8_t> Bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The record points into the caller's vector. Taking it by non-const reference keeps a temporary
// from being passed.
HPROFILE Open(std::vector<std::uint8_t>& bytes)
{
    const PROFILE record{PROFILE_MEMBUFFER, bytes.data(), static_cast<DWORD>(bytes.size())};
    return OpenColorProfileW(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

struct Pair
{
    HPROFILE in = nullptr, out = nullptr;
    HTRANSFORM transform = nullptr;
    ~Pair()
    {
        DeleteColorTransform(transform);
        CloseColorProfile(in);
        CloseColorProfile(out);
    }
};

} // namespace

// The other program is lcms2 itself, on the same profiles.
TEST(ColorSystem, TranslatesRgbRecordsAsLcms2Does)
{
    auto srgb = Bytes(cmsCreate_sRGBProfile());
    auto lab = Bytes(cmsCreateLab4Profile(nullptr));
    Pair pair;
    pair.in = Open(srgb);
    pair.out = Open(lab);
    ASSERT_TRUE(pair.in && pair.out);
    HPROFILE profiles[2] = {pair.in, pair.out};
    DWORD intents[2] = {1, 1};
    pair.transform = CreateMultiProfileTransform(profiles, 2, intents, 2, NORMAL_MODE, INDEX_DONT_CARE);
    ASSERT_TRUE(pair.transform);
    // Closing the profiles first must not harm the transform.
    CloseColorProfile(std::exchange(pair.in, nullptr));
    // The exchange leaves null in the pair, so its destructor does not close the same handle a
    // second time.
    CloseColorProfile(std::exchange(pair.out, nullptr));

    const COLOR red{{65535, 0, 0}};
    COLOR result{};
    ASSERT_TRUE(TranslateColors(pair.transform, &red, 1, COLOR_RGB, &result, COLOR_Lab));
    // L spreads 0 to 100 over 0 to 65535, so 35579 is about 54.3. For a and b a unit is 257 steps,
    // offset by 128: 53664 / 257 - 128 is about 80.8, and 50859 gives about 69.9. The tolerance of
    // 64 is a tenth of a unit of L and a quarter of one of a or b.
    EXPECT_NEAR(result.channel[0], 35579, 64);
    EXPECT_NEAR(result.channel[1], 53664, 64);
    EXPECT_NEAR(result.channel[2], 50859, 64);
    // The colour types must match the transform's own ends, RGB in and Lab out; a mismatch on
    // either side is refused.
    EXPECT_FALSE(TranslateColors(pair.transform, &red, 1, COLOR_CMYK, &result, COLOR_Lab));
    EXPECT_FALSE(TranslateColors(pair.transform, &red, 1, COLOR_RGB, &result, COLOR_XYZ));
}

TEST(ColorSystem, XyzWhiteReachesRgbWhite)
{
    auto xyz = Bytes(cmsCreateXYZProfile());
    auto srgb = Bytes(cmsCreate_sRGBProfile());
    Pair pair;
    pair.in = Open(xyz);
    pair.out = Open(srgb);
    HPROFILE profiles[2] = {pair.in, pair.out};
    DWORD intents[2] = {1, 1};
    pair.transform = CreateMultiProfileTransform(profiles, 2, intents, 2, PROOF_MODE | FAST_TRANSLATE, 0);
    ASSERT_TRUE(pair.transform);
    // In XYZ 1.0 is 32768, so 0.9642 * 32768 rounds to 31595.
    const COLOR d50{{31595, 32768, 27030}}; // 0.9642, 1.0, 0.8249
    COLOR rgb{};
    ASSERT_TRUE(TranslateColors(pair.transform, &d50, 1, COLOR_XYZ, &rgb, COLOR_RGB));
    // Allows each channel two 8-bit steps of 257 below full white, which means at least 65021.
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(rgb.channel[i], 65535 - 2 * 257) << i;
}

TEST(ColorSystem, RefusesWhatIsNotAProfile)
{
    // Longer than the 128-byte ICC header, so the content has to be rejected and not just the
    // length.
    std::vector<std::uint8_t> junk(200, 0x41);
    EXPECT_EQ(Open(junk), nullptr);
    const std::u16string missing = u"/nonexistent/none.icc";
    const PROFILE record{
        PROFILE_FILENAME, const_cast<char16_t*>(missing.c_str()), static_cast<DWORD>(missing.size() * 2)};
    EXPECT_EQ(OpenColorProfileW(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING), nullptr);
    EXPECT_TRUE(SelectCMM(0x57696E20));
    EXPECT_FALSE(SelectCMM(0x6C636D73));
}

TEST(ColorSystem, ListsProfilesOfOneDataSpaceBelowTheDirectory)
{
    const auto root = std::filesystem::temp_directory_path() / "znt-colorsystem-test";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "vendor");
    // The stream is a temporary that closes at the end of its statement, so each file is complete
    // before the listing reads it.
    const auto write = [&](const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    write(root / "one.icc", Bytes(cmsCreate_sRGBProfile()));
    write(root / "vendor" / "two.icm", Bytes(cmsCreate_sRGBProfile()));
    // A real profile, but of another data space, so the filter must drop it.
    write(root / "lab.icc", Bytes(cmsCreateLab4Profile(nullptr)));
    write(root / "notes.txt", std::vector<std::uint8_t>(64, 'x'));
    SetColorDirectoryOverride(root.c_str());

    ENUMTYPEW filter{};
    filter.dwSize = sizeof filter;
    filter.dwVersion = ENUM_TYPE_VERSION;
    filter.dwFields = ET_DATACOLORSPACE;
    filter.dwDataColorSpace = 0x52474220; // "RGB "
    DWORD size = 0, count = 0;
    // Without a buffer the call fails but still reports the size in bytes, which the second call
    // needs.
    EXPECT_FALSE(EnumColorProfilesW(nullptr, &filter, nullptr, &size, &count));
    std::vector<BYTE> buffer(size);
    ASSERT_TRUE(EnumColorProfilesW(nullptr, &filter, buffer.data(), &size, &count));
    EXPECT_EQ(count, 2u);
    const std::u16string list(reinterpret_cast<const char16_t*>(buffer.data()), size / 2);
    // Each name ends in a null and one more ends the list: 7 + 1 + 14 + 1 + 1 = 24. The length is
    // given because the string would otherwise stop at the first null.
    EXPECT_EQ(list, std::u16string(u"one.icc\0vendor/two.icm\0\0", 24));

    DWORD directorySize = 0;
    EXPECT_FALSE(GetColorDirectoryW(nullptr, nullptr, &directorySize));
    std::u16string directory(directorySize / 2, u'\0');
    ASSERT_TRUE(GetColorDirectoryW(nullptr, directory.data(), &directorySize));
    // The reported size includes the terminating null, hence the extra character.
    EXPECT_EQ(directory.size(), root.string().size() + 1);
    SetColorDirectoryOverride("");
    std::filesystem::remove_all(root);
}
