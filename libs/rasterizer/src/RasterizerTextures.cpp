// Texture slots and image tiles.

#include "RasterizerImpl.h"

#include <cmath>

namespace Raster {

namespace {

// Inverts x' = a*x + b*y + tx, y' = c*x + d*y + ty. For example, a = 2, d = 4, tx = 10, ty = 20
// with b = c = 0 gives a = 0.5, d = 0.25, tx = -5, ty = -5. The two arguments have to be different
// objects, as t is still read after inverse is partly written.
bool Invert(const Transform& t, Transform& inverse)
{
    const double det = t.a * t.d - t.b * t.c;
    // The negated comparison also rejects a NaN determinant. On failure inverse is left untouched.
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det))
        return false;
    inverse.a = t.d / det;
    inverse.b = -t.b / det;
    inverse.c = -t.c / det;
    inverse.d = t.a / det;
    inverse.tx = -(inverse.a * t.tx + inverse.b * t.ty);
    inverse.ty = -(inverse.c * t.tx + inverse.d * t.ty);
    return true;
}

} // namespace

// Texels are prepared for this rasterizer's pixel layout. Handle 0 means that no texture was made.
TextureHandle RasterizerImpl::CreateTexture(bool, const PixelSize* size, const std::uint8_t* pixels,
    std::uint32_t rowBytes, std::uint16_t pixelCode, std::uint16_t kind, const std::uint8_t* palette, int paletteCount)
{
    if (!size)
        return 0;
    auto texture = Texture::Create(m_Layout, *size, pixels, rowBytes, pixelCode, kind, palette, paletteCount);
    return texture ? RegisterTexture(std::move(texture)) : 0;
}

void RasterizerImpl::DeleteTexture(TextureHandle handle)
{
    // A slot that still binds the texture holds its own shared_ptr, so the texels live on until
    // that slot is rebound.
    FlushPrimitives();
    UnregisterTexture(handle);
}

bool RasterizerImpl::IsTextureValid(TextureHandle handle) const
{
    return FindTexture(handle) != nullptr;
}

// Chooses the slot that the texture setters and getters below act on: the material slot when true,
// the painting slot otherwise.
void RasterizerImpl::LockTextureState(bool material)
{
    FlushPrimitives();
    m_MaterialLocked = material;
}

void RasterizerImpl::SetMaterialMode(int mode)
{
    FlushPrimitives();
    // Any mode but 1 and 2 is stored as 0.
    m_MaterialMode = mode == 1 || mode == 2 ? mode : 0;
}

void RasterizerImpl::SetTexture(TextureHandle handle, const Transform* textureToDevice, void*)
{
    FlushPrimitives();
    TextureSlot& slot = m_Slots[m_MaterialLocked ? 1 : 0];
    // Handle 0 unbinds the slot.
    slot.texture = handle ? FindTexture(handle) : nullptr;
    slot.straight = m_MaterialLocked;
    // Slots store the mapping from device to texture, so the given one is inverted. With a null or
    // singular transform the slot keeps the mapping it had.
    if (slot.texture && textureToDevice) {
        Transform inverse;
        if (Invert(*textureToDevice, inverse))
            slot.deviceToTexture = inverse;
    }
}

bool RasterizerImpl::SetTextureTransform(const Transform* deviceToTexture)
{
    FlushPrimitives();
    if (!deviceToTexture)
        return false;
    m_Slots[m_MaterialLocked ? 1 : 0].deviceToTexture = *deviceToTexture;
    return true;
}

bool RasterizerImpl::SetTextureFilter(long enable, long level)
{
    FlushPrimitives();
    // The level is checked even when filtering is being disabled.
    if (level < 0 || level > 2)
        return false;
    m_Slots[m_MaterialLocked ? 1 : 0].filterLevel = enable ? static_cast<int>(level) : 0;
    return true;
}

bool RasterizerImpl::SetTextureWrap(long x, long y)
{
    FlushPrimitives();
    // Both values are checked before either is stored, so a rejected call leaves the wrap of both
    // axes unchanged.
    if (x < 0 || x > 3 || y < 0 || y > 3)
        return false;
    TextureSlot& slot = m_Slots[m_MaterialLocked ? 1 : 0];
    slot.wrapX = static_cast<int>(x);
    slot.wrapY = static_cast<int>(y);
    return true;
}

void RasterizerImpl::GetTextureOptions(long* defaultOption, long* option) const
{
    const TextureSlot& slot = m_Slots[m_MaterialLocked ? 1 : 0];
    if (defaultOption)
        *defaultOption = slot.defaultOption;
    if (option)
        *option = slot.option;
}

void RasterizerImpl::SetTextureDefaultOption(long option)
{
    m_Slots[m_MaterialLocked ? 1 : 0].defaultOption = option;
}

void RasterizerImpl::SetTextureOption(long option)
{
    m_Slots[m_MaterialLocked ? 1 : 0].option = option;
}

bool RasterizerImpl::GetCurrentTexture(PixelSize* size, bool* twoPass) const
{
    const TextureSlot& slot = m_Slots[m_MaterialLocked ? 1 : 0];
    // Without a bound texture the outputs are not written.
    if (!slot.texture)
        return false;
    if (size)
        *size = {slot.texture->Width(), slot.texture->Height()};
    if (twoPass)
        *twoPass = slot.texture->HasTranslucentTexels();
    return true;
}

bool RasterizerImpl::SetImageFilter(bool enable, int level)
{
    FlushPrimitives();
    if (level < 0 || level > 2)
        return false;
    m_ImageFilterLevel = enable ? level : 0;
    return true;
}

// Paints the source part of a tile as a textured quadrilateral, placed by tileOrigin and
// m_Transform. Returns true also when there is nothing to show, and false for a source outside the
// tile or when the texture or the painting fails.
bool RasterizerImpl::DrawImage(const Rect* device, const PixelRect* source, const PixelSize* tileSize,
    const std::uint8_t* bits, std::int64_t stride, bool premultiplied, std::uint16_t pixelCode,
    std::uint16_t sourceFormat, const std::uint8_t* palette, int paletteCount, PixelPoint tileOrigin)
{
    FlushPrimitives();
    if (!source || !tileSize || !bits || source->IsEmpty())
        return true;
    // A source that is not empty and lies inside the tile implies a tile of at least one pixel
    // each way, so the divisions by its size below never meet zero.
    if (source->left < 0 || source->top < 0 || source->right > tileSize->cx || source->bottom > tileSize->cy)
        return false;
    // The tile lives only for this call: direct pixels of the frame's layout are read in place.
    std::shared_ptr<Texture> texture = Texture::View(m_Layout, *tileSize, bits, stride, pixelCode, sourceFormat);
    // Pixels that cannot be viewed in place are turned into a texture of their own.
    if (!texture)
        texture = Texture::Create(m_Layout, *tileSize, bits, stride, pixelCode, sourceFormat, palette, paletteCount);
    if (!texture)
        return false;
    Transform toImage;
    if (!Invert(m_Transform, toImage))
        return true; // a degenerate transform shows nothing
    // Device pixels to image pixels, to tile pixels, to the tile's unit square. Sampling
    // clamps at the tile border, so filtering never reads beyond the tile.
    const double sx = 1.0 / tileSize->cx, sy = 1.0 / tileSize->cy;
    m_ImageSlot.texture = std::move(texture);
    // With an identity transform, a tile 64 wide and tileOrigin.x = 100, device x 132 maps to (132
    // - 100) / 64 = 0.5, the middle of the tile.
    m_ImageSlot.deviceToTexture = {toImage.a * sx, toImage.b * sx, (toImage.tx - tileOrigin.x) * sx, toImage.c * sy,
        toImage.d * sy, (toImage.ty - tileOrigin.y) * sy};
    m_ImageSlot.filterLevel = m_ImageFilterLevel;
    m_ImageSlot.wrapX = m_ImageSlot.wrapY = static_cast<int>(Wrap::Clamp);
    m_ImageSlot.straight = !premultiplied;

    if (!BeginShape(m_Shape))
        return false;
    // The source is in tile pixels, so adding tileOrigin gives the image pixels that m_Transform
    // expects.
    const double x0 = source->left + tileOrigin.x, y0 = source->top + tileOrigin.y;
    const double x1 = source->right + tileOrigin.x, y1 = source->bottom + tileOrigin.y;
    const Point corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    AddTransformed(m_Shape, corners, 4, true);
    (void)device;
    PaintSource paint;
    paint.color = &m_Color;
    paint.texture = &m_ImageSlot;
    paint.substituteImage = m_ImageSubstitution;
    const bool done = PaintShape(m_Shape, FillRule::NonZero, &paint);
    // A view reads the caller's bits, which need to last only for this call, so the slot lets go
    // of it once the shape is painted.
    m_ImageSlot.texture.reset();
    return done;
}

} // namespace Raster
