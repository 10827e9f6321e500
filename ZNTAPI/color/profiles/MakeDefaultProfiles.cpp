// Writes the default colour profiles that colour management loads at start-up.
//
//     znt_make_default_profiles <folder>
//
// Every profile gets a description of its own and a fixed creation date, so that two
// builds write the same bytes: colour-space descriptors find profiles by their header.
// The CMYK profile is not made here; the build links an installed one beside these.
#include "color/ProfileBytes.h"

#include <lcms2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace ZntColor;

constexpr ProfileDate kBuildDate{2000, 1, 1, 0, 0, 0};

cmsHPROFILE MakeGray22()
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = gamma ? cmsCreateGrayProfile(cmsD50_xyY(), gamma) : nullptr;
    cmsFreeToneCurve(gamma);
    return profile;
}

// D65 white, the 1998 wide-gamut primaries and gamma 563/256.
cmsHPROFILE MakeWideGamutRgb()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = gamma ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr;
    cmsFreeToneCurve(gamma);
    return profile;
}

bool Write(const std::filesystem::path& folder, const char* name, cmsHPROFILE profile, const char* description)
{
    if (!profile) {
        std::fprintf(stderr, "cannot build %s\n", name);
        return false;
    }
    const bool described = WriteTextTag(profile, cmsSigProfileDescriptionTag, description)
        && WriteTextTag(profile, cmsSigCopyrightTag, "No copyright, use freely");
    auto bytes = described ? SaveProfileBytes(profile) : std::nullopt;
    cmsCloseProfile(profile);
    if (!bytes) {
        std::fprintf(stderr, "cannot save %s\n", name);
        return false;
    }
    SetCreationDate(*bytes, kBuildDate);
    StampProfileID(bytes->data(), static_cast<std::uint32_t>(bytes->size()));

    const std::filesystem::path temporary = folder / (std::string(name) + ".part");
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
            return false;
        }
    }
    std::filesystem::rename(temporary, folder / name);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    bool ok = Write(folder, "Lab2Lab.icm", cmsCreateLab4Profile(nullptr), "Lab identity, D50");
    ok &= Write(folder, "Xyz2Xyz.icm", cmsCreateXYZProfile(), "XYZ identity, D50");
    ok &= Write(folder, "sRGB Color Space Profile.icm", cmsCreate_sRGBProfile(), "sRGB IEC61966-2.1");
    ok &= Write(folder, "tovuGray22.icc", MakeGray22(), "Gray, gamma 2.2, D50");
    ok &= Write(folder, "AdobeRGB1998.icc", MakeWideGamutRgb(), "Wide-gamut RGB, 1998 primaries, gamma 2.2");
    return ok ? 0 : 1;
}
