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
// with VARIANT_TRUE for yes and S_FALSE with VARIANT_FALSE for no.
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
    tovuZNTPaintOpNone = 0,
    tovuZNTPaintOpFill = 1,
    tovuZNTPaintOpStroke = 2,
    tovuZNTPaintOpFillAndStroke = 3,
};

// Bracket kinds; QueryOpenBrackets answers their OR.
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
    tovuZNTClipCombineModeIntersect = 0,
    tovuZNTClipCombineModeUnion = 1,
    tovuZNTClipCombineModeXor = 2, // also: invert the whole clip
    tovuZNTClipCombineModeSubtract = 3,
    tovuZNTClipCombineModeReplace = 256,
};

// Modes of BracketOpenClippingState.
enum tovuZNTClippingStateMode : std::int32_t
{
    tovuZNTClippingStateNothingVisible = 1,
    tovuZNTClippingStateEverythingVisible = 2,
    tovuZNTClippingStateKeep = 3,
    tovuZNTClippingStateCutToActiveRect = 4,
    tovuZNTClippingStateNothingVisibleInside = 16,
    tovuZNTClippingStateEverythingVisibleInside = 17,
};

// Parameter groups of GSParamsPush; all ten are 1023.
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

enum tovuZNTMaterialMode : std::int32_t
{
    tovuZNTMaterialModeDefault = 0,
};

enum tovuZNTTriangleType : std::int32_t
{
    tovuZNTTriangleTypeList = 0,
    tovuZNTTriangleTypeStrip = 1,
    tovuZNTTriangleTypeFan = 2,
};

// The paint source of a stroke or fill.
enum tovuZNTFillType : std::int32_t
{
    tovuZNTFillTypeColor = 0,
    tovuZNTFillTypeBrush = 1,
};

enum tovuZNTFillEffectType : std::int32_t
{
    tovuZNTFillEffectTypeNone = 0,
    tovuZNTFillEffectTypeEmboss = 1,
    tovuZNTFillEffectTypeSoftedge = 2,
};

enum tovuZNTEmbossOptions : std::int32_t
{
    tovuZNTEmbossOptionsDefault = 1,
};

enum tovuZNTSoftedgeOptions : std::int32_t
{
    tovuZNTSoftedgeOptionsDefault = 0,
};

enum tovuZNTLayerEffect : std::int32_t
{
    tovuZNTLayerEffectEmpty = 0,
    tovuZNTLayerEffectBrightness = 1,
    tovuZNTLayerEffectContrast = 2,
    tovuZNTLayerEffectInvert = 3,
    tovuZNTLayerEffectGrayscale = 4,
    tovuZNTLayerEffectSaturate = 5,
    tovuZNTLayerEffectSepia = 6,
    tovuZNTLayerEffectHueRotate = 7, // amount in degrees
    tovuZNTLayerEffectBlur = 8,
    tovuZNTLayerEffectDropShadow = 9,
    tovuZNTLayerEffectBloom = 10,
};

// ---- Callbacks of the host ----------------------------------------------------------

struct IZNTCanvas2;

// Told when an asynchronous flush has finished.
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
    virtual HRESULT QueryBounds(Kestrum::DRect* bounds) = 0;
    virtual HRESULT get_Geometry(IZNTGeometry** geometry) = 0;

protected:
    ~IGeometryXWrapper() = default;
};

// ---- Draw properties ------------------------------------------------------------------
// A stroke or fill lives inside its canvas: every reference a host holds on it also
// holds the canvas. A setter that does not change the value leaves a clean object
// clean; any other set marks it changed.

struct IZNTDrawProperties : IUnknown
{
    virtual HRESULT get_Type(tovuZNTFillType* type) = 0;
    // The colour when the source is a colour, else null; S_OK either way.
    virtual HRESULT get_Color(IZNTColor** color) = 0;
    // Null sets a new opaque black RGB colour.
    virtual HRESULT putref_Color(IZNTColor* color) = 0;
    // The brush when the source is a brush, else null; S_OK either way.
    virtual HRESULT get_Brush(IZNTBrush** brush) = 0;
    // Null behaves as putref_Color(null).
    virtual HRESULT putref_Brush(IZNTBrush* brush) = 0;
    // How far drawing reaches beyond the geometry, in page units.
    virtual HRESULT QueryInflateSize(double scale, double* size) = 0;
    // The implementing object, for the library's own canvases; no reference.
    virtual HRESULT GetInternalData(LONG** data) = 0;

protected:
    ~IZNTDrawProperties() = default;
};

// The pen of a canvas.
struct IZNTStroke : IZNTDrawProperties
{
    // Negative: a hairline of one device pixel.
    virtual HRESULT get_Width(double* width) = 0;
    virtual HRESULT put_Width(double width) = 0;
    virtual HRESULT get_Caps(tovuZNTCaps* caps) = 0;
    virtual HRESULT put_Caps(tovuZNTCaps caps) = 0;
    virtual HRESULT get_Joins(tovuZNTJoins* joins) = 0;
    virtual HRESULT put_Joins(tovuZNTJoins joins) = 0;
    virtual HRESULT get_MiterLimit(float* limit) = 0;
    // Stored as at least 0.
    virtual HRESULT put_MiterLimit(float limit) = 0;
    virtual HRESULT get_TemplateSize(LONG* count) = 0;
    // A new one-dimensional array of doubles (lower bound 0) of the dash lengths.
    virtual HRESULT get_Template(SAFEARRAY** values) = 0;
    // An array of doubles (else E_INVALIDARG); an empty one clears the dashes. At
    // most 8187 values in [0, 1.7976931348623154e302], else ZNT_E_VALUE_OUT_OF_RANGE.
    virtual HRESULT put_Template(SAFEARRAY* values) = 0;
    // The same rules; a count below 1 changes nothing.
    virtual HRESULT SetTemplate(double* values, LONG count) = 0;
    virtual HRESULT ClearTemplate() = 0;
    virtual HRESULT put_OffsetInTemplate(double offset) = 0;
    virtual HRESULT get_OffsetInTemplate(double* offset) = 0;
    // Lengthens each dash and shortens its gap.
    virtual HRESULT put_AdditionalDelta(double delta) = 0;
    virtual HRESULT get_AdditionalDelta(double* delta) = 0;
    virtual HRESULT put_TemplateOptions(tovuZNTStrokeTemplateOpts options) = 0;
    virtual HRESULT get_TemplateOptions(tovuZNTStrokeTemplateOpts* options) = 0;
    // Trims each figure's start and end; a relative value is a share (0..1) of the
    // figure's length. Negative or NaN values, or a share above 1: E_INVALIDARG.
    virtual HRESULT SetExtendedProperties(double value1, double value2, VARIANT_BOOL relative1, VARIANT_BOOL relative2)
        = 0;
    virtual HRESULT GetExtendedProperties(
        double* value1, double* value2, VARIANT_BOOL* relative1, VARIANT_BOOL* relative2)
        = 0;
    virtual HRESULT put_BrushFollowsStroke(VARIANT_BOOL follows) = 0;
    // The pointer is optional.
    virtual HRESULT get_BrushFollowsStroke(VARIANT_BOOL* follows) = 0;

protected:
    ~IZNTStroke() = default;
};

// How a canvas fills areas.
struct IZNTFill : IZNTDrawProperties
{
    virtual HRESULT put_Effect(tovuZNTFillEffectType effect) = 0;
    virtual HRESULT get_Effect(tovuZNTFillEffectType* effect) = 0;

protected:
    ~IZNTFill() = default;
};

// The effect values of a fill; the same object and state as its IZNTFill.
struct IZNTSimpleFillEffect : IUnknown
{
    // Negative or NaN: ZNT_E_VALUE_OUT_OF_RANGE.
    virtual HRESULT put_Radius(double radius) = 0;
    virtual HRESULT get_Radius(double* radius) = 0;
    // Null: E_POINTER; an image smaller than 1 x 1 pixel: E_INVALIDARG.
    virtual HRESULT putref_EffectBrush(IZNTTextureBrush* brush) = 0;
    virtual HRESULT get_EffectBrush(IZNTTextureBrush** brush) = 0;

protected:
    ~IZNTSimpleFillEffect() = default;
};

struct IZNTEmbossFillEffect : IUnknown
{
    // Radians.
    virtual HRESULT put_Rotation(double rotation) = 0;
    virtual HRESULT get_Rotation(double* rotation) = 0;
    virtual HRESULT put_EmbossOptions(tovuZNTEmbossOptions options) = 0;
    virtual HRESULT get_EmbossOptions(tovuZNTEmbossOptions* options) = 0;

protected:
    ~IZNTEmbossFillEffect() = default;
};

struct IZNTSoftedgeFillEffect : IUnknown
{
    virtual HRESULT put_SoftedgeOptions(tovuZNTSoftedgeOptions options) = 0;
    virtual HRESULT get_SoftedgeOptions(tovuZNTSoftedgeOptions* options) = 0;

protected:
    ~IZNTSoftedgeFillEffect() = default;
};

// ---- Layer effects ------------------------------------------------------------------

// The effects applied to an isolated group when it is composed into its parent, at
// most 10. An index is valid below the count; otherwise E_INVALIDARG.
struct IZNTLayerEffectList : IUnknown
{
    // 0 to 10; new records are empty.
    virtual HRESULT put_Count(INT count) = 0;
    virtual HRESULT get_Count(INT* count) = 0;
    virtual HRESULT GetEffect(INT index, tovuZNTLayerEffect* effect) = 0;
    // Effects 1 to 7.
    virtual HRESULT SetColorEffect(INT index, tovuZNTLayerEffect effect, float amount) = 0;
    virtual HRESULT GetColorEffect(INT index, tovuZNTLayerEffect* effect, float* amount) = 0;
    // Radius 0 to 1000 pixels.
    virtual HRESULT SetBlur(INT index, float radius) = 0;
    virtual HRESULT GetBlur(INT index, float* radius) = 0;
    // Offsets within +/-1000 pixels; the colour is referenced.
    virtual HRESULT SetDropShadow(INT index, float radius, INT offsetX, INT offsetY, IZNTColor* color) = 0;
    virtual HRESULT GetDropShadow(INT index, float* radius, INT* offsetX, INT* offsetY, IZNTColor** color) = 0;
    virtual HRESULT SetBloom(INT index, float radius, float strength, float threshold) = 0;
    virtual HRESULT GetBloom(INT index, float* radius, float* strength, float* threshold) = 0;

protected:
    ~IZNTLayerEffectList() = default;
};

// The draw passes a canvas offers for layer effects.
struct IZNTLayerEffectDrawPassList : IUnknown
{
    virtual HRESULT get_Count(INT* count) = 0;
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
// an identifier closes every bracket opened after it first.
struct IZNTCanvas : IZNTEngineObject
{
    virtual HRESULT get_IsDrawingCanceled(VARIANT_BOOL* canceled) = 0;
    virtual HRESULT AttachToCurrentThread() = 0;
    virtual HRESULT DetachFromCurrentThread() = 0;
    virtual HRESULT get_Descriptor(IZNTCanvasDescriptor** descriptor) = 0;
    virtual HRESULT get_ColorManagement(IZNTColorManagement** colorManagement) = 0;
    virtual HRESULT get_RenderingIntent(tovuZNTColorRenderingIntent* intent) = 0;
    virtual HRESULT put_RenderingIntent(tovuZNTColorRenderingIntent intent) = 0;
    virtual HRESULT get_BlackPointCompensation(VARIANT_BOOL* compensation) = 0;
    virtual HRESULT put_BlackPointCompensation(VARIANT_BOOL compensation) = 0;
    virtual HRESULT get_WorkingColorTransformation(IZNTColorTransformation** transformation) = 0;
    virtual HRESULT get_EmulatedDeviceColorTransformation(IZNTColorTransformation** transformation) = 0;
    virtual HRESULT get_DeviceColorTransformation(IZNTColorTransformation** transformation) = 0;
    virtual HRESULT put_BottomUpPage(VARIANT_BOOL bottomUp) = 0;
    virtual HRESULT get_BottomUpPage(VARIANT_BOOL* bottomUp) = 0;
    virtual HRESULT CreateCompatibleCanvas(IZNTCanvas2** canvas) = 0;

    // Active rectangle and scissor. The scissor is the active rectangle cut to the
    // canvas extent (and to the clip of an open clipping draw).
    virtual HRESULT SetActiveRectInDeviceUnits(Kestrum::DRect* rect) = 0; // null: the whole canvas
    virtual HRESULT SetActiveRectInWorldUnits(Kestrum::DRect* rect) = 0;
    virtual HRESULT SetActiveRectInPageUnits(Kestrum::DRect* rect) = 0;
    virtual HRESULT ResetActiveRect() = 0;
    virtual HRESULT GetActiveRectInDevicePixels(Kestrum::DRect* rect) = 0;
    virtual HRESULT QueryScissorRect(Kestrum::DRect* rect) = 0; // device units
    virtual HRESULT QueryScissorRectInWorldUnits(Kestrum::DRect* rect) = 0;
    virtual HRESULT QueryScissorRectInPageUnits(Kestrum::DRect* rect) = 0;

    // wait, convert.
    virtual HRESULT FlushAll(SHORT wait, SHORT convert) = 0;
    virtual HRESULT FlushRect(RECT* rect, SHORT wait, SHORT convert) = 0;
    virtual HRESULT FlushRectAsync(RECT* rect, SHORT wait, IZNTAsyncCallback* callback) = 0;

    // The four transform families. Multiply with order 0 applies the argument before
    // the matrix (prepend), with any other order after it; Scale, Rotate (radians) and
    // Translate prepend. The slot order differs per family.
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

    // Tiles. A null colour clears with a transparent colour of the descriptor's model.
    virtual HRESULT SetFirstTile(IZNTColor* clearColor) = 0;
    virtual HRESULT NextTile(VARIANT_BOOL* more) = 0; // optional out
    virtual HRESULT get_TileCount(LONG* count) = 0;
    virtual HRESULT GetTileRectInDevicePixels(LONG* x, LONG* y, LONG* width, LONG* height) = 0;

    // Drawing with the canvas's stroke and fill; coordinates in world units.
    virtual HRESULT DrawPath(IZNTPath* path, tovuZNTPaintOp op) = 0;
    virtual HRESULT DrawMultiPath(IZNTMultiPath* multiPath, tovuZNTPaintOp op) = 0;
    virtual HRESULT DrawEllipse(Kestrum::DPoint* center, Kestrum::DPoint* radii, double rotation, tovuZNTPaintOp op)
        = 0;
    virtual HRESULT DrawCircle(Kestrum::DPoint* center, double radius, tovuZNTPaintOp op) = 0;
    // The offset (optional) is in page units from the world-mapped centre, as is the
    // radius then. Leaves its colours, width and joins on the stroke and fill.
    virtual HRESULT DrawCircularMarker(Kestrum::DPoint* center, Kestrum::DPoint* offset, double radius,
        IZNTColor* fillColor, double outlineWidth, IZNTColor* outlineColor)
        = 0;
    virtual HRESULT DrawLine(Kestrum::DPoint* from, Kestrum::DPoint* to) = 0;
    virtual HRESULT DrawRectangle(Kestrum::DRect* rect, tovuZNTPaintOp op) = 0;
    virtual HRESULT DrawRoundRect(Kestrum::DRect* rect, Kestrum::DPoint* cornerRadii, tovuZNTPaintOp op) = 0;

    // Visibility queries; answered without the resources check.
    virtual HRESULT GetMaxVisibilityQueryCount(LONG* count) = 0;
    virtual HRESULT LaunchPathVisibilityQuery(LONG id, IZNTPath* path, tovuZNTPaintOp op) = 0;
    virtual HRESULT LaunchRectVisibilityQuery(LONG id, Kestrum::DRect* rect) = 0;
    virtual HRESULT GetVisibilityQueryResult(LONG id, VARIANT_BOOL wait, LONG* result) = 0;

    // Text objects.
    virtual HRESULT TextObjectCreatePoint(IZNTFormattedText* text) = 0;
    virtual HRESULT TextObjectCreateRect(IZNTFormattedText* text, double width, double height, VARIANT_BOOL flag) = 0;
    virtual HRESULT TextObjectCreateArea(
        IZNTFormattedText* text, IZNTMultiPath* area, Kestrum::Transformation2D* transform, VARIANT_BOOL flag)
        = 0;
    virtual HRESULT TextObjectCreateCurve(IZNTFormattedText* text, IZNTPath* curve,
        Kestrum::Transformation2D* transform, VARIANT_BOOL flag1, VARIANT_BOOL flag2)
        = 0;
    virtual HRESULT TextObjectCreateCurveSmooth(
        IZNTFormattedText* text, IZNTPath* curve, Kestrum::Transformation2D* transform, double smoothness)
        = 0;
    virtual HRESULT TextObjectExists(VARIANT_BOOL* exists) = 0;
    virtual HRESULT TextObjectDraw(VARIANT_BOOL flag) = 0;
    virtual HRESULT TextObjectDrawOffset(double dx, double dy, SHORT value, VARIANT_BOOL flag) = 0;
    virtual HRESULT TextObjectDrawCallback(tovuZNTPaintOp op) = 0;
    virtual HRESULT TextObjectPathEnum(tovuZNTTextPathEnumOpts options, IZNTTextPathEnum** enumerator) = 0;
    virtual HRESULT TextObjectPathEnumOffset(
        double dx, double dy, tovuZNTTextPathEnumOpts options, IZNTTextPathEnum** enumerator)
        = 0;
    virtual HRESULT TextObjectPathEnumLinks(double dx, double dy, IZNTTextPathEnum** enumerator, IZNTPath** links) = 0;
    virtual HRESULT TextObjectPathEnumCallback(IZNTTextPathEnum** enumerator) = 0;
    virtual HRESULT TextObjectPush() = 0;
    virtual HRESULT TextObjectPop() = 0;
    virtual HRESULT TextObjectDestroy() = 0;

    // Plays a recorded file onto this canvas.
    virtual HRESULT ZNTFilePaint(IZNTFile* file, Kestrum::DRect* rect) = 0;
    // The geometry's quick bounds mapped through the world transformation, grown by
    // the stroke for the stroke bit; page units.
    virtual HRESULT QueryBoundingBoxInPageUnits(IZNTGeometry* geometry, tovuZNTPaintOp op, Kestrum::DRect* rect) = 0;
    virtual HRESULT SetClipCombineMode(tovuZNTClipCombineMode mode) = 0;
    virtual HRESULT CreateCompatibleImage(IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, VARIANT_BOOL flag,
        IZNTCompatibleImage** compatibleImage)
        = 0;
    virtual HRESULT DrawCompatibleImage(IZNTCompatibleImage* image, LONG x, LONG y, LONG width, LONG height,
        Kestrum::DRect* target, tovuZNTTextureFilter filter)
        = 0;

    // Brackets. An opening that stays inactive still takes an identifier.
    virtual HRESULT BracketOpenColorSubstitution(IZNTColor* fill, IZNTColor* stroke, LONG* id) = 0;
    virtual HRESULT BracketOpenClippingDraw(tovuZNTClipCombineMode mode, LONG* id) = 0;
    // Saves all parameter groups and the clip; takes two identifiers.
    virtual HRESULT BracketOpenGraphicState(LONG* id) = 0;
    virtual HRESULT BracketOpenClippingState(LONG mode, LONG* id) = 0;
    virtual HRESULT BracketOpenNoOverlapMode(LONG* id) = 0;
    // Wire and halo take two identifiers (their own and a colour substitution).
    virtual HRESULT BracketOpenWireMode(IZNTColor* color, LONG* id) = 0;
    virtual HRESULT BracketOpenHaloMode(double width, IZNTColor* color, LONG* id) = 0;
    // Opacity 0 to 1.
    virtual HRESULT BracketOpenIsolatedGroup(double opacity, tovuZNTGroupBlendingMode mode, LONG* id) = 0;
    virtual HRESULT BracketOpenOverprint(LONG* id) = 0;
    virtual HRESULT BracketOpenMaterial(IZNTBrush* brush, tovuZNTMaterialMode mode, LONG* id) = 0;
    virtual HRESULT BracketOpenNamedGroup(WCHAR* name, LONG* id) = 0;
    // -1 closes nothing; S_FALSE when a closing answered S_FALSE.
    virtual HRESULT BracketClose(LONG id) = 0;
    virtual HRESULT QueryOpenBrackets(LONG* mask) = 0;

    // Saves the tovuZNTGraphicStateParams groups of mask (not 0).
    virtual HRESULT GSParamsPush(LONG mask) = 0;
    // S_FALSE when nothing is pushed.
    virtual HRESULT GSParamsPop() = 0;

    virtual HRESULT get_Stroke(IZNTStroke** stroke) = 0;
    virtual HRESULT get_Fill(IZNTFill** fill) = 0;
    // 0 to 23, else E_INVALIDARG; ignored inside a colour substitution.
    virtual HRESULT put_BlendingMode(tovuZNTBlendingMode mode) = 0;
    virtual HRESULT get_BlendingMode(tovuZNTBlendingMode* mode) = 0;

    // length: the byte count of data, or -1 for a zero-terminated string.
    virtual HRESULT InsertComment(LONG length, BYTE* data) = 0;
    virtual HRESULT FlattenPathForStroke(IZNTPath* path) = 0;
    virtual HRESULT get_FlattenErrorInPageUnits(double* error) = 0;
    // Whether the point (page units) lies on the outline the stroke paints along the
    // path (world units).
    virtual HRESULT HitTestStroke(Kestrum::DPoint* point, IZNTPath* path, VARIANT_BOOL* hit) = 0;
    // Flag 0: whether the geometry touches the outline; otherwise whether the outline
    // lies wholly inside the geometry. tolerance is in page units.
    virtual HRESULT IntersectTestStroke(
        IGeometryXWrapper* geometry, double tolerance, IZNTPath* path, SHORT flag, VARIANT_BOOL* result)
        = 0;
    virtual HRESULT putref_FlushCallback(IZNTFlushCallback* callback) = 0;
    // The scratch block of the canvas, to one holder at a time; S_FALSE when held.
    virtual HRESULT AcquireExtraMemoryPtr(BYTE** memory, LONG* size, LONG* cookie) = 0;
    virtual HRESULT ReleaseExtraMemoryPtr(LONG cookie) = 0;
    // E_FAIL on the second call.
    virtual HRESULT FreeResources() = 0;
    // The implementing canvas object; no reference.
    virtual HRESULT GetInternalData(LONG** data) = 0;
    virtual HRESULT FillTriangles(
        tovuZNTTriangleType type, LONG count, Kestrum::DPoint* points, LONG valueCount, float* values)
        = 0;
    // Sizes in device pixels: finite, 0 to 2^31 - 1.
    virtual HRESULT SetVirtualSize(double width, double height) = 0;
    virtual HRESULT GetVirtualSize(double* width, double* height) = 0;
    // Releases a non-null value already in *chain before writing it.
    virtual HRESULT get_TransformationChain(IZNTTransformationChain** chain) = 0;
    virtual HRESULT get_CanvasRotationMatrix(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT put_CanvasRotationMatrix(Kestrum::Transformation2D* matrix) = 0;
    virtual HRESULT DoesTextFullyFitsInGeometry(VARIANT_BOOL* fits) = 0;
    virtual HRESULT SetTextProcessingToCheckIfFitsInGeometry(VARIANT_BOOL check) = 0;
    virtual HRESULT put_SelectionSymbol(IUnknown* symbol) = 0;
    // Releases a non-null value already in *symbol before writing it.
    virtual HRESULT get_SelectionSymbol(IUnknown** symbol) = 0;
    virtual HRESULT put_SelectionSymbolEnabled(SHORT enabled) = 0;
    virtual HRESULT get_SelectionSymbolEnabled(SHORT* enabled) = 0;
    virtual HRESULT ResetClearColor() = 0;
    virtual HRESULT put_TextOverflowIndicator(VARIANT_BOOL indicate) = 0;
    virtual HRESULT get_TextOverflowIndicator(VARIANT_BOOL* indicate) = 0;
    virtual HRESULT put_ExportClearColorTransparent(VARIANT_BOOL transparent) = 0;
    virtual HRESULT get_ExportClearColorTransparent(VARIANT_BOOL* transparent) = 0;
    virtual HRESULT put_SimpleTextFormatting(VARIANT_BOOL simple) = 0;
    virtual HRESULT get_SimpleTextFormatting(VARIANT_BOOL* simple) = 0;
    virtual HRESULT get_TextRunCount(LONG* count) = 0;
    virtual HRESULT get_TextScriptRunCount(LONG* count) = 0;
    virtual HRESULT get_TextParagraphRunCount(LONG* count) = 0;
    virtual HRESULT put_LayerEffectList(IZNTLayerEffectList* list) = 0;
    virtual HRESULT get_LayerEffectList(IZNTLayerEffectList** list) = 0;
    virtual HRESULT get_LayerEffectDrawPassList(IZNTLayerEffectDrawPassList** list) = 0;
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

// Switches of the drawing stages; 0 turns a stage off. Answered without the
// resources check.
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
    virtual HRESULT Flush() = 0;

protected:
    ~IZNTCanvasProfiler() = default;
};
