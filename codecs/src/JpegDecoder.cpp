// JPEG files: colour and grey files as 8-bit RGB (blue, green, red, alpha),
// CMYK files as 8-bit CMYK ink amounts with alpha. Files with an Adobe marker
// store CMYK inverted, the usual case, and are turned back into ink amounts.
#include "DecodedRaster.h"

#include <ZNTErrors.h>
#include <ZNTIdentifiers.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace codecs {
namespace {

// libjpeg hands its callbacks only the jpeg_error_mgr pointer. OnError casts it back to the whole
// struct to reach jump, which works only while base stays the first member.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return. Control lands in the setjmp last armed on this
// session, in Open or ReadLines, and that function then returns false.
void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Library text is dropped here. Warnings, such as data that ends early, do not stop the decode.
void OnMessage(j_common_ptr) { }

// Decompression state that a long jump may leave behind; Open and Read keep
// their setjmp frames free of C++ objects.
struct JpegSession
{
    // Once Open has run, info.err points into errors of the same object, so an opened session must
    // not be copied or moved.
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    // Set only after jpeg_create_decompress has returned, so the destructor skips a structure
    // whose creation jumped out.
    bool created = false;

    ~JpegSession()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

bool Open(JpegSession& session, std::span<const std::uint8_t> bytes)
{
    // The error manager has to be in place first, because jpeg_create_decompress can already
    // report an error through it.
    session.info.err = jpeg_std_error(&session.errors.base);
    session.errors.base.error_exit = OnError;
    session.errors.base.output_message = OnMessage;
    if (setjmp(session.errors.jump))
        return false;
    jpeg_create_decompress(&session.info);
    session.created = true;
    // The library reads straight from these bytes without copying them, so they must outlive the
    // session.
    jpeg_mem_src(&session.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&session.info, TRUE);
    // Chosen after jpeg_read_header, which sets a default, and before jpeg_start_decompress, which
    // fixes the conversion. The library itself turns YCCK into CMYK, and grey or YCbCr into RGB.
    session.info.out_color_space
        = session.info.jpeg_color_space == JCS_CMYK || session.info.jpeg_color_space == JCS_YCCK ? JCS_CMYK : JCS_RGB;
    return true;
}

// Reads every scan line, each into the scratch row and then through the converter.
bool ReadLines(JpegSession& session, std::uint8_t* scratch,
    void (*convert)(const std::uint8_t*, std::uint8_t*, JDIMENSION, bool), std::uint8_t* rows, std::size_t stride,
    bool inverted)
{
    // Armed anew because the jump target set in Open became invalid when Open returned. A failure
    // midway leaves the rows converted so far in place.
    if (setjmp(session.errors.jump))
        return false;
    jpeg_start_decompress(&session.info);
    while (session.info.output_scanline < session.info.output_height) {
        JSAMPROW line = scratch;
        const JDIMENSION y = session.info.output_scanline;
        if (jpeg_read_scanlines(&session.info, &line, 1) != 1)
            return false;
        convert(scratch, rows + y * stride, session.info.output_width, inverted);
    }
    jpeg_finish_decompress(&session.info);
    return true;
}

void RgbToDevice(const std::uint8_t* source, std::uint8_t* target, JDIMENSION width, bool)
{
    for (JDIMENSION x = 0; x < width; ++x, source += 3, target += 4) {
        target[0] = source[2];
        target[1] = source[1];
        target[2] = source[0];
        target[3] = 255;
    }
}

void CmykToDevice(const std::uint8_t* source, std::uint8_t* target, JDIMENSION width, bool inverted)
{
    for (JDIMENSION x = 0; x < width; ++x, source += 4, target += 5) {
        // An inverted sample of 55 becomes 255 - 55 = 200 of ink, and 255 becomes none.
        for (int c = 0; c < 4; ++c)
            target[c] = inverted ? static_cast<std::uint8_t>(255 - source[c]) : source[c];
        target[4] = 255;
    }
}

bool IsCmyk(const JpegSession& session)
{
    return session.info.out_color_space == JCS_CMYK;
}

// Pixels per inch. Unit 2 counts per centimetre, so 118 gives 118 * 2.54 = 299.72. Without a known
// unit the density is only an aspect ratio, so 96 is used, as it is for a zero density.
double Resolution(const jpeg_decompress_struct& info)
{
    if (info.X_density == 0)
        return 96.0;
    if (info.density_unit == 1)
        return info.X_density;
    if (info.density_unit == 2)
        return info.X_density * 2.54;
    return 96.0;
}

HRESULT ReadInfo(std::span<const std::uint8_t> bytes, RasterInfo& info)
{
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
        return E_FAIL;
    JpegSession session;
    if (!Open(session, bytes))
        return E_FAIL;
    const bool cmyk = IsCmyk(session);
    const double dpi = Resolution(session.info);
    if (!MakeDeviceHeader(info.header, session.info.image_width, session.info.image_height,
            cmyk ? tovuZNTColorSpaceTypeCMYK : tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit, cmyk ? 5 : 4,
            dpi, dpi))
        return ZNT_E_VALUE_OUT_OF_RANGE;
    return S_OK;
}

HRESULT DecodeRows(std::span<const std::uint8_t> bytes, const RasterInfo& info, std::uint8_t* rows)
{
    JpegSession session;
    if (!Open(session, bytes))
        return E_FAIL;
    // The rows are laid out by info's header, while ReadLines runs on the size found in the bytes;
    // a difference could write outside the rows.
    if (session.info.image_width != static_cast<JDIMENSION>(info.header.width)
        || session.info.image_height != static_cast<JDIMENSION>(info.header.height))
        return E_FAIL;
    const bool cmyk = IsCmyk(session);
    // Holds one line before alpha is added: 100 pixels need 300 bytes as RGB or 400 as CMYK.
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(info.header.width) * (cmyk ? 4 : 3));
    const bool inverted = session.info.saw_Adobe_marker != 0;
    if (!ReadLines(session, scratch.data(), cmyk ? CmykToDevice : RgbToDevice, rows,
            static_cast<std::size_t>(info.header.stride), inverted))
        return E_FAIL;
    return S_OK;
}

} // namespace

const DecoderFormat kJpegFormat{
    CLSID_ZNTJpegDecoder, "image/jpeg", u"jpg|jpeg|jpe|jfif", u"JPEG", ReadInfo, DecodeRows};

} // namespace codecs
