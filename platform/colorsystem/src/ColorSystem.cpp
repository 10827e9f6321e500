/*
 * Backs the opaque profile and transform handles with small heap records that pair an lcms2 handle
 * with its colour type. Opening a profile fixes its type, building a transform turns the two types
 * into lcms2 pixel formats, and translation runs only for that same pair. The listing and
 * directory calls both start from the current colour directory, a string behind a mutex, and both
 * report the size needed before they test the buffer. Handles are cast without a check, so each
 * must come from the matching call here and is dead once closed or deleted.
 */
#include "ColorSystem.h"

#include <ZNTPlatform/Utf8.h>
#include <lcms2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr char kDefaultColorDirectory[] = "/usr/share/color/icc";
constexpr DWORD kWindowsModule = 0x57696E20; // "Win "

// Created on the first call, which static initialisation makes thread-safe, and kept from then on,
// so every profile and transform shares one context that outlives them.
cmsContext Context()
{
    // Our own context: the library's lcms2 plug-ins and error handler never reach here.
    static const cmsContext context = cmsCreateContext(nullptr, nullptr);
    return context;
}

std::mutex g_directoryMutex;
std::string g_directoryOverride;

std::string ColorDirectory()
{
    // The lock covers the copy as well, so the caller's string is unaffected by a later override.
    const std::lock_guard lock(g_directoryMutex);
    return g_directoryOverride.empty() ? std::string(kDefaultColorDirectory) : g_directoryOverride;
}

struct Profile
{
    cmsHPROFILE handle;
    COLORTYPE type;
};

// Holds copies of the two types, not pointers to the Profile records, so closing a profile leaves
// nothing dangling here.
struct Transform
{
    cmsHTRANSFORM handle;
    COLORTYPE inType;
    COLORTYPE outType;
};

// Answers 0 for a data space without a COLOR layout; OpenColorProfileW refuses such a profile.
COLORTYPE TypeOf(cmsColorSpaceSignature space)
{
    switch (space) {
    case cmsSigRgbData:
        return COLOR_RGB;
    case cmsSigCmykData:
        return COLOR_CMYK;
    case cmsSigGrayData:
        return COLOR_GRAY;
    case cmsSigLabData:
        return COLOR_Lab;
    case cmsSigXYZData:
        return COLOR_XYZ;
    default:
        return 0;
    }
}

// A COLOR record as an lcms2 format: the colour channels, then padding to 16 bytes.
cmsUInt32Number RecordFormat(COLORTYPE type)
{
    const auto format = [](int space, int channels) {
        // Colour and extra channels always add up to 8: RGB is 3 + 5, CMYK 4 + 4, at two bytes
        // each. That gives the 16-byte stride of COLOR, so lcms2 can walk an array of records
        // directly.
        return static_cast<cmsUInt32Number>(
            COLORSPACE_SH(space) | CHANNELS_SH(channels) | BYTES_SH(2) | EXTRA_SH(8 - channels));
    };
    switch (type) {
    case COLOR_RGB:
        return format(PT_RGB, 3);
    case COLOR_CMYK:
        return format(PT_CMYK, 4);
    case COLOR_GRAY:
        return format(PT_GRAY, 1);
    case COLOR_Lab:
        return format(PT_Lab, 3);
    case COLOR_XYZ:
        return format(PT_XYZ, 3);
    default:
        return 0;
    }
}

// Reads just the first 40 bytes, enough for the data colour space at offset 16 and the signature
// at 36. A shorter or unreadable file is no match.
bool MatchesDataSpace(const std::filesystem::path& file, DWORD dataSpace)
{
    std::ifstream stream(file, std::ios::binary);
    unsigned char header[40];
    if (!stream.read(reinterpret_cast<char*>(header), sizeof header))
        return false;
    const auto word = [&](int at) {
        // ICC numbers are big-endian: the bytes 'R', 'G', 'B', ' ' give 0x52474220. Widening to
        // DWORD first keeps the shift by 24 unsigned.
        return DWORD{header[at]} << 24 | DWORD{header[at + 1]} << 16 | DWORD{header[at + 2]} << 8 | header[at + 3];
    };
    return word(36) == 0x61637370 /* "acsp" */ && word(16) == dataSpace;
}

} // namespace

HPROFILE OpenColorProfileW(const PROFILE* profile, DWORD access, DWORD, DWORD)
{
    if (!profile || !profile->pProfileData || !(access & PROFILE_READ))
        return nullptr;
    cmsHPROFILE handle = nullptr;
    if (profile->dwType == PROFILE_MEMBUFFER) {
        handle = cmsOpenProfileFromMemTHR(Context(), profile->pProfileData, profile->cbDataSize);
    } else if (profile->dwType == PROFILE_FILENAME) {
        const auto* path = static_cast<const WCHAR*>(profile->pProfileData);
        // cbDataSize counts bytes, so it is divided into UTF-16 units; the copy does not rely on a
        // terminator.
        const std::u16string given(path, path + profile->cbDataSize / sizeof(WCHAR));
        handle = cmsOpenProfileFromFileTHR(Context(), Platform::ToUtf8(given).c_str(), "r");
    }
    // Also reached with null when dwType is neither of the two known kinds.
    if (!handle)
        return nullptr;
    const COLORTYPE type = TypeOf(cmsGetColorSpace(handle));
    if (!type) {
        cmsCloseProfile(handle);
        return nullptr;
    }
    return new (std::nothrow) Profile{handle, type};
}

BOOL CloseColorProfile(HPROFILE profile)
{
    if (!profile)
        return FALSE;
    const std::unique_ptr<Profile> owned(static_cast<Profile*>(profile));
    // The lcms2 handle is closed while the record still exists; the record itself goes when owned
    // leaves scope.
    cmsCloseProfile(owned->handle);
    return TRUE;
}

HTRANSFORM CreateMultiProfileTransform(
    HPROFILE* profiles, DWORD profileCount, DWORD* intents, DWORD intentCount, DWORD flags, DWORD)
{
    if (!profiles || profileCount != 2 || !profiles[0] || !profiles[1] || !intents || intentCount == 0)
        return nullptr;
    const auto* in = static_cast<const Profile*>(profiles[0]);
    const auto* out = static_cast<const Profile*>(profiles[1]);
    // Intents 0 to 3 pass through unchanged; anything larger becomes relative colorimetric.
    const DWORD intent = intents[0] <= 3 ? intents[0] : INTENT_RELATIVE_COLORIMETRIC;

    cmsUInt32Number engineFlags = 0;
    // The mode sits in the low 16 bits. PROOF_MODE with FAST_TRANSLATE is 0x00040001, and the mask
    // leaves 1; without it that combination would fall to the default case.
    switch (flags & 0xFFFF) {
    case PROOF_MODE:
        engineFlags = cmsFLAGS_LOWRESPRECALC;
        break;
    case BEST_MODE:
        engineFlags = cmsFLAGS_NOOPTIMIZE;
        break;
    default:
        break;
    }
    // The optimised pipeline is too coarse for PCS input: XYZ white would come out as
    // sRGB (250, 253, 253).
    if (in->type == COLOR_Lab || in->type == COLOR_XYZ)
        engineFlags |= cmsFLAGS_NOOPTIMIZE;

    cmsHTRANSFORM handle = cmsCreateTransformTHR(Context(), in->handle, RecordFormat(in->type), out->handle,
        RecordFormat(out->type), intent, engineFlags | cmsFLAGS_NOCACHE);
    if (!handle)
        return nullptr;
    auto* transform = new (std::nothrow) Transform{handle, in->type, out->type};
    if (!transform)
        cmsDeleteTransform(handle);
    return transform;
}

BOOL DeleteColorTransform(HTRANSFORM transform)
{
    if (!transform)
        return FALSE;
    const std::unique_ptr<Transform> owned(static_cast<Transform*>(transform));
    cmsDeleteTransform(owned->handle);
    return TRUE;
}

BOOL TranslateColors(
    HTRANSFORM transform, const COLOR* in, DWORD count, COLORTYPE inType, COLOR* out, COLORTYPE outType)
{
    const auto* t = static_cast<const Transform*>(transform);
    // The pixel formats were fixed when the transform was built, so other types would make lcms2
    // misread the records.
    if (!t || !in || !out || inType != t->inType || outType != t->outType)
        return FALSE;
    cmsDoTransform(t->handle, in, out, count);
    return TRUE;
}

BOOL EnumColorProfilesW(const WCHAR*, const ENUMTYPEW* filter, BYTE* buffer, DWORD* size, DWORD* count)
{
    if (!filter || !size || filter->dwSize < sizeof(ENUMTYPEW))
        return FALSE;
    const std::filesystem::path root = ColorDirectory();
    std::vector<std::u16string> names;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        // Files are opened only when the filter asks for a data colour space.
        if ((filter->dwFields & ET_DATACOLORSPACE) && !MatchesDataSpace(it->path(), filter->dwDataColorSpace))
            continue;
        names.push_back(Platform::FromUtf8(std::filesystem::relative(it->path(), root, error).string()));
    }
    // Directory iteration has no defined order; sorting makes the list repeatable.
    std::sort(names.begin(), names.end());

    std::u16string list;
    for (const auto& name : names)
        list += name + u'\0';
    // Each name already carries its own NUL, and this one closes the list. "a.icc" and "b.icc"
    // take 6 + 6 + 1 units, 26 bytes; with no names the list is a single NUL.
    list += u'\0';
    const DWORD needed = static_cast<DWORD>(list.size() * sizeof(WCHAR));
    // The capacity must be read before *size is overwritten with the size needed, or the test
    // below would always pass.
    const DWORD capacity = *size;
    *size = needed;
    if (count)
        *count = static_cast<DWORD>(names.size());
    if (!buffer || capacity < needed)
        return FALSE;
    std::copy_n(reinterpret_cast<const BYTE*>(list.data()), needed, buffer);
    return TRUE;
}

BOOL GetColorDirectoryW(const WCHAR*, WCHAR* buffer, DWORD* size)
{
    if (!size)
        return FALSE;
    const std::u16string directory = Platform::FromUtf8(ColorDirectory());
    // The default directory has 20 characters, so it needs (20 + 1) * 2 = 42 bytes.
    const DWORD needed = static_cast<DWORD>((directory.size() + 1) * sizeof(WCHAR));
    const DWORD capacity = *size;
    *size = needed;
    if (!buffer || capacity < needed)
        return FALSE;
    std::copy_n(directory.c_str(), directory.size() + 1, buffer);
    return TRUE;
}

BOOL SelectCMM(DWORD moduleId)
{
    return moduleId == kWindowsModule ? TRUE : FALSE;
}

void SetColorDirectoryOverride(const char* utf8Path)
{
    const std::lock_guard lock(g_directoryMutex);
    // Null is stored as an empty string, which ColorDirectory takes as no override.
    g_directoryOverride = utf8Path ? utf8Path : "";
}
