// Where the library is installed, the user's language, and read access to the
// machine's settings.
//
// The installation is the folder of the library's own file (found through the dynamic
// loader), so an uninstalled build tree works the same way. Side-by-side installations
// do not exist here: the installation texts are empty, and a registry path maps to itself.
#pragma once

#include "KwCore/Strings.h"

#include <ZNTBase.h>

#include <string>

namespace TOVUSxS {

struct Installation
{
    Kw::String name; // empty
    Kw::String version; // empty
    Kw::String folder; // the installation folder, ending in "/"
};

// Fills installation; false when the library's folder is unknown.
bool GetCurrentInstallation(Installation& installation);
// Whether registry keys carry the installation's version; false here.
bool InstallUsesVersionedRegKeys() noexcept;
// The folder of the library's file, ending in "/"; empty when unknown.
std::string GetCurrentInstallDir();
// The resources folder of the installation ("<folder>resources/"), ending in "/".
std::string GetCurrentInstallResourcesDir();

} // namespace TOVUSxS

namespace TOVULocale {

// The module of the localised resources: the library's own (resource strings are
// compiled in). module is handed back.
const void* LoadLocalizedRes(const void* module) noexcept;
// The user's primary language number (Windows numbering: 9 English, 7 German, ...),
// from LC_ALL / LC_MESSAGES / LANG; 9 when unknown.
std::uint16_t GetLangID() noexcept;
// The user's locale identifier (language in the low 10 bits, sublanguage above).
std::uint32_t GetLocale() noexcept;

} // namespace TOVULocale

// Versioned read access to HKEY_LOCAL_MACHINE, in the form the colour code asks it.
namespace TOVU_HKLM {

struct KeyHandle;
using HKEY = KeyHandle*;

inline constexpr DWORD KEY_READ = 0x20019;

// Opens path (mapped for side-by-side installations) below HKEY_LOCAL_MACHINE.
// Statuses are the system's error numbers: 0 success, 2 not found.
LONG XMLRegOpenKeyExW(const WCHAR* path, DWORD access, HKEY* key) noexcept;
// data null asks for the size (in bytes, with the terminating NUL for REG_SZ); a
// buffer that is too small answers 234 (more data) and the size needed.
LONG XMLRegQueryValueExW(HKEY key, const WCHAR* name, DWORD* type, BYTE* data, DWORD* size) noexcept;
LONG XMLRegCloseKey(HKEY key) noexcept;

} // namespace TOVU_HKLM
