/*
 * Keeps the drawing state of a rasterizer and paints gathered triangles and polylines before that
 * state changes under them. CreateRasterizer validates the buffer and format, and Initialize then
 * sets up the first clip layer and the default colours. Setters such as SetComposeFunc and
 * SetScissorRect call FlushPrimitives first, so that what waits in m_Pending is painted with the
 * state it was drawn under. SetColor calls PaintPending alone, because FlushPrimitives would also
 * close the first-win bracket that joins triangles of changing colours. ClearToColor flushes too,
 * then writes pixels directly within the scissor.
 */
#include "RasterizerImpl.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Raster {

namespace {

// RGB needs exactly three colour channels, while CMYK may add spot channels to its four, up to
// kMaxColorChannels.
bool IsSupported(const FrameBufferFormatDescriptor& format)
{
    if (format.bytesPerChannel != 1 && format.bytesPerChannel != 2)
        return false;
    if (format.model == ColorModel::Rgb)
        return format.colorChannels == 3;
    return format.model == ColorModel::Cmyk && format.colorChannels >= 4 && format.colorChannels <= kMaxColorChannels;
}

} // namespace

// Returns null for bad arguments as well as for failed allocation. The pixels are borrowed: the
// rasterizer keeps the raw pointer, so the buffer has to outlive it or be replaced through
// UpdateChannelCount.
std::unique_ptr<Rasterizer> CreateRasterizer(void* pixels, PixelSize size, FrameBufferFormatDescriptor format)
{
    if (!pixels || size.cx <= 0 || size.cy <= 0 || !IsSupported(format))
        return nullptr;
    std::unique_ptr<RasterizerImpl> rasterizer(new (std::nothrow) RasterizerImpl(pixels, size, format));
    if (!rasterizer || !rasterizer->Initialize())
        return nullptr;
    return rasterizer;
}

RasterizerImpl::RasterizerImpl(void* pixels, PixelSize size, FrameBufferFormatDescriptor format)
    : m_Pixels(static_cast<std::uint8_t*>(pixels))
    , m_Size(size)
    , m_Format(format)
    , m_Layout{format.model, format.bytesPerChannel, format.colorChannels}
    , m_Scissor{0, 0, size.cx, size.cy}
{ }

bool RasterizerImpl::Initialize()
{
    try {
        // TopLayer takes the back of this vector, so one layer, visible by default, has to exist
        // before any drawing.
        m_ClipLayers.emplace_back();
        m_ClipLayers.reserve(8);
        m_PointScratch.reserve(256);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Opaque black: no light for RGB, full black ink with every process ink named for CMYK.
    std::uint8_t device[kDeviceColorBufferSize] = {};
    const int b = m_Layout.bytesPerChannel;
    if (m_Layout.model == ColorModel::Rgb) {
        // The offsets scale with the channel size: with 2-byte channels RGB fills bytes 6 and 7,
        // and CMYK fills bytes 6 to 9 and then byte 10.
        std::memset(device + 3 * b, 0xFF, b);
    } else {
        std::memset(device + 3 * b, 0xFF, 2 * b);
        device[5 * b] = 0xFF;
    }
    m_Color = ParseDeviceColor(m_Layout, device);
    m_OutlineColor = m_Color;
    return true;
}

bool RasterizerImpl::UpdateChannelCount(int colorChannels, void* pixels)
{
    // Pending shapes are painted while the old buffer and layout are still in force.
    FlushPrimitives();
    FrameBufferFormatDescriptor format = m_Format;
    // Clamping comes before the narrowing cast, since a count of 260 would otherwise wrap to 4 and
    // look valid.
    format.colorChannels = static_cast<std::uint8_t>(std::clamp(colorChannels, 0, 255));
    if (!pixels || colorChannels < m_Layout.colorChannels || !IsSupported(format))
        return false;
    // Claims and depth are per pixel and stay; the first-win backdrop holds whole pixels.
    if (m_Backdrop.Ready()) {
        try {
            m_Backdrop.Reset(m_Size, (format.colorChannels + 1u) * format.bytesPerChannel);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // Format, buffer and layout change only after the last step that can fail. The layout also has
    // to be updated before the colours are parsed again below.
    m_Format = format;
    m_Pixels = static_cast<std::uint8_t*>(pixels);
    m_Layout.colorChannels = format.colorChannels;
    // Colours keep their inks; new spot channels hold no ink.
    m_Color = ParseDeviceColor(m_Layout, m_Color.device);
    m_OutlineColor = ParseDeviceColor(m_Layout, m_OutlineColor.device);
    return true;
}

void RasterizerImpl::Flush()
{
    FlushPrimitives();
}

void RasterizerImpl::FlushRect(const PixelRect*, bool)
{
    FlushPrimitives();
}

void RasterizerImpl::FlushRectAsync(
    const PixelRect*, bool, FlushCompletion completion, void* canvas, void* callback, std::uintptr_t reserved)
{
    // Drawing is synchronous, so the flush is complete when this returns.
    FlushPrimitives();
    // The completion runs on the calling thread, before this method returns.
    if (completion)
        completion(canvas, callback, reserved);
}

void RasterizerImpl::SetTile(int, int, bool)
{
    FlushPrimitives();
}

void RasterizerImpl::DetachFromCurrentThread()
{
    FlushPrimitives();
}

void RasterizerImpl::SetWireMode(bool on)
{
    m_WireMode = on;
}

void RasterizerImpl::SetDrawPassFlag(bool drawColor)
{
    FlushPrimitives();
    m_DrawColor = drawColor;
}

void RasterizerImpl::SetScissorRect(const PixelRect* rect)
{
    // Painted first, so that earlier shapes keep the scissor they were drawn under.
    FlushPrimitives();
    if (!rect) {
        m_Scissor = {0, 0, m_Size.cx, m_Size.cy};
        return;
    }
    // Clamping keeps the scissor inside the buffer, which ClearToColor relies on when it writes
    // rows without further checks. In a buffer 100 wide, a rectangle from 200 to 300 clamps to
    // 100..100 and is stored as all zeros.
    PixelRect r{std::clamp(rect->left, 0, m_Size.cx), std::clamp(rect->top, 0, m_Size.cy),
        std::clamp(rect->right, 0, m_Size.cx), std::clamp(rect->bottom, 0, m_Size.cy)};
    if (r.IsEmpty())
        r = {0, 0, 0, 0};
    m_Scissor = r;
}

void RasterizerImpl::SetOverprint(bool on)
{
    FlushPrimitives();
    m_Overprint = on;
}

void RasterizerImpl::FlushPrimitives()
{
    // The last shaded triangles have to be painted before the implicit bracket closes, or they
    // would not share edge pixels with the earlier ones. Only that bracket's own level is taken
    // off m_FirstWinDepth.
    PaintPending();
    if (m_SharingTriangles) {
        m_SharingTriangles = false;
        --m_FirstWinDepth;
    }
}

void RasterizerImpl::PaintPending()
{
    if (!m_HasPending)
        return;
    // Edges held back from the last triangle belong to the shape and have to join it before it is
    // painted.
    ReleaseHeldEdges();
    m_HasPending = false;
    PaintShape(m_Pending, FillRule::NonZero);
}

void RasterizerImpl::SetTransform(const Transform* transform)
{
    m_Transform = transform ? *transform : Transform{};
}

void RasterizerImpl::ClearToColor(const void* deviceColor)
{
    FlushPrimitives();
    if (!deviceColor || m_Scissor.IsEmpty())
        return;
    const SolidColor color = ParseDeviceColor(m_Layout, deviceColor);
    const std::size_t pixelBytes = m_Layout.PixelBytes();
    std::uint8_t stored[(kMaxColorChannels + 1) * 2];
    // Builds one pixel in stored form, each channel XORed with its layout mask, so that the fills
    // below only copy bytes.
    for (int c = 0; c < m_Layout.Channels(); ++c)
        WriteChannel(m_Layout, stored, c, color.value[c] ^ m_Layout.XorMask(c));
    // Rows of the whole width follow each other: they are cleared as one block, and a
    // colour of equal bytes (transparent RGB, above all) with one memset.
    const bool wholeRows = m_Scissor.left == 0 && m_Scissor.right == m_Size.cx;
    // Rows have no padding between them, so whole rows merge: at 100 pixels wide, scissor rows 10
    // to 30 become one run of 2000 pixels.
    const int rows = wholeRows ? 1 : m_Scissor.bottom - m_Scissor.top;
    const std::size_t width = wholeRows ? static_cast<std::size_t>(m_Size.cx) * (m_Scissor.bottom - m_Scissor.top)
                                        : static_cast<std::size_t>(m_Scissor.right - m_Scissor.left);
    if (std::all_of(stored + 1, stored + pixelBytes, [&](std::uint8_t b) { return b == stored[0]; })) {
        for (int y = m_Scissor.top; y < m_Scissor.top + rows; ++y)
            std::memset(PixelAt(m_Scissor.left, y), stored[0], width * pixelBytes);
        return;
    }
    for (int y = m_Scissor.top; y < m_Scissor.top + rows; ++y) {
        std::uint8_t* row = PixelAt(m_Scissor.left, y);
        std::memcpy(row, stored, pixelBytes);
        // Double the filled part until the row is full.
        for (std::size_t done = 1; done < width;) {
            // The copy never exceeds what is already filled, so source and destination cannot
            // overlap. For a width of 10 the filled part grows 1, 2, 4, 8, 10.
            const std::size_t n = std::min(done, width - done);
            std::memcpy(row + done * pixelBytes, row, n * pixelBytes);
            done += n;
        }
    }
}

void RasterizerImpl::SetColor(const void* deviceColor)
{
    // Triangles in changing colours (shaded triangles) share the pixels of their common
    // edges: they are painted as in a first-win bracket of their own, which lasts until
    // anything but a colour or a triangle comes.
    if (m_HasPending) {
        // An open bracket already shares claims, so a new one starts only at depth 0, with the
        // claims of the previous bracket cleared.
        if (!m_SharingTriangles && m_FirstWinDepth == 0) {
            ResetClaims();
            m_FirstWinDepth = 1;
            m_SharingTriangles = true;
        }
        // Runs before m_Color changes, so the waiting triangles get the colour they were drawn
        // with.
        PaintPending();
    }
    if (deviceColor)
        m_Color = ParseDeviceColor(m_Layout, deviceColor);
}

void RasterizerImpl::GetCurrentColor(void* deviceColor) const
{
    // The caller's buffer has to hold DeviceColorBytes() of the current layout, which grows with
    // the channel count.
    if (deviceColor)
        std::memcpy(deviceColor, m_Color.device, m_Layout.DeviceColorBytes());
}

void RasterizerImpl::SetOutlineColor(const void* deviceColor)
{
    FlushPrimitives();
    if (deviceColor)
        m_OutlineColor = ParseDeviceColor(m_Layout, deviceColor);
}

void RasterizerImpl::SetComposeFunc(enumComposeFunc function)
{
    FlushPrimitives();
    // A value out of range leaves the current function in place.
    if (function < ComposeFuncCount)
        m_ComposeFunc = function;
}

void RasterizerImpl::SetOption(long option)
{
    FlushPrimitives();
    m_Option = option;
}

void RasterizerImpl::SetImageSubstitution(bool on)
{
    FlushPrimitives();
    m_ImageSubstitution = on;
}

void RasterizerImpl::SetPolylineMode(int mode)
{
    m_PolylineMode = mode;
}

void RasterizerImpl::SetPolylineStyle(bool capsTwo, bool joinsZero)
{
    m_PolylineCapsTwo = capsTwo;
    m_PolylineJoinsZero = joinsZero;
}

} // namespace Raster
