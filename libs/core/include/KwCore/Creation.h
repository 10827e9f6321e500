// Objects by class identifier, and the classes of a component category.
#pragma once

#include <ZNTComponent.h>

#include <vector>

// Creates an object of classId through the component runtime (built-in classes, then
// the run-time table) and asks it for riid. context 1 or 23 (in-process) are the
// values in use. An unknown class answers REGDB_E_CLASSNOTREG.
HRESULT KwCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID riid, void** object) noexcept;

// Walks the classes registered under one component category, creating each in turn.
// The class list is taken once per category and kept until ClearCategoryCache.
class CategoryMgr
{
public:
    explicit CategoryMgr(REFCATID category);

    // Creates the next class that can be created and asks it for riid; classId (when
    // given) receives its identifier. Classes that fail are skipped. S_FALSE with
    // *object = null after the last.
    HRESULT CreateNext(DWORD context, REFIID riid, void** object, CLSID* classId = nullptr) noexcept;
    // Starts the walk again.
    void Reset() noexcept { m_next = 0; }

private:
    std::vector<CLSID> m_classes;
    std::size_t m_next = 0;
};

// Forgets every category's class list, so the next CategoryMgr asks again.
void ClearCategoryCache() noexcept;
