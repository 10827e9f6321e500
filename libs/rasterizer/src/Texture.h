#pragma once
// Textures and image tiles: pixels kept in the frame's own channel layout, sampled in the
// additive premultiplied domain.

#include "PixelLayout.h"

#include <memory>
#include <vector>

namespace Raster {

class Texture
{
public:
    // Converts size.cx x size.cy pixels of the given code and format into layout; null when the
    // code does not fit the layout, the arguments are inconsistent or memory is short.
    // Palette entries are pixels of the pixel code; an index beyond the palette takes its last entry.
    static std::shared_ptr<Texture> Create(const PixelLayout& layout, PixelSize size, const std::uint8_t* pixels,
        std::int64_t rowBytes, std::uint16_t pixelCode, std::uint16_t format, const std::uint8_t* palette,
        int paletteCount);

    // The caller's pixels used in place, when they are direct pixels of the frame's own
    // layout; they must outlive the view. Null otherwise (or when memory is short).
    static std::shared_ptr<Texture> View(const PixelLayout& layout, PixelSize size, const std::uint8_t* pixels,
        std::int64_t rowBytes, std::uint16_t pixelCode, std::uint16_t format);

    int Width() const { return m_Width; }
    std::size_t RowBytes() const { return m_RowBytes; }
    int Height() const { return m_Height; }
    const PixelLayout& Layout() const { return m_Layout; }
    // Texel x, y (inside) as additive premultiplied values; straight tells how the stored
    // values are to be read (spot tints are always straight).
    void Texel(int x, int y, bool straight, PixelValue& value) const;
    bool HasTranslucentTexels() const { return m_Translucent; }
    bool IsStraightOnly() const { return m_StraightOnly; }
    // Texel x, y (inside) as stored.
    const std::uint8_t* StoredTexel(int x, int y) const
    {
        return m_Data + static_cast<std::size_t>(y) * m_RowBytes + static_cast<std::size_t>(x) * m_Layout.PixelBytes();
    }

private:
    PixelLayout m_Layout;
    int m_Width = 0;
    int m_Height = 0;
    bool m_Translucent = false;
    bool m_StraightOnly = false;
    std::vector<std::uint8_t> m_Pixels; // the frame's channels and precision, values as given
    const std::uint8_t* m_Data = nullptr; // m_Pixels, or the caller's pixels of a view
    std::size_t m_RowBytes = 0;
};

// Maps a texel coordinate to one inside the texture, or -1 outside (transparent).
int WrapIndex(std::int64_t i, int size, int wrap);

enum class Wrap : int
{
    Repeat = 0,
    Clamp = 1,
    Mirror = 2,
    Transparent = 3,
};

// Samples texture at (u, v) in the unit square with the wrap modes and filter level.
void SampleTexture(const Texture& texture, double u, double v, Wrap wrapX, Wrap wrapY, int filterLevel, bool straight,
    PixelValue& value);

// Process-wide handles, so that a texture made on one rasterizer serves all of a canvas's.
TextureHandle RegisterTexture(std::shared_ptr<const Texture> texture);
std::shared_ptr<const Texture> FindTexture(TextureHandle handle);
void UnregisterTexture(TextureHandle handle);

} // namespace Raster
