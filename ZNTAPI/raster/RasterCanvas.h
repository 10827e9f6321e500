// ZNTRasterCanvas: the canvas that renders into memory.
//
// The canvas core keeps all drawing state; this class owns the frame memory of the
// current tile and the rasterizer that writes it, turns draw calls into rasterizer
// calls (paths are flattened and widened in page units, filled and stroked with
// the realised paint), and hands finished pixels to the host or to an encoder.
#pragma once

#include "canvas/Canvas.h"
#include "color/DeviceTarget.h"
#include "raster/QuadTree.h"
#include "raster/RasterTexture.h"
#include "raster/StrokeOutline.h"

#include <Kestrum/LinearPath.h>
#include <Kestrum/Pen.h>
#include <Kestrum/SimplePath.h>
#include <Kestrum/TextureMapper.h>
#include <ZNTAPILib/TileAccumulator.h>
#include <ZNTRaster.h>
#include <ZNTRasterizer/Rasterizer.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ZNT {

class ZNTCompatibleImage;

// Channels of a pixel of the output colour models, alpha included: 4 for RGB, 5 for CMYK, else 0.
inline int ProcessChannels(tovuZNTColorSpaceType type) noexcept
{
    return type == tovuZNTColorSpaceTypeRGB ? 4 : type == tovuZNTColorSpaceTypeCMYK ? 5 : 0;
}

// The canvas profiler's switches, in the order of IZNTCanvasProfiler.
enum ProfilerSwitch : int
{
    kDrawSimplePathSwitch = 0,
    kFillSwitch = 1,
    kStrokeSwitch = 2,
    kClippingSwitch = 3,
    kStrokeUserStyleSwitch = 4,
    kClearSwitch = 5,
    kClearTileSwitch = 6,
    kStrokeWithTrianglesSwitch = 7,
    kDrawTrianglesZSwitch = 8,
};

// The compose function that draws with a blending mode.
enumComposeFunc ComposeFuncOf(tovuZNTBlendingMode mode) noexcept;
// The compose function of a group blending mode; false for modes outside the table.
bool GroupBlendingModeToComposeFunc(tovuZNTGroupBlendingMode mode, enumComposeFunc& function) noexcept;

// The drawing state of one level of the raster canvas: the root, or an isolated group.
class ZNTRasterCanvas;

class ZNTRasterCanvasData final : public ZNTCanvasDataBase
{
public:
    ~ZNTRasterCanvasData() override;

    // The canvas whose group stack lent the rasterizer; null for the root.
    ZNTRasterCanvas* owningCanvas = nullptr;
    // The data that was current when this group opened; null for the root.
    ZNTRasterCanvasData* parent = nullptr;
    // Null only inside an isolated group whose visible area is empty.
    Raster::Rasterizer* rasterizer = nullptr;
    std::unique_ptr<Raster::Rasterizer> ownedRasterizer; // the root's
    bool ownsGroupRasterizer = false;
    // 2: nothing drawn into the group yet; 1: drawn.
    std::uint32_t clearState = 0;
    int groupWidth = 0, groupHeight = 0;
    int originX = 0, originY = 0;
    bool emptyGroup = false;
    // The z-buffer bracket clears depth before its first drawing, not at its opening.
    bool zClearPending = false;
    Raster::PixelRect zClearRect;
    std::uint32_t zClearValue = 65534;
    std::uint32_t currentZ = 65535;
    // The texture of an open material bracket, in the rasterizer's material slot, with the
    // brush and rasterizer mode it came from (fill effects bind it again after they used the slot).
    RasterTextureRef materialTexture;
    Kw::ComPtr<IZNTTextureBrush> materialBrush;
    int materialMode = 0;
};

class ZNTRasterCanvas final : public ZNTCanvas,
                              public IZNTRasterCanvas,
                              public IZNTOutputCanvas,
                              public IZNTRasterCanvasFlushResult
{
public:
    // The caller reads CreationResult before handing the canvas out.
    ZNTRasterCanvas(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IZNTRasterEncoder* encoder,
        IUnknown* outputHandler) noexcept;

    // Makes the canvas for raster descriptors and raster outputs (the canvas core calls it).
    static HRESULT Make(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IUnknown* target, IUnknown* context,
        IZNTCanvas2** canvas) noexcept;

    const WCHAR* GetClassNameW() const noexcept override { return u"ZNTRasterCanvas"; }

    // IUnknown, shared by every interface of the canvas.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ZNTCanvas::AddRef(); }
    ULONG Release() override { return ZNTCanvas::Release(); }

    // IZNTCanvas2
    HRESULT CreateCompatibleCanvas(IZNTCanvas2** canvas) override;
    HRESULT DetachFromCurrentThread() override;
    HRESULT FlushAll(SHORT wait, SHORT convert) override;
    HRESULT FlushRect(RECT* rect, SHORT wait, SHORT convert) override;
    HRESULT FlushRectAsync(RECT* rect, SHORT wait, IZNTAsyncCallback* callback) override;
    HRESULT SetFirstTile(IZNTColor* clearColor) override;
    HRESULT NextTile(VARIANT_BOOL* more) override;
    HRESULT DrawPath(IZNTPath* path, tovuZNTPaintOp op) override;
    HRESULT DrawMultiPath(IZNTMultiPath* multiPath, tovuZNTPaintOp op) override;
    // Text objects: the core's, with the scissor realised before creation and the
    // rasterizer's state put back after drawing.
    HRESULT TextObjectCreatePoint(IZNTFormattedText* text) override;
    HRESULT TextObjectCreateRect(IZNTFormattedText* text, double width, double height, VARIANT_BOOL wrap) override;
    HRESULT TextObjectCreateArea(
        IZNTFormattedText* text, IZNTMultiPath* area, Kestrum::Transformation2D* transform, VARIANT_BOOL wrap) override;
    HRESULT TextObjectCreateCurve(IZNTFormattedText* text, IZNTPath* curve, Kestrum::Transformation2D* transform,
        VARIANT_BOOL mayPassEnd, VARIANT_BOOL wrap) override;
    HRESULT TextObjectCreateCurveSmooth(
        IZNTFormattedText* text, IZNTPath* curve, Kestrum::Transformation2D* transform, double offset) override;
    HRESULT TextObjectDraw(VARIANT_BOOL geometry) override;
    HRESULT TextObjectDrawOffset(double dx, double dy, SHORT simpleDrawer, VARIANT_BOOL geometry) override;
    HRESULT TextObjectDrawCallback(tovuZNTPaintOp op) override;
    HRESULT FillTriangles(
        tovuZNTTriangleType type, LONG count, Kestrum::DPoint* points, LONG valueCount, float* values) override;
    HRESULT SetClipCombineMode(tovuZNTClipCombineMode mode) override;
    HRESULT DrawCompatibleImage(IZNTCompatibleImage* image, LONG x, LONG y, LONG width, LONG height,
        Kestrum::DRect* target, tovuZNTTextureFilter filter) override;
    HRESULT put_BlendingMode(tovuZNTBlendingMode mode) override;
    HRESULT get_BlendingMode(tovuZNTBlendingMode* mode) override;
    HRESULT GetInternalData(LONG** data) override;
    HRESULT FreeResources() override;

    // IZNTRasterCanvas
    HRESULT DrawRasterCanvas(RECT* destination, IZNTRasterCanvas* source, LONG sourceX, LONG sourceY,
        tovuZNTGroupBlendingMode mode, double opacity) override;
    HRESULT get_IsReservedFlag(VARIANT_BOOL* flag) override;
    HRESULT get_RasterizerCounter(ULONG* counter) override;
    HRESULT SetDeviceSize(LONG width, LONG height) override;
    HRESULT BracketOpenZBufferDraw(LONG clearZ, LONG* id) override;
    HRESULT put_ZValue(ULONG value) override;
    HRESULT get_MaxZValue(ULONG* value) override;
    HRESULT GetTileSize(SIZE* size) override;
    HRESULT put_RasterizerOption(LONG option) override;
    HRESULT get_IsLastTile(VARIANT_BOOL* last) override;
    HRESULT get_TileColumn(LONG* column) override;
    HRESULT get_TileRow(LONG* row) override;

    // IZNTOutputCanvas
    HRESULT putref_OutputHandler(IUnknown* handler) override;
    HRESULT BeginOutput(std::intptr_t) override { return E_NOTIMPL; }
    HRESULT EndOutput() override { return E_NOTIMPL; }

    // IZNTRasterCanvasFlushResult
    HRESULT GetDeviceIndependentBitmap(
        BITMAPINFOHEADER** header, void** bits, ULONG* reserved1, ULONG* reserved2) override;
    HRESULT GetRenderedBitmap(
        const ZNT_BitmapHeader** header, void** bits, ULONG* reserved1, ULONG* reserved2) override;
    HRESULT GetOutputBitmap(const ZNT_BitmapHeader** header, void** bits, ULONG* reserved1, ULONG* reserved2) override;
    HRESULT ReservedFlushResult6() override { return E_NOTIMPL; }
    HRESULT GetSpotColors(SAFEARRAY** colors) override;

    // The current level's rasterizer, or the root's.
    Raster::Rasterizer* GetRasterizer(bool root = false) const noexcept;

    // The points that triangle batches and polylines are converted through, made on first
    // use and kept with the canvas; null when they cannot be had (the next use tries again).
    static constexpr std::uint32_t kTriangleScratchCapacity = 8192;
    Kestrum::DPoint* EnsureTriangleScratch() noexcept;

    // A raster texture of image for this canvas (CreateRasterTextureImpl).
    HRESULT CreateRasterTexture(
        IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, bool asIs, RefObject** texture) noexcept
    {
        return CreateRasterTextureImpl(image, colorMap, tint, asIs, texture);
    }
    // Device units to the pixels of the current tile, and the pattern transformation.
    const Kestrum::Transformation2D& GetTileOffsetTransform() const noexcept { return GetDeviceTransform(); }
    const Kestrum::Transformation2D& GetPatternTransform() const noexcept { return GetCurrentData()->pattern; }

    // Hands a texture handle given up on any thread to the next drawing, which deletes it.
    void QueueTextureForDeletion(Raster::TextureHandle handle) noexcept;
    // Whether spot colours paint channels of their own (CMYK canvases that keep spots).
    bool UsesSpotColors() const noexcept { return m_bUseSpotColors && m_RenderingType == tovuZNTColorSpaceTypeCMYK; }
    // Channels of a frame pixel, alpha included (spot channels make it grow).
    int FrameChannels() const noexcept { return m_FrameChannels; }

    // Depth triangles drawn by the current emboss or soft-edge fill, of any canvas: for the
    // diagnostic line at its end only.
    static std::atomic<std::uint64_t> EmbossTriangleCounter;

    // Group rasterizers come from a stack of reusable buffers.
    HRESULT CreateGroupRasterizer(Raster::Rasterizer** rasterizer) noexcept;
    void ReleaseGroupRasterizer() noexcept;

protected:
    ~ZNTRasterCanvas() override;

    HRESULT ClippingDrawOpenImpl(tovuZNTClipCombineMode mode) noexcept override;
    HRESULT ClippingDrawCloseImpl() noexcept override;
    HRESULT ClippingStateOpenImpl(LONG mode, bool internal) noexcept override;
    HRESULT ClippingStateCloseImpl() noexcept override;
    HRESULT RealizeStrokeImpl(RefObject** realized) noexcept override;
    HRESULT RealizeFillImpl(RefObject** realized) noexcept override;
    void ApplyScissorRectImpl() noexcept override;
    HRESULT SetTile(int column, int row, bool clear) noexcept override;
    HRESULT CreateNewGroupImpl(ZNTCanvasDataBase** data, double opacity) noexcept override;
    HRESULT FinishGroupImpl() noexcept override;
    HRESULT Clear(IZNTColor* color, SHORT fillRect, SHORT keepAlpha) noexcept override;
    HRESULT CreateCompatibleImageInternal(IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, bool singleTile,
        bool asIs, IZNTCompatibleImage** compatibleImage) noexcept override;
    HRESULT CreateRasterTextureImpl(
        IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, bool flag, RefObject** texture) noexcept override;
    void DrawGlyphBitmapImpl(int x, int y, int width, int height, const BYTE* bits, int pitch) noexcept override;
    void DrawGlyphBitmap2Impl(int x, int y, int width, int height, const BYTE* bits, int pitch) noexcept override;
    void DrawGlyphRunImpl(std::span<const GlyphMask> glyphs) noexcept override;
    bool DrawsGlyphBitmapsImpl() const noexcept override { return true; }
    HRESULT RealizeDelayedClipping() noexcept override;
    HRESULT SetVirtualSizeImpl(double width, double height) noexcept override;
    void RealizeDelayedFills() noexcept override { ApplyPendingRasterizerState(nullptr); }
    void BracketZBufferDrawImpl() noexcept override;
    HRESULT FirstWinModeOpenImpl() noexcept override;
    bool IsFirstWinModeOpenImpl() noexcept override;
    HRESULT FirstWinModeCloseImpl() noexcept override;
    HRESULT BracketOverprintOpenImpl() noexcept override;
    HRESULT BracketOverprintCloseImpl() noexcept override;
    HRESULT OpenMaterialModeImpl(IZNTTextureBrush* brush, tovuZNTMaterialMode mode) noexcept override;
    HRESULT CloseMaterialModeImpl() noexcept override;

public:
    // Visibility queries and the fast circular marker.
    HRESULT GetMaxVisibilityQueryCount(LONG* count) override;
    HRESULT LaunchPathVisibilityQuery(LONG id, IZNTPath* path, tovuZNTPaintOp op) override;
    HRESULT LaunchRectVisibilityQuery(LONG id, Kestrum::DRect* rect) override;
    HRESULT GetVisibilityQueryResult(LONG id, VARIANT_BOOL wait, LONG* result) override;
    HRESULT DrawCircularMarker(Kestrum::DPoint* center, Kestrum::DPoint* offset, double radius, IZNTColor* fillColor,
        double outlineWidth, IZNTColor* outlineColor) override;

    // The frame channel of a spot colour space on this page (4 for the first), growing
    // the frame by one channel when the reserved ones are used. channel is -1 once the
    // page holds the most spot colours a frame can; E_OUTOFMEMORY when growth fails.
    HRESULT AcquireSpotColorChannel(IUnknown* spotSpace, int& channel) noexcept;

    // A grey device colour of this canvas's rendering model and precision; true when opaque.
    bool MakeGreyDeviceColor(BYTE (&buffer)[Raster::kDeviceColorBufferSize], double grey, double alpha) const noexcept;

    // Work that waits for the next drawing: the depth clear of a z-buffer bracket and the
    // deletion of texture handles given up on other threads. Null: the current data.
    void ApplyPendingRasterizerState(ZNTRasterCanvasData* data) noexcept;

private:
    // One open clipping-state bracket: the rectangles it restores, and the rasterizer on
    // which its save was made (null while the save is deferred or for mode 4).
    struct ClipStateEntry
    {
        Kestrum::DRect scissor;
        Kestrum::DRect canvasExtent;
        Kestrum::DRect activeRect;
        LONG mode = 0;
        bool pending = true;
        Raster::Rasterizer* savedOn = nullptr;
    };
    // Turns the rasterizer's clip drawing on for a scope, unless it already is.
    class ClipDrawScope;

    // The spot colours of the current page in channel order, the first at channel 4.
    struct SpotChannel
    {
        Kw::ComPtr<IUnknown> space;
        int channel = 0;
    };
    HRESULT GrowSpotChannels() noexcept;
    HRESULT GrowBuffer(std::vector<BYTE>& pixels, Raster::Rasterizer& rasterizer, int colorChannels) noexcept;
    void CopyWithNewChannels(
        BYTE* destination, int newCount, const BYTE* source, int oldCount, std::size_t pixels) const noexcept;
    // An image's pixels and palette in the frame's layout: on a CMYK frame with spot
    // channels they gain those channels, without ink.
    struct ImagePixels
    {
        const BYTE* pixels = nullptr;
        std::int64_t stride = 0;
        const BYTE* palette = nullptr;
        std::vector<BYTE> scratch, paletteScratch;
    };
    HRESULT InFrameLayout(const ZNTCompatibleImage& image, const QuadNode& tile, ImagePixels& out) const noexcept;
    // Folds the spot channels into an RGB output after the conversion of the process inks.
    HRESULT MergeSpotChannelsForOutput(const Raster::PixelRect& rect) noexcept;
    HRESULT SpotDeviceColor(IZNTColor* color, BYTE (&buffer)[Raster::kDeviceColorBufferSize]) noexcept;

    HRESULT ApplyClipStateMode(ClipStateEntry& entry) noexcept;
    bool IsClippingOff() const noexcept;
    HRESULT QueryIdCheck(LONG id) const noexcept;
    enum class PaintKind
    {
        Fill = 1,
        Stroke = 2,
    };

    // Saves the rasterizer's compose function and overprint flag, and puts them back,
    // with no texture, when the drawing operation ends.
    class RestoreRasterizerState
    {
    public:
        // texture (optional): the texture bound for this operation, released at its end.
        explicit RestoreRasterizerState(Raster::Rasterizer& rasterizer, RasterTextureRef* texture = nullptr) noexcept
            : m_Rasterizer(rasterizer)
            , m_pTexture(texture)
            , m_Compose(rasterizer.GetComposeFunc())
            , m_bOverprint(rasterizer.GetOverprint())
        { }
        ~RestoreRasterizerState()
        {
            m_Rasterizer.SetTexture(0, nullptr, nullptr);
            if (m_pTexture)
                m_pTexture->Reset();
            if (m_Rasterizer.GetComposeFunc() != m_Compose)
                m_Rasterizer.SetComposeFunc(m_Compose);
            if (m_Rasterizer.GetOverprint() != m_bOverprint)
                m_Rasterizer.SetOverprint(m_bOverprint);
        }
        RestoreRasterizerState(const RestoreRasterizerState&) = delete;
        RestoreRasterizerState& operator=(const RestoreRasterizerState&) = delete;

    private:
        Raster::Rasterizer& m_Rasterizer;
        RasterTextureRef* m_pTexture;
        enumComposeFunc m_Compose;
        bool m_bOverprint;
    };

    // Lets the rasterizer ask the canvas's cancel tracker in the middle of one long fill.
    class CancelDuringFill
    {
    public:
        CancelDuringFill(Raster::Rasterizer& rasterizer, const ZNTRasterCanvas& canvas) noexcept
            : m_Rasterizer(rasterizer)
        {
            m_Rasterizer.SetCancelPoll(
                [](void* context) { return static_cast<const ZNTRasterCanvas*>(context)->IsCanceled(); },
                const_cast<ZNTRasterCanvas*>(&canvas));
        }
        ~CancelDuringFill() { m_Rasterizer.SetCancelPoll(nullptr, nullptr); }
        CancelDuringFill(const CancelDuringFill&) = delete;
        CancelDuringFill& operator=(const CancelDuringFill&) = delete;

        // What a fill that answered false means: stopped by the tracker, or failed.
        HRESULT Failure() const noexcept
        {
            return m_Rasterizer.Canceled() ? ZNT_E_CANCELED : ZNT_E_TRIANGLE_RENDERING_FAILED;
        }

    private:
        Raster::Rasterizer& m_Rasterizer;
    };

    ZNTRasterCanvasData& CurrentRasterData() const noexcept;
    bool IsEmptyIsolatedGroup() const noexcept;
    // S_FALSE in an empty isolated group, else E_FAIL: what an operation without a rasterizer answers.
    HRESULT NoRasterizer() const noexcept;

    // Paint realisation: the draw properties' colour (or a substitution) as the
    // rasterizer's current colour and compose function.
    // needsNoOverlap (optional): the paint blends with what lies below. opacity (optional)
    // scales the colour's alpha.
    HRESULT RealizePaint(PaintKind kind, bool* needsNoOverlap = nullptr, const double* opacity = nullptr) noexcept;
    // Whether overlapping parts of one paint would show: brushes and translucent colours.
    bool IsTranslucentPaint(IZNTDrawProperties* properties) const noexcept;
    // Binds a texture brush's image as the rasterizer's texture for the next drawing.
    HRESULT RealizeTextureBrush(IZNTBrush* brush) noexcept;
    // Binds a texture brush's texture to the rasterizer's selected texture slot; texture
    // holds it until released. option: negative for the texture's own options.
    HRESULT BindTextureBrush(IZNTBrush* brush, bool asIs, long option, RasterTextureRef& texture) noexcept;
    HRESULT DeviceColorOf(IZNTColor* color, BYTE (&buffer)[Raster::kDeviceColorBufferSize]) noexcept;

    // The path pipeline.
    HRESULT DrawSimplePath(Kestrum::SimplePath& path, std::uint32_t paintOp, bool outOfRange) noexcept;
    HRESULT DrawLinearPath(Kestrum::LinearPath& path, std::uint32_t paintOp, bool outOfRange) noexcept;
    HRESULT FillPath(Kestrum::SimplePath& path, bool outOfRange) noexcept;
    HRESULT StrokePath(Kestrum::SimplePath& path, bool outOfRange) noexcept;
    HRESULT ApplyUserStyle(Kestrum::SimplePath& path, Kestrum::SimplePath& styled) noexcept;
    bool CheckThinLinePen(Kestrum::TPenDescriptor& pen, const Kestrum::Transformation2D& page,
        const Kestrum::DRect& bounds, bool fineMode) const noexcept;
    Kestrum::TPenDescriptor StrokePen(std::uint32_t& penFlags) const noexcept;

    // Fills with an emboss or a soft edge.
    struct EffectSetup
    {
        double radius = 0; // page units
        double rotation = 0; // radians
        LONGLONG imageWidth = 0, imageHeight = 0; // of the effect brush's image, pixels
        double deviceRadius = 0; // the radius after the page transformation
        double pagePixel = 0; // page length of one device unit
    };
    HRESULT EffectParameters(IZNTTextureBrush* brush, EffectSetup& setup) noexcept;
    HRESULT FillWithEffect(Kestrum::SimplePath& path) noexcept;
    HRESULT FillEmbossLayered(Kestrum::SimplePath& path, IZNTTextureBrush* brush) noexcept;
    HRESULT FillEmbossBand(Kestrum::SimplePath& path, IZNTTextureBrush* brush) noexcept;
    HRESULT FillSoftedge(Kestrum::SimplePath& path, IZNTTextureBrush* brush) noexcept;
    HRESULT EnsureQuadHeap() noexcept;
    void RestoreHostMaterial() noexcept;

    // Leaf routines.
    HRESULT FillSimplePathInt(Kestrum::SimplePath& path, bool worldCoordinates) noexcept;
    HRESULT FillLinearPathInt(Kestrum::LinearPath& path) noexcept;
    HRESULT StrokeSimplePathOutline(Kestrum::SimplePath& path, const Kestrum::TPenDescriptor& pen, double tolerance,
        std::uint32_t penFlags, bool keepPaint = false) noexcept;
    HRESULT DrawHairlineSimplePath(Kestrum::SimplePath& path, const Kestrum::TPenDescriptor& pen) noexcept;
    // A stroke whose texture follows it, drawn by the rasterizer's geometric lines with the
    // paint already realised; texture is the size of the bound texture, twoPass whether it
    // has translucent texels.
    HRESULT StrokeGeometricLines(Kestrum::SimplePath& path, const Kestrum::TPenDescriptor& pen, double tolerance,
        Raster::PixelSize texture, bool twoPass) noexcept;
    // The figures of a path in page units as geometric lines, between GeometricLineStart and
    // GeometricLineEnd. Curves are refused (ZNT_E_INVALID_GEOMETRY): strokes are flattened first.
    HRESULT DrawGeometricLinesSimplePath(Kestrum::SimplePath& path) noexcept;
    HRESULT DrawGeometricLinesLinearPath(Kestrum::LinearPath& path) noexcept;

    // Tiles and output.
    HRESULT BuildFlushRect(const RECT* rect, Raster::PixelRect& flush) const noexcept;
    HRESULT EncodeFlushedTile(const Raster::PixelRect& rect, bool convert) noexcept;
    HRESULT ConvertFlushedRect(const Raster::PixelRect& rect, std::int64_t& stride, int& bytesPerPixel,
        tovuZNTColorSpaceType& colorType) noexcept;

    struct GroupElement
    {
        std::vector<BYTE> pixels;
        std::unique_ptr<Raster::Rasterizer> rasterizer;
        bool inUse = false;
    };
    std::vector<std::unique_ptr<GroupElement>> m_GroupStack;

    Kw::ComPtr<IZNTRasterEncoder> m_ipEncoder;
    Kw::ComPtr<IUnknown> m_ipOutputHandler;
    ZNT_BitmapHeader m_RenderedHeader{};
    ZNT_BitmapHeader m_OutputHeader{};
    int m_FrameChannels = 4; // alpha included
    int m_OutputChannels = 4;
    bool m_bConverted = false;
    std::vector<BYTE> m_FrameMemory;
    std::vector<BYTE> m_ConversionBuffer;
    std::vector<BYTE> m_DeviceIndependentBits;
    std::unique_ptr<BITMAPINFOHEADER> m_pBitmapInfo;
    std::int64_t m_WorkingStride = 0, m_EmulatedStride = 0, m_OutputStride = 0;
    int m_WorkingBytesPerPixel = 0, m_EmulatedBytesPerPixel = 0, m_OutputBytesPerPixel = 0;
    int m_FrameBytesPerPixel = 4;
    tovuZNTColorSpaceType m_RenderingType = tovuZNTColorSpaceTypeRGB;
    tovuZNTColorSpaceType m_DeviceType = tovuZNTColorSpaceTypeRGB;
    tovuZNTClipCombineMode m_ClipCombineMode{};
    bool m_bClipIntersectPending = false;
    std::vector<ClipStateEntry> m_ClipStates;
    // Texture handles released on other threads, deleted by the next drawing.
    std::mutex m_PendingTextureMutex;
    std::atomic<std::uint32_t> m_PendingTextureCount{0};
    std::vector<Raster::TextureHandle> m_PendingTextures;
    // A glyph run in the rasterizer's terms, kept from run to run.
    std::vector<Raster::GlyphMask> m_GlyphMasks;
    int m_SpotChannels = 0;
    std::vector<SpotChannel> m_SpotColorMap;
    bool m_bUseSpotColors = false;
    bool m_bFineThinLines = false;
    Raster::FrameBufferFormatDescriptor m_FrameBufferFormat{};
    tovuZNTColorPrecisionType m_Precision = tovuZNTColorPrecisionType8bit;
    // What colours are realised for. The descriptor's part (space, model, precision,
    // quality, rule) is read once at creation; the intent and the compensation belong to
    // the graphic state and are set at each paint.
    ZntColor::DeviceTarget m_ColorTarget;
    int m_TileWidth = 0, m_TileHeight = 0;
    // The most bytes a tile holds, and an encoder receives at once.
    std::uint64_t m_BandByteBudget = 0;
    // Joins the tiles of a tile row into bands of full rows, for encoders that want
    // bands while the tiles are narrower than the page.
    std::unique_ptr<ZNTTileAccumulator> m_pTileAccumulator;
    Kestrum::DRect m_LastPathBounds;
    StrokeOutline m_StrokeOutline; // reused by every stroke
    StrokeScratch m_StrokePoints; // the figure being widened, reused likewise
    std::unique_ptr<Kestrum::DPoint[]> m_pTriangleScratch;
    std::uint32_t m_TriangleScratchCapacity = 0;
    Kestrum::TextureMapper::QuadHeapPtr m_pQuadHeap; // of the emboss and soft-edge bands
    // The texture of the brush being painted; deleted when the drawing ends.
    RasterTextureRef m_PaintTexture;
};

} // namespace ZNT
