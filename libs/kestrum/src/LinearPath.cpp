// The polyline store.
#include "Kestrum/LinearPath.h"

#include "PathWalk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Kestrum {

LinearPath::LinearPath() noexcept
{
    m_pPoints = m_OwnPoints.Data();
    m_pStarts = m_OwnStarts.Data();
    m_pClosed = m_OwnClosed.Data();
    m_PointCapacity = static_cast<std::uint32_t>(m_OwnPoints.Capacity());
    // Starts and closed flags are parallel arrays, so the smaller of the two sets how many figures
    // fit.
    m_FigureCapacity = static_cast<std::uint32_t>(std::min(m_OwnStarts.Capacity(), m_OwnClosed.Capacity()));
}

// Works in arrays that belong to the caller, which must outlive this object. Their room is fixed:
// EnsurePoints and EnsureFigures fail instead of growing them. A null array counts as no room, and
// the figure arrays count only as a pair.
LinearPath::LinearPath(DPoint* points, std::uint32_t pointCapacity, std::uint32_t* figureStarts,
    std::uint8_t* closedFlags, std::uint32_t figureCapacity) noexcept
    : m_bOwnsArrays(false)
    , m_pPoints(points)
    , m_pStarts(figureStarts)
    , m_pClosed(closedFlags)
    , m_PointCapacity(points ? pointCapacity : 0)
    , m_FigureCapacity(figureStarts && closedFlags ? figureCapacity : 0)
{ }

LinearPath::~LinearPath() = default;

std::uint32_t LinearPath::GetFigurePointCount(std::uint32_t figure) const noexcept
{
    if (figure >= m_FigureCount)
        return 0;
    // Figures lie back to back, so one ends where the next starts and the last ends at the point
    // count. Starts 0 and 4 with 7 points give 4 and 3 points.
    const std::uint32_t end = figure + 1 < m_FigureCount ? m_pStarts[figure + 1] : m_PointCount;
    return end - m_pStarts[figure];
}

void LinearPath::SetFigureClosed(std::uint32_t figure, bool closed) noexcept
{
    if (figure < m_FigureCount)
        m_pClosed[figure] = closed ? 1 : 0;
}

void LinearPath::CloseAllFigures() noexcept
{
    for (std::uint32_t f = 0; f < m_FigureCount; ++f)
        m_pClosed[f] = 1;
}

void LinearPath::SetFlags(std::uint32_t flags) noexcept
{
    // The code bits describe the stored content and are kept up by RecountCodes, so the caller's
    // values for them are ignored.
    m_Flags = (flags & ~PathFlags::kCodes) | (m_Flags & PathFlags::kCodes);
}

// Must follow every change to coordinates, since GetBounds returns a caller-set box without
// looking at the points.
void LinearPath::Changed() noexcept
{
    m_BoundsState = BoundsState::NotValid;
}

void LinearPath::RecountCodes() noexcept
{
    // Every figure holds at least one point, so more points than figures means that some figure
    // has a line. Two figures with three points set both codes; two with two points set the move
    // code alone.
    std::uint32_t codes = m_FigureCount ? static_cast<std::uint32_t>(ELEMENT_MOVETO) : 0u;
    if (m_PointCount > m_FigureCount)
        codes |= ELEMENT_LINETO;
    m_Flags = (m_Flags & ~PathFlags::kCodes) | codes;
}

// Resetting the flags also ends Z and M awareness, so a caller that wants those values must ask
// for them again. Without releaseMemory the point and figure arrays keep their capacity for the
// next fill; caller-owned arrays are kept either way.
void LinearPath::Clear(bool releaseMemory) noexcept
{
    m_PointCount = 0;
    m_FigureCount = 0;
    m_Flags = 0;
    m_BoundsState = BoundsState::NotValid;
    m_CachedBounds.SetEmpty();
    m_Z.Clear();
    m_M.Clear();
    if (releaseMemory && m_bOwnsArrays) {
        m_OwnPoints.Tidy();
        m_OwnStarts.Tidy();
        m_OwnClosed.Tidy();
        m_Z.Tidy();
        m_M.Tidy();
        // Tidy may change where the arrays live, so the raw pointers and capacities are read
        // again.
        m_pPoints = m_OwnPoints.Data();
        m_pStarts = m_OwnStarts.Data();
        m_pClosed = m_OwnClosed.Data();
        m_PointCapacity = static_cast<std::uint32_t>(m_OwnPoints.Capacity());
        m_FigureCapacity = static_cast<std::uint32_t>(std::min(m_OwnStarts.Capacity(), m_OwnClosed.Capacity()));
    }
}

// Makes room for a total of count points, not for count more. When the store is Z or M aware those
// arrays are sized along with the points, so callers may index them up to count - 1 afterwards.
// The point count itself is left to the caller.
bool LinearPath::EnsurePoints(std::uint64_t count) noexcept
{
    // Counts and indices are 32-bit, while callers add in 64 bits, so a sum that is too large is
    // caught here instead of wrapping round.
    if (count > std::numeric_limits<std::uint32_t>::max() - 1)
        return false;
    if (count > m_PointCapacity) {
        if (!m_bOwnsArrays)
            return false;
        m_OwnPoints.AdoptSize(m_PointCount); // a growth out of the inline room carries them
        if (!m_OwnPoints.Reserve(count))
            return false;
        m_pPoints = m_OwnPoints.Data();
        m_PointCapacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_OwnPoints.Capacity(), UINT32_MAX - 1));
    }
    // The size is raised but not lowered: with 100 values and a request for 10, all 100 stay.
    if (IsZAware() && (!m_Z.Reserve(count) || !m_Z.SetSize(std::max<std::uint64_t>(m_Z.Size(), count))))
        return false;
    if (IsMAware() && (!m_M.Reserve(count) || !m_M.SetSize(std::max<std::uint64_t>(m_M.Size(), count))))
        return false;
    return true;
}

// Takes a total, as EnsurePoints does, and leaves the figure count alone.
bool LinearPath::EnsureFigures(std::uint64_t count) noexcept
{
    if (count > std::numeric_limits<std::uint32_t>::max() - 1)
        return false;
    if (count <= m_FigureCapacity)
        return true;
    if (!m_bOwnsArrays)
        return false;
    m_OwnStarts.AdoptSize(m_FigureCount);
    m_OwnClosed.AdoptSize(m_FigureCount);
    if (!m_OwnStarts.Reserve(count) || !m_OwnClosed.Reserve(count))
        return false;
    m_pStarts = m_OwnStarts.Data();
    m_pClosed = m_OwnClosed.Data();
    m_FigureCapacity = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::min(m_OwnStarts.Capacity(), m_OwnClosed.Capacity()), UINT32_MAX - 1));
    return true;
}

HRESULT LinearPath::ReserveMemory(std::uint32_t points, std::uint32_t figures) noexcept
{
    return EnsurePoints(points) && EnsureFigures(figures) ? S_OK : E_OUTOFMEMORY;
}

// The inputs are copied after AppendFigure, which may move the arrays, so they must not point into
// this store. An aware store given no z or m keeps the zeros that AppendFigure wrote.
HRESULT LinearPath::AddFigure(
    const DPoint* points, std::uint32_t count, bool closed, const double* z, const double* m) noexcept
{
    if (!points || count == 0)
        return E_INVALIDARG;
    // Taken before AppendFigure advances the count, because the Z and M copies need the index of
    // the new figure's first point.
    const std::uint32_t first = m_PointCount;
    DPoint* const room = AppendFigure(count, closed);
    if (!room)
        return E_OUTOFMEMORY;
    std::copy(points, points + count, room);
    if (IsZAware() && z)
        std::copy(z, z + count, m_Z.Data() + first);
    if (IsMAware() && m)
        std::copy(m, m + count, m_M.Data() + first);
    return S_OK;
}

// Adds a figure and returns its room for the caller to fill with exactly count points. The pointer
// holds until the arrays next grow. Null means a zero count or no room, and the counts are then
// unchanged because both capacity checks come before any write.
DPoint* LinearPath::AppendFigure(std::uint32_t count, bool closed) noexcept
{
    if (count == 0 || !EnsurePoints(static_cast<std::uint64_t>(m_PointCount) + count)
        || !EnsureFigures(static_cast<std::uint64_t>(m_FigureCount) + 1))
        return nullptr;
    DPoint* const room = m_pPoints + m_PointCount;
    // The slots may hold older values, such as the fill value that AddZs spreads over spare
    // capacity, so they are set to zero.
    if (IsZAware())
        std::fill_n(m_Z.Data() + m_PointCount, count, 0.0);
    if (IsMAware())
        std::fill_n(m_M.Data() + m_PointCount, count, 0.0);
    m_pStarts[m_FigureCount] = m_PointCount;
    m_pClosed[m_FigureCount] = closed ? 1 : 0;
    ++m_FigureCount;
    m_PointCount += count;
    RecountCodes();
    Changed();
    return room;
}

// Extends the last figure, or starts an open one when the store is empty. The last figure's closed
// flag is kept, so a point added to a closed figure becomes part of its ring.
HRESULT LinearPath::AddPoint(DPoint point, double z, double m) noexcept
{
    if (m_FigureCount == 0)
        return AddFigure(&point, 1, false, &z, &m);
    if (!EnsurePoints(static_cast<std::uint64_t>(m_PointCount) + 1))
        return E_OUTOFMEMORY;
    m_pPoints[m_PointCount] = point;
    if (IsZAware())
        m_Z[m_PointCount] = z;
    if (IsMAware())
        m_M[m_PointCount] = m;
    ++m_PointCount;
    RecountCodes();
    Changed();
    return S_OK;
}

// Turns Z awareness on and gives existing points the value, or 0 when setValue is false. A store
// that is already aware keeps its values and ignores the argument.
HRESULT LinearPath::AddZs(bool setValue, double value) noexcept
{
    if (IsZAware())
        return S_OK;
    // Sizing by capacity covers points that fit without growth as well as those already stored.
    if (!m_Z.SetSize(std::max<std::uint64_t>(m_PointCapacity, m_PointCount)))
        return E_OUTOFMEMORY;
    for (auto& z : m_Z)
        z = setValue ? value : 0.0;
    // The flag is set last, so a failed allocation leaves the store unaware and no code indexes an
    // array that is too short.
    m_Flags |= PathFlags::kZAware;
    return S_OK;
}

void LinearPath::DropZs() noexcept
{
    m_Flags &= ~PathFlags::kZAware;
    m_Z.Clear();
}

HRESULT LinearPath::AddMs(bool setValue, double value) noexcept
{
    if (IsMAware())
        return S_OK;
    if (!m_M.SetSize(std::max<std::uint64_t>(m_PointCapacity, m_PointCount)))
        return E_OUTOFMEMORY;
    for (auto& m : m_M)
        m = setValue ? value : 0.0;
    m_Flags |= PathFlags::kMAware;
    return S_OK;
}

void LinearPath::DropMs() noexcept
{
    m_Flags &= ~PathFlags::kMAware;
    m_M.Clear();
}

void LinearPath::GetBounds(DRect& bounds) const noexcept
{
    // A box set by the caller is trusted as it stands, even if it does not fit the points;
    // AreCachedBoundsValid is the check for that.
    if (m_BoundsState == BoundsState::CallerSet) {
        bounds = m_CachedBounds;
        return;
    }
    DRect r;
    // Here SetFromPoints, whose count is an int, just seeds the box with the first point; the loop
    // below covers the rest with an unsigned index.
    if (m_PointCount > 0)
        r.SetFromPoints(m_pPoints, static_cast<int>(std::min<std::uint32_t>(m_PointCount, 1)));
    for (std::uint32_t i = 1; i < m_PointCount; ++i)
        r.Include(m_pPoints[i]);
    // The computed box is not stored, so each call without a caller-set box walks all points
    // again.
    bounds = r;
}

// Maps each point rather than the corners of the box, which gives a tighter result under rotation.
// A caller-set box plays no part here.
HRESULT LinearPath::QueryTransformedBoundsQuick(const Transformation2D& transform, DRect& bounds) const noexcept
{
    DRect r;
    for (std::uint32_t i = 0; i < m_PointCount; ++i)
        r.Include(transform.Apply(m_pPoints[i]));
    bounds = r;
    return S_OK;
}

void LinearPath::SetCachedBounds(const DRect& bounds) noexcept
{
    m_CachedBounds = bounds;
    m_BoundsState = BoundsState::CallerSet;
}

bool LinearPath::AreCachedBoundsValid() const noexcept
{
    // With no box set, or no points to contradict it, there is nothing that could be wrong.
    if (m_BoundsState == BoundsState::NotValid || m_PointCount == 0)
        return true;
    if (m_CachedBounds.IsEmpty())
        return false;
    // The edges count as inside and a box larger than needed passes too; the test is that the box
    // covers the points, not that it is tight.
    for (std::uint32_t i = 0; i < m_PointCount; ++i)
        if (!m_CachedBounds.Contains(m_pPoints[i]))
            return false;
    return true;
}

void LinearPath::Transform(const Transformation2D& transform) noexcept
{
    transform.TransformPoints(m_pPoints, m_PointCount);
    // A negative determinant mirrors the figures and so swaps their direction. The bit is toggled
    // rather than set, so two mirrorings cancel out.
    if (transform.Determinant() < 0.0)
        m_Flags ^= PathFlags::kOrientationTurned;
    Changed();
}

// Turns the point order round inside each figure; the figures keep their order, starts and closed
// flags. Z and M are reversed over the same range so that every value stays with its point.
void LinearPath::Reverse() noexcept
{
    for (std::uint32_t f = 0; f < m_FigureCount; ++f) {
        const std::uint32_t first = m_pStarts[f], n = GetFigurePointCount(f);
        std::reverse(m_pPoints + first, m_pPoints + first + n);
        if (IsZAware())
            std::reverse(m_Z.Data() + first, m_Z.Data() + first + n);
        if (IsMAware())
            std::reverse(m_M.Data() + first, m_M.Data() + first + n);
    }
    m_Flags ^= PathFlags::kOrientationTurned;
    Changed();
}

// A store without figures counts as every figure closed, and IsEveryFigureOpen returns true for it
// as well.
bool LinearPath::IsEveryFigureClosed() const noexcept
{
    for (std::uint32_t f = 0; f < m_FigureCount; ++f)
        if (!m_pClosed[f])
            return false;
    return true;
}

bool LinearPath::IsEveryFigureOpen() const noexcept
{
    for (std::uint32_t f = 0; f < m_FigureCount; ++f)
        if (m_pClosed[f])
            return false;
    return true;
}

bool LinearPath::IsRectangle(
    const Transformation2D& transform, double toleranceX, double toleranceY, DRect& rect) const noexcept
{
    // Cheap rejection before the copy: one figure of four points, or five to allow for a repeated
    // start point. The geometric test itself is done by SimplePath on a temporary copy.
    if (m_FigureCount != 1 || m_PointCount < 4 || m_PointCount > 5)
        return false;
    SimplePath probe;
    probe.AddPath(*this, nullptr);
    return !probe.NotEnoughMemory() && probe.IsRectangle(transform, toleranceX, toleranceY, rect);
}

// Replaces the content with a path of lines. The first pass counts points and figures, the second
// writes them, and both must use the same rule for where a figure starts or the reserved room
// would not match.
HRESULT LinearPath::AssignSimplePath(const SimplePath& source) noexcept
{
    if (source.HasCurves())
        return E_FAIL;
    std::uint64_t points = 0, figures = 0;
    for (const PathElement* e = source.First(); e; e = e->Next()) {
        ++points;
        // A figure starts at the first element, at a move, or right after a closing element. Move
        // A, line B, closing line C, line D makes two figures, starting at points 0 and 3.
        if (!e->Prev() || e->Code() == ELEMENT_MOVETO || e->Prev()->IsClosing())
            ++figures;
    }
    const bool z = source.IsZAware(), m = source.IsMAware();
    // Arrays that belong to the caller cannot grow and come without Z or M room, so these cases
    // are refused before Clear and the old content survives.
    if (!m_bOwnsArrays && (z || m))
        return E_OUTOFMEMORY;
    if (points > m_PointCapacity && !m_bOwnsArrays)
        return E_OUTOFMEMORY;
    if (figures > m_FigureCapacity && !m_bOwnsArrays)
        return E_OUTOFMEMORY;
    Clear(false);
    // The aware bits are left out because AddZs and AddMs return at once when they are already
    // set, without sizing their arrays.
    m_Flags = source.GetFlags() & ~PathFlags::kCodes & ~(PathFlags::kZAware | PathFlags::kMAware);
    if (z && FAILED(AddZs(false, 0.0)))
        return E_OUTOFMEMORY;
    if (m && FAILED(AddMs(false, 0.0)))
        return E_OUTOFMEMORY;
    // Comes after AddZs and AddMs so that the Z and M arrays grow to the new point count too.
    if (!EnsurePoints(points) || !EnsureFigures(figures)) {
        Clear(false);
        return E_OUTOFMEMORY;
    }
    for (const PathElement* e = source.First(); e; e = e->Next()) {
        if (!e->Prev() || e->Code() == ELEMENT_MOVETO || e->Prev()->IsClosing()) {
            m_pStarts[m_FigureCount] = m_PointCount;
            m_pClosed[m_FigureCount] = 0;
            ++m_FigureCount;
        }
        m_pPoints[m_PointCount] = e->Point();
        if (z)
            m_Z[m_PointCount] = e->z;
        if (m)
            m_M[m_PointCount] = e->m;
        ++m_PointCount;
        // Closing is a mark on a figure's last element in the source but a flag per figure here.
        // The count is already advanced, so the current figure is at index count - 1.
        if (e->IsClosing())
            m_pClosed[m_FigureCount - 1] = 1;
    }
    RecountCodes();
    if (source.GetBoundsState() == BoundsState::CallerSet) {
        DRect cached;
        source.GetBounds(cached);
        SetCachedBounds(cached);
    } else {
        Changed();
    }
    return S_OK;
}

HRESULT LinearPath::CopyTo(SimplePath& target) const noexcept
{
    target.Clear();
    target.AddPath(*this, nullptr);
    // A copy that ran out of memory is emptied, so the target does not end up with part of the
    // figures.
    if (target.NotEnoughMemory()) {
        target.Clear();
        return E_OUTOFMEMORY;
    }
    target.SetFlags(m_Flags);
    if (m_BoundsState == BoundsState::CallerSet)
        target.SetCachedBounds(m_CachedBounds);
    return S_OK;
}

// Copies content and state, including a caller-set box. For a store with caller-owned arrays, what
// cannot fit is refused before anything is cleared; a later allocation failure leaves this store
// empty.
HRESULT LinearPath::CopyFrom(const LinearPath& source) noexcept
{
    if (&source == this)
        return S_OK;
    if (!m_bOwnsArrays
        && (source.m_PointCount > m_PointCapacity || source.m_FigureCount > m_FigureCapacity || source.IsZAware()
            || source.IsMAware()))
        return E_OUTOFMEMORY;
    Clear(false);
    // Awareness is switched on by AddZs and AddMs below, which do nothing if the bits are already
    // present.
    m_Flags = source.m_Flags & ~(PathFlags::kZAware | PathFlags::kMAware);
    if ((source.IsZAware() && FAILED(AddZs(false, 0.0))) || (source.IsMAware() && FAILED(AddMs(false, 0.0)))
        || !EnsurePoints(source.m_PointCount) || !EnsureFigures(source.m_FigureCount)) {
        Clear(false);
        return E_OUTOFMEMORY;
    }
    std::copy(source.m_pPoints, source.m_pPoints + source.m_PointCount, m_pPoints);
    std::copy(source.m_pStarts, source.m_pStarts + source.m_FigureCount, m_pStarts);
    std::copy(source.m_pClosed, source.m_pClosed + source.m_FigureCount, m_pClosed);
    if (source.IsZAware())
        std::copy(source.m_Z.Data(), source.m_Z.Data() + source.m_PointCount, m_Z.Data());
    if (source.IsMAware())
        std::copy(source.m_M.Data(), source.m_M.Data() + source.m_PointCount, m_M.Data());
    // The counts are set after the arrays are filled, and the growth above ran with both at zero,
    // so no old elements had to be carried over.
    m_PointCount = source.m_PointCount;
    m_FigureCount = source.m_FigureCount;
    m_BoundsState = source.m_BoundsState;
    m_CachedBounds = source.m_CachedBounds;
    return S_OK;
}

// Appends the figures of source, which may be this very store. Awareness follows the target: a
// target with Z gets 0 where source has none, and Z that the target does not keep is dropped. M
// works the same way.
HRESULT LinearPath::AddPath(const LinearPath& source) noexcept
{
    const std::uint32_t figures = source.m_FigureCount, points = source.m_PointCount;
    if (figures == 0)
        return S_OK;
    if (!EnsurePoints(static_cast<std::uint64_t>(m_PointCount) + points)
        || !EnsureFigures(static_cast<std::uint64_t>(m_FigureCount) + figures))
        return E_OUTOFMEMORY;
    // source may be this store: its arrays may have moved, and its counts are
    // the ones taken above.
    const std::uint32_t base = m_PointCount;
    // The copy goes to slots from base onwards, past everything it reads, so appending a store to
    // itself cannot overwrite its own input.
    for (std::uint32_t i = 0; i < points; ++i) {
        m_pPoints[base + i] = source.m_pPoints[i];
        if (IsZAware())
            m_Z[base + i] = source.IsZAware() ? source.m_Z[i] : 0.0;
        if (IsMAware())
            m_M[base + i] = source.IsMAware() ? source.m_M[i] : 0.0;
    }
    for (std::uint32_t f = 0; f < figures; ++f) {
        // Starts are indices into the whole point array and have to be shifted. Adding starts 0
        // and 3 to a store of 5 points gives 5 and 8.
        m_pStarts[m_FigureCount + f] = base + source.m_pStarts[f];
        m_pClosed[m_FigureCount + f] = source.m_pClosed[f];
    }
    m_PointCount += points;
    m_FigureCount += figures;
    m_Flags &= ~PathFlags::kShapeBits;
    RecountCodes();
    Changed();
    return S_OK;
}

HRESULT LinearPath::Swap(LinearPath& other) noexcept
{
    if (&other == this)
        return S_OK;
    // Caller-owned arrays are tied to their object, so an exchange needs owned storage on both
    // sides.
    if (!m_bOwnsArrays || !other.m_bOwnsArrays)
        return E_FAIL;
    // Moves carry the counted elements: inline ones would be lost otherwise.
    for (LinearPath* p : {this, &other}) {
        p->m_OwnPoints.AdoptSize(p->m_PointCount);
        p->m_OwnStarts.AdoptSize(p->m_FigureCount);
        p->m_OwnClosed.AdoptSize(p->m_FigureCount);
    }
    std::swap(m_OwnPoints, other.m_OwnPoints);
    std::swap(m_OwnStarts, other.m_OwnStarts);
    std::swap(m_OwnClosed, other.m_OwnClosed);
    std::swap(m_Z, other.m_Z);
    std::swap(m_M, other.m_M);
    std::swap(m_PointCount, other.m_PointCount);
    std::swap(m_FigureCount, other.m_FigureCount);
    std::swap(m_Flags, other.m_Flags);
    std::swap(m_BoundsState, other.m_BoundsState);
    std::swap(m_CachedBounds, other.m_CachedBounds);
    for (LinearPath* p : {this, &other}) {
        // The raw pointers are read again instead of being swapped, because inline storage lives
        // inside each object and a swapped pointer would lead into the other one.
        p->m_pPoints = p->m_OwnPoints.Data();
        p->m_pStarts = p->m_OwnStarts.Data();
        p->m_pClosed = p->m_OwnClosed.Data();
        p->m_PointCapacity
            = static_cast<std::uint32_t>(std::min<std::uint64_t>(p->m_OwnPoints.Capacity(), UINT32_MAX - 1));
        p->m_FigureCapacity = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::min(p->m_OwnStarts.Capacity(), p->m_OwnClosed.Capacity()), UINT32_MAX - 1));
    }
    return S_OK;
}

namespace {

// Walks the figures of a polyline store mapped and filtered, handing each kept
// figure to sink(points, count, closed).
template <typename Sink>
HRESULT FilterFigures(
    const LinearPath& path, const Transformation2D& transform, double tolerance, bool keepLast, Sink&& sink)
{
    // One buffer serves all figures and is emptied for each, so the sink must use or copy the
    // points before it returns.
    FastArray<DPoint, 256> kept;
    // A negative, zero, infinite or NaN tolerance becomes 0, which still drops points that
    // coincide exactly.
    const double limit = std::isfinite(tolerance) && tolerance > 0.0 ? tolerance : 0.0;
    for (std::uint32_t f = 0; f < path.FigureCount(); ++f) {
        const std::uint32_t first = path.FigureStart(f), n = path.GetFigurePointCount(f);
        kept.Clear();
        for (std::uint32_t i = 0; i < n; ++i) {
            const DPoint p = transform.Apply(path.Points()[first + i]);
            const bool last = i + 1 == n;
            // The distance is taken to the last kept point, not to the previous input point, so
            // small steps add up. With a limit of 1, x values 0, 0.6 and 1.2 keep 0 and 1.2.
            if (kept.Size() > 0 && Distance(p, kept.Back()) <= limit) {
                // With keepLast a figure's final point replaces its close neighbour instead of
                // being dropped: 0, 5, 5.5 with limit 1 gives 0, 5.5 rather than 0, 5.
                if (!(last && keepLast))
                    continue;
                kept.Back() = p;
                continue;
            }
            if (!kept.PushBack(p))
                return E_OUTOFMEMORY;
        }
        const bool closed = path.IsFigureClosed(f);
        // In a closed figure an end that meets the start is redundant, since the closing edge
        // returns there anyway. keepLast retains it, and a single point is not removed.
        if (closed && kept.Size() > 1 && Distance(kept.Back(), kept[0]) <= limit && !keepLast)
            kept.PopBack();
        if (kept.Size() > 0) {
            const HRESULT hr = sink(kept.Data(), static_cast<std::uint32_t>(kept.Size()), closed);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

} // namespace

// Fills out with mapped and thinned figures. Clearing out first also removes its Z and M
// awareness, so the result holds plain points. If out cannot take them all it is left empty.
HRESULT LinearPath::TransformAndFilterClosePoints(
    const Transformation2D& transform, double tolerance, bool keepLast, LinearPath& out) const noexcept
{
    // Clearing out would destroy the input before it is read.
    if (&out == this)
        return E_INVALIDARG;
    out.Clear(false);
    const HRESULT hr = FilterFigures(*this, transform, tolerance, keepLast,
        [&out](const DPoint* p, std::uint32_t n, bool closed) { return out.AddFigure(p, n, closed); });
    if (FAILED(hr))
        out.Clear(false);
    return hr;
}

// Same filter, written as path elements: each figure becomes a move, then lines, then a close if
// it was closed.
HRESULT LinearPath::TransformAndFilterClosePoints(
    const Transformation2D& transform, double tolerance, bool keepLast, SimplePath& out) const noexcept
{
    out.Clear();
    const HRESULT hr
        = FilterFigures(*this, transform, tolerance, keepLast, [&out](const DPoint* p, std::uint32_t n, bool closed) {
              out.AddElement(ELEMENT_MOVETO, p[0]);
              for (std::uint32_t i = 1; i < n; ++i)
                  out.AddElement(ELEMENT_LINETO, p[i]);
              if (closed)
                  out.CloseFigure();
              // Single additions are not checked; memory is tested once per figure, which stops
              // the walk at the first figure that failed.
              return out.NotEnoughMemory() ? E_OUTOFMEMORY : S_OK;
          });
    if (FAILED(hr))
        out.Clear();
    return hr;
}

} // namespace Kestrum
