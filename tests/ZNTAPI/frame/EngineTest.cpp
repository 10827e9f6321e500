// The engine and its class object, through the library's public entry points.
#include <KwCore/ComPtr.h>
#include <ZNTCanvas.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>
#include <ZNTRuntime.h>
#include <ZNTStreams.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Drives the engine through DllGetClassObject and its class object, so the checks see what a
// client sees: result codes, out-pointers, reference counts and the module's live-object count.
// ThreadEngine fetches the calling thread's engine, and the other helpers read counts, reach the
// marshalling proxy and build paths. Requests on one thread can return the same engine, so state
// carries over from test to test: tests that change the flag, the string collection or the tracker
// put them back. Tests that compare live-object counts call DllCanUnloadNow first, to drop an idle
// engine left by an earlier one.
Kw::ComPtr<IZNTEngine> ThreadEngine(REFIID riid = IID_IZNTEngine, HRESULT* result = nullptr)
{
    Kw::ComPtr<IClassFactory> engineClass;
    EXPECT_EQ(DllGetClassObject(CLSID_ZNTEngine, IID_IClassFactory, engineClass.PutVoid()), S_OK);
    Kw::ComPtr<IUnknown> object;
    const HRESULT hr = engineClass->CreateInstance(nullptr, riid, object.PutVoid());
    if (result)
        *result = hr;
    // object holds whatever riid named, so the engine interface is asked for separately. When
    // creation failed object is empty and so is the result; RefusedInterfaceLeavesNoEngine relies
    // on that.
    return object.As<IZNTEngine>();
}

// The module's live-object count, read through a singleton without starting anything.
ULONG LiveObjects()
{
    // Tests compare two readings, such as before and before + 1, so whatever was alive at the
    // first reading cancels out.
    Kw::ComPtr<IZNTDbgGetLockCount> counter;
    EXPECT_EQ(DllGetClassObject(CLSID_ZNTFTMProxy, IID_IZNTDbgGetLockCount, counter.PutVoid()), S_OK);
    ULONG count = 0;
    EXPECT_EQ(counter->GetLockCount(&count), S_OK);
    return count - 1; // the reference held to ask
}

// SysAllocString stops at the first NUL, so text with an embedded NUL needs SysAllocStringLen
// instead. The caller frees the result with SysFreeString.
BSTR Text(const char16_t* text)
{
    return SysAllocString(text);
}

} // namespace

TEST(EngineThreads, OneEnginePerThread)
{
    const auto first = ThreadEngine();
    const auto second = ThreadEngine();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.Get(), second.Get());

    // Declared outside the thread so that its engine is still referenced after the thread has
    // ended, when IsSameEngine compares it.
    Kw::ComPtr<IZNTEngine> other;
    std::thread([&] { other = ThreadEngine(); }).join();
    ASSERT_TRUE(other);
    EXPECT_NE(other.Get(), first.Get());

    // Starts as the opposite of the expected answer, so a call that wrote nothing would be
    // noticed. The result code carries the same answer: S_FALSE for different engines, S_OK for
    // the same one.
    VARIANT_BOOL same = VARIANT_TRUE;
    EXPECT_EQ(first->IsSameEngine(other.Get(), &same), S_FALSE);
    EXPECT_EQ(same, VARIANT_FALSE);
    EXPECT_EQ(first->IsSameEngine(second.Get(), &same), S_OK);
    EXPECT_EQ(same, VARIANT_TRUE);
    EXPECT_EQ(first->IsSameEngine(first.Get(), nullptr), E_POINTER);
}

// The class object keeps its own reference to the thread's engine, so the client's release alone
// does not end it. With before = 5 the count reads 6 while the client holds the engine, still 6
// after Reset, and 5 after the next DllCanUnloadNow.
TEST(Engine, IdleEngineGoesAtDllCanUnloadNowAndOnlyThen)
{
    // An idle engine from an earlier test would already be in before, and the request below would
    // return it without raising the count.
    DllCanUnloadNow();
    const ULONG before = LiveObjects();
    auto engine = ThreadEngine();
    ASSERT_TRUE(engine);
    EXPECT_EQ(LiveObjects(), before + 1);

    // Held by a client: stays.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(LiveObjects(), before + 1);
    // The same pointer comes back, so the call above did not replace the engine that was in use.
    EXPECT_EQ(ThreadEngine().Get(), engine.Get());

    engine.Reset();
    EXPECT_EQ(LiveObjects(), before + 1) << "the class object still holds the engine";
    // The answer is S_FALSE even when the call drops the engine, so the effect shows in the live
    // count and not in the result.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(LiveObjects(), before);
}

TEST(Engine, RefusedInterfaceLeavesNoEngine)
{
    // With no engine left on this thread, the request has to make one before it can refuse the
    // interface; the count then shows that the class object did not keep it.
    DllCanUnloadNow();
    const ULONG before = LiveObjects();
    HRESULT hr = S_OK;
    const auto engine = ThreadEngine(IID_ISupportErrorInfo, &hr);
    EXPECT_EQ(hr, E_NOINTERFACE);
    EXPECT_FALSE(engine);
    EXPECT_EQ(LiveObjects(), before);
}

TEST(Engine, EngineClassRefusesAggregationAndOffersISingleton)
{
    Kw::ComPtr<IClassFactory> engineClass;
    ASSERT_EQ(DllGetClassObject(CLSID_ZNTEngine, IID_IClassFactory, engineClass.PutVoid()), S_OK);
    // A non-null marker, never dereferenced, shows that the failing call itself writes null to the
    // out-pointer.
    void* object = reinterpret_cast<void*>(1);
    // The class object stands in as the outer object; what matters is that the outer pointer is
    // not null.
    EXPECT_EQ(engineClass->CreateInstance(engineClass.Get(), IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    Kw::ComPtr<ISingleton> singleton;
    EXPECT_EQ(engineClass.As(&singleton), S_OK);
    EXPECT_EQ(singleton->ReleaseThreadInstance(), S_OK);
}

// CollectString answers whether the text was already in the collection: VARIANT_FALSE the first
// time, VARIANT_TRUE on a repeat.
TEST(Engine, CollectsEachStringOnceWhenEnabled)
{
    const auto engine = ThreadEngine();
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->ClearCollectedStrings(), S_OK);
    VARIANT_BOOL enabled = VARIANT_TRUE;
    EXPECT_EQ(engine->get_StringCollectionEnabled(&enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_FALSE);
    // A null answer pointer is accepted here, whereas get_EngineFlag returns E_POINTER for one.
    EXPECT_EQ(engine->get_StringCollectionEnabled(nullptr), S_OK);

    const BSTR upper = Text(u"A");
    const BSTR lower = Text(u"a");
    // Embedded NULs are part of the text: "A\0B" differs from "A".
    const BSTR withNul = SysAllocStringLen(u"A\0B", 3);
    VARIANT_BOOL collected = VARIANT_TRUE;
    // This call must not record the text either: the first step of the table expects "A" to be
    // new.
    EXPECT_EQ(engine->CollectString(upper, &collected), S_OK);
    EXPECT_EQ(collected, VARIANT_FALSE) << "collection is off";

    ASSERT_EQ(engine->put_StringCollectionEnabled(VARIANT_TRUE), S_OK);
    // The order matters, because each answer depends on the steps before it. "a" is new although
    // "A" is present, so case counts, and a null string is an entry of its own: new at first, then
    // found.
    const struct
    {
        BSTR text;
        VARIANT_BOOL expected;
    } steps[] = {{upper, VARIANT_FALSE}, {upper, VARIANT_TRUE}, {lower, VARIANT_FALSE}, {withNul, VARIANT_FALSE},
        {withNul, VARIANT_TRUE}, {nullptr, VARIANT_FALSE}, {nullptr, VARIANT_TRUE}};
    for (const auto& step : steps) {
        EXPECT_EQ(engine->CollectString(step.text, &collected), S_OK);
        EXPECT_EQ(collected, step.expected);
    }
    // A missing answer pointer gives E_INVALIDARG here, not the E_POINTER of IsSameEngine.
    EXPECT_EQ(engine->CollectString(upper, nullptr), E_INVALIDARG);
    // Clearing empties the collection but leaves collecting enabled, so "A" counts as new again.
    // collected still holds VARIANT_TRUE from the last step, so the VARIANT_FALSE below must have
    // been written.
    EXPECT_EQ(engine->ClearCollectedStrings(), S_OK);
    EXPECT_EQ(engine->CollectString(upper, &collected), S_OK);
    EXPECT_EQ(collected, VARIANT_FALSE) << "cleared";
    // Leaves the engine as it was found, off and empty, for later tests on this thread.
    engine->put_StringCollectionEnabled(VARIANT_FALSE);
    engine->ClearCollectedStrings();
    SysFreeString(upper);
    SysFreeString(lower);
    SysFreeString(withNul);
}

TEST(EngineThreads, FlagLockAndFixedAnswers)
{
    const auto engine = ThreadEngine();
    ASSERT_TRUE(engine);
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(engine->get_EngineFlag(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(engine->put_EngineFlag(VARIANT_FALSE), S_OK);
    EXPECT_EQ(engine->get_EngineFlag(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    // Puts the starting value back, since a later test on this thread may get the same engine.
    engine->put_EngineFlag(VARIANT_TRUE);
    EXPECT_EQ(engine->get_EngineFlag(nullptr), E_POINTER);
    EXPECT_EQ(engine->Reserved(), E_NOTIMPL);

    ZNTEngine* internal = nullptr;
    EXPECT_EQ(engine->GetInternalEngine(&internal), S_OK);
    EXPECT_NE(internal, nullptr);

    // The lock is recursive for its owner and refused to other threads.
    ASSERT_EQ(engine->Lock(), S_OK);
    VARIANT_BOOL locked = VARIANT_FALSE;
    // Succeeds because this thread already owns the lock, and adds a second level to it.
    EXPECT_EQ(engine->TryLock(&locked), S_OK);
    EXPECT_EQ(locked, VARIANT_TRUE);
    HRESULT fromOther = S_OK;
    VARIANT_BOOL otherLocked = VARIANT_TRUE;
    std::thread([&] { fromOther = engine->TryLock(&otherLocked); }).join();
    // Refusal is S_FALSE, a success code, so SUCCEEDED cannot tell it from a lock taken; compare
    // with S_OK or read the answer.
    EXPECT_EQ(fromOther, S_FALSE);
    EXPECT_EQ(otherLocked, VARIANT_FALSE);
    // Lock and TryLock each took a level, so two Unlocks are needed. After one alone the lock
    // would still be held when the test ends.
    EXPECT_EQ(engine->Unlock(), S_OK);
    EXPECT_EQ(engine->Unlock(), S_OK);
}

TEST(Engine, ClassIdentityAndErrorInformation)
{
    const auto engine = ThreadEngine();
    ASSERT_TRUE(engine);
    // Both are held at once, since a released tear-off's address could be reused and the
    // comparison would then prove nothing.
    Kw::ComPtr<IClassID> first, second;
    ASSERT_EQ(engine.As(&first), S_OK);
    ASSERT_EQ(engine.As(&second), S_OK);
    EXPECT_NE(first.Get(), second.Get()) << "each request makes a tear-off";
    CLSID classId{};
    EXPECT_EQ(first->GetCLSID(&classId), S_OK);
    EXPECT_EQ(classId, CLSID_ZNTEngine);
    EXPECT_EQ(first->GetCLSID(nullptr), E_POINTER);

    // The tear-off keeps the engine's identity.
    Kw::ComPtr<IUnknown> viaTearOff, viaEngine;
    ASSERT_EQ(first->QueryInterface(IID_IUnknown, viaTearOff.PutVoid()), S_OK);
    ASSERT_EQ(engine->QueryInterface(IID_IUnknown, viaEngine.PutVoid()), S_OK);
    // COM requires every interface of one object to give the same IUnknown pointer; clients
    // compare these to tell whether two pointers mean one object.
    EXPECT_EQ(viaTearOff.Get(), viaEngine.Get());

    void* errorInfo = reinterpret_cast<void*>(1);
    EXPECT_EQ(engine->QueryInterface(IID_ISupportErrorInfo, &errorInfo), E_NOINTERFACE);
    EXPECT_EQ(errorInfo, nullptr);
    Kw::ComPtr<IMarshal> marshal;
    EXPECT_EQ(engine.As(&marshal), S_OK);
}

// The two failures treat the out-pointer differently: an unknown class leaves it untouched, while
// a known class that lacks the interface sets it to null.
TEST(ClassObjects, UnknownClassesAndInterfaces)
{
    const CLSID unknown{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const CLSID& classId : {unknown, GUID_NULL}) {
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(DllGetClassObject(classId, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(object, reinterpret_cast<void*>(1)) << "not written";
    }
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(CLSID_ZNTEngine, IID_IStream, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
}

// The singletons answer fixed numbers instead of a real count: a counting object would say 3 at
// the second AddRef and 2 at the first Release. CountOf therefore tells nothing about them.
TEST(ClassObjects, SingletonsCountAsTwoAndOneAndRefuseAggregation)
{
    for (const CLSID* classId : {&CLSID_ZNTFTMProxy, &CLSID_ZNTGraphicsLifetime}) {
        // A raw pointer, because the return values of AddRef and Release are what is checked here.
        IClassFactory* singleton = nullptr;
        ASSERT_EQ(DllGetClassObject(*classId, IID_IClassFactory, reinterpret_cast<void**>(&singleton)), S_OK);
        EXPECT_EQ(singleton->AddRef(), 2u);
        EXPECT_EQ(singleton->AddRef(), 2u);
        EXPECT_EQ(singleton->Release(), 1u);
        EXPECT_EQ(singleton->Release(), 1u);

        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(singleton->CreateInstance(singleton, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(singleton->QueryInterface(IID_ISupportErrorInfo, &object), E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);

        Kw::ComPtr<IClassID> identity;
        ASSERT_EQ(singleton->QueryInterface(IID_IClassID, identity.PutVoid()), S_OK);
        CLSID reported{};
        EXPECT_EQ(identity->GetCLSID(&reported), S_OK);
        EXPECT_EQ(reported, *classId);
        // Gives back the reference from DllGetClassObject; the two AddRef calls above were already
        // matched by two Releases.
        singleton->Release();
    }
}

namespace {

// Release returns the count after the decrement, so a count of 3 goes to 4 and back, and 3 is
// returned. It needs a non-null object that reports its real count.
ULONG CountOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// Asks the class object itself for IMarshal; no CreateInstance is involved.
Kw::ComPtr<IMarshal> Proxy()
{
    Kw::ComPtr<IMarshal> proxy;
    EXPECT_EQ(DllGetClassObject(CLSID_ZNTFTMProxy, IID_IMarshal, proxy.PutVoid()), S_OK);
    return proxy;
}

// Writer and reader share one stream position, and a write leaves it behind the data, so reading
// needs a seek back to the start.
void Rewind(IStream* stream)
{
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
}

// Lives on the test's stack, so Release never deletes it. refs starts at 1 for the test's own
// hold, and back at 1 it shows that the engine has let go.
class Tracker final : public ICancelTracker
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        *object = riid == IID_IUnknown || riid == IID_ICancelTracker ? this : nullptr;
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT Cancel() override
    {
        canceled = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT Reset() override
    {
        canceled = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT IsCanceled(VARIANT_BOOL* answer) override
    {
        *answer = canceled;
        return S_OK;
    }
    std::atomic<ULONG> refs{1};
    // Atomic because the test's thread sets it while another thread is waiting for the lock.
    std::atomic<VARIANT_BOOL> canceled{VARIANT_FALSE};
};

} // namespace

// Marshalling adds a reference that travels in the stream, and unmarshalling hands that same
// reference to the reader. A count of 3 becomes 4 after MarshalInterface and is 3 again once the
// reader's pointer is gone.
TEST(MarshallingThreads, AnEnginePointerCrossesThreadsWithBalancedCounts)
{
    const auto engine = ThreadEngine();
    ASSERT_TRUE(engine);
    Kw::ComPtr<IMarshal> marshal;
    ASSERT_EQ(engine.As(&marshal), S_OK);
    // Read while marshal is already held, so a reference taken for that pointer is part of the
    // baseline.
    const ULONG count = CountOf(engine.Get());

    CLSID unmarshalClass{};
    ASSERT_EQ(marshal->GetUnmarshalClass(IID_IZNTEngine, engine.Get(), 0, nullptr, 0, &unmarshalClass), S_OK);
    EXPECT_EQ(unmarshalClass, CLSID_ZNTFTMProxy);

    Kw::ComPtr<IStream> stream;
    ASSERT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    ASSERT_EQ(marshal->MarshalInterface(stream.Get(), IID_IZNTEngine, engine.Get(), 0, nullptr, 0), S_OK);
    EXPECT_EQ(CountOf(engine.Get()), count + 1) << "the marshalled form carries a reference";

    IZNTEngine* received = nullptr;
    HRESULT unmarshalled = E_FAIL;
    std::thread([&] {
        Rewind(stream.Get());
        Kw::ComPtr<IZNTEngine> pointer;
        unmarshalled = Proxy()->UnmarshalInterface(stream.Get(), IID_IZNTEngine, pointer.PutVoid());
        // Kept as an address for comparison; pointer gives its reference back when the lambda
        // ends.
        received = pointer.Get();
    }).join();
    EXPECT_EQ(unmarshalled, S_OK);
    EXPECT_EQ(received, engine.Get());
    EXPECT_EQ(CountOf(engine.Get()), count) << "the reader took the reference over and let it go";

    // Marshalled but never read: releasing the data gives the reference back.
    Rewind(stream.Get());
    ASSERT_EQ(marshal->MarshalInterface(stream.Get(), IID_IZNTEngine, engine.Get(), 0, nullptr, 0), S_OK);
    // The earlier rewind made this data overwrite the form already read; this one lets
    // ReleaseMarshalData read it from the start.
    Rewind(stream.Get());
    EXPECT_EQ(Proxy()->ReleaseMarshalData(stream.Get()), S_OK);
    EXPECT_EQ(CountOf(engine.Get()), count);
}

TEST(Marshalling, TheProxyRefusesShortDataAndMarshalsNothing)
{
    const auto proxy = Proxy();
    Kw::ComPtr<IStream> stream;
    ASSERT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    // Four bytes, half of the 8 that GetMarshalSizeMax reports below, so the proxy must fail
    // without making a pointer of them.
    const BYTE half[4] = {1, 2, 3, 4};
    ULONG written = 0;
    ASSERT_EQ(stream->Write(half, sizeof half, &written), S_OK);
    Rewind(stream.Get());
    void* object = reinterpret_cast<void*>(1);
    EXPECT_TRUE(FAILED(proxy->UnmarshalInterface(stream.Get(), IID_IUnknown, &object)));
    EXPECT_EQ(object, nullptr);
    Rewind(stream.Get());
    EXPECT_TRUE(FAILED(proxy->ReleaseMarshalData(stream.Get())));

    CLSID unmarshalClass = CLSID_ZNTEngine;
    // S_FALSE is a success code, so a caller has to test for S_OK before using the class id.
    EXPECT_EQ(proxy->GetUnmarshalClass(IID_IUnknown, nullptr, 0, nullptr, 0, &unmarshalClass), S_FALSE);
    EXPECT_EQ(unmarshalClass, CLSID_ZNTEngine) << "not written";
    DWORD size = 0;
    EXPECT_EQ(proxy->GetMarshalSizeMax(IID_IUnknown, nullptr, 0, nullptr, 0, &size), S_OK);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(proxy->MarshalInterface(stream.Get(), IID_IUnknown, nullptr, 0, nullptr, 0), E_FAIL);
    EXPECT_EQ(proxy->DisconnectObject(0), E_FAIL);
}

TEST(EngineThreads, ACancelTrackerEndsAWaitForTheLock)
{
    const auto engine = ThreadEngine();
    ASSERT_TRUE(engine);
    Kw::ComPtr<ICancelTrackerSupport> support;
    ASSERT_EQ(engine.As(&support), S_OK);
    Tracker tracker;
    ASSERT_EQ(support->putref_CancelTracker(&tracker), S_OK);

    ASSERT_EQ(engine->Lock(), S_OK);
    HRESULT waited = S_OK;
    std::thread waiter([&] { waited = engine->Lock(); });
    // The waiter may or may not have reached Lock yet. Both orders end in ZNT_E_CANCELED, because
    // the tracker stays canceled until Reset.
    tracker.Cancel();
    // Joined before Unlock; otherwise the waiter could get the lock and return S_OK.
    waiter.join();
    EXPECT_EQ(waited, ZNT_E_CANCELED);
    EXPECT_EQ(engine->Unlock(), S_OK);

    tracker.Reset();
    HRESULT later = E_FAIL;
    std::thread([&] {
        // Unlocked on the same thread that took it, because the lock belongs to its thread.
        later = engine->Lock();
        if (later == S_OK)
            engine->Unlock();
    }).join();
    EXPECT_EQ(later, S_OK) << "a free lock is taken";
    // The tracker is a local, so the engine has to drop its pointer before the test returns.
    ASSERT_EQ(support->putref_CancelTracker(nullptr), S_OK);
    EXPECT_EQ(tracker.refs.load(), 1u);
}

TEST(Engine, PathsHoldTheirEngine)
{
    DllCanUnloadNow();
    const ULONG live = LiveObjects();
    auto engine = ThreadEngine();
    ASSERT_TRUE(engine);
    const ULONG count = CountOf(engine.Get());
    Kw::ComPtr<IZNTPath> path;
    ASSERT_EQ(engine->CreatePath(path.Put()), S_OK);
    EXPECT_EQ(CountOf(engine.Get()), count + 1);
    EXPECT_EQ(engine->CreatePath(nullptr), E_POINTER);

    // Nobody but the path holds the engine: it stays until the path goes.
    engine.Reset();
    DllCanUnloadNow();
    EXPECT_EQ(LiveObjects(), live + 2) << "the engine and its path";
    // Letting go of the path frees its hold on the engine, and the next DllCanUnloadNow can then
    // drop the engine. With live = 4 the count goes from 6 back to 4.
    path.Reset();
    DllCanUnloadNow();
    EXPECT_EQ(LiveObjects(), live);
}

TEST(Engine, MakesACanvasFromADescriptor)
{
    const auto engine = ThreadEngine();
    ASSERT_TRUE(engine);
    Kw::ComPtr<IClassFactory> setupClass;
    ASSERT_EQ(DllGetClassObject(CLSID_ZNTInformationCanvasSetup, IID_IClassFactory, setupClass.PutVoid()), S_OK);
    Kw::ComPtr<IZNTCanvasDescriptorSetup> setup;
    ASSERT_EQ(setupClass->CreateInstance(nullptr, IID_IZNTCanvasDescriptorSetup, setup.PutVoid()), S_OK);
    ASSERT_EQ(setup->PutSize(64, 32), S_OK);
    Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
    ASSERT_EQ(setup->CreateDescriptor(descriptor.Put()), S_OK);

    auto* untouched = reinterpret_cast<IZNTCanvas2*>(0x10);
    EXPECT_EQ(engine->CreateCanvas(nullptr, &untouched), E_POINTER);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(engine->CreateCanvas(descriptor.Get(), nullptr), E_POINTER);

    const ULONG count = CountOf(engine.Get());
    Kw::ComPtr<IZNTCanvas2> canvas;
    ASSERT_EQ(engine->CreateCanvas(descriptor.Get(), canvas.Put()), S_OK);
    EXPECT_TRUE(canvas);
    // Checked as more than before and not as an exact number, since the test does not fix how many
    // references a canvas takes.
    EXPECT_GT(CountOf(engine.Get()), count) << "the canvas holds its engine";
}

// S_FALSE means that elements are still in use and S_OK that none are. One live path is enough to
// change the answer.
TEST(Engine, ReleaseMemoryWaitsForTheLastPathElement)
{
    DllCanUnloadNow();
    const auto engine = ThreadEngine();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->ReleaseMemory(), S_OK) << "no element in use";

    Kw::ComPtr<IZNTPath> path;
    ASSERT_EQ(engine->CreatePath(path.Put()), S_OK);
    ASSERT_EQ(path->MoveToXY(0, 0), S_OK);
    ASSERT_EQ(path->LineToXY(10, 0), S_OK);
    EXPECT_EQ(engine->ReleaseMemory(), S_FALSE) << "the path's elements are in use";

    path.Reset();
    EXPECT_EQ(engine->ReleaseMemory(), S_OK);
    // The heap serves new paths after it was emptied.
    ASSERT_EQ(engine->CreatePath(path.Put()), S_OK);
    EXPECT_EQ(path->MoveToXY(1, 1), S_OK);
    EXPECT_EQ(path->LineToXY(2, 2), S_OK);
}

namespace {

// Adds one move and then lines to (i, i % 7): (1, 1) up to (6, 6), then (7, 0), (8, 1) and so on.
// The path has lines + 1 points.
Kw::ComPtr<IZNTPath> PathOf(IZNTEngine* engine, int lines)
{
    Kw::ComPtr<IZNTPath> path;
    EXPECT_EQ(engine->CreatePath(path.Put()), S_OK);
    EXPECT_EQ(path->MoveToXY(0, 0), S_OK);
    for (int i = 1; i <= lines; ++i)
        EXPECT_EQ(path->LineToXY(i, i % 7), S_OK);
    return path;
}

} // namespace

TEST(Engine, CompactMemoryGivesBackChunksWithoutLiveElements)
{
    DllCanUnloadNow();
    const auto engine = ThreadEngine();
    ASSERT_TRUE(engine);
    // Empties the heap first, so that chunks left by earlier tests cannot turn the next answer
    // into S_OK.
    ASSERT_EQ(engine->ReleaseMemory(), S_OK);
    EXPECT_EQ(engine->CompactMemory(), S_FALSE) << "at most one chunk";

    // Enough elements for several chunks of the heap, then a small path after them.
    auto large = PathOf(engine.Get(), 20000);
    auto small = PathOf(engine.Get(), 10);
    // The large path goes while the small one, made after it, stays. That leaves whole chunks
    // without live elements beside one that is still needed.
    large.Reset();
    EXPECT_EQ(engine->CompactMemory(), S_OK) << "the large path's chunks hold nothing";
    EXPECT_EQ(engine->CompactMemory(), S_FALSE) << "nothing more to give back";

    // The small path's elements survived; it grows and copies as before.
    Kw::ComPtr<IZNTPath> copy;
    // Cloning and comparing read the small path's elements, so damage done by the compaction would
    // show here.
    ASSERT_EQ(small->Clone(copy.Put()), S_OK);
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(small->IsEqual(copy.Get(), &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_TRUE);
    EXPECT_EQ(small->LineToXY(100, 100), S_OK);

    small.Reset();
    copy.Reset();
    auto again = PathOf(engine.Get(), 20000);
    again.Reset();
    EXPECT_EQ(engine->CompactMemory(), S_OK) << "no element in use: all but the first chunk go";
}
