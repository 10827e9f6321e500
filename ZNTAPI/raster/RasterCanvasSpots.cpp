// Spot channels: a CMYK canvas keeps one frame channel per spot colour drawn on the
// page, between black and alpha. Channels are handed out on first use; when the
// reserved ones run out, the frame and every group buffer grow by one channel, whose
// pixels start without ink.
#include "raster/RasterCanvas.h"

#include "raster/CompatibleImage.h"

#include <KwCore/Status.h>
#include <ZNTErrors.h>

#include <algorithm>
#include <cstring>

namespace ZNT {

namespace {

// Four process channels and this many spots fill the rasterizer's 31 colour channels.
constexpr int kMaxSpotColors = 27;
// Channels 0 to 3 are the process inks. A spot's channel is 4 plus its position in m_SpotColorMap,
// which with 27 spots makes 4 to 30.
constexpr int kFirstSpotChannel = 4;

// Both counts leave out alpha, which follows the colours in each pixel. Going from 4 to 5 colours
// in 8 bits, (10, 20, 30, 40, alpha 200) becomes (10, 20, 30, 40, 55, alpha 200), where 55 = 255 -
// 200 is the inkless value. The two buffers must not overlap.
template <class Channel>
void CopyPixelsWithNewChannels(
    Channel* destination, int newCount, const Channel* source, int oldCount, std::size_t pixels) noexcept
{
    constexpr Channel kMax = static_cast<Channel>(~Channel{0});
    for (std::size_t i = 0; i < pixels; ++i) {
        std::memcpy(destination, source, sizeof(Channel) * static_cast<std::size_t>(oldCount));
        const Channel alpha = source[oldCount];
        // No ink, premultiplied in the complement: M - alpha.
        for (int channel = oldCount; channel < newCount; ++channel)
            destination[channel] = static_cast<Channel>(kMax - alpha);
        destination[newCount] = alpha;
        source += oldCount + 1;
        destination += newCount + 1;
    }
}

// The ink of a spot channel value s under alpha a, as the pair (ink, a) that a spot
// transformation reads. Inkless pixels store M - a; rounding would lift their ink
// above M where a < M / 2, so it is clamped.
template <class Channel>
void SpotPairs(const BYTE* frame, std::int64_t frameBytesPerPixel, int channel, int alphaChannel, int width,
    Channel* pairs) noexcept
{
    constexpr std::uint32_t kMax = static_cast<Channel>(~Channel{0});
    for (int x = 0; x < width; ++x) {
        const auto* pixel = reinterpret_cast<const Channel*>(frame + x * frameBytesPerPixel);
        const std::uint32_t s = pixel[channel], a = pixel[alphaChannel];
        // Undoes the premultiplied complement. With M = 255 and a = 100, s = 205 gives t = 50, u =
        // (12750 + 127) / 100 = 128 and ink 127. The inkless s = 155 gives t = 100 and u = 256,
        // which the clamp brings to 255, so the ink is exactly 0 and MergeConverted can skip the
        // pixel. Alpha 0 is taken apart because it cannot divide.
        const std::uint32_t t = kMax - s;
        const std::uint32_t u = a == 0
            ? 0
            : std::min<std::uint32_t>(kMax, static_cast<std::uint32_t>((std::uint64_t{t} * kMax + kMax / 2) / a));
        pairs[2 * x] = static_cast<Channel>(kMax - u);
        pairs[2 * x + 1] = static_cast<Channel>(a);
    }
}

// Multiplies the converted ink into the output where there is ink; alpha stays.
template <class Channel>
void MergeConverted(const Channel* pairs, const Channel* converted, Channel* output, int width) noexcept
{
    constexpr std::int64_t kMax = static_cast<Channel>(~Channel{0});
    for (int x = 0; x < width; ++x) {
        // Skipping inkless pixels keeps their output exactly as it was, free of any rounding in
        // the colour conversion.
        if (pairs[2 * x] == 0)
            continue;
        // Lowers each channel by as much as the converted colour falls short of M: 200 and 180
        // give 200 + 180 - 255 = 125, while 100 and 100 would fall below zero and stop at 0. The
        // loop ends at 3, so the fourth channel of the output is not touched.
        for (int c = 0; c < 3; ++c)
            output[4 * x + c] = static_cast<Channel>(
                std::clamp<std::int64_t>(std::int64_t{output[4 * x + c]} + converted[4 * x + c] - kMax, 0, kMax));
    }
}

} // namespace

// Counts are in channels and pixels, not bytes; the precision decides whether a channel is one or
// two bytes wide. At 16 bits both pointers must be aligned for two-byte access.
void ZNTRasterCanvas::CopyWithNewChannels(
    BYTE* destination, int newCount, const BYTE* source, int oldCount, std::size_t pixels) const noexcept
{
    if (m_Precision == tovuZNTColorPrecisionType16bit)
        CopyPixelsWithNewChannels(reinterpret_cast<std::uint16_t*>(destination), newCount,
            reinterpret_cast<const std::uint16_t*>(source), oldCount, pixels);
    else
        CopyPixelsWithNewChannels(destination, newCount, source, oldCount, pixels);
}

// Describes a tile's pixels in the layout the frame has at this moment. The pointers in out lead
// either into the image or into out's own scratch vectors, so both objects must outlive their use.
// The result must not be kept across a draw, as the frame can gain a channel in between.
HRESULT ZNTRasterCanvas::InFrameLayout(
    const ZNTCompatibleImage& image, const QuadNode& tile, ImagePixels& out) const noexcept
{
    const ZNT_BitmapHeader& header = image.DeviceHeader();
    if (tile.dataOffset + tile.dataSize > image.Pixels().size() || tile.dataSize == 0)
        return E_FAIL;
    const BYTE* pixels = image.Pixels().data() + tile.dataOffset;
    out.pixels = pixels;
    out.stride = static_cast<std::int64_t>(tile.rowBytes);
    out.palette = image.Palette().empty() ? nullptr : image.Palette().data();
    // The last frame channel is alpha. Four colours left over means that the frame has no spot
    // channels, and the stored CMYK pixels already match it.
    const int frameColors = m_FrameChannels - 1;
    // Spot tints name their channel when drawn.
    if (m_RenderingType != tovuZNTColorSpaceTypeCMYK || frameColors == 4
        || header.colorType == tovuZNTColorSpaceTypeSpot)
        return S_OK;
    return Kw::Guard([&] {
        const std::size_t frameBytes = static_cast<std::size_t>(m_FrameBytesPerPixel);
        if (header.format == ZNTBitmapFormatDevice) {
            const std::size_t width = tile.deviceWidth, height = tile.deviceHeight;
            // The copy is packed: its rows follow each other without gaps, while source rows are
            // rowBytes apart, hence the row-by-row copy. At width 300 with 6 one-byte frame
            // channels the new stride is 1800.
            out.scratch.resize(width * height * frameBytes);
            for (std::size_t y = 0; y < height; ++y)
                CopyWithNewChannels(out.scratch.data() + y * width * frameBytes, frameColors,
                    pixels + y * static_cast<std::size_t>(tile.rowBytes), 4, width);
            out.pixels = out.scratch.data();
            out.stride = static_cast<std::int64_t>(width * frameBytes);
        } else if (out.palette) {
            // For palette images only the colours are widened. The indices mean the same as
            // before, so the stored pixels are used where they are.
            const auto count = static_cast<std::size_t>(image.PaletteCount());
            out.paletteScratch.resize(count * frameBytes);
            CopyWithNewChannels(out.paletteScratch.data(), frameColors, image.Palette().data(), 4, count);
            out.palette = out.paletteScratch.data();
        }
        return S_OK;
    });
}

// Rebuilds pixels with colorChannels colour channels and hands them to the rasterizer;
// on any failure both keep their old layout.
HRESULT ZNTRasterCanvas::GrowBuffer(
    std::vector<BYTE>& pixels, Raster::Rasterizer& rasterizer, int colorChannels) noexcept
{
    const int oldChannels = rasterizer.GetFrameBufferFormat().colorChannels;
    // Makes a second call with the same count harmless, as a buffer that is already wide enough is
    // left alone.
    if (oldChannels >= colorChannels)
        return S_OK;
    return Kw::Guard([&]() -> HRESULT {
        // The extra 1 is alpha, and m_Precision serves as the number of bytes per channel: 5
        // colours at 16 bits take 6 * 2 = 12 bytes a pixel.
        std::vector<BYTE> grown(static_cast<std::size_t>(colorChannels + 1) * static_cast<std::size_t>(m_Precision)
            * static_cast<std::size_t>(m_TileWidth) * static_cast<std::size_t>(m_TileHeight));
        CopyWithNewChannels(grown.data(), colorChannels, pixels.data(), oldChannels,
            static_cast<std::size_t>(m_TileWidth) * static_cast<std::size_t>(m_TileHeight));
        // The rasterizer moves to the new memory before the old is given up. Swapping vectors
        // keeps their heap blocks in place, so the address just handed over stays valid inside
        // pixels, and the old block is freed with grown when the rasterizer no longer uses it.
        if (!rasterizer.UpdateChannelCount(colorChannels, grown.data()))
            return E_OUTOFMEMORY;
        pixels.swap(grown);
        return S_OK;
    });
}

HRESULT ZNTRasterCanvas::GrowSpotChannels() noexcept
{
    Raster::Rasterizer* root = GetRasterizer(true);
    if (!root)
        return E_FAIL;
    // Four process inks, the present spots and one more. With no spots yet this asks for 5
    // colours; once m_SpotChannels is 1, the same sum below gives m_FrameChannels = 6, now
    // counting alpha.
    const int colorChannels = m_SpotChannels + 5;
    RETURN_IF_FAILED(GrowBuffer(m_FrameMemory, *root, colorChannels));
    // The canvas's own figures change only after the frame has really grown, and they change
    // together, since strides and channel offsets are worked out from them.
    ++m_SpotChannels;
    m_FrameChannels = m_SpotChannels + 5;
    m_FrameBytesPerPixel = m_FrameChannels * m_Precision;
    m_RenderedHeader.spot = static_cast<std::uint8_t>(m_SpotChannels);
    m_RenderedHeader.stride = std::int64_t{m_TileWidth} * m_FrameBytesPerPixel;
    m_FrameBufferFormat = root->GetFrameBufferFormat();
    // Open groups use the same pixel layout as the frame, so their buffers need the new channel
    // too.
    for (auto& element : m_GroupStack)
        RETURN_IF_FAILED(GrowBuffer(element->pixels, *element->rasterizer, colorChannels));
    return S_OK;
}

// Finds the channel of a spot colour space or hands out the next one, growing the buffers if none
// is left in reserve. A success with channel -1 means that all 27 are taken, so callers must look
// at channel as well as the result: DrawCompatibleImage then answers S_FALSE and SpotDeviceColor
// falls back to the alternative colour.
HRESULT ZNTRasterCanvas::AcquireSpotColorChannel(IUnknown* spotSpace, int& channel) noexcept
{
    channel = -1;
    // COM guarantees one IUnknown pointer per object, so asking for it makes the comparison below
    // reliable whichever interface the caller passed. Two separate objects for the same ink still
    // get a channel each.
    const auto identity = Kw::QueryAs<IUnknown>(spotSpace);
    if (!identity)
        return E_INVALIDARG;
    for (const auto& entry : m_SpotColorMap)
        if (entry.space == identity) {
            channel = entry.channel;
            return S_OK;
        }
    if (m_SpotColorMap.size() >= kMaxSpotColors)
        return S_OK;
    // The third spot colour, with two in the map, gets channel 4 + 2 = 6.
    const int next = kFirstSpotChannel + static_cast<int>(m_SpotColorMap.size());
    RETURN_IF_FAILED(Kw::Guard([&] {
        m_SpotColorMap.push_back({identity, next});
        return S_OK;
    }));
    // Reserved channels are used up first: with 2 reserved, the first two colours cost nothing and
    // the third makes the map larger than the reserve.
    if (m_SpotChannels < static_cast<int>(m_SpotColorMap.size())) {
        const HRESULT hr = GrowSpotChannels();
        if (FAILED(hr)) {
            // The entry was added before the buffers grew, so it is taken out again; otherwise the
            // map would name a channel the frame does not have.
            m_SpotColorMap.pop_back();
            return hr;
        }
    }
    channel = next;
    return S_OK;
}

// A spot colour paints its own channel where the canvas keeps spots, else its
// alternative process colour.
HRESULT ZNTRasterCanvas::SpotDeviceColor(IZNTColor* color, BYTE (&buffer)[Raster::kDeviceColorBufferSize]) noexcept
{
    const auto spot = Kw::QueryAs<IZNTSpotColor>(color);
    if (!spot)
        return E_INVALIDARG;
    unsigned short alpha = 0;
    RETURN_IF_FAILED(color->get_Alpha16(&alpha));
    if (m_RenderingType == tovuZNTColorSpaceTypeCMYK && m_bUseSpotColors) {
        Kw::ComPtr<IZNTColorSpace> space;
        RETURN_IF_FAILED(color->get_ColorSpace(space.Put()));
        int channel = -1;
        RETURN_IF_FAILED(AcquireSpotColorChannel(space.Get(), channel));
        if (channel >= 0) {
            // The tint sits in the fourth colour slot, where black would be, alpha follows it, and
            // the byte after alpha names the channel. MakeGreyDeviceColor writes 0xFF in that same
            // byte to address all process inks.
            std::memset(buffer, 0, sizeof buffer);
            if (m_Precision == tovuZNTColorPrecisionType16bit) {
                unsigned short tint = 0;
                RETURN_IF_FAILED(spot->get_Tint16(&tint));
                std::memcpy(buffer + 6, &tint, 2);
                std::memcpy(buffer + 8, &alpha, 2);
                buffer[10] = static_cast<BYTE>(channel);
            } else {
                BYTE tint = 0;
                RETURN_IF_FAILED(spot->get_Tint8(&tint));
                buffer[3] = tint;
                // Rounds 16-bit alpha to 8 bits: 32768 gives (8355840 + 32767) / 65535 = 128, and
                // 65535 gives 255.
                buffer[4] = static_cast<BYTE>((alpha * 255u + 32767u) / 65535u);
                buffer[5] = static_cast<BYTE>(channel);
            }
            return S_OK;
        }
    }
    Kw::ComPtr<IZNTColor> alternative;
    RETURN_IF_FAILED(spot->get_AlternativeColor(alternative.Put()));
    if (!alternative)
        return E_FAIL;
    // The alternative colour takes on the alpha of the spot colour, so a transparent spot stays as
    // transparent when painted in process inks.
    RETURN_IF_FAILED(alternative->put_Alpha16(alpha));
    return DeviceColorOf(alternative.Get(), buffer);
}

// Adds the spot inks to RGB output made from a CMYK frame. The ink is merged into what the
// conversion buffer already holds, so the process colours of the rectangle must have been
// converted before this runs, and running it twice on the same output would apply the inks twice.
HRESULT ZNTRasterCanvas::MergeSpotChannelsForOutput(const Raster::PixelRect& rect) noexcept
{
    if (m_DeviceType != tovuZNTColorSpaceTypeRGB || m_RenderingType != tovuZNTColorSpaceTypeCMYK
        || m_SpotColorMap.empty() || rect.IsEmpty())
        return S_OK;
    Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
    RETURN_IF_FAILED(get_Descriptor(descriptor.Put()));
    Kw::ComPtr<IZNTColorSpace> device;
    tovuZNTColorRenderingIntent intent = tovuZNTColorRenderingIntentRelativeColorimetric;
    VARIANT_BOOL compensation = VARIANT_FALSE;
    tovuZNTColorConversionRule rule = tovuZNTColorConversionRuleByColorModel;
    RETURN_IF_FAILED(descriptor->GetDeviceColorSpace(device.Put(), &intent, &compensation, &rule));
    if (!device)
        return S_OK;
    tovuZNTColorTransformQuality quality = tovuZNTColorTransformQualityNone;
    descriptor->get_ColorTransformationQuality(&quality);
    Kw::ComPtr<IZNTColorManagement> management;
    RETURN_IF_FAILED(GetZNTEnginePtr()->get_ColorManagement(management.Put()));
    if (!management)
        return E_FAIL;
    const int width = rect.right - rect.left;
    const bool wide = m_Precision == tovuZNTColorPrecisionType16bit;
    return Kw::Guard([&]() -> HRESULT {
        // Both buffers hold a single row and are reused for every row and spot. A pair is two
        // channels, so 100 pixels at 16 bits need 2 * 2 * 100 = 400 bytes.
        std::vector<BYTE> pairs(static_cast<std::size_t>(2 * m_Precision * width));
        std::vector<BYTE> converted(static_cast<std::size_t>(m_OutputBytesPerPixel) * static_cast<std::size_t>(width));
        // The spots are merged one after another, each onto the result of those before it. The
        // transformation depends on the spot alone and is therefore made once, outside the row
        // loop.
        for (const auto& entry : m_SpotColorMap) {
            const auto space = Kw::QueryAs<IZNTColorSpace>(entry.space.Get());
            Kw::ComPtr<IZNTColorTransformation> transformation;
            RETURN_IF_FAILED(management->CreateColorTransformation(
                space.Get(), device.Get(), intent, compensation, rule, quality, transformation.Put()));
            if (!transformation)
                return E_FAIL;
            for (int y = rect.top; y < rect.bottom; ++y) {
                // The rectangle lies at the same position in the frame and in the output, but each
                // has its own stride and pixel size.
                const BYTE* frame = m_FrameMemory.data() + y * m_RenderedHeader.stride
                    + static_cast<std::int64_t>(rect.left) * m_FrameBytesPerPixel;
                BYTE* output = m_ConversionBuffer.data() + y * m_OutputStride
                    + static_cast<std::int64_t>(rect.left) * m_OutputBytesPerPixel;
                if (wide)
                    SpotPairs(frame, m_FrameBytesPerPixel, entry.channel, m_FrameChannels - 1, width,
                        reinterpret_cast<std::uint16_t*>(pairs.data()));
                else
                    SpotPairs(frame, m_FrameBytesPerPixel, entry.channel, m_FrameChannels - 1, width, pairs.data());
                RETURN_IF_FAILED(transformation->TransformBuffer(reinterpret_cast<LONG*>(pairs.data()),
                    tovuZNTColorSpaceTypeSpot, m_Precision, reinterpret_cast<LONG*>(converted.data()),
                    tovuZNTColorSpaceTypeRGB, m_Precision, static_cast<ULONG>(width)));
                if (wide)
                    MergeConverted(reinterpret_cast<const std::uint16_t*>(pairs.data()),
                        reinterpret_cast<const std::uint16_t*>(converted.data()),
                        reinterpret_cast<std::uint16_t*>(output), width);
                else
                    MergeConverted(pairs.data(), converted.data(), output, width);
            }
        }
        return S_OK;
    });
}

HRESULT ZNTRasterCanvas::GetSpotColors(SAFEARRAY** colors)
{
    if (!Kw::ClearOut(colors))
        return E_POINTER;
    if (AreResourcesFreed())
        return E_FAIL;
    // With no spots drawn the caller gets an empty array, not null.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(m_SpotColorMap.size()));
    if (!array)
        return E_OUTOFMEMORY;
    for (const auto& entry : m_SpotColorMap) {
        // Subtracting the first spot channel puts the colour of channel 4 at index 0, so a
        // position in the array tells the channel.
        const LONG index = entry.channel - kFirstSpotChannel;
        // The array takes its own reference to each element, so it stays usable when the map
        // changes. Destroying it, as the failure path does, releases the elements stored so far.
        const HRESULT hr = SafeArrayPutElement(array, &index, entry.space.Get());
        if (FAILED(hr)) {
            SafeArrayDestroy(array);
            return hr;
        }
    }
    *colors = array;
    return S_OK;
}

} // namespace ZNT
