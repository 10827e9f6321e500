// The multipoint: its slots, cloning and its stored form.
//
//   tag (FF FF FF 00, kind 14), u64 header size 52, u64 point count, 4 doubles
//   bounds, u32 flags (bit 0 Z, bit 1 M), then the points: x, y, [z], [m].
//
// The older form (any kind other than 14) is read as: u64 size (the tag's own 8
// bytes), u64 count, bounds, then x, y pairs.
#include "geometry/ZNTMultiPoint.h"

#include "geometry/RecordTags.h"

#include <vector>

namespace ZNT {

using Kestrum::DPoint;
using Kestrum::DRect;
namespace PathFlags = Kestrum::PathFlags;

namespace {

constexpr std::uint64_t kHeaderSize = 52;
constexpr std::uint32_t kFlagZ = 1;
constexpr std::uint32_t kFlagM = 2;
constexpr std::uint64_t kBufferPoints = 1000;

} // namespace

HRESULT ZNTMultiPoint::Create(GeometryEngine& engine, IZNTMultiPoint** multiPoint) noexcept
{
    return CreateInEngineStorage<ZNTMultiPoint>(engine, GeometryKind::MultiPoint, multiPoint);
}

void ZNTMultiPoint::operator delete(ZNTMultiPoint* object, std::destroying_delete_t) noexcept
{
    DestroyInEngineStorage(object, GeometryKind::MultiPoint);
}

ZNTMultiPoint* ZNTMultiPoint::FromInterface(IZNTMultiPoint* multiPoint) noexcept
{
    return dynamic_cast<ZNTMultiPoint*>(multiPoint);
}

ZNTMultiPoint::ZNTMultiPoint(GeometryEngine& engine) noexcept
    : GeometryObject(engine, GeometryKind::MultiPoint, CLSID_ZNTMultiPoint)
    , m_SimplePath(engine.ElementAllocator())
{ }

// ---- Shared geometry slots -------------------------------------------------------

HRESULT ZNTMultiPoint::get_GeometryType(tovuZNTGeometryType* type)
{
    RETURN_IF_NULL(type);
    *type = tovuZNTGeometryTypeMultiPoint;
    return S_OK;
}

HRESULT ZNTMultiPoint::IsEmpty(VARIANT_BOOL* empty)
{
    return Answer(m_SimplePath.IsEmpty(), empty);
}

HRESULT ZNTMultiPoint::SetEmpty()
{
    const std::scoped_lock lock(Mutex());
    m_SimplePath.Clear();
    return S_OK;
}

HRESULT ZNTMultiPoint::Transform(const Kestrum::Transformation2D* transform)
{
    RETURN_IF_NULL(transform);
    m_SimplePath.Transform(*transform);
    return S_OK;
}

HRESULT ZNTMultiPoint::QueryBounds(DRect* rect)
{
    RETURN_IF_NULL(rect);
    m_SimplePath.QuickGetBounds(*rect);
    return S_OK;
}

HRESULT ZNTMultiPoint::QueryBoundsQuick(DRect* rect)
{
    return QueryBounds(rect);
}

HRESULT ZNTMultiPoint::QueryTransformedBounds(const Kestrum::Transformation2D* transform, DRect* rect)
{
    RETURN_HR_IF(E_POINTER, !transform || !rect);
    rect->SetEmpty();
    for (const Kestrum::PathElement* e = m_SimplePath.First(); e; e = e->Next())
        rect->Include(transform->Apply(e->Point()));
    return S_OK;
}

HRESULT ZNTMultiPoint::QueryTransformedBoundsQuick(const Kestrum::Transformation2D* transform, DRect* rect)
{
    return QueryTransformedBounds(transform, rect);
}

HRESULT ZNTMultiPoint::SetCachedBounds(const DRect* rect)
{
    RETURN_IF_NULL(rect);
    m_SimplePath.SetCachedBounds(*rect);
    return S_OK;
}

HRESULT ZNTMultiPoint::QueryCentroid(VARIANT_BOOL, DPoint* centroid, VARIANT_BOOL* found)
{
    RETURN_IF_NULL(centroid);
    *centroid = {};
    const std::uint64_t count = m_SimplePath.ElementCount();
    if (count == 0)
        return Answer(false, found);
    DPoint sum;
    for (const Kestrum::PathElement* e = m_SimplePath.First(); e; e = e->Next())
        sum = sum + e->Point();
    *centroid = sum * (1.0 / static_cast<double>(count));
    return Answer(true, found);
}

HRESULT ZNTMultiPoint::CloneGeometry(IZNTGeometry** copy)
{
    RETURN_IF_NULL(copy);
    *copy = nullptr;
    IZNTMultiPoint* multiPoint = nullptr;
    RETURN_IF_FAILED(Clone(&multiPoint));
    *copy = multiPoint;
    return S_OK;
}

HRESULT ZNTMultiPoint::get_ZAware(VARIANT_BOOL* aware)
{
    return Answer(m_SimplePath.IsZAware(), aware);
}

HRESULT ZNTMultiPoint::get_MAware(VARIANT_BOOL* aware)
{
    return Answer(m_SimplePath.IsMAware(), aware);
}

HRESULT ZNTMultiPoint::AddZs()
{
    const std::scoped_lock lock(Mutex());
    m_SimplePath.AddZs(true, 0.0);
    return S_OK;
}

HRESULT ZNTMultiPoint::DropZs()
{
    const std::scoped_lock lock(Mutex());
    m_SimplePath.DropZs();
    return S_OK;
}

HRESULT ZNTMultiPoint::AddMs()
{
    const std::scoped_lock lock(Mutex());
    m_SimplePath.AddMs(true, 0.0);
    return S_OK;
}

HRESULT ZNTMultiPoint::DropMs()
{
    const std::scoped_lock lock(Mutex());
    m_SimplePath.DropMs();
    return S_OK;
}

// ---- Points ----------------------------------------------------------------------

HRESULT ZNTMultiPoint::get_PointCount(ULONG* count)
{
    RETURN_IF_NULL(count);
    *count = static_cast<ULONG>(m_SimplePath.ElementCount());
    return S_OK;
}

HRESULT ZNTMultiPoint::AddPoints(const DPoint* points, LONG count)
{
    if (count < 1)
        return S_OK;
    RETURN_IF_NULL(points);
    // The room is judged under the lock, as another thread may be adding too.
    const std::scoped_lock lock(Mutex());
    RETURN_HR_IF(E_OUTOFMEMORY, !RoomFor(static_cast<std::uint64_t>(count)));
    for (LONG i = 0; i < count && !m_SimplePath.NotEnoughMemory(); ++i)
        m_SimplePath.LineTo(points[i]);
    return m_SimplePath.NotEnoughMemory() ? E_OUTOFMEMORY : S_OK;
}

HRESULT ZNTMultiPoint::AddMultiPoint(IZNTMultiPoint* source)
{
    if (!source)
        return S_OK;
    ZNTMultiPoint* other = FromInterface(source);
    RETURN_HR_IF(E_INVALIDARG, !other);
    const std::scoped_lock lock(Mutex());
    RETURN_HR_IF(E_OUTOFMEMORY, !RoomFor(other->m_SimplePath.ElementCount()));
    m_SimplePath.AddPath(other->m_SimplePath);
    return m_SimplePath.NotEnoughMemory() ? E_OUTOFMEMORY : S_OK;
}

HRESULT ZNTMultiPoint::Clone(IZNTMultiPoint** copy)
{
    RETURN_IF_NULL(copy);
    *copy = nullptr;
    Kw::ComPtr<IZNTMultiPoint> multiPoint;
    RETURN_IF_FAILED(Engine().CreateMultiPoint(multiPoint.Put()));
    ZNTMultiPoint* target = FromInterface(multiPoint.Get());
    RETURN_HR_IF(E_UNEXPECTED, !target);
    const std::scoped_lock lock(Mutex());
    m_SimplePath.CopyTo(target->m_SimplePath);
    if (target->m_SimplePath.NotEnoughMemory())
        return E_OUTOFMEMORY;
    *copy = multiPoint.Detach();
    return S_OK;
}

HRESULT ZNTMultiPoint::AddPointsZ(const double* xyz, LONG count)
{
    if (count < 1)
        return S_OK;
    RETURN_IF_NULL(xyz);
    const std::scoped_lock lock(Mutex());
    RETURN_HR_IF(E_OUTOFMEMORY, !RoomFor(static_cast<std::uint64_t>(count)));
    m_SimplePath.AddZs(true, 0.0);
    for (LONG i = 0; i < count; ++i) {
        m_SimplePath.LineTo({xyz[3 * i], xyz[3 * i + 1]});
        if (m_SimplePath.NotEnoughMemory())
            return E_OUTOFMEMORY;
        m_SimplePath.Last()->z = xyz[3 * i + 2];
    }
    return S_OK;
}

HRESULT ZNTMultiPoint::QueryPointsZ(double* xyz, LONG count)
{
    if (count < 1)
        return S_OK;
    RETURN_IF_NULL(xyz);
    const bool aware = m_SimplePath.IsZAware();
    LONG i = 0;
    for (const Kestrum::PathElement* e = m_SimplePath.First(); e && i < count; e = e->Next(), ++i) {
        xyz[3 * i] = e->x;
        xyz[3 * i + 1] = e->y;
        xyz[3 * i + 2] = aware ? e->z : 0.0;
    }
    return S_OK;
}

HRESULT ZNTMultiPoint::PutPointsZ(const double* xyz, LONG count)
{
    if (count < 1)
        return S_OK;
    RETURN_IF_NULL(xyz);
    const bool aware = m_SimplePath.IsZAware();
    LONG i = 0;
    for (Kestrum::PathElement* e = m_SimplePath.First(); e && i < count; e = e->Next(), ++i) {
        e->x = xyz[3 * i];
        e->y = xyz[3 * i + 1];
        e->z = aware ? xyz[3 * i + 2] : 0.0;
    }
    m_SimplePath.PointsMovedInPlace();
    return S_OK;
}

HRESULT ZNTMultiPoint::GetSimplePath(Kestrum::SimplePath** store)
{
    RETURN_IF_NULL(store);
    *store = &m_SimplePath;
    return S_OK;
}

HRESULT ZNTMultiPoint::GetLinearPath(Kestrum::LinearPath**)
{
    return E_NOTIMPL;
}

// ---- IClone ------------------------------------------------------------------------

HRESULT ZNTMultiPoint::Clone(IClone** copy)
{
    RETURN_IF_NULL(copy);
    *copy = nullptr;
    Kw::ComPtr<IZNTMultiPoint> multiPoint;
    RETURN_IF_FAILED(Clone(multiPoint.Put()));
    return multiPoint->QueryInterface(copy);
}

HRESULT ZNTMultiPoint::Assign(IClone* source)
{
    auto multiPoint = Kw::QueryAs<IZNTMultiPoint>(source);
    ZNTMultiPoint* other = FromInterface(multiPoint.Get());
    RETURN_HR_IF(E_FAIL, !other);
    if (other == this)
        return S_OK;
    const std::scoped_lock lock(Mutex());
    m_SimplePath.Clear();
    other->m_SimplePath.CopyTo(m_SimplePath);
    return m_SimplePath.NotEnoughMemory() ? E_OUTOFMEMORY : S_OK;
}

HRESULT ZNTMultiPoint::IsEqual(IClone* otherClone, VARIANT_BOOL* equal)
{
    RETURN_IF_NULL(equal);
    *equal = VARIANT_FALSE;
    auto multiPoint = Kw::QueryAs<IZNTMultiPoint>(otherClone);
    ZNTMultiPoint* other = FromInterface(multiPoint.Get());
    if (!other)
        return S_FALSE;
    return Answer(m_SimplePath.IsEqualTo(other->m_SimplePath, false), equal);
}

HRESULT ZNTMultiPoint::IsIdentical(IClone* other, VARIANT_BOOL* identical)
{
    return Answer(other == static_cast<IClone*>(this), identical);
}

// ---- IPersistStream -------------------------------------------------------------------

HRESULT ZNTMultiPoint::GetClassID(CLSID* classId)
{
    RETURN_IF_NULL(classId);
    *classId = CLSID_ZNTMultiPoint;
    return S_OK;
}

HRESULT ZNTMultiPoint::GetSizeMax(ULARGE_INTEGER* size)
{
    RETURN_IF_NULL(size);
    const std::uint64_t values = 2 + std::uint64_t{m_SimplePath.IsZAware()} + std::uint64_t{m_SimplePath.IsMAware()};
    size->QuadPart = 60 + m_SimplePath.ElementCount() * 8 * values;
    return S_OK;
}

HRESULT ZNTMultiPoint::Save(IStream* stream, BOOL)
{
    RETURN_IF_NULL(stream);
    return Kw::Guard([&]() -> HRESULT {
        const bool z = m_SimplePath.IsZAware();
        const bool m = m_SimplePath.IsMAware();
        DRect bounds;
        QueryBounds(&bounds);
        Kw::StreamWriter out(stream);
        RETURN_IF_FAILED(WriteTag(out, kRecordMultiPoint2));
        RETURN_IF_FAILED(out.Write(kHeaderSize));
        RETURN_IF_FAILED(out.Write(std::uint64_t{m_SimplePath.ElementCount()}));
        RETURN_IF_FAILED(WriteRect(out, bounds));
        RETURN_IF_FAILED(out.Write((z ? kFlagZ : 0u) | (m ? kFlagM : 0u)));
        std::vector<double> buffer;
        buffer.reserve(kBufferPoints * 4);
        for (const Kestrum::PathElement* e = m_SimplePath.First(); e; e = e->Next()) {
            buffer.push_back(e->x);
            buffer.push_back(e->y);
            if (z)
                buffer.push_back(e->z);
            if (m)
                buffer.push_back(e->m);
            if (buffer.size() >= kBufferPoints * 4) {
                RETURN_IF_FAILED(out.WriteBytes(buffer.data(), buffer.size() * sizeof(double)));
                buffer.clear();
            }
        }
        return buffer.empty() ? S_OK : out.WriteBytes(buffer.data(), buffer.size() * sizeof(double));
    });
}

HRESULT ZNTMultiPoint::Load(IStream* stream)
{
    RETURN_IF_NULL(stream);
    SetEmpty();
    const std::scoped_lock lock(Mutex());
    const HRESULT hr = Kw::Guard([&] { return LoadInt(stream); });
    if (FAILED(hr))
        m_SimplePath.Clear();
    return hr;
}

HRESULT ZNTMultiPoint::LoadInt(IStream* stream)
{
    std::uint32_t kind = 0;
    {
        Kw::StreamReader tag(stream);
        RETURN_IF_FAILED(ReadTag(tag, kind));
    }
    bool z = false, m = false;
    if (kind != kRecordMultiPoint2) {
        // The older form begins where the tag began: its size field is those 8 bytes.
        RETURN_IF_FAILED(stream->Seek(LARGE_INTEGER{-8}, STREAM_SEEK_CUR, nullptr));
    }
    Kw::StreamReader in(stream);
    std::uint64_t size = 0, count = 0;
    DRect bounds;
    RETURN_IF_FAILED(in.Read(size));
    RETURN_HR_IF(ZNT_E_INVALID_STREAM_DATA, kind == kRecordMultiPoint2 && size < kHeaderSize);
    RETURN_IF_FAILED(in.Read(count));
    RETURN_IF_FAILED(ReadRect(in, bounds));
    if (kind == kRecordMultiPoint2) {
        std::uint32_t flags = 0;
        RETURN_IF_FAILED(in.Read(flags));
        z = (flags & kFlagZ) != 0;
        m = (flags & kFlagM) != 0;
    }
    RETURN_HR_IF(E_OUTOFMEMORY, count > 0x7FFFFFFF);
    const std::uint64_t values = 2 + std::uint64_t{z} + std::uint64_t{m};
    RETURN_IF_FAILED(in.CheckCount(count, values * sizeof(double)));
    Kestrum::SimplePath points(m_SimplePath.ForceGetPathElementAllocatorPtr());
    if (z)
        points.AddZs(true, 0.0);
    if (m)
        points.AddMs(true, 0.0);
    std::vector<double> buffer;
    for (std::uint64_t left = count; left > 0;) {
        const std::uint64_t chunk = std::min(left, kBufferPoints);
        buffer.resize(static_cast<std::size_t>(chunk * values));
        RETURN_IF_FAILED(in.ReadBytes(buffer.data(), buffer.size() * sizeof(double)));
        for (std::size_t i = 0; i < buffer.size(); i += static_cast<std::size_t>(values)) {
            points.LineTo({buffer[i], buffer[i + 1]});
            if (points.NotEnoughMemory())
                return E_OUTOFMEMORY;
            Kestrum::PathElement* point = points.Last();
            std::size_t next = i + 2;
            if (z)
                point->z = buffer[next++];
            if (m)
                point->m = buffer[next];
        }
        left -= chunk;
    }
    m_SimplePath.MoveAndClear(points);
    m_SimplePath.SetCachedBounds(bounds);
    return S_OK;
}

} // namespace ZNT
