// The class-table creator of the font embedder, apart from the embedder's own header
// so that the frame does not need the writers beneath it.
#pragma once

#include <ZNTBase.h>

// A new embedder, for the class table.
HRESULT CreateEmbedFontObject(IUnknown* outer, REFIID riid, void** object) noexcept;
