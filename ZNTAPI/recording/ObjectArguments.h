// Object arguments of records are written and read through the recording's file
// storage (FileStorage.h); this is what recorders need beside it.
#pragma once

#include <ZNTColor.h>

#include <vector>

namespace ZNT::Recording {

// The bytes a colour saves of itself inside a recording (IZNTFileItem::Save), and its
// colour-space type: two colours with equal bytes, type and space draw alike.
HRESULT ColorPayload(IZNTColor* color, std::vector<std::uint8_t>& payload, tovuZNTColorSpaceType& type) noexcept;

} // namespace ZNT::Recording
