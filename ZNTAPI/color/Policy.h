// The policies, their descriptors, the policy collection and the settings.
#pragma once

#include <ZNTColor.h>

namespace ZntColor {

HRESULT CreatePolicy(IZNTColorManagementPolicy** policy) noexcept;
HRESULT CreatePolicyDescriptor(IZNTColorManagementPolicyDescriptor** descriptor) noexcept;
HRESULT CreateSettings(IZNTColorManagementSettings** settings) noexcept;
// Rule by colour model, relative colorimetric, compensation on; sRGB, SWOP, grey.
HRESULT BuildWebPublishingPolicy(IZNTColorManagementPolicy** policy) noexcept;

// The process-wide collection; ZNT_E_NOT_INITIALIZED before start-up and after shut-down.
HRESULT GetPolicyCollection(IZNTColorManagementPolicyCollection** collection) noexcept;
// Called by colour-management shut-down: the standard entries are built again on next use.
void ClearPolicyCollection() noexcept;

} // namespace ZntColor
