/*
 * Builds the memory-rendering canvas and answers its simple queries. Make is registered with the
 * canvas creation code at load time. The constructor then works out channel counts, tile size,
 * strides and colour spaces in an order where each step feeds the next, and ends with the
 * rasterizer built over the frame memory. Drawing goes through the current level's rasterizer,
 * which may be absent inside a group with no visible area. The glyph routines run pending work on
 * it before they draw.
 */
#include "raster/RasterCanvas.h"

#include "canvas/CanvasCreation.h"

#include <KwCore/Status.h>
#include <ZNTAPILib/CanvasTileSize.h>
#include <ZNTErrors.h>

#include <cstring>
#include <new>

namespace ZNT {

namespace {

// Value-initialises the header first, so that fields not set below are zero. The constructor calls
// it twice: for the rendered frame, whose colours are premultiplied by alpha, and for the
// converted output, whose colours are not.
void FillHeader(ZNT_BitmapHeader& header, int precision, tovuZNTColorSpaceType type, std::int64_t stride, int width,
    int height, int spots, bool premultiplied) noexcept
{
    header = {};
    std::memcpy(header.magic, kZNTBitmapMagic, 4);
    header.format = ZNTBitmapFormatDevice;
    header.precision = static_cast<std::uint8_t>(precision);
    header.one = 1;
    header.colorType = static_cast<std::uint8_t>(type);
    header.stride = stride;
    header.width = width;
    header.height = height;
    header.spot = static_cast<std::uint8_t>(spots);
    header.premultiplied = premultiplied ? 1 : 0;
}

// Registers the raster canvas with the engine's canvas creation when the library loads.
const bool kRegistered = [] {
    // The lambda runs for its side effect during static initialisation; the bool only gives it a
    // variable to initialise.
    CanvasMakers makers;
    makers.raster = &ZNTRasterCanvas::Make;
    makers.rasterEncoder = &IID_IZNTRasterEncoder;
    RegisterCanvasMakers(makers);
    return true;
}();

} // namespace

// A constructor cannot return an error, so the outcome is kept as the creation result, which Make
// reads before it hands the canvas out.
ZNTRasterCanvas::ZNTRasterCanvas(
    IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IZNTRasterEncoder* encoder, IUnknown* outputHandler) noexcept
    : ZNTCanvas(engine, descriptor, new (std::nothrow) ZNTRasterCanvasData)
    , m_ipEncoder(encoder)
    , m_ipOutputHandler(outputHandler)
{
    if (FAILED(CreationResult()))
        return;
    // Until the body has finished the canvas counts as failed; the last statement replaces this
    // provisional result with the real one.
    SetCreationResult(E_OUTOFMEMORY);
    // The body allocates with calls that may throw, such as vector::assign and make_unique. An
    // exception leaving this noexcept constructor would terminate the process, hence the guard.
    const HRESULT hr = Kw::Guard([&]() -> HRESULT {
        tovuZNTColorPrecisionType precision = tovuZNTColorPrecisionType8bit;
        RETURN_IF_FAILED(descriptor->get_ColorPrecision(&precision));
        if (precision != tovuZNTColorPrecisionType8bit && precision != tovuZNTColorPrecisionType16bit)
            return E_INVALIDARG;
        // From here on the precision serves as the number of bytes per channel: pixel sizes and
        // strides are multiplied by it.
        m_Precision = precision;
        // A device option asks for thin lines as fine as their pen, not one full pixel.
        ULONG deviceOption = 0;
        descriptor->get_DeviceOption(&deviceOption);
        m_bFineThinLines = deviceOption != 0;
        if (auto raster = Kw::QueryAs<IZNTRasterCanvasDescriptor>(descriptor)) {
            VARIANT_BOOL use = VARIANT_FALSE;
            ULONG spots = 0;
            raster->get_UseSpotColors(&use);
            raster->get_SpotColorComponentCount(&spots);
            m_bUseSpotColors = use != VARIANT_FALSE;
            // At most 27 spot colours: with cyan, magenta, yellow, black and alpha a CMYK frame
            // pixel then has no more than 32 channels.
            m_SpotChannels = static_cast<int>(std::min<ULONG>(spots, 27));
        }

        LONG x = 0, y = 0, width = 0, height = 0;
        RETURN_IF_FAILED(GetTileRectInDevicePixels(&x, &y, &width, &height));
        if (width <= 0 || height <= 0)
            return ZNT_E_VALUE_OUT_OF_RANGE;

        RETURN_IF_FAILED(descriptor->get_ColorSpaceType(&m_RenderingType));
        if (m_RenderingType == tovuZNTColorSpaceTypeRGB)
            m_FrameChannels = 4;
        else if (m_RenderingType == tovuZNTColorSpaceTypeCMYK)
            m_FrameChannels = m_SpotChannels + 5;
        else
            return E_NOTIMPL;
        // For example, a 16-bit CMYK page with 2 spot colours has 2 + 5 = 7 channels and 14 bytes
        // per pixel; an 8-bit RGB page has 4 and 4.
        m_FrameBytesPerPixel = m_FrameChannels * m_Precision;

        // The frame holds one tile of the page; pages larger than the limit are walked in tiles.
        std::int32_t tileWidth = 0, tileHeight = 0;
        // Needs the bytes per pixel, so the channel count must be settled before this call.
        // Everything below is sized by the tile it yields, not by the page.
        RETURN_IF_FAILED(AdjustCanvasTileSize(width, height, descriptor, m_BandByteBudget,
            static_cast<std::uint32_t>(m_FrameBytesPerPixel), tileWidth, tileHeight));
        m_TileWidth = tileWidth;
        m_TileHeight = tileHeight;
        // Bands are kept even for a page of one tile: a virtual size may widen it later.
        if (m_ipEncoder) {
            VARIANT_BOOL bands = VARIANT_FALSE;
            if (SUCCEEDED(m_ipEncoder->get_WantsBands(&bands)) && bands != VARIANT_FALSE)
                m_pTileAccumulator = std::make_unique<ZNTTileAccumulator>();
        }
        SetTileGrid(m_TileWidth, m_TileHeight);
        if (m_ipEncoder) {
            VARIANT_BOOL bottomUp = VARIANT_FALSE;
            if (SUCCEEDED(m_ipEncoder->get_IsBottomUp(&bottomUp)) && bottomUp != VARIANT_FALSE)
                SetTileRowsBottomUp(true);
        }

        m_ColorTarget.model = m_RenderingType;
        m_ColorTarget.precision = m_Precision;
        descriptor->get_ColorSpace(m_ColorTarget.space.Put());
        descriptor->get_ColorTransformationQuality(&m_ColorTarget.quality);
        // Only the rule is asked for here and its failure is not fatal; the working space itself
        // is fetched next, where a failure ends creation.
        descriptor->GetWorkingColorSpace(nullptr, nullptr, nullptr, &m_ColorTarget.rule);

        Kw::ComPtr<IZNTColorSpace> working, emulated, device;
        RETURN_IF_FAILED(descriptor->GetWorkingColorSpace(working.Put(), nullptr, nullptr, nullptr));
        if (!working)
            return E_OUTOFMEMORY;
        tovuZNTColorSpaceType type{};
        RETURN_IF_FAILED(working->get_ColorSpaceType(&type));
        // ProcessChannels answers 0 for models other than RGB and CMYK. Refusing them here keeps a
        // zero pixel size out of the strides; the emulated and device spaces are tested likewise.
        if (!ProcessChannels(type))
            return E_NOTIMPL;
        m_WorkingBytesPerPixel = ProcessChannels(type) * m_Precision;
        m_WorkingStride = std::int64_t{m_TileWidth} * m_WorkingBytesPerPixel;
        // The emulated space is optional: without one its pixel size and stride stay 0 and
        // creation goes on.
        if (SUCCEEDED(descriptor->GetEmulatedDeviceColorSpace(emulated.Put(), nullptr, nullptr, nullptr)) && emulated) {
            RETURN_IF_FAILED(emulated->get_ColorSpaceType(&type));
            if (!ProcessChannels(type))
                return E_NOTIMPL;
            m_EmulatedBytesPerPixel = ProcessChannels(type) * m_Precision;
            m_EmulatedStride = std::int64_t{m_TileWidth} * m_EmulatedBytesPerPixel;
        }
        RETURN_IF_FAILED(descriptor->GetDeviceColorSpace(device.Put(), nullptr, nullptr, nullptr));
        if (!device)
            return E_FAIL;
        RETURN_IF_FAILED(device->get_ColorSpaceType(&m_DeviceType));
        m_OutputChannels = ProcessChannels(m_DeviceType);
        if (!m_OutputChannels)
            return E_NOTIMPL;
        m_OutputBytesPerPixel = m_OutputChannels * m_Precision;
        m_OutputStride = std::int64_t{m_TileWidth} * m_OutputBytesPerPixel;

        // Rows are packed without padding: a tile 1000 pixels wide at 14 bytes per pixel has a
        // stride of 14000. The width is widened to 64 bits before the multiplication so that the
        // product cannot overflow an int.
        const std::int64_t stride = std::int64_t{m_TileWidth} * m_FrameBytesPerPixel;
        FillHeader(
            m_RenderedHeader, m_Precision, m_RenderingType, stride, m_TileWidth, m_TileHeight, m_SpotChannels, true);
        FillHeader(m_OutputHeader, m_Precision, m_DeviceType, m_OutputStride, m_TileWidth, m_TileHeight, m_SpotChannels,
            false);
        // The rasterizer below is created over this vector's storage, so code that reallocates the
        // vector must also give the rasterizer its new address.
        m_FrameMemory.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(m_TileHeight), 0);

        m_FrameBufferFormat.model
            = m_RenderingType == tovuZNTColorSpaceTypeRGB ? Raster::ColorModel::Rgb : Raster::ColorModel::Cmyk;
        m_FrameBufferFormat.bytesPerChannel = static_cast<std::uint8_t>(m_Precision);
        // Alpha is not counted here: 3 for RGB, 6 for CMYK with 2 spot colours.
        m_FrameBufferFormat.colorChannels = static_cast<std::uint8_t>(m_FrameChannels - 1);
        auto rasterizer
            = Raster::CreateRasterizer(m_FrameMemory.data(), {m_TileWidth, m_TileHeight}, m_FrameBufferFormat);
        if (!rasterizer)
            return E_OUTOFMEMORY;
        if (m_ipEncoder) {
            LONG option = 0;
            // The encoder's value acts as a switch: whatever nonzero number it gives, the
            // rasterizer receives option 8.
            if (SUCCEEDED(m_ipEncoder->get_RasterizerOption(&option)) && option)
                rasterizer->SetOption(8);
        }
        rasterizer->SetOverprint(false);
        // The clip is reset with clip drawing on; the mode must be off again before ordinary
        // drawing begins.
        rasterizer->SetClipDrawMode(true);
        rasterizer->ResetClip(Raster::ResetClipOp::Visible);
        rasterizer->SetClipDrawMode(false);
        auto& root = CurrentRasterData();
        // The raw pointer is taken before the move, which leaves the local unique_ptr null. The
        // root level owns the rasterizer, and drawing code uses the raw pointer.
        root.rasterizer = rasterizer.get();
        root.ownedRasterizer = std::move(rasterizer);
        // Bottom-up pages start at their last row of tiles.
        LONG tiles = 1;
        get_TileCount(&tiles);
        if (tiles > 1)
            RETURN_IF_FAILED(Reset2FirstTile(false));
        return S_OK;
    });
    SetCreationResult(hr);
}

ZNTRasterCanvas::~ZNTRasterCanvas()
{
    // Textures that die from here on (the canvas's own ones included) find no canvas and are
    // deleted at once; so are those queued before.
    if (const auto tracker = GetLifeTracker())
        tracker->Invalidate();
    // The queue is emptied only after the tracker is invalidated. In the other order a texture
    // given up in between could be queued on a canvas that no longer draws, and its handle would
    // never be deleted.
    const std::lock_guard lock(m_PendingTextureMutex);
    for (const Raster::TextureHandle handle : m_PendingTextures)
        Raster::DeleteOrphanTexture(handle);
    m_PendingTextures.clear();
}

std::atomic<std::uint64_t> ZNTRasterCanvas::EmbossTriangleCounter{0};

// The capacity is set before the allocation and keeps its value when that fails, so callers must
// test the returned pointer and not the capacity.
Kestrum::DPoint* ZNTRasterCanvas::EnsureTriangleScratch() noexcept
{
    if (!m_pTriangleScratch) {
        m_TriangleScratchCapacity = kTriangleScratchCapacity;
        m_pTriangleScratch.reset(new (std::nothrow) Kestrum::DPoint[kTriangleScratchCapacity]);
    }
    return m_pTriangleScratch.get();
}

HRESULT ZNTRasterCanvas::Make(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IUnknown* target, IUnknown* context,
    IZNTCanvas2** canvas) noexcept
{
    if (!Kw::ClearOut(canvas))
        return E_POINTER;
    // A target that is no raster encoder leaves this null: the canvas then renders to memory,
    // without bands and without the IZNTOutputCanvas interface.
    auto encoder = Kw::QueryAs<IZNTRasterEncoder>(target);
    auto* created = new (std::nothrow) ZNTRasterCanvas(engine, descriptor, encoder.Get(), context);
    if (!created)
        return E_OUTOFMEMORY;
    // The owner takes over the initial reference, so that a failed creation result releases the
    // half-made canvas on return.
    auto owner = Kw::ComPtr<IZNTCanvas2>::Adopt(static_cast<IZNTCanvas2*>(created));
    RETURN_IF_FAILED(created->CreationResult());
    *canvas = owner.Detach();
    return S_OK;
}

HRESULT ZNTRasterCanvas::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IUnknown* found = nullptr;
    // Each cast yields the address of that interface's own base subobject; these addresses differ,
    // so the casts cannot be merged. Identifiers not matched here, IUnknown included, go to the
    // core.
    if (riid == IID_IZNTRasterCanvas)
        found = static_cast<IZNTRasterCanvas*>(this);
    else if (riid == IID_IZNTRasterCanvasFlushResult)
        found = static_cast<IZNTRasterCanvasFlushResult*>(this);
    else if (riid == IID_IZNTOutputCanvas && m_ipEncoder)
        found = static_cast<IZNTOutputCanvas*>(this);
    if (!found)
        return ZNTCanvas::QueryInterface(riid, object);
    found->AddRef();
    *object = found;
    return S_OK;
}

// Needs a current level, since the pointer is dereferenced untested. The cast relies on each
// level's data being a ZNTRasterCanvasData, as the root's is.
ZNTRasterCanvasData& ZNTRasterCanvas::CurrentRasterData() const noexcept
{
    return *static_cast<ZNTRasterCanvasData*>(GetCurrentData());
}

bool ZNTRasterCanvas::IsEmptyIsolatedGroup() const noexcept
{
    return IsIsolatedGroupOpenInt() && CurrentRasterData().emptyGroup;
}

// S_FALSE is a success code, so drawing into a group of which nothing is visible does not look
// like an error to callers.
HRESULT ZNTRasterCanvas::NoRasterizer() const noexcept
{
    return IsEmptyIsolatedGroup() ? S_FALSE : E_FAIL;
}

// ---- Small accessors ---------------------------------------------------------------

HRESULT ZNTRasterCanvas::get_IsReservedFlag(VARIANT_BOOL* flag)
{
    if (flag)
        *flag = VARIANT_FALSE;
    return S_FALSE;
}

HRESULT ZNTRasterCanvas::get_RasterizerCounter(ULONG* counter)
{
    if (AreResourcesFreed() || !GetRasterizer())
        return E_FAIL;
    RETURN_IF_NULL(counter);
    *counter = GetRasterizer()->GetCounter();
    return S_OK;
}

HRESULT ZNTRasterCanvas::GetTileSize(SIZE* size)
{
    RETURN_IF_NULL(size);
    size->cx = m_TileWidth;
    size->cy = m_TileHeight;
    return S_OK;
}

// Reaches the rasterizer of the current level only. Without one the option is dropped, and the
// answer is still S_OK.
HRESULT ZNTRasterCanvas::put_RasterizerOption(LONG option)
{
    if (auto* rasterizer = GetRasterizer())
        rasterizer->SetOption(option);
    return S_OK;
}

// The return code carries the answer too, which is why a null pointer is accepted.
HRESULT ZNTRasterCanvas::get_IsLastTile(VARIANT_BOOL* last)
{
    const bool isLast = IsLastTile();
    if (last)
        *last = isLast ? VARIANT_TRUE : VARIANT_FALSE;
    return isLast ? S_OK : S_FALSE;
}

// The index is also the return value: column 0 reads as S_OK, column 1 as S_FALSE and column 3 as
// 3. Callers should test with SUCCEEDED, not compare with S_OK; get_TileRow does the same.
HRESULT ZNTRasterCanvas::get_TileColumn(LONG* column)
{
    RETURN_IF_NULL(column);
    *column = GetCurrentTileXIndex();
    return *column;
}

HRESULT ZNTRasterCanvas::get_TileRow(LONG* row)
{
    RETURN_IF_NULL(row);
    *row = GetCurrentTileYIndex();
    return *row;
}

HRESULT ZNTRasterCanvas::SetDeviceSize(LONG width, LONG height)
{
    // The frame memory keeps the size it was made with: nothing may draw beyond it.
    if (width <= 0 || height <= 0 || width > m_TileWidth || height > m_TileHeight)
        return ZNT_E_VALUE_OUT_OF_RANGE;
    if (AreResourcesFreed())
        return E_FAIL;
    RETURN_IF_FAILED(ResizeDevice(width, height));
    UpdateScissorRect();
    return S_OK;
}

HRESULT ZNTRasterCanvas::DetachFromCurrentThread()
{
    if (AreResourcesFreed())
        return E_FAIL;
    if (auto* rasterizer = GetRasterizer())
        rasterizer->DetachFromCurrentThread();
    return ZNTCanvas::DetachFromCurrentThread();
}

HRESULT ZNTRasterCanvas::CreateCompatibleCanvas(IZNTCanvas2** canvas)
{
    if (!Kw::ClearOut(canvas))
        return E_POINTER;
    if (AreResourcesFreed())
        return E_FAIL;
    Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
    RETURN_IF_FAILED(get_Descriptor(descriptor.Put()));
    Kw::ComPtr<IZNTCanvas2> made;
    RETURN_IF_FAILED(GetZNTEnginePtr()->CreateCanvas(descriptor.Get(), made.Put()));
    // The new canvas stands on this canvas's current tile: same device rectangle and tile.
    LONG* internal = nullptr;
    // The pointer from GetInternalData is a ZNTCanvas address in disguise, so it must be cast back
    // to exactly that type before dynamic_cast can look for a raster canvas. A canvas of another
    // kind keeps its own starting tile.
    if (SUCCEEDED(made->GetInternalData(&internal)) && internal)
        if (auto* other = dynamic_cast<ZNTRasterCanvas*>(reinterpret_cast<ZNTCanvas*>(internal)))
            RETURN_IF_FAILED(other->SelectTile(GetCurrentTileXIndex(), GetCurrentTileYIndex()));
    *canvas = made.Detach();
    return S_OK;
}

HRESULT ZNTRasterCanvas::FreeResources()
{
    if (AreResourcesFreed())
        return E_FAIL;
    // The core's result is returned, but the buffers below are given up whether it succeeded or
    // not. The frame memory is not among them.
    const HRESULT hr = ZNTCanvas::FreeResources();
    m_ColorTarget.space.Reset();
    m_ConversionBuffer = {};
    m_DeviceIndependentBits = {};
    m_pBitmapInfo.reset();
    return hr;
}

// The inner cast matters: the class has several bases, and CreateCompatibleCanvas reads the result
// back as a ZNTCanvas. No reference is added, so the pointer is good only while the caller holds
// the canvas.
HRESULT ZNTRasterCanvas::GetInternalData(LONG** data)
{
    if (!data)
        return E_POINTER;
    *data = reinterpret_cast<LONG*>(static_cast<ZNTCanvas*>(this));
    return S_OK;
}

HRESULT ZNTRasterCanvas::put_BlendingMode(tovuZNTBlendingMode mode)
{
    if (AreResourcesFreed())
        return E_FAIL;
    // The mode is only stored with the current level; the rasterizer is not touched here.
    GetCurrentData()->blendingMode = mode;
    return S_OK;
}

HRESULT ZNTRasterCanvas::get_BlendingMode(tovuZNTBlendingMode* mode)
{
    RETURN_IF_NULL(mode);
    *mode = GetCurrentData() ? GetCurrentData()->blendingMode : tovuZNTBlendingModeNormal;
    return S_OK;
}

// ---- Glyph bitmaps -------------------------------------------------------------------------

void ZNTRasterCanvas::DrawGlyphBitmapImpl(int x, int y, int width, int height, const BYTE* bits, int pitch) noexcept
{
    if (auto* rasterizer = GetRasterizer()) {
        // Pending work goes first, because a depth clear that waits for the first drawing has to
        // precede that drawing.
        ApplyPendingRasterizerState(nullptr);
        const Raster::PixelPoint origin{x, y};
        const Raster::PixelSize size{width, height};
        rasterizer->DrawGlyphBitmap(&origin, &size, bits, pitch);
    }
}

void ZNTRasterCanvas::DrawGlyphBitmap2Impl(int x, int y, int width, int height, const BYTE* bits, int pitch) noexcept
{
    if (auto* rasterizer = GetRasterizer()) {
        ApplyPendingRasterizerState(nullptr);
        const Raster::PixelPoint origin{x, y};
        const Raster::PixelSize size{width, height};
        rasterizer->DrawGlyphBitmap2(&origin, &size, bits, pitch);
    }
}

// Translates the run into the rasterizer's own glyph records and draws it in one call.
void ZNTRasterCanvas::DrawGlyphRunImpl(std::span<const GlyphMask> glyphs) noexcept
{
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return;
    ApplyPendingRasterizerState(nullptr);
    try {
        // Sizes the kept buffer to exactly this run: after a run of 40 glyphs, one of 5 passes 5
        // records and no leftovers. This happens before anything is drawn, so that the
        // glyph-by-glyph fallback for lack of memory draws no glyph twice.
        m_GlyphMasks.resize(glyphs.size());
    } catch (const std::bad_alloc&) {
        for (const GlyphMask& g : glyphs)
            DrawGlyphBitmap2Impl(g.x, g.y, g.width, g.height, g.bits, g.pitch);
        return;
    }
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const GlyphMask& g = glyphs[i];
        m_GlyphMasks[i] = {{g.x, g.y}, {g.width, g.height}, g.bits, g.pitch};
    }
    rasterizer->DrawGlyphRun(m_GlyphMasks);
}

} // namespace ZNT
