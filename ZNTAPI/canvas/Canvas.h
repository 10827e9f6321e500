// The abstract canvas that the raster, recording and information canvases share.
//
// ZNTCanvas keeps all drawing state (transformations, clip rectangles, brackets,
// graphic states, stroke and fill) and implements nearly all of IZNTCanvas2 on it.
// The device work is left to protected hooks ("...Impl") and to the pure slots that
// every subclass provides. Edits of transformations and of the active rectangle only
// mark what changed; the products that drawing needs are realised at the start of
// the next operation that reads them.
//
// All drawing state is guarded by the engine's recursive lock, which the drawing
// operations take themselves and which a host may hold across calls (Lock/Unlock).
#pragma once

#include "canvas/CanvasChecks.h"
#include "canvas/CanvasData.h"
#include "canvas/DrawProperties.h"
#include "canvas/GlyphRunBuffer.h"
#include "canvas/LayerEffectList.h"

#include <Kestrum/FastArray.h>
#include <Kestrum/Geometry.h>
#include <Kestrum/NodePool.h>
#include <Kestrum/TriangleList.h>
#include <KwCore/ComPtr.h>
#include <KwCore/ReferenceCount.h>
#include <ZNTAPILib/CancelTrackerSupport.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTAPILib/RefObject.h>
#include <ZNTCanvas.h>

#include <atomic>
#include <cstdint>

namespace Kestrum {
class SimplePath;
struct TPenDescriptor;
} // namespace Kestrum

class MappedFont;
class ZNTTextPathEnum;
struct FormattedTextSnapshot;
enum TextObjectType : std::int32_t;

namespace ZNT {

// Holds the engine's recursive lock for a scope.
class EngineLock
{
public:
    explicit EngineLock(IZNTEngine& engine) noexcept
        : m_Engine(engine)
        , m_bLocked(SUCCEEDED(engine.Lock()))
    { }
    ~EngineLock()
    {
        if (m_bLocked)
            m_Engine.Unlock();
    }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    IZNTEngine& m_Engine;
    bool m_bLocked;
};

namespace Canvas {
// The scratch block of a canvas: read-write pages of at least size bytes, rounded up
// to the allocation granularity (64 KiB). Null when it cannot be reserved.
BYTE* AllocateScratchBlock(std::uint32_t& size) noexcept;
void FreeScratchBlock(BYTE* block, std::uint32_t size) noexcept;
} // namespace Canvas

// One entry of the bracket stack; a bracket identifier is its index.
struct ZNTBracketRecord
{
    std::uint64_t savedValue = 0; // blending mode before a substitution; halo width before a halo
    Kestrum::Transformation2D savedState; // page transformation of the previous halo
    std::uint32_t kind = 0; // one tovuZNTBracket bit
    std::uint32_t maskBefore = 0; // the open-kind mask at opening, restored at closing
    std::uint8_t inactive = 1;
    std::int32_t nestedId = -1; // the colour substitution opened on behalf of a halo
    // A colour substitution saves the four colours it replaces and puts them back,
    // so that a nested substitution leaves the outer one's colours in force.
    Kw::ComPtr<IZNTColor> savedFillSubstitution;
    Kw::ComPtr<IZNTColor> savedStrokeSubstitution;
    Kw::ComPtr<IZNTColor> savedHaloFill;
    Kw::ComPtr<IZNTColor> savedHaloStroke;
};

class ZNTCanvas : public IZNTCanvas2,
                  public IZNTCanvasProfiler,
                  public CancelTrackerSupport,
                  public ZNTFTMarshaller,
                  public DrawPropertiesOwner
{
public:
    // The process-wide canvas identifiers start at 0 and grow by one per canvas.
    static std::uint64_t NextCanvasId() noexcept;

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // Adds a reference unless the count already reached 0 (the canvas is going).
    bool TryAddRef() noexcept;

    HRESULT CreationResult() const noexcept { return m_hrCreate; }
    virtual const WCHAR* GetClassNameW() const noexcept { return u"ZNTCanvas"; }

    // IZNTEngineObject
    HRESULT get_ZNTEngine(IZNTEngine** engine) override;
    HRESULT IsCompatible(IZNTEngineObject* other, VARIANT_BOOL* compatible) override;
    HRESULT Lock() override;
    HRESULT TryLock(VARIANT_BOOL* locked) override;
    HRESULT Unlock() override;

    // IZNTCanvas: state
    HRESULT get_IsDrawingCanceled(VARIANT_BOOL* canceled) override;
    HRESULT AttachToCurrentThread() override;
    HRESULT DetachFromCurrentThread() override;
    HRESULT get_Descriptor(IZNTCanvasDescriptor** descriptor) override;
    HRESULT get_ColorManagement(IZNTColorManagement** colorManagement) override;
    HRESULT get_RenderingIntent(tovuZNTColorRenderingIntent* intent) override;
    HRESULT put_RenderingIntent(tovuZNTColorRenderingIntent intent) override;
    HRESULT get_BlackPointCompensation(VARIANT_BOOL* compensation) override;
    HRESULT put_BlackPointCompensation(VARIANT_BOOL compensation) override;
    HRESULT get_WorkingColorTransformation(IZNTColorTransformation** transformation) override;
    HRESULT get_EmulatedDeviceColorTransformation(IZNTColorTransformation** transformation) override;
    HRESULT get_DeviceColorTransformation(IZNTColorTransformation** transformation) override;
    HRESULT put_BottomUpPage(VARIANT_BOOL bottomUp) override;
    HRESULT get_BottomUpPage(VARIANT_BOOL* bottomUp) override;

    // Active rectangle and scissor
    HRESULT SetActiveRectInDeviceUnits(Kestrum::DRect* rect) override;
    HRESULT SetActiveRectInWorldUnits(Kestrum::DRect* rect) override;
    HRESULT SetActiveRectInPageUnits(Kestrum::DRect* rect) override;
    HRESULT ResetActiveRect() override;
    HRESULT GetActiveRectInDevicePixels(Kestrum::DRect* rect) override;
    HRESULT QueryScissorRect(Kestrum::DRect* rect) override;
    HRESULT QueryScissorRectInWorldUnits(Kestrum::DRect* rect) override;
    HRESULT QueryScissorRectInPageUnits(Kestrum::DRect* rect) override;
    HRESULT FlushRectAsync(RECT* rect, SHORT wait, IZNTAsyncCallback* callback) override;

    // Transform families
    HRESULT PatternTransformSet(Kestrum::Transformation2D* matrix) override;
    HRESULT PatternTransformReset() override;
    HRESULT PatternTransformQuery(Kestrum::Transformation2D* matrix) override;
    HRESULT PatternTransformMultiply(Kestrum::Transformation2D* matrix, tovuZNTMatrixOrder order) override;
    HRESULT PatternTransformScale(double sx, double sy) override;
    HRESULT PatternTransformRotate(double angle) override;
    HRESULT PatternTransformTranslate(double dx, double dy) override;
    HRESULT TextTransformReset() override;
    HRESULT TextTransformSet(Kestrum::Transformation2D* matrix) override;
    HRESULT TextTransformQuery(Kestrum::Transformation2D* matrix) override;
    HRESULT TextTransformMultiply(Kestrum::Transformation2D* matrix, tovuZNTMatrixOrder order) override;
    HRESULT TextTransformScale(double sx, double sy) override;
    HRESULT TextTransformRotate(double angle) override;
    HRESULT TextTransformTranslate(double dx, double dy) override;
    HRESULT PageTransformReset() override;
    HRESULT PageTransformSet(Kestrum::Transformation2D* matrix) override;
    HRESULT PageTransformQuery(Kestrum::Transformation2D* matrix) override;
    HRESULT PageTransformScale(double sx, double sy) override;
    HRESULT PageTransformRotate(double angle) override;
    HRESULT PageTransformTranslate(double dx, double dy) override;
    HRESULT PageTransformMultiply(Kestrum::Transformation2D* matrix, tovuZNTMatrixOrder order) override;
    HRESULT TransformReset() override;
    HRESULT TransformSet(Kestrum::Transformation2D* matrix) override;
    HRESULT TransformQuery(Kestrum::Transformation2D* matrix) override;
    HRESULT TransformScale(double sx, double sy) override;
    HRESULT TransformRotate(double angle) override;
    HRESULT TransformTranslate(double dx, double dy) override;
    HRESULT TransformMultiply(Kestrum::Transformation2D* matrix, tovuZNTMatrixOrder order) override;

    // Tiles
    HRESULT SetFirstTile(IZNTColor* clearColor) override;
    HRESULT NextTile(VARIANT_BOOL* more) override;
    HRESULT get_TileCount(LONG* count) override;
    HRESULT GetTileRectInDevicePixels(LONG* x, LONG* y, LONG* width, LONG* height) override;

    // Shapes, drawn through DrawPath
    HRESULT DrawEllipse(Kestrum::DPoint* center, Kestrum::DPoint* radii, double rotation, tovuZNTPaintOp op) override;
    HRESULT DrawCircle(Kestrum::DPoint* center, double radius, tovuZNTPaintOp op) override;
    HRESULT DrawCircularMarker(Kestrum::DPoint* center, Kestrum::DPoint* offset, double radius, IZNTColor* fillColor,
        double outlineWidth, IZNTColor* outlineColor) override;
    HRESULT DrawLine(Kestrum::DPoint* from, Kestrum::DPoint* to) override;
    HRESULT DrawRectangle(Kestrum::DRect* rect, tovuZNTPaintOp op) override;
    HRESULT DrawRoundRect(Kestrum::DRect* rect, Kestrum::DPoint* cornerRadii, tovuZNTPaintOp op) override;

    // Visibility queries: nothing to query on the base canvas.
    HRESULT GetMaxVisibilityQueryCount(LONG* count) override;
    HRESULT LaunchPathVisibilityQuery(LONG id, IZNTPath* path, tovuZNTPaintOp op) override;
    HRESULT LaunchRectVisibilityQuery(LONG id, Kestrum::DRect* rect) override;
    HRESULT GetVisibilityQueryResult(LONG id, VARIANT_BOOL wait, LONG* result) override;

    // Text objects: laid out by the text objects of the library, not by the core.
    HRESULT TextObjectCreatePoint(IZNTFormattedText* text) override;
    HRESULT TextObjectCreateRect(IZNTFormattedText* text, double width, double height, VARIANT_BOOL flag) override;
    HRESULT TextObjectCreateArea(
        IZNTFormattedText* text, IZNTMultiPath* area, Kestrum::Transformation2D* transform, VARIANT_BOOL flag) override;
    HRESULT TextObjectCreateCurve(IZNTFormattedText* text, IZNTPath* curve, Kestrum::Transformation2D* transform,
        VARIANT_BOOL flag1, VARIANT_BOOL flag2) override;
    HRESULT TextObjectCreateCurveSmooth(
        IZNTFormattedText* text, IZNTPath* curve, Kestrum::Transformation2D* transform, double smoothness) override;
    HRESULT TextObjectExists(VARIANT_BOOL* exists) override;
    HRESULT TextObjectDraw(VARIANT_BOOL flag) override;
    HRESULT TextObjectDrawOffset(double dx, double dy, SHORT value, VARIANT_BOOL flag) override;
    HRESULT TextObjectDrawCallback(tovuZNTPaintOp op) override;
    HRESULT TextObjectPathEnum(tovuZNTTextPathEnumOpts options, IZNTTextPathEnum** enumerator) override;
    HRESULT TextObjectPathEnumOffset(
        double dx, double dy, tovuZNTTextPathEnumOpts options, IZNTTextPathEnum** enumerator) override;
    HRESULT TextObjectPathEnumLinks(double dx, double dy, IZNTTextPathEnum** enumerator, IZNTPath** links) override;
    HRESULT TextObjectPathEnumCallback(IZNTTextPathEnum** enumerator) override;
    HRESULT TextObjectPush() override;
    HRESULT TextObjectPop() override;
    HRESULT TextObjectDestroy() override;

    HRESULT ZNTFilePaint(IZNTFile* file, Kestrum::DRect* rect) override;
    HRESULT QueryBoundingBoxInPageUnits(IZNTGeometry* geometry, tovuZNTPaintOp op, Kestrum::DRect* rect) override;
    HRESULT CreateCompatibleImage(IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, VARIANT_BOOL flag,
        IZNTCompatibleImage** compatibleImage) override;

    // Brackets
    HRESULT BracketOpenColorSubstitution(IZNTColor* fill, IZNTColor* stroke, LONG* id) override;
    HRESULT BracketOpenClippingDraw(tovuZNTClipCombineMode mode, LONG* id) override;
    HRESULT BracketOpenGraphicState(LONG* id) override;
    HRESULT BracketOpenClippingState(LONG mode, LONG* id) override;
    HRESULT BracketOpenNoOverlapMode(LONG* id) override;
    HRESULT BracketOpenWireMode(IZNTColor* color, LONG* id) override;
    HRESULT BracketOpenHaloMode(double width, IZNTColor* color, LONG* id) override;
    HRESULT BracketOpenIsolatedGroup(double opacity, tovuZNTGroupBlendingMode mode, LONG* id) override;
    HRESULT BracketOpenOverprint(LONG* id) override;
    HRESULT BracketOpenMaterial(IZNTBrush* brush, tovuZNTMaterialMode mode, LONG* id) override;
    HRESULT BracketOpenNamedGroup(WCHAR* name, LONG* id) override;
    HRESULT BracketClose(LONG id) override;
    HRESULT QueryOpenBrackets(LONG* mask) override;

    HRESULT GSParamsPush(LONG mask) override;
    HRESULT GSParamsPop() override;

    HRESULT get_Stroke(IZNTStroke** stroke) override;
    HRESULT get_Fill(IZNTFill** fill) override;
    HRESULT put_BlendingMode(tovuZNTBlendingMode mode) override;
    HRESULT get_BlendingMode(tovuZNTBlendingMode* mode) override;

    // Services
    HRESULT InsertComment(LONG length, BYTE* data) override;
    HRESULT FlattenPathForStroke(IZNTPath* path) override;
    HRESULT get_FlattenErrorInPageUnits(double* error) override;
    HRESULT HitTestStroke(Kestrum::DPoint* point, IZNTPath* path, VARIANT_BOOL* hit) override;
    HRESULT IntersectTestStroke(
        IGeometryXWrapper* geometry, double tolerance, IZNTPath* path, SHORT flag, VARIANT_BOOL* result) override;
    HRESULT putref_FlushCallback(IZNTFlushCallback* callback) override;
    HRESULT AcquireExtraMemoryPtr(BYTE** memory, LONG* size, LONG* cookie) override;
    HRESULT ReleaseExtraMemoryPtr(LONG cookie) override;
    HRESULT FreeResources() override;
    HRESULT FillTriangles(
        tovuZNTTriangleType type, LONG count, Kestrum::DPoint* points, LONG valueCount, float* values) override;
    HRESULT SetVirtualSize(double width, double height) override;
    HRESULT GetVirtualSize(double* width, double* height) override;
    HRESULT get_TransformationChain(IZNTTransformationChain** chain) override;
    HRESULT get_CanvasRotationMatrix(Kestrum::Transformation2D* matrix) override;
    HRESULT put_CanvasRotationMatrix(Kestrum::Transformation2D* matrix) override;
    HRESULT DoesTextFullyFitsInGeometry(VARIANT_BOOL* fits) override;
    HRESULT SetTextProcessingToCheckIfFitsInGeometry(VARIANT_BOOL check) override;
    HRESULT put_SelectionSymbol(IUnknown* symbol) override;
    HRESULT get_SelectionSymbol(IUnknown** symbol) override;
    HRESULT put_SelectionSymbolEnabled(SHORT enabled) override;
    HRESULT get_SelectionSymbolEnabled(SHORT* enabled) override;
    HRESULT ResetClearColor() override;
    HRESULT put_TextOverflowIndicator(VARIANT_BOOL indicate) override;
    HRESULT get_TextOverflowIndicator(VARIANT_BOOL* indicate) override;
    HRESULT put_ExportClearColorTransparent(VARIANT_BOOL transparent) override;
    HRESULT get_ExportClearColorTransparent(VARIANT_BOOL* transparent) override;
    HRESULT put_SimpleTextFormatting(VARIANT_BOOL simple) override;
    HRESULT get_SimpleTextFormatting(VARIANT_BOOL* simple) override;
    HRESULT get_TextRunCount(LONG* count) override;
    HRESULT get_TextScriptRunCount(LONG* count) override;
    HRESULT get_TextParagraphRunCount(LONG* count) override;
    HRESULT put_LayerEffectList(IZNTLayerEffectList* list) override;
    HRESULT get_LayerEffectList(IZNTLayerEffectList** list) override;
    HRESULT get_LayerEffectDrawPassList(IZNTLayerEffectDrawPassList** list) override;
    HRESULT StartLayerEffectDrawPass(INT pass) override;

    // IZNTCanvasProfiler
    HRESULT DrawSimplePathSwitch(SHORT on) override;
    HRESULT FillSwitch(SHORT on) override;
    HRESULT StrokeSwitch(SHORT on) override;
    HRESULT ClippingSwitch(SHORT on) override;
    HRESULT StrokeUserStyleSwitch(SHORT on) override;
    HRESULT ClearSwitch(SHORT on) override;
    HRESULT ClearTileSwitch(SHORT on) override;
    HRESULT StrokeWithTrianglesSwitch(SHORT on) override;
    HRESULT DrawTrianglesZSwitch(SHORT on) override;
    HRESULT Flush() override;

    // DrawPropertiesOwner
    IUnknown* OwnerIdentity() noexcept override { return static_cast<IZNTCanvas2*>(this); }
    HRESULT CreateRGBColor(IZNTRGBColor** color) noexcept override;

    // ---- Internal accessors for subclasses, text objects and the recording player ----
    IZNTEngine* GetZNTEnginePtr() const noexcept { return m_ipEngine.Get(); }
    std::uint64_t GetID() const noexcept { return m_Id; }
    SmartRefObject<ZNTCanvasLifeTracker> GetLifeTracker() const noexcept { return m_LifeTracker; }
    void InvalidateLifeTraker() noexcept;
    ZNTCanvasDataBase* GetCurrentData() const noexcept { return m_pCurrentData; }
    bool AreResourcesFreed() const noexcept { return m_bResourcesFreed; }
    bool IsBottomUpPage() const noexcept { return m_pCurrentData && m_pCurrentData->bottomUpPage; }
    const Kestrum::Transformation2D& GetDeviceTransform() const noexcept { return m_pCurrentData->device; }
    const Kestrum::Transformation2D& GetFullTransform() const noexcept { return m_Full; }
    const Kestrum::Transformation2D& GetWPTransform() const noexcept { return m_WP; }
    const Kestrum::Transformation2D& GetTPTransform() const noexcept { return m_TP; }
    const Kestrum::Transformation2D& GetTPDTransform() const noexcept { return m_TPD; }
    const Kestrum::Transformation2D& GetPDTransform() const noexcept { return m_PD; }
    IZNTPath* GetTempDrawingPath() const noexcept { return m_pDrawingPath.Get(); }
    // A new handle of the canvas: counts up and never answers 0.
    std::uint32_t GenerateHandle() noexcept
    {
        if (++m_HandleCounter == 0)
            ++m_HandleCounter;
        return m_HandleCounter;
    }
    std::uint32_t GetHandleGeneratorValue() const noexcept { return static_cast<std::uint32_t>(m_Brackets.Size()); }
    std::uint32_t GetCurrentBracketType() const noexcept
    {
        return m_Brackets.IsEmpty() ? 0 : m_Brackets[m_Brackets.Size() - 1].kind;
    }
    std::uint32_t GetDrawMask() const noexcept { return m_DrawMask; }
    bool CanDrawPath() const noexcept { return (m_DrawMask & (kDrawMaskSingularWorld | kBlocked)) == 0; }
    bool CanDrawText() const noexcept { return (m_DrawMask & (kDrawMaskSingularText | kBlocked)) == 0; }
    void EnableDrawing(bool enable) noexcept;
    bool IsWireModeInt() const noexcept { return m_OpenKinds & tovuZNTBracketWireMode; }
    bool IsHaloModeInt() const noexcept { return m_OpenKinds & tovuZNTBracketHaloMode; }
    bool IsColorSubstitutionInt() const noexcept { return m_OpenKinds & tovuZNTBracketColorSubstitution; }
    bool IsClippingDrawOpenInt() const noexcept { return m_OpenKinds & tovuZNTBracketClippingDraw; }
    bool IsIsolatedGroupOpenInt() const noexcept { return m_OpenKinds & tovuZNTBracketIsolatedGroup; }
    bool IsOverprintModeOpenInt() const noexcept { return m_OpenKinds & tovuZNTBracketOverprint; }
    bool IsZBufferDrawModeOpenInt() const noexcept { return m_OpenKinds & tovuZNTBracketZBufferDraw; }
    bool IsMaterialActive() const noexcept { return false; }
    std::uint32_t GetTransformModified() const noexcept { return m_pCurrentData->transformModified; }
    void SetTransformModified(std::uint32_t bits) noexcept { m_pCurrentData->transformModified |= bits; }
    void ClearTransformModified() noexcept { m_pCurrentData->transformModified = 0; }
    void ScissorRectNeedsUpdate(bool needed) noexcept { m_pCurrentData->scissorNeedsUpdate = needed; }
    HRESULT InitializeCD(ZNTCanvasDataBase* data) noexcept;
    void SetTextProcessorUnsafe(ZNTTextProcessor* processor) noexcept { m_pCurrentData->textProcessor = processor; }

    // The substitution and halo colours in force (null when none).
    IZNTColor* GetFillSubstitutionColor() const noexcept { return m_ipFillSubstitution.Get(); }
    IZNTColor* GetStrokeSubstitutionColor() const noexcept { return m_ipStrokeSubstitution.Get(); }
    IZNTColor* GetHaloFillColor() const noexcept { return m_ipHaloFill.Get(); }
    IZNTColor* GetHaloStrokeColor() const noexcept { return m_ipHaloStroke.Get(); }
    double GetHaloWidthInPageUnits() const noexcept { return m_HaloWidthInPageUnits; }
    // The paint word of text drawn in wire mode (2, or 1 while a text object draws).
    std::uint32_t GetTextDrawingState() const noexcept { return m_TextDrawingState; }
    void SetTextDrawingState(std::uint32_t state) noexcept { m_TextDrawingState = state; }
    // The flatten errors of the page transformation: [0] paths and text, [1] stroke outlines.
    double GetFlattenError(int index) const noexcept { return m_FlattenErrors[index]; }
    const Kestrum::DRect& GetScissorInPageUnits() const noexcept { return m_ScissorInPageUnits; }
    SHORT GetProfilerSwitch(int index) const noexcept { return m_ProfilerSwitches[index]; }
    HRESULT SetProfilerSwitch(int index, SHORT on) noexcept
    {
        m_ProfilerSwitches[index] = on;
        return S_OK;
    }

    // The per-operation values that CheckOperationVisibility leaves for the subclass.
    struct DrawTimeValues
    {
        double strokeWidth = 0.0; // widened for halo; -1 in wire mode
        double strokeInflation = 0.0; // reach beyond the geometry, page units
        bool strokeHasExtPropOrTemplate = false;
        bool fillHasEffect = false;
        bool strokeBrushFlag = false;
    };
    const DrawTimeValues& GetDrawTimeValues() const noexcept { return m_DrawTime; }

    // Transformations, realisation and scissor.
    void TransformSet(const Kestrum::Transformation2D* matrix) noexcept;
    static void ModifyTransform(
        Kestrum::Transformation2D& target, const Kestrum::Transformation2D& m, bool prepend) noexcept;
    void ModifyWorldTransform(const Kestrum::Transformation2D& m, bool prepend) noexcept;
    void ModifyPageTransform(const Kestrum::Transformation2D& m, bool prepend) noexcept;
    void ModifyTextTransform(const Kestrum::Transformation2D& m, bool prepend) noexcept;
    void ModifyPatternTransform(const Kestrum::Transformation2D& m, bool prepend) noexcept;
    void RealizeTransform() noexcept;
    void UpdateScissorRect() noexcept;
    void RecalcCachedTransforms(std::uint32_t mask) noexcept;
    HRESULT SetActiveRectInt(const Kestrum::DRect* rect) noexcept;

    // Drawing frame.
    HRESULT InitializeStroke() noexcept;
    HRESULT InitializeFill() noexcept;
    HRESULT InitPaintOp(std::uint32_t op) noexcept;
    // Culls a draw against the effective scissor; may drop the fill or stroke bit of op.
    HRESULT CheckOperationVisibility(IZNTPath* path, std::uint32_t& op, Kestrum::DRect* bounds) noexcept;
    bool CheckPathInt(IZNTPath* path) noexcept;
    static HRESULT CheckDrawTriangles(tovuZNTTriangleType type, LONG count, const Kestrum::DPoint* points) noexcept;
    static void ApplyIntensityToRealizedColor(const BYTE* in, BYTE* out, float intensity, tovuZNTColorSpaceType space,
        tovuZNTColorPrecisionType precision) noexcept;
    static double ReCalculateWidthFromTransform(const Kestrum::Transformation2D& t, double w) noexcept;
    static void ReCalculateFontDimensionsFromTransform(
        const Kestrum::Transformation2D& t, double w, double h, double& outW, double& outH) noexcept;
    // Adds n to the cancel counter; every 100th asks the cancel tracker. True: cancelled.
    bool CheckCancelInc(int n) noexcept;
    // The canvas's pool of triangles, made on first use and kept until the canvas
    // frees its resources; null when it cannot be made.
    using TriangleAllocator = Kestrum::THeapMngr<Kestrum::Triangle>;
    TriangleAllocator* GetTriAllocPtr() noexcept;

    // Text objects. The text subsystem defines these (text/TextObjects.cpp and
    // text/GlyphDrawing.cpp); the slots reach them through CanvasTextObjects.h.
    ZNTTextProcessor* GetTextProcessor() const noexcept { return m_pCurrentData->textProcessor; }
    bool IsTextObjectExist() const noexcept;
    // Makes the current text object from a snapshot of text (null: an empty object).
    // S_OK without an object while text cannot be drawn.
    HRESULT InitializeTextRenderer(TextObjectType type, IZNTFormattedText* text, IZNTPath* path, IZNTMultiPath* area,
        const Kestrum::Transformation2D* transform, double width, double height, bool renderOption, bool wrap,
        bool smooth, double baselineOffset) noexcept;
    // The same from a snapshot taken already, which the object takes over (it is left empty);
    // source (optional) is the text it was taken of.
    HRESULT InitializeTextRenderer(TextObjectType type, FormattedTextSnapshot* text, IZNTPath* path,
        IZNTMultiPath* area, const Kestrum::Transformation2D* transform, double width, double height, bool renderOption,
        bool wrap, bool smooth, double baselineOffset, IZNTFormattedText* source = nullptr) noexcept;
    // Point text: rectangle text of exactly its extent, without wrapping.
    HRESULT InitializePointText(IZNTFormattedText* text) noexcept;
    HRESULT TextObjectDrawOffsetInt(double dx, double dy, bool simpleDrawer, bool geometry) noexcept;
    HRESULT TextObjectDrawCallbackInt(tovuZNTPaintOp op) noexcept;
    HRESULT TextObjectPathEnumImpl(double dx, double dy, IZNTTextPathEnum** enumerator, bool callbackMode,
        tovuZNTTextPathEnumOpts options, IZNTPath** links) noexcept;
    HRESULT TextObjectPushInt() noexcept;
    HRESULT TextObjectPopInt() noexcept;
    HRESULT TextObjectDestroyInt() noexcept;
    HRESULT DoesTextFitInt(VARIANT_BOOL* fits) noexcept;
    HRESULT CheckTextFitInt(bool check) noexcept;
    // Whether the glyphs of font are drawn as bitmaps rather than outlines.
    bool IsDrawTextAsBitmap(const MappedFont* font, bool geometry, tovuZNTPaintOp op, bool skipSizeTest) noexcept;
    // Draws or enumerates the glyphs of the pending run, with their decorations.
    HRESULT DrawLineInfoGlyphs(
        tovuZNTPaintOp op, ZNTTextPathEnum* enumerator, tovuZNTTextPathEnumOpts option, IZNTPath* linkPath) noexcept;
    // Widens a decoration line and draws it (world := transform) or appends it to enumerator.
    HRESULT DrawUnderlineOrStrikethrough(ZNTTextPathEnum* enumerator, Kestrum::SimplePath& path,
        const Kestrum::TPenDescriptor& pen, tovuZNTPaintOp op, const Kestrum::Transformation2D& transform,
        bool& worldReplaced) noexcept;
    void DrawGlyphBitmap(int x, int y, int width, int height, const BYTE* bits, int pitch, bool monochrome) noexcept
    {
        if (monochrome)
            DrawGlyphBitmapImpl(x, y, width, height, bits, pitch);
        else
            DrawGlyphBitmap2Impl(x, y, width, height, bits, pitch);
    }
    // Glyph bitmaps of a run wait until DrawPendingGlyphs hands them to the device together;
    // borrowed ones are not copied, their owner keeps them until then.
    void AddGlyphBitmap(
        int x, int y, int width, int height, const BYTE* bits, int pitch, bool monochrome, bool borrowed) noexcept
    {
        if (!m_GlyphRun.Add(x, y, width, height, bits, pitch, monochrome, borrowed)) {
            DrawPendingGlyphs();
            DrawGlyphBitmap(x, y, width, height, bits, pitch, monochrome);
        }
    }
    void DrawPendingGlyphs() noexcept
    {
        if (m_GlyphRun.Empty())
            return;
        DrawGlyphRunImpl(m_GlyphRun.Masks());
        m_GlyphRun.Clear();
    }
    ULONG GetRenderOption() const noexcept { return m_RenderOption; }
    bool GetOptionFlag() const noexcept { return m_bOptionFlag; }
    // The SimpleTextFormatting switch that text objects hand the layout.
    bool SimpleTextFormatting() const noexcept { return m_bSimpleTextFormatting; }

    // Tiles.
    HRESULT SetFirstTileInt(IZNTColor* clearColor) noexcept;
    HRESULT Reset2FirstTile(bool clear) noexcept;
    bool IsLastTile() const noexcept;
    std::int32_t GetCurrentTileXIndex() const noexcept { return m_TileColumn; }
    std::int32_t GetCurrentTileYIndex() const noexcept { return m_TileRow; }
    std::int32_t GetTileColumns() const noexcept { return m_TileColumns; }
    std::int32_t GetTileRowStep() const noexcept { return m_RowStep; }
    // Makes tile (column, row) the current one, as the walk over the tiles would.
    HRESULT SelectTile(int column, int row) noexcept;
    // The device becomes width x height pixels: device rectangle, canvas size, tile size
    // and current tile size; the active rectangle is reset to it.
    HRESULT ResizeDevice(std::int32_t width, std::int32_t height) noexcept;

protected:
    // The host's watcher of asynchronous flushes, or null.
    IZNTFlushCallback* FlushCallback() const noexcept { return m_ipFlushCallback.Get(); }
    // The descriptor the canvas was made from (null after it was released).
    IZNTCanvasDescriptor* CanvasDescriptor() const noexcept { return m_ipDescriptor.Get(); }
    // Draw-mask bits.
    static constexpr std::uint32_t kDrawMaskSingularWorld = 1;
    static constexpr std::uint32_t kDrawMaskSingularText = 2;
    static constexpr std::uint32_t kDrawMaskEmptyScissor = 4;
    static constexpr std::uint32_t kDrawMaskDisabled = 8;
    static constexpr std::uint32_t kBlocked = kDrawMaskEmptyScissor | kDrawMaskDisabled;

    // Takes a reference on the engine and the descriptor; data (owned) becomes the
    // bottom record. The creation result stays E_OUTOFMEMORY until all succeeded.
    ZNTCanvas(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, ZNTCanvasDataBase* data) noexcept;

    // ---- Hooks, in the order of the canvas's own table ----
    virtual ~ZNTCanvas();
    virtual HRESULT IsolatedGroupCloseImpl() noexcept;
    virtual HRESULT ClippingDrawOpenImpl(tovuZNTClipCombineMode mode) noexcept = 0;
    virtual HRESULT ClippingDrawCloseImpl() noexcept = 0;
    virtual HRESULT ClippingStateCloseImpl() noexcept = 0;
    virtual HRESULT GraphicStateRestoreImpl() noexcept;
    virtual HRESULT NamedGroupCloseImpl(std::uint32_t value) noexcept;
    virtual HRESULT RealizeDelayedClipping() noexcept;
    virtual void BracketZBufferDrawImpl() noexcept { }
    virtual void RealizeDelayedFills() noexcept { }
    virtual HRESULT FirstWinModeOpenImpl() noexcept { return S_OK; }
    virtual bool IsFirstWinModeOpenImpl() noexcept { return true; }
    virtual HRESULT FirstWinModeCloseImpl() noexcept { return S_OK; }
    virtual HRESULT RealizeStrokeImpl(RefObject** realized) noexcept = 0;
    virtual HRESULT RealizeFillImpl(RefObject** realized) noexcept = 0;
    // The next four have no device work in the core; the raster canvas does it, and a
    // canvas without a device (information, recording) keeps these bodies.
    virtual void ApplyScissorRectImpl() noexcept { }
    virtual HRESULT CreateCompatibleImageInternal(IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint,
        bool singleTile, bool asIs, IZNTCompatibleImage** compatibleImage) noexcept;
    virtual HRESULT SetTile(int column, int row, bool clear) noexcept;
    virtual ZNTStroke* CreateStroke() noexcept;
    virtual ZNTFill* CreateFill() noexcept;
    virtual HRESULT ResetCanvas(bool clear) noexcept;
    // color, fillRect, keepAlpha.
    virtual HRESULT Clear(IZNTColor* color, SHORT fillRect, SHORT keepAlpha) noexcept;
    virtual HRESULT CreateNewGroupImpl(ZNTCanvasDataBase** data, double opacity) noexcept;
    virtual HRESULT FinishGroupImpl() noexcept { return S_OK; }
    virtual HRESULT OpenMaterialModeImpl(IZNTTextureBrush* brush, tovuZNTMaterialMode mode) noexcept;
    virtual HRESULT CloseMaterialModeImpl() noexcept { return S_OK; }
    virtual HRESULT SetVirtualSizeImpl(double width, double height) noexcept;
    virtual HRESULT ClippingStateOpenImpl(LONG mode, bool internal) noexcept = 0;
    virtual HRESULT BracketDummy(LONG* id) noexcept;
    virtual HRESULT BracketColorSubstitutionImpl(IZNTColor* fill, IZNTColor* stroke, LONG* id) noexcept;
    virtual HRESULT ColorSubstitutionCloseImpl() noexcept { return S_OK; }
    virtual HRESULT BracketOverprintOpenImpl() noexcept { return S_FALSE; }
    virtual HRESULT BracketOverprintCloseImpl() noexcept { return S_FALSE; }
    virtual HRESULT BracketNamedGroupImpl(WCHAR* name) noexcept;
    virtual HRESULT BracketCloseImpl() noexcept;
    virtual HRESULT CreateRasterTextureImpl(
        IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, bool flag, RefObject** texture) noexcept;
    virtual void DrawGlyphBitmapImpl(int, int, int, int, const BYTE*, int) noexcept { }
    virtual void DrawGlyphBitmap2Impl(int, int, int, int, const BYTE*, int) noexcept { }
    // The 8-bit masks of a run of glyphs, drawn as DrawGlyphBitmap2Impl draws each.
    virtual void DrawGlyphRunImpl(std::span<const GlyphMask> glyphs) noexcept
    {
        for (const GlyphMask& g : glyphs)
            DrawGlyphBitmap2Impl(g.x, g.y, g.width, g.height, g.bits, g.pitch);
    }
    virtual HRESULT BracketOpenClippingStateImpl(LONG mode, LONG* id, bool internal) noexcept;
    virtual HRESULT BracketFirstWinModeImpl(LONG* id) noexcept;
    // Whether DrawGlyphBitmapImpl draws: elsewhere text glyphs go as outlines, so that a
    // canvas without pixels (a recording) keeps them.
    virtual bool DrawsGlyphBitmapsImpl() const noexcept { return false; }

    // Pushes an inactive record of kind; false when out of memory. *id (optional) := its index.
    bool PushBracketRecord(std::uint32_t kind, LONG* id) noexcept;
    void PopBracketRecord() noexcept;
    ZNTBracketRecord& BracketRecord(LONG id) noexcept { return m_Brackets[static_cast<std::uint64_t>(id)]; }
    // Marks a bracket kind open, for the brackets that a subclass opens itself.
    void AddOpenBracketKind(std::uint32_t kind) noexcept { m_OpenKinds |= kind; }
    // Walks the page in tiles of this size: columns, rows and count follow from the
    // virtual size. For canvases whose frame memory keeps its size when the page grows.
    void SetTileGrid(std::int32_t tileWidth, std::int32_t tileHeight) noexcept;
    // Rows of tiles run from the last to the first (for encoders that write bottom-up).
    void SetTileRowsBottomUp(bool bottomUp) noexcept { m_RowStep = bottomUp ? -1 : 1; }

    // Steps of the drawing frame for subclasses.
    HRESULT FillMultiPath(IZNTMultiPath* multiPath) noexcept;
    HRESULT StrokeMultiPath(IZNTMultiPath* multiPath) noexcept;
    double CalcFlattenErrorFromLineWidthPageUnits(double width) const noexcept;
    HRESULT InitFromGraphicStateBase(ZNTGraphicStateBase* record) noexcept;
    HRESULT InitFromGraphicState(ZNTGraphicState* record) noexcept;
    void SetCreationResult(HRESULT hr) noexcept { m_hrCreate = hr; }
    bool IsMatchingEngine(IZNTEngine* engine) noexcept;

    // The stroke test frame shared by the hit and intersect tests.
    struct StrokeTestArgs
    {
        explicit StrokeTestArgs(std::uint32_t testKind) noexcept
            : kind(testKind)
        { }
        virtual ~StrokeTestArgs() = default;
        virtual void ResetResult() noexcept = 0;
        virtual bool PrepareTestArea(ZNTCanvas& canvas, IZNTPath* path) noexcept = 0;
        virtual HRESULT TestOutline(Kestrum::SimplePath& outline, const Kestrum::TPenDescriptor& pen, double tolerance,
            ICancelTracker* tracker) noexcept = 0;
        virtual HRESULT GetResultCode() const noexcept = 0;
        std::uint32_t kind;
    };
    HRESULT StrokeTestImpl(StrokeTestArgs& args, IZNTPath* path) noexcept;
    // Narrows the effective scissor to area (device units) and its image in page units.
    void SetTestArea(const Kestrum::DRect& area) noexcept;

private:
    friend class ZNTCanvasLifeTracker;
    friend struct GlyphPreprocessor; // the run terminator of text objects opens its bracket
    struct HitTestStrokeArgs;
    struct IntersectTestStrokeArgs;

    void RealizeTransformImpl(std::uint32_t mask) noexcept;
    void UpdateScissorRectImpl() noexcept;
    void RecomputePageValues() noexcept;
    HRESULT InitializeStrokeImpl() noexcept;
    HRESULT InitializeFillImpl() noexcept;
    HRESULT BuildAndDraw(HRESULT build, std::uint32_t op) noexcept;
    HRESULT CloseColorSubstitution(ZNTBracketRecord& record) noexcept;
    void DeleteDataStack() noexcept;
    void ReleaseDeviceResources() noexcept;
    HRESULT CreateTransparentColor(IZNTColor** color) noexcept;
    HRESULT CreateColorTransformation(int which, IZNTColorTransformation** transformation) noexcept;
    HRESULT TextRunCountInt(int kind, LONG* count) noexcept;
    std::uint32_t NextCookie() noexcept;

    Kw::ReferenceCount m_References;
    HRESULT m_hrCreate = E_OUTOFMEMORY;
    Kw::ComPtr<IZNTEngine> m_ipEngine;

    ZNTCanvasDataBase* m_pCurrentData = nullptr;
    Kestrum::FastArray<ZNTCanvasDataBase*, 10> m_DataStack; // owned records; the top is current
    std::uint32_t m_HandleCounter = 0;
    TriangleAllocator* m_pTriangleAllocator = nullptr; // one use, the canvas's
    std::uint64_t m_GeneratorState = 0; // 48 bits
    tovuZNTCurveQuality m_CurveQuality = tovuZNTCurveQualityNormal;
    double m_FlattenFactor = 0.25;
    BYTE* m_pExtraMemory = nullptr;
    std::uint32_t m_ExtraMemorySize = 0x100000;
    std::uint32_t m_ExtraMemoryHolders = 0;
    std::int32_t m_CancelCounter = 0;
    std::int32_t m_CancelInterval = 100;
    Kw::ComPtr<IZNTColorTransformation> m_ipColorTransformations[3]; // working, emulated device, device
    bool m_bDeviceTransformationKeepsModel = false;
    tovuZNTColorSpaceType m_RenderingModel = tovuZNTColorSpaceTypeRGB;
    tovuZNTColorSpaceType m_SpaceTypes[3] = {};
    bool m_bResourcesFreed = false;
    std::uint32_t m_DrawMask = 0;
    std::uint64_t m_Id = 0;
    Kw::ComPtr<IZNTCanvasDescriptor> m_ipDescriptor;
    ULONG m_DeviceOption = 0;
    ULONG m_RenderOption = 3;
    bool m_bOptionFlag = true;
    SmartRefObject<ZNTCanvasLifeTracker> m_LifeTracker;
    SHORT m_ProfilerSwitches[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

    Kestrum::Transformation2D m_WP, m_TP, m_TPD, m_Full, m_PD;
    Kestrum::Transformation2D m_BaseDevice;
    Kestrum::DRect m_ScissorInPageUnits;
    double m_FlattenErrors[4] = {0.25, 0.5, 0.75, 10};

    Kestrum::FastArray<ZNTBracketRecord, 10> m_Brackets;
    std::uint32_t m_OpenKinds = 0;
    double m_HaloWidth = 0.0;
    double m_HaloWidthInPageUnits = 0.0;
    Kestrum::Transformation2D m_HaloPage;
    Kw::ComPtr<IZNTColor> m_ipFillSubstitution;
    Kw::ComPtr<IZNTColor> m_ipStrokeSubstitution;
    Kw::ComPtr<IZNTColor> m_ipHaloFill;
    Kw::ComPtr<IZNTColor> m_ipHaloStroke;

    // Tiles and sizes (device pixels).
    std::uint32_t m_TileCount = 1;
    std::int32_t m_TileColumn = 0, m_TileRow = 0;
    std::int32_t m_TileColumns = 1, m_TileRows = 1, m_RowStep = 1;
    std::int32_t m_TileWidth = 0, m_TileHeight = 0;
    std::int32_t m_CurrentTileWidth = 0, m_CurrentTileHeight = 0;
    double m_VirtualWidth = 0, m_VirtualHeight = 0;
    double m_DeviceWidth = 0, m_DeviceHeight = 0;
    Kestrum::DRect m_CanvasExtent;

    Kw::ComPtr<IZNTPath> m_pDrawingPath;
    // The glyph bitmaps of the run being drawn (DrawLineInfoGlyphs).
    GlyphRunBuffer m_GlyphRun;
    Kw::ComPtr<IUnknown> m_ipSelectionSymbol;
    SHORT m_SelectionSymbolEnabled = 0;
    Kw::ComPtr<IZNTColor> m_ipClearColor;
    SHORT m_ExportClearColorTransparent = -1;
    bool m_bTextOverflowIndicator = true;
    bool m_bSimpleTextFormatting = false;
    Kestrum::Transformation2D m_CanvasRotation;
    Kw::ComPtr<IZNTFlushCallback> m_ipFlushCallback;
    Kw::ComPtr<IZNTTransformationChain> m_ipTransformationChain;

    Kw::ComPtr<IZNTLayerEffectList> m_ipLayerEffectList;
    Kw::ComPtr<ZNTLayerEffectDrawPassList> m_ipDrawPassList;

    std::uint32_t m_TextDrawingState = 2;
    DrawTimeValues m_DrawTime;
};

} // namespace ZNT
