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
    // A geometric operation (widening, offsetting, a boolean) found no result.
    ZNT_E_GEOMETRY_OPERATION_FAILED = static_cast<HRESULT>(0xA0040200u),
    // A canvas descriptor of a type for which no canvas is made.
    ZNT_E_UNSUPPORTED_CANVAS_TYPE = static_cast<HRESULT>(0xA0040201u),
    // A number, position or index outside what the method accepts.
    ZNT_E_VALUE_OUT_OF_RANGE = static_cast<HRESULT>(0xA0040202u),
    // A geometry object made by another engine.
    ZNT_E_ENGINE_MISMATCH = static_cast<HRESULT>(0xA0040204u),
    // A bracket identifier at or beyond the number of brackets open.
    ZNT_E_BRACKET_NOT_OPEN = static_cast<HRESULT>(0xA0040205u),
    // An operation on straight segments met a curve.
    ZNT_E_PATH_HAS_CURVES = static_cast<HRESULT>(0xA0040206u),
    // The cancel tracker stopped a long operation; the object stays usable.
    ZNT_E_CANCELED = static_cast<HRESULT>(0xA0040207u),
    // An argument of the wrong form: a point count that does not fit the curve kind, an
    // empty mask, an unusable locale.
    ZNT_E_MALFORMED_ARGUMENT = static_cast<HRESULT>(0xA0040208u),
    // A null or empty file name.
    ZNT_E_EMPTY_FILE_NAME = static_cast<HRESULT>(0xA0040209u),
    // A compatible image realised for another canvas or another pixel layout.
    ZNT_E_INCOMPATIBLE_IMAGE = static_cast<HRESULT>(0xA004020Au),
    // A malformed path, or a curve where only straight lines are drawn.
    ZNT_E_INVALID_GEOMETRY = static_cast<HRESULT>(0xA004020Bu),
    // An image that holds no encoded bytes.
    ZNT_E_IMAGE_HAS_NO_DATA = static_cast<HRESULT>(0xA004020Cu),
    // A path held in its polyline representation, asked for what only its curve form offers.
    ZNT_E_PATH_IS_LINEAR = static_cast<HRESULT>(0xA004020Du),
    // Stored bytes that are damaged, truncated or inconsistent.
    ZNT_E_INVALID_STREAM_DATA = static_cast<HRESULT>(0xA004020Eu),
    // The library was shut down; it does not start again in the same process.
    ZNT_E_NOT_INITIALIZED = static_cast<HRESULT>(0xA004020Fu),
    // A call that the object's present state forbids (an isolated group inside a
    // z-buffer draw, a text object while its run is still drawing, ...).
    ZNT_E_INVALID_OPERATION = static_cast<HRESULT>(0xA0040210u),
    // Bytes that are not a usable colour profile.
    ZNT_E_INVALID_COLOR_PROFILE = static_cast<HRESULT>(0xA0040211u),
    // The rasterizer refused a filled area or a triangle batch.
    ZNT_E_TRIANGLE_RENDERING_FAILED = static_cast<HRESULT>(0xA0040220u),
    // The rasterizer refused a hairline.
    ZNT_E_LINE_RENDERING_FAILED = static_cast<HRESULT>(0xA0040221u),
    // The rasterizer refused a clipping shape.
    ZNT_E_CLIP_RENDERING_FAILED = static_cast<HRESULT>(0xA0040222u),
    // A texture could not be made or bound for drawing.
    ZNT_E_TEXTURE_CREATION_FAILED = static_cast<HRESULT>(0xA0040223u),
    // No installed font can stand for a font description.
    ZNT_E_FONT_NOT_AVAILABLE = static_cast<HRESULT>(0xA0040240u),
    // A text-object call while the canvas holds no text object.
    ZNT_E_NO_TEXT_OBJECT = static_cast<HRESULT>(0xA0040242u),
    // The file of a font is missing or cannot be read.
    ZNT_E_FONT_FILE_NOT_FOUND = static_cast<HRESULT>(0xA0040244u),
    // The encrypted part of a font program could not be written.
    ZNT_E_FONT_ENCODING_FAILED = static_cast<HRESULT>(0xA0040245u),
    // A font lacks a table that the output needs, or the table is damaged.
    ZNT_E_FONT_DATA_UNAVAILABLE = static_cast<HRESULT>(0xA0040246u),
    // The requested output type cannot be made from the font.
    ZNT_E_FONT_CONVERSION_NOT_SUPPORTED = static_cast<HRESULT>(0xA0040247u),
    // No glyphs were recorded for the font.
    ZNT_E_NOTHING_TO_EMBED = static_cast<HRESULT>(0xA0040248u),
    // A colour space that a stream names is not registered, and no substitute may stand in.
    ZNT_E_COLOR_SPACE_NOT_FOUND = static_cast<HRESULT>(0xA00402CAu),
    // A colour space of an unknown type, or a spot colour named after a process ink.
    ZNT_E_INVALID_COLOR_SPACE = static_cast<HRESULT>(0xA00402CCu),
    // No registered decoder reads the bytes.
    ZNT_E_NO_IMAGE_DECODER = static_cast<HRESULT>(0xA0040300u),
    // Stored bytes of a later version than this library reads.
    ZNT_E_UNSUPPORTED_VERSION = static_cast<HRESULT>(0xA0040301u),
    // Bytes that are not a recording, or a recording of a later version.
    ZNT_E_INVALID_RECORDED_FILE = static_cast<HRESULT>(0xA0041200u),
    // Success codes of a canvas descriptor's type: a raster canvas,
    ZNT_S_RASTER_CANVAS = static_cast<HRESULT>(0x20040201u),
    // a recording canvas,
    ZNT_S_RECORDING_CANVAS = static_cast<HRESULT>(0x20040202u),
    // an information canvas.
    ZNT_S_INFORMATION_CANVAS = static_cast<HRESULT>(0x20040203u),
    // Success: another installed font stands for the one described.
    ZNT_S_FONT_SUBSTITUTED = static_cast<HRESULT>(0x20040300u),
};
