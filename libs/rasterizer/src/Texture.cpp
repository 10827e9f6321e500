/*
 * Converts caller pixels into textures held in the frame's own channel layout, samples them as
 * additive premultiplied values, and shares them through a process-wide handle table. Pixels enter
 * either through Create, which owns a converted copy, or through View, which points at the
 * caller's memory; both are read through StoredTexel. SampleTexture turns a unit-square position
 * into texel indices with WrapIndex and blends what Texel returns. The stored values stay as
 * given, so the straight flag passed at sampling time decides how colour and alpha combine. The
 * handle table has its own mutex, while texel reads take no lock.
 */
#include "Texture.h"

#include "ZNTRasterizer/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace Raster {

namespace {

// The mutex guards both the map and the counter. Handles start at 1 because RegisterTexture
// returns 0 for failure.
struct Registry
{
    std::mutex mutex;
    std::unordered_map<TextureHandle, std::shared_ptr<const Texture>> textures;
    TextureHandle next = 1;
};

Registry& TheRegistry()
{
    // Built on the first call; the language makes that initialisation safe when several threads
    // arrive at once.
    static Registry registry;
    return registry;
}

// Reads channel i of a source pixel of the given precision.
std::uint32_t ReadSource(const std::uint8_t* p, int bytes, int i)
{
    if (bytes == 1)
        return p[i];
    // Copied bytewise because p need not be aligned for a 16-bit read; the value is taken in the
    // machine's byte order.
    std::uint16_t v;
    std::memcpy(&v, p + 2 * i, 2);
    return v;
}

} // namespace

// Checks every argument before allocating, then takes one of two paths: a plain row copy when the
// source already matches the layout, or a per-pixel conversion that also resolves palettes and
// spot tints. Bad arguments and a failed allocation both give null.
std::shared_ptr<Texture> Texture::Create(const PixelLayout& layout, PixelSize size, const std::uint8_t* pixels,
    std::int64_t rowBytes, std::uint16_t pixelCode, std::uint16_t format, const std::uint8_t* palette, int paletteCount)
{
    if (!pixels || size.cx <= 0 || size.cy <= 0 || size.cx > (1 << 20) || size.cy > (1 << 20))
        return nullptr;
    // The low byte selects the pixel code and the high byte is a channel index for spot tints:
    // 0x0509 is code 9 with spot 5.
    const int code = pixelCode & 0xFF;
    const int spot = pixelCode >> 8;
    int sourceBytes = 0;
    int sourceChannels = 0; // channels of one source pixel, alpha included
    switch (code) {
    case 1:
        sourceBytes = 1, sourceChannels = 4;
        break;
    case 2:
        sourceBytes = 2, sourceChannels = 4;
        break;
    case 3:
        sourceBytes = 1, sourceChannels = layout.Channels();
        break;
    case 4:
        sourceBytes = 2, sourceChannels = layout.Channels();
        break;
    case 9:
        sourceBytes = 1, sourceChannels = 2;
        break;
    case 10:
        sourceBytes = 2, sourceChannels = 2;
        break;
    default:
        return nullptr;
    }
    const bool rgbCode = code <= 2;
    if (rgbCode != (layout.model == ColorModel::Rgb))
        return nullptr;
    // A tint may go only to a channel after the first four: with six colour channels, spot 4 or 5
    // is accepted.
    if ((code == 9 || code == 10) && (spot < 4 || spot >= layout.colorChannels))
        return nullptr;
    const std::int64_t pixelBytes = static_cast<std::int64_t>(sourceBytes) * sourceChannels;
    // Bytes one row must supply: format 6 packs eight pixels to a byte, rounded up (10 pixels need
    // 2 bytes), format 7 has one index byte per pixel, and format 0 has whole pixels. A negative
    // rowBytes fails the test below as well.
    const std::int64_t needRow = format == 6 ? (size.cx + 7) / 8 : format == 7 ? size.cx : size.cx * pixelBytes;
    if (format != 0 && format != 6 && format != 7)
        return nullptr;
    if (rowBytes < needRow)
        return nullptr;
    if (format != 0 && (!palette || paletteCount <= 0))
        return nullptr;

    std::shared_ptr<Texture> texture;
    try {
        texture = std::make_shared<Texture>();
        texture->m_Layout = layout;
        texture->m_Width = size.cx;
        texture->m_Height = size.cy;
        texture->m_StraightOnly = code == 9 || code == 10;
        texture->m_Pixels.resize(static_cast<std::size_t>(size.cx) * size.cy * layout.PixelBytes());
        // m_Data points into the texture's own vector, so m_Pixels must not be resized after this.
        texture->m_Data = texture->m_Pixels.data();
        texture->m_RowBytes = static_cast<std::size_t>(size.cx) * layout.PixelBytes();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const std::uint32_t max = layout.Max();
    const std::uint32_t sourceMax = sourceBytes == 1 ? 255u : 65535u;
    // Direct pixels already in the frame's layout are copied row by row.
    if (format == 0 && code != 9 && code != 10 && sourceMax == max && sourceChannels == layout.Channels()) {
        // Stored rows are packed without padding, whereas source rows advance by rowBytes and may
        // be longer.
        const std::size_t rowOut = static_cast<std::size_t>(size.cx) * layout.PixelBytes();
        for (int y = 0; y < size.cy; ++y) {
            const std::uint8_t* row = pixels + y * rowBytes;
            std::memcpy(texture->m_Pixels.data() + y * rowOut, row, rowOut);
            // The alpha scan ends at the first texel that is not opaque; the row copies go on
            // regardless.
            for (int x = 0; x < size.cx && !texture->m_Translucent; ++x)
                texture->m_Translucent = ReadChannel(layout, row + x * pixelBytes, layout.colorChannels) != max;
        }
        return texture;
    }
    // Going from 16 to 8 bits rounds to nearest: 32768 gives (8355840 + 32767) / 65535 = 128.
    // Going up, 257 maps 255 exactly to 65535. The largest intermediate, 16744192, fits 32 bits.
    auto scale
        = [&](std::uint32_t v) { return sourceMax == max ? v : (max == 255 ? (v * 255 + 32767) / 65535 : v * 257); };
    for (int y = 0; y < size.cy; ++y) {
        const std::uint8_t* row = pixels + y * rowBytes;
        for (int x = 0; x < size.cx; ++x) {
            const std::uint8_t* p = nullptr;
            if (format == 0) {
                p = row + x * pixelBytes;
            } else {
                // One-bit indices run from the highest bit down: x = 10 reads bit 5 of row[1].
                int index = format == 6 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
                index = std::min(index, paletteCount - 1); // a bad index takes the last entry
                p = palette + index * pixelBytes;
            }
            // Kept as given (converted to the frame's channels and precision): whether the
            // values are premultiplied is decided by the slot that reads them.
            std::uint8_t* out
                = texture->m_Pixels.data() + (static_cast<std::size_t>(y) * size.cx + x) * layout.PixelBytes();
            std::uint32_t alpha = 0;
            // Spot pixels are a tint followed by alpha. The tint goes to the spot channel and the
            // other colour channels are set to 0.
            if (code == 9 || code == 10) {
                alpha = scale(ReadSource(p, sourceBytes, 1));
                for (int c = 0; c < layout.colorChannels; ++c)
                    WriteChannel(layout, out, c, c == spot ? scale(ReadSource(p, sourceBytes, 0)) : 0);
            } else {
                alpha = scale(ReadSource(p, sourceBytes, sourceChannels - 1));
                for (int c = 0; c < layout.colorChannels; ++c)
                    WriteChannel(layout, out, c, c < sourceChannels - 1 ? scale(ReadSource(p, sourceBytes, c)) : 0);
            }
            WriteChannel(layout, out, layout.colorChannels, alpha);
            texture->m_Translucent = texture->m_Translucent || alpha != max;
        }
    }
    return texture;
}

// Copies nothing, so the layout must match exactly: spot codes and palettes are refused because
// they need expanding.
std::shared_ptr<Texture> Texture::View(const PixelLayout& layout, PixelSize size, const std::uint8_t* pixels,
    std::int64_t rowBytes, std::uint16_t pixelCode, std::uint16_t format)
{
    const int code = pixelCode & 0xFF;
    const bool sameLayout = layout.model == ColorModel::Rgb
        ? (code == 1 && layout.bytesPerChannel == 1) || (code == 2 && layout.bytesPerChannel == 2)
        : (code == 3 && layout.bytesPerChannel == 1) || (code == 4 && layout.bytesPerChannel == 2);
    if (!pixels || format != 0 || !sameLayout || size.cx <= 0 || size.cy <= 0
        || rowBytes < static_cast<std::int64_t>(size.cx) * static_cast<std::int64_t>(layout.PixelBytes()))
        return nullptr;
    std::shared_ptr<Texture> view;
    try {
        view = std::make_shared<Texture>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    view->m_Layout = layout;
    view->m_Width = size.cx;
    view->m_Height = size.cy;
    // Set conservatively, so that a caller does not take unscanned pixels for opaque.
    view->m_Translucent = true; // not examined
    view->m_Data = pixels;
    view->m_RowBytes = static_cast<std::size_t>(rowBytes);
    return view;
}

// Inks are complemented to become additive. Straight colour is multiplied by alpha; premultiplied
// colour is capped at alpha, so no colour exceeds its alpha even for inconsistent input. With ink
// 0.2 and alpha 0.5, straight gives 0.8 * 0.5 = 0.4 and premultiplied gives min(0.8, 0.5) = 0.5.
void Texture::Texel(int x, int y, bool straight, PixelValue& value) const
{
    const std::uint8_t* p = StoredTexel(x, y);
    const float scale = 1.0f / static_cast<float>(m_Layout.Max());
    const float a = static_cast<float>(ReadChannel(m_Layout, p, m_Layout.colorChannels)) * scale;
    value.a = a;
    for (int c = 0; c < m_Layout.colorChannels; ++c) {
        const float raw = static_cast<float>(ReadChannel(m_Layout, p, c)) * scale;
        const bool ink = m_Layout.model == ColorModel::Cmyk;
        if (straight || m_StraightOnly)
            value.c[c] = (ink ? 1 - raw : raw) * a;
        else
            value.c[c] = ink ? std::min(1 - raw, a) : std::min(raw, a);
    }
}

// Needs size above zero, since the periodic modes divide by it. An unknown mode is treated as
// Repeat.
int WrapIndex(std::int64_t i, int size, int wrapMode)
{
    const auto wrap = static_cast<Wrap>(wrapMode);
    switch (wrap) {
    case Wrap::Clamp:
        return static_cast<int>(std::clamp<std::int64_t>(i, 0, size - 1));
    case Wrap::Mirror: {
        // The edge texel appears twice at each fold: with size 4 the period is 8, so i = 4 gives 3
        // and i = -1 becomes 7, then 0.
        const std::int64_t period = 2 * static_cast<std::int64_t>(size);
        std::int64_t m = i % period;
        if (m < 0)
            m += period;
        return static_cast<int>(m < size ? m : period - 1 - m);
    }
    case Wrap::Transparent:
        return i < 0 || i >= size ? -1 : static_cast<int>(i);
    case Wrap::Repeat:
    default: {
        // The remainder keeps the sign of i, hence the correction: with size 4, -1 becomes 3.
        std::int64_t m = i % size;
        return static_cast<int>(m < 0 ? m + size : m);
    }
    }
}

void SampleTexture(const Texture& texture, double u, double v, Wrap wrapX, Wrap wrapY, int filterLevel, bool straight,
    PixelValue& value)
{
    const int n = texture.Layout().colorChannels;
    value = {};
    if (!std::isfinite(u) || !std::isfinite(v))
        return;
    // Texel centres sit at half-integers of u x width.
    const double tx = std::clamp(u * texture.Width() - 0.5, -1e15, 1e15);
    // The bound keeps the later conversion to a 64-bit integer in range, which would otherwise be
    // undefined for huge coordinates.
    const double ty = std::clamp(v * texture.Height() - 0.5, -1e15, 1e15);
    // Level 0 takes the nearest texel and any other level is bilinear. With width 4 and u = 0.3,
    // tx is 0.7 and floor(1.2) picks texel 1.
    if (filterLevel == 0) {
        const int x
            = WrapIndex(static_cast<std::int64_t>(std::floor(tx + 0.5)), texture.Width(), static_cast<int>(wrapX));
        const int y
            = WrapIndex(static_cast<std::int64_t>(std::floor(ty + 0.5)), texture.Height(), static_cast<int>(wrapY));
        if (x >= 0 && y >= 0)
            texture.Texel(x, y, straight, value);
        return;
    }
    // Floor rather than truncation keeps the fractions in 0..1 left of the origin: tx = -0.25
    // gives x0 = -1 and ax = 0.75.
    const double fx = std::floor(tx), fy = std::floor(ty);
    const auto x0 = static_cast<std::int64_t>(fx), y0 = static_cast<std::int64_t>(fy);
    const float ax = static_cast<float>(tx - fx), ay = static_cast<float>(ty - fy);
    const float weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
    // Bit 0 of k selects the column and bit 1 the row, matching the order of weights.
    for (int k = 0; k < 4; ++k) {
        const int x = WrapIndex(x0 + (k & 1), texture.Width(), static_cast<int>(wrapX));
        const int y = WrapIndex(y0 + (k >> 1), texture.Height(), static_cast<int>(wrapY));
        // Skipped corners count as transparent and the weights are not rescaled, so Transparent
        // edges fade out.
        if (x < 0 || y < 0 || weights[k] == 0)
            continue;
        PixelValue t;
        texture.Texel(x, y, straight, t);
        for (int c = 0; c < n; ++c)
            value.c[c] += weights[k] * t.c[c];
        value.a += weights[k] * t.a;
    }
}

TextureHandle RegisterTexture(std::shared_ptr<const Texture> texture)
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    try {
        // The number is used up even if the insertion fails, so a failed call does not hand its
        // handle to the next one.
        const TextureHandle handle = registry.next++;
        registry.textures.emplace(handle, std::move(texture));
        return handle;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// The shared pointer is copied under the lock, so the result stays valid if another thread
// unregisters the handle meanwhile. An unknown handle gives null.
std::shared_ptr<const Texture> FindTexture(TextureHandle handle)
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    const auto it = registry.textures.find(handle);
    return it == registry.textures.end() ? nullptr : it->second;
}

// Drops the table's reference only; holders of the pointer keep the texture alive. An unknown
// handle is ignored.
void UnregisterTexture(TextureHandle handle)
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.textures.erase(handle);
}

void DeleteOrphanTexture(TextureHandle handle)
{
    UnregisterTexture(handle);
}

} // namespace Raster
