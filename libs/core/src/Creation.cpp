/*
 * Creates component objects, either one given class or the classes of a category in turn. A
 * CategoryMgr takes its category's class list from a process-wide cache, filled from the component
 * runtime at the first request, and CreateNext then walks that list. One mutex guards the cache in
 * both the constructor and ClearCategoryCache.
 */
#include "KwCore/Creation.h"
#include "KwCore/Locks.h"

#include <ZNTPlatform/ComponentRuntime.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <new>

namespace {

struct GuidLess
{
    // Orders by raw bytes, not by field values. The map needs no more than a consistent order.
    bool operator()(const GUID& a, const GUID& b) const noexcept
    {
        return std::lexicographical_compare(reinterpret_cast<const unsigned char*>(&a),
            reinterpret_cast<const unsigned char*>(&a) + sizeof a, reinterpret_cast<const unsigned char*>(&b),
            reinterpret_cast<const unsigned char*>(&b) + sizeof b);
    }
};

// Category lists, taken from the component runtime once per category.
struct CategoryCache
{
    Thread::mutex mutex;
    std::map<CATID, std::vector<CLSID>, GuidLess> lists;
};

CategoryCache& Cache()
{
    static CategoryCache* cache = new CategoryCache;
    return *cache;
}

} // namespace

HRESULT KwCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID riid, void** object) noexcept
{
    return CoCreateInstance(classId, outer, context, riid, object);
}

CategoryMgr::CategoryMgr(REFCATID category)
{
    auto& cache = Cache();
    // Held during the runtime query too, so two threads cannot both fetch the same category. If
    // the query throws, no entry is added and a later constructor asks again.
    std::lock_guard lock(cache.mutex);
    auto found = cache.lists.find(category);
    if (found == cache.lists.end())
        found = cache.lists.emplace(category, Platform::RuntimeClassesOfCategory(category)).first;
    m_classes = found->second;
}

HRESULT CategoryMgr::CreateNext(DWORD context, REFIID riid, void** object, CLSID* classId) noexcept
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    while (m_next < m_classes.size()) {
        // The index moves on before the attempt, so a class that fails is not tried again by this
        // object. With classes A, B and C where A fails, the first call returns B and the second
        // starts at C.
        const CLSID candidate = m_classes[m_next++];
        if (SUCCEEDED(CoCreateInstance(candidate, nullptr, context, riid, object))) {
            if (classId)
                *classId = candidate;
            return S_OK;
        }
        *object = nullptr;
    }
    // S_FALSE also passes SUCCEEDED, so callers must compare with S_OK to notice the end of the
    // list.
    return S_FALSE;
}

void ClearCategoryCache() noexcept
{
    auto& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.lists.clear();
}
