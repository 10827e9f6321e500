// Pages, tiles and flushing: the finished pixels of a tile are optionally converted
// to the output colour space and handed to the encoder, or read by the host.
#include "canvas/Descriptors.h"
#include "raster/RasterCanvas.h"

#include <KwCore/Status.h>
#include <ZNTErrors.h>
#include <ZNTFrame.h>
#include <ZNTStreams.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZNT {

// Passes the tile to the rasterizer before the base class moves on to it. With no rasterizer the
// base call still runs, and its result is what the caller gets.
HRESULT ZNTRasterCanvas::SetTile(int column, int row, bool clear) noexcept
{
    if (auto* rasterizer = GetRasterizer())
        rasterizer->SetTile(column, row, clear);
    return ZNTCanvas::SetTile(column, row, clear);
}

// Paints the colour either over the whole target through ClearToColor or, with fillRect set, as a
// rectangle over the scissor area. The transform and scissor are brought up to date before the
// early exits, so they are current even when nothing is painted.
HRESULT ZNTRasterCanvas::Clear(IZNTColor* color, SHORT fillRect, SHORT keepAlpha) noexcept
{
    if (AreResourcesFreed())
        return E_FAIL;
    if (!color)
        return E_POINTER;
    RealizeTransform();
    UpdateScissorRect();
    // Clearing is skipped here as a success, not an error, so callers can't tell from the result
    // whether pixels changed.
    if (IsColorSubstitutionInt() || IsClippingDrawOpenInt() || !GetProfilerSwitch(kClearSwitch))
        return S_OK;
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    BYTE device[Raster::kDeviceColorBufferSize];
    RETURN_IF_FAILED(DeviceColorOf(color, device));
    BYTE alpha = 255;
    color->get_Alpha8(&alpha);
    if (!keepAlpha && alpha < 255 && m_RenderingType == tovuZNTColorSpaceTypeRGB
        && m_Precision == tovuZNTColorPrecisionType8bit && device[3] > 0 && device[3] < 255) {
        // The colour as if painted twice over itself.
        const unsigned t = 255u - device[3];
        // Adds v * (255 - alpha) / 255 to each of the four bytes, the alpha byte included; t is
        // taken beforehand, so changing device[3] in the last round does no harm. The shifts
        // divide by 255 with rounding. For alpha 128 and v 128, t is 127, product is 16384, the
        // addend is 64 and the byte becomes 192.
        for (int i = 0; i < 4; ++i) {
            const unsigned v = device[i];
            const unsigned product = t * v + 128;
            device[i] = static_cast<BYTE>(std::min(255u, v + ((product + (product >> 8)) >> 8)));
        }
    }
    if (!fillRect) {
        rasterizer->ClearToColor(device);
        return S_OK;
    }
    // Primitives already queued belong to the old compose function, so they go out before the
    // state changes.
    rasterizer->FlushPrimitives();
    const enumComposeFunc compose = rasterizer->GetComposeFunc();
    rasterizer->SetComposeFunc(ComposeFuncCopy);
    rasterizer->SetTexture(0, nullptr, nullptr);
    rasterizer->SetColor(device);
    // The scissor is already in device pixels, hence the identity transform for the fill.
    // Afterwards the compose function alone is put back; texture, colour and transform stay as set
    // here.
    const Raster::PixelRect scissor = rasterizer->GetScissorRect();
    const Kestrum::DRect rect(scissor.left, scissor.top, scissor.right, scissor.bottom);
    const Kestrum::Transformation2D identity;
    rasterizer->SetTransform(&identity);
    rasterizer->FillRect(&rect);
    rasterizer->SetComposeFunc(compose);
    return S_OK;
}

// Lets the encoder veto the clear colour before the base class starts the page. A null colour
// skips the encoder's check and reaches the base class as null.
HRESULT ZNTRasterCanvas::SetFirstTile(IZNTColor* clearColor)
{
    Kw::ComPtr<IZNTColor> color(clearColor);
    if (m_ipEncoder && color) {
        unsigned short alpha = 0;
        // This is noted before the encoder is asked, so a colour that the encoder then tells us to
        // ignore still counts as used. Full transparency, alpha 0, does not.
        if (SUCCEEDED(color->get_Alpha16(&alpha)) && alpha != 0)
            if (auto* rasterizer = GetRasterizer())
                rasterizer->SetClearColorUsed(true);
        VARIANT_BOOL ignore = VARIANT_FALSE;
        if (SUCCEEDED(m_ipEncoder->CheckClearColor(color.Get(), &ignore)) && ignore != VARIANT_FALSE)
            color.Reset();
    }
    if (AreResourcesFreed())
        return E_FAIL;
    // A page hands out spot channels afresh; the frame keeps the channels it grew.
    m_SpotColorMap.clear();
    return ZNTCanvas::SetFirstTile(color.Get());
}

HRESULT ZNTRasterCanvas::NextTile(VARIANT_BOOL* more)
{
    const HRESULT hr = ZNTCanvas::NextTile(more);
    // S_FALSE lands here as well as real failures, so the encoder lets go of its output as soon as
    // the tile loop stops for either reason. The detach result is dropped in favour of the base
    // class's.
    if (hr != S_OK && m_ipEncoder)
        m_ipEncoder->DetachOutput();
    return hr;
}

// Turns the caller's rectangle into whole pixels of the current tile, with right and bottom
// exclusive. A null rectangle means the whole tile. The result always lies inside the tile, which
// the pointer arithmetic in EncodeFlushedTile and ConvertFlushedRect relies on.
HRESULT ZNTRasterCanvas::BuildFlushRect(const RECT* rect, Raster::PixelRect& flush) const noexcept
{
    LONG x = 0, y = 0, width = 0, height = 0;
    const_cast<ZNTRasterCanvas*>(this)->GetTileRectInDevicePixels(&x, &y, &width, &height);
    flush = {0, 0, width, height};
    if (!rect)
        return S_OK;
    Kestrum::DRect area(rect->left, rect->top, rect->right, rect->bottom);
    GetDeviceTransform().TransformRect(area);
    // The transform may mirror an axis, so the edges are sorted again before rounding. In the
    // default rounding mode ties go to the even number: 10.5 becomes 10 and 11.5 becomes 12.
    const auto left = static_cast<std::int32_t>(std::nearbyint(std::min(area.xmin, area.xmax)));
    const auto right = static_cast<std::int32_t>(std::nearbyint(std::max(area.xmin, area.xmax)));
    const auto top = static_cast<std::int32_t>(std::nearbyint(std::min(area.ymin, area.ymax)));
    const auto bottom = static_cast<std::int32_t>(std::nearbyint(std::max(area.ymin, area.ymax)));
    // An area that rounds to no width or height selects the whole tile, not nothing: edges at 10.2
    // and 10.4 both become 10, and flush keeps its full extent.
    if (left == right || top == bottom)
        return S_OK;
    // An area beyond the tile gives an empty rectangle, which EncodeFlushedTile later accepts
    // without encoding. Touching counts as outside, since an area whose right edge is 0 covers no
    // pixel of the tile.
    if (right <= flush.left || left >= flush.right || bottom <= flush.top || top >= flush.bottom) {
        flush.right = flush.left;
        flush.bottom = flush.top;
        return S_OK;
    }
    // In a 256 by 256 tile, an area from (-20, 200) to (100, 300) is cut to left 0, top 200, right
    // 100, bottom 256.
    flush = {std::max(left, flush.left), std::max(top, flush.top), std::min(right, flush.right),
        std::min(bottom, flush.bottom)};
    return S_OK;
}

HRESULT ZNTRasterCanvas::FlushAll(SHORT wait, SHORT convert)
{
    if (AreResourcesFreed())
        return E_FAIL;
    return FlushRect(nullptr, wait, convert);
}

// Finishes drawing into the frame memory first and encodes second, because the encoder step reads
// that memory directly. Without a root rasterizer the encoder step still runs on the pixels as
// they stand.
HRESULT ZNTRasterCanvas::FlushRect(RECT* rect, SHORT wait, SHORT convert)
{
    if (AreResourcesFreed())
        return E_FAIL;
    Raster::PixelRect flush;
    RETURN_IF_FAILED(BuildFlushRect(rect, flush));
    // The frame memory is the root's: an open group's buffer is composed at its close.
    if (auto* root = GetRasterizer(true))
        root->FlushRect(&flush, wait != 0);
    return EncodeFlushedTile(flush, convert != 0);
}

// Unlike FlushRect, a missing root rasterizer is an error here, and neither the watcher nor the
// caller's callback is told of a completion.
HRESULT ZNTRasterCanvas::FlushRectAsync(RECT* rect, SHORT wait, IZNTAsyncCallback* callback)
{
    if (AreResourcesFreed())
        return E_FAIL;
    Raster::PixelRect flush;
    RETURN_IF_FAILED(BuildFlushRect(rect, flush));
    auto* root = GetRasterizer(true);
    if (!root)
        return NoRasterizer();
    root->FlushRect(&flush, wait != 0);
    // Flushing finishes synchronously, so the completion comes at once: first to the
    // canvas's watcher, then to the caller. Nothing is converted or encoded.
    if (auto* watcher = FlushCallback())
        watcher->OnFlush(this, callback, 0);
    if (callback)
        callback->OnFlushCompleted();
    return S_OK;
}

// Converts the rectangle on request, then sends it to the encoder directly or through the tile
// accumulator. Without an encoder it stops after the conversion, leaving the pixels for the bitmap
// getters.
HRESULT ZNTRasterCanvas::EncodeFlushedTile(const Raster::PixelRect& rect, bool convert) noexcept
{
    // These three describe the frame memory until ConvertFlushedRect overwrites them with the
    // layout of its last stage. They must match whichever buffer pixels points to below.
    std::int64_t stride = m_RenderedHeader.stride;
    int bytesPerPixel = m_FrameBytesPerPixel;
    tovuZNTColorSpaceType colorType = m_RenderingType;
    if (convert)
        RETURN_IF_FAILED(ConvertFlushedRect(rect, stride, bytesPerPixel, colorType));
    // GetDeviceIndependentBitmap picks its buffer by this flag. A failed conversion returns before
    // this line and leaves the earlier value.
    m_bConverted = convert;
    if (!m_ipEncoder)
        return S_OK;
    // The handler is attached at the first flush after it was set and then released, so later
    // tiles go on with the same output. If attaching fails it is kept, and the next flush tries
    // again.
    if (m_ipOutputHandler) {
        RETURN_IF_FAILED(m_ipEncoder->AttachOutput(m_ipOutputHandler.Get()));
        m_ipOutputHandler.Reset();
    }
    BYTE* pixels = convert ? m_ConversionBuffer.data() : m_FrameMemory.data();
    VARIANT_BOOL premultiplied = VARIANT_FALSE;
    // Conversion leaves straight alpha, so an encoder that wants premultiplied colours gets them
    // multiplied again, in place. A failing query counts as not wanting them. Unconverted frame
    // pixels are passed as they are.
    if (convert && SUCCEEDED(m_ipEncoder->get_WantsPremultiplied(&premultiplied)) && premultiplied != VARIANT_FALSE)
        for (int row = rect.top; row < rect.bottom; ++row) {
            BYTE* line = pixels + row * stride + rect.left * bytesPerPixel;
            Raster::PremultiplyColors(
                colorType, m_Precision, ProcessChannels(colorType) - 1, line, line, stride, rect.right - rect.left, 1);
        }
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return S_OK;
    BYTE* first = pixels + rect.top * stride + rect.left * bytesPerPixel;
    // With several tile columns the tiles of a row are gathered side by side into a band; with a
    // single column the tile already spans the row and goes straight to the encoder below.
    if (m_pTileAccumulator && GetTileColumns() > 1) {
        double pageWidth = 0, pageHeight = 0;
        RETURN_IF_FAILED(GetVirtualSize(&pageWidth, &pageHeight));
        const auto canvasWidth = static_cast<std::uint64_t>(pageWidth);
        // The first column opens the band, so tiles have to arrive from column 0 upwards.
        if (GetCurrentTileXIndex() == 0) {
            const std::uint64_t bandPixelBytes
                = std::uint64_t{static_cast<std::uint32_t>(m_Precision)} * static_cast<std::uint32_t>(m_OutputChannels);
            // As many rows as the byte budget allows, but at least one and at most a tile's
            // height. With a budget of 1000000 bytes, a width of 1000 and 4 bytes per pixel, a row
            // takes 4000 bytes, which allows 250 rows; a tile height of 100 lowers that to 100.
            const std::uint64_t rows = std::clamp<std::uint64_t>(
                m_BandByteBudget / (canvasWidth * bandPixelBytes), 1, static_cast<std::uint64_t>(m_TileHeight));
            RETURN_IF_FAILED(m_pTileAccumulator->BeginBand(
                static_cast<ULONG>(canvasWidth), static_cast<ULONG>(rows), static_cast<ULONG>(bandPixelBytes)));
        }
        RETURN_IF_FAILED(m_pTileAccumulator->AddTileToBand(
            first, static_cast<ULONG>(width), static_cast<ULONG>(height), static_cast<ULONG>(stride)));
        // The encoder sees nothing until the last column has been added.
        if (GetCurrentTileXIndex() + 1 < GetTileColumns())
            return S_OK;
        return m_pTileAccumulator->EndBand(m_ipEncoder.Get(), GetTileRowStep() > 0 && IsLastTile());
    }
    Kw::ComPtr<IStream> stream;
    // The last row counts its pixels only, not a full stride: first may begin inside a row, and
    // full strides would then run past the buffer's end. Stride 1024, height 256 and 100 pixels of
    // 4 bytes give 1024 * 255 + 400 = 261520 bytes.
    RETURN_IF_FAILED(CreateZNTMemoryStreamOnMemory(first,
        static_cast<ULONGLONG>(stride) * (height - 1) + static_cast<ULONGLONG>(width) * bytesPerPixel, true,
        stream.Put()));
    return m_ipEncoder->EncodeTile(stream.Get(), width, height, static_cast<LONG>(stride));
}

// Runs the pixels through up to three colour stages inside m_ConversionBuffer, leaving the frame
// memory untouched. The reference parameters follow the stage last completed, and each stage reads
// them as its input layout.
HRESULT ZNTRasterCanvas::ConvertFlushedRect(
    const Raster::PixelRect& rect, std::int64_t& stride, int& bytesPerPixel, tovuZNTColorSpaceType& colorType) noexcept
{
    Kw::ComPtr<IZNTColorTransformation> working, emulated, device;
    RETURN_IF_FAILED(get_WorkingColorTransformation(working.Put()));
    RETURN_IF_FAILED(get_EmulatedDeviceColorTransformation(emulated.Put()));
    RETURN_IF_FAILED(get_DeviceColorTransformation(device.Put()));
    // The working transformation is required; the emulated and device ones may be null, and their
    // stages are then skipped.
    if (!working)
        return E_FAIL;
    return Kw::Guard([&]() -> HRESULT {
        const std::int64_t renderedStride = m_RenderedHeader.stride;
        // All stages share one buffer, so it is sized for the widest row among them. It is
        // allocated while empty and not resized here, so whoever changes the strides or tile
        // height must empty it first.
        const std::int64_t largest = std::max({renderedStride, m_WorkingStride, m_EmulatedStride, m_OutputStride});
        if (m_ConversionBuffer.empty())
            m_ConversionBuffer.assign(static_cast<std::size_t>(largest) * static_cast<std::size_t>(m_TileHeight), 0);

        // The process channels only: spot channels are not converted.
        const BYTE* source = m_FrameMemory.data();
        std::int64_t sourceStride = renderedStride;
        std::vector<BYTE> process;
        const int processChannels = ProcessChannels(m_RenderingType);
        // With extra channels in the frame, the first four and the last one, alpha, are packed
        // together. In a frame of 7 one-byte channels, bytes 0 to 3 and byte 6 become bytes 0 to
        // 4.
        if (m_FrameChannels != processChannels) {
            sourceStride = std::int64_t{m_TileWidth} * processChannels * m_Precision;
            process.assign(static_cast<std::size_t>(sourceStride) * m_TileHeight, 0);
            const int channelBytes = m_Precision;
            for (int y = rect.top; y < rect.bottom; ++y)
                for (int x = rect.left; x < rect.right; ++x) {
                    const BYTE* from = source + y * renderedStride + x * m_FrameBytesPerPixel;
                    BYTE* to = process.data() + y * sourceStride + x * processChannels * channelBytes;
                    std::memcpy(to, from, static_cast<std::size_t>(4 * channelBytes));
                    std::memcpy(to + 4 * channelBytes, from + (m_FrameChannels - 1) * channelBytes,
                        static_cast<std::size_t>(channelBytes));
                }
            source = process.data();
        }

        const int width = rect.right - rect.left;
        BYTE* buffer = m_ConversionBuffer.data();
        // The transformations work on straight colours, so alpha is divided out on the way into
        // the buffer. The source is stepped by m_WorkingBytesPerPixel too, so that must equal the
        // size of a pixel of process channels.
        for (int y = rect.top; y < rect.bottom; ++y)
            Raster::DepremultiplyColors(m_RenderingType, m_Precision, processChannels - 1,
                source + y * sourceStride + rect.left * m_WorkingBytesPerPixel,
                buffer + y * m_WorkingStride + rect.left * m_WorkingBytesPerPixel, m_WorkingStride, width, 1);

        // Converts the rows in place; rows that grow are done from the last.
        auto convertRows
            = [&](IZNTColorTransformation* transformation, tovuZNTColorSpaceType from, std::int64_t fromStride,
                  int fromBytes, tovuZNTColorSpaceType to, std::int64_t toStride, int toBytes) -> HRESULT {
            // Direction keeps unread rows intact. Growing from stride 1024 to 1280, row 1 is
            // written at 1280 to 2559 and would overwrite row 2, which starts at 2048, were row 2
            // not done already. Shrinking rows are safe to take from the top.
            const bool backwards = toStride > fromStride;
            for (int i = 0; i < rect.bottom - rect.top; ++i) {
                const int y = backwards ? rect.bottom - 1 - i : rect.top + i;
                auto* in = reinterpret_cast<LONG*>(buffer + y * fromStride + rect.left * fromBytes);
                auto* out = reinterpret_cast<LONG*>(buffer + y * toStride + rect.left * toBytes);
                RETURN_IF_FAILED(transformation->TransformBuffer(
                    in, from, m_Precision, out, to, m_Precision, static_cast<ULONG>(width)));
            }
            return S_OK;
        };
        RETURN_IF_FAILED(convertRows(working.Get(), m_RenderingType, m_WorkingStride, m_WorkingBytesPerPixel,
            m_RenderingType, m_WorkingStride, m_WorkingBytesPerPixel));
        stride = m_WorkingStride;
        bytesPerPixel = m_WorkingBytesPerPixel;
        colorType = m_RenderingType;
        if (emulated) {
            // The type is told from the pixel size: five channels are CMYK with alpha, other sizes
            // are taken as RGB.
            const tovuZNTColorSpaceType emulatedType
                = m_EmulatedBytesPerPixel == 5 * m_Precision ? tovuZNTColorSpaceTypeCMYK : tovuZNTColorSpaceTypeRGB;
            RETURN_IF_FAILED(convertRows(emulated.Get(), colorType, stride, bytesPerPixel, emulatedType,
                m_EmulatedStride, m_EmulatedBytesPerPixel));
            stride = m_EmulatedStride;
            bytesPerPixel = m_EmulatedBytesPerPixel;
            colorType = emulatedType;
        }
        if (device) {
            RETURN_IF_FAILED(convertRows(
                device.Get(), colorType, stride, bytesPerPixel, m_DeviceType, m_OutputStride, m_OutputBytesPerPixel));
            stride = m_OutputStride;
            bytesPerPixel = m_OutputBytesPerPixel;
            colorType = m_DeviceType;
            // Spot channels join after the device stage, once the process channels are in the
            // output layout; without a device transformation this step does not run.
            RETURN_IF_FAILED(MergeSpotChannelsForOutput(rect));
        }
        return S_OK;
    });
}

// A new handler is merely stored and waits for the next EncodeFlushedTile to attach it, while null
// detaches the encoder at once. The descriptor is updated even if detaching fails, and that
// failure is still returned.
HRESULT ZNTRasterCanvas::putref_OutputHandler(IUnknown* handler)
{
    m_ipOutputHandler = handler;
    if (!m_ipEncoder)
        return S_OK;
    const HRESULT hr = handler ? S_OK : m_ipEncoder->DetachOutput();
    if (auto* descriptor = ZNT::ZNTCanvasDescriptorBase::FromInterface(CanvasDescriptor()))
        descriptor->ReplaceOutputContext(handler);
    return hr;
}

// Every out parameter is optional and is cleared before the first failure can occur. The header
// and pixels handed out remain the canvas's own, so the caller must not free them.
HRESULT ZNTRasterCanvas::GetRenderedBitmap(
    const ZNT_BitmapHeader** header, void** bits, ULONG* reserved1, ULONG* reserved2)
{
    if (header)
        *header = nullptr;
    if (bits)
        *bits = nullptr;
    if (reserved1)
        *reserved1 = 0;
    if (reserved2)
        *reserved2 = 0;
    if (AreResourcesFreed())
        return E_FAIL;
    if (header)
        *header = &m_RenderedHeader;
    if (bits)
        *bits = m_FrameMemory.data();
    return S_OK;
}

// Fails until a converting flush has filled the buffer. A later flush without conversion does not
// clear it, so the pixels of the last conversion are still returned.
HRESULT ZNTRasterCanvas::GetOutputBitmap(
    const ZNT_BitmapHeader** header, void** bits, ULONG* reserved1, ULONG* reserved2)
{
    if (header)
        *header = nullptr;
    if (bits)
        *bits = nullptr;
    if (reserved1)
        *reserved1 = 0;
    if (reserved2)
        *reserved2 = 0;
    if (AreResourcesFreed() || m_ConversionBuffer.empty())
        return E_FAIL;
    if (header)
        *header = &m_OutputHeader;
    if (bits)
        *bits = m_ConversionBuffer.data();
    return S_OK;
}

HRESULT ZNTRasterCanvas::GetDeviceIndependentBitmap(
    BITMAPINFOHEADER** header, void** bits, ULONG* reserved1, ULONG* reserved2)
{
    if (header)
        *header = nullptr;
    if (bits)
        *bits = nullptr;
    if (reserved1)
        *reserved1 = 0;
    if (reserved2)
        *reserved2 = 0;
    if (AreResourcesFreed())
        return E_FAIL;
    // The converted pixels count only if the latest encoded flush converted them; otherwise the
    // frame memory is the current picture.
    const bool fromOutput = m_bConverted && !m_ConversionBuffer.empty();
    const ZNT_BitmapHeader& source = fromOutput ? m_OutputHeader : m_RenderedHeader;
    const BYTE* pixels = fromOutput ? m_ConversionBuffer.data() : m_FrameMemory.data();
    if (source.colorType != tovuZNTColorSpaceTypeRGB)
        return E_NOTIMPL;
    return Kw::Guard([&]() -> HRESULT {
        // Built at the first call and owned by the canvas, which hands out the same header
        // afterwards.
        if (!m_pBitmapInfo) {
            m_pBitmapInfo = std::make_unique<BITMAPINFOHEADER>();
            *m_pBitmapInfo = {};
            m_pBitmapInfo->biSize = 40;
            m_pBitmapInfo->biWidth = static_cast<LONG>(m_RenderedHeader.width);
            // A negative height marks the rows as running from the top down, the order in which
            // they lie in memory.
            m_pBitmapInfo->biHeight = -static_cast<LONG>(m_RenderedHeader.height);
            m_pBitmapInfo->biPlanes = 1;
            m_pBitmapInfo->biBitCount = 32;
        }
        if (header)
            *header = m_pBitmapInfo.get();
        if (!bits)
            return S_OK;
        // 8-bit pixels are handed out without a copy, so the caller looks at the live buffer.
        if (m_Precision == tovuZNTColorPrecisionType8bit) {
            *bits = const_cast<BYTE*>(pixels);
            return S_OK;
        }
        // 16-bit channels to 8 bits, rounded.
        const auto width = static_cast<std::size_t>(source.width), height = static_cast<std::size_t>(source.height);
        // The rows are packed to width * 4 bytes without padding. The buffer is reused, so the
        // next call can overwrite or move what an earlier one returned.
        m_DeviceIndependentBits.resize(width * 4 * height);
        for (std::size_t y = 0; y < height; ++y) {
            const auto* row
                = reinterpret_cast<const std::uint16_t*>(pixels + y * static_cast<std::size_t>(source.stride));
            BYTE* out = m_DeviceIndependentBits.data() + y * width * 4;
            for (std::size_t i = 0; i < width * 4; ++i) {
                const unsigned v = row[i];
                // Subtracting v >> 8 scales 0..65535 to 0..255 instead of to 256: 65535 gives
                // (65535 - 255 + 128) >> 8 = 255, where adding 128 alone would give 256. 32768
                // gives 128.
                out[i] = static_cast<BYTE>(std::min(255u, (v - (v >> 8) + 128) >> 8));
            }
        }
        *bits = m_DeviceIndependentBits.data();
        return S_OK;
    });
}

} // namespace ZNT
