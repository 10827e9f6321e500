// New RGB colour spaces whose profiles exist only in memory: a matrix profile with
// another gamma, calibrated primaries with gammas, and tabulated tone curves.
//
// A new-gamma copy takes every text and date from its source and its gamma, so the
// same request gives byte-identical profiles, and colour management hands out the
// copy it made before.
#include "ColorManagement.h"
#include "ProfileBytes.h"

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

namespace ZntColor {
namespace {

// SetCreationDate writes this into each new-gamma copy, and the calibration date tag below holds
// the same moment. If either changed, new copies would no longer match the bytes of copies made
// earlier.
constexpr ProfileDate kCopyDate{2000, 2, 29, 8, 0, 0};

// Owns up to three curves and frees the ones that were built, so an early return after a partly
// failed build leaks nothing. Profiles keep their own copies of the curves, so the set may be
// destroyed once the profile exists.
struct CurveSet
{
    cmsToneCurve* curves[3] = {};
    ~CurveSet()
    {
        for (cmsToneCurve* curve : curves)
            if (curve)
                cmsFreeToneCurve(curve);
    }
    bool Complete() const noexcept { return curves[0] && curves[1] && curves[2]; }
};

bool WriteCalibrationDate(cmsHPROFILE profile, const std::tm& date)
{
    return cmsWriteTag(profile, cmsSigCalibrationDateTimeTag, &date);
}

// Makes a random version 4 GUID in braces, with upper-case hex digits.
std::string NewGuidText()
{
    std::random_device device;
    // Two draws from the device are packed into one 64-bit seed, and each byte below then takes
    // the low eight bits of one generator output.
    std::mt19937_64 random((std::uint64_t{device()} << 32) ^ device());
    std::uint8_t bytes[16];
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    // These two lines set the version nibble to 4 and the top two variant bits to binary 10. A
    // random 0xFF becomes 0x4F in byte 6 and 0xBF in byte 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    // The text takes 38 characters: 32 digits, four hyphens and two braces. With the terminator
    // that is 39, so it fits.
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
        bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11],
        bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// Builds the matrix profile shared by the calibrated and the tabulated requests. The curves stay
// with the caller, while the returned handle belongs to the caller and goes on to Complete, which
// closes it. Null means that nothing is left to close.
cmsHPROFILE BuildCalibratedRGBProfile(
    cmsToneCurve* const curves[3], const double x[3], const double y[3], double whiteX, double whiteY)
{
    cmsCIExyY white{whiteX, whiteY, 1.0};
    // Both coordinates must be negative to ask for the default white of 6504 K, as with (-1, -1).
    // If just one is negative, the pair is used as given.
    if (whiteX < 0 && whiteY < 0)
        cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries{{x[0], y[0], 1.0}, {x[1], y[1], 1.0}, {x[2], y[2], 1.0}};
    cmsToneCurve* table[3] = {curves[0], curves[1], curves[2]};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, table);
    if (!profile)
        return nullptr;
    // The fresh GUID and the current time make each profile built here distinct, even for equal
    // input, unlike a new-gamma copy, which is meant to repeat exactly.
    const std::string description = "Tovu Internal Cal " + NewGuidText();
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    if (!WriteTextTag(profile, cmsSigProfileDescriptionTag, description.c_str())
        || !WriteTextTag(profile, cmsSigCopyrightTag, "COPY_RIGHT") || !WriteCalibrationDate(profile, utc)) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    return profile;
}

// Saves, stamps the ID and loads the bytes as a registered colour space.
HRESULT Complete(cmsHPROFILE profile, const ProfileDate* date, IZNTICCColorSpace** result)
{
    // Complete takes over the profile handle and closes it whether or not the save worked, so
    // callers must not use or close it afterwards.
    auto bytes = SaveProfileBytes(profile);
    cmsCloseProfile(profile);
    if (!bytes) {
        ZNT_COLOR_ASSERT("cmsSaveProfileToMem failed.");
        return E_FAIL;
    }
    // Null, as passed for calibrated and tabulated profiles, keeps the creation date that lcms2
    // saved. A given date overwrites it and must do so before the ID is computed.
    if (date)
        SetCreationDate(*bytes, *date);
    StampProfileID(bytes->data(), static_cast<std::uint32_t>(bytes->size()));
    Kw::ComPtr<ZNTICCColorSpace> space;
    RETURN_IF_FAILED(LoadColorSpaceFromBytes(std::move(*bytes), space));
    // The result is handed over only after registration succeeds. On any failure it keeps the null
    // that the callers stored at their start.
    RETURN_IF_FAILED(ZNTColorManagement::Instance().RegisterColorSpace(space));
    *result = space.Detach();
    return S_OK;
}

bool ValidGamma(double gamma) noexcept
{
    // The finite test turns away NaN and infinity, which a plain sign test would not fully cover,
    // since infinity is greater than zero.
    return std::isfinite(gamma) && gamma > 0;
}

} // namespace

// Builds one pure power curve per channel and a profile around the given primaries and white. The
// result is nulled before the remaining checks, so a later failure never leaves a stale pointer
// with the caller.
HRESULT ZNTColorManagement::CreateCalibratedRGBColorSpace(
    double gamma[3], double primaryX[3], double primaryY[3], double whiteX, double whiteY, IZNTICCColorSpace** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    RETURN_IF_FAILED(CheckInitialized());
    if (!gamma || !primaryX || !primaryY)
        return E_POINTER;
    if (!ValidGamma(gamma[0]) || !ValidGamma(gamma[1]) || !ValidGamma(gamma[2])) {
        ZNT_COLOR_ASSERT("Gamma values must be positive.");
        return E_INVALIDARG;
    }
    return Kw::Guard([&]() -> HRESULT {
        // The lock is held until the lambda returns, so building, loading and registering the
        // space happen under a single hold.
        const ColorLock lock(ColorMutex());
        CurveSet set;
        for (int i = 0; i < 3; ++i)
            set.curves[i] = cmsBuildGamma(nullptr, gamma[i]);
        if (!set.Complete())
            return E_OUTOFMEMORY;
        cmsHPROFILE profile = BuildCalibratedRGBProfile(set.curves, primaryX, primaryY, whiteX, whiteY);
        if (!profile)
            return E_FAIL;
        return Complete(profile, nullptr, result);
    });
}

// Each table holds 16-bit output samples spread evenly over the input range, and the three may
// differ in length. With the samples 0, 16384 and 65535, a half-scale input gives about 16384.
HRESULT ZNTColorManagement::CreateColorSpaceNewToneCurves(unsigned short* tableR, LONG countR, unsigned short* tableG,
    LONG countG, unsigned short* tableB, LONG countB, double primaryX[3], double primaryY[3], double whiteX,
    double whiteY, IZNTICCColorSpace** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    RETURN_IF_FAILED(CheckInitialized());
    if (!tableR || !tableG || !tableB || !primaryX || !primaryY)
        return E_POINTER;
    // Two samples are the least that span a range. The test also stops negative counts, which the
    // casts to unsigned below would turn into huge ones.
    if (countR < 2 || countG < 2 || countB < 2)
        return E_INVALIDARG;
    return Kw::Guard([&]() -> HRESULT {
        const ColorLock lock(ColorMutex());
        CurveSet set;
        set.curves[0] = cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(countR), tableR);
        set.curves[1] = cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(countG), tableG);
        set.curves[2] = cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(countB), tableB);
        if (!set.Complete())
            return E_OUTOFMEMORY;
        cmsHPROFILE profile = BuildCalibratedRGBProfile(set.curves, primaryX, primaryY, whiteX, whiteY);
        if (!profile)
            return E_FAIL;
        return Complete(profile, nullptr, result);
    });
}

HRESULT ZNTColorManagement::CreateColorSpaceNewGamma(
    IZNTICCColorSpace* source, double gamma, IZNTICCColorSpace** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (!source)
        return E_POINTER;
    RETURN_IF_FAILED(CheckInitialized());
    if (!ValidGamma(gamma)) {
        ZNT_COLOR_ASSERT("Gamma values must be positive.");
        return E_INVALIDARG;
    }
    auto* object = ZNTColorSpace::FromInterface(source);
    // The kind has to be checked before the static_cast, which does no check of its own.
    if (!object || object->GetKind() != ZNTColorSpace::Kind::ICC)
        return E_INVALIDARG;
    auto& icc = *static_cast<ZNTICCColorSpace*>(object);
    if (!icc.matrixProfile) {
        ZNT_COLOR_ASSERT("Can only modify matrix profiles.");
        return ZNT_E_INVALID_OPERATION;
    }
    return Kw::Guard([&]() -> HRESULT {
        const ColorLock lock(ColorMutex());
        std::vector<std::uint8_t> bytes;
        RETURN_IF_FAILED(ReadProfileBytes(icc, bytes));
        cmsHPROFILE original = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        if (!original)
            return ZNT_E_INVALID_COLOR_PROFILE;

        // This white and these primaries only get cmsCreateRGBProfile to build a complete matrix
        // profile. The tag copy below replaces them with the source's values, and a tag that can't
        // be read from the source keeps what was created here.
        cmsCIExyY white;
        cmsWhitePointFromTemp(&white, 6504);
        const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
        if (!curve) {
            cmsCloseProfile(original);
            return E_OUTOFMEMORY;
        }
        // One curve serves all three channels. It can be freed right after the profile is created,
        // because the profile holds its own copies.
        cmsToneCurve* curves[3] = {curve, curve, curve};
        cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsFreeToneCurve(curve);
        if (!profile) {
            cmsCloseProfile(original);
            return E_FAIL;
        }
        // Keep the source's white point and colorants; only the curves change.
        for (const cmsTagSignature tag : {cmsSigMediaWhitePointTag, cmsSigRedColorantTag, cmsSigGreenColorantTag,
                 cmsSigBlueColorantTag, cmsSigChromaticAdaptationTag})
            if (const void* data = cmsReadTag(original, tag))
                cmsWriteTag(profile, tag, data);

        // Twelve values of four hex digits each, plus the terminator, make 49 characters. Every
        // snprintf ends its group with a null that the next group overwrites.
        char hex[49] = {};
        for (int i = 0; i < 12; ++i) {
            // Scales by 16384 and rounds, so 1.0 becomes 4000 and 0.5 becomes 2000 in hex. A
            // negative value wraps into the upper half of the 16-bit range.
            const auto word = static_cast<std::uint16_t>(static_cast<std::int64_t>(icc.colorants[i] * 16384 + 0.5));
            std::snprintf(hex + 4 * i, 5, "%04x", word);
        }
        std::tm created{};
        cmsGetHeaderCreationDateTime(original, &created);
        // The source has to stay open until here, because cmsReadTag returns pointers into data
        // that the open profile owns.
        cmsCloseProfile(original);
        char description[160];
        // The name carries the colorants, the source's own creation date and the gamma, so it
        // depends on nothing but the request. A source created on 7 May 2003 at 10:20:30 with
        // gamma 1.8 ends in "5/07/2003 10:20:30} 1.8".
        std::snprintf(description, sizeof description, "Tovu Internal{%s, %d/%02d/%02d %02d:%02d:%02d} %g", hex,
            created.tm_mon + 1, created.tm_mday, created.tm_year + 1900, created.tm_hour, created.tm_min,
            created.tm_sec, static_cast<double>(static_cast<float>(gamma)));
        // A tm counts years from 1900 and months from 0, so 100 and 1 mean February 2000.
        std::tm calibration{};
        calibration.tm_year = 100, calibration.tm_mon = 1, calibration.tm_mday = 29, calibration.tm_hour = 8;
        if (!WriteTextTag(profile, cmsSigProfileDescriptionTag, description)
            || !WriteTextTag(profile, cmsSigCopyrightTag, "private") || !WriteCalibrationDate(profile, calibration)) {
            cmsCloseProfile(profile);
            return E_FAIL;
        }
        return Complete(profile, &kCopyDate, result);
    });
}

} // namespace ZntColor
