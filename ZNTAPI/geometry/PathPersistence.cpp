// The stored form of a path.
//
//   u64 header size (61), u64 count (elements, or points in polyline form),
//   4 doubles bounds, u32 flag word, u64 open figures, u8 polyline flag,
//   and for a non-empty path one tagged blob (kind 4, u64 size = 8 + payload):
//     curve form:    count records x, y, [z], [m], u32 type word
//     polyline form: u64 figures, then per figure u64 n, u8 closed, n points,
//                    [n z values], [n m values]
//
// A line-only curve path of fewer than 10000 elements without marks is stored in
// polyline form. Loading reads a curve payload into a store of its own and hands it
// to the path only when all arrived and the structure holds; polyline points go
// straight into the path's store, which a failure empties. Hostile bytes thus leave
// an empty path and never a list that walkers could run off.
#include "geometry/PathStructure.h"
#include "geometry/RecordTags.h"
#include "geometry/ZNTPath.h"

#include <vector>

namespace ZNT {

using Kestrum::DPoint;
using Kestrum::DRect;
namespace PathFlags = Kestrum::PathFlags;

namespace {

constexpr std::uint64_t kPathHeaderSize = 61;
constexpr std::uint64_t kBlobHeaderSize = 8;
constexpr std::uint64_t kPolylineLimit = 10000;
constexpr std::uint64_t kBufferRecords = 1000;

struct Awareness
{
    bool z;
    bool m;
    explicit Awareness(std::uint32_t flags)
        : z((flags & PathFlags::kZAware) != 0)
        , m((flags & PathFlags::kMAware) != 0)
    { }
    std::uint64_t Extra() const { return 8 * (std::uint64_t{z} + std::uint64_t{m}); }
};

struct PathHeader
{
    std::uint64_t size = kPathHeaderSize;
    std::uint64_t count = 0;
    DRect bounds;
    std::uint32_t flags = 0;
    std::uint64_t openFigures = 0;
    std::uint8_t polyline = 0;

    HRESULT Write(Kw::StreamWriter& out) const
    {
        RETURN_IF_FAILED(out.Write(size));
        RETURN_IF_FAILED(out.Write(count));
        RETURN_IF_FAILED(WriteRect(out, bounds));
        RETURN_IF_FAILED(out.Write(flags));
        RETURN_IF_FAILED(out.Write(openFigures));
        return out.Write(polyline);
    }
    HRESULT Read(Kw::StreamReader& in)
    {
        RETURN_IF_FAILED(in.Read(size));
        RETURN_HR_IF(ZNT_E_INVALID_STREAM_DATA, size < kPathHeaderSize);
        RETURN_IF_FAILED(in.Read(count));
        RETURN_IF_FAILED(ReadRect(in, bounds));
        RETURN_IF_FAILED(in.Read(flags));
        RETURN_IF_FAILED(in.Read(openFigures));
        return in.Read(polyline);
    }
};

bool HasMarks(const Kestrum::SimplePath& store)
{
    for (const Kestrum::PathElement* e = store.First(); e; e = e->Next())
        if (e->type & Kestrum::ELEMENT_MARKED)
            return true;
    return false;
}

std::uint64_t CurvePayloadSize(std::uint64_t count, Awareness aware)
{
    return count * (20 + aware.Extra());
}

std::uint64_t PolylinePayloadSize(std::uint64_t figures, std::uint64_t points, Awareness aware)
{
    return 8 + 9 * figures + points * (16 + aware.Extra());
}

HRESULT WriteCurvePayload(Kw::StreamWriter& out, const Kestrum::SimplePath& store, Awareness aware)
{
    const std::size_t recordSize = 20 + aware.Extra();
    std::vector<std::uint8_t> buffer;
    buffer.reserve(kBufferRecords * recordSize);
    auto put = [&](const auto& value) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        buffer.insert(buffer.end(), bytes, bytes + sizeof(value));
    };
    for (const Kestrum::PathElement* e = store.First(); e; e = e->Next()) {
        put(e->x);
        put(e->y);
        if (aware.z)
            put(e->z);
        if (aware.m)
            put(e->m);
        put(e->type);
        if (buffer.size() >= kBufferRecords * recordSize) {
            RETURN_IF_FAILED(out.WriteBytes(buffer.data(), buffer.size()));
            buffer.clear();
        }
    }
    return buffer.empty() ? S_OK : out.WriteBytes(buffer.data(), buffer.size());
}

HRESULT WritePolylinePayload(Kw::StreamWriter& out, const Kestrum::LinearPath& store, Awareness aware)
{
    RETURN_IF_FAILED(out.Write(std::uint64_t{store.FigureCount()}));
    for (std::uint32_t f = 0; f < store.FigureCount(); ++f) {
        const std::uint32_t start = store.FigureStart(f);
        const std::uint64_t n = store.GetFigurePointCount(f);
        RETURN_IF_FAILED(out.Write(n));
        RETURN_IF_FAILED(out.Write(store.IsFigureClosed(f)));
        RETURN_IF_FAILED(out.WriteBytes(store.Points() + start, n * sizeof(DPoint)));
        if (aware.z)
            RETURN_IF_FAILED(out.WriteBytes(store.Zs() + start, n * sizeof(double)));
        if (aware.m)
            RETURN_IF_FAILED(out.WriteBytes(store.Ms() + start, n * sizeof(double)));
    }
    return S_OK;
}

HRESULT ReadPolylinePayload(Kw::StreamReader& in, const PathHeader& header, Kestrum::LinearPath& store)
{
    const Awareness aware(header.flags);
    std::uint64_t figures = 0;
    RETURN_IF_FAILED(in.Read(figures));
    RETURN_HR_IF(ZNT_E_VALUE_OUT_OF_RANGE, figures > 0x7FFFFFFF || header.count > 0x7FFFFFFF);
    // Each figure takes at least its count and closed flag, each point 16 bytes: the
    // store is reserved only for what the stream can still hold.
    RETURN_IF_FAILED(in.CheckCount(figures, 9));
    RETURN_IF_FAILED(in.CheckCount(header.count, 16));
    RETURN_IF_FAILED(
        store.ReserveMemory(static_cast<std::uint32_t>(header.count), static_cast<std::uint32_t>(figures)));
    if (aware.z)
        RETURN_IF_FAILED(store.AddZs(true, 0.0));
    if (aware.m)
        RETURN_IF_FAILED(store.AddMs(true, 0.0));
    std::uint64_t total = 0;
    for (std::uint64_t f = 0; f < figures; ++f) {
        std::uint64_t n = 0;
        std::uint8_t closed = 0;
        RETURN_IF_FAILED(in.Read(n));
        // Sums in 64 bits: a count can never wrap past the header's.
        RETURN_HR_IF(ZNT_E_VALUE_OUT_OF_RANGE, n > header.count - total || n >= (std::uint64_t{1} << 28));
        RETURN_IF_FAILED(in.Read(closed));
        total += n;
        if (n == 0)
            continue;
        // The points go straight into the room reserved for them.
        const auto count = static_cast<std::uint32_t>(n);
        DPoint* points = store.AppendFigure(count, closed != 0);
        if (!points)
            return E_OUTOFMEMORY;
        const std::uint32_t start = store.PointCount() - count;
        RETURN_IF_FAILED(in.ReadBytes(points, count * sizeof(DPoint)));
        if (aware.z)
            RETURN_IF_FAILED(in.ReadBytes(store.Zs() + start, count * sizeof(double)));
        if (aware.m)
            RETURN_IF_FAILED(in.ReadBytes(store.Ms() + start, count * sizeof(double)));
    }
    // Every point the header counts must have arrived.
    RETURN_HR_IF(ZNT_E_INVALID_STREAM_DATA, total != header.count);
    store.SetFlags(header.flags);
    return S_OK;
}

HRESULT ReadCurvePayload(Kw::StreamReader& in, const PathHeader& header, Kestrum::SimplePath& store)
{
    const Awareness aware(header.flags);
    const std::uint64_t recordSize = 20 + aware.Extra();
    RETURN_IF_FAILED(in.CheckCount(header.count, recordSize));
    if (aware.z)
        store.AddZs(true, 0.0);
    if (aware.m)
        store.AddMs(true, 0.0);
    std::vector<std::uint8_t> buffer;
    std::uint64_t left = header.count;
    while (left > 0) {
        const std::uint64_t records = std::min(left, kBufferRecords);
        buffer.resize(static_cast<std::size_t>(records * recordSize));
        RETURN_IF_FAILED(in.ReadBytes(buffer.data(), buffer.size()));
        const std::uint8_t* at = buffer.data();
        auto take = [&](auto& value) {
            std::memcpy(&value, at, sizeof(value));
            at += sizeof(value);
        };
        for (std::uint64_t i = 0; i < records; ++i) {
            DPoint point;
            double z = 0.0, m = 0.0;
            std::uint32_t type = 0;
            take(point.x);
            take(point.y);
            if (aware.z)
                take(z);
            if (aware.m)
                take(m);
            take(type);
            Kestrum::PathElement* element = store.InsertElement(nullptr, type, point);
            if (!element)
                return E_OUTOFMEMORY;
            element->z = z;
            element->m = m;
        }
        left -= records;
    }
    store.RemoveLastMoveTo();
    // The code bits and the open figures follow the elements, never the header.
    RETURN_HR_IF(ZNT_E_INVALID_STREAM_DATA, !IsWellFormed(store));
    store.SetFlags(header.flags);
    return S_OK;
}

} // namespace

HRESULT ZNTPath::GetClassID(CLSID* classId)
{
    RETURN_IF_NULL(classId);
    *classId = CLSID_ZNTPath;
    return S_OK;
}

HRESULT ZNTPath::IsDirty()
{
    return m_bImmutable && !m_bDirty ? S_FALSE : S_OK;
}

HRESULT ZNTPath::GetSizeMax(ULARGE_INTEGER* size)
{
    RETURN_IF_NULL(size);
    const std::uint32_t flags = ActiveFlags();
    const Awareness aware(flags);
    const std::uint64_t count = m_bLinear ? m_LinearPath.PointCount() : m_SimplePath.ElementCount();
    const std::uint64_t formula = (count * (41 + 2 * aware.Extra()) + 1) / 2 + 93;
    // The formula undercounts paths of one-point figures, so the true size bounds it.
    std::uint64_t exact = kPathHeaderSize;
    if (count > 0) {
        const std::uint64_t payload = m_bLinear
            ? PolylinePayloadSize(m_LinearPath.FigureCount(), count, aware)
            : std::max(CurvePayloadSize(count, aware), PolylinePayloadSize(m_SimplePath.FigureCount(), count, aware));
        exact += 16 + payload;
    }
    size->QuadPart = std::max(formula, exact);
    return S_OK;
}

HRESULT ZNTPath::Save(IStream* stream, BOOL clearDirty)
{
    RETURN_IF_NULL(stream);
    const std::scoped_lock lock(Mutex());
    return Kw::Guard([&] { return SaveInt(stream, clearDirty); });
}

HRESULT ZNTPath::SaveInt(IStream* stream, BOOL clearDirty)
{
    if (!m_bLinear)
        m_SimplePath.RemoveLastMoveTo();
    PathHeader header;
    QueryBounds(&header.bounds);

    Kestrum::LinearPath converted;
    const Kestrum::LinearPath* polyline = nullptr;
    if (m_bLinear) {
        polyline = &m_LinearPath;
        header.count = m_LinearPath.PointCount();
        header.flags = m_LinearPath.GetFlags();
    } else {
        header.count = m_SimplePath.ElementCount();
        header.flags = m_SimplePath.GetFlags();
        header.openFigures = m_SimplePath.OpenFigureCount();
        if (!m_SimplePath.HasCurves() && header.count < kPolylineLimit && !HasMarks(m_SimplePath)
            && SUCCEEDED(converted.AssignSimplePath(m_SimplePath))) {
            polyline = &converted;
            header.count = converted.PointCount();
            header.openFigures = 0;
        }
    }
    header.polyline = polyline ? 1 : 0;

    Kw::StreamWriter out(stream);
    RETURN_IF_FAILED(header.Write(out));
    if (header.count > 0) {
        const Awareness aware(header.flags);
        const std::uint64_t payload = polyline ? PolylinePayloadSize(polyline->FigureCount(), header.count, aware)
                                               : CurvePayloadSize(header.count, aware);
        RETURN_IF_FAILED(WriteTag(out, kRecordBlob));
        RETURN_IF_FAILED(out.Write(kBlobHeaderSize + payload));
        RETURN_IF_FAILED(
            polyline ? WritePolylinePayload(out, *polyline, aware) : WriteCurvePayload(out, m_SimplePath, aware));
    }
    // Clean only once everything is written: a recording must not skip a path
    // whose bytes never arrived.
    if (clearDirty && m_bImmutable)
        m_bDirty = false;
    return S_OK;
}

HRESULT ZNTPath::Load(IStream* stream)
{
    RETURN_IF_NULL(stream);
    SetEmpty();
    const std::scoped_lock lock(Mutex());
    return Kw::Guard([&] { return LoadInt(stream); });
}

HRESULT ZNTPath::LoadInt(IStream* stream)
{
    Kw::StreamReader in(stream);
    PathHeader header;
    RETURN_IF_FAILED(header.Read(in));
    const bool polyline = header.polyline != 0;
    const Awareness aware(header.flags);

    Kestrum::SimplePath curves(m_SimplePath.ForceGetPathElementAllocatorPtr());
    if (header.count > 0) {
        std::uint32_t kind = 0;
        RETURN_IF_FAILED(ReadTag(in, kind));
        RETURN_HR_IF(ZNT_E_INVALID_STREAM_DATA, kind != kRecordBlob);
        std::uint64_t blobSize = 0;
        RETURN_IF_FAILED(in.Read(blobSize));
        RETURN_HR_IF(ZNT_E_INVALID_STREAM_DATA, blobSize < kBlobHeaderSize);
        if (!polyline) {
            RETURN_IF_FAILED(ReadCurvePayload(in, header, curves));
            if (curves.NotEnoughMemory())
                return E_OUTOFMEMORY;
        }
    }

    if (polyline) {
        // The path's store keeps its room from an earlier load.
        m_SimplePath.Clear();
        m_LinearPath.Clear();
        if (header.count > 0) {
            if (const HRESULT hr = ReadPolylinePayload(in, header, m_LinearPath); FAILED(hr)) {
                m_LinearPath.Clear();
                return hr;
            }
            m_LinearPath.SetCachedBounds(header.bounds);
        } else {
            if (aware.z)
                m_LinearPath.AddZs(true, 0.0);
            if (aware.m)
                m_LinearPath.AddMs(true, 0.0);
        }
        m_bLinear = true;
        return S_OK;
    }
    m_LinearPath.Clear(true);
    if (m_bLinear)
        m_bStartPending = true;
    m_bLinear = false;
    if (header.count > 0) {
        m_SimplePath.MoveAndClear(curves);
        m_SimplePath.SetCachedBounds(header.bounds);
    } else {
        m_SimplePath.Clear();
        if (aware.z)
            m_SimplePath.AddZs(true, 0.0);
        if (aware.m)
            m_SimplePath.AddMs(true, 0.0);
    }
    return S_OK;
}

} // namespace ZNT
