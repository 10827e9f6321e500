// Colours, paths and multipaths as object arguments of records. This library writes them
// uncached and sized: the tag, the colour's space type as type code, the u32 payload
// size and the object's own saved bytes, then (for colours) an empty reference list.
// A colour therefore travels without its colour space and is read back as a colour
// of the same type in the default space.
#pragma once

#include "recording/RecordReader.h"
#include "recording/RecordWriter.h"

#include <ZNTColor.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>

#include <vector>

namespace ZNT::Recording {

// The bytes of a colour argument's payload (IZNTFileItem::Save).
HRESULT ColorPayload(IZNTColor* color, std::vector<std::uint8_t>& payload, tovuZNTColorSpaceType& type) noexcept;
// A null colour is written as the null object argument.
void WriteColorArgument(RecordWriter& writer, IZNTColor* color) noexcept;
void WritePathArgument(RecordWriter& writer, IZNTPath* path) noexcept;
void WriteMultiPathArgument(RecordWriter& writer, IZNTMultiPath* multiPath) noexcept;

// A null object argument is E_UNEXPECTED, or, for a colour with allowNull, a null
// colour and S_OK.
HRESULT ReadColorArgument(IZNTEngine* engine, RecordReader& reader, IZNTColor** color, bool allowNull = false) noexcept;
HRESULT ReadPathArgument(IZNTEngine* engine, RecordReader& reader, IZNTPath** path) noexcept;
HRESULT ReadMultiPathArgument(IZNTEngine* engine, RecordReader& reader, IZNTMultiPath** multiPath) noexcept;

} // namespace ZNT::Recording
