// The library class factory and the lifetime, in a started library.
#include <KwCore/ComPtr.h>
#include <ZNTFrame.h>

#include <gtest/gtest.h>

namespace {

// Goes through the exported class factory to the lifetime object. The checks are EXPECT because
// ASSERT needs a function that returns void, so a failure is recorded and the code runs on.
Kw::ComPtr<IZNTGraphicsLifetime> StartedLifetime()
{
    Kw::ComPtr<IClassFactory> lifetimeClass;
    EXPECT_EQ(DllGetClassObject(CLSID_ZNTGraphicsLifetime, IID_IClassFactory, lifetimeClass.PutVoid()), S_OK);
    Kw::ComPtr<IZNTGraphicsLifetime> lifetime;
    EXPECT_EQ(lifetimeClass->CreateInstance(nullptr, IID_IZNTGraphicsLifetime, lifetime.PutVoid()), S_OK);
    return lifetime;
}

} // namespace

TEST(GraphicsLifetime, StartsOnceAndAnswersTheSameObject)
{
    const auto first = StartedLifetime();
    const auto second = StartedLifetime();
    ASSERT_TRUE(first && second);
    // Two CreateInstance calls end at one object, so its state is shared by whoever asks for it.
    EXPECT_EQ(first.Get(), second.Get());
    VARIANT_BOOL initialized = VARIANT_FALSE;
    EXPECT_EQ(first->IsInitialized(&initialized), S_OK);
    EXPECT_EQ(initialized, VARIANT_TRUE);
    // Null is accepted here, while the two calls with null below answer E_POINTER.
    EXPECT_EQ(first->IsInitialized(nullptr), S_OK);

    Kw::ComPtr<IUnknown> auxiliary;
    // Having no auxiliary component counts as success with a null result.
    EXPECT_EQ(first->get_AuxiliaryComponent(auxiliary.Put()), S_OK);
    EXPECT_FALSE(auxiliary);
    EXPECT_EQ(first->get_AuxiliaryComponent(nullptr), E_POINTER);
    EXPECT_EQ(first->RegisterShutdownListener(nullptr), E_POINTER);

    // The lifetime object answers for these interfaces too; the factory tests below get their
    // IZNTClassFactory from it this way.
    for (REFIID riid : {IID_IZNTClassFactory, IID_IZNTClassFactoryUnk, IID_IMarshal, IID_IClassID, IID_IClassFactory}) {
        Kw::ComPtr<IUnknown> part;
        EXPECT_EQ(first->QueryInterface(riid, part.PutVoid()), S_OK);
    }
}

TEST(LibraryClassFactory, ChecksItsArgumentsFirst)
{
    Kw::ComPtr<IZNTClassFactory> factory;
    ASSERT_EQ(StartedLifetime().As(&factory), S_OK);

    // A colour model outside 1 to 8 is E_FAIL, and the out-pointer is left as it was.
    for (int type : {0, 9, -1}) {
        // A made-up address that is only compared, never followed; a cleared or replaced pointer
        // would show at once.
        auto* untouched = reinterpret_cast<IZNTColor*>(0x10);
        EXPECT_EQ(factory->CreateColor(static_cast<tovuZNTColorSpaceType>(type), &untouched), E_FAIL) << type;
        EXPECT_EQ(untouched, reinterpret_cast<IZNTColor*>(0x10));
    }
    // Type 1 is in range, so the null out-pointer is the only reason left for refusal.
    EXPECT_EQ(factory->CreateColor(static_cast<tovuZNTColorSpaceType>(1), nullptr), E_POINTER);
    EXPECT_EQ(factory->CreateImage(nullptr), E_POINTER);

    Kw::ComPtr<IStream> stream;
    // The -1 is the bad argument in each of these three calls; the temporary stream succeeds below
    // with 0 in its place.
    EXPECT_EQ(factory->CreateZNTMemoryStream(-1, stream.Put()), E_INVALIDARG);
    EXPECT_EQ(factory->CreateTemporaryZNTStream(16, -1, 0, stream.Put(), nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(factory->CreateZNTFileStream(u"x", 4, -1, 0, stream.Put(), nullptr), E_INVALIDARG);

    VARIANT_BOOL inMemory = VARIANT_FALSE;
    // Both variables start with values the call must overwrite: false has to turn true and 99 has
    // to turn 0.
    ULONG detail = 99;
    ASSERT_EQ(factory->CreateTemporaryZNTStream(16, 0, 0, stream.Put(), &inMemory, &detail), S_OK);
    EXPECT_EQ(inMemory, VARIANT_TRUE);
    EXPECT_EQ(detail, 0u);

    // A missing file passes the system's error number on.
    detail = 0;
    EXPECT_TRUE(FAILED(factory->CreateZNTFileStream(u"/nonexistent/folder/file", 4, 0, 0, stream.Put(), &detail)));
    EXPECT_EQ(detail, 2u); // ENOENT

    BYTE memory[4] = {1, 2, 3, 4};
    // The stream is made on the caller's array, and the VARIANT_TRUE makes it refuse writes.
    ASSERT_EQ(factory->CreateZNTMemoryStreamOnMemory(memory, sizeof memory, VARIANT_TRUE, stream.Put()), S_OK);
    ULONG written = 0;
    EXPECT_TRUE(FAILED(stream->Write(memory, 1, &written))) << "read-only";
}

TEST(LibraryClassFactory, MakesTheThreadsEngine)
{
    Kw::ComPtr<IZNTClassFactory> factory;
    ASSERT_EQ(StartedLifetime().As(&factory), S_OK);
    // Both routes, the library's factory and the exported engine class, must end at one and the
    // same engine on this thread.
    Kw::ComPtr<IZNTEngine> viaFactory;
    ASSERT_EQ(factory->CreateEngine(viaFactory.Put()), S_OK);
    Kw::ComPtr<IClassFactory> engineClass;
    ASSERT_EQ(DllGetClassObject(CLSID_ZNTEngine, IID_IClassFactory, engineClass.PutVoid()), S_OK);
    Kw::ComPtr<IZNTEngine> viaClass;
    ASSERT_EQ(engineClass->CreateInstance(nullptr, IID_IZNTEngine, viaClass.PutVoid()), S_OK);
    EXPECT_EQ(viaFactory.Get(), viaClass.Get());

    // The engine hands out the lifetime's class factory.
    Kw::ComPtr<IZNTClassFactory> fromEngine;
    ASSERT_EQ(viaClass->get_ClassFactory(fromEngine.Put()), S_OK);
    EXPECT_EQ(fromEngine.Get(), factory.Get());

    Kw::ComPtr<IZNTClassFactoryUnk> any;
    ASSERT_EQ(factory.As(&any), S_OK);
    // Starts non-null to show that a failed CreateInstance clears the pointer, where CreateColor
    // leaves it as it was.
    void* object = reinterpret_cast<void*>(1);
    const CLSID unknown{0x0BADF00D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(any->CreateInstance(unknown, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}
