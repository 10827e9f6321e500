#pragma once
// The rasterizer draws anti-aliased geometry, glyph bitmaps, images and textures into one
// frame buffer of RGB or CMYK pixels with up to 27 spot channels, 8 or 16 bits per channel.
//
// Pixels are premultiplied. RGB stores c x alpha; CMYK and spot channels store
// s = M - (M - ink) x alpha (M = 255 or 65535), so opaque is plain ink and transparent is all
// M with alpha 0. Colours arrive straight, as device colours (RasterTypes.h).
//
// Drawing runs in three stages: geometry becomes coverage spans, the paint becomes source
// spans, and a compose routine chosen once per draw blends them into the buffer. Triangle
// calls and polylines add to a pending coverage that is blended once, at the next state
// change, flush or read, so that the triangles of one stroke leave no seams.
//
// A call that cannot get memory refuses (false, or no effect for the calls without result)
// and leaves the rasterizer usable. Coordinates may be anything, NaN and infinities
// included: such geometry draws nothing and touches no byte outside the buffer.
//
// One rasterizer is used by one thread at a time.

#include "ZNTRasterizer/RasterTypes.h"

#include <Kestrum/LinearPath.h>
#include <Kestrum/SimplePath.h>
#include <Kestrum/TriangleList.h>
#include <ZNTBlending.h>

#include <cstdint>
#include <memory>
#include <span>

namespace Raster {

// Completion routine of an asynchronous flush: (canvas, callback, reserved).
using FlushCompletion = void (*)(void* canvas, void* callback, std::uintptr_t reserved);

// Fill rules: the geometry library's path flag 0x40000 set selects non-zero winding.
enum class FillRule : std::uint8_t
{
    EvenOdd = 0,
    NonZero = 1,
};
inline constexpr std::uint32_t kNonZeroWindingFlag = 0x40000;

// A polygon of one or more closed figures: figureCounts[i] points each, one after the other.
// An empty figureCounts means a single figure of all points.
struct Polygon
{
    std::span<const Point> points;
    std::span<const std::uint32_t> figureCounts;
    FillRule rule = FillRule::NonZero;
};

enum class ResetClipOp : int
{
    Visible = 0, // everything visible
    Invisible = 1, // nothing visible
    Invert = 2, // visible becomes invisible and the reverse
};

enum class ClipCombine : int
{
    Add = 0, // drawn geometry becomes visible
    Subtract = 1, // drawn geometry becomes invisible
    Xor = 2, // drawn geometry toggles visibility
};

enum class ZTestMode : int
{
    Off = 0,
    LessEqual = 1, // pass when z <= stored, and write
    Always = 2, // no test, write
    Equal = 3, // pass when z == stored
};

class Rasterizer
{
public:
    virtual ~Rasterizer() = default;

    // Lifetime and frame buffer.

    // The buffer now has colourChannels colour channels (plus alpha) at pixels; used when
    // spot channels are added. False when the count is not possible for this buffer.
    virtual bool UpdateChannelCount(int colorChannels, void* pixels) = 0;

    // Flushing and tiles. Drawing finishes synchronously: a flush only blends what is pending.
    virtual void Flush() = 0;
    virtual void FlushRect(const PixelRect* rect, bool wait) = 0;
    virtual void FlushRectAsync(const PixelRect* rect, bool wait, FlushCompletion completion, void* canvas,
        void* callback, std::uintptr_t reserved)
        = 0;
    virtual void SetTile(int column, int row, bool first) = 0;
    virtual void DetachFromCurrentThread() = 0;
    // Number of drawing operations since creation (diagnostics).
    virtual std::uint32_t GetCounter() const = 0;

    // A long fill asks poll(context) now and then: every few ten thousand points as they are
    // gathered and before each band of rows. When it answers true the fill stops where it
    // is (rows already blended stay), returns false, and Canceled() is true until the next
    // fill begins. Null asks nothing; the caller sets it for one draw and clears it after.
    using CancelPoll = bool (*)(void* context);
    virtual void SetCancelPoll(CancelPoll poll, void* context) = 0;
    virtual bool Canceled() const = 0;

    // Clear colour and composition.
    virtual void SetClearColorUsed(bool used) = 0;
    virtual bool GetClearColorUsed() const = 0;
    // The rasterizer whose pixels the next ComposeFromSource reads; null for none. It must
    // have this rasterizer's colour model, precision and channels.
    virtual void SetComposeSource(Rasterizer* source) = 0;
    // Composes the source's rectangle at destination with function and opacity (0..1), after
    // the layer effects set since the last composition. Obeys this rasterizer's clip and
    // scissor. False without a source or memory.
    virtual bool ComposeFromSource(
        const PixelPoint* destination, const PixelRect* source, enumComposeFunc function, float opacity)
        = 0;
    virtual void SetLayerEffects(std::span<const LayerEffectRecord> effects) = 0;

    // Clip. While clip-draw mode is on, drawn geometry changes the clip instead of pixels.
    virtual void SetClipDrawMode(bool on) = 0;
    virtual int GetClipDrawMode() const = 0; // 1 while on
    virtual void ResetClip(ResetClipOp op) = 0;
    virtual bool SetClipCombine(ClipCombine combine) = 0;
    // Saves the clip and starts an invisible layer with combine Add; bounded by the saved
    // effective clip when bounded is true.
    virtual void PushClipState(bool bounded) = 0;
    // Saves the clip and keeps a copy of it (layer and bound) as the current one.
    virtual void PushClipStateCopy() = 0;
    virtual bool PopClipState() = 0;
    // Geometry drawn until EndClipIntersect forms a new clip that is then intersected with the
    // current one. The argument is the clip operation (3).
    virtual bool BeginClipIntersect(int operation) = 0;
    virtual void EndClipIntersect(int reserved1, int reserved2) = 0;
    virtual void SetWireMode(bool on) = 0;
    // False: drawing updates only depth, no colour.
    virtual void SetDrawPassFlag(bool drawColor) = 0;
    // Clamped to the buffer; an empty rectangle hides everything.
    virtual void SetScissorRect(const PixelRect* rect) = 0;
    virtual PixelRect GetScissorRect() const = 0;

    // Visibility queries: between BeginQuery and EndQuery drawing writes nothing and counts
    // the pixels that it covers and that pass scissor, clip, depth and first-win, each once.
    virtual std::uint32_t GetMaxQueryCount() const = 0;
    virtual bool ReserveQueries(std::uint32_t count) = 0;
    virtual bool GetQueryResult(std::uint32_t* result, std::uint32_t id, bool wait) = 0;
    virtual void BeginQuery(std::uint32_t id) = 0;
    virtual void EndQuery() = 0;

    // Modes. First-win: until the end call, a pixel gives each paint at most the coverage
    // that earlier paints left unclaimed, across draws and colours, and every paint adds to
    // the backdrop the pixel had at its first claim; abutting shapes leave no seam and a
    // later paint never shows through an earlier one. Brackets nest. The argument
    // identifies the caller's data and is not read. Clip drawing ignores the claims.
    virtual void BeginFirstWinMode(void* owner) = 0;
    virtual void EndFirstWinMode(void* owner) = 0;
    virtual bool GetFirstWinMode() const = 0;
    // Depth: 16 bits per pixel, smaller is nearer. Mode 1 passes when z <= stored and
    // writes; mode 2 writes without a test (in clip drawing too); mode 3 passes when equal.
    // Modes 2 and 3 give each pixel out once by coverage, from BeginZBuffer on. With the
    // draw pass flag off only depth is written.
    virtual void BeginZBuffer() = 0;
    virtual void EndZBuffer() = 0;
    virtual void SetZValue(std::uint32_t z) = 0;
    virtual void ClearZBuffer(const PixelRect* rect, std::uint32_t z) = 0;
    virtual void SetZTestMode(ZTestMode mode) = 0;
    // Overprint: only the inks a colour names are painted.
    virtual void SetOverprint(bool on) = 0;
    virtual bool GetOverprint() const = 0;
    // True: texture calls address the material slot.
    virtual void LockTextureState(bool material) = 0;
    // 0 off, 1 multiply by the material texel, 2 mix the texel over the paint by its alpha.
    virtual void SetMaterialMode(int mode) = 0;

    // Drawing state.
    virtual void FlushPrimitives() = 0;
    virtual void SetTransform(const Transform* transform) = 0;
    // Fills the scissor rectangle with the colour, ignoring the clip and the compose function.
    virtual void ClearToColor(const void* deviceColor) = 0;
    virtual void SetColor(const void* deviceColor) = 0;
    // Writes the current colour as a device colour (kDeviceColorBufferSize bytes at most).
    virtual void GetCurrentColor(void* deviceColor) const = 0;
    virtual void SetOutlineColor(const void* deviceColor) = 0;
    virtual void SetComposeFunc(enumComposeFunc function) = 0;
    virtual enumComposeFunc GetComposeFunc() const = 0;
    // 0 anti-aliased; 8 hard edges (each pixel covered or not, at half coverage).
    virtual void SetOption(long option) = 0;
    virtual long GetOption() const = 0;

    // Images and glyphs.
    virtual void SetImageSubstitution(bool on) = 0;
    virtual bool GetImageSubstitution() const = 0;
    // Glyph bitmaps in pixels, ignoring the transform: one bit per pixel (high bit first)
    // for DrawGlyphBitmap, 8-bit coverage for DrawGlyphBitmap2.
    virtual void DrawGlyphBitmap(const PixelPoint* origin, const PixelSize* size, const std::uint8_t* bits, int pitch)
        = 0;
    virtual void DrawGlyphBitmap2(const PixelPoint* origin, const PixelSize* size, const std::uint8_t* bits, int pitch)
        = 0;
    // Glyph masks in pixels, in the current colour, in order: the same pixels as one
    // DrawGlyphBitmap2 for each, in one call for a whole run of text.
    virtual void DrawGlyphRun(std::span<const GlyphMask> glyphs) = 0;
    virtual bool SetImageFilter(bool enable, int level) = 0;
    // Draws one image tile: source is in tile pixels, tileOrigin the tile's place in the image;
    // the transform maps image pixels to device pixels; device bounds the drawing.
    virtual bool DrawImage(const Rect* device, const PixelRect* source, const PixelSize* tileSize,
        const std::uint8_t* bits, std::int64_t stride, bool premultiplied, std::uint16_t pixelCode,
        std::uint16_t sourceFormat, const std::uint8_t* palette, int paletteCount, PixelPoint tileOrigin)
        = 0;

    // Primitives, in the units of the current transform.
    virtual void FillRect(const Rect* rect) = 0;
    // Triangles (a list of threes, a strip, a fan) add to the pending coverage of one paint.
    virtual void FillTriangleList(const Point* points, std::uint32_t count) = 0;
    virtual void FillTriangleStrip(const Point* points, std::uint32_t count) = 0;
    virtual void FillTriangleFan(const Point* points, std::uint32_t count) = 0;
    // One simple polygon of count points, as the geometry library marks a polyline store
    // that may be filled directly (flag 0x20000). False when memory is short.
    virtual bool DrawTriangles(const Point* points, std::uint32_t count) = 0;
    virtual bool FillPolygon(const Polygon& polygon) = 0;
    // Paths of the geometry library, filled by the rule of their flag word. Curves are
    // flattened in pixels. False when memory is short or the path holds no valid geometry.
    virtual bool FillLinearPath(const Kestrum::LinearPath& path) = 0;
    virtual bool FillSimplePath(const Kestrum::SimplePath& path) = 0;
    // Textured triangles with depth: triangle i takes its depth from its vertices' z and its
    // texture coordinates from textureTriangles[i], which the texture transform of the
    // selected slot (see LockTextureState) maps to the unit square. Depth test, depth
    // writes and colour follow the z-buffer state.
    virtual void DrawTriangleListZT(
        const Kestrum::TriangleList& triangles, const Kestrum::TriangleList& textureTriangles)
        = 0;
    // One batch of a stroke's triangles; the scratch is not needed and may be null.
    virtual void DrawTriangleBatch(const Kestrum::TriangleList* batch, Point* scratch, std::uint32_t scratchCapacity)
        = 0;
    // Circles are in pixels and ignore the transform; the outline is the ring r +- width / 2
    // in the outline colour, over the fill.
    virtual void FillCircle(Point centre, float radius) = 0;
    virtual void FillStrokeCircle(Point centre, float radius, float width) = 0;
    virtual void StrokeCircle(Point centre, float radius, float width) = 0;
    // Polylines are one pixel wide whatever the transform. capsTwo: no end extension;
    // otherwise each end extends by half a pixel and a zero-length polyline is a dot.
    virtual void SetPolylineMode(int mode) = 0;
    virtual void SetPolylineStyle(bool capsTwo, bool joinsZero) = 0;
    virtual bool DrawPolyline(const Point* points, std::uint32_t count, bool closed) = 0;

    // Geometric lines: strokes whose texture (slot 0) follows the line. v runs across the pen
    // and u along it, one texture repeat per repeatFactor x width x width of length, which
    // keeps the texture's aspect; over joins and caps u stands still. Each figure starts at
    // u = 0, so each dash (they come cut already) starts the texture anew. Points, width and
    // tolerance (of round joins and caps) are in the units of the transform at Init; style
    // is the pen's flag word (caps in bits 8-9, joins in bits 12-13) and the miter limit is
    // in half widths. Each figure has its caps unless closed. Lines keep a private depth (the
    // distance from the centre line) from Start to End: with the draw pass flag off they only
    // write it; the colour pass then paints each pixel once, from the first line that covers
    // it, or with z-test mode 3 from the nearest ones and those that cover it whole. In a
    // z-buffer that tests, lines meet it at its current z and write that z where they paint.
    virtual bool GeometricLineInit(
        float width, std::uint32_t style, float miterLimit, double repeatFactor, double tolerance)
        = 0;
    virtual void GeometricLineStart() = 0;
    virtual void GeometricLinePrepare() = 0;
    // The part of the texture's v range the pen spans, as -1 (left side) to 1 (right side).
    virtual void SetGeometricLineRange(double from, double to) = 0;
    virtual void GeometricLineDraw(const Point* points, std::uint32_t count, bool closed) = 0;
    virtual void GeometricLineEnd() = 0;

    // Textures. Handles are valid on every rasterizer of the process until deleted. The pixels
    // are copied as they are: the paint slot reads them as premultiplied, the material slot
    // (LockTextureState) as straight, so each slot is given pixels of its kind; premultiplied
    // says which kind these are.
    virtual TextureHandle CreateTexture(bool premultiplied, const PixelSize* size, const std::uint8_t* pixels,
        std::uint32_t rowBytes, std::uint16_t pixelCode, std::uint16_t kind, const std::uint8_t* palette,
        int paletteCount)
        = 0;
    virtual void DeleteTexture(TextureHandle handle) = 0;
    virtual bool IsTextureValid(TextureHandle handle) const = 0;
    virtual void SetTexture(TextureHandle handle, const Transform* textureToDevice, void* owner) = 0;
    virtual bool SetTextureTransform(const Transform* deviceToTexture) = 0;
    // enable, level: (0, 0) nearest, (1, 1) bilinear, (1, 2) bilinear and averaged when shrinking.
    virtual bool SetTextureFilter(long enable, long level) = 0;
    // 0 repeat, 1 clamp, 2 mirror, 3 transparent outside.
    virtual bool SetTextureWrap(long x, long y) = 0;
    virtual void GetTextureOptions(long* defaultOption, long* option) const = 0;
    virtual void SetTextureDefaultOption(long option) = 0;
    virtual void SetTextureOption(long option) = 0;

    // The texture of the selected slot: its size, and whether it has translucent texels (a
    // geometric line then needs two passes). False without a texture.
    virtual bool GetCurrentTexture(PixelSize* size, bool* twoPass) const = 0;

    // Readable state the canvas saves and restores.
    virtual FrameBufferFormatDescriptor GetFrameBufferFormat() const = 0;
    virtual PixelSize GetSize() const = 0;
};

// A rasterizer on pixels (rows of size.cx x channels x bytes per channel, no padding),
// or null when the format is not supported or memory is short. The pixels stay the caller's.
std::unique_ptr<Rasterizer> CreateRasterizer(void* pixels, PixelSize size, FrameBufferFormatDescriptor format);

// Deletes a texture whose rasterizer is gone, on any thread; a rasterizer drawing with it
// keeps its pixels until that drawing ends.
void DeleteOrphanTexture(TextureHandle handle);

// Premultiplies or un-premultiplies rows in place or from source to destination, by the
// storage rule above. colorType: 1 RGB, 2 CMYK, 8 spot tint (tint, alpha); precision: 1 or 2
// bytes per channel; channels: colour channels without alpha.
void PremultiplyColors(int colorType, int precision, int channels, const void* source, void* destination,
    std::int64_t stride, std::int64_t width, std::int64_t rows);
void DepremultiplyColors(int colorType, int precision, int channels, const void* source, void* destination,
    std::int64_t stride, std::int64_t width, std::int64_t rows);

} // namespace Raster
