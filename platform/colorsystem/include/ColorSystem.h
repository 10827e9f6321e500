// The system colour service: profiles, multi-profile transforms and colour records.
//
// A small colour system on lcms2, in an lcms2 context of its own, with the calls and
// results that the library's system colour-management module relies on. Profiles
// open from files or memory; a transform outlives the profiles it was built from.
#pragma once

#include <ZNTBase.h>

#include <cstdint>

using HPROFILE = void*;
using HTRANSFORM = void*;
using COLORTYPE = std::int32_t;

inline constexpr COLORTYPE COLOR_GRAY = 1;
inline constexpr COLORTYPE COLOR_RGB = 2;
inline constexpr COLORTYPE COLOR_XYZ = 3;
inline constexpr COLORTYPE COLOR_Lab = 5;
inline constexpr COLORTYPE COLOR_CMYK = 7;

inline constexpr DWORD PROFILE_FILENAME = 1;
inline constexpr DWORD PROFILE_MEMBUFFER = 2;
inline constexpr DWORD PROFILE_READ = 1;
inline constexpr DWORD FILE_SHARE_READ = 1;
inline constexpr DWORD OPEN_EXISTING = 3;

// Transform modes: proof with fast translation, normal, best.
inline constexpr DWORD PROOF_MODE = 0x00000001;
inline constexpr DWORD NORMAL_MODE = 0x00000002;
inline constexpr DWORD BEST_MODE = 0x00000003;
inline constexpr DWORD FAST_TRANSLATE = 0x00040000;
inline constexpr DWORD INDEX_DONT_CARE = 0;

inline constexpr DWORD ENUM_TYPE_VERSION = 0x0300;
inline constexpr DWORD ET_DATACOLORSPACE = 0x00000040;

// A profile from a file (pProfileData is a NUL-terminated UTF-16 path, cbDataSize its
// length in bytes without the terminator) or from memory (the bytes themselves).
struct PROFILE
{
    DWORD dwType;
    void* pProfileData;
    DWORD cbDataSize;
};

// One colour: up to eight 16-bit channels from the start. RGB is red, green, blue;
// CMYK 0 is no ink; grey 0 is black; Lab and XYZ take the ICC 16-bit encodings.
struct COLOR
{
    std::uint16_t channel[8];
};
static_assert(sizeof(COLOR) == 16);

// Which installed profiles to list; only the data colour space is honoured.
struct ENUMTYPEW
{
    DWORD dwSize;
    DWORD dwVersion;
    DWORD dwFields;
    const WCHAR* pDeviceName;
    DWORD dwMediaType;
    DWORD dwDitheringMode;
    DWORD dwResolution[2];
    DWORD dwCMMType;
    DWORD dwClass;
    DWORD dwDataColorSpace;
    DWORD dwConnectionSpace;
    DWORD dwSignature;
    DWORD dwPlatform;
    DWORD dwProfileFlags;
    DWORD dwManufacturer;
    DWORD dwModel;
    DWORD dwAttributes[2];
    DWORD dwRenderingIntent;
    DWORD dwCreator;
    DWORD dwDeviceClass;
};
static_assert(sizeof(ENUMTYPEW) == 96);

// Null when the profile cannot be read.
HPROFILE OpenColorProfileW(const PROFILE* profile, DWORD access, DWORD share, DWORD creation);
BOOL CloseColorProfile(HPROFILE profile);

// Only the two-profile case is supported; intents[0] is used. Black-point
// compensation is never applied.
HTRANSFORM CreateMultiProfileTransform(
    HPROFILE* profiles, DWORD profileCount, DWORD* intents, DWORD intentCount, DWORD flags, DWORD preferredModule);
BOOL DeleteColorTransform(HTRANSFORM transform);

// Fails for colour types other than those of the transform's two profiles.
BOOL TranslateColors(
    HTRANSFORM transform, const COLOR* in, DWORD count, COLORTYPE inType, COLOR* out, COLORTYPE outType);

// The profiles below the colour directory (subfolders included) whose data colour
// space matches: NUL-separated names relative to the directory, ending in a double
// NUL. With a null or short buffer only *size (bytes) is set and FALSE answered.
BOOL EnumColorProfilesW(const WCHAR* machine, const ENUMTYPEW* filter, BYTE* buffer, DWORD* size, DWORD* count);

// The colour directory (the system's color/icc data folder, also when it does not
// exist); *size in bytes with the terminator. A null or short buffer only sets *size.
BOOL GetColorDirectoryW(const WCHAR* machine, WCHAR* buffer, DWORD* size);

// Only the system's own module "Win " can be selected.
BOOL SelectCMM(DWORD moduleId);

// Points the colour directory elsewhere (an empty text restores the default).
void SetColorDirectoryOverride(const char* utf8Path);
