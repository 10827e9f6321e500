// The recording-descriptor block that follows a recorded stream's version: the
// description of the canvas the recording was made for, so that a player can make a
// matching descriptor. A block written here is 161 fixed bytes, the u32 total data
// length and the data runs; this library writes no colour-space data (lengths 0).
#pragma once

#include "recording/RecordReader.h"
#include "recording/RecordWriter.h"

#include <ZNTDescriptors.h>

namespace ZNT::Recording {

inline constexpr std::uint32_t kDescriptorBlockLength = 161;

// E_INVALIDARG for a descriptor that is not one of the library's; one without recording
// settings stores the default caching.
HRESULT SaveDescriptorBlock(IZNTCanvasDescriptor* descriptor, RecordWriter& writer) noexcept;

// A new recording descriptor from the block. ZNT_E_INVALID_STREAM_DATA for a size
// or resolution that is not finite and above 0, a size beyond 2^31 - 1, a negative
// size option, an unknown precision or caching type, or a block shorter than its
// own fields.
HRESULT LoadDescriptorBlock(IZNTEngine* engine, RecordReader& reader, IZNTCanvasDescriptor** descriptor) noexcept;

} // namespace ZNT::Recording
