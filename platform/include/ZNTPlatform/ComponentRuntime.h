// The component runtime: class objects found by class identifier, component
// categories, and the process's global interface table.
//
// A class is looked up first in the built-in table (the library's own classes, handed
// in once through SetBuiltInClassSource), then in the run-time table, where decoders,
// output classes and host text drawers register a class object with their categories
// while the process runs. Nothing is looked up in the registry and no library is ever
// loaded for an identifier: an unknown class answers REGDB_E_CLASSNOTREG.
#pragma once

#include <ZNTComponent.h>

#include <span>
#include <vector>

// Writes and removes the categories that a class implements or requires, in the
// class's registry key ("CLSID\{id}\Implemented Categories\{category}").
ZNT_DECLARE_IID(ICatRegister, 0x0002E012, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct ICatRegister : IUnknown
{
    virtual HRESULT RegisterClassImplCategories(REFCLSID classId, ULONG count, const CATID* categories) = 0;
    // Removing a category that is not registered succeeds.
    virtual HRESULT UnRegisterClassImplCategories(REFCLSID classId, ULONG count, const CATID* categories) = 0;
    virtual HRESULT RegisterClassReqCategories(REFCLSID classId, ULONG count, const CATID* categories) = 0;
    virtual HRESULT UnRegisterClassReqCategories(REFCLSID classId, ULONG count, const CATID* categories) = 0;
};

// The class of the category manager, which offers ICatRegister.
inline constexpr CLSID CLSID_StdComponentCategoriesMgr{
    0x0002E005, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Keeps interface pointers under cookies so that any thread can fetch them again.
// Objects here are free-threaded, so a fetch hands out the pointer itself.
ZNT_DECLARE_IID(IGlobalInterfaceTable, 0x00000146, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IGlobalInterfaceTable : IUnknown
{
    // Holds object (asked for riid) with a reference; the cookie is never 0 or -1.
    virtual HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID riid, DWORD* cookie) = 0;
    // Releases the reference; E_INVALIDARG for an unknown cookie.
    virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
    virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** object) = 0;
};

namespace Platform {

// The library's lookup in its own class-object table: the class object of classId
// asked for riid, or CLASS_E_CLASSNOTAVAILABLE.
using BuiltInClassSource = HRESULT (*)(REFCLSID classId, REFIID riid, void** object);

// Sets the built-in lookup (once, at load; null removes it).
void SetBuiltInClassSource(BuiltInClassSource source) noexcept;

// Adds a class object to the run-time table with the categories it implements; the
// table holds it with a reference until RevokeRuntimeClass. A class already in the
// run-time table is replaced. cookie receives a number for the revocation.
// Exported, so that a host can add its own decoders and text drawers.
ZNT_API HRESULT RegisterRuntimeClass(
    REFCLSID classId, IClassFactory* classObject, std::span<const CATID> categories, DWORD* cookie);
// E_INVALIDARG for an unknown cookie.
ZNT_API HRESULT RevokeRuntimeClass(DWORD cookie);
// The run-time classes that implement category, in registration order.
std::vector<CLSID> RuntimeClassesOfCategory(REFCATID category);

} // namespace Platform

// CoGetClassObject and CoCreateInstance are declared with the public component types.
HRESULT GetGlobalInterfaceTable(IGlobalInterfaceTable** table);
