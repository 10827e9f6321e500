// The recording-descriptor block that follows a recorded stream's version: the
// description of the canvas the recording was made for, so that a player can make a
// matching descriptor. A block written here is 161 fixed bytes, the u32 total data
// length and three data runs: the rendering, working and emulated-device colour
// spaces as ICC profile bytes.
//
// An empty run means "what colour management gives by itself": the default working
// space of the model, and the rendering space that follows from the working space.
// The writer leaves such spaces out, so a recording made with the default spaces has
// no colour-space data, and the reader derives them again.
#pragma once

#include "recording/RecordReader.h"
#include "recording/RecordWriter.h"

#include <ZNTDescriptors.h>

namespace ZNT::Recording {

inline constexpr std::uint32_t kDescriptorBlockLength = 161;

// E_INVALIDARG for a descriptor that is not one of the library's; one without recording
// settings stores the default caching. A space that is not an ICC space, or whose
// profile cannot be had, is written as an empty run.
HRESULT SaveDescriptorBlock(IZNTCanvasDescriptor* descriptor, RecordWriter& writer) noexcept;

// A new recording descriptor from the block, its colour spaces loaded from the data
// runs with the block's intents, rules and black-point compensations (stored as 0 or
// 1, as read). ZNT_E_INVALID_STREAM_DATA, with nothing handed out, for a size or
// resolution that is not finite and above 0, a size beyond 2^31 - 1, a negative size
// option, an unknown precision, caching type, intent, rule or quality, a flag other
// than 0 or 1, a limit value out of range, data runs longer than the total or than
// the bytes left, a profile that colour management refuses or whose model does not
// fit, or a block shorter than its own fields.
HRESULT LoadDescriptorBlock(IZNTEngine* engine, RecordReader& reader, IZNTCanvasDescriptor** descriptor) noexcept;

} // namespace ZNT::Recording
