// Clip layers. Each layer is all visible, all invisible or a coverage mask; a pushed layer
// may be bounded by the effective clip of the layer beneath it. The effective clip of the top
// layer is computed once per change, so drawing reads one mask.

#include "RasterizerImpl.h"

#include <algorithm>
#include <new>

namespace Raster {

namespace {

// Rounded product of two coverages where 65535 means one, so full coverage returns the other
// factor unchanged. Two halves of 32768 give 16384. The largest sum, 65535 * 65535 + 32767, still
// fits in 32 bits.
Coverage Multiply(std::uint32_t a, std::uint32_t b)
{
    return static_cast<Coverage>((a * b + 32767) / 65535);
}

} // namespace

// Turns a uniform layer into a full mask with the same meaning, so that ClipDrawSink has pixels to
// edit. PrepareTarget calls it before handing out that sink.
bool RasterizerImpl::EnsureMask(ClipLayer& layer)
{
    if (layer.state == ClipLayer::State::Mask)
        return true;
    try {
        // The width is widened before the multiplication, so the pixel count is not computed in
        // int.
        layer.mask.assign(static_cast<std::size_t>(m_Size.cx) * m_Size.cy,
            layer.state == ClipLayer::State::Visible ? Coverage{65535} : Coverage{0});
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Set only once the mask is filled; after a failed allocation the layer keeps its uniform
    // state.
    layer.state = ClipLayer::State::Mask;
    return true;
}

// Rebuilds m_EffectiveState and m_Effective from the layers. The mask counts only while the state
// is Mask; otherwise its contents may be left from an earlier clip.
void RasterizerImpl::RefreshEffectiveClip()
{
    // The chain of bounds from the top layer down; their masks multiply.
    ClipLayer::State state = ClipLayer::State::Visible;
    for (int index = static_cast<int>(m_ClipLayers.size()) - 1; index >= 0; index = m_ClipLayers[index].boundLayer) {
        const ClipLayer& layer = m_ClipLayers[index];
        // One invisible layer in the chain hides everything, whatever masks were gathered so far.
        // Visible layers fall through both tests and change nothing.
        if (layer.state == ClipLayer::State::Invisible) {
            state = ClipLayer::State::Invisible;
            break;
        }
        if (layer.state == ClipLayer::State::Mask) {
            if (state == ClipLayer::State::Visible) {
                try {
                    // The first mask found is copied and later ones are multiplied into it, so the
                    // layers themselves stay intact.
                    m_Effective = layer.mask;
                } catch (const std::bad_alloc&) {
                    // Without memory for the mask nothing can be shown safely.
                    state = ClipLayer::State::Invisible;
                    break;
                }
                state = ClipLayer::State::Mask;
            } else {
                for (std::size_t i = 0; i < m_Effective.size(); ++i)
                    m_Effective[i] = Multiply(m_Effective[i], layer.mask[i]);
            }
        }
    }
    m_EffectiveState = state;
}

// Merges one horizontal run into the top layer's mask. A null coverage pointer means the constant
// applies to the whole run. The mask must already be allocated, because the layer's state is not
// looked at here.
void ClipDrawSink::Combine(int y, int x, int count, const Coverage* coverage, Coverage constant)
{
    // Depth mode 2 writes depth in clip drawing too, where a pixel is mostly covered.
    if (m_R.m_ZBufferOn && m_R.m_ZTestMode == ZTestMode::Always && !m_R.m_Depth.empty()) {
        std::uint16_t* depth = m_R.m_Depth.data() + static_cast<std::size_t>(y) * m_R.m_Size.cx + x;
        for (int i = 0; i < count; ++i)
            if ((coverage ? coverage[i] : constant) >= 32768)
                depth[i] = m_R.m_ZValue;
    }
    ClipLayer& layer = m_R.TopLayer();
    Coverage* m = layer.mask.data() + static_cast<std::size_t>(y) * m_R.m_Size.cx + x;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t c = coverage ? coverage[i] : constant;
        const std::uint32_t v = m[i];
        switch (layer.combine) {
        case ClipCombine::Add:
            // The union of two coverages: 32768 with 32768 gives 65536 - 16384 = 49152. The result
            // cannot pass 65535.
            m[i] = static_cast<Coverage>(v + c - Multiply(v, c));
            break;
        case ClipCombine::Subtract:
            m[i] = Multiply(v, 65535 - c);
            break;
        case ClipCombine::Xor:
            // Keeps what just one of the two covers: full with full gives 0, half with half gives
            // about half. The two products are rounded separately, so the sum is capped before it
            // is narrowed.
            m[i] = static_cast<Coverage>(
                std::min<std::uint32_t>(65535, Multiply(v, 65535 - c) + Multiply(c, 65535 - v)));
            break;
        }
    }
}

void ClipDrawSink::Span(int y, int x, int count, const Coverage* coverage)
{
    Combine(y, x, count, coverage, 0);
}

void ClipDrawSink::Run(int y, int x0, int x1, Coverage coverage)
{
    Combine(y, x0, x1 - x0, nullptr, coverage);
}

void RasterizerImpl::SetClipDrawMode(bool on)
{
    // PrepareTarget picks the sink from the mode at the time of painting, so waiting primitives
    // must go out before the mode changes.
    FlushPrimitives();
    if (m_ClipDrawMode == on)
        return;
    m_ClipDrawMode = on;
    // Clip drawing edits the layer's mask but not m_Effective, which therefore lags behind until
    // the mode is turned off.
    if (!on)
        RefreshEffectiveClip();
}

void RasterizerImpl::ResetClip(ResetClipOp op)
{
    FlushPrimitives();
    ClipLayer& layer = TopLayer();
    switch (op) {
    case ResetClipOp::Visible:
        layer.state = ClipLayer::State::Visible;
        layer.mask.clear();
        break;
    case ResetClipOp::Invisible:
        layer.state = ClipLayer::State::Invisible;
        layer.mask.clear();
        break;
    case ResetClipOp::Invert:
        if (layer.state == ClipLayer::State::Mask) {
            // Only this layer is inverted, not the layers that bound it: 20000 becomes 45535.
            for (Coverage& m : layer.mask)
                m = static_cast<Coverage>(65535 - m);
        } else {
            layer.state
                = layer.state == ClipLayer::State::Visible ? ClipLayer::State::Invisible : ClipLayer::State::Visible;
        }
        break;
    }
    RefreshEffectiveClip();
}

bool RasterizerImpl::SetClipCombine(ClipCombine combine)
{
    FlushPrimitives();
    // Combine has no case for other values and would leave the mask as it was.
    if (combine != ClipCombine::Add && combine != ClipCombine::Subtract && combine != ClipCombine::Xor)
        return false;
    TopLayer().combine = combine;
    return true;
}

void RasterizerImpl::PushClipState(bool bounded)
{
    FlushPrimitives();
    try {
        ClipLayer layer;
        layer.state = ClipLayer::State::Invisible;
        // The bound is the index of the layer now on top, taken before the push; -1 ends the chain
        // in RefreshEffectiveClip.
        layer.boundLayer = bounded ? static_cast<int>(m_ClipLayers.size()) - 1 : -1;
        m_ClipLayers.push_back(std::move(layer));
    } catch (const std::bad_alloc&) {
        return;
    }
    RefreshEffectiveClip();
}

// The copy takes over the state, mask, combine mode and bound of the top layer, so the visible
// clip stays the same until the copy is changed.
void RasterizerImpl::PushClipStateCopy()
{
    FlushPrimitives();
    try {
        ClipLayer copy = TopLayer();
        m_ClipLayers.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
        return;
    }
    RefreshEffectiveClip();
}

bool RasterizerImpl::PopClipState()
{
    FlushPrimitives();
    // The bottom layer stays, since TopLayer needs one to return.
    if (m_ClipLayers.size() <= 1)
        return false;
    m_ClipLayers.pop_back();
    // Drops the open intersection when the layer it was begun on is the one removed.
    if (m_IntersectLayer >= static_cast<int>(m_ClipLayers.size()))
        m_IntersectLayer = -1;
    RefreshEffectiveClip();
    return true;
}

bool RasterizerImpl::BeginClipIntersect(int)
{
    FlushPrimitives();
    if (m_IntersectLayer >= 0)
        return false;
    try {
        ClipLayer layer;
        layer.state = ClipLayer::State::Invisible;
        m_ClipLayers.push_back(std::move(layer));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The index of the layer to be intersected, just beneath the new one. With three layers before
    // the push it is 2, and EndClipIntersect expects 2 + 2 = 4 layers.
    m_IntersectLayer = static_cast<int>(m_ClipLayers.size()) - 2;
    return true;
}

void RasterizerImpl::EndClipIntersect(int, int)
{
    FlushPrimitives();
    // The drawn layer must lie directly on the layer the intersection began with; otherwise
    // nothing is merged.
    if (m_IntersectLayer < 0 || m_IntersectLayer + 2 != static_cast<int>(m_ClipLayers.size()))
        return;
    // Moved out before the pop destroys it; after that, TopLayer is the layer to be narrowed.
    ClipLayer drawn = std::move(m_ClipLayers.back());
    m_ClipLayers.pop_back();
    m_IntersectLayer = -1;
    ClipLayer& layer = TopLayer();
    if (drawn.state == ClipLayer::State::Invisible || layer.state == ClipLayer::State::Invisible) {
        layer.state = ClipLayer::State::Invisible;
        layer.mask.clear();
    } else if (drawn.state == ClipLayer::State::Mask) {
        if (layer.state == ClipLayer::State::Visible) {
            // Visible counts as one, so the drawn mask is already the product. A drawn layer that
            // is fully visible needs no branch, as it narrows nothing.
            layer.mask = std::move(drawn.mask);
            layer.state = ClipLayer::State::Mask;
        } else {
            for (std::size_t i = 0; i < layer.mask.size(); ++i)
                layer.mask[i] = Multiply(layer.mask[i], drawn.mask[i]);
        }
    }
    RefreshEffectiveClip();
}

} // namespace Raster
