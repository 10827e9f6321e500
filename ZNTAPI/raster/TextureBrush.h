// ZNTRasterTextureBrush: a brush that paints with an image, laid on the pattern space
// of the canvas by its transformation (the image's unit square to pattern units),
// repeated, mirrored or clamped along each axis.
//
// On a raster canvas the image is realised as a raster texture of that canvas, kept in the
// process's texture cache under the brush; each drawing binds it anew with the brush's
// transformation, filter and wrap modes, which may change at any time.
#pragma once

#include "raster/RasterTexture.h"

#include <Kestrum/Geometry.h>
#include <KwCore/ComObject.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTBrushes.h>
#include <ZNTImage.h>

#include <mutex>

namespace ZNT {

class ZNTRasterCanvas;

class ZNTRasterTextureBrush final
    : public Kw::ComObject<ZNTRasterTextureBrush, IZNTTextureBrush, Kw::Implied<IZNTBrush>, IPersistStream,
          Kw::Implied<IPersist>, IZNTRasterTextureBrushElements, IZNTRasterTextureBrushImpl, ZNTFTMarshaller>
{
public:
    // image is required; its size and resolution give the default transformation, one
    // image as large as it is at its resolution, in units of 1/72 inch.
    ZNTRasterTextureBrush(IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint) noexcept;
    ~ZNTRasterTextureBrush();

    // The object behind an interface, or null when it is not one of these.
    static ZNTRasterTextureBrush* FromInterface(IUnknown* object) noexcept;
    HRESULT QueryOtherInterface(REFIID riid, void** object) noexcept;
    const WCHAR* GetClassNameW() const noexcept { return u"ZNTRasterTextureBrush"; }

    // Binds the brush's texture to canvas's current rasterizer, realising it first when the
    // cache holds none for this canvas. asIs: keep the image's own colours (no conversion).
    // option: the rasterizer's texture option, negative for the texture's own. texture
    // (optional) receives the texture with a reference; textureToDevice (optional) the map
    // of the texture's unit square to the pixels of the current tile.
    HRESULT RealizeTexture(ZNTRasterCanvas& canvas, bool asIs, long option, RasterTextureRef* texture,
        Kestrum::Transformation2D* textureToDevice) noexcept;
    long TextureOption() const noexcept;

    // IZNTBrush
    HRESULT get_BrushType(LONG* type) override;
    // IZNTTextureBrush
    HRESULT Clone(IZNTTextureBrush** copy) override;
    HRESULT put_Transform(const Kestrum::Transformation2D* transform) override;
    HRESULT get_Transform(Kestrum::Transformation2D* transform) override;
    HRESULT put_Filter(tovuZNTTextureFilter filter) override;
    HRESULT get_Filter(tovuZNTTextureFilter* filter) override;
    HRESULT put_WrapMode(tovuZNTTextureWrapMode x, tovuZNTTextureWrapMode y) override;
    HRESULT get_WrapMode(tovuZNTTextureWrapMode* x, tovuZNTTextureWrapMode* y) override;
    HRESULT GetImageSizeInPixels(LONGLONG* width, LONGLONG* height) override;
    HRESULT GetImageResolution(double* x, double* y) override;
    HRESULT Realize(IZNTCanvas2* canvas) override;

    // IPersistStream: version 1, the transformation, the filter and both wrap modes, 62 bytes.
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    // IZNTRasterTextureBrushElements
    HRESULT get_Image(IZNTImage** image) override;
    HRESULT get_ColorMap(IZNTColorMap** colorMap) override;
    HRESULT get_TintColor(IZNTColor** tint) override;
    HRESULT putref_UserObject(IUnknown* object) override;
    HRESULT get_UserObject(IUnknown** object) override;

    // IZNTRasterTextureBrushImpl
    HRESULT put_TextureOption(LONG option) override;
    HRESULT get_TextureOption(LONG* option) override;

    static constexpr std::uint16_t kStreamVersion = 1;
    static constexpr std::uint64_t kStreamSize = 62;

private:
    mutable std::mutex m_Mutex;
    bool m_bDirty = true;
    Kestrum::Transformation2D m_Transform;
    Kw::ComPtr<IZNTImage> m_ipImage;
    tovuZNTTextureFilter m_Filter = tovuZNTTextureFilterHigh;
    tovuZNTTextureWrapMode m_WrapX = tovuZNTTextureWrapModeRepeat;
    tovuZNTTextureWrapMode m_WrapY = tovuZNTTextureWrapModeRepeat;
    Kw::ComPtr<IZNTColorMap> m_ipColorMap;
    Kw::ComPtr<IZNTColor> m_ipTint;
    Kw::ComPtr<IUnknown> m_ipUserObject;
    long m_TextureOption = -1;
};

} // namespace ZNT
