// The multipath: membership, awareness, the shared geometry slots and cloning.
#include "geometry/ZNTMultiPath.h"

#include "geometry/ZNTPath.h"

namespace ZNT {

using Kestrum::DPoint;
using Kestrum::DRect;

namespace {

constexpr std::size_t kMaximumMembers = 0x7FFFFFFF;

} // namespace

HRESULT ZNTMultiPath::Create(GeometryEngine& engine, IZNTMultiPath** multiPath) noexcept
{
    RETURN_IF_NULL(multiPath);
    *multiPath = nullptr;
    return Kw::Guard([&] {
        *multiPath = Kw::MakeObject<ZNTMultiPath>(engine).Detach();
        return S_OK;
    });
}

ZNTMultiPath* ZNTMultiPath::FromInterface(IZNTMultiPath* multiPath) noexcept
{
    return dynamic_cast<ZNTMultiPath*>(multiPath);
}

ZNTMultiPath::ZNTMultiPath(GeometryEngine& engine) noexcept
    : GeometryObject(engine, GeometryKind::MultiPath, CLSID_ZNTMultiPath)
{ }

// ---- Helpers ----------------------------------------------------------------------

// -1 and the count mean the end; anything else outside 0..count is out of range.
HRESULT ZNTMultiPath::NormalizeIndex(LONG& index) const noexcept
{
    const auto count = static_cast<LONG>(m_Paths.size());
    RETURN_HR_IF(ZNT_E_VALUE_OUT_OF_RANGE, index < -1 || index > count);
    if (index == -1)
        index = count;
    return S_OK;
}

// A member takes the multipath's awareness; the statuses are not looked at.
void ZNTMultiPath::Align(IZNTPath* path) const noexcept
{
    if (m_bZAware)
        path->AddZs();
    else
        path->DropZs();
    if (m_bMAware)
        path->AddMs();
    else
        path->DropMs();
}

HRESULT ZNTMultiPath::CopyOf(IZNTPath* source, Kw::ComPtr<IZNTPath>& copy) const noexcept
{
    RETURN_IF_FAILED(Engine().CreatePath(copy.Put()));
    if (source)
        RETURN_IF_FAILED(copy->CopyFrom(source));
    Align(copy.Get());
    return S_OK;
}

// Inserts all entries at index in one step, or none.
HRESULT ZNTMultiPath::InsertEntries(LONG index, std::deque<Entry>& entries) noexcept
{
    RETURN_HR_IF(E_OUTOFMEMORY, entries.size() > kMaximumMembers - m_Paths.size());
    return Kw::Guard([&] {
        m_Paths.insert(
            m_Paths.begin() + index, std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
        m_bDirty = true;
        return S_OK;
    });
}

// ---- Shared geometry slots -----------------------------------------------------------

HRESULT ZNTMultiPath::get_GeometryType(tovuZNTGeometryType* type)
{
    RETURN_IF_NULL(type);
    *type = tovuZNTGeometryTypeMultiPath;
    return S_OK;
}

HRESULT ZNTMultiPath::IsEmpty(VARIANT_BOOL* empty)
{
    for (const Entry& entry : m_Paths)
        if (entry.path && entry.path->IsEmpty(nullptr) == S_FALSE)
            return Answer(false, empty);
    return Answer(true, empty);
}

HRESULT ZNTMultiPath::SetEmpty()
{
    return RemovePaths(0, static_cast<LONG>(m_Paths.size()));
}

HRESULT ZNTMultiPath::Transform(const Kestrum::Transformation2D* transform)
{
    RETURN_IF_NULL(transform);
    for (const Entry& entry : m_Paths)
        if (entry.path)
            entry.path->Transform(transform);
    return S_OK;
}

template <class Slot> HRESULT ZNTMultiPath::BoundsUnion(DRect* rect, Slot&& slot)
{
    RETURN_IF_NULL(rect);
    rect->SetEmpty();
    for (const Entry& entry : m_Paths) {
        if (!entry.path)
            continue;
        DRect member;
        slot(entry.path.Get(), &member);
        rect->Include(member);
    }
    return S_OK;
}

HRESULT ZNTMultiPath::QueryBounds(DRect* rect)
{
    return BoundsUnion(rect, [](IZNTPath* path, DRect* member) { path->QueryBounds(member); });
}

HRESULT ZNTMultiPath::QueryBoundsQuick(DRect* rect)
{
    return BoundsUnion(rect, [](IZNTPath* path, DRect* member) { path->QueryBoundsQuick(member); });
}

HRESULT ZNTMultiPath::QueryTransformedBounds(const Kestrum::Transformation2D* transform, DRect* rect)
{
    RETURN_IF_NULL(transform);
    return BoundsUnion(rect, [&](IZNTPath* path, DRect* member) { path->QueryTransformedBounds(transform, member); });
}

HRESULT ZNTMultiPath::QueryTransformedBoundsQuick(const Kestrum::Transformation2D* transform, DRect* rect)
{
    RETURN_IF_NULL(transform);
    return BoundsUnion(
        rect, [&](IZNTPath* path, DRect* member) { path->QueryTransformedBoundsQuick(transform, member); });
}

HRESULT ZNTMultiPath::SetCachedBounds(const DRect*)
{
    return S_OK;
}

HRESULT ZNTMultiPath::CloneGeometry(IZNTGeometry** copy)
{
    RETURN_IF_NULL(copy);
    *copy = nullptr;
    IZNTMultiPath* multiPath = nullptr;
    RETURN_IF_FAILED(Clone(&multiPath));
    *copy = multiPath;
    return S_OK;
}

HRESULT ZNTMultiPath::get_ZAware(VARIANT_BOOL* aware)
{
    return Answer(m_bZAware, aware);
}

HRESULT ZNTMultiPath::get_MAware(VARIANT_BOOL* aware)
{
    return Answer(m_bMAware, aware);
}

HRESULT ZNTMultiPath::AddZs()
{
    if (m_bZAware)
        return S_OK;
    for (const Entry& entry : m_Paths)
        if (entry.path)
            RETURN_IF_FAILED(entry.path->AddZs());
    m_bZAware = true;
    return S_OK;
}

HRESULT ZNTMultiPath::DropZs()
{
    if (!m_bZAware)
        return S_OK;
    for (const Entry& entry : m_Paths)
        if (entry.path)
            entry.path->DropZs();
    m_bZAware = false;
    return S_OK;
}

HRESULT ZNTMultiPath::AddMs()
{
    if (m_bMAware)
        return S_OK;
    for (const Entry& entry : m_Paths)
        if (entry.path)
            RETURN_IF_FAILED(entry.path->AddMs());
    m_bMAware = true;
    return S_OK;
}

HRESULT ZNTMultiPath::DropMs()
{
    if (!m_bMAware)
        return S_OK;
    for (const Entry& entry : m_Paths)
        if (entry.path)
            entry.path->DropMs();
    m_bMAware = false;
    return S_OK;
}

// ---- Members ---------------------------------------------------------------------------

HRESULT ZNTMultiPath::get_Path(LONG index, IZNTPath** path)
{
    RETURN_IF_NULL(path);
    RETURN_HR_IF(ZNT_E_VALUE_OUT_OF_RANGE, index < 0 || static_cast<std::size_t>(index) >= m_Paths.size());
    const Entry& entry = m_Paths[static_cast<std::size_t>(index)];
    // An absent member reads as a new empty path.
    if (!entry.path)
        return Engine().CreatePath(path);
    return entry.path.CopyTo(path);
}

HRESULT ZNTMultiPath::get_PathCount(ULONG* count)
{
    RETURN_IF_NULL(count);
    *count = static_cast<ULONG>(m_Paths.size());
    return S_OK;
}

HRESULT ZNTMultiPath::InsertPathCopy(LONG index, IZNTPath* path)
{
    RETURN_IF_NULL(path);
    RETURN_IF_FAILED(NormalizeIndex(index));
    std::deque<Entry> entries(1);
    RETURN_IF_FAILED(CopyOf(path, entries.front().path));
    return InsertEntries(index, entries);
}

HRESULT ZNTMultiPath::InsertPath(LONG index, IZNTPath* path)
{
    RETURN_IF_NULL(path);
    RETURN_IF_FAILED(NormalizeIndex(index));
    RETURN_HR_IF(ZNT_E_ENGINE_MISMATCH, !IsCompatibleWith(path));
    RETURN_HR_IF(E_INVALIDARG, !ZNTPath::FromInterface(path));
    Align(path);
    std::deque<Entry> entries(1);
    entries.front().path = path;
    return InsertEntries(index, entries);
}

HRESULT ZNTMultiPath::AddPath(LONG index, IZNTPath* path)
{
    RETURN_IF_NULL(path);
    RETURN_IF_FAILED(NormalizeIndex(index));
    return IsCompatibleWith(path) ? InsertPath(index, path) : InsertPathCopy(index, path);
}

HRESULT ZNTMultiPath::RemovePaths(LONG index, LONG count)
{
    RETURN_HR_IF(ZNT_E_VALUE_OUT_OF_RANGE,
        index < 0 || count < 0
            || static_cast<std::uint64_t>(index) + static_cast<std::uint64_t>(count) > m_Paths.size());
    if (count == 0)
        return S_OK;
    const auto first = m_Paths.begin() + index;
    m_Paths.erase(first, first + count);
    m_bDirty = true;
    return S_OK;
}

HRESULT ZNTMultiPath::Clone(IZNTMultiPath** copy)
{
    RETURN_IF_NULL(copy);
    *copy = nullptr;
    Kw::ComPtr<IZNTMultiPath> multiPath;
    RETURN_IF_FAILED(Engine().CreateMultiPath(multiPath.Put()));
    if (m_bZAware)
        multiPath->AddZs();
    if (m_bMAware)
        multiPath->AddMs();
    RETURN_IF_FAILED(multiPath->InsertMultiPathCopy(0, this));
    *copy = multiPath.Detach();
    return S_OK;
}

// The copies are made first and inserted together: a failure changes nothing, and a
// multipath copied into itself reads only the members it had before.
HRESULT ZNTMultiPath::InsertMultiPathCopy(LONG index, IZNTMultiPath* source)
{
    RETURN_IF_NULL(source);
    RETURN_IF_FAILED(NormalizeIndex(index));
    ULONG count = 0;
    source->get_PathCount(&count);
    if (count == 0)
        return S_OK;
    RETURN_HR_IF(E_OUTOFMEMORY, count > kMaximumMembers - m_Paths.size());
    return Kw::Guard([&] {
        std::deque<Entry> entries(count);
        for (ULONG i = 0; i < count; ++i) {
            Kw::ComPtr<IZNTPath> member;
            RETURN_IF_FAILED(source->get_Path(static_cast<LONG>(i), member.Put()));
            RETURN_IF_FAILED(CopyOf(member.Get(), entries[i].path));
        }
        return InsertEntries(index, entries);
    });
}

HRESULT ZNTMultiPath::MoveMultiPathToEnd(IZNTMultiPath* source)
{
    if (!source)
        return S_OK;
    ZNTMultiPath* other = FromInterface(source);
    RETURN_HR_IF(E_INVALIDARG, !other);
    if (other == this)
        return S_OK;
    RETURN_HR_IF(ZNT_E_ENGINE_MISMATCH, !IsCompatibleWith(source));
    RETURN_HR_IF(E_OUTOFMEMORY, other->m_Paths.size() > kMaximumMembers - m_Paths.size());
    RETURN_IF_FAILED(InsertEntries(static_cast<LONG>(m_Paths.size()), other->m_Paths));
    other->m_Paths.clear();
    // The source changed too: a recording that cached it must send it again.
    other->m_bDirty = true;
    return ImposeZ();
}

HRESULT ZNTMultiPath::ImposeZ() noexcept
{
    for (const Entry& entry : m_Paths) {
        if (!entry.path)
            continue;
        if (m_bZAware)
            RETURN_IF_FAILED(entry.path->AddZs());
        else
            entry.path->DropZs();
    }
    return S_OK;
}

HRESULT ZNTMultiPath::put_Representation(tovuZNTPathRepresentation representation)
{
    for (const Entry& entry : m_Paths)
        if (entry.path)
            RETURN_IF_FAILED(entry.path->put_Representation(representation));
    return S_OK;
}

HRESULT ZNTMultiPath::AreAllPathsImmutable()
{
    // An absent member has no content that could change.
    for (const Entry& entry : m_Paths)
        if (entry.path && entry.path->get_Immutable(nullptr) != S_OK)
            return S_FALSE;
    return S_OK;
}

// ---- IClone ----------------------------------------------------------------------------

HRESULT ZNTMultiPath::Clone(IClone** copy)
{
    RETURN_IF_NULL(copy);
    *copy = nullptr;
    Kw::ComPtr<IZNTMultiPath> multiPath;
    RETURN_IF_FAILED(Clone(multiPath.Put()));
    return multiPath->QueryInterface(copy);
}

HRESULT ZNTMultiPath::Assign(IClone* source)
{
    RETURN_IF_NULL(source);
    auto multiPath = Kw::QueryAs<IZNTMultiPath>(source);
    RETURN_HR_IF(E_FAIL, !multiPath);
    if (FromInterface(multiPath.Get()) == this)
        return S_OK;
    SetEmpty();
    return InsertMultiPathCopy(0, multiPath.Get());
}

HRESULT ZNTMultiPath::IsEqual(IClone* otherClone, VARIANT_BOOL* equal)
{
    RETURN_IF_NULL(equal);
    *equal = VARIANT_FALSE;
    auto multiPath = Kw::QueryAs<IZNTMultiPath>(otherClone);
    ZNTMultiPath* other = FromInterface(multiPath.Get());
    if (!other || other->m_Paths.size() != m_Paths.size() || other->m_bZAware != m_bZAware)
        return S_FALSE;
    for (std::size_t i = 0; i < m_Paths.size(); ++i) {
        IZNTPath* mine = m_Paths[i].path.Get();
        IZNTPath* theirs = other->m_Paths[i].path.Get();
        VARIANT_BOOL same = VARIANT_FALSE;
        if (mine ? (!theirs || mine->IsEqual(theirs, &same) != S_OK) : theirs != nullptr)
            return S_FALSE;
    }
    *equal = VARIANT_TRUE;
    return S_OK;
}

HRESULT ZNTMultiPath::IsIdentical(IClone* other, VARIANT_BOOL* identical)
{
    return Answer(other == static_cast<IClone*>(this), identical);
}

// ---- Cancel tracker -----------------------------------------------------------------------

bool ZNTMultiPath::IsCanceledByHolder() noexcept
{
    return m_CancelHolder.IsCanceled();
}

HRESULT ZNTMultiPath::putref_CancelTracker(ICancelTracker* tracker)
{
    m_CancelHolder.SetCancelTracker(tracker);
    return S_OK;
}

HRESULT ZNTMultiPath::get_CancelTracker(ICancelTracker** tracker)
{
    return m_CancelHolder.GetCancelTrackerRef().CopyTo(tracker);
}

} // namespace ZNT
