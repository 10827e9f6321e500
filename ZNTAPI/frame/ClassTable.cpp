#include "frame/ClassTable.h"

#include "color/ColorLifetime.h"

#include "frame/ClassFactories.h"
#include "frame/EngineClassFactory.h"
#include "frame/ModuleState.h"

#include <ZNTPlatform/ComponentRuntime.h>

#include <bit>

namespace {

constexpr std::array<const CATID*, ZNTClassObjectEntry::kMaxCategories> General{&CATID_ZNTGeneral};
constexpr std::array<const CATID*, ZNTClassObjectEntry::kMaxCategories> Color{&CATID_ZNTColor};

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
        Entry(CLSID_ZNTColorMap, u"ZNTColorMap", ZntColor::NewColorClassObject(CLSID_ZNTColorMap), General),
        Entry(CLSID_ZNTRGBColor, u"ZNTRGBColor", ZntColor::NewColorClassObject(CLSID_ZNTRGBColor), Color),
        Entry(CLSID_ZNTCMYKColor, u"ZNTCMYKColor", ZntColor::NewColorClassObject(CLSID_ZNTCMYKColor), Color),
        Entry(CLSID_ZNTGrayColor, u"ZNTGrayColor", ZntColor::NewColorClassObject(CLSID_ZNTGrayColor), Color),
        Entry(CLSID_ZNTHSVColor, u"ZNTHSVColor", ZntColor::NewColorClassObject(CLSID_ZNTHSVColor), Color),
        Entry(CLSID_ZNTHSLColor, u"ZNTHSLColor", ZntColor::NewColorClassObject(CLSID_ZNTHSLColor), Color),
        Entry(CLSID_ZNTLABColor, u"ZNTLABColor", ZntColor::NewColorClassObject(CLSID_ZNTLABColor), Color),
        Entry(CLSID_ZNTXYZColor, u"ZNTXYZColor", ZntColor::NewColorClassObject(CLSID_ZNTXYZColor), Color),
        Entry(CLSID_ZNTSpotColor, u"ZNTSpotColor", ZntColor::NewColorClassObject(CLSID_ZNTSpotColor), Color),
        Entry(CLSID_ZNTColorManagementPolicy, u"ZNTColorManagementPolicy",
            ZntColor::NewColorClassObject(CLSID_ZNTColorManagementPolicy), General),
        Entry(CLSID_ZNTColorManagementPolicyDescriptor, u"ZNTColorManagementPolicyDescriptor",
            ZntColor::NewColorClassObject(CLSID_ZNTColorManagementPolicyDescriptor), General),
        Entry(CLSID_ZNTColorSpaceLoader, u"ZNTColorSpaceLoader",
            ZntColor::NewColorClassObject(CLSID_ZNTColorSpaceLoader), General),
        Entry(CLSID_ZNTColorManagement, u"ZNTColorManagement", ZntColor::NewColorClassObject(CLSID_ZNTColorManagement),
            General),
        Entry(CLSID_ZNTColorManagementPolicyCollection, u"ZNTColorManagementPolicyCollection",
            ZntColor::NewColorClassObject(CLSID_ZNTColorManagementPolicyCollection), General),
        Entry(CLSID_ZNTEngine, u"ZNTEngine", new SingletonClassFactory<ZNTEngine>, General, tovuZNTThreadingModelBoth,
            true),
        Entry(CLSID_ZNTGraphicsLifetime, u"ZNTGraphicsLifetime", &module.Lifetime(), General),
    };
    BuildIndex();
    Platform::SetBuiltInClassSource(&LookUpBuiltInClass);
}

ClassTable::~ClassTable()
{
    Platform::SetBuiltInClassSource(nullptr);
    m_buckets.clear();
    for (auto& entry : m_entries)
        std::exchange(entry.classObject, nullptr)->Release();
}

void ClassTable::BuildIndex()
{
    const std::size_t count = std::bit_ceil(std::max<std::size_t>(16, 2 * m_entries.size()));
    m_buckets.assign(count, nullptr);
    for (const auto& entry : m_entries) {
        std::size_t bucket = entry.classId->Data1 & (count - 1);
        while (m_buckets[bucket])
            bucket = (bucket + 1) & (count - 1);
        m_buckets[bucket] = &entry;
    }
}

const ZNTClassObjectEntry* ClassTable::Find(REFCLSID classId) const noexcept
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
