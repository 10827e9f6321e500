// What the geometry tests share: an engine of their own, streams and byte builders.
#pragma once

#include "geometry/GeometryEngine.h"
#include "geometry/ZNTMultiPath.h"
#include "geometry/ZNTMultiPoint.h"
#include "geometry/ZNTPath.h"

#include <KwCore/ComObject.h>
#include <ZNTStreams.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

namespace GeometryTest {

using Kestrum::DPoint;
using Kestrum::DRect;

// An engine as the geometry objects see it: a lock, a heap and the factories.
class TestEngine final : public ZNT::GeometryEngine
{
public:
    // References are only counted. Reaching zero destroys nothing, since the test owns the engine
    // and must keep it longer than its objects.
    void AddEngineReference() noexcept override { ++m_References; }
    void ReleaseEngineReference() noexcept override { --m_References; }
    HRESULT GetEngineInterface(IZNTEngine**) noexcept override { return E_NOTIMPL; }
    // Compatible means the same engine or another test engine with the same thread id. An object
    // of an unknown kind gives a null engine, the cast stays null, and the answer is false.
    bool IsCompatibleWith(IZNTEngineObject* other) noexcept override
    {
        auto* engine = dynamic_cast<TestEngine*>(EngineOf(other));
        return engine && (engine == this || engine->m_Thread == m_Thread);
    }
    Thread::recursive_mutex& Mutex() noexcept override { return m_Mutex; }
    // Ignores the tracker and blocks until the lock is free, so waiting cannot be cancelled here.
    // The mutex is recursive, so a thread holding it may lock again.
    HRESULT LockWaiting(const CancelTrackerHolder*) noexcept override
    {
        m_Mutex.lock();
        return S_OK;
    }
    // The outcome is reported twice, and the out-parameter may be null. S_FALSE passes SUCCEEDED,
    // so a caller must compare with S_OK before it relies on the lock.
    HRESULT TryLock(VARIANT_BOOL* locked) noexcept override
    {
        const bool taken = m_Mutex.try_lock();
        if (locked)
            *locked = taken ? VARIANT_TRUE : VARIANT_FALSE;
        return taken ? S_OK : S_FALSE;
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
    // The kind serves directly as an index, so its values must stay within the three slots of
    // m_Live.
    void CountObject(ZNT::GeometryKind kind, int delta) noexcept override { m_Live[static_cast<int>(kind)] += delta; }

    // Tries the three concrete classes in turn, as the interface itself does not reveal the
    // internal engine. Returns null for anything else, including a null object.
    static ZNT::GeometryEngine* EngineOf(IZNTEngineObject* object)
    {
        if (auto* path = dynamic_cast<ZNT::ZNTPath*>(object))
            return &path->Engine();
        if (auto* multiPath = dynamic_cast<ZNT::ZNTMultiPath*>(object))
            return &multiPath->Engine();
        if (auto* multiPoint = dynamic_cast<ZNT::ZNTMultiPoint*>(object))
            return &multiPoint->Engine();
        return nullptr;
    }

    int Live(ZNT::GeometryKind kind) const { return m_Live[static_cast<int>(kind)]; }
    int References() const { return m_References; }
    // Another engine counts as bound to a different thread.
    void PretendOtherThread() { m_Thread = std::thread::id(); }

    Kw::ComPtr<IZNTPath> NewPath()
    {
        Kw::ComPtr<IZNTPath> path;
        // A failure here is recorded but does not stop the test, and the caller then receives a
        // null pointer.
        EXPECT_EQ(CreatePath(path.Put()), S_OK);
        return path;
    }

private:
    Thread::recursive_mutex m_Mutex;
    Kestrum::PathElementAllocator m_Heap;
    // PretendOtherThread replaces this with a default id, which equals that of no running thread.
    // Two engines that both pretend would therefore be compatible with each other.
    std::thread::id m_Thread = std::this_thread::get_id();
    int m_Live[3] = {};
    int m_References = 0;
};

inline Kw::ComPtr<IStream> NewStream()
{
    Kw::ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    return stream;
}

// Reads the whole stream from its start, wherever the position was, and leaves the position at the
// end; seek back before loading from it.
inline std::vector<std::uint8_t> Bytes(IStream* stream)
{
    STATSTG stat{};
    // STATFLAG_NONAME leaves out the name, which the caller would otherwise have to free.
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return bytes;
}

inline Kw::ComPtr<IStream> StreamOf(const std::vector<std::uint8_t>& bytes)
{
    auto stream = NewStream();
    ULONG written = 0;
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // Writing leaves the position at the end, so without this a reader would find nothing.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Builds expected stored bytes field by field, little-endian.
class ByteBuilder
{
public:
    // Copies the value's bytes as they lie in memory, so the order is little-endian because the
    // host is: U32(1) appends 01 00 00 00. The size follows the argument's type, which is why the
    // named wrappers fix it.
    template <class T> ByteBuilder& Put(T value)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + sizeof value);
        return *this;
    }
    ByteBuilder& U8(std::uint8_t v) { return Put(v); }
    ByteBuilder& U32(std::uint32_t v) { return Put(v); }
    ByteBuilder& U64(std::uint64_t v) { return Put(v); }
    ByteBuilder& F64(double v) { return Put(v); }
    ByteBuilder& Rect(DRect r) { return F64(r.xmin).F64(r.ymin).F64(r.xmax).F64(r.ymax); }
    ByteBuilder& EmptyRect() { return Rect(DRect::Empty()); }
    // Eight bytes in all: four fixed ones, then the kind.
    ByteBuilder& Tag(std::uint32_t kind) { return U8(0xFF).U8(0xFF).U8(0xFF).U8(0x00).U32(kind); }
    const std::vector<std::uint8_t>& Get() const { return m_Bytes; }
    std::size_t Size() const { return m_Bytes.size(); }

private:
    std::vector<std::uint8_t> m_Bytes;
};

// Equality is exact for both coordinates and for the full type value, not just the low five bits
// that mark a move.
struct Element
{
    double x, y;
    ULONG type;
    friend bool operator==(const Element&, const Element&) = default;
};

// Asks for the count first and sizes both arrays by it, so the query has room for every element;
// an empty path gives an empty list.
inline std::vector<Element> Elements(IZNTPath* path)
{
    ULONG count = 0;
    path->get_ElementCount(&count);
    std::vector<DPoint> points(count);
    std::vector<ULONG> types(count);
    path->QueryElements(points.data(), types.data(), static_cast<LONG>(count));
    std::vector<Element> elements;
    for (ULONG i = 0; i < count; ++i)
        elements.push_back({points[i].x, points[i].y, types[i]});
    return elements;
}

// Lets GoogleTest print readable elements when a comparison of lists fails.
inline std::ostream& operator<<(std::ostream& out, const Element& e)
{
    return out << "{" << e.x << ", " << e.y << ", " << e.type << "}";
}

} // namespace GeometryTest
