#include "frame/ClassTable.h"

#include "frame/ClassFactories.h"
#include "frame/EngineClassFactory.h"
#include "frame/ModuleState.h"
#include "geometry/DrawingTransformationManager.h"
#include "geometry/TransformationChain.h"
#include "geometry/TransformationHelper.h"
#include "raster/Image.h"

#include <ZNTPlatform/ComponentRuntime.h>

#include <algorithm>
#include <bit>

namespace {

// The two categories of the library's classes.
constexpr std::array<const CATID*, ZNTClassObjectEntry::kMaxCategories> General{&CATID_ZNTGeneral};
[[maybe_unused]] constexpr std::array<const CATID*, ZNTClassObjectEntry::kMaxCategories> Colors{&CATID_ZNTColor};
constexpr std::array<const CATID*, ZNTClassObjectEntry::kMaxCategories> NoCategory{};

ZNTClassObjectEntry Entry(const CLSID& classId, const WCHAR* name, IClassFactory* classObject,
    std::array<const CATID*, ZNTClassObjectEntry::kMaxCategories> categories,
    tovuZNTThreadingModel model = tovuZNTThreadingModelBoth, bool perThread = false)
{
    return {&classId, name, classObject, categories, perThread, model};
}

HRESULT LookUpBuiltInClass(REFCLSID classId, REFIID riid, void** object)
{
    return DllGetClassObject(classId, riid, object);
}

} // namespace

ClassTable::ClassTable(ModuleState& module)
{
    m_entries = {
        Entry(CLSID_ZNTFTMProxy, u"ZNTFTMProxy", &module.FTMProxy(), General),
        Entry(CLSID_ZNTImage, u"ZNTImage", new ClassFactory<ZNTImage, ClassOptions::NeedsRunningLibrary>, General),
        Entry(CLSID_ZNTDrawingTransformationManager, u"ZNTDrawingTransformationManager",
            new CreatorClassFactory<&ZNT::CreateDrawingTransformationManager>, General),
        Entry(CLSID_ZNTPath, u"ZNTPath", new ZNTEngineElementClassFactory<PathCreator>, General),
        Entry(CLSID_ZNTTransformationHelper, u"ZNTTransformationHelper",
            new StaticObjectClassFactory<&ZNT::GetTransformationHelper>, General),
        Entry(CLSID_ZNTEngine, u"ZNTEngine", new SingletonClassFactory<ZNTEngine>, General, tovuZNTThreadingModelBoth,
            true),
        Entry(CLSID_ZNTGraphicsLifetime, u"ZNTGraphicsLifetime", &module.Lifetime(), General),
        Entry(CLSID_ZNTTransformationChain, u"ZNTTransformationChain",
            new CreatorClassFactory<&ZNT::CreateTransformationChain>, NoCategory, tovuZNTThreadingModelApartment),
    };
    m_index = ClassIndex(m_entries);
    Platform::SetBuiltInClassSource(&LookUpBuiltInClass);
}

ClassTable::~ClassTable()
{
    Platform::SetBuiltInClassSource(nullptr);
    m_index = ClassIndex();
    for (auto& entry : m_entries)
        std::exchange(entry.classObject, nullptr)->Release();
}

ClassIndex::ClassIndex(std::span<const ZNTClassObjectEntry> entries)
    : m_buckets(std::bit_ceil(std::max<std::size_t>(16, 2 * entries.size())), nullptr)
{
    const std::size_t mask = m_buckets.size() - 1;
    for (const auto& entry : entries) {
        std::size_t bucket = entry.classId->Data1 & mask;
        while (m_buckets[bucket])
            bucket = (bucket + 1) & mask;
        m_buckets[bucket] = &entry;
    }
}

const ZNTClassObjectEntry* ClassIndex::Find(REFCLSID classId) const noexcept
{
    if (m_buckets.empty())
        return nullptr;
    const std::size_t mask = m_buckets.size() - 1;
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
        if (SUCCEEDED(entry.classObject->QueryInterface(IID_ISingleton, singleton.PutVoid())))
            singleton->ReleaseThreadInstance();
    }
}

extern "C" ZNT_API HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** object)
{
    const ZNTClassObjectEntry* entry = Module().Classes().Find(classId);
    if (!entry)
        return CLASS_E_CLASSNOTAVAILABLE;
    return entry->classObject->QueryInterface(riid, object);
}

extern "C" ZNT_API HRESULT DllCanUnloadNow()
{
    Module().Classes().ReleaseThreadInstances();
    return S_FALSE;
}
