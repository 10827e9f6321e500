// ZNTAPI: the canvas, its stroke and fill, and the layer-effect lists.
//
// Units: world units pass through the world transformation to page units, through
// the page transformation to device units and through the device transformation to
// the pixels of the current tile; text units pass through the text transformation
// to page units. Stroke widths and dash lengths are page units.
//
// A canvas answers IZNTCanvas2 and IZNTCanvas with one table; the order of its slots
// is part of the binary interface. Every slot that touches drawing state answers
// E_FAIL after FreeResources; the few that do not say so. Question slots answer S_OK
// with VARIANT_TRUE for yes and S_FALSE with VARIANT_FALSE for no. A null out-pointer is
// E_POINTER. Angles are radians unless noted.
//
// The library makes three canvases: a raster canvas draws into memory, a recording canvas
// writes each call into a recording (and keeps the state as the raster canvas does), and an
// information canvas keeps state and answers queries but draws nothing (its drawing, clip and
// flushing slots answer S_FALSE, and it keeps no blending mode). What is said of drawing below is the raster canvas's.
#pragma once

#include "ZNTBlending.h"
#include "ZNTBrushes.h"
#include "ZNTColor.h"
#include "ZNTDescriptors.h"
#include "ZNTFrame.h"
#include "ZNTGeometry.h"

#include <cstdint>

struct IZNTImage;
struct IZNTCompatibleImage;
struct IZNTFormattedText;
struct IZNTTextPathEnum;
struct IZNTFile;

// Options of the text-path enumeration; its members are declared with the text objects.
enum tovuZNTTextPathEnumOpts : std::int32_t;

// A rectangle of whole pixels; right and bottom are exclusive.
struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// ---- Enumerations --------------------------------------------------------------

// What a draw operation paints; other bits are carried through unchanged.
enum tovuZNTPaintOp : std::int32_t
{
    tovuZNTPaintOpNone = 0, // nothing
    tovuZNTPaintOpFill = 1, // the area, with the fill
    tovuZNTPaintOpStroke = 2, // the outline, with the stroke
    tovuZNTPaintOpFillAndStroke = 3, // the fill first, then the stroke
};

// Bracket kinds; QueryOpenBrackets answers the OR of the active ones. Each is the bracket
// that BracketOpen<name> opens (first-win: BracketOpenNoOverlapMode; z-buffer draw: the raster
// canvas's BracketOpenZBufferDraw). A named group never shows in the mask.
enum tovuZNTBracket : std::uint32_t
{
    tovuZNTBracketWireMode = 1,
    tovuZNTBracketHaloMode = 2,
    tovuZNTBracketColorSubstitution = 4,
    tovuZNTBracketClippingDraw = 8,
    tovuZNTBracketFirstWinMode = 16,
    tovuZNTBracketIsolatedGroup = 32,
    tovuZNTBracketClippingState = 64,
    tovuZNTBracketGraphicState = 128,
    tovuZNTBracketOverprint = 256,
    tovuZNTBracketNamedGroup = 512,
    tovuZNTBracketMaterial = 1024,
    tovuZNTBracketZBufferDraw = 0x10000000,
};

// How a clipping draw combines with the clip in force.
enum tovuZNTClipCombineMode : std::int32_t
{
    tovuZNTClipCombineModeIntersect = 0, // the clip keeps only what the shapes cover
    tovuZNTClipCombineModeUnion = 1, // the shapes are added to the clip
    tovuZNTClipCombineModeXor = 2, // the shapes invert the clip where they lie
    tovuZNTClipCombineModeSubtract = 3, // the shapes are taken out of the clip
    tovuZNTClipCombineModeReplace = 256, // the shapes alone become the clip
};

// Modes of BracketOpenClippingState. Each saves the clip, scissor and extent, which come back
// when the bracket closes.
enum tovuZNTClippingStateMode : std::int32_t
{
    tovuZNTClippingStateNothingVisible = 1, // nothing visible; the scissor becomes empty
    tovuZNTClippingStateEverythingVisible = 2, // all of the virtual size visible
    tovuZNTClippingStateKeep = 3, // the clip in force, as a copy that later changes alter
    tovuZNTClippingStateCutToActiveRect = 4, // the canvas extent cut to the active rectangle
    tovuZNTClippingStateNothingVisibleInside = 16, // as 1, bounded by the clip in force
    tovuZNTClippingStateEverythingVisibleInside = 17, // all visible within the clip in force
};

// Parameter groups of GSParamsPush, each the state of the same name (Fill and Stroke: copies of
// the canvas's fill and stroke); all ten are 1023.
enum tovuZNTGraphicStateParams : std::uint32_t
{
    tovuZNTGraphicStateFill = 1,
    tovuZNTGraphicStateStroke = 2,
    tovuZNTGraphicStateRenderingIntent = 4,
    tovuZNTGraphicStateBlackPointCompensation = 8,
    tovuZNTGraphicStateBlendingMode = 16,
    tovuZNTGraphicStateWorldTransform = 32,
    tovuZNTGraphicStatePageTransform = 64,
    tovuZNTGraphicStatePatternTransform = 128,
    tovuZNTGraphicStateTextTransform = 256,
    tovuZNTGraphicStateBottomUpPage = 512,
    tovuZNTGraphicStateAll = 1023,
};

// How a material bracket's texture meets the paint.
enum tovuZNTMaterialMode : std::int32_t
{
    tovuZNTMaterialModeDefault = 0, // the paint is multiplied by the texel; 1: the texel over it by its alpha
};

// How FillTriangles reads its points.
enum tovuZNTTriangleType : std::int32_t
{
    tovuZNTTriangleTypeList = 0, // each three points a triangle
    tovuZNTTriangleTypeStrip = 1, // each point with the two before it
    tovuZNTTriangleTypeFan = 2, // each point with the one before it and the first
};

// The paint source of a stroke or fill.
enum tovuZNTFillType : std::int32_t
{
    tovuZNTFillTypeColor = 0, // an IZNTColor
    tovuZNTFillTypeBrush = 1, // an IZNTBrush
};

// What a fill adds along the outline of an area; both take their colours from the effect brush.
enum tovuZNTFillEffectType : std::int32_t
{
    tovuZNTFillEffectTypeNone = 0, // a plain fill
    tovuZNTFillEffectTypeEmboss = 1, // a band along the outline, lit from the rotation
    tovuZNTFillEffectTypeSoftedge = 2, // the area widened by the radius, the band from the brush
};

// How an emboss is built: 0 draws one textured band; any other value, as the default, layers
// the band.
enum tovuZNTEmbossOptions : std::int32_t
{
    tovuZNTEmbossOptionsDefault = 1, // layered
};

// How a soft edge is built: 3 widens the area in the fill's paint without texture; any other
// value, as the default, textures the edge from the effect brush.
enum tovuZNTSoftedgeOptions : std::int32_t
{
    tovuZNTSoftedgeOptionsDefault = 0, // textured
};

// An effect of an isolated group's layer. For the colour effects 1 to 7, the amount: a factor
// (1 leaves the colour, 0 is the extreme) or a share 0..1 of the effect (0 leaves the colour).
enum tovuZNTLayerEffect : std::int32_t
{
    tovuZNTLayerEffectEmpty = 0, // no effect
    tovuZNTLayerEffectBrightness = 1, // colour times the amount
    tovuZNTLayerEffectContrast = 2, // factor about mid-grey
    tovuZNTLayerEffectInvert = 3, // share of the inverse
    tovuZNTLayerEffectGrayscale = 4, // share of the grey
    tovuZNTLayerEffectSaturate = 5, // saturation factor
    tovuZNTLayerEffectSepia = 6, // share of the sepia tone
    tovuZNTLayerEffectHueRotate = 7, // amount in degrees
    tovuZNTLayerEffectBlur = 8, // a box blur of three passes over the radius, pixels
    tovuZNTLayerEffectDropShadow = 9, // the offset alpha in the shadow colour, blurred, beneath
    tovuZNTLayerEffectBloom = 10, // colour above the threshold, blurred, added times the strength
};

// ---- Callbacks of the host ----------------------------------------------------------

struct IZNTCanvas2;

// Told when an asynchronous flush has finished. The raster canvas flushes at once: it calls the
// canvas's flush callback, then this one, before FlushRectAsync returns S_OK whatever they
// answer.
struct IZNTAsyncCallback : IUnknown
{
    // Called once the flushed pixels are final; a canvas hands its answer back to the
    // caller of FlushRectAsync where it has no answer of its own.
    virtual HRESULT OnFlushCompleted() = 0;

protected:
    ~IZNTAsyncCallback() = default;
};

// The host's watcher of a canvas's asynchronous flushes (putref_FlushCallback).
struct IZNTFlushCallback : IUnknown
{
    // A raster canvas finished a FlushRectAsync: canvas is the flushed canvas and callback
    // the one given to FlushRectAsync, or null; reserved is 0. Called before that callback.
    virtual HRESULT OnFlush(IZNTCanvas2* canvas, IZNTAsyncCallback* callback, LONG reserved) = 0;

protected:
    ~IZNTFlushCallback() = default;
};

// The geometry of an intersect test: its bounds in page units and the geometry itself
// (a path, a multipath or a multipoint, in page units).
struct IGeometryXWrapper : IUnknown
{
    // The bounds, page units.
    virtual HRESULT QueryBounds(Kestrum::DRect* bounds) = 0;
    // The geometry with a reference.
    virtual HRESULT get_Geometry(IZNTGeometry** geometry) = 0;

protected:
    ~IGeometryXWrapper() = default;
};

// ---- Draw properties ------------------------------------------------------------------
// A stroke or fill lives inside its canvas: every reference a host holds on it also
// holds the canvas. A setter that does not change the value leaves a clean object
// clean; any other set marks it changed. Their setters take any value unless noted, and no
// slot checks the canvas's resources. Paint sources are held by reference, not copied: a colour changed later
// changes what the next draw paints.

struct IZNTDrawProperties : IUnknown
{
    // Colour or brush: the kind of the source set last.
    virtual HRESULT get_Type(tovuZNTFillType* type) = 0;
    // The colour when the source is a colour, else null; S_OK either way.
    virtual HRESULT get_Color(IZNTColor** color) = 0;
    // Null sets a new opaque black RGB colour.
    virtual HRESULT putref_Color(IZNTColor* color) = 0;
    // The brush when the source is a brush, else null; S_OK either way.
    virtual HRESULT get_Brush(IZNTBrush** brush) = 0;
    // Null behaves as putref_Color(null).
    virtual HRESULT putref_Brush(IZNTBrush* brush) = 0;
    // How far drawing reaches beyond the geometry, in page units: for a stroke half its width,
    // more for square caps and mitres; for a fill its soft-edge radius. scale is not used.
    virtual HRESULT QueryInflateSize(double scale, double* size) = 0;
    // The implementing object, for the library's own canvases; no reference.
    virtual HRESULT GetInternalData(LONG** data) = 0;

protected:
    ~IZNTDrawProperties() = default;
};

// The pen of a canvas: opaque black, width 1, butt caps and mitre joins of limit 10 at first.
struct IZNTStroke : IZNTDrawProperties
{
    // Page units. Negative: a hairline of one device pixel; 0: the stroke is not drawn.
    virtual HRESULT get_Width(double* width) = 0;
    virtual HRESULT put_Width(double width) = 0;
    // Only the low two bits of caps and joins are kept.
    virtual HRESULT get_Caps(tovuZNTCaps* caps) = 0;
    virtual HRESULT put_Caps(tovuZNTCaps caps) = 0;
    virtual HRESULT get_Joins(tovuZNTJoins* joins) = 0;
    virtual HRESULT put_Joins(tovuZNTJoins joins) = 0;
    // A multiple of the width.
    virtual HRESULT get_MiterLimit(float* limit) = 0;
    // Stored as at least 0.
    virtual HRESULT put_MiterLimit(float limit) = 0;
    // The number of dash lengths; 0 for a solid stroke.
    virtual HRESULT get_TemplateSize(LONG* count) = 0;
    // A new one-dimensional array of doubles (lower bound 0) of the dash lengths: dash, gap,
    // dash, ... in page units.
    virtual HRESULT get_Template(SAFEARRAY** values) = 0;
    // An array of doubles (else E_INVALIDARG); an empty one clears the dashes. At
    // most 8187 values in [0, 1.7976931348623154e302], else ZNT_E_VALUE_OUT_OF_RANGE.
    virtual HRESULT put_Template(SAFEARRAY* values) = 0;
    // The same rules; a count below 1 changes nothing; null values: E_POINTER.
    virtual HRESULT SetTemplate(double* values, LONG count) = 0;
    // A solid stroke again.
    virtual HRESULT ClearTemplate() = 0;
    // Where in the dash pattern each figure starts, page units; 0 at first. With
    // tovuZNTStrokeTemplateOptsCarryPhase each stroke leaves here the phase it ended at.
    virtual HRESULT put_OffsetInTemplate(double offset) = 0;
    virtual HRESULT get_OffsetInTemplate(double* offset) = 0;
    // Lengthens each dash and shortens its gap, page units.
    virtual HRESULT put_AdditionalDelta(double delta) = 0;
    virtual HRESULT get_AdditionalDelta(double* delta) = 0;
    // How the dashes meet the figures (carry the phase over, fit them to each figure); only the
    // low two bits are kept.
    virtual HRESULT put_TemplateOptions(tovuZNTStrokeTemplateOpts options) = 0;
    virtual HRESULT get_TemplateOptions(tovuZNTStrokeTemplateOpts* options) = 0;
    // Trims each figure's start and end; a relative value is a share (0..1) of the
    // figure's length, else page units. Negative or NaN values, or a share above 1: E_INVALIDARG.
    virtual HRESULT SetExtendedProperties(double value1, double value2, VARIANT_BOOL relative1, VARIANT_BOOL relative2)
        = 0;
    // All four pointers are required.
    virtual HRESULT GetExtendedProperties(
        double* value1, double* value2, VARIANT_BOOL* relative1, VARIANT_BOOL* relative2)
        = 0;
    // Whether a texture brush follows the stroke: on a raster canvas its image then runs along
    // each figure and its height spans the pen, one repeat per (image width / image height x
    // width) of length, and the brush's transform is not used. Joins and caps take the pen's
    // cross-section where they meet the line; overlaps at joins and crossings paint once,
    // from the nearest part of the line. Other brushes, and colours, paint as without it.
    virtual HRESULT put_BrushFollowsStroke(VARIANT_BOOL follows) = 0;
    // The pointer is optional; S_OK when on, S_FALSE when off.
    virtual HRESULT get_BrushFollowsStroke(VARIANT_BOOL* follows) = 0;

protected:
    ~IZNTStroke() = default;
};

// How a canvas fills areas: opaque white, no effect, at first.
struct IZNTFill : IZNTDrawProperties
{
    // Stored unchecked; an emboss without an effect brush fails the draw (E_FAIL). Inside a
    // colour substitution or a z-buffer draw the effect is not drawn.
    virtual HRESULT put_Effect(tovuZNTFillEffectType effect) = 0;
    virtual HRESULT get_Effect(tovuZNTFillEffectType* effect) = 0;

protected:
    ~IZNTFill() = default;
};

// The effect values of a fill; the same object and state as its IZNTFill.
struct IZNTSimpleFillEffect : IUnknown
{
    // The width of the emboss band or the soft edge, page units; 0 at first. Negative or NaN:
    // ZNT_E_VALUE_OUT_OF_RANGE.
    virtual HRESULT put_Radius(double radius) = 0;
    virtual HRESULT get_Radius(double* radius) = 0;
    // Null: E_POINTER; an image smaller than 1 x 1 pixel: E_INVALIDARG.
    virtual HRESULT putref_EffectBrush(IZNTTextureBrush* brush) = 0;
    // Null until one is set.
    virtual HRESULT get_EffectBrush(IZNTTextureBrush** brush) = 0;

protected:
    ~IZNTSimpleFillEffect() = default;
};

// The emboss values of a fill; the same object and state as its IZNTFill.
struct IZNTEmbossFillEffect : IUnknown
{
    // The direction of the light, radians; 0 at first.
    virtual HRESULT put_Rotation(double rotation) = 0;
    virtual HRESULT get_Rotation(double* rotation) = 0;
    // Stored unchecked; it does not mark the fill changed.
    virtual HRESULT put_EmbossOptions(tovuZNTEmbossOptions options) = 0;
    virtual HRESULT get_EmbossOptions(tovuZNTEmbossOptions* options) = 0;

protected:
    ~IZNTEmbossFillEffect() = default;
};

// The soft-edge values of a fill; the same object and state as its IZNTFill.
struct IZNTSoftedgeFillEffect : IUnknown
{
    // Stored unchecked; it does not mark the fill changed.
    virtual HRESULT put_SoftedgeOptions(tovuZNTSoftedgeOptions options) = 0;
    virtual HRESULT get_SoftedgeOptions(tovuZNTSoftedgeOptions* options) = 0;

protected:
    ~IZNTSoftedgeFillEffect() = default;
};

// ---- Layer effects ------------------------------------------------------------------

// The effects applied to an isolated group when it is composed into its parent, at
// most 10, applied in list order. An index is valid below the count; otherwise E_INVALIDARG. A
// getter of another kind than the record holds answers E_INVALIDARG; every pointer is required.
// Made by the host through the class factory; the canvas copies the list when a group opens.
struct IZNTLayerEffectList : IUnknown
{
    // 0 to 10; new records are empty.
    virtual HRESULT put_Count(INT count) = 0;
    virtual HRESULT get_Count(INT* count) = 0;
    // The kind of record index.
    virtual HRESULT GetEffect(INT index, tovuZNTLayerEffect* effect) = 0;
    // Effects 1 to 7, else E_INVALIDARG; the amount is not checked.
    virtual HRESULT SetColorEffect(INT index, tovuZNTLayerEffect effect, float amount) = 0;
    virtual HRESULT GetColorEffect(INT index, tovuZNTLayerEffect* effect, float* amount) = 0;
    // Radius 0 to 1000 pixels.
    virtual HRESULT SetBlur(INT index, float radius) = 0;
    virtual HRESULT GetBlur(INT index, float* radius) = 0;
    // Radius 0 to 1000 and offsets within +/-1000, pixels; the colour is referenced (null:
    // E_POINTER).
    virtual HRESULT SetDropShadow(INT index, float radius, INT offsetX, INT offsetY, IZNTColor* color) = 0;
    virtual HRESULT GetDropShadow(INT index, float* radius, INT* offsetX, INT* offsetY, IZNTColor** color) = 0;
    // Radius 0 to 1000 pixels; the threshold is a share 0..1 of straight colour, the strength a
    // factor; neither is checked.
    virtual HRESULT SetBloom(INT index, float radius, float strength, float threshold) = 0;
    virtual HRESULT GetBloom(INT index, float* radius, float* strength, float* threshold) = 0;

protected:
    ~IZNTLayerEffectList() = default;
};

// The draw passes a canvas offers for layer effects. The library's canvases offer one pass:
// identifier 0, no growth, scale 1.
struct IZNTLayerEffectDrawPassList : IUnknown
{
    // The number of passes.
    virtual HRESULT get_Count(INT* count) = 0;
    // The pass's identifier, how far it grows the drawn rectangle (pixels) and its scale. An
    // index at or beyond the count: E_INVALIDARG; every pointer is required.
    virtual HRESULT GetPass(INT index, INT* passId, RECT* pixelRectIncrement, double* scaleMultiplier) = 0;

protected:
    ~IZNTLayerEffectDrawPassList() = default;
};

// Writes rows 0 to 2 of the colour matrix of effects 1 to 7 (row i gives channel i as
// m[i][0] R + m[i][1] G + m[i][2] B + m[i][3]); row 3 is not touched. Any other effect
// writes nothing.
extern "C" ZNT_API void make_color_effect_matrix(float matrix[][4], tovuZNTLayerEffect effect, float amount);

// ---- Canvas ---------------------------------------------------------------------------

// The canvas. Bracket openings hand back an identifier (the bracket's depth); closing
// an identifier closes every bracket opened after it first. SetFirstTile, NextTile and
// SetVirtualSize close every bracket still open.
struct IZNTCanvas : IZNTEngineObject
{
    // Whether the engine's cancel tracker asked drawing to stop. The pointer is optional; no
    // resources check.
    virtual HRESULT get_IsDrawingCanceled(VARIANT_BOOL* canceled) = 0;
    // Binds the engine to the calling thread for drawing. E_UNEXPECTED when it is bound already;
    // no resources check. Detach answers E_UNEXPECTED when it is not bound (the raster canvas
    // also E_FAIL after FreeResources).
    virtual HRESULT AttachToCurrentThread() = 0;
    virtual HRESULT DetachFromCurrentThread() = 0;
    // The descriptor the canvas was made from.
    virtual HRESULT get_Descriptor(IZNTCanvasDescriptor** descriptor) = 0;
    // The engine's colour management; no resources check.
    virtual HRESULT get_ColorManagement(IZNTColorManagement** colorManagement) = 0;
    // The intent and black-point compensation with which colours and images are converted into
    // the canvas's colour space; relative colorimetric and on at first. Stored unchecked.
    virtual HRESULT get_RenderingIntent(tovuZNTColorRenderingIntent* intent) = 0;
    virtual HRESULT put_RenderingIntent(tovuZNTColorRenderingIntent intent) = 0;
    virtual HRESULT get_BlackPointCompensation(VARIANT_BOOL* compensation) = 0;
    virtual HRESULT put_BlackPointCompensation(VARIANT_BOOL compensation) = 0;
    // The conversions of the descriptor's colour chain, made once and kept: rendering to working
    // space, working to emulated device (S_OK with null without an emulated device), and working
    // or emulated to device. E_FAIL when a space the conversion needs is missing.
    virtual HRESULT get_WorkingColorTransformation(IZNTColorTransformation** transformation) = 0;
    virtual HRESULT get_EmulatedDeviceColorTransformation(IZNTColorTransformation** transformation) = 0;
    virtual HRESULT get_DeviceColorTransformation(IZNTColorTransformation** transformation) = 0;
    // Whether page y runs upwards; off at first. Texture brushes stay upright either way. The
    // getter's pointer is optional.
    virtual HRESULT put_BottomUpPage(VARIANT_BOOL bottomUp) = 0;
    virtual HRESULT get_BottomUpPage(VARIANT_BOOL* bottomUp) = 0;
    // A new canvas from the same descriptor. The information canvas answers S_FALSE and null.
    virtual HRESULT CreateCompatibleCanvas(IZNTCanvas2** canvas) = 0;

    // Active rectangle and scissor, both device units. The scissor is the active rectangle cut
    // to the canvas extent (and to the clip of an open clipping draw); nothing is drawn outside
    // it. A rectangle in world or page units is mapped to device units and becomes the bounds
    // of its image. Inside a clipping draw setting the active rectangle answers S_FALSE and
    // changes nothing.
    virtual HRESULT SetActiveRectInDeviceUnits(Kestrum::DRect* rect) = 0; // null: the whole canvas
    virtual HRESULT SetActiveRectInWorldUnits(Kestrum::DRect* rect) = 0;
    virtual HRESULT SetActiveRectInPageUnits(Kestrum::DRect* rect) = 0;
    // The whole virtual size.
    virtual HRESULT ResetActiveRect() = 0;
    virtual HRESULT GetActiveRectInDevicePixels(Kestrum::DRect* rect) = 0;
    virtual HRESULT QueryScissorRect(Kestrum::DRect* rect) = 0; // device units
    virtual HRESULT QueryScissorRectInWorldUnits(Kestrum::DRect* rect) = 0;
    virtual HRESULT QueryScissorRectInPageUnits(Kestrum::DRect* rect) = 0;

    // Hand the pixels of the current tile (rect in tile pixels; null: all of it) to the output:
    // wait non-zero waits for drawing still in progress; convert non-zero converts them into the
    // output colour space first (see IZNTRasterCanvasFlushResult). A recording canvas ends the
    // segment for its output target (S_FALSE without one). FlushRectAsync flushes without
    // converting or encoding and then tells the callbacks.
    virtual HRESULT FlushAll(SHORT wait, SHORT convert) = 0;
    virtual HRESULT FlushRect(RECT* rect, SHORT wait, SHORT convert) = 0;
    virtual HRESULT FlushRectAsync(RECT* rect, SHORT wait, IZNTAsyncCallback* callback) = 0;

    // The four transform families. Multiply with order 0 applies the argument before
    // the matrix (prepend), with any other order after it; Scale, Rotate (radians) and
    // Translate prepend. The slot order differs per family. Reset sets the identity; Set, Query
    // and Multiply take a matrix (null: E_POINTER). World maps world units to page units, page
    // maps page units to device units, text maps text units to page units, and pattern maps
    // pattern units (where texture brushes lie) to device units.
    virtual HRESULT PatternTransformSet(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT PatternTransformReset() = 0;
    virtual HRESULT PatternTransformQuery(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT PatternTransformMultiply(Kestrum::Transformation2D* matrix, tovuZNTMatrixOrder order) = 0;
    virtual HRESULT PatternTransformScale(double sx, double sy) = 0;
    virtual HRESULT PatternTransformRotate(double angle) = 0;
    virtual HRESULT PatternTransformTranslate(double dx, double dy) = 0;

    virtual HRESULT TextTransformReset() = 0;
    virtual HRESULT TextTransformSet(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT TextTransformQuery(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT TextTransformMultiply(Kestrum::Transformation2D* matrix, tovuZNTMatrixOrder order) = 0;
    virtual HRESULT TextTransformScale(double sx, double sy) = 0;
    virtual HRESULT TextTransformRotate(double angle) = 0;
    virtual HRESULT TextTransformTranslate(double dx, double dy) = 0;

    virtual HRESULT PageTransformReset() = 0;
    virtual HRESULT PageTransformSet(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT PageTransformQuery(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT PageTransformScale(double sx, double sy) = 0;
    virtual HRESULT PageTransformRotate(double angle) = 0;
    virtual HRESULT PageTransformTranslate(double dx, double dy) = 0;
    virtual HRESULT PageTransformMultiply(Kestrum::Transformation2D* matrix, tovuZNTMatrixOrder order) = 0;

    virtual HRESULT TransformReset() = 0;
    virtual HRESULT TransformSet(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT TransformQuery(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT TransformScale(double sx, double sy) = 0;
    virtual HRESULT TransformRotate(double angle) = 0;
    virtual HRESULT TransformTranslate(double dx, double dy) = 0;
    virtual HRESULT TransformMultiply(Kestrum::Transformation2D* matrix, tovuZNTMatrixOrder order) = 0;

    // Tiles. SetFirstTile starts a page: it closes every bracket, keeps a duplicate of the clear
    // colour (null: transparent in the descriptor's model), resets the clip and active rectangle
    // and clears the first tile. NextTile moves to the next tile and clears it; S_FALSE and
    // VARIANT_FALSE after the last. Tiles run row by row from the top left.
    virtual HRESULT SetFirstTile(IZNTColor* clearColor) = 0;
    virtual HRESULT NextTile(VARIANT_BOOL* more) = 0; // optional out
    // Columns times rows.
    virtual HRESULT get_TileCount(LONG* count) = 0;
    // The current tile, device pixels; the last column and row may be narrower. All four
    // pointers are required.
    virtual HRESULT GetTileRectInDevicePixels(LONG* x, LONG* y, LONG* width, LONG* height) = 0;

    // Drawing with the canvas's stroke and fill; coordinates in world units. A null or empty
    // path draws nothing (S_OK). ZNT_E_CANCELED when the cancel tracker stopped drawing.
    virtual HRESULT DrawPath(IZNTPath* path, tovuZNTPaintOp op) = 0;
    // Fills every member path, then strokes every one; translucent paint covers an overlap once.
    // Null: E_POINTER.
    virtual HRESULT DrawMultiPath(IZNTMultiPath* multiPath, tovuZNTPaintOp op) = 0;
    // rotation turns the radii's axes.
    virtual HRESULT DrawEllipse(Kestrum::DPoint* center, Kestrum::DPoint* radii, double rotation, tovuZNTPaintOp op)
        = 0;
    // A negative or NaN radius: E_INVALIDARG; 0 draws nothing.
    virtual HRESULT DrawCircle(Kestrum::DPoint* center, double radius, tovuZNTPaintOp op) = 0;
    // The offset (optional) is in page units from the world-mapped centre, as is the
    // radius then. Leaves its colours, width and joins on the stroke and fill.
    virtual HRESULT DrawCircularMarker(Kestrum::DPoint* center, Kestrum::DPoint* offset, double radius,
        IZNTColor* fillColor, double outlineWidth, IZNTColor* outlineColor)
        = 0;
    // Strokes from one point to the other.
    virtual HRESULT DrawLine(Kestrum::DPoint* from, Kestrum::DPoint* to) = 0;
    virtual HRESULT DrawRectangle(Kestrum::DRect* rect, tovuZNTPaintOp op) = 0;
    // cornerRadii: the x and y radius of each corner.
    virtual HRESULT DrawRoundRect(Kestrum::DRect* rect, Kestrum::DPoint* cornerRadii, tovuZNTPaintOp op) = 0;

    // Visibility queries. A launch draws nothing: it counts the pixels that the shape would
    // cover and that pass scissor, clip, depth and first-win, each once, under an identifier
    // from 0 to the maximum count (else E_INVALIDARG). The result is that count, at most
    // 2^31 - 1; S_FALSE and -1 for an identifier without one. The raster canvas answers E_FAIL
    // after FreeResources; the other canvases answer a maximum of 0, launch nothing (S_OK) and
    // answer every result as 0x7FFFFFFF, without the resources check. wait waits for drawing
    // in progress.
    virtual HRESULT GetMaxVisibilityQueryCount(LONG* count) = 0;
    virtual HRESULT LaunchPathVisibilityQuery(LONG id, IZNTPath* path, tovuZNTPaintOp op) = 0;
    virtual HRESULT LaunchRectVisibilityQuery(LONG id, Kestrum::DRect* rect) = 0;
    virtual HRESULT GetVisibilityQueryResult(LONG id, VARIANT_BOOL wait, LONG* result) = 0;

    // Text objects: one current text object, laid out from a snapshot of the formatted text
    // (later changes to the text do not reach it). A null or empty text makes an empty object,
    // which draws nothing. While a drawer is drawing a run of the object, making another in its
    // place, drawing it again, popping or destroying it answers ZNT_E_INVALID_OPERATION.
    // Drawing and enumerating answer ZNT_E_NO_TEXT_OBJECT without an object. Creating, drawing
    // and enumerating answer S_OK and do nothing (an empty enumeration) while the text
    // transformation is singular.

    // Text starting at the origin of text units.
    virtual HRESULT TextObjectCreatePoint(IZNTFormattedText* text) = 0;
    // Text in a box of width by height text units from the origin; flag wraps lines at the width.
    virtual HRESULT TextObjectCreateRect(IZNTFormattedText* text, double width, double height, VARIANT_BOOL flag) = 0;
    // Text inside the area; transform (null: identity) maps the area to page units; flag wraps
    // lines at the area's edges.
    virtual HRESULT TextObjectCreateArea(
        IZNTFormattedText* text, IZNTMultiPath* area, Kestrum::Transformation2D* transform, VARIANT_BOOL flag)
        = 0;
    // Text along the first path of curve, one line per figure; transform (null: identity) maps
    // the curve to page units; flag1 lets text run past the curve's end; flag2 wraps lines.
    virtual HRESULT TextObjectCreateCurve(IZNTFormattedText* text, IZNTPath* curve,
        Kestrum::Transformation2D* transform, VARIANT_BOOL flag1, VARIANT_BOOL flag2)
        = 0;
    // As TextObjectCreateCurve with text allowed past the end, glyphs turned by the chord they
    // span rather than the tangent; smoothness is the distance of the baseline from the curve,
    // text units.
    virtual HRESULT TextObjectCreateCurveSmooth(
        IZNTFormattedText* text, IZNTPath* curve, Kestrum::Transformation2D* transform, double smoothness)
        = 0;
    // Whether a text object is current. The pointer is optional.
    virtual HRESULT TextObjectExists(VARIANT_BOOL* exists) = 0;
    // TextObjectDrawOffset(0, 0, 0, flag).
    virtual HRESULT TextObjectDraw(VARIANT_BOOL flag) = 0;
    // Draws the object moved by (dx, dy) text units. value non-zero (or a wire mode) draws with
    // the built-in drawer instead of the runs' drawers; flag draws glyphs as outlines, never as
    // cached glyph images. ZNT_E_CANCELED when the cancel tracker stopped it; the object stays
    // and can be drawn again.
    virtual HRESULT TextObjectDrawOffset(double dx, double dy, SHORT value, VARIANT_BOOL flag) = 0;
    // From a drawer's Draw: paints the glyphs of the run being drawn with op. E_NOTIMPL
    // outside a drawer's call.
    virtual HRESULT TextObjectDrawCallback(tovuZNTPaintOp op) = 0;
    // The glyph outlines (or boxes, by options) of the object as paths, page units, moved by (dx,
    // dy) text units for the Offset form. E_FAIL from inside a drawer's call.
    virtual HRESULT TextObjectPathEnum(tovuZNTTextPathEnumOpts options, IZNTTextPathEnum** enumerator) = 0;
    virtual HRESULT TextObjectPathEnumOffset(
        double dx, double dy, tovuZNTTextPathEnumOpts options, IZNTTextPathEnum** enumerator)
        = 0;
    // The paths of the glyphs inside links, and in links (required) the outline of all link
    // areas.
    virtual HRESULT TextObjectPathEnumLinks(double dx, double dy, IZNTTextPathEnum** enumerator, IZNTPath** links) = 0;
    // From a drawer's Draw: the paths of the run being drawn; E_FAIL outside one.
    virtual HRESULT TextObjectPathEnumCallback(IZNTTextPathEnum** enumerator) = 0;
    // Push saves the current object (none: an empty slot) and leaves no object current; Pop
    // brings the last pushed back (E_FAIL when none was); Destroy ends the current object.
    virtual HRESULT TextObjectPush() = 0;
    virtual HRESULT TextObjectPop() = 0;
    virtual HRESULT TextObjectDestroy() = 0;

    // Plays a recorded file onto this canvas, its page onto rect (world units), as
    // IZNTFileHelper::Paint with direct 0. E_NOINTERFACE for a file not made by this library.
    // A recording canvas plays nothing: it records the file whole, with rect, as one record
    // whose playback paints the file there as this call would have on its target, and then
    // leaves the target's state (fill and stroke included) as it found it.
    virtual HRESULT ZNTFilePaint(IZNTFile* file, Kestrum::DRect* rect) = 0;
    // The geometry's quick bounds mapped through the world transformation, grown by
    // the stroke for the stroke bit (by the width, or the mitre limit times the width for mitre
    // joins); page units. An empty rectangle for null or empty geometry.
    virtual HRESULT QueryBoundingBoxInPageUnits(IZNTGeometry* geometry, tovuZNTPaintOp op, Kestrum::DRect* rect) = 0;
    // Combines the clip with the whole canvas at once: union and replace make everything
    // visible, subtract nothing, xor inverts the clip, intersect changes nothing. S_FALSE in a
    // wire mode, in a clipping draw or in an empty group; E_INVALIDARG for another mode.
    virtual HRESULT SetClipCombineMode(tovuZNTClipCombineMode mode) = 0;
    // Realises image once for this canvas: converted into its colour space (with the colour map
    // and tint, both optional) as a compatible image that draws here without work. flag is not
    // used. ZNT_E_IMAGE_HAS_NO_DATA for an empty image. Every kind of canvas makes them, for
    // the colour space and precision of its own descriptor.
    virtual HRESULT CreateCompatibleImage(IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, VARIANT_BOOL flag,
        IZNTCompatibleImage** compatibleImage)
        = 0;
    // Draws the pixels (x, y, width, height) of the image into target (world units), filtered by
    // filter (nearest unless low or high). ZNT_E_INCOMPATIBLE_IMAGE for an image realised for a
    // canvas this one cannot share it with.
    virtual HRESULT DrawCompatibleImage(IZNTCompatibleImage* image, LONG x, LONG y, LONG width, LONG height,
        Kestrum::DRect* target, tovuZNTTextureFilter filter)
        = 0;

    // Brackets. An opening that stays inactive still takes an identifier (and mostly answers
    // S_FALSE); its closing only restores the mask. A null identifier pointer is E_POINTER.

    // Paints every fill in fill and every stroke in stroke (duplicates; a missing one paints
    // nothing; both null: E_POINTER). The blending mode is kept and put_BlendingMode ignored.
    virtual HRESULT BracketOpenColorSubstitution(IZNTColor* fill, IZNTColor* stroke, LONG* id) = 0;
    // Drawing goes into the clip, combined by mode, instead of onto the canvas. S_FALSE inside a
    // wire mode or another clipping draw; ZNT_E_CLIP_RENDERING_FAILED when the rasterizer refuses.
    virtual HRESULT BracketOpenClippingDraw(tovuZNTClipCombineMode mode, LONG* id) = 0;
    // Saves all parameter groups and the clip; takes two identifiers.
    virtual HRESULT BracketOpenGraphicState(LONG* id) = 0;
    // A tovuZNTClippingStateMode; another value: E_INVALIDARG. S_FALSE inside a wire mode or a
    // clipping draw.
    virtual HRESULT BracketOpenClippingState(LONG mode, LONG* id) = 0;
    // First-win: each pixel takes paint once, from what is drawn first, until the bracket closes.
    // S_FALSE inside another first-win, a clipping draw or a z-buffer draw.
    virtual HRESULT BracketOpenNoOverlapMode(LONG* id) = 0;
    // Wire and halo take two identifiers (their own and a colour substitution). Wire draws every
    // outline as a hairline in color (areas become outlines); halo draws every shape in color,
    // grown by width (page units; negative or NaN: 0) on each side. A null colour is E_POINTER;
    // S_FALSE inside a wire or halo mode.
    virtual HRESULT BracketOpenWireMode(IZNTColor* color, LONG* id) = 0;
    virtual HRESULT BracketOpenHaloMode(double width, IZNTColor* color, LONG* id) = 0;
    // Drawing goes into a layer of its own, composed into the parent with mode, opacity 0 to 1
    // (else E_INVALIDARG) and the layer effects in force, when the bracket closes.
    // ZNT_E_INVALID_OPERATION inside a first-win or z-buffer draw.
    virtual HRESULT BracketOpenIsolatedGroup(double opacity, tovuZNTGroupBlendingMode mode, LONG* id) = 0;
    // Only the inks a colour names are painted; the others keep what lies beneath. In effect only
    // on canvases with spot channels.
    virtual HRESULT BracketOpenOverprint(LONG* id) = 0;
    // Every paint meets the texture of brush (a texture brush, else E_INVALIDARG) by mode.
    // S_FALSE inside another material, a wire mode, a colour substitution, a clipping draw or a
    // z-buffer draw.
    virtual HRESULT BracketOpenMaterial(IZNTBrush* brush, tovuZNTMaterialMode mode, LONG* id) = 0;
    // Marks a group for a recording; name is not kept and nothing changes in drawing.
    virtual HRESULT BracketOpenNamedGroup(WCHAR* name, LONG* id) = 0;
    // -1 closes nothing; S_FALSE when a closing answered S_FALSE.
    virtual HRESULT BracketClose(LONG id) = 0;
    // The OR of the tovuZNTBracket kinds of the active brackets.
    virtual HRESULT QueryOpenBrackets(LONG* mask) = 0;

    // Saves the tovuZNTGraphicStateParams groups of mask (0: ZNT_E_MALFORMED_ARGUMENT) on a stack
    // of the current bracket level.
    virtual HRESULT GSParamsPush(LONG mask) = 0;
    // Restores and drops the last push; S_FALSE when nothing is pushed.
    virtual HRESULT GSParamsPop() = 0;

    // The canvas's stroke and fill of the current level, made on first use.
    virtual HRESULT get_Stroke(IZNTStroke** stroke) = 0;
    virtual HRESULT get_Fill(IZNTFill** fill) = 0;
    // 0 to 23, else E_INVALIDARG; ignored inside a colour substitution or a z-buffer draw.
    virtual HRESULT put_BlendingMode(tovuZNTBlendingMode mode) = 0;
    // Normal at first.
    virtual HRESULT get_BlendingMode(tovuZNTBlendingMode* mode) = 0;

    // length: the byte count of data, or -1 for a zero-terminated string; below -1
    // ZNT_E_VALUE_OUT_OF_RANGE; null data E_POINTER. Only a recording keeps the comment.
    virtual HRESULT InsertComment(LONG length, BYTE* data) = 0;
    // Maps path by the world transformation and flattens its curves to lines within the
    // canvas's flattening error; null does nothing.
    virtual HRESULT FlattenPathForStroke(IZNTPath* path) = 0;
    // How far flattened curves may stray, page units: a share of a device pixel set by the
    // descriptor's curve quality, mapped back by the page transformation.
    virtual HRESULT get_FlattenErrorInPageUnits(double* error) = 0;
    // Whether the point (page units) lies on the outline the stroke paints along the
    // path (world units).
    virtual HRESULT HitTestStroke(Kestrum::DPoint* point, IZNTPath* path, VARIANT_BOOL* hit) = 0;
    // Flag 0: whether the geometry touches the outline; otherwise whether the outline
    // lies wholly inside the geometry. tolerance is in page units.
    virtual HRESULT IntersectTestStroke(
        IGeometryXWrapper* geometry, double tolerance, IZNTPath* path, SHORT flag, VARIANT_BOOL* result)
        = 0;
    // The watcher of asynchronous flushes, kept with a reference (null: none).
    virtual HRESULT putref_FlushCallback(IZNTFlushCallback* callback) = 0;
    // The scratch block of the canvas (size bytes), to one holder at a time; S_FALSE when held
    // or when the descriptor asked for none. Release with the cookie: 0 does nothing, another
    // canvas level's cookie is E_INVALIDARG.
    virtual HRESULT AcquireExtraMemoryPtr(BYTE** memory, LONG* size, LONG* cookie) = 0;
    virtual HRESULT ReleaseExtraMemoryPtr(LONG cookie) = 0;
    // Lets go of the frame, the state and every device resource; the canvas answers E_FAIL from
    // then on. E_FAIL on the second call.
    virtual HRESULT FreeResources() = 0;
    // The implementing canvas object; no reference. The information canvas answers S_FALSE and
    // null.
    virtual HRESULT GetInternalData(LONG** data) = 0;
    // Fills triangles of points (world units) with the fill. With values, triangle i is shaded by
    // intensity values[i] (the last value serves the rest). A count that does not fit the type,
    // or values missing: E_INVALIDARG. Nothing is drawn in a wire mode. Only the raster canvas
    // draws them (E_NOTIMPL elsewhere).
    virtual HRESULT FillTriangles(
        tovuZNTTriangleType type, LONG count, Kestrum::DPoint* points, LONG valueCount, float* values)
        = 0;
    // Sizes in device pixels: finite, 0 to 2^31 - 1, else E_INVALIDARG. Setting it starts the
    // page again at the first tile. The getter has no resources check.
    virtual HRESULT SetVirtualSize(double width, double height) = 0;
    virtual HRESULT GetVirtualSize(double* width, double* height) = 0;
    // The canvas's transformation chain. Releases a non-null value already in *chain before
    // writing it. No resources check.
    virtual HRESULT get_TransformationChain(IZNTTransformationChain** chain) = 0;
    // Stored only; it has no effect on drawing. No resources check.
    virtual HRESULT get_CanvasRotationMatrix(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT put_CanvasRotationMatrix(Kestrum::Transformation2D* matrix) = 0;
    // Whether the current text object's text all fits its box or area; ZNT_E_NO_TEXT_OBJECT
    // without one, VARIANT_TRUE while text cannot be drawn. A null pointer is E_INVALIDARG.
    virtual HRESULT DoesTextFullyFitsInGeometry(VARIANT_BOOL* fits) = 0;
    // Asks the text object to note whether its text fits; ZNT_E_NO_TEXT_OBJECT without one.
    virtual HRESULT SetTextProcessingToCheckIfFitsInGeometry(VARIANT_BOOL check) = 0;
    // A symbol of the host and a switch for it, kept (the symbol with a reference); they have no
    // effect on drawing. No resources check; a null enabled pointer answers S_FALSE.
    virtual HRESULT put_SelectionSymbol(IUnknown* symbol) = 0;
    // Releases a non-null value already in *symbol before writing it.
    virtual HRESULT get_SelectionSymbol(IUnknown** symbol) = 0;
    virtual HRESULT put_SelectionSymbolEnabled(SHORT enabled) = 0;
    virtual HRESULT get_SelectionSymbolEnabled(SHORT* enabled) = 0;
    // Forgets the clear colour: later tiles are not cleared. No resources check.
    virtual HRESULT ResetClearColor() = 0;
    // Stored only; it has no effect on drawing. On at first.
    virtual HRESULT put_TextOverflowIndicator(VARIANT_BOOL indicate) = 0;
    virtual HRESULT get_TextOverflowIndicator(VARIANT_BOOL* indicate) = 0;
    // On at first. Off makes a translucent clear colour on an 8-bit RGB raster canvas denser, as
    // if painted twice over itself. No resources check.
    virtual HRESULT put_ExportClearColorTransparent(VARIANT_BOOL transparent) = 0;
    virtual HRESULT get_ExportClearColorTransparent(VARIANT_BOOL* transparent) = 0;
    // Stored, recorded and handed to the text layout, which does not use it: no effect on
    // drawing. Off at first. No resources check.
    virtual HRESULT put_SimpleTextFormatting(VARIANT_BOOL simple) = 0;
    virtual HRESULT get_SimpleTextFormatting(VARIANT_BOOL* simple) = 0;
    // The current text object's runs, its script runs and its paragraphs; S_FALSE and 0 without
    // a text object. A null pointer is E_INVALIDARG.
    virtual HRESULT get_TextRunCount(LONG* count) = 0;
    virtual HRESULT get_TextScriptRunCount(LONG* count) = 0;
    virtual HRESULT get_TextParagraphRunCount(LONG* count) = 0;
    // The effects that isolated groups opened from now on compose with; null: E_POINTER. Kept by
    // reference, copied when a group opens. No resources check.
    virtual HRESULT put_LayerEffectList(IZNTLayerEffectList* list) = 0;
    virtual HRESULT get_LayerEffectList(IZNTLayerEffectList** list) = 0;
    // The draw passes the effects need, reset when a group opens; no resources check.
    virtual HRESULT get_LayerEffectDrawPassList(IZNTLayerEffectDrawPassList** list) = 0;
    // Only pass 0, the one pass there is: S_OK; any other E_INVALIDARG.
    virtual HRESULT StartLayerEffectDrawPass(INT pass) = 0;

protected:
    ~IZNTCanvas() = default;
};

// The same table as IZNTCanvas under its own identifier.
struct IZNTCanvas2 : IZNTCanvas
{
protected:
    ~IZNTCanvas2() = default;
};

// Switches of the drawing stages, for measuring: 0 turns a stage off, anything else on; all on
// at first. Answered without the resources check. The clear-tile switch is stored only and
// has no effect.
struct IZNTCanvasProfiler : IUnknown
{
    virtual HRESULT DrawSimplePathSwitch(SHORT on) = 0;
    virtual HRESULT FillSwitch(SHORT on) = 0;
    virtual HRESULT StrokeSwitch(SHORT on) = 0;
    virtual HRESULT ClippingSwitch(SHORT on) = 0;
    virtual HRESULT StrokeUserStyleSwitch(SHORT on) = 0;
    virtual HRESULT ClearSwitch(SHORT on) = 0;
    virtual HRESULT ClearTileSwitch(SHORT on) = 0;
    virtual HRESULT StrokeWithTrianglesSwitch(SHORT on) = 0;
    virtual HRESULT DrawTrianglesZSwitch(SHORT on) = 0;
    // Does nothing; S_OK.
    virtual HRESULT Flush() = 0;

protected:
    ~IZNTCanvasProfiler() = default;
};
