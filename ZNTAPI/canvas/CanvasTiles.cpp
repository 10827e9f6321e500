// The tile walk over a page and the virtual size. The core keeps one tile; the raster
// canvas divides larger pages.
#include "canvas/Canvas.h"
#include "canvas/Descriptors.h"

#include <ZNTAPILib/LibraryRegistry.h>

#include <algorithm>
#include <cmath>

namespace ZNT {

// Builds the colour in the canvas's rendering model with alpha 0. The result is written only when
// every step has succeeded, and Detach hands its one reference to the caller.
HRESULT ZNTCanvas::CreateTransparentColor(IZNTColor** color) noexcept
{
    Kw::ComPtr<IZNTClassFactory> factory;
    RETURN_IF_FAILED(GetZNTClassFactory(factory.Put()));
    Kw::ComPtr<IZNTColor> created;
    RETURN_IF_FAILED(factory->CreateColor(m_RenderingModel, created.Put()));
    // A factory that reports success but gives no object is treated as a failure, since the next
    // line dereferences the pointer.
    RETURN_HR_IF(E_OUTOFMEMORY, !created);
    RETURN_IF_FAILED(created->put_Alpha8(0));
    Kw::ComPtr<IZNTColorSpace> space;
    // A missing descriptor or colour space is no error: the colour then keeps the space it was
    // created with. Only a failure to set a space that was found ends the call.
    if (m_ipDescriptor && SUCCEEDED(m_ipDescriptor->get_ColorSpace(space.Put())) && space)
        RETURN_IF_FAILED(created->putref_ColorSpace(space.Get()));
    *color = created.Detach();
    return S_OK;
}

// A null colour means transparent here, so SetFirstTileInt gets a colour on this path and replaces
// the stored one.
HRESULT ZNTCanvas::SetFirstTile(IZNTColor* clearColor)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    Kw::ComPtr<IZNTColor> color(clearColor);
    if (!color)
        RETURN_IF_FAILED(CreateTransparentColor(color.Put()));
    return SetFirstTileInt(color.Get());
}

HRESULT ZNTCanvas::SetFirstTileInt(IZNTColor* clearColor) noexcept
{
    // Open brackets are closed while the canvas is still on the old tile, before its extent and
    // device matrix change.
    if (!m_Brackets.IsEmpty())
        BracketClose(0);
    // Null keeps the clear colour of an earlier call. Otherwise the canvas stores the duplicate,
    // not the caller's object, and a failed Duplicate leaves the old colour and tile in place.
    if (clearColor) {
        Kw::ComPtr<IZNTColor> duplicate;
        RETURN_IF_FAILED(clearColor->Duplicate(duplicate.Put()));
        m_ipClearColor = duplicate;
    }
    return Reset2FirstTile(true);
}

// A row step below 1 starts at the bottom row: with 3 rows and a step of -1 the walk visits rows
// 2, 1, 0. The max keeps the row at 0 when there are no rows.
HRESULT ZNTCanvas::Reset2FirstTile(bool clear) noexcept
{
    m_TileColumn = 0;
    m_TileRow = m_RowStep < 1 ? std::max(m_TileRows - 1, 0) : 0;
    return SetTile(0, m_TileRow, clear);
}

bool ZNTCanvas::IsLastTile() const noexcept
{
    return m_TileColumn == m_TileColumns - 1 && m_TileRow == m_TileRows - 1;
}

// Columns run fastest. With a 2 by 2 grid and a row step of 1 the walk is (0,0), (1,0), (0,1),
// (1,1); the next call moves to row 2 and answers S_FALSE. The argument may be null, as the
// HRESULT tells the same.
HRESULT ZNTCanvas::NextTile(VARIANT_BOOL* more)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    if (!m_Brackets.IsEmpty())
        BracketClose(0);
    auto done = [more] {
        if (more)
            *more = VARIANT_FALSE;
        return S_FALSE;
    };
    // After the end the row stays outside the grid, so further calls stop here until a tile is set
    // again.
    if (m_TileRow < 0 || m_TileRow >= m_TileRows)
        return done();
    if (++m_TileColumn >= m_TileColumns) {
        m_TileColumn = 0;
        m_TileRow += m_RowStep;
    }
    if (m_TileRow < 0 || m_TileRow >= m_TileRows)
        return done();
    SetTile(m_TileColumn, m_TileRow, true);
    if (more)
        *more = VARIANT_TRUE;
    return S_OK;
}

HRESULT ZNTCanvas::get_TileCount(LONG* count)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(count);
    *count = static_cast<LONG>(m_TileCount);
    return S_OK;
}

// The origin uses the full tile size, the extent the cut one: on a page 1000 wide with tiles of
// 300, column 3 gives x 900 and width 100.
HRESULT ZNTCanvas::GetTileRectInDevicePixels(LONG* x, LONG* y, LONG* width, LONG* height)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    if (!x || !y || !width || !height)
        return E_POINTER;
    *x = m_TileWidth * m_TileColumn;
    *y = m_TileHeight * m_TileRow;
    *width = m_CurrentTileWidth;
    *height = m_CurrentTileHeight;
    return S_OK;
}

// Goes straight to a tile without clearing it. A position outside the grid is refused and leaves
// the current tile as it was.
HRESULT ZNTCanvas::SelectTile(int column, int row) noexcept
{
    if (column < 0 || row < 0 || column >= m_TileColumns || row >= m_TileRows)
        return E_INVALIDARG;
    m_TileColumn = column;
    m_TileRow = row;
    return SetTile(column, row, false);
}

// The virtual size must be stored before the last call, which takes it as the new active
// rectangle. While a clipping draw is open that call answers S_FALSE and the old rectangle stays.
HRESULT ZNTCanvas::ResizeDevice(std::int32_t width, std::int32_t height) noexcept
{
    m_DeviceWidth = m_VirtualWidth = width;
    m_DeviceHeight = m_VirtualHeight = height;
    m_CanvasExtent = {0, 0, double(width), double(height)};
    m_pCurrentData->canvasExtent = m_CanvasExtent;
    m_TileWidth = m_CurrentTileWidth = width;
    m_TileHeight = m_CurrentTileHeight = height;
    return SetActiveRectInt(nullptr);
}

// Makes one tile current: its rectangle, cut to the page, becomes the extent of the current data,
// and the device matrix is shifted so that the tile's corner falls on the origin. Column 3 of
// 300-wide tiles on a 1000-wide page spans 900 to 1000, and tx becomes the base value less 900.
HRESULT ZNTCanvas::SetTile(int column, int row, bool clear) noexcept
{
    ZNTCanvasDataBase& d = *m_pCurrentData;
    const double x0 = m_CanvasExtent.xmin, y0 = m_CanvasExtent.ymin;
    Kestrum::DRect tile{double(m_TileWidth) * column + x0, double(m_TileHeight) * row + y0,
        double(m_TileWidth) * (column + 1) + x0, double(m_TileHeight) * (row + 1) + y0};
    m_CurrentTileWidth = m_TileWidth;
    m_CurrentTileHeight = m_TileHeight;
    if (tile.xmax > m_CanvasExtent.xmax) {
        tile.xmax = m_CanvasExtent.xmax;
        m_CurrentTileWidth = static_cast<std::int32_t>(std::nearbyint(tile.xmax - tile.xmin));
    }
    if (tile.ymax > m_CanvasExtent.ymax) {
        tile.ymax = m_CanvasExtent.ymax;
        m_CurrentTileHeight = static_cast<std::int32_t>(std::nearbyint(tile.ymax - tile.ymin));
    }
    d.canvasExtent = tile;
    if (column == 0 && row == 0) {
        d.device = m_BaseDevice;
    } else {
        // The shift starts from the base matrix, not from the last tile's, so offsets do not add
        // up over a walk. Only the translation is replaced.
        d.device.tx = m_BaseDevice.tx - double(m_TileWidth) * column;
        d.device.ty = m_BaseDevice.ty - double(m_TileHeight) * row;
    }
    // The cached products that contain the device matrix are stale from here on; the next
    // RealizeTransform rebuilds them.
    SetTransformModified(kModifiedDevice);
    if (d.stroke)
        d.stroke->SetDirty(true);
    if (d.fill)
        d.fill->SetDirty(true);
    return ResetCanvas(clear);
}

// The flag is set here as well because SetActiveRectInt returns early during a clipping draw
// without setting it, yet the tile's extent has changed. The null rectangle means the whole page;
// UpdateScissorRectImpl cuts it to the tile.
HRESULT ZNTCanvas::ResetCanvas(bool clear) noexcept
{
    m_pCurrentData->scissorNeedsUpdate = true;
    SetActiveRectInDeviceUnits(nullptr);
    if (clear) {
        SetClipCombineMode(tovuZNTClipCombineModeReplace);
        if (m_ipClearColor)
            Clear(m_ipClearColor.Get(), 0, m_ExportClearColorTransparent);
    }
    return S_OK;
}

// Paints nothing and still succeeds, so ResetCanvas can call it with any clear colour.
HRESULT ZNTCanvas::Clear(IZNTColor*, SHORT, SHORT) noexcept
{
    return S_OK;
}

HRESULT ZNTCanvas::SetVirtualSizeImpl(double width, double height) noexcept
{
    // The descriptor answers the new size from now on (GetSize).
    Canvas::SetDescriptorSize(m_ipDescriptor.Get(), width, height);
    const auto output = Kw::QueryAs<IZNTOutputCanvasDescriptor>(m_ipDescriptor.Get());
    if (output) {
        // The output object learns the new size through the handler the setup gave it;
        // without one, through a context that is a handler.
        Kw::ComPtr<IUnknown> context, target;
        output->get_OutputContext(context.Put());
        const ZNTCanvasDescriptorBase* own = DescriptorOf(m_ipDescriptor.Get());
        IUnknown* refreshed = own && own->OutputHandler() ? own->OutputHandler() : context.Get();
        if (const auto handler = Kw::QueryAs<IZNTOutputHandler>(refreshed)) {
            handler->PutSize(width, height);
            output->get_OutputTarget(target.Put());
            if (const auto object = Kw::QueryAs<IZNTOutputObject>(target.Get()))
                object->putref_OutputHandler(refreshed);
        }
    }
    // The virtual size is rounded but the extent stays exact. For a width of 100.6 the tile is 101
    // wide; SetTile then cuts its rectangle to 100.6 and rounds the pixel width back to 101.
    m_VirtualWidth = std::nearbyint(width);
    m_VirtualHeight = std::nearbyint(height);
    m_CanvasExtent = {0, 0, width, height};
    // The core keeps one tile: it grows and shrinks with the page, or the first tile
    // would still cut the page to its old size.
    m_TileWidth = m_CurrentTileWidth = static_cast<std::int32_t>(m_VirtualWidth);
    m_TileHeight = m_CurrentTileHeight = static_cast<std::int32_t>(m_VirtualHeight);
    return S_OK;
}

// Computes the grid only; extent and device matrix follow with the next SetTile. Sizes of 0 or
// less are ignored, which also keeps the divisions below valid.
void ZNTCanvas::SetTileGrid(std::int32_t tileWidth, std::int32_t tileHeight) noexcept
{
    if (tileWidth <= 0 || tileHeight <= 0)
        return;
    m_TileWidth = m_CurrentTileWidth = tileWidth;
    m_TileHeight = m_CurrentTileHeight = tileHeight;
    const auto width = static_cast<std::int64_t>(m_VirtualWidth);
    const auto height = static_cast<std::int64_t>(m_VirtualHeight);
    // Division rounded up, with at least one tile: width 1000 over 300 gives 999 / 300 + 1 = 4,
    // width 900 gives 3, width 0 gives 1.
    m_TileColumns = static_cast<std::int32_t>(std::max<std::int64_t>(width - 1, 0) / tileWidth + 1);
    m_TileRows = static_cast<std::int32_t>(std::max<std::int64_t>(height - 1, 0) / tileHeight + 1);
    m_TileCount = static_cast<std::uint32_t>(std::int64_t{m_TileColumns} * m_TileRows);
}

HRESULT ZNTCanvas::SetVirtualSize(double width, double height)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    // Sizes become i32 pixel counts: refuse what cannot be one, and change nothing.
    constexpr double kLimit = 2147483647.0;
    // Written as a negated range test so that NaN, for which each comparison is false, is refused
    // too.
    if (!(width >= 0.0 && width <= kLimit) || !(height >= 0.0 && height <= kLimit))
        return E_INVALIDARG;
    RETURN_IF_FAILED(SetVirtualSizeImpl(width, height));
    if (!m_Brackets.IsEmpty())
        BracketClose(0);
    // The same starting tile as in Reset2FirstTile: the bottom row when rows run upwards.
    m_TileColumn = 0;
    m_TileRow = m_RowStep < 1 ? std::max(m_TileRows - 1, 0) : 0;
    return SetTile(0, m_TileRow, true);
}

// Gives the rounded size, and still answers after the resources are freed.
HRESULT ZNTCanvas::GetVirtualSize(double* width, double* height)
{
    if (!width || !height)
        return E_POINTER;
    *width = m_VirtualWidth;
    *height = m_VirtualHeight;
    return S_OK;
}

} // namespace ZNT
