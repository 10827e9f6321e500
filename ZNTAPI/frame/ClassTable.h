// The class-object table: every creatable class of the library with its class
// identifier, name, class object, categories and threading model. DllGetClassObject
// finds class objects in it, self-registration walks it, and DllCanUnloadNow uses it
// to drop the calling thread's engine.
//
// Classes join the table as their subsystems land, each with one entry in table order
// (ClassTable.cpp); the order is the order of registration.
#pragma once

#include <KwCore/ComPtr.h>
#include <ZNTFrame.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class ModuleState;

enum tovuZNTThreadingModel : std::uint32_t
{
    tovuZNTThreadingModelApartment = 0,
    tovuZNTThreadingModelFree = 1,
    tovuZNTThreadingModelBoth = 2,
};

struct ZNTClassObjectEntry
{
    static constexpr std::size_t kMaxCategories = 5;

    const CLSID* classId;
    const WCHAR* name;
    // Created at load and released at unload; the table holds one reference.
    IClassFactory* classObject;
    // The categories the class implements; unused places are null.
    std::array<const CATID*, kMaxCategories> categories;
    // The class object keeps one instance per thread and answers ISingleton.
    bool perThreadResources;
    tovuZNTThreadingModel threadingModel;
};

// Finds entries by class identifier: open addressing on Data1 in a power of two of at
// least 16 and twice the entries, so a lookup touches one or two buckets and always
// meets an empty one.
class ZNTClassObjectIndex
{
public:
    ZNTClassObjectIndex() = default;
    explicit ZNTClassObjectIndex(std::span<const ZNTClassObjectEntry> entries);

    // The entry of classId, or null.
    const ZNTClassObjectEntry* Find(REFCLSID classId) const noexcept;
    std::size_t BucketCount() const noexcept { return m_buckets.size(); }

private:
    std::vector<const ZNTClassObjectEntry*> m_buckets;
};

class ClassTable
{
public:
    explicit ClassTable(ModuleState& module);
    ClassTable(const ClassTable&) = delete;
    ClassTable& operator=(const ClassTable&) = delete;
    // Releases every class object.
    ~ClassTable();

    std::span<const ZNTClassObjectEntry> Entries() const noexcept { return m_entries; }
    // The entry of classId, or null.
    const ZNTClassObjectEntry* Find(REFCLSID classId) const noexcept { return m_index.Find(classId); }
    // Drops the calling thread's instances that nobody holds any more.
    void ReleaseThreadInstances() const;

private:
    std::vector<ZNTClassObjectEntry> m_entries;
    ZNTClassObjectIndex m_index;
};
