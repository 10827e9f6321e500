/*
 * Picks a tile size for a canvas from a memory budget: full-width tiles when enough rows fit,
 * otherwise narrower tiles of the minimum height.
 */
#include "ZNTAPILib/CanvasTileSize.h"

#include <algorithm>
#include <cmath>
#include <limits>

HRESULT AdjustCanvasTileSize(std::int64_t width, std::int64_t height, IZNTCanvasDescriptor* descriptor,
    std::uint64_t& bandBudget, std::uint32_t bytesPerPixel, std::int32_t& tileWidth, std::int32_t& tileHeight) noexcept
{
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (width < 1 || height < 1 || width > kLargest || height > kLargest || bytesPerPixel < 1)
        return E_INVALIDARG;
    double limit = kDefaultTileLimitMiB;
    // A failed call may still have changed limit, and NaN or infinity must not reach the integer
    // cast below, so the else branch restores the default.
    if (descriptor && SUCCEEDED(descriptor->get_LimitValue(&limit)) && std::isfinite(limit))
        limit = std::max(limit, kSmallestTileLimitMiB);
    else
        limit = kDefaultTileLimitMiB;
    // Limits beyond a terabyte are a page of any size in one tile.
    const auto budget = static_cast<std::uint64_t>(std::min(limit, 1048576.0) * 1048576.0);
    bandBudget = budget;

    const auto pixel = std::uint64_t{bytesPerPixel};
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    // Cannot overflow: the width is below 2^31 and the pixel size below 2^32.
    const std::uint64_t rowBytes = w * pixel;
    const std::uint64_t rows = std::min<std::uint64_t>(kMinimumTileRows, h);
    // With a budget of 1048576 bytes, a width of 1000 and 4 bytes per pixel, a row takes 4000
    // bytes and 262 rows fit.
    const std::uint64_t fullRows = budget / rowBytes;
    if (fullRows >= rows) {
        tileWidth = static_cast<std::int32_t>(width);
        tileHeight = static_cast<std::int32_t>(std::min(fullRows, h));
        return S_OK;
    }
    tileHeight = static_cast<std::int32_t>(rows);
    // The lower bound of 1 keeps the tile usable when even one column exceeds the budget; such a
    // tile is larger than the budget.
    tileWidth = static_cast<std::int32_t>(std::clamp<std::uint64_t>(budget / (rows * pixel), 1, w));
    return S_OK;
}
