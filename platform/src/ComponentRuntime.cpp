// The component runtime: class lookup, the category manager, the global interface
// table and ProgIDs.
//
// The objects here are static and live as long as the process; their reference
// counts are kept only so that callers may balance them.
#include <ZNTPlatform/ComponentRuntime.h>
#include <ZNTPlatform/Guid.h>
#include <ZNTPlatform/Registry.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// ---- Run-time class table ------------------------------------------------------

struct RuntimeClass
{
    // The table keeps one entry per classId: RegisterRuntimeClass overwrites an entry with the
    // same identifier instead of adding a second.
    CLSID classId;
    IClassFactory* classObject; // holds a reference
    std::vector<CATID> categories;
    DWORD cookie;
};

// The mutex guards both the list and the cookie counter. Cookies start at 1, so the 0 that
// RegisterRuntimeClass stores on failure is not one of the first cookies given out.
struct RuntimeTable
{
    std::mutex mutex;
    std::vector<RuntimeClass> classes;
    DWORD nextCookie = 1;
};

// Never destroyed: class objects of decoders may still be registered at exit, and a
// call during exit must find a table.
RuntimeTable& Table()
{
    static RuntimeTable* table = new RuntimeTable;
    return *table;
}

// Read by CoGetClassObject without the table's mutex, hence atomic. While it is null, the built-in
// step of the lookup is skipped.
std::atomic<Platform::BuiltInClassSource> g_builtInSource{nullptr};

// ---- The category manager --------------------------------------------------------

std::u16string CategoryKeyPath(REFCLSID classId, const char16_t* kind)
{
    return u"CLSID\\" + Platform::GuidToString(classId) + u"\\" + kind;
}

// Each category is an empty key below the class, as in CLSID\{class}\Implemented
// Categories\{category}. Every Create is a store change of its own, so a failure midway leaves the
// earlier categories registered; repeating the call is harmless because an existing key is simply
// opened.
HRESULT WriteCategories(REFCLSID classId, ULONG count, const CATID* categories, const char16_t* kind)
{
    if (count != 0 && !categories)
        return E_POINTER;
    for (ULONG i = 0; i < count; ++i) {
        Registry::Key key;
        const HRESULT hr = Registry::Key::Create(Registry::Root::ClassesRoot,
            CategoryKeyPath(classId, kind) + u"\\" + Platform::GuidToString(categories[i]), &key);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT RemoveCategories(REFCLSID classId, ULONG count, const CATID* categories, const char16_t* kind)
{
    if (count != 0 && !categories)
        return E_POINTER;
    Registry::Key list;
    if (FAILED(Registry::Key::Open(Registry::Root::ClassesRoot, CategoryKeyPath(classId, kind), &list)))
        return S_OK; // nothing registered, nothing to remove
    for (ULONG i = 0; i < count; ++i) {
        const HRESULT hr = list.DeleteTree(Platform::GuidToString(categories[i]));
        // A category that was not registered counts as removed, so the loop goes on to the rest of
        // the list.
        if (FAILED(hr) && hr != Registry::E_KEY_NOT_FOUND)
            return hr;
    }
    std::u16string remaining;
    // When the last category is gone, the now empty list key goes too, while the class key stays.
    // This tidying does not affect the result: the categories asked for are already removed.
    if (list.EnumSubKey(0, &remaining) == Registry::E_NO_MORE_ITEMS) {
        Registry::Key classKey;
        if (SUCCEEDED(Registry::Key::Open(
                Registry::Root::ClassesRoot, u"CLSID\\" + Platform::GuidToString(classId), &classKey)))
            classKey.DeleteTree(kind);
    }
    return S_OK;
}

// One static object serves as both the class object and its only instance, so CreateInstance hands
// out the object itself and AddRef and Release return fixed numbers without counting.
class CategoryManager final : public ICatRegister, public IClassFactory
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Both bases derive from IUnknown, so a plain cast to it would be ambiguous. Answering
        // IUnknown through ICatRegister every time also gives callers one stable pointer to
        // compare for identity.
        if (riid == IID_IUnknown || riid == IID_ICatRegister)
            *object = static_cast<ICatRegister*>(this);
        else if (riid == IID_IClassFactory)
            *object = static_cast<IClassFactory*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

    HRESULT RegisterClassImplCategories(REFCLSID classId, ULONG count, const CATID* categories) override
    {
        return WriteCategories(classId, count, categories, u"Implemented Categories");
    }
    HRESULT UnRegisterClassImplCategories(REFCLSID classId, ULONG count, const CATID* categories) override
    {
        return RemoveCategories(classId, count, categories, u"Implemented Categories");
    }
    HRESULT RegisterClassReqCategories(REFCLSID classId, ULONG count, const CATID* categories) override
    {
        return WriteCategories(classId, count, categories, u"Required Categories");
    }
    HRESULT UnRegisterClassReqCategories(REFCLSID classId, ULONG count, const CATID* categories) override
    {
        return RemoveCategories(classId, count, categories, u"Required Categories");
    }
};

CategoryManager g_categoryManager;

// ---- The global interface table --------------------------------------------------

class GlobalInterfaceTable final : public IGlobalInterfaceTable
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IGlobalInterfaceTable) {
            *object = static_cast<IGlobalInterfaceTable*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    // Stores the interface under a fresh cookie. The reference that QueryInterface returns becomes
    // the table's own, and RevokeInterfaceFromGlobal gives it back.
    HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID riid, DWORD* cookie) override
    {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        if (!object)
            return E_INVALIDARG;
        IUnknown* held = nullptr;
        if (const HRESULT hr = object->QueryInterface(riid, reinterpret_cast<void**>(&held)); FAILED(hr))
            return hr;
        try {
            std::lock_guard lock(m_mutex);
            DWORD next = m_nextCookie;
            // Skips 0, 0xFFFFFFFF and cookies still in use. With m_nextCookie at 0xFFFFFFFF, the
            // search wraps to 0, passes it and tries 1, then 2 if 1 is taken.
            while (next == 0 || next == 0xFFFFFFFFu || m_entries.contains(next))
                ++next;
            m_entries.emplace(next, Entry{held, riid});
            m_nextCookie = next + 1;
            *cookie = next;
            return S_OK;
        } catch (const std::bad_alloc&) {
            // The entry was not stored, so the reference from QueryInterface has no owner and must
            // be dropped here.
            held->Release();
            return E_OUTOFMEMORY;
        }
    }

    HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override
    {
        IUnknown* held = nullptr;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_entries.find(cookie);
            if (found == m_entries.end())
                return E_INVALIDARG;
            held = found->second.object;
            m_entries.erase(found);
        }
        // Released after the lock is gone: a last Release can run the object's destructor, and if
        // that calls back into this table it would block on the non-recursive mutex.
        held->Release();
        return S_OK;
    }

    HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        IUnknown* held = nullptr;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_entries.find(cookie);
            if (found == m_entries.end())
                return E_INVALIDARG;
            held = found->second.object;
            // The extra reference is taken under the lock, so a revoke on another thread cannot
            // destroy the object before the QueryInterface below, which runs unlocked because it
            // is foreign code.
            held->AddRef();
        }
        const HRESULT hr = held->QueryInterface(riid, object);
        held->Release();
        return hr;
    }

private:
    struct Entry
    {
        IUnknown* object; // holds a reference
        IID riid;
    };
    std::mutex m_mutex;
    std::unordered_map<DWORD, Entry> m_entries;
    DWORD m_nextCookie = 1;
};

GlobalInterfaceTable& Git()
{
    static GlobalInterfaceTable* table = new GlobalInterfaceTable;
    return *table;
}

// Looks up the class table with the same pattern as GetInterfaceFromGlobal: take a reference under
// the lock, then call the class object outside it.
HRESULT FindRuntimeClass(REFCLSID classId, REFIID riid, void** object)
{
    IClassFactory* classObject = nullptr;
    {
        auto& table = Table();
        std::lock_guard lock(table.mutex);
        for (const auto& entry : table.classes) {
            if (entry.classId == classId) {
                classObject = entry.classObject;
                classObject->AddRef();
                break;
            }
        }
    }
    if (!classObject)
        return REGDB_E_CLASSNOTREG;
    const HRESULT hr = classObject->QueryInterface(riid, object);
    classObject->Release();
    return hr;
}

} // namespace

namespace Platform {

void SetBuiltInClassSource(BuiltInClassSource source) noexcept
{
    g_builtInSource.store(source);
}

// Adds a class object or replaces the one registered for the same classId. Replacing also retires
// the old cookie: if class X had cookie 1 and is registered again as 2, RevokeRuntimeClass(1)
// answers E_INVALIDARG and the new entry stays.
HRESULT RegisterRuntimeClass(
    REFCLSID classId, IClassFactory* classObject, std::span<const CATID> categories, DWORD* cookie)
{
    if (!classObject || !cookie)
        return E_POINTER;
    *cookie = 0;
    IClassFactory* replaced = nullptr;
    try {
        auto& table = Table();
        std::lock_guard lock(table.mutex);
        // The category list is copied before AddRef, so running out of memory here leaves no
        // reference to undo.
        RuntimeClass entry{classId, classObject, {categories.begin(), categories.end()}, table.nextCookie++};
        classObject->AddRef();
        auto existing = std::find_if(
            table.classes.begin(), table.classes.end(), [&](const RuntimeClass& c) { return c.classId == classId; });
        *cookie = entry.cookie;
        if (existing != table.classes.end()) {
            replaced = existing->classObject;
            *existing = std::move(entry);
        } else {
            try {
                table.classes.push_back(std::move(entry));
            } catch (...) {
                // The list did not grow, so the reference and the cookie are taken back before the
                // outer handler turns the exception into E_OUTOFMEMORY.
                classObject->Release();
                *cookie = 0;
                throw;
            }
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The replaced object may be destroyed by this Release, so it waits until the table's lock has
    // been left.
    if (replaced)
        replaced->Release();
    return S_OK;
}

HRESULT RevokeRuntimeClass(DWORD cookie)
{
    IClassFactory* revoked = nullptr;
    {
        auto& table = Table();
        std::lock_guard lock(table.mutex);
        auto found = std::find_if(
            table.classes.begin(), table.classes.end(), [&](const RuntimeClass& c) { return c.cookie == cookie; });
        if (found == table.classes.end())
            return E_INVALIDARG;
        revoked = found->classObject;
        table.classes.erase(found);
    }
    revoked->Release();
    return S_OK;
}

// Answers identifiers copied under the lock, in table order; a replaced class keeps its place. The
// result holds no references, so a class may be revoked before the caller uses its identifier.
std::vector<CLSID> RuntimeClassesOfCategory(REFCATID category)
{
    std::vector<CLSID> result;
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    for (const auto& entry : table.classes)
        if (std::find(entry.categories.begin(), entry.categories.end(), category) != entry.categories.end())
            result.push_back(entry.classId);
    return result;
}

} // namespace Platform

extern "C" HRESULT CoGetClassObject(REFCLSID classId, DWORD context, void* reserved, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (reserved)
        return E_INVALIDARG;
    // Classes are served inside this process only. A context with neither in-process flag is
    // refused, even for a class that is registered.
    if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)))
        return REGDB_E_CLASSNOTREG;
    if (classId == CLSID_StdComponentCategoriesMgr)
        return static_cast<IClassFactory*>(&g_categoryManager)->QueryInterface(riid, object);
    // Built-in classes come before run-time ones, so a run-time registration cannot override them.
    // Only CLASS_E_CLASSNOTAVAILABLE passes the search on; another failure, such as E_NOINTERFACE,
    // means the class was found and is the final answer.
    if (const auto source = g_builtInSource.load()) {
        const HRESULT hr = source(classId, riid, object);
        if (hr != CLASS_E_CLASSNOTAVAILABLE)
            return hr;
        *object = nullptr;
    }
    return FindRuntimeClass(classId, riid, object);
}

extern "C" HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    if (const HRESULT hr
        = CoGetClassObject(classId, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        FAILED(hr))
        return hr;
    // The factory decides whether an outer object is allowed. Its reference is dropped whatever
    // the result, since it was needed for this one call.
    const HRESULT hr = factory->CreateInstance(outer, riid, object);
    factory->Release();
    return hr;
}

HRESULT GetGlobalInterfaceTable(IGlobalInterfaceTable** table)
{
    if (!table)
        return E_POINTER;
    *table = &Git();
    return S_OK;
}

extern "C" {

// The ProgID that registration wrote for the class, from the store alone.
HRESULT ProgIDFromCLSID(REFCLSID classId, LPOLESTR* progId)
{
    if (!progId)
        return E_POINTER;
    *progId = nullptr;
    Registry::Key key;
    if (FAILED(Registry::Key::Open(
            Registry::Root::ClassesRoot, u"CLSID\\" + Platform::GuidToString(classId) + u"\\ProgID", &key)))
        return REGDB_E_CLASSNOTREG;
    Registry::Value value;
    // The ProgID is the unnamed value of the key. A missing value or a number is reported like an
    // unregistered class.
    if (FAILED(key.QueryValue(u"", &value)) || value.type != Registry::REG_SZ)
        return REGDB_E_CLASSNOTREG;
    // Counts the terminating NUL, which c_str supplies for the copy: a text of 3 units takes 8
    // bytes. The block comes from CoTaskMemAlloc, so the caller frees it with CoTaskMemFree.
    const std::size_t bytes = (value.text.size() + 1) * sizeof(OLECHAR);
    auto* text = static_cast<OLECHAR*>(CoTaskMemAlloc(bytes));
    if (!text)
        return E_OUTOFMEMORY;
    std::memcpy(text, value.text.c_str(), bytes);
    *progId = text;
    return S_OK;
}

} // extern "C"
