// Identifiers as text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
#pragma once

#include <ZNTBase.h>

#include <string>
#include <string_view>

namespace Platform {

std::u16string GuidToString(const GUID& guid);
// Reads the braced form in either letter case; false for anything else.
bool GuidFromString(std::u16string_view text, GUID* guid);

} // namespace Platform
