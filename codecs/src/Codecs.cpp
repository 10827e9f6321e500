/*
 * Maps a decoder's class id to the format description that serves it and leaves building the
 * object to CreateDecoder.
 */
#include "codecs/Codecs.h"

#include "DecodedRaster.h"

#include <ZNTIdentifiers.h>

namespace codecs {

const DecoderClass kDecoderClasses[3] = {
    {&CLSID_ZNTZntbDecoder, u"ZNTZntbDecoder"},
    {&CLSID_ZNTPngDecoder, u"ZNTPngDecoder"},
    {&CLSID_ZNTJpegDecoder, u"ZNTJpegDecoder"},
};

HRESULT CreateImageDecoder(REFCLSID classId, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Listed by address, because the decoder keeps a reference to the format it is given.
    for (const DecoderFormat* format : {&kZntbFormat, &kPngFormat, &kJpegFormat})
        if (format->classId == classId)
            return CreateDecoder(*format, riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace codecs
