// ZNTAPI: the paint sources other than colours, as far as strokes, fills and brackets
// hold and copy them.
//
// A brush is shared by reference; a stroke, fill or material bracket that keeps one
// for itself asks it for a clone. The slot order is part of the binary interface.
#pragma once

#include "ZNTComponent.h"
#include "ZNTIdentifiers.h"

#include <cstdint>

struct IZNTCanvas2;

namespace Kestrum {
struct Transformation2D;
}

enum tovuZNTBrushType : std::int32_t
{
    tovuZNTBrushTypeTexture = 0,
};

// How a texture is sampled between its pixels.
enum tovuZNTTextureFilter : std::int32_t
{
    tovuZNTTextureFilterNearest = 0,
    tovuZNTTextureFilterBilinear = 1,
};

enum tovuZNTTextureWrapMode : std::int32_t
{
    tovuZNTTextureWrapModeClamp = 0,
    tovuZNTTextureWrapModeRepeat = 1,
    tovuZNTTextureWrapModeMirror = 2,
};

struct IZNTBrush : IUnknown
{
    virtual HRESULT get_BrushType(LONG* type) = 0;

protected:
    ~IZNTBrush() = default;
};

// An image laid on the plane by a transformation.
struct IZNTTextureBrush : IZNTBrush
{
    // A new brush on the same image, colour map and tint with the same settings.
    virtual HRESULT Clone(IZNTTextureBrush** copy) = 0;
    virtual HRESULT put_Transform(const Kestrum::Transformation2D* transform) = 0;
    virtual HRESULT get_Transform(Kestrum::Transformation2D* transform) = 0;
    virtual HRESULT put_Filter(tovuZNTTextureFilter filter) = 0;
    virtual HRESULT get_Filter(tovuZNTTextureFilter* filter) = 0;
    virtual HRESULT put_WrapMode(tovuZNTTextureWrapMode x, tovuZNTTextureWrapMode y) = 0;
    virtual HRESULT get_WrapMode(tovuZNTTextureWrapMode* x, tovuZNTTextureWrapMode* y) = 0;
    // The image's size, each rounded to the nearest whole pixel.
    virtual HRESULT GetImageSizeInPixels(LONGLONG* width, LONGLONG* height) = 0;
    virtual HRESULT GetImageResolution(double* x, double* y) = 0;
    virtual HRESULT Realize(IZNTCanvas2* canvas) = 0;

protected:
    ~IZNTTextureBrush() = default;
};
