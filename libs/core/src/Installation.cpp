/*
 * Tells the library where it is installed, which language the user has, and what the local-machine
 * registry holds. The folder comes from the loader, by way of the address of a function in this
 * module. The language comes from the locale environment variables, matched against a table. The
 * registry calls wrap Registry::Key in a heap-allocated handle and report Win32-style error codes
 * in place of exceptions.
 */
#include "KwCore/Installation.h"

#include <ZNTPlatform/Module.h>
#include <ZNTPlatform/Registry.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace TOVUSxS {

namespace {
// An address inside the library, for the loader to name its file.
void Anchor() { }
} // namespace

std::string GetCurrentInstallDir()
{
    return Platform::ModuleFolderOf(reinterpret_cast<const void*>(&Anchor));
}

std::string GetCurrentInstallResourcesDir()
{
    std::string folder = GetCurrentInstallDir();
    // An empty folder stays empty, so a failed lookup does not turn into the relative path
    // "resources/". The folder must already end in a slash, since none is added.
    return folder.empty() ? folder : folder + "resources/";
}

bool GetCurrentInstallation(Installation& installation)
{
    const std::string folder = GetCurrentInstallDir();
    installation = {};
    installation.folder = Kw::FromUtf8(folder);
    return !folder.empty();
}

bool InstallUsesVersionedRegKeys() noexcept
{
    return false;
}

} // namespace TOVUSxS

namespace TOVULocale {

namespace {

struct Language
{
    const char* code;
    std::uint16_t id;
};

constexpr Language kLanguages[] = {
    {"ar", 0x01},
    {"bg", 0x02},
    {"ca", 0x03},
    {"zh", 0x04},
    {"cs", 0x05},
    {"da", 0x06},
    {"de", 0x07},
    {"el", 0x08},
    {"en", 0x09},
    {"es", 0x0A},
    {"fi", 0x0B},
    {"fr", 0x0C},
    {"he", 0x0D},
    {"hu", 0x0E},
    {"is", 0x0F},
    {"it", 0x10},
    {"ja", 0x11},
    {"ko", 0x12},
    {"nl", 0x13},
    {"nb", 0x14},
    {"no", 0x14},
    {"pl", 0x15},
    {"pt", 0x16},
    {"ro", 0x18},
    {"ru", 0x19},
    {"hr", 0x1A},
    {"sk", 0x1B},
    {"sv", 0x1D},
    {"th", 0x1E},
    {"tr", 0x1F},
    {"uk", 0x22},
    {"hi", 0x39},
};

// The usual POSIX order of precedence. A variable that is set but empty is passed over.
const char* LocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return value;
    return "";
}

} // namespace

const void* LoadLocalizedRes(const void* module) noexcept
{
    return module;
}

// Matches a two-letter code that ends the name or is followed by '_' or '.': "de_DE.UTF-8" gives
// 0x07. Names such as "C" match no entry and fall back to English, 0x09. The third character is
// read only after two have matched, so short names are not overrun.
std::uint16_t GetLangID() noexcept
{
    const char* name = LocaleName();
    for (const auto& language : kLanguages)
        if (std::strncmp(name, language.code, 2) == 0 && (name[2] == 0 || name[2] == '_' || name[2] == '.'))
            return language.id;
    return 0x09;
}

// The sublanguage sits above the low ten bits: German, 0x07, gives 0x0407.
std::uint32_t GetLocale() noexcept
{
    // The default sublanguage (1) of the primary language.
    return static_cast<std::uint32_t>(1u << 10 | GetLangID());
}

} // namespace TOVULocale

namespace TOVU_HKLM {

struct KeyHandle
{
    Registry::Key key;
};

namespace {
constexpr LONG kSuccess = 0;
constexpr LONG kNotFound = 2;
constexpr LONG kInvalidParameter = 87;
constexpr LONG kMoreData = 234;
constexpr LONG kOutOfMemory = 14;
} // namespace

// On success the caller owns the handle and must pass it to XMLRegCloseKey. Whatever makes Open
// fail is reported as not found.
LONG XMLRegOpenKeyExW(const WCHAR* path, DWORD, HKEY* key) noexcept
{
    if (!key)
        return kInvalidParameter;
    *key = nullptr;
    try {
        auto handle = std::make_unique<KeyHandle>();
        if (FAILED(Registry::Key::Open(Registry::Root::LocalMachine, Kw::ViewOf(path), &handle->key)))
            return kNotFound;
        *key = handle.release();
        return kSuccess;
    } catch (...) {
        return kOutOfMemory;
    }
}

// To learn the size, call with null data, then again with a buffer of that many bytes. Text counts
// its terminator, so "abc" needs (3 + 1) * 2 = 8 bytes. Values that are not REG_SZ are returned as
// one DWORD.
LONG XMLRegQueryValueExW(HKEY key, const WCHAR* name, DWORD* type, BYTE* data, DWORD* size) noexcept
{
    if (!key)
        return kInvalidParameter;
    try {
        Registry::Value value;
        if (FAILED(key->key.QueryValue(Kw::ViewOf(name), &value)))
            return kNotFound;
        if (type)
            *type = value.type;
        const bool isText = value.type == Registry::REG_SZ;
        const std::size_t needed = isText ? (value.text.size() + 1) * sizeof(WCHAR) : sizeof(DWORD);
        // With neither data nor size, the call just tests for the value and reports its type.
        if (!size)
            return data ? kInvalidParameter : kSuccess;
        if (!data) {
            *size = static_cast<DWORD>(needed);
            return kSuccess;
        }
        // Nothing is copied in part: the caller gets the needed size and can retry.
        if (*size < needed) {
            *size = static_cast<DWORD>(needed);
            return kMoreData;
        }
        if (isText) {
            std::memcpy(data, value.text.c_str(), needed);
        } else {
            std::memcpy(data, &value.number, sizeof(DWORD));
        }
        *size = static_cast<DWORD>(needed);
        return kSuccess;
    } catch (...) {
        return kOutOfMemory;
    }
}

LONG XMLRegCloseKey(HKEY key) noexcept
{
    delete key;
    return kSuccess;
}

} // namespace TOVU_HKLM
