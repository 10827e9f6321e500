// Objects inside streams: a class identifier (zeros for none) and the object's own
// persisted form; and the colour-space record that colours and policies embed.
#pragma once

#include "ColorCommon.h"

#include <KwCore/ComPtr.h>

namespace ZntColor {

// Like the framework's object records, but colour classes and policies are made here,
// so that records read without the class table (and without a library running).
HRESULT SaveObject(IUnknown* object, IStream* stream, bool clearDirty) noexcept;
// Reads an object of one of the library's persistable colour classes.
HRESULT LoadObject(IStream* stream, REFIID riid, void** object) noexcept;

// A record that reads back as the same registered object: 0 none, 1 a default space
// by type, 2 profile bytes, 3 a spot with its definition, 4 the placeholder spot.
HRESULT SaveColorSpace(IStream* stream, IZNTColorSpace* space, int nesting = 0) noexcept;
HRESULT LoadColorSpace(IStream* stream, bool substitute, IZNTColorSpace** space, int nesting = 0) noexcept;

} // namespace ZntColor
