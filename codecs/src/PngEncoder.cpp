// The PNG encoder: a raster canvas's output written as an RGB or RGBA PNG.
//
// It is also an output object: IZNTOutputCanvasDescriptorSetup::SetOutput makes one by
// class, the setup hands it the output handler, and the encoder takes the page from the
// handler's values (size, resolution, colour space, precision, output option). The
// output context given to SetOutput is the IStream the file goes to; the canvas hands it
// to AttachOutput at its first flush.
//
// The canvas converts its pixels to the output colour space before it hands them over:
// straight for RGBA, premultiplied (the page over black) for RGB. Rows then only change
// channel order (blue, green, red, alpha becomes red, green, blue and alpha when kept)
// and, at 16 bits, byte order. Rows must arrive top to bottom, each band as wide as the
// image.
#include "codecs/Codecs.h"

#include "PngErrors.h"

#include <KwCore/ComObject.h>
#include <KwCore/Creation.h>
#include <KwCore/Status.h>
#include <KwCore/Strings.h>
#include <ZNTColor.h>
#include <ZNTDescriptors.h>
#include <ZNTErrors.h>
#include <ZNTIdentifiers.h>
#include <ZNTImageCodecs.h>

#include <png.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace codecs {
namespace {

// The output option names the pixel as bits at 8 bits a channel.
constexpr ULONG kOptionRgb = 24;
constexpr ULONG kOptionRgba = 32;

// What the file will hold, from Initialize or from an output handler.
struct Page
{
    LONG width = 0, height = 0;
    tovuZNTColorPrecisionType precision = tovuZNTColorPrecisionType8bit;
    bool alpha = true;
    double resolutionX = 0, resolutionY = 0; // pixels per inch; 0 writes none
    Kw::ComPtr<IZNTColorSpace> space; // its profile is embedded; null embeds none
};

bool IsPrecision(tovuZNTColorPrecisionType precision)
{
    return precision == tovuZNTColorPrecisionType8bit || precision == tovuZNTColorPrecisionType16bit;
}

// A page side in whole pixels, as the canvas rounds it; 0 when it cannot be one.
LONG PixelCount(double side)
{
    const double rounded = std::nearbyint(side);
    return rounded >= 1 && rounded <= 2147483647.0 ? static_cast<LONG>(rounded) : 0;
}

// The page an output handler describes; E_INVALIDARG for one PNG cannot hold.
HRESULT PageOf(IUnknown* handler, Page& page)
{
    const auto values = Kw::QueryAs<IZNTOutputHandlerValues>(handler);
    if (!values)
        return E_NOINTERFACE;
    Page read;
    double width = 0, height = 0;
    tovuZNTColorSpaceType model{};
    tovuZNTColorRenderingIntent intent{};
    ULONG option = 0;
    RETURN_IF_FAILED(values->GetSize(&width, &height));
    RETURN_IF_FAILED(values->GetResolution(&read.resolutionX, &read.resolutionY));
    RETURN_IF_FAILED(values->GetColorFormat(&model, &read.precision));
    RETURN_IF_FAILED(values->GetColorSpace(read.space.Put(), &intent));
    RETURN_IF_FAILED(values->get_OutputOption(&option));
    read.width = PixelCount(width);
    read.height = PixelCount(height);
    if (!read.width || !read.height || model != tovuZNTColorSpaceTypeRGB || !IsPrecision(read.precision))
        return E_INVALIDARG;
    if (option != kOptionRgb && option != kOptionRgba)
        return E_INVALIDARG;
    read.alpha = option == kOptionRgba;
    if (!(std::isfinite(read.resolutionX) && read.resolutionX > 0 && std::isfinite(read.resolutionY)
            && read.resolutionY > 0))
        read.resolutionX = read.resolutionY = 0;
    page = std::move(read);
    return S_OK;
}

// A PNG keyword from a profile's description: printable ASCII, at most 79 characters.
std::string ProfileName(IZNTColorSpace* space)
{
    Kw::BString name;
    std::string keyword;
    if (SUCCEEDED(space->get_Name(name.Put()))) {
        for (const char16_t c : name.View()) {
            if (c >= 0x21 && c < 0x7F)
                keyword += static_cast<char>(c);
            else if (c == u' ' && !keyword.empty() && keyword.back() != ' ')
                keyword += ' ';
        }
    }
    while (!keyword.empty() && keyword.back() == ' ')
        keyword.pop_back();
    keyword.resize(std::min<std::size_t>(keyword.size(), 79));
    while (!keyword.empty() && keyword.back() == ' ')
        keyword.pop_back();
    return keyword.empty() ? "ICC profile" : keyword;
}

// The profile bytes of an ICC space; none for another kind of space.
HRESULT ProfileOf(IZNTColorSpace* space, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    const auto icc = Kw::QueryAs<IZNTICCColorSpace>(space);
    if (!icc)
        return S_OK;
    Kw::ComPtr<IZNTColorManagement> management;
    RETURN_IF_FAILED(KwCreateInstance(
        CLSID_ZNTColorManagement, nullptr, CLSCTX_INPROC_SERVER, IID_IZNTColorManagement, management.PutVoid()));
    ULONG size = 0;
    RETURN_IF_FAILED(management->SaveColorSpaceToMemory(icc.Get(), 0, nullptr, &size));
    RETURN_HR_IF(E_FAIL, size == 0);
    return Kw::Guard([&] {
        bytes.resize(size);
        RETURN_IF_FAILED(management->SaveColorSpaceToMemory(icc.Get(), size, bytes.data(), &size));
        bytes.resize(size);
        return S_OK;
    });
}

class PngEncoder final
    : public Kw::ComObject<PngEncoder, IZNTRasterEncoder, IZNTPngEncoder, IZNTOutputObject, IZNTOutputTargetKind>
{
public:
    ~PngEncoder() { Abandon(); }

    HRESULT Initialize(
        LONG width, LONG height, tovuZNTColorSpaceType type, tovuZNTColorPrecisionType precision) override
    {
        if (width <= 0 || height <= 0 || type != tovuZNTColorSpaceTypeRGB || !IsPrecision(precision))
            return E_INVALIDARG;
        if (m_pPng)
            return ZNT_E_INVALID_OPERATION;
        m_Page = Page{width, height, precision};
        m_PageStatus = S_OK;
        return S_OK;
    }

    // ---- IZNTOutputObject -------------------------------------------------------------

    HRESULT ModuleSlot3() override { return E_NOTIMPL; }
    HRESULT ModuleSlot4() override { return E_NOTIMPL; }

    HRESULT putref_OutputHandler(IUnknown* handler) override
    {
        RETURN_IF_NULL(handler);
        if (m_pPng)
            return ZNT_E_INVALID_OPERATION;
        Page page;
        const HRESULT hr = PageOf(handler, page);
        // A page PNG cannot hold is refused at the first flush, which reports it.
        m_Page = SUCCEEDED(hr) ? std::move(page) : Page{};
        m_PageStatus = hr;
        return hr;
    }

    // The settings carry nothing for PNG: the page comes from the handler.
    HRESULT putref_Settings(IUnknown*) override { return S_OK; }

    // ---- IZNTRasterEncoder ------------------------------------------------------------

    HRESULT get_WantsBands(VARIANT_BOOL* wantsBands) override { return Answer(wantsBands, true); }
    HRESULT get_IsBottomUp(VARIANT_BOOL* bottomUp) override { return Answer(bottomUp, false); }
    HRESULT get_WantsPremultiplied(VARIANT_BOOL* wantsPremultiplied) override
    {
        // Without alpha the file holds the page over black: the premultiplied colour.
        return Answer(wantsPremultiplied, !m_Page.alpha);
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
        RETURN_IF_FAILED(m_PageStatus);
        if (m_Page.width == 0)
            return ZNT_E_NOT_INITIALIZED;
        Kw::ComPtr<IStream> stream;
        RETURN_IF_FAILED(output->QueryInterface(IID_IStream, stream.PutVoid()));
        std::vector<std::uint8_t> profile;
        if (m_Page.space)
            RETURN_IF_FAILED(ProfileOf(m_Page.space.Get(), profile));
        Abandon();
        m_ipOutput = std::move(stream);
        m_RowsWritten = 0;
        m_WriteStatus = S_OK;
        return Start(profile);
    }

    HRESULT EncodeTile(IStream* pixels, LONG width, LONG height, LONG stride) override
    {
        RETURN_IF_NULL(pixels);
        if (!m_pPng)
            return ZNT_E_INVALID_OPERATION;
        if (width != m_Page.width || height <= 0 || height > m_Page.height - m_RowsWritten)
            return E_INVALIDARG;
        const std::size_t sourceBytes = static_cast<std::size_t>(width) * 4 * m_Page.precision;
        const std::size_t rowBytes = static_cast<std::size_t>(width) * Channels() * m_Page.precision;
        if (stride < 0 || static_cast<std::size_t>(stride) < sourceBytes)
            return E_INVALIDARG;

        std::vector<std::uint8_t> source(sourceBytes), row(rowBytes);
        for (LONG y = 0; y < height; ++y) {
            LARGE_INTEGER at{static_cast<LONGLONG>(y) * stride};
            RETURN_IF_FAILED(pixels->Seek(at, STREAM_SEEK_SET, nullptr));
            ULONG read = 0;
            const HRESULT hr = pixels->Read(source.data(), static_cast<ULONG>(sourceBytes), &read);
            if (FAILED(hr) || read != sourceBytes)
                return FAILED(hr) ? hr : E_FAIL;
            ToPngOrder(source.data(), row.data(), width);
            RETURN_IF_FAILED(WriteRow(row.data()));
        }
        if (m_RowsWritten == m_Page.height)
            return Finish();
        return S_OK;
    }

    HRESULT DetachOutput() override
    {
        const bool complete = !m_pPng && m_ipOutput && m_RowsWritten == m_Page.height;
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

    int Channels() const { return m_Page.alpha ? 4 : 3; }

    void ToPngOrder(const std::uint8_t* source, std::uint8_t* target, LONG width) const
    {
        static constexpr int kChannelOf[4] = {2, 1, 0, 3};
        const int channels = Channels();
        if (m_Page.precision == tovuZNTColorPrecisionType8bit) {
            for (LONG x = 0; x < width; ++x, source += 4, target += channels)
                for (int c = 0; c < channels; ++c)
                    target[c] = source[kChannelOf[c]];
            return;
        }
        // 16 bits: little-endian blue, green, red, alpha to big-endian red, green, blue (, alpha).
        for (LONG x = 0; x < width; ++x, source += 8, target += 2 * channels)
            for (int c = 0; c < channels; ++c) {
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

    HRESULT Start(const std::vector<std::uint8_t>& profile)
    {
        m_pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
        if (!m_pPng)
            return E_OUTOFMEMORY;
        m_pInfo = png_create_info_struct(m_pPng);
        if (!m_pInfo)
            return Fail(E_OUTOFMEMORY);
        png_set_write_fn(m_pPng, this, WriteData, FlushData);
        PngHeader header;
        header.width = static_cast<png_uint_32>(m_Page.width);
        header.height = static_cast<png_uint_32>(m_Page.height);
        header.depth = m_Page.precision == tovuZNTColorPrecisionType8bit ? 8 : 16;
        header.alpha = m_Page.alpha;
        // Pixels per metre, as the chunk stores them.
        header.pixelsPerMetreX = static_cast<png_uint_32>(std::lround(m_Page.resolutionX / 0.0254));
        header.pixelsPerMetreY = static_cast<png_uint_32>(std::lround(m_Page.resolutionY / 0.0254));
        const std::string name = profile.empty() ? std::string() : ProfileName(m_Page.space.Get());
        header.profileName = name.c_str();
        header.profile = profile.data();
        header.profileSize = static_cast<png_uint_32>(profile.size());
        if (!WriteHeader(m_pPng, m_pInfo, header))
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

    Page m_Page;
    HRESULT m_PageStatus = S_OK; // the refusal of the handler's page, reported at attach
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
