// The path's geometry algorithms: flattening, widening, simplification, boolean
// combination and clipping, and the multipath's combination. The path checks form and arguments, takes
// the engine's mutex, prepares a work store and a cancel tracker, runs the geometry
// library and moves the result into place.
#include "geometry/ZNTMultiPath.h"
#include "geometry/ZNTPath.h"

#include <Kestrum/Algorithms.h>
#include <ZNTCanvas.h>

#include <cmath>
#include <memory>
#include <vector>

namespace ZNT {

using Kestrum::DPoint;
using Kestrum::DRect;
namespace PathFlags = Kestrum::PathFlags;

namespace {

// The tracker a long operation polls: the caller's, wrapped for the geometry
// library, or else the one installed in the path's store (which may be none).
class OperationTracker
{
public:
    OperationTracker() = default;
    // The object owns one reference, so a copy would release it a second time.
    OperationTracker(const OperationTracker&) = delete;
    OperationTracker& operator=(const OperationTracker&) = delete;
    ~OperationTracker()
    {
        if (m_pTracker)
            m_pTracker->Release();
    }

    // Leaves exactly one reference to release, whether the tracker was created here or borrowed
    // from the store. Call it once per object: a second call would overwrite the pointer without
    // releasing the first tracker. The caller's interface goes in as a bare context pointer
    // without a reference, so it has to outlive this object.
    HRESULT Prepare(ICancelTracker* caller, const Kestrum::SimplePath& store) noexcept
    {
        if (caller) {
            m_pTracker = Kestrum::CancelTracker::Create(
                [](void* context) {
                    VARIANT_BOOL canceled = VARIANT_FALSE;
                    // A failing IsCanceled counts as not canceled, so a tracker that cannot answer
                    // does not stop the operation.
                    return SUCCEEDED(static_cast<ICancelTracker*>(context)->IsCanceled(&canceled))
                        && canceled != VARIANT_FALSE;
                },
                caller);
            return m_pTracker ? S_OK : E_OUTOFMEMORY;
        }
        m_pTracker = store.GetCancelTracker();
        // Balances the Release in the destructor, so the store keeps its own reference.
        if (m_pTracker)
            m_pTracker->AddRef();
        return S_OK;
    }

    // The object's own holder, asked through the given callback.
    HRESULT PrepareOwn(Kestrum::CancelTracker::Callback callback, void* context) noexcept
    {
        // The context is kept as a plain pointer, so it must outlive the tracker, as in Prepare.
        m_pTracker = Kestrum::CancelTracker::Create(callback, context);
        return m_pTracker ? S_OK : E_OUTOFMEMORY;
    }

    // May be null after a successful Prepare, when neither the caller nor the store has a tracker.
    Kestrum::CancelTracker* Get() const noexcept { return m_pTracker; }

private:
    Kestrum::CancelTracker* m_pTracker = nullptr;
};

} // namespace

HRESULT ZNTPath::FlattenPath(double tolerance, VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    // NaN needs its own test, because every ordered comparison with it is false and it would pass
    // both this range check and the one for 0.
    RETURN_HR_IF(ZNT_E_VALUE_OUT_OF_RANGE, tolerance < 0.0 || std::isnan(tolerance));
    // 0 answers E_OUTOFMEMORY, not an argument error: callers have always seen that.
    RETURN_HR_IF(E_OUTOFMEMORY, tolerance == 0.0);
    const std::scoped_lock lock(Mutex());
    const HRESULT hr
        = m_SimplePath.FlattenPath(tolerance, flag1 != VARIANT_FALSE, flag2 != VARIANT_FALSE, flag3 != VARIANT_FALSE);
    // The shape bits survive only while the store is still flagged as a single polygon.
    if (!(m_SimplePath.GetFlags() & PathFlags::kSinglePolygon))
        m_SimplePath.ClearShapeBits();
    return hr;
}

// Reads the stroke completely before touching the path, so a property that fails leaves the path
// as it was. The tolerance is not checked here; in curve form FlattenPath does that within Widen.
HRESULT ZNTPath::WidenPath(IZNTStroke* stroke, double tolerance)
{
    RETURN_IF_NULL(stroke);
    double width = 0;
    tovuZNTCaps caps{};
    tovuZNTJoins joins{};
    float miterLimit = 0;
    RETURN_IF_FAILED(stroke->get_Width(&width));
    RETURN_IF_FAILED(stroke->get_Caps(&caps));
    RETURN_IF_FAILED(stroke->get_Joins(&joins));
    RETURN_IF_FAILED(stroke->get_MiterLimit(&miterLimit));
    // Caps and joins share one flags word, each shifted to its own place; Widen receives that word
    // again as penFlags.
    Kestrum::TPenDescriptor pen(static_cast<std::uint32_t>(caps) << Kestrum::TPenDescriptor::kCapShift,
        static_cast<std::uint32_t>(joins) << Kestrum::TPenDescriptor::kJoinShift, width);
    pen.miterLimit = miterLimit;
    return Widen(pen, pen.flags, tolerance);
}

HRESULT ZNTPath::WidenPathEx(double width, tovuZNTCaps caps, tovuZNTJoins joins, float miterLimit, double tolerance)
{
    // Written as negated comparisons so that NaN is refused too: !(NaN > 0.0) is true. A miter
    // limit of 0 passes, a width or tolerance of 0 does not.
    RETURN_HR_IF(E_INVALIDARG, !(miterLimit >= 0.0f) || !(tolerance > 0.0) || !(width > 0.0));
    Kestrum::TPenDescriptor pen(static_cast<std::uint32_t>(caps) << Kestrum::TPenDescriptor::kCapShift,
        static_cast<std::uint32_t>(joins) << Kestrum::TPenDescriptor::kJoinShift, width);
    pen.miterLimit = miterLimit;
    return Widen(pen, pen.flags, tolerance);
}

// Builds the outline in a work store and moves it in only on success. The result is in curve form,
// whichever form the path had before.
HRESULT ZNTPath::Widen(const Kestrum::TPenDescriptor& pen, std::uint32_t penFlags, double tolerance)
{
    const std::scoped_lock lock(Mutex());
    Kestrum::SimplePath work(m_SimplePath.ForceGetPathElementAllocatorPtr());
    if (m_bLinear) {
        if (!Kestrum::WidenPath(m_LinearPath, pen, penFlags, tolerance, work))
            return ZNT_E_GEOMETRY_OPERATION_FAILED;
        // The old points go, the outline moves in and then the form flag changes, all under the
        // mutex, so that flag and filled store agree when it is released.
        m_LinearPath.Clear(true);
        m_SimplePath.MoveAndClear(work);
        m_bLinear = false;
        return S_OK;
    }
    // Flattens the path's own store, so if the widening below fails the path stays flattened.
    // FlattenPath takes the same mutex again while it is held here, which requires one that its
    // owner may lock repeatedly.
    RETURN_IF_FAILED(FlattenPath(tolerance, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE));
    if (!Kestrum::WidenPath(m_SimplePath, pen, penFlags, tolerance, work))
        return ZNT_E_GEOMETRY_OPERATION_FAILED;
    m_SimplePath.MoveAndClear(work);
    return S_OK;
}

// Two shortcuts leave early for stores whose flags say the work is done. Otherwise open figures
// are closed, the library simplifies into a work store and the reversed result replaces the path.
HRESULT ZNTPath::Simplify(
    Kestrum::GeomAlgorithm algorithm, double tolerance, VARIANT_BOOL force, ICancelTracker* tracker)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    // Stores that already are what simplification makes need at most a turn.
    const std::uint32_t flags = m_SimplePath.GetFlags();
    const bool turned = (flags & PathFlags::kOrientationTurned) != 0;
    // force overrides this shortcut and leads to the full algorithm; it has no influence on the
    // one for reversed polygons below.
    if ((flags & PathFlags::kAlgorithmResult) && force == VARIANT_FALSE) {
        if (!turned)
            m_SimplePath.Reverse();
        return S_OK;
    }
    // AddPolygonImpl sets this flag for a reversed polygon that is alone in its store.
    if (flags & PathFlags::kReversedPolygon) {
        if (!turned)
            m_SimplePath.Reverse();
        return S_OK;
    }
    if (m_SimplePath.OpenFigureCount() != 0)
        CloseAllOpenFigures();

    const std::scoped_lock lock(Mutex());
    OperationTracker cancel;
    RETURN_IF_FAILED(cancel.Prepare(tracker, m_SimplePath));
    Kestrum::SimplePath work(m_SimplePath.ForceGetPathElementAllocatorPtr());
    // Reads the path and writes to the work store, so a negative result, a cancellation included,
    // leaves the path's elements in place.
    const int result = Kestrum::SimplifyPath(m_SimplePath, work, algorithm, tolerance, cancel.Get());
    if (result >= 0) {
        // The same turn that the shortcuts above give a store not yet flagged as turned.
        work.Reverse();
        m_SimplePath.MoveAndClear(work);
    }
    // Set on failure too: open figures were closed above, so the next segment has to begin a
    // figure of its own.
    m_bStartPending = true;
    return ZNTGeometryStatusFromResult(result);
}

// The operand is read from the other path's store where possible. The work store holds it only
// when the two paths are the same or the other one is linear; otherwise it stays empty.
HRESULT ZNTPath::Combine(IZNTPath* otherPath, Kestrum::GeometricCombineOp operation, ICancelTracker* tracker,
    Kestrum::GeomAlgorithm algorithm, double tolerance)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_IF_NULL(otherPath);
    ZNTPath* other = FromInterface(otherPath);
    RETURN_HR_IF(E_INVALIDARG, !other);
    const std::scoped_lock lock(Mutex());
    Kestrum::SimplePath work(m_SimplePath.ForceGetPathElementAllocatorPtr());
    Kestrum::SimplePath* operand = &other->m_SimplePath;
    if (other == this) {
        // A path combined with itself reads the operand from a copy.
        m_SimplePath.CopyTo(work);
        operand = &work;
    } else if (other->m_bLinear) {
        work.AddPath(other->m_LinearPath);
        operand = &work;
    }
    // Only a filled work store can report a shortage here, and it must be caught before an
    // incomplete operand is combined.
    if (work.NotEnoughMemory())
        return E_OUTOFMEMORY;
    if (m_SimplePath.OpenFigureCount() != 0)
        m_SimplePath.CloseAllOpenFigures();
    // For a different path in curve form this closes the figures in that path's own store, not in
    // a copy.
    if (operand->OpenFigureCount() != 0)
        operand->CloseAllOpenFigures();
    OperationTracker cancel;
    RETURN_IF_FAILED(cancel.Prepare(tracker, m_SimplePath));
    const int result = m_SimplePath.Combine(*operand, operation, algorithm, tolerance, cancel.Get());
    // Turned as in Simplify, so results of both operations have the same orientation.
    if (result >= 0)
        m_SimplePath.Reverse();
    return ZNTGeometryStatusFromResult(result);
}

// Works on straight segments only, so a path with curves has to be flattened first. Mode 1 passes
// true to the library; any other value passes false.
HRESULT ZNTPath::Clip(const DRect* rect, ULONG mode)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_IF_NULL(rect);
    RETURN_HR_IF(ZNT_E_PATH_HAS_CURVES, m_SimplePath.HasCurves());
    const std::scoped_lock lock(Mutex());
    return ZNTGeometryStatusFromResult(m_SimplePath.Clip(*rect, mode == 1));
}

// The output is cleared before the other checks, so on each failure after that the caller holds
// null. The pieces are gathered in a local multipath and handed over only when complete.
HRESULT ZNTPath::Dice(LONG maxVertices, ICancelTracker* tracker, IZNTMultiPath** pieces)
{
    RETURN_IF_NULL(pieces);
    *pieces = nullptr;
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_HR_IF(E_INVALIDARG, maxVertices < 0);
    RETURN_HR_IF(ZNT_E_PATH_HAS_CURVES, m_SimplePath.HasCurves());
    const std::scoped_lock lock(Mutex());
    Kestrum::SimplePath work(m_SimplePath.ForceGetPathElementAllocatorPtr());
    {
        // The inner scope releases the tracker once the dicing is over; building the pieces is not
        // cancelable.
        OperationTracker cancel;
        RETURN_IF_FAILED(cancel.Prepare(tracker, m_SimplePath));
        RETURN_IF_FAILED(ZNTGeometryStatusFromResult(Kestrum::DicePath(m_SimplePath, maxVertices, work, cancel.Get())));
    }
    Kw::ComPtr<IZNTMultiPath> multiPath;
    RETURN_IF_FAILED(Engine().CreateMultiPath(multiPath.Put()));
    // Every figure of the result becomes a path of its own.
    Kw::ComPtr<IZNTPath> piece;
    for (const Kestrum::PathElement* e = work.First(); e; e = e->Next()) {
        // A MOVETO ends the piece before it and begins the next. For M L L M L the second M
        // inserts the first piece, and the piece still open at the end is inserted after the loop.
        // The test for a null piece covers a result that does not start with a MOVETO.
        if (e->Code() == Kestrum::ELEMENT_MOVETO || !piece) {
            if (piece)
                RETURN_IF_FAILED(multiPath->InsertPath(-1, piece.Get()));
            RETURN_IF_FAILED(Engine().CreatePath(piece.Put()));
        }
        Kestrum::SimplePath& store = FromInterface(piece.Get())->m_SimplePath;
        // The mark bit is taken off the type, so the pieces hold plain element codes.
        if (!store.AddElement(e->type & ~Kestrum::ELEMENT_MARKED, e->Point()))
            return E_OUTOFMEMORY;
    }
    // No MOVETO follows the last figure, so it is inserted here. An empty result leaves piece null
    // and yields a multipath without paths.
    if (piece)
        RETURN_IF_FAILED(multiPath->InsertPath(-1, piece.Get()));
    *pieces = multiPath.Detach();
    return S_OK;
}

HRESULT ZNTPath::SplitVertexManipulator(double value1, double value2, ULONG mode)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    const std::scoped_lock lock(Mutex());
    // The result is built in a store on the engine's allocator and replaces the path's elements
    // only on success.
    Kestrum::SimplePath work(Engine().ElementAllocator());
    const HRESULT hr = Kestrum::SplitVertexManipulatorHelper(m_SimplePath, value1, value2, mode, work);
    if (SUCCEEDED(hr))
        m_SimplePath.MoveAndClear(work);
    return hr;
}

} // namespace ZNT

// ---- Multipath algorithms ----------------------------------------------------------------

namespace ZNT {

// Folds the member paths into the result path. No members give an empty result, one member is
// copied and simplified, and more are combined pairwise on copies, so the members keep their open
// figures.
HRESULT ZNTMultiPath::CombinePaths(IZNTPath* result, Kestrum::GeometricCombineOp operation, ICancelTracker* tracker,
    Kestrum::GeomAlgorithm algorithm, double tolerance)
{
    RETURN_IF_NULL(result);
    ZNTPath* target = ZNTPath::FromInterface(result);
    RETURN_HR_IF(E_INVALIDARG, !target);
    // The result is written through Curves(), so the target has to be in curve form first.
    RETURN_IF_FAILED(result->put_Representation(tovuZNTPathRepresentationSimple));
    if (m_Paths.empty())
        return result->SetEmpty();
    if (m_Paths.size() == 1) {
        RETURN_IF_FAILED(result->CopyFrom(m_Paths.front().path.Get()));
        // The local pointer holds the holder's tracker for the whole Simplify call. A tracker
        // passed by the caller takes precedence.
        Kw::ComPtr<ICancelTracker> own = m_CancelHolder.GetCancelTrackerRef();
        return result->Simplify(algorithm, tolerance, VARIANT_TRUE, tracker ? tracker : own.Get());
    }

    const std::scoped_lock lock(Mutex());
    return Kw::Guard([&]() -> HRESULT {
        Kestrum::PathElementAllocator* heap = Engine().ElementAllocator();
        std::vector<std::unique_ptr<Kestrum::SimplePath>> operands;
        for (const Entry& entry : m_Paths) {
            ZNTPath* member = ZNTPath::FromInterface(entry.path.Get());
            // Members that are not this library's own path objects are left out, so fewer operands
            // than members may remain.
            if (!member)
                continue;
            auto copy = std::make_unique<Kestrum::SimplePath>(heap);
            if (member->IsLinear())
                RETURN_IF_FAILED(member->Polylines().CopyTo(*copy));
            else
                member->Curves().CopyTo(*copy);
            // Checked before the copy is used, since an incomplete copy would give a wrong shape
            // instead of an error.
            RETURN_HR_IF(E_OUTOFMEMORY, copy->NotEnoughMemory());
            copy->CloseAllOpenFigures();
            operands.push_back(std::move(copy));
        }
        OperationTracker cancel;
        if (tracker) {
            RETURN_IF_FAILED(cancel.Prepare(tracker, target->Curves()));
        } else {
            // Without a caller's tracker the library asks this multipath's own holder. The bare
            // this pointer is enough, because the tracker ends with this block.
            RETURN_IF_FAILED(cancel.PrepareOwn(
                [](void* context) { return static_cast<ZNTMultiPath*>(context)->IsCanceledByHolder(); }, this));
        }
        // The members fold one by one: ((a op b) op c) … is the combination of all.
        Kestrum::SimplePath output(heap);
        int status = 0;
        // One operand can remain when other members were left out. The loop below starts at 1 and
        // would not touch it, so it is simplified by itself.
        if (operands.size() == 1)
            status = Kestrum::SimplifyPath(*operands[0], output, algorithm, tolerance, cancel.Get());
        // Each step stores its result in the slot of its right operand. For a, b, c: i = 1 puts a
        // op b into slot 1, i = 2 combines slot 1 with c into slot 2, and the last slot holds the
        // whole. A negative status ends the fold.
        for (std::size_t i = 1; i < operands.size() && status >= 0; ++i) {
            const Kestrum::SimplePath& first = *operands[i - 1];
            Kestrum::SimplePath step(heap);
            status = Kestrum::CombinePaths(first, *operands[i], operation, algorithm, tolerance, step, cancel.Get());
            // The operand has been used by now; its elements are dropped before the step's result
            // takes the slot.
            operands[i]->Clear();
            if (status >= 0)
                operands[i]->MoveAndClear(step);
        }
        RETURN_IF_FAILED(ZNTGeometryStatusFromResult(status));
        Kestrum::SimplePath& combined = operands.size() == 1 ? output : *operands.back();
        combined.Reverse();
        Kestrum::SimplePath& store = target->Curves();
        // Elements move only within one heap; across heaps they are copied.
        if (store.ForceGetPathElementAllocatorPtr() == combined.ForceGetPathElementAllocatorPtr()) {
            store.MoveAndClear(combined);
            return S_OK;
        }
        store.Clear();
        combined.CopyTo(store);
        return store.NotEnoughMemory() ? E_OUTOFMEMORY : S_OK;
    });
}

} // namespace ZNT
