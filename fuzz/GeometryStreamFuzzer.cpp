// Outside bytes into the stored forms of a path, a multipoint and a multipath: each
// load must fail cleanly or give an object that walks to its end and saves again.
#include "geometry/ZNTMultiPath.h"
#include "geometry/ZNTMultiPoint.h"
#include "geometry/ZNTPath.h"

#include <ZNTStreams.h>

namespace {

// The least the geometry classes need from an engine: a real lock, a real element allocator and
// creation methods that pass this engine on. The other methods are stubs, which keeps the run free
// of the full engine.
class FuzzEngine final : public ZNT::GeometryEngine
{
public:
    // Reference counting can be empty because the one engine is a static, while the objects made
    // from it are locals of a single run and are released before it returns.
    void AddEngineReference() noexcept override { }
    void ReleaseEngineReference() noexcept override { }
    HRESULT GetEngineInterface(IZNTEngine**) noexcept override { return E_NOTIMPL; }
    bool IsCompatibleWith(IZNTEngineObject*) noexcept override { return true; }
    Thread::recursive_mutex& Mutex() noexcept override { return m_Mutex; }
    // Blocks until the lock is free and ignores the cancel tracker. The mutex is recursive, so a
    // thread that already holds it can enter again.
    HRESULT LockWaiting(const CancelTrackerHolder*) noexcept override
    {
        m_Mutex.lock();
        return S_OK;
    }
    // Returns S_OK even when the lock was not obtained; the caller has to read the flag to know.
    HRESULT TryLock(VARIANT_BOOL* locked) noexcept override
    {
        *locked = m_Mutex.try_lock() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    Kestrum::PathElementAllocator* ElementAllocator() noexcept override { return &m_Heap; }
    HRESULT CreatePath(IZNTPath** path) noexcept override { return ZNT::ZNTPath::Create(*this, path); }
    HRESULT CreateMultiPath(IZNTMultiPath** multiPath) noexcept override
    {
        return ZNT::ZNTMultiPath::Create(*this, multiPath);
    }
    HRESULT CreateMultiPoint(IZNTMultiPoint** multiPoint) noexcept override
    {
        return ZNT::ZNTMultiPoint::Create(*this, multiPoint);
    }
    void CountObject(ZNT::GeometryKind, int) noexcept override { }

private:
    Thread::recursive_mutex m_Mutex;
    Kestrum::PathElementAllocator m_Heap;
};

// Visits each curve of each figure and asks for its length, which is then dropped. Both flags
// start false, so an enumerator that finds nothing ends the loop at once.
void Walk(IZNTPath* path)
{
    Kw::ComPtr<IZNTPathEnum> walk;
    if (FAILED(path->CreateEnum(walk.Put())))
        return;
    VARIANT_BOOL figure = VARIANT_FALSE;
    for (walk->FirstFigure(&figure); figure; walk->NextFigure(&figure)) {
        VARIANT_BOOL curve = VARIANT_FALSE;
        for (walk->FirstCurve(&curve); curve; walk->NextCurve(&curve)) {
            double length = 0;
            walk->get_CurveLength(&length);
        }
    }
}

template <class Object> void LoadAndSave(IPersistStream* persist, const std::uint8_t* data, std::size_t size)
{
    Kw::ComPtr<IStream> in, out;
    CreateZNTMemoryStream(0, in.Put());
    ULONG written = 0;
    in->Write(data, static_cast<ULONG>(size), &written);
    // Writing left the position at the end of the stream; without the rewind Load would find no
    // bytes.
    in->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    // A rejected input ends here, so only an object that loaded is saved again.
    if (FAILED(persist->Load(in.Get())))
        return;
    CreateZNTMemoryStream(0, out.Put());
    // TRUE asks the object to clear its dirty flag once saved.
    persist->Save(out.Get(), TRUE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzEngine engine;
    // Inputs above 1 MiB (1,048,576 bytes) are skipped; one of exactly that size still runs. The
    // limit also keeps the cast of size to ULONG from losing bits.
    if (size > (1u << 20))
        return 0;
    Kw::ComPtr<IZNTPath> path;
    engine.CreatePath(path.Put());
    // The same whole input goes to all three loaders, with no byte set aside to choose one. The
    // queried interface is a temporary that lasts until the call is over.
    LoadAndSave<IZNTPath>(Kw::QueryAs<IPersistStream>(path.Get()).Get(), data, size);
    // Walked whether or not the load succeeded, so a path must stay walkable after a failed load
    // too.
    Walk(path.Get());
    Kw::ComPtr<IZNTMultiPoint> points;
    engine.CreateMultiPoint(points.Put());
    LoadAndSave<IZNTMultiPoint>(Kw::QueryAs<IPersistStream>(points.Get()).Get(), data, size);
    Kw::ComPtr<IZNTMultiPath> paths;
    engine.CreateMultiPath(paths.Put());
    LoadAndSave<IZNTMultiPath>(Kw::QueryAs<IPersistStream>(paths.Get()).Get(), data, size);
    // Starts at zero, so the loop does nothing if the count is not filled in.
    ULONG count = 0;
    paths->get_PathCount(&count);
    for (ULONG i = 0; i < count; ++i) {
        Kw::ComPtr<IZNTPath> member;
        paths->get_Path(static_cast<LONG>(i), member.Put());
        Walk(member.Get());
    }
    return 0;
}
