/*
 * Checks that a walk over a component category creates one object for each registered class,
 * passes over a class whose factory fails, and uses a cached list until the cache is cleared. The
 * test registers three factories under one category and walks them, then registers a fourth and
 * counts again before and after clearing. Registrations and the cached list outlive the walking
 * objects, so the test revokes its cookies and clears the cache at the end.
 */
#include "KwCore/ComObject.h"
#include "KwCore/Creation.h"

#include <ZNTPlatform/ComponentRuntime.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr CATID kCategory{0x5C1A0000, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

CLSID ClassNumber(std::uint32_t n)
{
    return CLSID{0x5C1A0001 + n, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
}

// Makes itself as the created object, or refuses when told to.
class Maker final : public Kw::ComObject<Maker, IClassFactory>
{
public:
    explicit Maker(bool refuses)
        : m_refuses(refuses)
    { }
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override
    {
        if (m_refuses) {
            *object = nullptr;
            return E_OUTOFMEMORY;
        }
        // The reference added here belongs to the caller, so releasing a created object in the
        // walk leaves the maker itself alive.
        return QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    bool m_refuses;
};

TEST(CategoryMgr, CreatesEachClassOfTheCategoryOnceSkippingFailuresAndCachesTheList)
{
    std::vector<DWORD> cookies;
    const bool refuses[] = {false, true, false};
    std::vector<Kw::ComPtr<Maker>> makers;
    for (std::uint32_t i = 0; i < 3; ++i) {
        makers.push_back(Kw::MakeObject<Maker>(refuses[i]));
        DWORD cookie = 0;
        ASSERT_EQ(
            Platform::RegisterRuntimeClass(ClassNumber(i), makers.back().Get(), std::span(&kCategory, 1), &cookie),
            S_OK);
        cookies.push_back(cookie);
    }

    std::vector<CLSID> created;
    CategoryMgr walk(kCategory);
    IClassFactory* object = nullptr;
    CLSID classId{};
    // Class 1 answers E_OUTOFMEMORY, yet the walk must go on to class 2 and not end there.
    while (
        walk.CreateNext(CLSCTX_INPROC_SERVER, IID_IClassFactory, reinterpret_cast<void**>(&object), &classId) == S_OK) {
        EXPECT_NE(object, nullptr);
        object->Release();
        created.push_back(classId);
    }
    // The pointer still held class 2's released object, so null shows that the final call cleared
    // it.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(created, (std::vector<CLSID>{ClassNumber(0), ClassNumber(2)}));

    // A class registered later is seen only after the cache is cleared.
    const auto late = Kw::MakeObject<Maker>(false);
    DWORD lateCookie = 0;
    ASSERT_EQ(Platform::RegisterRuntimeClass(ClassNumber(3), late.Get(), std::span(&kCategory, 1), &lateCookie), S_OK);
    auto count = [] {
        CategoryMgr again(kCategory);
        int n = 0;
        IClassFactory* made = nullptr;
        while (again.CreateNext(CLSCTX_INPROC_SERVER, IID_IClassFactory, reinterpret_cast<void**>(&made)) == S_OK) {
            made->Release();
            ++n;
        }
        return n;
    };
    // Classes 0 and 2 come from the cached list; class 3 joins them only after the clearing.
    EXPECT_EQ(count(), 2);
    ClearCategoryCache();
    EXPECT_EQ(count(), 3);

    for (DWORD cookie : cookies)
        EXPECT_EQ(Platform::RevokeRuntimeClass(cookie), S_OK);
    EXPECT_EQ(Platform::RevokeRuntimeClass(lateCookie), S_OK);
    ClearCategoryCache();
}

} // namespace
