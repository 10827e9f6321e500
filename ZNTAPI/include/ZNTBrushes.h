// ZNTAPI: the paint sources other than colours, as far as strokes, fills and brackets
// hold and copy them.
//
// A brush is shared by reference; a stroke, fill or material bracket that keeps one
// for itself asks it for a clone. The slot order is part of the binary interface. Getters answer
// E_POINTER for a null out-pointer.
#pragma once

#include "ZNTComponent.h"
#include "ZNTIdentifiers.h"

#include <cstdint>

struct IZNTCanvas2;

namespace Kestrum {
struct Transformation2D;
}

// The kind of a brush.
enum tovuZNTBrushType : std::int32_t
{
    tovuZNTBrushTypeTexture = 0, // an IZNTTextureBrush
};

// How a texture is sampled between its pixels.
enum tovuZNTTextureFilter : std::int32_t
{
    tovuZNTTextureFilterNearest = 0, // the nearest texel
    tovuZNTTextureFilterLow = 1, // bilinear
    tovuZNTTextureFilterHigh = 2, // bilinear, and averaged where the texture shrinks
    tovuZNTTextureFilterBilinear = tovuZNTTextureFilterLow, // another name of Low
};

// What a texture shows beyond its unit square, along one axis.
enum tovuZNTTextureWrapMode : std::int32_t
{
    tovuZNTTextureWrapModeRepeat = 0, // the texture tiles the plane
    tovuZNTTextureWrapModeClamp = 1, // the edge texels go on
    tovuZNTTextureWrapModeMirror = 2, // every other repeat is mirrored
    tovuZNTTextureWrapModeTransparent = 3, // nothing outside
};

struct IZNTBrush : IUnknown
{
    // A tovuZNTBrushType value.
    virtual HRESULT get_BrushType(LONG* type) = 0;

protected:
    ~IZNTBrush() = default;
};

// An image laid on the plane by a transformation. Made by IZNTImage::CreateTextureBrush; a set
// that changes a value marks the brush dirty. The setters take any value: the filter and the
// wrap modes are not checked.
struct IZNTTextureBrush : IZNTBrush
{
    // A new brush on the same image, colour map and tint with the same transform, filter
    // and wrap modes; the texture option and the user object stay behind.
    virtual HRESULT Clone(IZNTTextureBrush** copy) = 0;
    // Maps the image's unit square to pattern units, which the canvas's pattern transformation
    // maps to device units; identity at first. On a bottom-up page the square is mirrored so
    // that the image stays upright. Null: E_POINTER.
    virtual HRESULT put_Transform(const Kestrum::Transformation2D* transform) = 0;
    virtual HRESULT get_Transform(Kestrum::Transformation2D* transform) = 0;
    // High at first.
    virtual HRESULT put_Filter(tovuZNTTextureFilter filter) = 0;
    virtual HRESULT get_Filter(tovuZNTTextureFilter* filter) = 0;
    // Along x and along y; repeat both at first.
    virtual HRESULT put_WrapMode(tovuZNTTextureWrapMode x, tovuZNTTextureWrapMode y) = 0;
    virtual HRESULT get_WrapMode(tovuZNTTextureWrapMode* x, tovuZNTTextureWrapMode* y) = 0;
    // The image's size, each rounded to the nearest whole pixel.
    virtual HRESULT GetImageSizeInPixels(LONGLONG* width, LONGLONG* height) = 0;
    // The image's resolution, dots per inch.
    virtual HRESULT GetImageResolution(double* x, double* y) = 0;
    // Makes the brush's texture ready for drawing on a raster canvas (kept in the texture
    // cache); S_FALSE and nothing done for another canvas.
    virtual HRESULT Realize(IZNTCanvas2* canvas) = 0;

protected:
    ~IZNTTextureBrush() = default;
};

struct IZNTImage;
struct IZNTColorMap;
struct IZNTColor;

// What a texture brush of the library was made from, and an object the host keeps with it.
struct IZNTRasterTextureBrushElements : IUnknown
{
    // Each hands out the kept object with a reference, or null.
    virtual HRESULT get_Image(IZNTImage** image) = 0;
    virtual HRESULT get_ColorMap(IZNTColorMap** colorMap) = 0;
    virtual HRESULT get_TintColor(IZNTColor** tint) = 0;
    // Kept with a reference until replaced or the brush goes.
    virtual HRESULT putref_UserObject(IUnknown* object) = 0;
    virtual HRESULT get_UserObject(IUnknown** object) = 0;

protected:
    ~IZNTRasterTextureBrushElements() = default;
};

// The rasterizer's texture option for the brush's texture; negative (the default, -1)
// leaves the texture its own options. Not persisted, not cloned.
struct IZNTRasterTextureBrushImpl : IUnknown
{
    virtual HRESULT put_TextureOption(LONG option) = 0;
    virtual HRESULT get_TextureOption(LONG* option) = 0;

protected:
    ~IZNTRasterTextureBrushImpl() = default;
};
