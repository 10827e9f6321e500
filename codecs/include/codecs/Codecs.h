// The image decoders (PNG, JPEG, internal raster) and the PNG encoder.
#pragma once

#include <ZNTBase.h>

namespace codecs {

// A new PNG encoder answering riid (IZNTRasterEncoder, IZNTPngEncoder).
HRESULT CreatePngEncoder(REFIID riid, void** object);

// A new decoder of the class classId (CLSID_ZNTPngDecoder, CLSID_ZNTJpegDecoder,
// CLSID_ZNTZntbDecoder); CLASS_E_CLASSNOTAVAILABLE for any other class.
HRESULT CreateImageDecoder(REFCLSID classId, REFIID riid, void** object);

// The decoder classes, in the order a search tries them.
struct DecoderClass
{
    const CLSID* classId;
    const char16_t* name;
};
extern const DecoderClass kDecoderClasses[3];

} // namespace codecs

namespace codecs {

// Adds the class objects of the decoders (under CATID_ZNTImageDecoders) and of the
// PNG encoder to the run-time class table. Registering twice replaces the classes.
HRESULT RegisterCodecClasses();
// Takes every class that RegisterCodecClasses added out of the run-time table again.
void RevokeCodecClasses() noexcept;

} // namespace codecs
