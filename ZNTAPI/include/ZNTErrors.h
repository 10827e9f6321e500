// ZNTAPI: the library's own status codes (tovuZNTErrorCode).
//
// Facility 4 with the customer bit set: failures read 0xA004xxxx, successes 0x2004xxxx.
// Groups of the low 16 bits: 0x02xx general, 0x022x rasteriser, 0x024x fonts,
// 0x02Cx colour spaces, 0x03xx images and versions, 0x12xx recorded streams.
#pragma once

#include "ZNTBase.h"

// Unscoped on purpose: a code converts to HRESULT wherever a method returns one.
enum tovuZNTErrorCode : HRESULT
{
    ZNT_E_GEOMETRY_OPERATION_FAILED = static_cast<HRESULT>(0xA0040200u),
    ZNT_E_UNSUPPORTED_CANVAS_TYPE = static_cast<HRESULT>(0xA0040201u),
    ZNT_E_VALUE_OUT_OF_RANGE = static_cast<HRESULT>(0xA0040202u),
    ZNT_E_ENGINE_MISMATCH = static_cast<HRESULT>(0xA0040204u),
    ZNT_E_BRACKET_NOT_OPEN = static_cast<HRESULT>(0xA0040205u),
    ZNT_E_PATH_HAS_CURVES = static_cast<HRESULT>(0xA0040206u),
    ZNT_E_CANCELED = static_cast<HRESULT>(0xA0040207u),
    ZNT_E_MALFORMED_ARGUMENT = static_cast<HRESULT>(0xA0040208u),
    ZNT_E_EMPTY_FILE_NAME = static_cast<HRESULT>(0xA0040209u),
    ZNT_E_INCOMPATIBLE_IMAGE = static_cast<HRESULT>(0xA004020Au),
    ZNT_E_INVALID_GEOMETRY = static_cast<HRESULT>(0xA004020Bu),
    ZNT_E_IMAGE_HAS_NO_DATA = static_cast<HRESULT>(0xA004020Cu),
    ZNT_E_PATH_IS_LINEAR = static_cast<HRESULT>(0xA004020Du),
    ZNT_E_INVALID_STREAM_DATA = static_cast<HRESULT>(0xA004020Eu),
    ZNT_E_NOT_INITIALIZED = static_cast<HRESULT>(0xA004020Fu),
    ZNT_E_INVALID_OPERATION = static_cast<HRESULT>(0xA0040210u),
    ZNT_E_INVALID_COLOR_PROFILE = static_cast<HRESULT>(0xA0040211u),
    ZNT_E_TRIANGLE_RENDERING_FAILED = static_cast<HRESULT>(0xA0040220u),
    ZNT_E_LINE_RENDERING_FAILED = static_cast<HRESULT>(0xA0040221u),
    ZNT_E_CLIP_RENDERING_FAILED = static_cast<HRESULT>(0xA0040222u),
    ZNT_E_TEXTURE_CREATION_FAILED = static_cast<HRESULT>(0xA0040223u),
    ZNT_E_FONT_NOT_AVAILABLE = static_cast<HRESULT>(0xA0040240u),
    ZNT_E_NO_TEXT_OBJECT = static_cast<HRESULT>(0xA0040242u),
    ZNT_E_FONT_FILE_NOT_FOUND = static_cast<HRESULT>(0xA0040244u),
    ZNT_E_FONT_ENCODING_FAILED = static_cast<HRESULT>(0xA0040245u),
    ZNT_E_FONT_DATA_UNAVAILABLE = static_cast<HRESULT>(0xA0040246u),
    ZNT_E_FONT_CONVERSION_NOT_SUPPORTED = static_cast<HRESULT>(0xA0040247u),
    ZNT_E_NOTHING_TO_EMBED = static_cast<HRESULT>(0xA0040248u),
    ZNT_E_COLOR_SPACE_NOT_FOUND = static_cast<HRESULT>(0xA00402CAu),
    ZNT_E_INVALID_COLOR_SPACE = static_cast<HRESULT>(0xA00402CCu),
    ZNT_E_NO_IMAGE_DECODER = static_cast<HRESULT>(0xA0040300u),
    ZNT_E_UNSUPPORTED_VERSION = static_cast<HRESULT>(0xA0040301u),
    ZNT_E_INVALID_RECORDED_FILE = static_cast<HRESULT>(0xA0041200u),
    ZNT_S_RASTER_CANVAS = static_cast<HRESULT>(0x20040201u),
    ZNT_S_RECORDING_CANVAS = static_cast<HRESULT>(0x20040202u),
    ZNT_S_INFORMATION_CANVAS = static_cast<HRESULT>(0x20040203u),
    ZNT_S_FONT_SUBSTITUTED = static_cast<HRESULT>(0x20040300u),
};
