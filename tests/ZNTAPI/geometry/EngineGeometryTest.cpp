// The geometry objects made by the library's engine: they hold it, count in it, take
// its lock and its element heap.
#include "geometry/EngineGeometry.h"
#include "frame/Engine.h"

#include <KwCore/ComPtr.h>
#include <ZNTFrame.h>
#include <ZNTStreams.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Creates the engine through the library's class factory, as a client would, and returns the
// internal object behind the interface. The caller keeps the holder for as long as it uses the raw
// pointer. Called on another thread, it serves to obtain a different engine.
ZNTEngine* ThreadEngine(Kw::ComPtr<IZNTEngine>& holder)
{
    Kw::ComPtr<IClassFactory> engineClass;
    EXPECT_EQ(DllGetClassObject(CLSID_ZNTEngine, IID_IClassFactory, engineClass.PutVoid()), S_OK);
    EXPECT_EQ(engineClass->CreateInstance(nullptr, IID_IZNTEngine, holder.PutVoid()), S_OK);
    ZNTEngine* engine = nullptr;
    EXPECT_EQ(holder->GetInternalEngine(&engine), S_OK);
    return engine;
}

} // namespace

TEST(EngineGeometry, ObjectsBelongToTheirEngine)
{
    Kw::ComPtr<IZNTEngine> holder;
    ZNTEngine* engine = ThreadEngine(holder);
    ASSERT_NE(engine, nullptr);
    // Live paths are compared with this starting count, not with zero, so paths that already exist
    // on the engine do not disturb the test.
    const auto before = engine->LiveObjects(ZNTEngineObject::Kind::Path);
    Kw::ComPtr<IZNTPath> path;
    ASSERT_EQ(ZNT::CreateEnginePath(*engine, path.Put()), S_OK);
    EXPECT_EQ(engine->LiveObjects(ZNTEngineObject::Kind::Path), before + 1);

    Kw::ComPtr<IZNTEngine> owner;
    ASSERT_EQ(path->get_ZNTEngine(owner.Put()), S_OK);
    EXPECT_EQ(owner.Get(), holder.Get());
    EXPECT_EQ(path->Lock(), S_OK);
    EXPECT_EQ(path->Unlock(), S_OK);

    path->LineToXY(3, 4);
    Kw::ComPtr<IZNTPath> clone;
    ASSERT_EQ(path->Clone(clone.Put()), S_OK);
    EXPECT_EQ(path->IsCompatible(clone.Get(), nullptr), S_OK);
    // A clone is counted on the same engine as its source.
    EXPECT_EQ(engine->LiveObjects(ZNTEngineObject::Kind::Path), before + 2);

    Kw::ComPtr<IZNTMultiPath> multiPath;
    ASSERT_EQ(ZNT::CreateEngineMultiPath(*engine, multiPath.Put()), S_OK);
    EXPECT_EQ(multiPath->InsertPath(-1, path.Get()), S_OK);
    Kw::ComPtr<IZNTMultiPoint> multiPoint;
    ASSERT_EQ(ZNT::CreateEngineMultiPoint(*engine, multiPoint.Put()), S_OK);
    EXPECT_EQ(multiPoint->IsCompatible(path.Get(), nullptr), S_OK);

    auto stream = Kw::ComPtr<IStream>();
    ASSERT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    EXPECT_EQ(Kw::QueryAs<IPersistStream>(multiPath.Get())->Save(stream.Get(), TRUE), S_OK);

    clone.Reset();
    path.Reset();
    // The collection contains the path, so resetting the path's own pointer is not enough; the
    // count is checked once the collection has gone too.
    multiPath.Reset();
    EXPECT_EQ(engine->LiveObjects(ZNTEngineObject::Kind::Path), before);
}

TEST(EngineGeometry, PathsOfAnotherThreadsEngineAreForeign)
{
    Kw::ComPtr<IZNTEngine> holder;
    ZNTEngine* engine = ThreadEngine(holder);
    Kw::ComPtr<IZNTPath> mine;
    ASSERT_EQ(ZNT::CreateEnginePath(*engine, mine.Put()), S_OK);
    Kw::ComPtr<IZNTPath> theirs;
    Kw::ComPtr<IZNTEngine> otherHolder;
    // The join makes capturing by reference sound: the thread has finished before its results are
    // read.
    std::thread([&] {
        ZNTEngine* other = ThreadEngine(otherHolder);
        // Gives the other engine a thread id of its own, and the first engine is attached to the
        // current thread below, so the two differ when compatibility is checked.
        other->SetAttachedThread(12345);
        ZNT::CreateEnginePath(*other, theirs.Put());
    }).join();
    ASSERT_TRUE(theirs);
    // Saved and put back at the end, because the engine may be used again by later tests.
    const std::uint32_t attached = engine->AttachedThread();
    engine->SetAttachedThread(Thread::CurrentThreadId());
    // Starts as true, so the check below proves that the call wrote the negative answer.
    VARIANT_BOOL same = VARIANT_TRUE;
    EXPECT_EQ(mine->IsCompatible(theirs.Get(), &same), S_FALSE);
    EXPECT_EQ(same, VARIANT_FALSE);
    Kw::ComPtr<IZNTMultiPath> multiPath;
    ZNT::CreateEngineMultiPath(*engine, multiPath.Put());
    EXPECT_EQ(multiPath->InsertPath(0, theirs.Get()), ZNT_E_ENGINE_MISMATCH);
    theirs->LineToXY(1, 1);
    // Inserting a foreign path is refused, but swapping contents with one is allowed. Afterwards
    // this path holds the other's move and line, two elements.
    EXPECT_EQ(mine->Swap(theirs.Get()), S_OK);
    ULONG count = 0;
    mine->get_ElementCount(&count);
    EXPECT_EQ(count, 2u);
    engine->SetAttachedThread(attached);
}
