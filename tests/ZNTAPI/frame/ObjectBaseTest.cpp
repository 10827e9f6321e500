// The object bases and class objects with small classes of the test's own: identity,
// aggregation, tear-offs, creation failures, and the class index.
#include "frame/ClassFactories.h"
#include "frame/ClassTable.h"
#include "frame/ModuleState.h"

#include <ZNTPlatform/Registry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

// Drives the object bases, class factories and class index inside the test process, with small
// classes that make each step visible. Widget has two interfaces and can be aggregated, Plain has
// one, and Outer plays the controlling object. Widget and Plain count themselves in
// g_widgetsAlive, and together with Kw::LiveObjectCounter this shows whether a refusal or a last
// release really freed the object. The tests expect exact values of g_widgetsAlive, so each must
// release its objects before it ends.
ZNT_DECLARE_IID(ITestWidget, 0x5E1F0001, 0x0001, 0x0002, 1, 2, 3, 4, 5, 6, 7, 8);
struct ITestWidget : IUnknown
{
    virtual int Value() = 0;
};
ZNT_DECLARE_IID(ITestGadget, 0x5E1F0002, 0x0001, 0x0002, 1, 2, 3, 4, 5, 6, 7, 8);
struct ITestGadget : IUnknown
{
    virtual int Size() = 0;
};

namespace {

int g_widgetsAlive = 0;

class Widget final : public tovu::Unknown<Widget, ITestWidget, ITestGadget>
{
public:
    // A null `outer` makes a stand-alone object; otherwise the base delegates reference counts and
    // queries to it.
    explicit Widget(IUnknown* outer = nullptr)
        : Unknown(outer)
    {
        ++g_widgetsAlive;
    }
    int Value() override { return 42; }
    int Size() override { return 7; }
    const WCHAR* GetClassNameW() override { return u"Widget"; }

private:
    friend class tovu::Unknown<Widget, ITestWidget, ITestGadget>;
    // Private, with the base as friend, so a Widget can end only through the base's reference
    // counting and never as a local variable or by a stray delete.
    ~Widget() { --g_widgetsAlive; }
};

// A controlling unknown that counts its references and answers its own identity.
class Outer final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown) {
            *object = this;
            AddRef();
            return S_OK;
        }
        // Everything but the identity goes to the inner object's own IUnknown. That one must not
        // delegate back to this object, or the query would never end.
        return inner ? inner->QueryInterface(riid, object) : E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, because the tests keep Outer on the stack.
    ULONG Release() override { return --refs; }

    // The starting 1 stands for the test itself, so each interface held on the aggregate shows up
    // as one more.
    ULONG refs = 1;
    Kw::ComPtr<IUnknown> inner;
};

class Plain final : public SimpleUnknown<Plain, ITestWidget>
{
public:
    Plain() { ++g_widgetsAlive; }
    ~Plain() { --g_widgetsAlive; }
    int Value() override { return 1; }
};

// Both exceptions a constructor may throw; the second factory throws the other kind.
struct OutOfMemory final : SimpleUnknown<OutOfMemory, ITestWidget>
{
    OutOfMemory() { throw std::bad_alloc(); }
    int Value() override { return 0; }
};
struct Broken final : SimpleUnknown<Broken, ITestWidget>
{
    Broken() { throw std::runtime_error("broken"); }
    int Value() override { return 0; }
};

template <class Factory> Kw::ComPtr<IClassFactory> MakeFactory()
{
    // Adopt takes over the reference the new factory is born with; adding another would leak it.
    return Kw::ComPtr<IClassFactory>::Adopt(new Factory());
}

} // namespace

TEST(ObjectBases, OneIdentityAndTearOffsThatKeepTheOwner)
{
    // Compared as a difference, so objects that were alive before the test do not matter.
    const ULONG live = Kw::LiveObjectCounter().load();
    // Declared outside the block so that the tear-offs outlive every direct pointer to the widget.
    Kw::ComPtr<IClassID> first, second;
    {
        auto widget = Kw::ComPtr<Widget>::Adopt(new Widget());
        EXPECT_EQ(Kw::LiveObjectCounter().load(), live + 1);
        Kw::ComPtr<IUnknown> viaWidget, viaGadget;
        // Widget inherits IUnknown twice, once through each interface, and the casts choose the
        // path. COM identity demands that both queries give the same pointer.
        ASSERT_EQ(static_cast<ITestWidget*>(widget.Get())->QueryInterface(IID_IUnknown, viaWidget.PutVoid()), S_OK);
        ASSERT_EQ(static_cast<ITestGadget*>(widget.Get())->QueryInterface(IID_IUnknown, viaGadget.PutVoid()), S_OK);
        EXPECT_EQ(viaWidget.Get(), viaGadget.Get());
        EXPECT_EQ(viaWidget.Get(), widget->InnerUnknown());

        // Starts as a non-null value, so the check for null proves that the failed query cleared
        // it.
        void* errorInfo = reinterpret_cast<void*>(1);
        EXPECT_EQ(viaWidget->QueryInterface(IID_ISupportErrorInfo, &errorInfo), E_NOINTERFACE);
        EXPECT_EQ(errorInfo, nullptr);
        EXPECT_EQ(viaWidget->QueryInterface(IID_ITestWidget, nullptr), E_POINTER);

        ASSERT_EQ(viaWidget->QueryInterface(IID_IClassID, first.PutVoid()), S_OK);
        ASSERT_EQ(viaWidget->QueryInterface(IID_IClassID, second.PutVoid()), S_OK);
        // Each query makes a new tear-off. Only IUnknown has to be the same pointer every time.
        EXPECT_NE(first.Get(), second.Get());
    }
    EXPECT_EQ(g_widgetsAlive, 1) << "the tear-offs keep the widget";
    Kw::ComPtr<ITestGadget> gadget;
    ASSERT_EQ(first->QueryInterface(IID_ITestGadget, gadget.PutVoid()), S_OK) << "a tear-off asks its owner";
    EXPECT_EQ(gadget->Size(), 7);
    gadget.Reset();
    first.Reset();
    EXPECT_EQ(g_widgetsAlive, 1);
    // Each tear-off holds its own reference to the widget, so it is destroyed only when the second
    // one goes.
    second.Reset();
    EXPECT_EQ(g_widgetsAlive, 0);
    EXPECT_EQ(Kw::LiveObjectCounter().load(), live);
}

TEST(ObjectBases, AggregatedObjectDelegatesToItsOuterObject)
{
    auto factory = MakeFactory<ClassFactory<Widget, ClassOptions::Aggregatable>>();
    Outer outer;
    void* object = reinterpret_cast<void*>(1);
    // With an outer object only IUnknown may be asked for, because the creator needs the inner
    // object's own unknown to control its lifetime.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_ITestWidget, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(g_widgetsAlive, 0);

    // This pointer is the inner object's own unknown: it counts on the widget, not on `outer`, so
    // `outer.refs` stays 1.
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, outer.inner.PutVoid()), S_OK);
    EXPECT_EQ(g_widgetsAlive, 1);
    EXPECT_NE(outer.inner.Get(), static_cast<IUnknown*>(&outer));

    // Interfaces of the inner object count on the outer one and answer its identity.
    Kw::ComPtr<ITestWidget> widget;
    ASSERT_EQ(outer.QueryInterface(IID_ITestWidget, widget.PutVoid()), S_OK);
    // 1 for the test plus 1 for `widget`, so the inner object's interface did its AddRef on the
    // outer object.
    EXPECT_EQ(outer.refs, 2u);
    EXPECT_EQ(widget->Value(), 42);
    Kw::ComPtr<IUnknown> identity;
    ASSERT_EQ(widget->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
    identity.Reset();
    widget.Reset();
    EXPECT_EQ(outer.refs, 1u);

    outer.inner.Reset();
    EXPECT_EQ(g_widgetsAlive, 0) << "the outer object's reference was the only one";
}

TEST(ObjectBases, ClassFactoryRefusalsLeaveNoObject)
{
    const ULONG live = Kw::LiveObjectCounter().load();
    Outer outer;
    void* object = reinterpret_cast<void*>(1);
    // Without the Aggregatable option an outer object is refused even when IUnknown is asked for.
    EXPECT_EQ(MakeFactory<ClassFactory<Plain>>()->CreateInstance(&outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(MakeFactory<ClassFactory<Plain>>()->CreateInstance(nullptr, IID_ITestGadget, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(MakeFactory<ClassFactory<Plain>>()->CreateInstance(nullptr, IID_ITestWidget, nullptr), E_POINTER);

    // The library is not started in this process: classes that need it refuse.
    using NeedsLibrary = ClassFactory<Plain, ClassOptions::NeedsRunningLibrary>;
    EXPECT_EQ(MakeFactory<NeedsLibrary>()->CreateInstance(nullptr, IID_ITestWidget, &object), ZNT_E_NOT_INITIALIZED);
    EXPECT_EQ(object, nullptr);

    // Exceptions must not leave CreateInstance: bad_alloc becomes E_OUTOFMEMORY and the
    // runtime_error below E_FAIL. The counter checks that follow show that the half-built objects
    // left nothing behind.
    EXPECT_EQ(
        MakeFactory<ClassFactory<OutOfMemory>>()->CreateInstance(nullptr, IID_ITestWidget, &object), E_OUTOFMEMORY);
    EXPECT_EQ(MakeFactory<ClassFactory<Broken>>()->CreateInstance(nullptr, IID_ITestWidget, &object), E_FAIL);
    EXPECT_EQ(g_widgetsAlive, 0);
    EXPECT_EQ(Kw::LiveObjectCounter().load(), live);

    Kw::ComPtr<ITestWidget> plain;
    ASSERT_EQ(MakeFactory<ClassFactory<Plain>>()->CreateInstance(nullptr, IID_ITestWidget, plain.PutVoid()), S_OK);
    EXPECT_EQ(plain->Value(), 1);
    // AddRef returning 2 shows that CreateInstance left exactly one reference, although the
    // temporary factory is already gone.
    EXPECT_EQ(plain->AddRef(), 2u);
    EXPECT_EQ(plain->Release(), 1u) << "the caller holds the only reference";
}

TEST(ZNTClassObjectIndex, FindsEveryEntryWhateverItsBucket)
{
    // Data1 values that share a bucket of 16, and two at the last bucket that wrap to the first.
    const CLSID ids[] = {
        {0x00000003, 1, 0, {}},
        {0x00000013, 2, 0, {}},
        {0x00000023, 3, 0, {}},
        {0x0000000F, 4, 0, {}},
        {0x0000001F, 5, 0, {}},
        {0x0000002F, 6, 0, {}},
    };
    // Find returns pointers into this vector, so it has to be complete before the index is built
    // and must not grow while the index is in use.
    std::vector<ZNTClassObjectEntry> entries;
    for (const CLSID& id : ids)
        entries.push_back({&id, u"entry", nullptr, {}, false, tovuZNTThreadingModelBoth});
    const ZNTClassObjectIndex index(entries);
    EXPECT_EQ(index.BucketCount(), 16u);
    // With 16 buckets, 0x03, 0x13 and 0x23 all fall in bucket 3, and 0x0F, 0x1F and 0x2F in bucket
    // 15, so all but one of each group must be found past its own bucket.
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(index.Find(ids[i]), &entries[i]) << i;

    // 0x33 also falls in bucket 3, so the search has to pass the three entries there and still
    // come to an end.
    const CLSID sameBucketAbsent{0x00000033, 7, 0, {}};
    // Data1 equals that of the first entry but Data2 is 9 instead of 1, so a match on Data1 alone
    // is not enough.
    const CLSID sameData1Absent{0x00000003, 9, 0, {}};
    EXPECT_EQ(index.Find(sameBucketAbsent), nullptr);
    EXPECT_EQ(index.Find(sameData1Absent), nullptr);
    EXPECT_EQ(index.Find(GUID_NULL), nullptr);

    std::vector<ZNTClassObjectEntry> many(35, entries[0]);
    // 35 entries get 128 buckets although 64 could hold them, just as 6 got 16 and not 8: in both
    // cases more than half stay free. Only the size matters here, so copies of one entry will do.
    EXPECT_EQ(ZNTClassObjectIndex(many).BucketCount(), 128u);
}

TEST(ModuleLoad, FontFallbackIsOnUnlessADwordZeroTurnsItOff)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("znt-fallback-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_EQ(setenv("ZNTAPI_REGISTRY_DIR", folder.c_str(), 1), 0);

    EXPECT_TRUE(ReadFontFallbackDefault()) << "no settings at all";
    Registry::Key settings;
    ASSERT_EQ(Registry::Key::Create(Registry::Root::CurrentUser, u"Software\\TOVU\\Settings", &settings), S_OK);
    EXPECT_TRUE(ReadFontFallbackDefault()) << "no value";

    const struct
    {
        const char* what;
        bool dword;
        DWORD number;
        bool expected;
    } cases[] = {{"REG_DWORD 0", true, 0, false}, {"REG_DWORD 1", true, 1, true}, {"REG_DWORD 7", true, 7, true},
        {"REG_SZ", false, 0, true}};
    // The cases overwrite one value in turn, so each read must see the latest write. Only a DWORD
    // of 0 gives false; the string "0" has the wrong type and leaves the default on.
    for (const auto& c : cases) {
        ASSERT_EQ(
            c.dword ? settings.SetDword(u"FontFallback", c.number) : settings.SetString(u"FontFallback", u"0"), S_OK);
        EXPECT_EQ(ReadFontFallbackDefault(), c.expected) << c.what;
    }
    // Unset before the folder goes, so later tests in this process are not pointed at a deleted
    // folder.
    unsetenv("ZNTAPI_REGISTRY_DIR");
    std::filesystem::remove_all(folder);
}

namespace {

// Stands in for the engine's CreatePath: records the engine it was asked through.
struct PlainCreator
{
    using Interface = ITestWidget;
    // A plain pointer without a reference, kept only to be compared. Both static members outlast a
    // test, so a changed `result` must be set back.
    static inline IZNTEngine* engine = nullptr;
    static inline HRESULT result = S_OK;
    static HRESULT Create(IZNTEngine* through, ITestWidget** element)
    {
        engine = through;
        if (FAILED(result))
            return result;
        *element = new Plain();
        return S_OK;
    }
};

} // namespace

TEST(EngineElementClassFactory, MakesElementsThroughTheThreadsEngine)
{
    auto factory = MakeFactory<ZNTEngineElementClassFactory<PlainCreator>>();
    Kw::ComPtr<IClassFactory> engineClass;
    ASSERT_EQ(DllGetClassObject(CLSID_ZNTEngine, IID_IClassFactory, engineClass.PutVoid()), S_OK);
    Kw::ComPtr<IZNTEngine> engine;
    ASSERT_EQ(engineClass->CreateInstance(nullptr, IID_IZNTEngine, engine.PutVoid()), S_OK);

    for (REFIID riid : {IID_ITestWidget, IID_IUnknown}) {
        Kw::ComPtr<IUnknown> element;
        ASSERT_EQ(factory->CreateInstance(nullptr, riid, element.PutVoid()), S_OK);
        // The test holds the thread's engine, so the factory must come to the same one and not
        // make another.
        EXPECT_EQ(PlainCreator::engine, engine.Get());
        EXPECT_EQ(g_widgetsAlive, 1);
        EXPECT_EQ(element->Release(), 0u) << "handed out with its creation reference only";
        // The Release above already destroyed the element. Detach makes the pointer forget it, or
        // its destructor would release it a second time.
        static_cast<void>(element.Detach());
    }
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestGadget, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(g_widgetsAlive, 0) << "an element refused for its interface is released";

    PlainCreator::result = E_OUTOFMEMORY;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestWidget, &object), E_OUTOFMEMORY);
    // Back to success, so the refusal below can come only from the outer object.
    PlainCreator::result = S_OK;
    Outer outer;
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
}
