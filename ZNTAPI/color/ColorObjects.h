// Creation of the library's colour objects, by model and by class identifier.
#pragma once

#include <ZNTColor.h>

namespace ZntColor {

// A new colour of the model in its construction state; E_FAIL outside 1 to 8.
HRESULT CreateColorObject(tovuZNTColorSpaceType type, IZNTColor** color) noexcept;
// A new colour of one of the eight colour classes, asked for riid.
HRESULT CreateColorByClassId(REFCLSID classId, REFIID riid, void** object) noexcept;

} // namespace ZntColor
