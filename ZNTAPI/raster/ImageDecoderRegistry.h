// The process's image decoders, found once at start-up through their component
// category, and the choice of a decoder for an image's bytes.
#pragma once

#include <ZNTComponent.h>

// Builds the registry from the decoder category; never fails (a decoder that
// misbehaves is left out and reported).
void InitializeImageDecoders();
// Empties the registry.
void UninitializeImageDecoders();

// The decoder (as IZNTImageDecoderType) that accepted the bytes at the stream's
// current position: first the one that succeeded most often lately, then those
// registered for typeKey (any case), then all others. The stream is put back at
// its position after every refusal. ZNT_E_NO_IMAGE_DECODER when none accepts.
HRESULT FindImageDecoder(const char16_t* typeKey, IStream* stream, ULONGLONG byteCount, IUnknown** decoder);
