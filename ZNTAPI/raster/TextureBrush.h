// ZNTRasterTextureBrush: a brush that paints with an image, laid on the pattern space
// of the canvas by its transformation (the image's unit square to pattern units),
// repeated, mirrored or clamped along each axis.
//
// On a raster canvas the image is realised once per canvas as a compatible image,
// which the brush keeps; each drawing binds a texture over its pixels.
#pragma once

#include "raster/CompatibleImage.h"

#include <Kestrum/Geometry.h>
#include <KwCore/ComObject.h>
#include <ZNTBrushes.h>
#include <ZNTImage.h>

#include <mutex>

namespace ZNT {

class ZNTCanvas;

class ZNTRasterTextureBrush final
    : public Kw::ComObject<ZNTRasterTextureBrush, IZNTTextureBrush, Kw::Implied<IZNTBrush>>
{
public:
    // image is required; its size and resolution give the default transformation, one
    // image as large as it is at its resolution, in units of 1/72 inch.
    ZNTRasterTextureBrush(IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint) noexcept;
    ~ZNTRasterTextureBrush();

    // The object behind an interface, or null when it is not one of these.
    static ZNTRasterTextureBrush* FromInterface(IUnknown* object) noexcept;
    HRESULT QueryOtherInterface(REFIID riid, void** object) noexcept;

    // The brush's image realised for canvas, made again when it was made for another.
    HRESULT CompatibleImageFor(ZNTCanvas& canvas, Kw::ComPtr<ZNTCompatibleImage>& image) noexcept;
    Kestrum::Transformation2D Transform() const noexcept;
    tovuZNTTextureFilter Filter() const noexcept;
    void WrapModes(tovuZNTTextureWrapMode& x, tovuZNTTextureWrapMode& y) const noexcept;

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

private:
    mutable std::mutex m_Mutex;
    Kw::ComPtr<IZNTImage> m_ipImage;
    Kw::ComPtr<IZNTColorMap> m_ipColorMap;
    Kw::ComPtr<IZNTColor> m_ipTint;
    Kestrum::Transformation2D m_Transform;
    tovuZNTTextureFilter m_Filter = tovuZNTTextureFilterBilinear;
    tovuZNTTextureWrapMode m_WrapX = tovuZNTTextureWrapModeRepeat;
    tovuZNTTextureWrapMode m_WrapY = tovuZNTTextureWrapModeRepeat;
    Kw::ComPtr<ZNTCompatibleImage> m_Realised;
};

} // namespace ZNT
