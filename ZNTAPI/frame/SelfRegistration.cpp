// Self-registration: for every class of the class-object table, its class key, its
// two ProgIDs and the categories it implements, all below HKEY_CLASSES_ROOT.
//
//   CLSID\{id}                        = tovuVantrel.Name
//     InprocServer32                  = the library's file; ThreadingModel = Both
//     VersionIndependentProgID        = tovuVantrel.Name
//     ProgID                          = tovuVantrel.Name.1
//     TypeLib                         = {type library}
//   tovuVantrel.Name                  = tovuVantrel.Name; CLSID = {id}; CurVer = tovuVantrel.Name.1
//   tovuVantrel.Name.1                = tovuVantrel.Name; CLSID = {id}
//
// Categories go through the category manager, never into the keys directly.
#include "frame/ModuleState.h"

#include <KwCore/ComPtr.h>
#include <KwCore/Status.h>
#include <KwCore/Strings.h>
#include <ZNTPlatform/ComponentRuntime.h>
#include <ZNTPlatform/Module.h>
#include <ZNTPlatform/Registry.h>

#include <string>

namespace {

constexpr std::u16string_view kProgIdPrefix = u"tovuVantrel";
constexpr int kProgIdVersion = 1;

std::u16string GuidText(REFGUID guid)
{
    WCHAR text[39];
    StringFromGUID2(guid, text, 39);
    return std::u16string(text, 38);
}

const char16_t* ThreadingModelText(tovuZNTThreadingModel model)
{
    switch (model) {
    case tovuZNTThreadingModelApartment:
        return u"Apartment";
    case tovuZNTThreadingModelFree:
        return u"Free";
    case tovuZNTThreadingModelBoth:
        break;
    }
    return u"Both";
}

struct ClassNames
{
    std::u16string classKey; // CLSID\{id}
    std::u16string classIdText; // {id}
    std::u16string progId; // tovuVantrel.Name
    std::u16string versionedProgId; // tovuVantrel.Name.1
};

ClassNames NamesOf(const ZNTClassObjectEntry& entry)
{
    ClassNames names;
    names.classIdText = GuidText(*entry.classId);
    names.classKey = u"CLSID\\" + names.classIdText;
    names.progId = std::u16string(kProgIdPrefix) + u'.' + entry.name;
    names.versionedProgId = names.progId + u'.' + Kw::FromUtf8(std::to_string(kProgIdVersion));
    return names;
}

HRESULT SetKey(const Registry::Key& parent, std::u16string_view path, std::u16string_view value, Registry::Key* key)
{
    RETURN_IF_FAILED(parent.CreateSubKey(path, key));
    return key->SetString(u"", value);
}

HRESULT SetKey(const Registry::Key& parent, std::u16string_view path, std::u16string_view value)
{
    Registry::Key key;
    return SetKey(parent, path, value, &key);
}

HRESULT CategoryManager(Kw::ComPtr<ICatRegister>* manager)
{
    return CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatRegister, manager->PutVoid());
}

HRESULT WriteClassKeys(const Registry::Key& root, const ZNTClassObjectEntry& entry, const ClassNames& names)
{
    const std::u16string modulePath
        = Kw::FromUtf8(Platform::ModulePathOf(reinterpret_cast<const void*>(&DllGetClassObject)));
    Registry::Key classKey, server, progId, versioned;
    RETURN_IF_FAILED(SetKey(root, names.classKey, names.progId, &classKey));
    RETURN_IF_FAILED(SetKey(classKey, u"InprocServer32", modulePath, &server));
    RETURN_IF_FAILED(server.SetString(u"ThreadingModel", ThreadingModelText(entry.threadingModel)));

    RETURN_IF_FAILED(SetKey(root, names.progId, names.progId, &progId));
    RETURN_IF_FAILED(SetKey(progId, u"CLSID", names.classIdText));
    RETURN_IF_FAILED(SetKey(progId, u"CurVer", names.versionedProgId));

    RETURN_IF_FAILED(SetKey(root, names.versionedProgId, names.progId, &versioned));
    RETURN_IF_FAILED(SetKey(versioned, u"CLSID", names.classIdText));

    RETURN_IF_FAILED(SetKey(classKey, u"VersionIndependentProgID", names.progId));
    RETURN_IF_FAILED(SetKey(classKey, u"ProgID", names.versionedProgId));
    return SetKey(classKey, u"TypeLib", GuidText(LIBID_ZNTAPI));
}

HRESULT UnregisterClass(const ZNTClassObjectEntry& entry)
{
    Kw::ComPtr<ICatRegister> categories;
    if (FAILED(CategoryManager(&categories)))
        return E_FAIL;
    for (const CATID* category : entry.categories)
        if (category && FAILED(categories->UnRegisterClassImplCategories(*entry.classId, 1, category)))
            return E_FAIL;

    LPOLESTR registered = nullptr;
    if (FAILED(ProgIDFromCLSID(*entry.classId, &registered)))
        return S_OK;
    const std::u16string progId(Kw::ViewOf(registered));
    CoTaskMemFree(registered);
    const auto dot = progId.find(u'.');
    if (dot == std::u16string::npos)
        return S_OK;
    const std::u16string_view prefix = std::u16string_view(progId).substr(0, dot);
    std::u16string_view name = entry.name;
    if (const auto nameDot = name.find(u'.'); nameDot != std::u16string_view::npos)
        name = name.substr(nameDot + 1);
    const std::u16string independent = std::u16string(prefix) + u'.' + std::u16string(name);

    Registry::Key root, classes;
    if (FAILED(Registry::Key::Open(Registry::Root::ClassesRoot, u"", &root))
        || FAILED(root.OpenSubKey(u"CLSID", &classes)) || FAILED(classes.DeleteTree(GuidText(*entry.classId)))
        || FAILED(root.DeleteTree(independent)) || FAILED(root.DeleteTree(independent + u".1")))
        return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT RegisterClass(const Registry::Key& root, const ZNTClassObjectEntry& entry)
{
    static_cast<void>(UnregisterClass(entry));
    Kw::ComPtr<ICatRegister> categories;
    if (FAILED(WriteClassKeys(root, entry, NamesOf(entry))) || FAILED(CategoryManager(&categories))
        || FAILED(categories->RegisterClassImplCategories(*entry.classId, 1, &CATID_Programmable)))
        return SELFREG_E_CLASS;
    for (const CATID* category : entry.categories)
        if (category && FAILED(categories->RegisterClassImplCategories(*entry.classId, 1, category)))
            return E_FAIL;
    return S_OK;
}

} // namespace

extern "C" ZNT_API HRESULT tovuDllRegisterServer()
{
    return Kw::Guard([] {
        Registry::Key root;
        RETURN_IF_FAILED(Registry::Key::Create(Registry::Root::ClassesRoot, u"", &root));
        for (const ZNTClassObjectEntry& entry : Module().Classes().Entries())
            RETURN_IF_FAILED(RegisterClass(root, entry));
        return S_OK;
    });
}

extern "C" ZNT_API HRESULT tovuDllUnregisterServer()
{
    return Kw::Guard([] {
        for (const ZNTClassObjectEntry& entry : Module().Classes().Entries())
            RETURN_IF_FAILED(UnregisterClass(entry));
        return S_OK;
    });
}

extern "C" ZNT_API HRESULT DllRegisterServer()
{
    return S_OK;
}

extern "C" ZNT_API HRESULT DllUnregisterServer()
{
    return S_OK;
}
