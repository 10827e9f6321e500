// A host that knows the library only through dlopen and its C entry points, as an
// application would. The frame's process tests run it as a child with one scenario
// each and read its exit code, its output and the library's debug lines.
//
//     frame_host LIBRARY SCENARIO
//
// Exit code 0 means every check of the scenario held; a failed check prints what it
// saw on stdout and exits with 1.
#include <KwCore/ComPtr.h>
#include <ZNTColor.h>
#include <ZNTDescriptors.h>
#include <ZNTFontEmbed.h>
#include <ZNTFrame.h>
#include <ZNTImage.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Objects a scenario holds until the process ends: still referenced, and reachable (a
// plain array with outside linkage, which neither the optimiser nor a destructor
// empties before the leak checker looks).
extern IUnknown* g_keptUntilExit[4];
// LeakPath fills the slots with two paths, a multipath and a multipoint. The pointers are raw and
// detached from their ComPtr, so nothing releases them.
IUnknown* g_keptUntilExit[4] = {};

namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using PlainEntryFunction = HRESULT (*)();

// main fills this from dlsym and checks each pointer before a scenario runs, so the scenarios call
// through it without testing for null. Reload replaces handle and getClassObject.
struct Library
{
    void* handle = nullptr;
    GetClassObjectFunction getClassObject = nullptr;
    PlainEntryFunction canUnloadNow = nullptr;
    PlainEntryFunction registerServer = nullptr;
    PlainEntryFunction unregisterServer = nullptr;
};

// main turns this into the exit code. A plain int is enough: the one check made on another thread
// is joined before the scenario goes on.
int g_failures = 0;

// Counts a failure and returns, so the scenario goes on and one run can report several failures.
// hr is there for the message; E_FAIL, for example, prints as 0x80004005.
void Check(bool condition, const char* what, HRESULT hr = S_OK)
{
    if (condition)
        return;
    std::printf("FAILED: %s (0x%08X)\n", what, static_cast<unsigned>(hr));
    ++g_failures;
}

// Makes an object in two steps, class object first and instance second. A failure in the first
// step skips the second and is what result receives; the returned pointer is then empty.
template <class Interface>
Kw::ComPtr<Interface> Create(const Library& library, REFCLSID classId, HRESULT* result = nullptr)
{
    Kw::ComPtr<IClassFactory> classObject;
    Kw::ComPtr<Interface> object;
    HRESULT hr = library.getClassObject(classId, IID_IClassFactory, classObject.PutVoid());
    if (SUCCEEDED(hr))
        hr = classObject->CreateInstance(nullptr, IID_OF<Interface>, object.PutVoid());
    if (result)
        *result = hr;
    return object;
}

// Every class of the table that exists so far, asked for its main interface. A class
// that joins the table joins this list; the rest must answer "not available".
struct BuiltClass
{
    // Pointers to the GUID constants. CreateAll and IsBuilt dereference them unchecked, so no
    // entry may be null.
    const CLSID* classId;
    const IID* interfaceId;
};
const BuiltClass kBuiltClasses[] = {
    {&CLSID_ZNTFTMProxy, &IID_IClassFactory},
    {&CLSID_ZNTRasterizerSetup, &IID_IZNTCanvasDescriptorSetup},
    {&CLSID_ZNTFileCanvasSetup, &IID_IZNTCanvasDescriptorSetup},
    {&CLSID_ZNTOutputCanvasSetup, &IID_IZNTCanvasDescriptorSetup},
    {&CLSID_ZNTInformationCanvasSetup, &IID_IZNTCanvasDescriptorSetup},
    {&CLSID_ZNTColorMap, &IID_IZNTColorMap},
    {&CLSID_ZNTRGBColor, &IID_IZNTRGBColor},
    {&CLSID_ZNTCMYKColor, &IID_IZNTCMYKColor},
    {&CLSID_ZNTGrayColor, &IID_IZNTGrayColor},
    {&CLSID_ZNTHSVColor, &IID_IZNTHSVColor},
    {&CLSID_ZNTHSLColor, &IID_IZNTHSLColor},
    {&CLSID_ZNTLABColor, &IID_IZNTLABColor},
    {&CLSID_ZNTXYZColor, &IID_IZNTXYZColor},
    {&CLSID_ZNTSpotColor, &IID_IZNTSpotColor},
    {&CLSID_ZNTColorManagementPolicy, &IID_IZNTColorManagementPolicy},
    {&CLSID_ZNTColorManagementPolicyDescriptor, &IID_IZNTColorManagementPolicyDescriptor},
    {&CLSID_ZNTFont, &IID_IZNTFont},
    {&CLSID_ZNTFontEnumerator, &IID_IZNTFontEnumerator},
    {&CLSID_ZNTColorSpaceLoader, &IID_IZNTColorSpaceLoader},
    {&CLSID_ZNTFormattedText, &IID_IZNTFormattedText},
    {&CLSID_ZNTTextFormatting, &IID_IZNTTextFormatting},
    {&CLSID_ZNTParagraphFormat, &IID_IZNTParagraphFormat},
    {&CLSID_ZNTEmbedFont, &IID_IZNTEmbedFont},
    {&CLSID_ZNTImage, &IID_IZNTImage},
    {&CLSID_ZNTDrawingTransformationManager, &IID_IZNTDrawingTransformationManager},
    {&CLSID_ZNTPath, &IID_IZNTPath},
    {&CLSID_ZNTMultiPath, &IID_IZNTMultiPath},
    {&CLSID_ZNTMultiPoint, &IID_IZNTMultiPoint},
    {&CLSID_ZNTTransformationHelper, &IID_IZNTTransformationHelper},
    {&CLSID_ZNTEngine, &IID_IZNTEngine},
    {&CLSID_ZNTColorManagement, &IID_IZNTColorManagement},
    {&CLSID_ZNTGraphicsLifetime, &IID_IZNTGraphicsLifetime},
    {&CLSID_ZNTColorManagementPolicyCollection, &IID_IZNTColorManagementPolicyCollection},
    {&CLSID_ZNTTransformationChain, &IID_IZNTTransformationChain},
    {&CLSID_ZNTLayerEffectList, &IID_IZNTLayerEffectList},
};

// Each class named here is in kBuiltClasses too. A class added here alone makes CreateAll expect
// CLASS_E_CLASSNOTAVAILABLE for it.
const CLSID* const kAllClasses[] = {
    &CLSID_ZNTFTMProxy,
    &CLSID_ZNTRasterizerSetup,
    &CLSID_ZNTFileCanvasSetup,
    &CLSID_ZNTOutputCanvasSetup,
    &CLSID_ZNTInformationCanvasSetup,
    &CLSID_ZNTColorMap,
    &CLSID_ZNTRGBColor,
    &CLSID_ZNTCMYKColor,
    &CLSID_ZNTGrayColor,
    &CLSID_ZNTHSVColor,
    &CLSID_ZNTHSLColor,
    &CLSID_ZNTLABColor,
    &CLSID_ZNTXYZColor,
    &CLSID_ZNTSpotColor,
    &CLSID_ZNTColorManagementPolicy,
    &CLSID_ZNTColorManagementPolicyDescriptor,
    &CLSID_ZNTFont,
    &CLSID_ZNTFormattedText,
    &CLSID_ZNTTextFormatting,
    &CLSID_ZNTFontEnumerator,
    &CLSID_ZNTParagraphFormat,
    &CLSID_ZNTEmbedFont,
    &CLSID_ZNTImage,
    &CLSID_ZNTDrawingTransformationManager,
    &CLSID_ZNTColorSpaceLoader,
    &CLSID_ZNTPath,
    &CLSID_ZNTMultiPath,
    &CLSID_ZNTMultiPoint,
    &CLSID_ZNTTransformationHelper,
    &CLSID_ZNTEngine,
    &CLSID_ZNTColorManagement,
    &CLSID_ZNTGraphicsLifetime,
    &CLSID_ZNTColorManagementPolicyCollection,
    &CLSID_ZNTTransformationChain,
    &CLSID_ZNTLayerEffectList,
};

// Compares GUID values and not addresses, so it does not matter which copy of a class id is
// passed.
bool IsBuilt(const CLSID& classId)
{
    for (const auto& built : kBuiltClasses)
        if (*built.classId == classId)
            return true;
    return false;
}

// Keeps two paths, a multipath and a multipoint (and so their engine) until exit: the
// report counts them.
void LeakPath(const Library& library)
{
    Kw::ComPtr<IUnknown> path;
    Kw::ComPtr<IClassFactory> pathClass;
    HRESULT hr = library.getClassObject(CLSID_ZNTPath, IID_IClassFactory, pathClass.PutVoid());
    if (SUCCEEDED(hr))
        hr = pathClass->CreateInstance(nullptr, IID_IUnknown, path.PutVoid());
    Check(hr == S_OK && path, "a path from the path class", hr);
    Kw::ComPtr<IUnknown> second;
    // The same class object makes a second path, so the report has more than one object of a class
    // to count.
    hr = pathClass->CreateInstance(nullptr, IID_IUnknown, second.PutVoid());
    Check(hr == S_OK && second, "a second path", hr);
    // Detach hands over the pointer without calling Release, so the reference stays counted when
    // the ComPtr goes out of scope.
    g_keptUntilExit[0] = path.Detach();
    g_keptUntilExit[1] = second.Detach();
    auto multiPath = Create<IUnknown>(library, CLSID_ZNTMultiPath, &hr);
    Check(hr == S_OK && multiPath, "a multipath", hr);
    auto multiPoint = Create<IUnknown>(library, CLSID_ZNTMultiPoint, &hr);
    Check(hr == S_OK && multiPoint, "a multipoint", hr);
    g_keptUntilExit[2] = multiPath.Detach();
    g_keptUntilExit[3] = multiPoint.Detach();
}

// Starts the library, creates every class of the table, shuts down and lets go of all.
void CreateAll(const Library& library)
{
    HRESULT hr = S_OK;
    // Created first because it starts the library; before that a font, for one, is refused with
    // ZNT_E_NOT_INITIALIZED, as CodesBeforeStartUp shows.
    auto lifetime = Create<IZNTGraphicsLifetime>(library, CLSID_ZNTGraphicsLifetime, &hr);
    Check(hr == S_OK && lifetime, "the lifetime starts the library", hr);
    for (const auto& built : kBuiltClasses) {
        Kw::ComPtr<IClassFactory> classObject;
        // Declared inside the loop, so each object is released before the next one is made and
        // none is held at shut-down.
        Kw::ComPtr<IUnknown> object;
        hr = library.getClassObject(*built.classId, IID_IClassFactory, classObject.PutVoid());
        if (SUCCEEDED(hr))
            hr = classObject->CreateInstance(nullptr, *built.interfaceId, object.PutVoid());
        Check(hr == S_OK && object, "a class of the table creates its object", hr);
    }
    for (const CLSID* classId : kAllClasses) {
        if (IsBuilt(*classId))
            continue;
        // The marker must come back unchanged, since an unavailable class leaves the out-pointer
        // alone.
        void* classObject = reinterpret_cast<void*>(1);
        hr = library.getClassObject(*classId, IID_IClassFactory, &classObject);
        Check(hr == CLASS_E_CLASSNOTAVAILABLE && classObject == reinterpret_cast<void*>(1),
            "a class that is not built yet is not available", hr);
    }
    auto engine = Create<IZNTEngine>(library, CLSID_ZNTEngine, &hr);
    Kw::ComPtr<IZNTClassFactory> factory;
    hr = engine->get_ClassFactory(factory.Put());
    Check(hr == S_OK && factory, "the engine hands out the class factory", hr);
    // The factory and the engine are let go before Shutdown; the lifetime has to stay until after
    // it, because Shutdown is called through it.
    factory.Reset();
    engine.Reset();
    Check(lifetime->Shutdown() == S_OK, "shut-down");
    lifetime.Reset();
    Check(library.canUnloadNow() == S_FALSE, "the library never agrees to unload");
}

// Keeps an engine referenced until exit: the leak report names it.
void LeakEngine(const Library& library)
{
    auto engine = Create<IZNTEngine>(library, CLSID_ZNTEngine);
    Check(bool(engine), "an engine");
    // Prints the engine's address and its thread, so the reader of this output can match them with
    // the leak report. Engines belong to a thread, hence the second number.
    std::printf("engine=%p thread=%u\n", static_cast<void*>(engine.Get()), static_cast<unsigned>(gettid()));
    // Gives up the pointer without Release; the cast marks the returned address as dropped on
    // purpose.
    static_cast<void>(engine.Detach());
}

// Starts the library and lets go of everything, but never calls Shutdown.
void ExitWithoutShutdown(const Library& library)
{
    auto engine = Create<IZNTEngine>(library, CLSID_ZNTEngine);
    Kw::ComPtr<IZNTClassFactory> factory;
    // Asking the engine for the class factory is what starts the library. The && keeps an empty
    // engine from being called.
    Check(engine && engine->get_ClassFactory(factory.Put()) == S_OK, "the library starts");
    // A service made after start-up: the stop at exit still finds it in place.
    auto policies = Create<IZNTColorManagementPolicyCollection>(library, CLSID_ZNTColorManagementPolicyCollection);
    Check(policies != nullptr, "the policy collection");
}

// What every guarded call answers once the library is shut down.
void CodesAfterShutdown(const Library& library)
{
    HRESULT hr = S_OK;
    // Made before shut-down and held to the end, so that it can be asked again as an engine that
    // outlived the library's running state.
    auto earlyEngine = Create<IZNTEngine>(library, CLSID_ZNTEngine);
    Kw::ComPtr<IZNTClassFactory> earlyFactory;
    hr = earlyEngine->get_ClassFactory(earlyFactory.Put());
    Check(hr == S_OK, "the engine starts the library", hr);
    auto lifetime = Create<IZNTGraphicsLifetime>(library, CLSID_ZNTGraphicsLifetime, &hr);
    Check(hr == S_OK, "start-up", hr);
    // Fetched while the library runs, because a new lifetime is refused after shut-down. The later
    // checks show which of its creators still work.
    Kw::ComPtr<IZNTClassFactory> factory;
    Check(lifetime.As(&factory) == S_OK, "the lifetime offers the class factory");

    Check(lifetime->Shutdown() == S_OK, "shut-down");
    Check(lifetime->Shutdown() == S_OK, "a second shut-down does nothing");

    Kw::ComPtr<IZNTGraphicsLifetime> again = Create<IZNTGraphicsLifetime>(library, CLSID_ZNTGraphicsLifetime, &hr);
    Check(hr == ZNT_E_NOT_INITIALIZED && !again, "start-up after shut-down", hr);

    VARIANT_BOOL initialized = VARIANT_TRUE;
    // Both forms of the answer have to agree: S_FALSE as the result and VARIANT_FALSE in the
    // variable, which starts as VARIANT_TRUE so that a missing write shows.
    hr = lifetime->IsInitialized(&initialized);
    Check(hr == S_FALSE && initialized == VARIANT_FALSE, "IsInitialized after shut-down", hr);

    IZNTFont* font = nullptr;
    // The null arguments do not matter here: the call answers with the library's state and not
    // with an argument error.
    hr = lifetime->InstallFontForTemporalUse(nullptr, nullptr, &font);
    Check(hr == ZNT_E_NOT_INITIALIZED && !font, "font installation after shut-down", hr);
    Check(lifetime->UpdateFontCache() == ZNT_E_NOT_INITIALIZED, "font cache after shut-down");

    Kw::ComPtr<IZNTEngine> created;
    hr = factory->CreateEngine(created.Put());
    Check(hr == ZNT_E_NOT_INITIALIZED, "the class factory's creators after shut-down", hr);
    Kw::ComPtr<IStream> stream;
    // Memory streams do not depend on the started library, so this creator answers S_OK where
    // CreateEngine is refused.
    hr = factory->CreateZNTMemoryStream(16, stream.Put());
    Check(hr == S_OK && stream, "stream creators keep working", hr);

    Kw::ComPtr<IZNTClassFactory> viaEngine;
    // An engine that had already started the library answers E_FAIL, while one made after
    // shut-down answers ZNT_E_NOT_INITIALIZED. A host can tell the two cases apart.
    hr = earlyEngine->get_ClassFactory(viaEngine.Put());
    Check(hr == E_FAIL, "an engine that outlived shut-down", hr);
    // Another thread's engine is new, and cannot start the library again.
    std::thread([&] {
        // Engines are per thread, so a new thread is the way to get a fresh one while earlyEngine
        // is still held on this thread.
        auto lateEngine = Create<IZNTEngine>(library, CLSID_ZNTEngine);
        Kw::ComPtr<IZNTClassFactory> lateFactory;
        const HRESULT late = lateEngine->get_ClassFactory(lateFactory.Put());
        Check(late == ZNT_E_NOT_INITIALIZED, "an engine made after shut-down cannot start the library", late);
        // The engine is let go first and canUnloadNow follows on the same thread, so the class
        // object can drop this thread's engine before the thread ends.
        lateEngine.Reset();
        library.canUnloadNow();
    }).join();
}

// Queries the class object itself and makes no instance. For the lifetime this matters: Create
// would go through CreateInstance and start the library, while this reaches the same interface
// without starting it.
template <class Interface> Kw::ComPtr<Interface> ClassObjectAs(const Library& library, REFCLSID classId)
{
    Kw::ComPtr<Interface> object;
    const HRESULT hr = library.getClassObject(classId, IID_OF<Interface>, object.PutVoid());
    Check(hr == S_OK, "the class object answers the interface", hr);
    return object;
}

// Before start-up the class factory's creators refuse and its stream creators work.
void CodesBeforeStartUp(const Library& library)
{
    // Asking the class object for an interface starts nothing.
    auto factory = ClassObjectAs<IZNTClassFactory>(library, CLSID_ZNTGraphicsLifetime);
    auto lifetime = ClassObjectAs<IZNTGraphicsLifetime>(library, CLSID_ZNTGraphicsLifetime);
    VARIANT_BOOL initialized = VARIANT_TRUE;
    Check(lifetime->IsInitialized(&initialized) == S_FALSE && initialized == VARIANT_FALSE, "not started");
    // A null pointer is accepted, and the result code alone carries the answer.
    Check(lifetime->IsInitialized(nullptr) == S_FALSE, "IsInitialized takes no pointer");

    Kw::ComPtr<IZNTEngine> engine;
    HRESULT hr = factory->CreateEngine(engine.Put());
    Check(hr == ZNT_E_NOT_INITIALIZED && !engine, "CreateEngine before start-up", hr);
    IZNTRGBColor* color = nullptr;
    hr = factory->CreateRGBColor(&color);
    Check(hr == ZNT_E_NOT_INITIALIZED && !color, "CreateRGBColor before start-up", hr);
    // The untyped factory interface, which takes a class id, has to refuse in the same way as the
    // typed creators above.
    Kw::ComPtr<IZNTClassFactoryUnk> any;
    Check(factory.As(&any) == S_OK, "IZNTClassFactoryUnk");
    // Starts as a marker so that the check for null proves the refused call cleared it.
    void* object = reinterpret_cast<void*>(1);
    hr = any->CreateInstance(CLSID_ZNTEngine, IID_IZNTEngine, &object);
    Check(hr == ZNT_E_NOT_INITIALIZED && !object, "CreateInstance before start-up", hr);
    Check(any->CreateXMLDOMDocument(&object) == ZNT_E_NOT_INITIALIZED, "XML document before start-up");
    Check(lifetime->UpdateFontCache() == ZNT_E_NOT_INITIALIZED, "font cache before start-up");
    IZNTFont* font = nullptr;
    hr = lifetime->InstallFontForTemporalUse(nullptr, nullptr, &font);
    Check(hr == ZNT_E_NOT_INITIALIZED, "font installation before start-up", hr);

    Kw::ComPtr<IStream> stream;
    hr = factory->CreateZNTMemoryStream(8, stream.Put());
    Check(hr == S_OK && stream, "a stream before start-up", hr);

    // The returned pointer is dropped at once; the result code is what is checked.
    Create<IUnknown>(library, CLSID_ZNTFont, &hr);
    Check(hr == ZNT_E_NOT_INITIALIZED, "a font before start-up", hr);
    // An image needs the running library, and no class but three aggregates.
    Kw::ComPtr<IUnknown> image;
    Create<IUnknown>(library, CLSID_ZNTImage, &hr);
    Check(hr == ZNT_E_NOT_INITIALIZED, "an image before start-up", hr);
    Kw::ComPtr<IClassFactory> imageClass;
    library.getClassObject(CLSID_ZNTImage, IID_IClassFactory, imageClass.PutVoid());
    // The library is still not started, yet the answer is CLASS_E_NOAGGREGATION. The outer object
    // is therefore refused before the start-up state is looked at.
    hr = imageClass->CreateInstance(imageClass.Get(), IID_IUnknown, image.PutVoid());
    Check(hr == CLASS_E_NOAGGREGATION && !image, "an image is not aggregated", hr);

    // Now started: the same creators work.
    hr = Create<IZNTGraphicsLifetime>(library, CLSID_ZNTGraphicsLifetime).As(&lifetime);
    Check(hr == S_OK, "start-up", hr);
    // The factory pointer fetched before start-up works now, so the state is checked at each call
    // and not when the pointer was handed out.
    hr = factory->CreateEngine(engine.Put());
    Check(hr == S_OK && engine, "CreateEngine once started", hr);
    // The same call answered ZNT_E_NOT_INITIALIZED earlier, which shows that the start-up check
    // comes before the search for an XML service.
    Check(any->CreateXMLDOMDocument(&object) == REGDB_E_CLASSNOTREG, "no XML service here");
}

// A library that never started is only marked shut down.
void ShutdownBeforeStartUp(const Library& library)
{
    // Taken from the class object, since Create would start the library and spoil the case.
    auto lifetime = ClassObjectAs<IZNTGraphicsLifetime>(library, CLSID_ZNTGraphicsLifetime);
    Check(lifetime->Shutdown() == S_OK, "shut-down before start-up");
    HRESULT hr = S_OK;
    // The early shut-down is final: a start attempted after it is refused as if the library had
    // run and stopped.
    Create<IZNTGraphicsLifetime>(library, CLSID_ZNTGraphicsLifetime, &hr);
    Check(hr == ZNT_E_NOT_INITIALIZED, "no start-up after it", hr);
}

// Counts its calls; while called it asks the lifetime from another thread, which
// would block for ever if shut-down held its lock.
class Listener final : public IZNTShutdownListener
{
public:
    // Keeps a plain pointer without a reference, so the lifetime has to outlive the listener. In
    // Listeners it is declared first and therefore destroyed last.
    explicit Listener(IZNTGraphicsLifetime* lifetime)
        : m_lifetime(lifetime)
    { }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!(riid == IID_IUnknown || riid == IID_IZNTShutdownListener)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    // Counts down without deleting, because the listener is a local variable. The count is there
    // for the checks in Listeners.
    ULONG Release() override { return --m_refs; }
    HRESULT OnShutdown() override
    {
        ++calls;
        // A separate thread is needed, because a recursive lock would let the calling thread
        // through and hide that it was held. The join waits for the answer, so a held lock would
        // stop the scenario here.
        std::thread([this] {
            VARIANT_BOOL running = VARIANT_TRUE;
            answerFromOtherThread = m_lifetime->IsInitialized(&running);
        }).join();
        // Shuts down again from inside the notification. It must return S_OK without notifying
        // anyone again, which the total of two calls confirms.
        nestedShutdown = m_lifetime->Shutdown();
        return S_OK;
    }

    int calls = 0;
    // The results start as E_FAIL, so a listener that was never called fails the checks instead of
    // passing by chance.
    HRESULT answerFromOtherThread = E_FAIL;
    HRESULT nestedShutdown = E_FAIL;
    // Starts at 1 for the scenario's own hold; Listeners expects exactly 1 again after shut-down.
    ULONG m_refs = 1;

private:
    IZNTGraphicsLifetime* m_lifetime;
};

void Listeners(const Library& library)
{
    auto lifetime = Create<IZNTGraphicsLifetime>(library, CLSID_ZNTGraphicsLifetime);
    Listener listener(lifetime.Get());
    Check(lifetime->RegisterShutdownListener(&listener) == S_OK, "register");
    // Registrations are not merged. The count goes from 1 to 3, one for each registration,
    // shut-down calls the listener twice, and both references are then given back.
    Check(lifetime->RegisterShutdownListener(&listener) == S_OK, "register again");
    Check(lifetime->RegisterShutdownListener(nullptr) == E_POINTER, "register null");
    Check(listener.m_refs == 3, "the lifetime holds a reference per registration");
    Check(lifetime->Shutdown() == S_OK, "shut-down");
    Check(listener.calls == 2, "a listener registered twice is called twice");
    Check(listener.answerFromOtherThread == S_FALSE, "listeners run unlocked and see the library stopping",
        listener.answerFromOtherThread);
    Check(listener.nestedShutdown == S_OK, "a nested shut-down does nothing", listener.nestedShutdown);
    Check(listener.m_refs == 1, "every reference given back");
    // After shut-down there would be no further call to make, so the registration is refused with
    // the not-initialized code.
    Check(lifetime->RegisterShutdownListener(&listener) == ZNT_E_NOT_INITIALIZED, "too late to listen");
}

// The library stays loaded after dlclose: opened again, it is the same library, still
// shut down, and it reports once at exit.
void Reload(Library& library, const char* path)
{
    auto lifetime = Create<IZNTGraphicsLifetime>(library, CLSID_ZNTGraphicsLifetime);
    Check(lifetime && lifetime->Shutdown() == S_OK, "start and shut down");
    // Released before dlclose, so that no pointer into the library is held across it.
    lifetime.Reset();
    // Kept for comparison: the same address after reopening shows that the library was not loaded
    // afresh.
    const auto firstEntry = library.getClassObject;
    Check(dlclose(library.handle) == 0, "dlclose");
    library.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    Check(library.handle != nullptr, "dlopen again");
    // Looked up again through the new handle. The other entry points keep their first addresses,
    // which stay valid because the library was not unloaded.
    library.getClassObject = reinterpret_cast<GetClassObjectFunction>(dlsym(library.handle, "DllGetClassObject"));
    Check(library.getClassObject == firstEntry, "the same library");
    HRESULT hr = S_OK;
    Create<IZNTGraphicsLifetime>(library, CLSID_ZNTGraphicsLifetime, &hr);
    // The refusal shows that the shut-down state survived dlclose; a fresh load would have
    // started.
    Check(hr == ZNT_E_NOT_INITIALIZED, "it never starts again", hr);
}

// How many live objects (and locks) one start of the library leaves once the caller
// let go of everything: the state a started library keeps.
void LiveObjectsOfOneStart(const Library& library)
{
    // Read from the class object, so taking a count does not start the library and disturb the
    // first reading.
    const auto liveObjects = [&] {
        auto counter = ClassObjectAs<IZNTDbgGetLockCount>(library, CLSID_ZNTFTMProxy);
        ULONG count = 0;
        counter->GetLockCount(&count);
        return count - 1; // the reference held to ask
    };
    const ULONG before = liveObjects();
    HRESULT hr = S_OK;
    // The returned pointer is a temporary, released at the end of this statement, so the caller
    // keeps nothing of the start.
    Create<IZNTGraphicsLifetime>(library, CLSID_ZNTGraphicsLifetime, &hr);
    Check(hr == S_OK, "start-up", hr);
    // Lets the library drop an idle engine on this thread, so that what remains is the state it
    // keeps for itself.
    library.canUnloadNow();
    // Prints the difference and checks nothing: with 2 objects before and 5 after, the line reads
    // started=3.
    std::printf("started=%u\n", static_cast<unsigned>(liveObjects() - before));
}

// Linux lists one directory for each thread under /proc/self/task, so the number of entries is the
// number of threads. A result of 1 means the main thread alone.
int ThreadsOfThisProcess()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        static_cast<void>(entry);
        ++count;
    }
    return count;
}

// Prints a line such as register=0x00000000 for S_OK. The result is not counted as a failure, so
// judging it is left to whoever reads the output.
void PrintResult(const char* name, HRESULT hr)
{
    std::printf("%s=0x%08X\n", name, static_cast<unsigned>(hr));
}

void PrintProgId(const Library& library)
{
    Kw::ComPtr<IClassID> identity;
    // IClassID is asked of the class object, so the name can be read without starting the library.
    HRESULT hr = library.getClassObject(CLSID_ZNTGraphicsLifetime, IID_IClassID, identity.PutVoid());
    Check(hr == S_OK, "the lifetime's IClassID", hr);
    BSTR progId = nullptr;
    hr = identity->get_ProgID(&progId);
    PrintResult("get_ProgID", hr);
    // The string was allocated inside the library, so it goes back through the library's own
    // SysFreeString, found by name like the other entry points.
    const auto freeString = reinterpret_cast<void (*)(BSTR)>(dlsym(library.handle, "SysFreeString"));
    Check(freeString != nullptr, "SysFreeString is exported");
    std::string text;
    // Stops at a null pointer or at the terminating NUL, so a failed call prints an empty name.
    // Each unit is cut to one char, which keeps ASCII text intact.
    for (const WCHAR* unit = progId; unit && *unit; ++unit)
        text += static_cast<char>(*unit);
    std::printf("progid=%s\n", text.c_str());
    if (freeString)
        freeString(progId);
}

} // namespace

// Exit code 2 means that the host was called wrongly, with a bad argument count or an unknown
// scenario. 1 means that loading or a check failed.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: frame_host LIBRARY SCENARIO\n");
        return 2;
    }
    // RTLD_NOW resolves the library's functions at once, so a missing one fails here and not in
    // the middle of a scenario. RTLD_LOCAL keeps its symbols out of global lookup, so dlsym on the
    // handle is the way in.
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::printf("dlopen: %s\n", dlerror());
        return 1;
    }
    Library library;
    library.handle = handle;
    library.getClassObject = reinterpret_cast<GetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    library.canUnloadNow = reinterpret_cast<PlainEntryFunction>(dlsym(handle, "DllCanUnloadNow"));
    // The scenarios "register" and "unregister" use this prefixed pair; the plain pair below has a
    // scenario of its own.
    library.registerServer = reinterpret_cast<PlainEntryFunction>(dlsym(handle, "tovuDllRegisterServer"));
    library.unregisterServer = reinterpret_cast<PlainEntryFunction>(dlsym(handle, "tovuDllUnregisterServer"));
    const auto plainRegister = reinterpret_cast<PlainEntryFunction>(dlsym(handle, "DllRegisterServer"));
    const auto plainUnregister = reinterpret_cast<PlainEntryFunction>(dlsym(handle, "DllUnregisterServer"));
    // Stops before any scenario runs, because the scenarios call these pointers unchecked.
    if (!library.getClassObject || !library.canUnloadNow || !library.registerServer || !library.unregisterServer
        || !plainRegister || !plainUnregister) {
        std::printf("FAILED: an entry point is missing\n");
        return 1;
    }

    const std::string scenario = argv[2];
    if (scenario == "load-only")
        Check(ThreadsOfThisProcess() == 1, "loading starts no thread");
    else if (scenario == "live-objects-of-one-start")
        LiveObjectsOfOneStart(library);
    else if (scenario == "reload")
        Reload(library, argv[1]);
    else if (scenario == "create-all")
        CreateAll(library);
    else if (scenario == "leak-path")
        LeakPath(library);
    else if (scenario == "leak-engine")
        LeakEngine(library);
    else if (scenario == "exit-without-shutdown")
        ExitWithoutShutdown(library);
    else if (scenario == "codes-after-shutdown")
        CodesAfterShutdown(library);
    else if (scenario == "codes-before-startup")
        CodesBeforeStartUp(library);
    else if (scenario == "shutdown-before-startup")
        ShutdownBeforeStartUp(library);
    else if (scenario == "listeners")
        Listeners(library);
    else if (scenario == "register")
        PrintResult("register", library.registerServer());
    else if (scenario == "unregister")
        PrintResult("unregister", library.unregisterServer());
    else if (scenario == "progid")
        PrintProgId(library);
    else if (scenario == "plain-registration")
        Check(plainRegister() == S_OK && plainUnregister() == S_OK, "the plain entry points do nothing");
    else {
        std::printf("unknown scenario %s\n", scenario.c_str());
        return 2;
    }
    // dlclose is harmless: the library stays until the process ends.
    dlclose(library.handle);
    // Returns from main normally, so exit handlers still run. The leak and exit scenarios need
    // that, because they are about what the library does when the process ends.
    return g_failures == 0 ? 0 : 1;
}
