/*
 * Checks class lookup, category and ProgID entries, and the global interface table. Most checks
 * rest on Factory, whose open reference count shows who holds it after each registration, fetch
 * and revocation. Built-in source and run-time classes outlive a single call, so the first test
 * takes back both before it ends. Tests that touch the registry create a TemporaryRegistry first.
 */
#include <ZNTPlatform/ComponentRuntime.h>
#include <ZNTPlatform/Guid.h>
#include <ZNTPlatform/Registry.h>

#include "TemporaryRegistry.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr CLSID kBuiltIn{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kDecoder{0x11111112, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CATID kDecoders{0x11111113, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// A class object that makes nothing but counts its references.
class Factory final : public IClassFactory
{
public:
    // Follows the COM rules: success adds a reference that the caller must release, and failure
    // sets the result to null.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count; }
    // Never deletes the object, so a Factory can live on the stack or as a global.
    ULONG Release() override { return --count; }
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override { return QueryInterface(riid, object); }
    HRESULT LockServer(BOOL) override { return S_OK; }
    // Starts at 1 for the owner, so a test expects 1 again once all others have let go.
    std::atomic<ULONG> count{1};
};

Factory g_builtIn;

// Also answers for kDecoder, which the test registers at run time too; only this overlap shows
// which of the two wins.
HRESULT BuiltInSource(REFCLSID classId, REFIID riid, void** object)
{
    if (classId == kBuiltIn || classId == kDecoder)
        return g_builtIn.QueryInterface(riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

TEST(ComponentRuntime, LooksUpBuiltInClassesBeforeRunTimeOnes)
{
    Factory decoder;
    DWORD cookie = 0;
    ASSERT_EQ(Platform::RegisterRuntimeClass(kDecoder, &decoder, std::span(&kDecoders, 1), &cookie), S_OK);
    // One reference for the owner and one for the registration.
    EXPECT_EQ(decoder.count, 2u);

    IClassFactory* found = nullptr;
    ASSERT_EQ(
        CoGetClassObject(kDecoder, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&found)),
        S_OK);
    EXPECT_EQ(found, &decoder);
    found->Release();

    // The run-time class is still registered, so finding g_builtIn now proves that the built-in
    // source is asked first.
    Platform::SetBuiltInClassSource(&BuiltInSource);
    ASSERT_EQ(
        CoGetClassObject(kDecoder, CLSCTX_ALL, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&found)), S_OK);
    EXPECT_EQ(found, &g_builtIn);
    found->Release();
    // Without this reset the lookup after the revocation would still find g_builtIn.
    Platform::SetBuiltInClassSource(nullptr);

    const auto members = Platform::RuntimeClassesOfCategory(kDecoders);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0], kDecoder);

    ASSERT_EQ(Platform::RevokeRuntimeClass(cookie), S_OK);
    EXPECT_EQ(decoder.count, 1u);
    // A cookie works once; a second revocation is an error and must not release again.
    EXPECT_EQ(Platform::RevokeRuntimeClass(cookie), E_INVALIDARG);
    // A non-null start value shows that the failing call clears it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kDecoder, nullptr, CLSCTX_ALL, IID_IUnknown, &none), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(Platform::RuntimeClassesOfCategory(kDecoders).empty());
}

TEST(ComponentRuntime, TheCategoryManagerWritesAndRemovesCategories)
{
    TemporaryRegistry registry;
    ICatRegister* categories = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatRegister,
                  reinterpret_cast<void**>(&categories)),
        S_OK);
    // Removing what was never registered succeeds.
    EXPECT_EQ(categories->UnRegisterClassImplCategories(kBuiltIn, 1, &kDecoders), S_OK);

    ASSERT_EQ(categories->RegisterClassImplCategories(kBuiltIn, 1, &kDecoders), S_OK);
    const std::u16string path = u"CLSID\\" + Platform::GuidToString(kBuiltIn) + u"\\Implemented Categories\\"
        + Platform::GuidToString(kDecoders);
    Registry::Key key;
    EXPECT_EQ(Registry::Key::Open(Registry::Root::ClassesRoot, path, &key), S_OK);

    EXPECT_EQ(categories->UnRegisterClassImplCategories(kBuiltIn, 1, &kDecoders), S_OK);
    // Removing the last category also removes the key that held it, not just the entry below.
    EXPECT_EQ(Registry::Key::Open(Registry::Root::ClassesRoot,
                  u"CLSID\\" + Platform::GuidToString(kBuiltIn) + u"\\Implemented Categories", &key),
        Registry::E_KEY_NOT_FOUND);
    categories->Release();
}

TEST(ComponentRuntime, ProgIdComesFromTheStoreAlone)
{
    TemporaryRegistry registry;
    LPOLESTR progId = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(ProgIDFromCLSID(kBuiltIn, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, nullptr);

    Registry::Key key;
    ASSERT_EQ(Registry::Key::Create(
                  Registry::Root::ClassesRoot, u"CLSID\\" + Platform::GuidToString(kBuiltIn) + u"\\ProgID", &key),
        S_OK);
    // The ProgID is the unnamed default value of the key.
    ASSERT_EQ(key.SetString(u"", u"tovuVantrel.Test.1"), S_OK);
    ASSERT_EQ(ProgIDFromCLSID(kBuiltIn, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"tovuVantrel.Test.1");
    CoTaskMemFree(progId);
}

TEST(ComponentRuntime, TheGlobalInterfaceTableHoldsReferencesUnderCookies)
{
    IGlobalInterfaceTable* table = nullptr;
    ASSERT_EQ(GetGlobalInterfaceTable(&table), S_OK);
    Factory object;
    DWORD first = 0;
    DWORD second = 0;
    ASSERT_EQ(table->RegisterInterfaceInGlobal(&object, IID_IClassFactory, &first), S_OK);
    ASSERT_EQ(table->RegisterInterfaceInGlobal(&object, IID_IClassFactory, &second), S_OK);
    EXPECT_NE(first, second);
    // Neither 0 nor 0xFFFFFFFF may be given out as a cookie.
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, 0xFFFFFFFFu);
    // The same object registered twice gets two cookies and two references: 1 + 2 = 3.
    EXPECT_EQ(object.count, 3u);

    IClassFactory* fetched = nullptr;
    ASSERT_EQ(table->GetInterfaceFromGlobal(first, IID_IClassFactory, reinterpret_cast<void**>(&fetched)), S_OK);
    EXPECT_EQ(fetched, &object);
    fetched->Release();

    EXPECT_EQ(table->RevokeInterfaceFromGlobal(first), S_OK);
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(first), E_INVALIDARG);
    EXPECT_EQ(
        table->GetInterfaceFromGlobal(first, IID_IClassFactory, reinterpret_cast<void**>(&fetched)), E_INVALIDARG);
    // The second cookie still works after the first is gone, and with it the last extra reference
    // goes.
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(second), S_OK);
    EXPECT_EQ(object.count, 1u);
}

} // namespace
