// ZNTRasterCanvas: the canvas that renders into memory.
//
// The canvas core keeps all drawing state; this class owns the frame memory of the
// current tile and the rasterizer that writes it, turns draw calls into rasterizer
// calls (paths are flattened and widened in page units, filled and stroked with
// the realised paint), and hands finished pixels to the host or to an encoder.
#pragma once

#include "canvas/Canvas.h"

#include <Kestrum/LinearPath.h>
#include <Kestrum/Pen.h>
#include <Kestrum/SimplePath.h>
#include <ZNTRaster.h>
#include <ZNTRasterizer/Rasterizer.h>

#include <memory>
#include <vector>

namespace ZNT {

// Channels of a pixel of the output colour models, alpha included: 4 for RGB, 5 for CMYK, else 0.
inline int ProcessChannels(tovuZNTColorSpaceType type) noexcept
{
    return type == tovuZNTColorSpaceTypeRGB ? 4 : type == tovuZNTColorSpaceTypeCMYK ? 5 : 0;
}

// The compose function that draws with a blending mode.
enumComposeFunc ComposeFuncOf(tovuZNTBlendingMode mode) noexcept;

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
    HRESULT SetClipCombineMode(tovuZNTClipCombineMode mode) override;
    HRESULT DrawCompatibleImage(IZNTCompatibleImage* image, LONG x, LONG y, LONG width, LONG height,
        Kestrum::DRect* target, tovuZNTTextureFilter filter) override;
    HRESULT put_BlendingMode(tovuZNTBlendingMode mode) override;
    HRESULT get_BlendingMode(tovuZNTBlendingMode* mode) override;
    HRESULT GetInternalData(LONG** data) override;
    HRESULT FreeResources() override;

    // IZNTRasterCanvas
    HRESULT DrawRasterCanvas(IZNTCanvas2* source, POINT* destination, RECT* sourceRect, tovuZNTGroupBlendingMode mode,
        double opacity) override;
    HRESULT get_IsReservedFlag(VARIANT_BOOL* flag) override;
    HRESULT get_RasterizerCounter(ULONG* counter) override;
    HRESULT SetDeviceSize(LONG width, LONG height) override;
    HRESULT BracketOpenZBufferDraw(LONG* id) override;
    HRESULT put_ZValue(ULONG value) override;
    HRESULT get_MaxZValue(ULONG* value) override;
    HRESULT GetTileSize(SIZE* size) override;
    HRESULT put_RasterizerOption(LONG option) override;
    HRESULT get_IsLastTile(VARIANT_BOOL* last) override;
    HRESULT get_TileColumn(LONG* column) override;
    HRESULT get_TileRow(LONG* row) override;

    // IZNTOutputCanvas
    HRESULT putref_OutputHandler(IUnknown* handler) override;
    HRESULT BeginOutput() override { return E_NOTIMPL; }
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
    HRESULT CreateRasterTextureImpl(
        IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, bool flag, RefObject** texture) noexcept override;
    void DrawGlyphBitmapImpl(int x, int y, int width, int height, const BYTE* bits, int pitch) noexcept override;
    void DrawGlyphBitmap2Impl(int x, int y, int width, int height, const BYTE* bits, int pitch) noexcept override;

private:
    enum class PaintKind
    {
        Fill = 1,
        Stroke = 2,
    };

    // Saves the rasterizer's compose function and overprint flag, and puts them back,
    // with no texture, when the drawing operation ends.
    class RestoreRasterizerState;

    ZNTRasterCanvasData& CurrentRasterData() const noexcept;
    bool IsEmptyIsolatedGroup() const noexcept;
    // S_FALSE in an empty isolated group, else E_FAIL: what an operation without a rasterizer answers.
    HRESULT NoRasterizer() const noexcept;

    // Paint realisation: the draw properties' colour (or a substitution) as the
    // rasterizer's current colour and compose function.
    HRESULT RealizePaint(PaintKind kind) noexcept;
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

    // Leaf routines.
    HRESULT FillSimplePathInt(Kestrum::SimplePath& path, bool worldCoordinates) noexcept;
    HRESULT FillLinearPathInt(Kestrum::LinearPath& path) noexcept;
    HRESULT StrokeSimplePathOutline(Kestrum::SimplePath& path, const Kestrum::TPenDescriptor& pen, double tolerance,
        std::uint32_t penFlags) noexcept;
    HRESULT DrawHairlineSimplePath(Kestrum::SimplePath& path) noexcept;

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
    int m_SpotChannels = 0;
    bool m_bUseSpotColors = false;
    Raster::FrameBufferFormatDescriptor m_FrameBufferFormat{};
    tovuZNTColorPrecisionType m_Precision = tovuZNTColorPrecisionType8bit;
    int m_TileWidth = 0, m_TileHeight = 0;
    Kestrum::DRect m_LastPathBounds;
};

} // namespace ZNT
