// The tile size of a raster canvas: how much of the page its frame memory holds.
//
// A page whose frame fits the descriptor's limit value (MiB, default 64) is one tile,
// so that effects that reach across the page (blur, shadows) see all of it. A larger
// page is cut into bands of full rows, as many rows as keep one band within the
// limit: encoders that take whole rows then need no second copy of the band. Tiles
// keep at least kMinimumTileRows rows, because a host draws its whole scene once per
// tile; a page so wide that this many full rows pass the limit gets tiles narrower
// than the page, and the band of full rows then grows past the limit by that factor.
#pragma once

#include <ZNTDescriptors.h>

#include <cstdint>

inline constexpr std::int32_t kMinimumTileRows = 64;
// The limit value when the descriptor gives none, and the smallest one taken.
inline constexpr double kDefaultTileLimitMiB = 64.0;
inline constexpr double kSmallestTileLimitMiB = 1.0;

// width, height: the page in pixels (at least 1 each); bytesPerPixel: of the frame
// memory (at least 1). bandBudget := the bytes one tile may hold (also the most bytes
// an encoder receives at once); tileWidth and tileHeight := a tile no larger than the
// page. E_INVALIDARG for sizes below 1.
HRESULT AdjustCanvasTileSize(std::int64_t width, std::int64_t height, IZNTCanvasDescriptor* descriptor,
    std::uint64_t& bandBudget, std::uint32_t bytesPerPixel, std::int32_t& tileWidth, std::int32_t& tileHeight) noexcept;
