// A raster encoder for tests: it keeps every band it is handed, row by row without the
// stride's padding, and can be told to refuse them.
#pragma once

#include <KwCore/ComObject.h>
#include <KwCore/Status.h>
#include <ZNTImageCodecs.h>

#include <cstddef>
#include <vector>

namespace test {

class BandEncoder final : public Kw::ComObject<BandEncoder, IZNTRasterEncoder>
{
public:
    // The stride is recorded as it was handed over, although rows no longer contains its padding.
    struct Band
    {
        LONG width = 0, height = 0, stride = 0;
        std::vector<BYTE> rows; // height rows of width × bytesPerPixel bytes
    };

    explicit BandEncoder(int bytesPerPixel = 4)
        : m_BytesPerPixel(bytesPerPixel)
    { }

    HRESULT get_WantsBands(VARIANT_BOOL* wants) override
    {
        *wants = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_IsBottomUp(VARIANT_BOOL* up) override
    {
        *up = bottomUp ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_RasterizerOption(LONG* option) override
    {
        *option = 0;
        return S_OK;
    }
    HRESULT CheckClearColor(IZNTColor*, VARIANT_BOOL* ignore) override
    {
        if (ignore)
            *ignore = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT AttachOutput(IUnknown*) override { return S_OK; }
    HRESULT get_WantsPremultiplied(VARIANT_BOOL* wants) override
    {
        *wants = VARIANT_FALSE;
        return S_OK;
    }
    // A band is recorded only once all its rows have been read, so a refused or broken one leaves
    // bands unchanged. With width 3, 4 bytes per pixel and stride 16, rows are read from offsets
    // 0, 16, 32 and stored at 0, 12, 24.
    HRESULT EncodeTile(IStream* pixels, LONG width, LONG height, LONG stride) override
    {
        if (failWith != S_OK)
            return failWith;
        const auto rowBytes = static_cast<std::size_t>(width) * m_BytesPerPixel;
        Band band{width, height, stride, std::vector<BYTE>(rowBytes * height)};
        for (LONG y = 0; y < height; ++y) {
            // Seeks from the start for each row, so neither the stream's position on entry nor the
            // padding matters.
            RETURN_IF_FAILED(pixels->Seek(LARGE_INTEGER{static_cast<LONGLONG>(y) * stride}, STREAM_SEEK_SET, nullptr));
            ULONG read = 0;
            RETURN_IF_FAILED(pixels->Read(band.rows.data() + y * rowBytes, static_cast<ULONG>(rowBytes), &read));
            if (read != rowBytes)
                return E_FAIL;
        }
        bands.push_back(std::move(band));
        return S_OK;
    }
    HRESULT DetachOutput() override
    {
        ++detached;
        return S_OK;
    }

    bool bottomUp = false;
    // Anything but S_OK, even another success code, is returned by EncodeTile before it touches
    // the stream. Tests may change it between bands.
    HRESULT failWith = S_OK;
    std::vector<Band> bands;
    // Counts the calls, so a test can tell a missing detach from a repeated one.
    int detached = 0;

private:
    int m_BytesPerPixel;
};

} // namespace test
