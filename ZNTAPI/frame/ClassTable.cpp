/*
 * Builds the table of the library's class objects and answers class requests from it. The
 * constructor fills the entries, indexes them by class id and only then registers the lookup with
 * the platform layer; the destructor undoes this in reverse. DllGetClassObject finds an entry
 * through the hash index and queries its class object, which in turn creates the instances. The
 * index holds pointers into the entries, so these must stay in place as long as it is used.
 */
#include "frame/ClassTable.h"

#include "canvas/DescriptorSetups.h"
#include "canvas/LayerEffectList.h"
#include "color/ColorLifetime.h"
#include "color/Policy.h"
#include "fontembed/EmbedFontClass.h"
#include "frame/ClassFactories.h"
#include "frame/EngineClassFactory.h"
#include "frame/ModuleState.h"
#include "geometry/DrawingTransformationManager.h"
#include "geometry/TransformationChain.h"
#include "geometry/TransformationHelper.h"
#include "raster/Image.h"
#include "text/Font.h"
#include "text/FontEnumerator.h"
#include "text/FormattedText.h"
#include "text/ParagraphFormat.h"
#include "text/TextFormatting.h"

#include <ZNTPlatform/ComponentRuntime.h>

#include <algorithm>
#include <bit>
#include <new>

namespace {

// The two categories of the library's classes.
constexpr std::array<const CATID*, ZNTClassObjectEntry::kMaxCategories> General{&CATID_ZNTGeneral};
constexpr std::array<const CATID*, ZNTClassObjectEntry::kMaxCategories> Colors{&CATID_ZNTColor};
// All pointers null: the class is listed under no category.
constexpr std::array<const CATID*, ZNTClassObjectEntry::kMaxCategories> NoCategory{};

// The entry keeps the address of classId, so it needs an id that outlives the table, as the CLSID
// constants do. The threading model comes before perThread here but after it in the entry.
ZNTClassObjectEntry Entry(const CLSID& classId, const WCHAR* name, IClassFactory* classObject,
    std::array<const CATID*, ZNTClassObjectEntry::kMaxCategories> categories,
    tovuZNTThreadingModel model = tovuZNTThreadingModelBoth, bool perThread = false)
{
    return {&classId, name, classObject, categories, perThread, model};
}

// A class object that a subsystem hands out, or a failed load.
IClassFactory* Required(IClassFactory* classObject)
{
    // Throwing ends the table's construction, so a null class object never gets into an entry,
    // where lookups and the destructor would call through it.
    if (!classObject)
        throw std::bad_alloc();
    return classObject;
}

IClassFactory* ColorClass(REFCLSID classId)
{
    return Required(ZntColor::NewColorClassObject(classId));
}

// The layer-effect list comes with a maker of the list alone.
HRESULT CreateLayerEffectList(IUnknown* outer, REFIID riid, void** object) noexcept
{
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // The caller's reference comes from QueryInterface, and the local one is dropped on return. If
    // riid is not supported, the new list thus goes away again.
    Kw::ComPtr<IZNTLayerEffectList> list;
    RETURN_IF_FAILED(ZNT::ZNTLayerEffectList::Create(list.Put()));
    return list->QueryInterface(riid, object);
}

HRESULT CreateColorMap(IUnknown* outer, REFIID riid, void** object) noexcept
{
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return ZntColor::CreateColorMap(riid, object);
}

// Colour management and its policy collection are static objects of colour management;
// asking their classes for them starts the library, as their own class objects would.
HRESULT StartLibrary()
{
    // Asks the same lifetime object that the table lists as ZNTGraphicsLifetime, but directly,
    // without a lookup. The reference obtained is given back on return; a failure to start reaches
    // the caller as it came.
    Kw::ComPtr<IUnknown> lifetime;
    IClassFactory& lifetimeClass = Module().Lifetime();
    return lifetimeClass.CreateInstance(nullptr, IID_IUnknown, lifetime.PutVoid());
}

HRESULT GetColorManagement(REFIID riid, void** object) noexcept
{
    // Runs on each request, before the static object is touched. The class object calling this has
    // already cleared the result and refused an outer object.
    RETURN_IF_FAILED(StartLibrary());
    return ZntColor::ColorManagementInterface()->QueryInterface(riid, object);
}

HRESULT GetPolicyCollection(REFIID riid, void** object) noexcept
{
    RETURN_IF_FAILED(StartLibrary());
    Kw::ComPtr<IZNTColorManagementPolicyCollection> collection;
    RETURN_IF_FAILED(ZntColor::GetPolicyCollection(collection.Put()));
    return collection->QueryInterface(riid, object);
}

// Gives the platform layer the same answers as the exported function, through the module's current
// table.
HRESULT LookUpBuiltInClass(REFCLSID classId, REFIID riid, void** object)
{
    return DllGetClassObject(classId, riid, object);
}

} // namespace

ClassTable::ClassTable(ModuleState& module)
{
    // Entries made with new start with the one reference that the table owns and the destructor
    // releases. The class objects of the FTM proxy and of the lifetime belong to the module
    // instead. Only the engine is marked as per thread, which is what ReleaseThreadInstances goes
    // by. The transformation chain and the layer-effect list alone have the apartment model and no
    // category.
    m_entries = {
        Entry(CLSID_ZNTFTMProxy, u"ZNTFTMProxy", &module.FTMProxy(), General),
        Entry(CLSID_ZNTRasterizerSetup, u"ZNTRasterizerSetup", new ClassFactory<ZNT::ZNTRasterizerSetup>, General),
        Entry(CLSID_ZNTFileCanvasSetup, u"ZNTFileCanvasSetup", new ClassFactory<ZNT::ZNTFileCanvasSetup>, General),
        Entry(
            CLSID_ZNTOutputCanvasSetup, u"ZNTOutputCanvasSetup", new ClassFactory<ZNT::ZNTOutputCanvasSetup>, General),
        Entry(CLSID_ZNTInformationCanvasSetup, u"ZNTInformationCanvasSetup",
            new ClassFactory<ZNT::ZNTInformationCanvasSetup>, General),
        Entry(CLSID_ZNTColorMap, u"ZNTColorMap", new CreatorClassFactory<&CreateColorMap>, General),
        Entry(CLSID_ZNTRGBColor, u"ZNTRGBColor", ColorClass(CLSID_ZNTRGBColor), Colors),
        Entry(CLSID_ZNTCMYKColor, u"ZNTCMYKColor", ColorClass(CLSID_ZNTCMYKColor), Colors),
        Entry(CLSID_ZNTGrayColor, u"ZNTGrayColor", ColorClass(CLSID_ZNTGrayColor), Colors),
        Entry(CLSID_ZNTHSVColor, u"ZNTHSVColor", ColorClass(CLSID_ZNTHSVColor), Colors),
        Entry(CLSID_ZNTHSLColor, u"ZNTHSLColor", ColorClass(CLSID_ZNTHSLColor), Colors),
        Entry(CLSID_ZNTLABColor, u"ZNTLABColor", ColorClass(CLSID_ZNTLABColor), Colors),
        Entry(CLSID_ZNTXYZColor, u"ZNTXYZColor", ColorClass(CLSID_ZNTXYZColor), Colors),
        Entry(CLSID_ZNTSpotColor, u"ZNTSpotColor", ColorClass(CLSID_ZNTSpotColor), Colors),
        Entry(CLSID_ZNTColorManagementPolicy, u"ZNTColorManagementPolicy", ColorClass(CLSID_ZNTColorManagementPolicy),
            General),
        Entry(CLSID_ZNTColorManagementPolicyDescriptor, u"ZNTColorManagementPolicyDescriptor",
            ColorClass(CLSID_ZNTColorManagementPolicyDescriptor), General),
        Entry(CLSID_ZNTFont, u"ZNTFont", new ClassFactory<ZNTFont, ClassOptions::NeedsRunningLibrary>, General),
        Entry(CLSID_ZNTFontEnumerator, u"ZNTFontEnumerator", new ClassFactory<ZNTFontEnumerator>, General),
        Entry(CLSID_ZNTFormattedText, u"ZNTFormattedText", new ClassFactory<ZNTFormattedText>, General),
        Entry(CLSID_ZNTTextFormatting, u"ZNTTextFormatting", new ClassFactory<ZNTTextFormatting>, General),
        Entry(CLSID_ZNTParagraphFormat, u"ZNTParagraphFormat", new ClassFactory<ZNTParagraphFormat>, General),
        Entry(CLSID_ZNTEmbedFont, u"ZNTEmbedFont", new CreatorClassFactory<&CreateEmbedFontObject>, General),
        Entry(CLSID_ZNTImage, u"ZNTImage", new ClassFactory<ZNTImage, ClassOptions::NeedsRunningLibrary>, General),
        Entry(CLSID_ZNTDrawingTransformationManager, u"ZNTDrawingTransformationManager",
            new CreatorClassFactory<&ZNT::CreateDrawingTransformationManager>, General),
        Entry(CLSID_ZNTColorSpaceLoader, u"ZNTColorSpaceLoader", ColorClass(CLSID_ZNTColorSpaceLoader), General),
        Entry(CLSID_ZNTPath, u"ZNTPath", new ZNTEngineElementClassFactory<PathCreator>, General),
        Entry(CLSID_ZNTMultiPath, u"ZNTMultiPath", new ZNTEngineElementClassFactory<MultiPathCreator>, General),
        Entry(CLSID_ZNTMultiPoint, u"ZNTMultiPoint", new ZNTEngineElementClassFactory<MultiPointCreator>, General),
        Entry(CLSID_ZNTTransformationHelper, u"ZNTTransformationHelper",
            new StaticObjectClassFactory<&ZNT::GetTransformationHelper>, General),
        Entry(CLSID_ZNTEngine, u"ZNTEngine", new SingletonClassFactory<ZNTEngine>, General, tovuZNTThreadingModelBoth,
            true),
        Entry(CLSID_ZNTColorManagement, u"ZNTColorManagement", new StaticObjectClassFactory<&GetColorManagement>,
            General),
        Entry(CLSID_ZNTGraphicsLifetime, u"ZNTGraphicsLifetime", &module.Lifetime(), General),
        Entry(CLSID_ZNTColorManagementPolicyCollection, u"ZNTColorManagementPolicyCollection",
            new StaticObjectClassFactory<&GetPolicyCollection>, General),
        Entry(CLSID_ZNTTransformationChain, u"ZNTTransformationChain",
            new CreatorClassFactory<&ZNT::CreateTransformationChain>, NoCategory, tovuZNTThreadingModelApartment),
        Entry(CLSID_ZNTLayerEffectList, u"ZNTLayerEffectList", new CreatorClassFactory<&CreateLayerEffectList>,
            NoCategory, tovuZNTThreadingModelApartment),
    };
    // Built once the entries are complete, because it stores their addresses. The platform hook
    // follows last, so a lookup coming through it finds a filled index.
    m_index = ZNTClassObjectIndex(m_entries);
    Platform::SetBuiltInClassSource(&LookUpBuiltInClass);
}

ClassTable::~ClassTable()
{
    // First no new lookups arrive from the platform layer, then the index is emptied so that Find
    // answers null, and only then are the class objects released. The other way round, a lookup
    // during a Release could reach an object already gone.
    Platform::SetBuiltInClassSource(nullptr);
    m_index = ZNTClassObjectIndex();
    for (auto& entry : m_entries)
        std::exchange(entry.classObject, nullptr)->Release();
}

// The size is a power of two, so a mask replaces the modulo, and at least twice the number of
// entries: 35 entries give bit_ceil(70) = 128 buckets. At least half stay empty, which is what
// ends the probing in Find.
ZNTClassObjectIndex::ZNTClassObjectIndex(std::span<const ZNTClassObjectEntry> entries)
    : m_buckets(std::bit_ceil(std::max<std::size_t>(16, 2 * entries.size())), nullptr)
{
    const std::size_t mask = m_buckets.size() - 1;
    for (const auto& entry : entries) {
        std::size_t bucket = entry.classId->Data1 & mask;
        // A taken bucket sends the entry on to the next one, wrapping at the end: with 128
        // buckets, 127 is followed by 0. For a repeated class id the earlier entry would be the
        // one found.
        while (m_buckets[bucket])
            bucket = (bucket + 1) & mask;
        m_buckets[bucket] = &entry;
    }
}

const ZNTClassObjectEntry* ZNTClassObjectIndex::Find(REFCLSID classId) const noexcept
{
    // A default-constructed index has no buckets, as after the table's destructor has cleared it;
    // the mask would then be all ones.
    if (m_buckets.empty())
        return nullptr;
    const std::size_t mask = m_buckets.size() - 1;
    // Follows the same probe sequence as the constructor. The first empty bucket proves the id
    // absent, which holds because single entries are never removed. Data1 only picks the start;
    // the whole id decides the match.
    for (std::size_t bucket = classId.Data1 & mask;; bucket = (bucket + 1) & mask) {
        const ZNTClassObjectEntry* entry = m_buckets[bucket];
        if (!entry)
            return nullptr;
        if (*entry->classId == classId)
            return entry;
    }
}

void ClassTable::ReleaseThreadInstances() const
{
    for (const auto& entry : m_entries) {
        if (!entry.perThreadResources)
            continue;
        Kw::ComPtr<ISingleton> singleton;
        // A class object without ISingleton is passed over without an error.
        if (SUCCEEDED(entry.classObject->QueryInterface(IID_ISingleton, singleton.PutVoid())))
            singleton->ReleaseThreadInstance();
    }
}

extern "C" ZNT_API HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** object)
{
    const ZNTClassObjectEntry* entry = Module().Classes().Find(classId);
    if (!entry)
        return CLASS_E_CLASSNOTAVAILABLE;
    // The caller gets its own reference, while the table keeps the one it holds.
    return entry->classObject->QueryInterface(riid, object);
}

extern "C" ZNT_API HRESULT DllCanUnloadNow()
{
    // The question also serves as a chance to let go of per-thread instances. The answer is
    // S_FALSE in any case, so a COM host that asks keeps the module loaded.
    Module().Classes().ReleaseThreadInstances();
    return S_FALSE;
}
