// What the rest of the library reaches of colour management: its start and stop in
// the graphics lifetime, the singleton, colour creation and the class objects of the
// colour classes.
#pragma once

#include <ZNTColor.h>

namespace ZntColor {

// Starts colour management. When it cannot (a default profile is missing), the user
// is warned with resource string 107 and the process ends with status 255.
void StartColorManagement() noexcept;
void StopColorManagement() noexcept;

// The process's colour management; guarded methods fail outside the lifetime.
IZNTColorManagement* ColorManagementInterface() noexcept;

// A new colour of the model; E_FAIL outside 1 to 8.
HRESULT CreateColor(tovuZNTColorSpaceType type, REFIID riid, void** color) noexcept;

HRESULT CreateColorMap(REFIID riid, void** object) noexcept;
HRESULT CreateColorSpaceLoader(REFIID riid, void** object) noexcept;

// A class object (one reference) for a creatable colour class: the eight colours and
// the policy and its descriptor, the colour map, the colour-space loader, and the two
// singletons (colour management and the policy collection); null for any other class.
IClassFactory* NewColorClassObject(REFCLSID classId) noexcept;

} // namespace ZntColor
