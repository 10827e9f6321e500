// ZNTCompatibleImage: an image realised once for one canvas, so that the canvas
// can draw it many times without decoding it again.
//
// Realising decodes the image band by band, converts every pixel into the canvas's
// rendering colour space and precision (or, for a spot-colour image on a CMYK canvas with
// spot channels, into the tint of its spot), premultiplies alpha and applies an optional
// tint. Palette images keep their indices and convert their palette. Images larger than a
// tile are stored as the bordered tiles of a quad tree, one after the other in the order
// in which decoded rows first reach them; the canvas draws them tile by tile.
//
// Decoders are outside code: their header, stride and row count are checked before
// anything is allocated, and an image that delivers fewer or more rows than its
// header promises is refused.
#pragma once

#include "raster/QuadTree.h"

#include <KwCore/ComObject.h>
#include <KwCore/ComPtr.h>
#include <ZNTAPILib/RefObject.h>
#include <ZNTCanvas.h>
#include <ZNTImage.h>
#include <ZNTImageCodecs.h>

#include <cstdint>
#include <vector>

namespace ZNT {

class ZNTCanvas;
class ZNTCanvasLifeTracker;

// One replacement of a colour map: source pixels that equal from (in the source's type and
// precision) take to, a device colour of the canvas.
struct ColorMapEntry
{
    Kw::ComPtr<IZNTColor> fromColor;
    BYTE to[32] = {};
    BYTE from[16] = {}; // fromColor's channels in the source layout, once the source is known
    bool usable = false; // fromColor has the source's type
};

// What realised pixels are converted into.
struct CompatibleImageTarget
{
    Kw::ComPtr<IZNTColorTransformation> transformation; // source space to device space
    tovuZNTColorSpaceType type = tovuZNTColorSpaceTypeRGB;
    tovuZNTColorPrecisionType precision = tovuZNTColorPrecisionType8bit;
    bool depremultiply = false; // source pixels are premultiplied
    bool premultiply = true; // stored pixels are premultiplied
    // Premultiplied source pixels that the transformation passes unchanged: of the device's
    // colour type they are stored as they come.
    bool passThroughPremultiplied = false;
    bool haveTint = false;
    std::uint16_t tint[5] = {}; // device channels of the tint, 16 bits, alpha last
    // A tint of the source's own space goes onto the source pixels before conversion, its
    // channels in the pixels' order.
    bool tintFirst = false;
    std::uint16_t sourceTint[5] = {};
    std::vector<ColorMapEntry> colorMap;
    mutable std::size_t lastMatch = 0; // tried first: neighbouring pixels tend to match alike
    // One tile of the whole image (textures) rather than tiles of a size chosen by format.
    bool singleTile = false;
};

// Multiplies count straight pixels of type and precision by tint (16-bit channels in the
// pixels' own order): RGB, HSV and HSL channel by channel, CMYK inks towards full ink, alpha by
// the tint's alpha; other types are left alone.
void Apply_color_tint(const void* tint, void* pixels, int count, tovuZNTColorSpaceType type,
    tovuZNTColorPrecisionType precision) noexcept;

class ZNTCompatibleImage final : public Kw::ComObject<ZNTCompatibleImage, IZNTCompatibleImage, IZNTImageElements>
{
public:
    // How the source pixels carry alpha.
    enum enumPremulStatus
    {
        enumPremulStatusNotPremultiplied = 0, // straight: premultiplied after conversion
        enumPremulStatusPremultiplied = 1, // premultiplied: straightened before conversion
        enumPremulStatusAsIs = 2, // taken as they are
    };

    ZNTCompatibleImage() noexcept;

    // Realises image for canvas; may be called again and starts from scratch. singleTile
    // keeps the whole image in one tile (textures); spot-colour images then go to process
    // inks, since a texture outlives the page whose spot channels it would name.
    HRESULT Realize(ZNTCanvas& canvas, IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, bool singleTile,
        bool asIs) noexcept;
    // The decoding step of Realize, for a raster decoder already at hand.
    HRESULT DecodeRaster(IZNTRasterDecoder* decoder, const CompatibleImageTarget& target) noexcept;

    // The object behind an interface, or null when it is not one of these.
    static ZNTCompatibleImage* FromInterface(IUnknown* object) noexcept;

    bool IsBitmap() const noexcept { return m_SourceHeader.magic[0] != 0; }
    const ZNT_BitmapHeader& DeviceHeader() const noexcept { return m_DeviceHeader; }
    // The device header, pixels, palette and palette count; false for an image that is not a bitmap.
    bool GetBitmapDeviceDataRef(const ZNT_BitmapHeader** header, const std::vector<BYTE>** data, const BYTE** palette,
        std::size_t* paletteCount) const noexcept;
    // The stored pixels of all tiles; a tile's lie at its data offset, rows of its row bytes.
    const std::vector<BYTE>& Pixels() const noexcept { return m_Pixels; }
    // The spot colour space of an image stored as the tint of one spot (device header colour
    // type spot), else null. Its channel is asked of the canvas at each drawing.
    IZNTColorSpace* SpotSpace() const noexcept { return m_ipSpotSpace.Get(); }
    const std::vector<BYTE>& Palette() const noexcept { return m_Palette; }
    int PaletteCount() const noexcept { return m_PaletteCount; }
    // The tile tree over the device pixels.
    const QuadTree& Tiles() const noexcept { return m_Tiles; }
    // Whether both hold the same realised pixels and palette, from images of one size,
    // both with or without a tint and a colour map.
    bool IsIdentical(const ZNTCompatibleImage& other) const noexcept;

    // IZNTCompatibleImage
    HRESULT GetSize(double* width, double* height) override;
    HRESULT GetResolution(double* x, double* y) override;
    HRESULT IsCompatible(IZNTCanvas2* canvas, VARIANT_BOOL* compatible) override;
    HRESULT GetInternalObject(void** object) override;

    // IZNTImageElements
    HRESULT get_Image(IZNTImage** image) override;
    HRESULT get_ColorMap(IZNTColorMap** colorMap) override;
    HRESULT get_TintColor(IZNTColor** tint) override;

    HRESULT QueryOtherInterface(REFIID riid, void** object) noexcept;
    ~ZNTCompatibleImage();

    // Replaces the converted pixels whose source pixels a colour-map entry names. source:
    // count pixels of sourceType and sourcePrecision; device: count pixels of pixelBytes bytes.
    static void ApplyColorMap(const BYTE* source, tovuZNTColorSpaceType sourceType,
        tovuZNTColorPrecisionType sourcePrecision, BYTE* device, std::int64_t pixelBytes, std::uint32_t count,
        const CompatibleImageTarget& target) noexcept;

private:
    // The colour map's entries with their to-colours realised for canvas; nothing for an
    // empty map. E_INVALIDARG for arrays that are not vectors of interfaces.
    static HRESULT PrepareColorMap(ZNTCanvas& canvas, IZNTColorMap* colorMap, CompatibleImageTarget& target) noexcept;
    // Gives the entries their from-colours in the source's layout.
    static void KeyColorMap(
        CompatibleImageTarget& target, tovuZNTColorSpaceType sourceType, tovuZNTColorPrecisionType precision) noexcept;
    HRESULT ConvertPalette(IZNTRasterSource& source, const ZNT_BitmapHeader& header,
        const CompatibleImageTarget& target, std::vector<BYTE>& palette, int& count) noexcept;

    ZNT_BitmapHeader m_SourceHeader{};
    ZNT_BitmapHeader m_DeviceHeader{};
    std::vector<BYTE> m_Pixels;
    QuadTree m_Tiles;
    std::vector<BYTE> m_Palette;
    int m_PaletteCount = 0;
    double m_Width = 0, m_Height = 0;
    std::uint64_t m_CanvasId = 0;
    SmartRefObject<ZNTCanvasLifeTracker> m_LifeTracker;
    Kw::ComPtr<IZNTImage> m_ipImage;
    Kw::ComPtr<IZNTColorMap> m_ipColorMap;
    Kw::ComPtr<IZNTColor> m_ipTint;
    Kw::ComPtr<IZNTColorSpace> m_ipSpotSpace;
};

} // namespace ZNT
