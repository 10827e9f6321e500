// First-win, depth and visibility queries. Their buffers are made by the first draw that
// needs them, so a draw that uses none of them pays nothing for them; claims and backdrops
// are made in blocks, only where a bracket's paints fall.
//
// First-win claims coverage rather than samples: a pixel hands each paint at most what the
// earlier paints left unclaimed, and every paint adds share x (blend(B) - B) to the backdrop
// B the pixel had at its first claim. Abutting shapes thus sum to the full pixel with no
// seam and no double blending.

#include "RasterizerImpl.h"

#include <algorithm>
#include <new>

namespace Raster {

namespace {

// What a plane keeps between brackets, so that brackets of strokes and glyphs reuse their
// blocks; a plane that grew beyond it (a large image) gives its blocks back.
constexpr std::size_t kKeptBlockBytes = std::size_t{8} << 20;

} // namespace

bool RasterizerImpl::EnsureClaims()
{
    if (m_Claims.Ready())
        return true;
    try {
        m_Claims.Reset(m_Size, 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool RasterizerImpl::EnsureBackdrop()
{
    if (m_Backdrop.Ready() && m_Backdrop.UnitsPerPixel() == m_Layout.PixelBytes())
        return true;
    try {
        m_Backdrop.Reset(m_Size, m_Layout.PixelBytes());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void RasterizerImpl::ResetClaims()
{
    if (m_Claims.HeldBytes() > kKeptBlockBytes)
        m_Claims.Release();
    else
        m_Claims.Clear(m_ClaimLeft, m_ClaimTop, m_ClaimRight, m_ClaimBottom);
    // Backdrops are written at a pixel's first claim and read only after it; depth brackets
    // keep theirs while they last.
    if (!m_ZBufferOn && m_Backdrop.HeldBytes() > kKeptBlockBytes)
        m_Backdrop.Release();
    m_ClaimTop = m_ClaimLeft = INT32_MAX;
    m_ClaimBottom = m_ClaimRight = -1;
    m_ClaimsUsed = false;
}

void RasterizerImpl::BeginFirstWinMode(void*)
{
    FlushPrimitives();
    if (m_FirstWinDepth++ == 0)
        ResetClaims();
}

void RasterizerImpl::EndFirstWinMode(void*)
{
    FlushPrimitives();
    if (m_FirstWinDepth > 0)
        --m_FirstWinDepth;
}

void RasterizerImpl::BeginZBuffer()
{
    FlushPrimitives();
    const std::size_t pixels = static_cast<std::size_t>(m_Size.cx) * m_Size.cy;
    try {
        if (m_Depth.size() != pixels)
            m_Depth.assign(pixels, 65535);
        m_DepthColored.assign(pixels, Coverage{0});
    } catch (const std::bad_alloc&) {
        m_Depth.clear();
        m_DepthColored.clear();
        return;
    }
    m_ZBufferOn = true;
}

void RasterizerImpl::EndZBuffer()
{
    FlushPrimitives();
    m_ZBufferOn = false;
}

void RasterizerImpl::SetZValue(std::uint32_t z)
{
    FlushPrimitives();
    m_ZValue = static_cast<std::uint16_t>(std::min<std::uint32_t>(z, 65535));
}

void RasterizerImpl::ClearZBuffer(const PixelRect* rect, std::uint32_t z)
{
    FlushPrimitives();
    if (m_Depth.empty())
        return;
    PixelRect r{0, 0, m_Size.cx, m_Size.cy};
    if (rect)
        r = {std::clamp(rect->left, 0, m_Size.cx), std::clamp(rect->top, 0, m_Size.cy),
            std::clamp(rect->right, 0, m_Size.cx), std::clamp(rect->bottom, 0, m_Size.cy)};
    const auto value = static_cast<std::uint16_t>(std::min<std::uint32_t>(z, 65535));
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(
            m_Depth.data() + static_cast<std::size_t>(y) * m_Size.cx + r.left, std::max(0, r.right - r.left), value);
}

void RasterizerImpl::SetZTestMode(ZTestMode mode)
{
    FlushPrimitives();
    m_ZTestMode = mode;
}

std::uint32_t RasterizerImpl::GetMaxQueryCount() const
{
    return 65535;
}

bool RasterizerImpl::ReserveQueries(std::uint32_t count)
{
    if (count > GetMaxQueryCount())
        return false;
    try {
        if (m_QueryResults.size() < count)
            m_QueryResults.resize(count, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void RasterizerImpl::BeginQuery(std::uint32_t id)
{
    FlushPrimitives();
    if (id >= m_QueryResults.size())
        return;
    try {
        m_QueryMarks.assign((static_cast<std::size_t>(m_Size.cx) * m_Size.cy + 63) / 64, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    m_QueryResults[id] = 0;
    m_ActiveQuery = id;
}

void RasterizerImpl::EndQuery()
{
    FlushPrimitives();
    m_ActiveQuery = -1;
}

bool RasterizerImpl::GetQueryResult(std::uint32_t* result, std::uint32_t id, bool)
{
    FlushPrimitives();
    if (!result || id >= m_QueryResults.size())
        return false;
    *result = m_QueryResults[id];
    return true;
}

} // namespace Raster
