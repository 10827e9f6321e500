// Registry paths of the library. Paths under the vendor's software key are rewritten
// for side-by-side installations; every other path is used as it is.
#pragma once

#include <ZNTBase.h>

#include <string>
#include <string_view>

// The per-user settings key, which holds "FontFallback".
inline constexpr std::u16string_view kSettingsKey = u"Software\\TOVU\\Settings";

// Writes the mapped path; true when it differs from path (a path under the vendor's
// key, in any letter case, of an installation with a suffix of its own).
bool MapRegistryPath(std::u16string_view path, std::u16string* mapped);
