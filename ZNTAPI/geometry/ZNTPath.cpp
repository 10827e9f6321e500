// The path object: its two forms, the shared geometry slots, cloning and the
// cancel-tracker holder.
#include "geometry/ZNTPath.h"

#include "geometry/PathStructure.h"

namespace ZNT {

using Kestrum::DPoint;
using Kestrum::DRect;
namespace PathFlags = Kestrum::PathFlags;

HRESULT ZNTPath::Create(GeometryEngine& engine, IZNTPath** path) noexcept
{
    return CreateInEngineStorage<ZNTPath>(engine, GeometryKind::Path, path);
}

// A destroying delete: the delete expression does not run the destructor itself, so
// DestroyInEngineStorage has to end the object before it gives the storage back. The kind passed
// here must stay the one that Create allocates under.
void ZNTPath::operator delete(ZNTPath* object, std::destroying_delete_t) noexcept
{
    DestroyInEngineStorage(object, GeometryKind::Path);
}

// The cast gives null for a null argument as well as for a foreign implementation. Callers that
// treat the two differently, as CopyFrom does, must test for null first.
ZNTPath* ZNTPath::FromInterface(IZNTPath* path) noexcept
{
    return dynamic_cast<ZNTPath*>(path);
}

// A new path starts in curve form. Its elements come from the engine's allocator, and Swap later
// compares allocators to decide whether elements may be relinked.
ZNTPath::ZNTPath(GeometryEngine& engine) noexcept
    : GeometryObject(engine, GeometryKind::Path, CLSID_ZNTPath)
    , m_SimplePath(engine.ElementAllocator())
{ }

ZNTPath::~ZNTPath()
{
    // The store's tracker calls back into this object; it goes first.
    m_SimplePath.SetCancelTracker(nullptr);
}

// ---- Forms ---------------------------------------------------------------------

HRESULT ZNTPath::SwitchRepresentation(bool toLinear) noexcept
{
    // Asking for the current form succeeds without touching either store or the pending start.
    if (toLinear == m_bLinear)
        return S_OK;
    // The GID stays with the curve store even while the polyline store is active. It is read
    // before either branch clears or refills that store and is put back afterwards.
    const double gid = m_SimplePath.GetGID();
    if (toLinear) {
        // Refused before anything changes, so a path with curves keeps its form and its contents.
        if (m_SimplePath.HasCurves())
            return E_FAIL;
        RETURN_IF_FAILED(m_LinearPath.AssignSimplePath(m_SimplePath));
        m_SimplePath.Clear();
        m_SimplePath.AddGID(gid);
        // The flag flips only after the polyline store has been filled. If that assignment fails,
        // the curve store is still intact and still the active one.
        m_bLinear = true;
        return S_OK;
    }
    const HRESULT hr = m_LinearPath.CopyTo(m_SimplePath);
    if (FAILED(hr)) {
        // Drops whatever a failed copy left behind, because the inactive store must stay empty.
        // The path remains linear with its polyline store unchanged.
        m_SimplePath.Clear();
        m_SimplePath.AddGID(gid);
        return hr;
    }
    m_SimplePath.AddGID(gid);
    m_bLinear = false;
    m_LinearPath.Clear(true);
    // The next segment therefore emits a move-to at the recorded start instead of continuing the
    // last converted figure.
    m_bStartPending = true;
    return S_OK;
}

HRESULT ZNTPath::get_Representation(tovuZNTPathRepresentation* representation)
{
    RETURN_IF_NULL(representation);
    *representation = m_bLinear ? tovuZNTPathRepresentationLinear : tovuZNTPathRepresentationSimple;
    return S_OK;
}

HRESULT ZNTPath::put_Representation(tovuZNTPathRepresentation representation)
{
    const std::scoped_lock lock(Mutex());
    // Any value other than Linear selects the curve form; unknown values are not rejected.
    return SwitchRepresentation(representation == tovuZNTPathRepresentationLinear);
}

bool ZNTPath::IsEmptyInt() const noexcept
{
    return m_bLinear ? m_LinearPath.IsEmpty() : m_SimplePath.IsEmpty();
}

// Clears the active store only and leaves the form alone, so an emptied polyline path is still a
// polyline path.
void ZNTPath::ClearStores() noexcept
{
    if (m_bLinear)
        m_LinearPath.Clear();
    else
        m_SimplePath.Clear();
}

// ---- Shared geometry slots -----------------------------------------------------

HRESULT ZNTPath::get_GeometryType(tovuZNTGeometryType* type)
{
    RETURN_IF_NULL(type);
    *type = tovuZNTGeometryTypePath;
    return S_OK;
}

HRESULT ZNTPath::IsEmpty(VARIANT_BOOL* empty)
{
    return Answer(IsEmptyInt(), empty);
}

HRESULT ZNTPath::SetEmpty()
{
    const std::scoped_lock lock(Mutex());
    ClearStores();
    return S_OK;
}

HRESULT ZNTPath::Transform(const Kestrum::Transformation2D* transform)
{
    RETURN_IF_NULL(transform);
    if (m_bLinear)
        m_LinearPath.Transform(*transform);
    else
        m_SimplePath.Transform(*transform);
    return S_OK;
}

HRESULT ZNTPath::QueryBounds(DRect* rect)
{
    RETURN_IF_NULL(rect);
    if (m_bLinear)
        m_LinearPath.GetBounds(*rect);
    else
        m_SimplePath.GetBounds(*rect);
    return S_OK;
}

HRESULT ZNTPath::QueryBoundsQuick(DRect* rect)
{
    RETURN_IF_NULL(rect);
    if (m_bLinear)
        m_LinearPath.GetBounds(*rect);
    else
        m_SimplePath.QuickGetBounds(*rect);
    return S_OK;
}

HRESULT ZNTPath::QueryTransformedBounds(const Kestrum::Transformation2D* transform, DRect* rect)
{
    return QueryTransformedBoundsImpl(transform, rect, false);
}

HRESULT ZNTPath::QueryTransformedBoundsQuick(const Kestrum::Transformation2D* transform, DRect* rect)
{
    return QueryTransformedBoundsImpl(transform, rect, true);
}

// Shared by the exact and the quick query. The result is set empty first, so an empty path answers
// S_OK with an empty rectangle. In polyline form both queries use the same store call, since
// straight segments have no curve extremes to look for.
HRESULT ZNTPath::QueryTransformedBoundsImpl(const Kestrum::Transformation2D* transform, DRect* rect, bool quick)
{
    RETURN_IF_NULL(transform);
    RETURN_IF_NULL(rect);
    rect->SetEmpty();
    if (IsEmptyInt())
        return S_OK;
    // With next to no rotation or shear, the box of the transformed path is the transformed box,
    // so the plain bounds are enough. For a = d = 1 the left side is about 3.6e-15: b = c = 1e-8
    // gives 2e-16 and takes this shortcut, while b = c = 1e-7 gives 2e-14 and does not. A quarter
    // turn has a = d = 0, which makes the left side zero, so it takes the general route.
    const auto& t = *transform;
    // 2^-49: below this the off-diagonal entries cannot move a bound.
    if ((t.a * t.a + t.d * t.d) * 1.7763568394002505e-15 > t.b * t.b + t.c * t.c) {
        DRect bounds;
        if (quick)
            QueryBoundsQuick(&bounds);
        else
            QueryBounds(&bounds);
        t.TransformRect(bounds);
        *rect = bounds;
        return S_OK;
    }
    if (m_bLinear)
        return m_LinearPath.QueryTransformedBoundsQuick(t, *rect);
    // The exact calculation is needed only when curves are present; a curve store holding just
    // lines shares the quick call.
    if (!quick && m_SimplePath.HasCurves())
        return m_SimplePath.QueryTransformedBounds(t, *rect);
    return m_SimplePath.QueryTransformedBoundsQuick(t, *rect);
}

// The rectangle goes to the active store without being compared with the figures, so the caller
// must pass bounds that match them.
HRESULT ZNTPath::SetCachedBounds(const DRect* rect)
{
    RETURN_IF_NULL(rect);
    if (m_bLinear)
        m_LinearPath.SetCachedBounds(*rect);
    else
        m_SimplePath.SetCachedBounds(*rect);
    return S_OK;
}

HRESULT ZNTPath::CloneGeometry(IZNTGeometry** copy)
{
    RETURN_IF_NULL(copy);
    *copy = nullptr;
    // The typed local selects the IZNTPath overload of Clone and converts the pointer to the base
    // interface. The clone's one reference passes on to the caller.
    IZNTPath* path = nullptr;
    RETURN_IF_FAILED(Clone(&path));
    *copy = path;
    return S_OK;
}

HRESULT ZNTPath::get_ZAware(VARIANT_BOOL* aware)
{
    return Answer((ActiveFlags() & PathFlags::kZAware) != 0, aware);
}

HRESULT ZNTPath::get_MAware(VARIANT_BOOL* aware)
{
    return Answer((ActiveFlags() & PathFlags::kMAware) != 0, aware);
}

HRESULT ZNTPath::AddZs()
{
    const std::scoped_lock lock(Mutex());
    if (m_bLinear)
        m_LinearPath.AddZs(true, 0.0);
    else
        m_SimplePath.AddZs(true, 0.0);
    return S_OK;
}

HRESULT ZNTPath::DropZs()
{
    const std::scoped_lock lock(Mutex());
    if (m_bLinear)
        m_LinearPath.DropZs();
    else
        m_SimplePath.DropZs();
    return S_OK;
}

HRESULT ZNTPath::AddMs()
{
    const std::scoped_lock lock(Mutex());
    if (m_bLinear)
        m_LinearPath.AddMs(true, 0.0);
    else
        m_SimplePath.AddMs(true, 0.0);
    return S_OK;
}

HRESULT ZNTPath::DropMs()
{
    const std::scoped_lock lock(Mutex());
    if (m_bLinear)
        m_LinearPath.DropMs();
    else
        m_SimplePath.DropMs();
    return S_OK;
}

// ---- Flags ---------------------------------------------------------------------

HRESULT ZNTPath::put_FillRuleFlag(ULONG value)
{
    // Only the fill-rule bit: any other bit could claim awareness without arrays.
    const std::uint32_t flags = (ActiveFlags() & ~PathFlags::kNonZeroWinding) | (value & PathFlags::kNonZeroWinding);
    if (m_bLinear)
        m_LinearPath.SetFlags(flags);
    else
        m_SimplePath.SetFlags(flags);
    return S_OK;
}

HRESULT ZNTPath::get_FillRuleFlag(ULONG* value)
{
    RETURN_IF_NULL(value);
    *value = ActiveFlags() & PathFlags::kNonZeroWinding;
    return S_OK;
}

// The pointer is borrowed: no reference is added, so it is good only while the caller keeps the
// path alive by other means.
HRESULT ZNTPath::GetPathObject(ZNTPath** path)
{
    RETURN_IF_NULL(path);
    *path = this;
    return S_OK;
}

HRESULT ZNTPath::put_Immutable(VARIANT_BOOL immutable)
{
    // Any nonzero value counts as true, not just VARIANT_TRUE. Turning the flag off marks the path
    // dirty even if it was already off; turning it on leaves the dirty state as it was.
    m_bImmutable = immutable != VARIANT_FALSE;
    if (!m_bImmutable)
        m_bDirty = true;
    return S_OK;
}

HRESULT ZNTPath::get_Immutable(VARIANT_BOOL* immutable)
{
    return Answer(m_bImmutable, immutable);
}

// Hands out the store whichever form is active. A caller must check the representation first,
// because in polyline form the figures are not in here. The pointer refers to a member and lives
// no longer than the path.
HRESULT ZNTPath::GetSimplePath(Kestrum::SimplePath** store)
{
    RETURN_IF_NULL(store);
    *store = &m_SimplePath;
    return S_OK;
}

HRESULT ZNTPath::GetLinearPath(Kestrum::LinearPath** store)
{
    RETURN_IF_NULL(store);
    *store = &m_LinearPath;
    return S_OK;
}

// ---- Copies --------------------------------------------------------------------

HRESULT ZNTPath::CopyFrom(IZNTPath* source)
{
    if (!source)
        return SetEmpty();
    ZNTPath* other = FromInterface(source);
    RETURN_HR_IF(E_INVALIDARG, !other);
    // Must come before the clearing below, which would otherwise wipe the source together with the
    // target.
    if (other == this)
        return S_OK;
    m_ptStart = other->m_ptStart;
    m_dStartZ = other->m_dStartZ;
    m_dStartM = other->m_dStartM;
    m_bStartPending = other->m_bStartPending;
    const std::scoped_lock lock(Mutex());
    // A curve source forces the target into curve form, since the polyline store cannot hold
    // curves. A polyline source leaves the target's form alone: a linear target copies store to
    // store, and a curve target receives the lines as curve-store elements.
    if (!other->m_bLinear) {
        if (m_bLinear) {
            m_LinearPath.Clear(true);
            m_bLinear = false;
        }
        m_SimplePath.Clear();
        other->m_SimplePath.CopyTo(m_SimplePath);
        // Running out of memory during the copy is read from the target store's own state
        // afterwards.
        return m_SimplePath.NotEnoughMemory() ? E_OUTOFMEMORY : S_OK;
    }
    if (m_bLinear)
        return m_LinearPath.CopyFrom(other->m_LinearPath);
    return other->m_LinearPath.CopyTo(m_SimplePath);
}

HRESULT ZNTPath::Clone(IZNTPath** copy)
{
    RETURN_IF_NULL(copy);
    *copy = nullptr;
    Kw::ComPtr<IZNTPath> path;
    RETURN_IF_FAILED(Engine().CreatePath(path.Put()));
    // A new path is in curve form and CopyFrom would leave it so for a polyline source. Switching
    // the still empty path first makes the clone keep the compact form.
    if (m_bLinear)
        RETURN_IF_FAILED(path->put_Representation(tovuZNTPathRepresentationLinear));
    const HRESULT hr = path->CopyFrom(this);
    if (FAILED(hr)) {
        const std::scoped_lock lock(Mutex());
        path.Reset();
        return hr;
    }
    *copy = path.Detach();
    return S_OK;
}

HRESULT ZNTPath::Swap(IZNTPath* otherPath)
{
    RETURN_IF_NULL(otherPath);
    ZNTPath* other = FromInterface(otherPath);
    RETURN_HR_IF(E_INVALIDARG, !other);
    if (other == this)
        return S_OK;
    // Exchange by value through a temporary: with contents A here and B there, the clone takes A,
    // this path takes B, and the other path takes A from the clone. CopyFrom takes the lock itself
    // on each call.
    if (!IsCompatibleWith(otherPath)) {
        Kw::ComPtr<IZNTPath> clone;
        RETURN_IF_FAILED(Clone(clone.Put()));
        HRESULT hr = CopyFrom(otherPath);
        if (SUCCEEDED(hr))
            hr = other->CopyFrom(clone.Get());
        const std::scoped_lock lock(Mutex());
        clone.Reset();
        return hr;
    }
    const std::scoped_lock lock(Mutex());
    if (m_bLinear && other->m_bLinear) {
        // Through copies: the polyline store's own Swap mixes up figure starts and
        // closed flags of stores with several figures.
        Kestrum::LinearPath held;
        RETURN_IF_FAILED(held.CopyFrom(m_LinearPath));
        RETURN_IF_FAILED(m_LinearPath.CopyFrom(other->m_LinearPath));
        return other->m_LinearPath.CopyFrom(held);
    }
    // Reached when at least one path is in curve form. Both are brought to it, so swapping a
    // polyline path with a curve path leaves both in curve form.
    RETURN_IF_FAILED(SwitchRepresentation(false));
    RETURN_IF_FAILED(other->SwitchRepresentation(false));
    Kestrum::SimplePath& mine = m_SimplePath;
    Kestrum::SimplePath& theirs = other->m_SimplePath;
    Kestrum::SimplePath held(mine.ForceGetPathElementAllocatorPtr());
    // With one shared allocator the element lists just change owners, with no copying. The
    // temporary was built on this path's allocator so that it can take part, and each move empties
    // its source, ready for the next.
    if (mine.ForceGetPathElementAllocatorPtr() == theirs.ForceGetPathElementAllocatorPtr()) {
        held.MoveAndClear(mine);
        mine.MoveAndClear(theirs);
        theirs.MoveAndClear(held);
        return S_OK;
    }
    // Different heaps: elements are copied, never relinked across them.
    mine.CopyTo(held);
    mine.Clear();
    theirs.CopyTo(mine);
    theirs.Clear();
    held.CopyTo(theirs);
    const bool outOfMemory = held.NotEnoughMemory() || mine.NotEnoughMemory() || theirs.NotEnoughMemory();
    return outOfMemory ? E_OUTOFMEMORY : S_OK;
}

// ---- IClone --------------------------------------------------------------------

HRESULT ZNTPath::Clone(IClone** copy)
{
    RETURN_IF_NULL(copy);
    *copy = nullptr;
    Kw::ComPtr<IZNTPath> path;
    RETURN_IF_FAILED(Clone(path.Put()));
    // The query adds the caller's reference, and the local pointer then drops its own, leaving the
    // clone with exactly one.
    return path->QueryInterface(copy);
}

HRESULT ZNTPath::Assign(IClone* source)
{
    auto path = Kw::QueryAs<IZNTPath>(source);
    // An object that is no path fails here, so it never reaches CopyFrom as null, which would
    // empty this path.
    RETURN_HR_IF(E_FAIL, !path);
    return CopyFrom(path.Get());
}

HRESULT ZNTPath::IsEqual(IClone* other, VARIANT_BOOL* equal)
{
    auto path = Kw::QueryAs<IZNTPath>(other);
    return IsEqual(path.Get(), equal);
}

// Compares addresses, not contents: an equal clone answers false. The cast matters because the
// IClone base can sit at a different address from the object itself.
HRESULT ZNTPath::IsIdentical(IClone* other, VARIANT_BOOL* identical)
{
    return Answer(other == static_cast<IClone*>(this), identical);
}

// ---- Cancel tracker ------------------------------------------------------------

bool ZNTPath::IsCanceledByHolder() noexcept
{
    return m_CancelHolder.IsCanceled();
}

// The holder keeps the caller's tracker, while the curve store gets a wrapper whose callback asks
// the holder. The wrapper carries a bare pointer to this path, without a reference, which is why
// the destructor detaches it. A null tracker leaves the wrapper null and so detaches the previous
// one.
HRESULT ZNTPath::putref_CancelTracker(ICancelTracker* tracker)
{
    m_CancelHolder.SetCancelTracker(tracker);
    Kestrum::CancelTracker* wrapped = nullptr;
    if (tracker)
        wrapped = Kestrum::CancelTracker::Create(
            [](void* context) { return static_cast<ZNTPath*>(context)->IsCanceledByHolder(); }, this);
    m_SimplePath.SetCancelTracker(wrapped);
    // Gives up the reference from Create; from here on the wrapper lives by the store's hold on
    // it.
    if (wrapped)
        wrapped->Release();
    return S_OK;
}

HRESULT ZNTPath::get_CancelTracker(ICancelTracker** tracker)
{
    return m_CancelHolder.GetCancelTrackerRef().CopyTo(tracker);
}

} // namespace ZNT
