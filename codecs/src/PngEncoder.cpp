// The PNG encoder: a raster canvas's output written as an RGBA PNG.
//
// The canvas converts its pixels to straight alpha in the output colour space
// before it hands them over, so rows only change channel order (blue, green,
// red, alpha becomes red, green, blue, alpha) and, at 16 bits, byte order.
// Rows must arrive top to bottom, each band as wide as the image.
#include "codecs/Codecs.h"

#include "PngErrors.h"

#include <KwCore/ComObject.h>
#include <KwCore/Status.h>
#include <ZNTErrors.h>
#include <ZNTIdentifiers.h>
#include <ZNTImageCodecs.h>

#include <png.h>

#include <cstring>
#include <vector>

namespace codecs {
namespace {

class PngEncoder final : public Kw::ComObject<PngEncoder, IZNTRasterEncoder, IZNTPngEncoder>
{
public:
    ~PngEncoder() { Abandon(); }

    HRESULT Initialize(
        LONG width, LONG height, tovuZNTColorSpaceType type, tovuZNTColorPrecisionType precision) override
    {
        if (width <= 0 || height <= 0 || type != tovuZNTColorSpaceTypeRGB)
            return E_INVALIDARG;
        if (precision != tovuZNTColorPrecisionType8bit && precision != tovuZNTColorPrecisionType16bit)
            return E_INVALIDARG;
        if (m_pPng)
            return ZNT_E_INVALID_OPERATION;
        m_Width = width;
        m_Height = height;
        m_Precision = precision;
        return S_OK;
    }

    HRESULT get_WantsBands(VARIANT_BOOL* wantsBands) override { return Answer(wantsBands, true); }
    HRESULT get_IsBottomUp(VARIANT_BOOL* bottomUp) override { return Answer(bottomUp, false); }
    HRESULT get_WantsPremultiplied(VARIANT_BOOL* wantsPremultiplied) override
    {
        return Answer(wantsPremultiplied, false);
    }

    HRESULT get_RasterizerOption(LONG* option) override
    {
        RETURN_IF_NULL(option);
        *option = 0;
        return S_OK;
    }

    HRESULT CheckClearColor(IZNTColor*, VARIANT_BOOL* ignore) override
    {
        // PNG keeps alpha, so a clear colour is written as it is.
        return Answer(ignore, false);
    }

    HRESULT AttachOutput(IUnknown* output) override
    {
        RETURN_IF_NULL(output);
        if (m_Width == 0)
            return ZNT_E_NOT_INITIALIZED;
        Kw::ComPtr<IStream> stream;
        RETURN_IF_FAILED(output->QueryInterface(IID_IStream, stream.PutVoid()));
        Abandon();
        m_ipOutput = std::move(stream);
        m_RowsWritten = 0;
        m_WriteStatus = S_OK;
        return Start();
    }

    HRESULT EncodeTile(IStream* pixels, LONG width, LONG height, LONG stride) override
    {
        RETURN_IF_NULL(pixels);
        if (!m_pPng)
            return ZNT_E_INVALID_OPERATION;
        if (width != m_Width || height <= 0 || height > m_Height - m_RowsWritten)
            return E_INVALIDARG;
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4 * m_Precision;
        if (stride < 0 || static_cast<std::size_t>(stride) < rowBytes)
            return E_INVALIDARG;

        std::vector<std::uint8_t> source(rowBytes), row(rowBytes);
        for (LONG y = 0; y < height; ++y) {
            LARGE_INTEGER at{static_cast<LONGLONG>(y) * stride};
            RETURN_IF_FAILED(pixels->Seek(at, STREAM_SEEK_SET, nullptr));
            ULONG read = 0;
            const HRESULT hr = pixels->Read(source.data(), static_cast<ULONG>(rowBytes), &read);
            if (FAILED(hr) || read != rowBytes)
                return FAILED(hr) ? hr : E_FAIL;
            ToPngOrder(source.data(), row.data(), width);
            RETURN_IF_FAILED(WriteRow(row.data()));
        }
        if (m_RowsWritten == m_Height)
            return Finish();
        return S_OK;
    }

    HRESULT DetachOutput() override
    {
        const bool complete = !m_pPng && m_ipOutput && m_RowsWritten == m_Height;
        const bool started = m_ipOutput != nullptr;
        const HRESULT status = m_WriteStatus;
        Abandon();
        m_ipOutput.Reset();
        if (FAILED(status))
            return status;
        return !started || complete ? S_OK : E_FAIL;
    }

private:
    static HRESULT Answer(VARIANT_BOOL* out, bool value)
    {
        RETURN_IF_NULL(out);
        *out = Kw::ToVariantBool(value);
        return S_OK;
    }

    void ToPngOrder(const std::uint8_t* source, std::uint8_t* target, LONG width) const
    {
        if (m_Precision == tovuZNTColorPrecisionType8bit) {
            for (LONG x = 0; x < width; ++x, source += 4, target += 4) {
                target[0] = source[2];
                target[1] = source[1];
                target[2] = source[0];
                target[3] = source[3];
            }
            return;
        }
        // 16 bits: little-endian blue, green, red, alpha to big-endian red, green, blue, alpha.
        static constexpr int kChannelOf[4] = {2, 1, 0, 3};
        for (LONG x = 0; x < width; ++x, source += 8, target += 8)
            for (int c = 0; c < 4; ++c) {
                target[2 * c] = source[2 * kChannelOf[c] + 1];
                target[2 * c + 1] = source[2 * kChannelOf[c]];
            }
    }

    static void WriteData(png_structp png, png_bytep data, png_size_t length)
    {
        auto* self = static_cast<PngEncoder*>(png_get_io_ptr(png));
        ULONG written = 0;
        const HRESULT hr = self->m_ipOutput->Write(data, static_cast<ULONG>(length), &written);
        if (FAILED(hr) || written != length) {
            self->m_WriteStatus = FAILED(hr) ? hr : STG_E_MEDIUMFULL;
            png_error(png, "write failed");
        }
    }

    static void FlushData(png_structp) { }

    HRESULT Start()
    {
        m_pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
        if (!m_pPng)
            return E_OUTOFMEMORY;
        m_pInfo = png_create_info_struct(m_pPng);
        if (!m_pInfo)
            return Fail(E_OUTOFMEMORY);
        png_set_write_fn(m_pPng, this, WriteData, FlushData);
        const int depth = m_Precision == tovuZNTColorPrecisionType8bit ? 8 : 16;
        if (!WriteHeader(m_pPng, m_pInfo, static_cast<png_uint_32>(m_Width), static_cast<png_uint_32>(m_Height), depth))
            return Fail(E_FAIL);
        return S_OK;
    }

    HRESULT WriteRow(const std::uint8_t* row)
    {
        if (!WritePngRow(m_pPng, row))
            return Fail(E_FAIL);
        ++m_RowsWritten;
        return S_OK;
    }

    HRESULT Finish()
    {
        if (!WritePngEnd(m_pPng, m_pInfo))
            return Fail(E_FAIL);
        png_destroy_write_struct(&m_pPng, &m_pInfo);
        return S_OK;
    }

    // Drops a broken output; a write error is reported in preference to libpng's own.
    HRESULT Fail(HRESULT hr)
    {
        Abandon();
        if (FAILED(m_WriteStatus))
            return m_WriteStatus;
        m_WriteStatus = hr;
        return hr;
    }

    void Abandon()
    {
        if (m_pPng)
            png_destroy_write_struct(&m_pPng, m_pInfo ? &m_pInfo : nullptr);
        m_pPng = nullptr;
        m_pInfo = nullptr;
    }

    LONG m_Width = 0;
    LONG m_Height = 0;
    tovuZNTColorPrecisionType m_Precision = tovuZNTColorPrecisionType8bit;
    Kw::ComPtr<IStream> m_ipOutput;
    png_structp m_pPng = nullptr;
    png_infop m_pInfo = nullptr;
    LONG m_RowsWritten = 0;
    HRESULT m_WriteStatus = S_OK;
};

} // namespace

HRESULT CreatePngEncoder(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return Kw::Guard([&] {
        auto encoder = Kw::MakeObject<PngEncoder>();
        return encoder->QueryInterface(riid, object);
    });
}

} // namespace codecs
