/*
 * Keeps the process's colour state: ICC spaces and spot colours in hash tables, the default spaces
 * by slot, a cache of transformations, and the list of modules. Loaded profiles pass through
 * RegisterColorSpace, which swaps a duplicate for the space already known, so equal profiles share
 * one object. The transformation requests, whether by policy, by colour type or explicit, all end
 * in CreateTransformation and its cache. The space tables hold plain pointers without references,
 * while the cache and the module list hold references. LifetimeInitializer has to come before
 * normal use, and ColorMutex guards the shared state.
 */
#include "ColorManagement.h"

#include "ColorObjects.h"
#include "ObjectStreams.h"
#include "PixelConverterTable.h"
#include "Policy.h"

#include <ColorSystem.h>
#include <lcms2.h>

#include <KwCore/Installation.h>
#include <TOLQLib/Diagnostics.h>

#include <algorithm>
#include <filesystem>

namespace ZntColor {
namespace {

constexpr unsigned kLcmsModuleName = 105;
constexpr unsigned kSystemModuleName = 106;
constexpr char16_t kPlaceholderSpot[] = u"UNKNOWNCS";
constexpr char16_t kDefaultRgbFile[] = u"sRGB Color Space Profile.icm";

// Maps a colour type to its index in m_embedded and in DefaultFileName. HSV and HSL share slot 0
// with RGB, as they use the RGB profile. A spot has no slot and gives -1, which must not be used
// as an index.
int SlotOf(tovuZNTColorSpaceType type) noexcept
{
    switch (type) {
    case tovuZNTColorSpaceTypeRGB:
    case tovuZNTColorSpaceTypeHSV:
    case tovuZNTColorSpaceTypeHSL:
        return 0;
    case tovuZNTColorSpaceTypeCMYK:
        return 1;
    case tovuZNTColorSpaceTypeGray:
        return 2;
    case tovuZNTColorSpaceTypeLAB:
        return 3;
    case tovuZNTColorSpaceTypeXYZ:
        return 4;
    default:
        return -1;
    }
}

const char16_t* DefaultFileName(int slot) noexcept
{
    // The order has to match SlotOf: RGB, CMYK, Gray, LAB, XYZ. The index is not checked, so slot
    // must lie between 0 and 4.
    static constexpr const char16_t* names[5]
        = {kDefaultRgbFile, u"USWebCoatedSWOP.icc", u"tovuGray22.icc", u"Lab2Lab.icm", u"Xyz2Xyz.icm"};
    return names[slot];
}

// Hashes whole UTF-16 units and wraps modulo 2^32. For the name "A" the result is 5381 * 33 + 65 =
// 177638. The library name stays out of the hash, so spots of one name from several libraries
// share a bucket.
std::uint32_t SpotHash(const std::u16string& name) noexcept
{
    std::uint32_t hash = 5381;
    for (const char16_t unit : name)
        hash = hash * 33 + unit;
    return hash;
}

// The error_code overload reports a missing or unreadable path as false instead of throwing.
bool IsDirectory(const std::u16string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(ToUtf8(path)), error);
}

void NoLogging(cmsContext, cmsUInt32Number, const char*) { }

// Walks the live module list by index and keeps no copy of it. After shutdown has emptied the
// list, Count gives 0 and Next returns S_FALSE.
class ZNTColorManagementModuleEnumerator final
    : public Kw::ComObject<ZNTColorManagementModuleEnumerator, IZNTColorManagementModuleEnumerator, ZNTFTMarshaller>
{
public:
    HRESULT get_Count(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        const ColorLock lock(ColorMutex());
        *count = static_cast<LONG>(ZNTColorManagement::Instance().Modules().size());
        return S_OK;
    }
    HRESULT Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    HRESULT Next(IZNTColorManagementModule** module) override
    {
        if (!module)
            return E_POINTER;
        *module = nullptr;
        const ColorLock lock(ColorMutex());
        const auto& modules = ZNTColorManagement::Instance().Modules();
        // Tested with >= because the list may have shrunk since the previous call.
        if (m_position >= modules.size())
            return S_FALSE;
        *module = modules[m_position++].Get();
        (*module)->AddRef();
        return S_OK;
    }

private:
    std::size_t m_position = 0;
};

} // namespace

// ---- the singleton ----------------------------------------------------------------------

// Never destroyed: a host may end without shutting the library down, and the spaces,
// modules and caches must then stay reachable rather than be torn down behind
// objects the host still holds during the process's exit.
ZNTColorManagement& ZNTColorManagement::Instance() noexcept
{
    // The static holds a pointer, so process exit runs no destructor for the object.
    static ZNTColorManagement* const instance = new ZNTColorManagement;
    return *instance;
}

HRESULT ZNTColorManagement::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The marshaller is asked first; the interfaces below are tried when it does not answer.
    if (m_marshaller.FindOwnInterface(riid, object))
        return S_OK;
    if (riid != IID_IUnknown && riid != IID_IZNTColorManagement)
        return E_NOINTERFACE;
    *object = static_cast<IZNTColorManagement*>(this);
    // Returned without taking a reference, which the object's lifetime does not depend on, since
    // Instance never destroys it.
    return S_OK;
}

// Called at the start of guarded methods. It reports through the assertion facility and then
// returns the failure, so callers just pass the code on.
HRESULT ZNTColorManagement::CheckInitialized() const noexcept
{
    if (m_initialized)
        return S_OK;
    ZNT_COLOR_ASSERT("Did you call ZNT methods after ZNTGraphicsLifetime.Shutdown()?");
    return ZNT_E_NOT_INITIALIZED;
}

namespace {

// The folder a machine's settings may name; empty when they name none.
std::u16string RegisteredProfileFolder()
{
    TOVU_HKLM::HKEY key = nullptr;
    if (TOVU_HKLM::XMLRegOpenKeyExW(u"Software\\TOVU\\Corvane", TOVU_HKLM::KEY_READ, &key) != 0)
        return {};
    DWORD type = 0, size = 0;
    std::u16string folder;
    // The first query asks for the size in bytes, the second fetches the text. A size below 2
    // cannot hold one UTF-16 unit and leaves the folder empty.
    if (TOVU_HKLM::XMLRegQueryValueExW(key, u"ColorProfiles", &type, nullptr, &size) == 0 && size >= 2) {
        folder.resize(size / sizeof(char16_t));
        if (TOVU_HKLM::XMLRegQueryValueExW(key, u"ColorProfiles", &type, reinterpret_cast<BYTE*>(folder.data()), &size)
            != 0)
            folder.clear();
        // Cuts at the first NUL. The stored size may include the terminator, which would otherwise
        // end up inside the paths built from this folder.
        folder.resize(std::char_traits<char16_t>::length(folder.c_str()));
    }
    TOVU_HKLM::XMLRegCloseKey(key);
    return folder;
}

} // namespace

// In order: the folder the machine's settings name, the one beside the library and
// the one in the installation's resources; each only when it exists.
std::vector<std::u16string> ZNTColorManagement::ProfileFolders() const
{
    std::vector<std::u16string> candidates{RegisteredProfileFolder()};
    for (const std::string& base : {TOVUSxS::GetCurrentInstallDir(), TOVUSxS::GetCurrentInstallResourcesDir()})
        if (!base.empty())
            candidates.push_back(ToUtf16(base) + u"ColorProfiles");
    std::vector<std::u16string> folders;
    for (std::u16string& folder : candidates) {
        // Trailing separators are removed so that equal folders compare equal and a later "/" is
        // not doubled. A lone "/" survives because of the size test.
        while (folder.size() > 1 && (folder.back() == u'/' || folder.back() == u'\\'))
            folder.pop_back();
        // Keeps the first occurrence of a folder, so the search order stays that of the
        // candidates.
        if (!folder.empty() && IsDirectory(folder)
            && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

// Puts the current module first and the others after it in list order, without repeating the
// current one. The result holds its own references, so it stays valid if the member list changes
// while the modules are being asked.
std::vector<Kw::ComPtr<ZNTColorManagementModuleBase>> ZNTColorManagement::ModulesToAsk() const
{
    std::vector<Kw::ComPtr<ZNTColorManagementModuleBase>> modules;
    if (m_current)
        modules.push_back(m_current);
    for (const auto& module : m_modules)
        if (module != m_current)
            modules.push_back(module);
    return modules;
}

// Builds the state in a fixed order: modules, default spaces, placeholder spot, then the profiles
// the modules enumerate. A failure in the first three steps is returned to the caller; trouble
// with an enumerated profile is not.
HRESULT ZNTColorManagement::LifetimeInitializer() noexcept
{
    if (m_initialized)
        ZNT_COLOR_ASSERT("should not happen");
    const ColorLock lock(ColorMutex());
    BuildPixelConverterTable();
    // Set this early because QueryEmbeddedColorSpace, called below, fails through CheckInitialized
    // while the flag is false.
    m_initialized = true;
    cmsSetLogErrorHandler(&NoLogging);

    // No module is registered with the system colour service here, so the list is
    // the system's own module and the lcms2 module.
    HRESULT hr = Kw::Guard([&] {
        using TOLQCore::LoadResourceString;
        // The order counts: front() becomes the current module just below, and front() and back()
        // are the two asked for profiles at the end.
        m_modules.push_back(CreateSystemModule(std::u16string(LoadResourceString(kSystemModuleName)), kModuleSystem));
        m_modules.push_back(CreateLcmsModule(std::u16string(LoadResourceString(kLcmsModuleName))));
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    m_current = m_modules.front();
    if (FAILED(ActivateCurrentModule()))
        ZNT_COLOR_ASSERT("SelectCMM failed.");

    static constexpr tovuZNTColorSpaceType kOrder[] = {tovuZNTColorSpaceTypeLAB, tovuZNTColorSpaceTypeXYZ,
        tovuZNTColorSpaceTypeRGB, tovuZNTColorSpaceTypeCMYK, tovuZNTColorSpaceTypeGray};
    // Loads the defaults now, so that a missing profile shows up at start. The returned reference
    // is dropped with each pass; m_embedded keeps its own.
    for (const tovuZNTColorSpaceType type : kOrder) {
        Kw::ComPtr<IZNTColorSpace> space;
        hr = QueryEmbeddedColorSpace(type, space.Put());
        if (FAILED(hr))
            return hr;
    }

    hr = Kw::Guard([&]() -> HRESULT {
        auto placeholder = Kw::ComPtr<ZNTSpotColorSpace>::Adopt(new ZNTSpotColorSpace);
        placeholder->SetName(kPlaceholderSpot);
        Kw::ComPtr<IZNTColor> tint;
        RETURN_IF_FAILED(CreateColorObject(tovuZNTColorSpaceTypeRGB, tint.Put()));
        placeholder->SetTintColors(tint, tint);
        // Needs the RGB slot, which the loop above has filled. The same tint serves as both ends
        // of the range.
        placeholder->SetAlternativeColorSpace(Kw::ComPtr<IZNTICCColorSpace>(m_embedded[0].Get()));
        // Kept apart from m_spots, which is why FindSpotColorSpace tests for this name before it
        // searches the table.
        m_placeholder = std::move(placeholder);
        return S_OK;
    });
    if (FAILED(hr))
        return hr;

    const ProfileSink sink = [this](const std::u16string& path, int kind) { AddColorProfile(path, kind); };
    for (const auto& module : {m_modules.front(), m_modules.back()})
        module->EnumerateColorProfiles(sink);
    return S_OK;
}

// Skips kind 8 and ignores a profile that fails to load, so one bad file does not stop the start.
void ZNTColorManagement::AddColorProfile(const std::u16string& path, int kind) noexcept
{
    if (kind == 8)
        return;
    Kw::ComPtr<ZNTICCColorSpace> space;
    // Comes after registration, because LoadFromFileInt may have replaced the pointer with a space
    // already in the table; the mark then lands on the shared object.
    if (SUCCEEDED(LoadFromFileInt(path, space)))
        space->MarkEmbedded();
}

// Undoes the start. Handles and engine data go while the tables still list their owners, then the
// tables are emptied, then the pins are released, and the module list goes last. Objects a caller
// still holds live on, but the tables no longer know them.
void ZNTColorManagement::LifetimeUninitializer() noexcept
{
    const ColorLock lock(ColorMutex());
    if (!m_initialized)
        ZNT_COLOR_ASSERT("should not happen");
    // Cleared first, so methods that call CheckInitialized fail from here on.
    m_initialized = false;
    for (auto& slot : m_embedded)
        slot.Reset();
    m_placeholder.Reset();
    if (m_current)
        ReleaseModuleHandles();
    // Unpinning may destroy a space; the tables are taken apart first.
    std::vector<ZNTColorSpace*> pinned;
    for (auto& bucket : m_spaces) {
        for (ZNTICCColorSpace* space : bucket) {
            // The flag and the table entry are dropped together, so a space released later is not
            // taken for one still in a bucket.
            space->SetRegistered(false);
            if (space->IsEmbedded())
                pinned.push_back(space);
        }
        bucket.clear();
    }
    for (auto& bucket : m_spots) {
        for (ZNTSpotColorSpace* space : bucket) {
            space->SetRegistered(false);
            if (space->IsEmbedded())
                pinned.push_back(space);
        }
        bucket.clear();
    }
    // A transformation held by a caller outlives the cache, so its engine data is dropped
    // explicitly rather than left to its destruction.
    for (auto& transformation : m_transformations)
        transformation->DropEngineData();
    m_transformations.clear();
    // Runs after the buckets are empty, so a space destroyed here is no longer reachable through a
    // plain pointer in a table.
    for (ZNTColorSpace* space : pinned)
        space->Unpin();
    m_defaultSettings.Reset();
    m_current.Reset();
    ClearPolicyCollection();
    m_modules.clear();
}

// Makes m_current effective. The lcms2 module needs no selection in the system colour service; any
// other id is passed to SelectCMM, whose refusal becomes E_FAIL. m_current must not be null.
HRESULT ZNTColorManagement::ActivateCurrentModule() noexcept
{
    const ULONG id = m_current->Id();
    if (id == kModuleLcms)
        return S_OK;
    if (SelectCMM(id))
        return S_OK;
    ZNT_COLOR_ASSERT("SelectCMM failed.");
    return E_FAIL;
}

// Drops what belongs to the active module: first the engine data of cached transformations, then
// the profile handles of registered spaces. The objects themselves stay in their tables, so
// pointers held by callers remain valid.
void ZNTColorManagement::ReleaseModuleHandles() noexcept
{
    for (auto& transformation : m_transformations)
        transformation->DropEngineData();
    for (auto& bucket : m_spaces)
        for (ZNTICCColorSpace* space : bucket)
            space->CloseProfileHandle();
}

// ---- tables -----------------------------------------------------------------------------

ZNTICCColorSpace* ZNTColorManagement::FindColorSpace(const ZNTColorSpaceID& identity) noexcept
{
    auto& bucket = m_spaces[identity.Hash() % kBuckets];
    for (auto it = bucket.begin(); it != bucket.end(); ++it)
        if ((*it)->identity == identity) {
            // Moves the hit to the front of its bucket, so recently used profiles are found
            // soonest. A splice relinks the node without copying it, and front() is then the hit.
            bucket.splice(bucket.begin(), bucket, it);
            return bucket.front();
        }
    return nullptr;
}

// Enters a space, or replaces the caller's pointer with the known space of the same identity.
// Callers must therefore go on with the pointer as it is after the call; their newly loaded
// duplicate is released here.
HRESULT ZNTColorManagement::RegisterColorSpace(Kw::ComPtr<ZNTICCColorSpace>& space) noexcept
{
    if (ZNTICCColorSpace* known = FindColorSpace(space->identity)) {
        space = Kw::ComPtr<ZNTICCColorSpace>(known);
        return S_OK;
    }
    return Kw::Guard([&] {
        // The bucket stores a plain pointer and takes no reference, so the entry has to be removed
        // through ForgetColorSpace before the space goes away.
        m_spaces[space->identity.Hash() % kBuckets].push_front(space.Get());
        space->SetRegistered(true);
        return S_OK;
    });
}

// Finds the bucket again from the identity or the name, so neither may change while the space is
// registered; otherwise the wrong bucket is searched and the stale pointer stays behind.
void ZNTColorManagement::ForgetColorSpace(ZNTColorSpace* space) noexcept
{
    if (space->GetKind() == ZNTColorSpace::Kind::ICC) {
        auto* icc = static_cast<ZNTICCColorSpace*>(space);
        m_spaces[icc->identity.Hash() % kBuckets].remove(icc);
    } else {
        m_spots[SpotHash(space->Name()) % kBuckets].remove(static_cast<ZNTSpotColorSpace*>(space));
    }
    space->SetRegistered(false);
}

// A null library matches any library. The hit moves to the front, so when several libraries define
// the name, such a search returns the most recently used or added one. An empty library string is
// not a wildcard: it matches spots without a library name.
ZNTSpotColorSpace* ZNTColorManagement::FindSpot(const std::u16string& name, const std::u16string* library) noexcept
{
    auto& bucket = m_spots[SpotHash(name) % kBuckets];
    for (auto it = bucket.begin(); it != bucket.end(); ++it)
        if ((*it)->Name() == name && (!library || (*it)->LibraryName() == *library)) {
            bucket.splice(bucket.begin(), bucket, it);
            return bucket.front();
        }
    return nullptr;
}

// Does not look for duplicates; the caller has to try FindSpot first, as CreateSpotColorSpace
// does.
HRESULT ZNTColorManagement::RegisterSpot(ZNTSpotColorSpace* space) noexcept
{
    return Kw::Guard([&] {
        m_spots[SpotHash(space->Name()) % kBuckets].push_front(space);
        space->SetRegistered(true);
        return S_OK;
    });
}

// ---- loading ----------------------------------------------------------------------------

HRESULT ZNTColorManagement::LoadFromFileInt(const std::u16string& path, Kw::ComPtr<ZNTICCColorSpace>& result) noexcept
{
    RETURN_IF_FAILED(LoadColorSpaceFromFile(path, result));
    return RegisterColorSpace(result);
}

// Tries the profile folders in order and then the system's colour directory. Failures in the
// folders are not reported; if nothing is found, the caller gets the error from the system
// directory.
HRESULT ZNTColorManagement::LoadInFolders(const std::u16string& given, Kw::ComPtr<ZNTICCColorSpace>& result) noexcept
{
    std::u16string name = given;
    HRESULT last = E_FAIL;
    bool triedFolder = false;
    for (const std::u16string& folder : ProfileFolders()) {
        // The alias of the default sRGB profile that documents name.
        if (!triedFolder && name == u"sRGB_IEC61966-2-1_noBPC.icc")
            name = kDefaultRgbFile;
        // The alias is tested on the first pass alone, but the replaced name stays in force for
        // the later folders and the system directory. Without any profile folder the given name is
        // used unchanged.
        triedFolder = true;
        last = LoadFromFileInt(folder + u"/" + name, result);
        if (SUCCEEDED(last))
            return last;
    }
    DWORD size = 0;
    // The first call, without a buffer, obtains the size in bytes; the second fills the buffer. A
    // size still 0 means the query failed.
    GetColorDirectoryW(nullptr, nullptr, &size);
    if (size == 0) {
        ZNT_COLOR_ASSERT("GetColorDirectory failed.");
        return E_FAIL;
    }
    std::u16string directory(size / sizeof(WCHAR), u'\0');
    GetColorDirectoryW(nullptr, directory.data(), &size);
    // Cuts the buffer at its terminator, so that "/" and the name follow the directory text
    // directly.
    directory.resize(std::char_traits<char16_t>::length(directory.c_str()));
    return LoadFromFileInt(directory + u"/" + name, result);
}

HRESULT ZNTColorManagement::LoadICCColorSpaceFromFile(LPCWSTR path, IZNTICCColorSpace** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    RETURN_IF_FAILED(CheckInitialized());
    if (!path || !*path)
        return E_INVALIDARG;
    return Kw::Guard([&]() -> HRESULT {
        std::u16string text(path);
        const ColorLock lock(ColorMutex());
        Kw::ComPtr<ZNTICCColorSpace> space;
        // A path with a separator after its first character is opened as it is,
        // "\" joining folders as "/" does; a bare name is looked for.
        const bool direct = text.find(u'/') != text.npos || text.find(u'\\', 1) != text.npos;
        // For example, "\dir\a.icc" is opened as "/dir/a.icc", while "\a.icc" has no later
        // separator and is looked up as "a.icc". The text is not empty here, as that was refused
        // above, so front() is valid.
        if (direct) {
            std::replace(text.begin(), text.end(), u'\\', u'/');
            RETURN_IF_FAILED(LoadFromFileInt(text, space));
        } else {
            if (text.front() == u'\\')
                text.erase(0, 1);
            RETURN_IF_FAILED(LoadInFolders(text, space));
        }
        *result = space.Detach();
        return S_OK;
    });
}

// Works on a copy of the caller's bytes, so the caller's buffer is not needed after the call.
// Loading equal data twice gives the same object, because the result goes through
// RegisterColorSpace.
HRESULT ZNTColorManagement::LoadColorSpaceFromMemory(ULONG size, void* data, IZNTICCColorSpace** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    RETURN_IF_FAILED(CheckInitialized());
    if (!data) {
        ZNT_COLOR_ASSERT("pMem");
        return E_POINTER;
    }
    return Kw::Guard([&]() -> HRESULT {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        const ColorLock lock(ColorMutex());
        Kw::ComPtr<ZNTICCColorSpace> space;
        RETURN_IF_FAILED(LoadColorSpaceFromBytes(std::vector<std::uint8_t>(bytes, bytes + size), space));
        RETURN_IF_FAILED(RegisterColorSpace(space));
        *result = space.Detach();
        return S_OK;
    });
}

// Returns the default space of a type, loading it on first request and keeping it in its slot
// until shutdown. The caller gets a reference of its own.
HRESULT ZNTColorManagement::QueryEmbeddedColorSpace(tovuZNTColorSpaceType type, IZNTColorSpace** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    RETURN_IF_FAILED(CheckInitialized());
    const ColorLock lock(ColorMutex());
    if (type < tovuZNTColorSpaceTypeRGB || type > tovuZNTColorSpaceTypeSpot) {
        ZNT_COLOR_ASSERT("Invalid color space type.");
        return ZNT_E_INVALID_COLOR_SPACE;
    }
    // Handled before SlotOf, which has no slot for spots. Until the initializer has made the
    // placeholder, the answer is E_NOTIMPL.
    if (type == tovuZNTColorSpaceTypeSpot) {
        if (!m_placeholder)
            return E_NOTIMPL;
        *result = m_placeholder.Get();
        (*result)->AddRef();
        return S_OK;
    }
    const int slot = SlotOf(type);
    if (!m_embedded[slot]) {
        const std::vector<std::u16string> folders = ProfileFolders();
        if (folders.empty())
            return E_FAIL;
        HRESULT last = E_FAIL;
        Kw::ComPtr<ZNTICCColorSpace> space;
        // Stops at the first folder whose file loads, so a folder earlier in the list overrides
        // the later ones. If none works, the last folder's error is returned.
        for (const std::u16string& folder : folders) {
            last = LoadFromFileInt(folder + u"/" + DefaultFileName(slot), space);
            if (SUCCEEDED(last))
                break;
        }
        if (FAILED(last))
            return last;
        // Marked before it goes into the slot, so shutdown finds it among the embedded spaces and
        // unpins it.
        space->MarkEmbedded();
        m_embedded[slot] = std::move(space);
    }
    *result = m_embedded[slot]->Interface();
    (*result)->AddRef();
    return S_OK;
}

// Accepts ICC spaces alone: a spot, a foreign object or a null path gives E_POINTER.
HRESULT ZNTColorManagement::SaveColorSpaceToFile(IZNTICCColorSpace* space, LPCWSTR path)
{
    RETURN_IF_FAILED(CheckInitialized());
    auto* object = ZNTColorSpace::FromInterface(space);
    if (!object || object->GetKind() != ZNTColorSpace::Kind::ICC || !path)
        return E_POINTER;
    const ColorLock lock(ColorMutex());
    return SaveColorSpaceToNewFile(*static_cast<ZNTICCColorSpace*>(object), path);
}

// Takes ICC and spot spaces alike, unlike the file and memory variants.
HRESULT ZNTColorManagement::SaveColorSpaceToStream(IZNTColorSpace* space, IStream* stream)
{
    RETURN_IF_FAILED(CheckInitialized());
    auto* object = ZNTColorSpace::FromInterface(space);
    if (!object || !stream)
        return E_POINTER;
    const ColorLock lock(ColorMutex());
    return SaveColorSpaceStream(object, stream);
}

HRESULT ZNTColorManagement::LoadColorSpaceFromStream(IStream* stream, IZNTColorSpace** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    RETURN_IF_FAILED(CheckInitialized());
    if (!stream)
        return E_POINTER;
    const ColorLock lock(ColorMutex());
    Kw::ComPtr<IZNTColorSpace> space;
    RETURN_IF_FAILED(LoadColorSpaceStream(stream, space));
    *result = space.Detach();
    return S_OK;
}

// Meant to be called twice: with a null buffer for the size, then with memory of that size. For a
// profile of 3000 bytes, a buffer of 2000 gives S_FALSE, leaves the buffer untouched and sets size
// to 3000. S_FALSE passes SUCCEEDED, so callers must test for it.
HRESULT ZNTColorManagement::SaveColorSpaceToMemory(
    IZNTICCColorSpace* space, ULONG bufferSize, BYTE* buffer, ULONG* size)
{
    RETURN_IF_FAILED(CheckInitialized());
    auto* object = ZNTColorSpace::FromInterface(space);
    if (!object || object->GetKind() != ZNTColorSpace::Kind::ICC || !size)
        return E_POINTER;
    const ColorLock lock(ColorMutex());
    const auto& icc = *static_cast<ZNTICCColorSpace*>(object);
    const ULONG needed = icc.identity.ProfileSize();
    *size = needed;
    // A null buffer is a size query, whatever its stated capacity.
    if (!buffer)
        return S_OK;
    if (bufferSize < needed)
        return S_FALSE;
    std::vector<std::uint8_t> bytes;
    RETURN_IF_FAILED(ReadProfileBytes(icc, bytes));
    std::copy(bytes.begin(), bytes.end(), buffer);
    return S_OK;
}

// ---- spots ------------------------------------------------------------------------------

HRESULT ZNTColorManagement::CreateSpotColorSpace(BSTR name, BSTR library, IZNTColorSpace* alternative,
    IZNTColor* tintMin, IZNTColor* tintMax, IZNTCMYKColor* cmykEquivalent, IZNTSpotColorSpace** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (!name || !alternative || !tintMin || !tintMax)
        return E_POINTER;
    const std::u16string spotName = FromBstr(name);
    if (spotName.empty())
        return E_INVALIDARG;
    // Process ink names and the placeholder's name are refused. The comparison is exact, so "cyan"
    // is accepted.
    for (const char16_t* reserved : {u"Cyan", u"Magenta", u"Yellow", u"Black", kPlaceholderSpot})
        if (spotName == reserved)
            return ZNT_E_INVALID_COLOR_SPACE;
    auto alternativeIcc = Kw::QueryAs<IZNTICCColorSpace>(alternative);
    if (!alternativeIcc)
        return E_INVALIDARG;

    return Kw::Guard([&]() -> HRESULT {
        const ColorLock lock(ColorMutex());
        const std::u16string libraryName = FromBstr(library);
        Kw::ComPtr<IZNTColor> low, high;
        // Brings a tint into the alternative space and makes it opaque. Both tints are converted
        // before the table is touched, so a tint that cannot be converted leaves an existing spot
        // as it was.
        const auto convert = [&](IZNTColor* tint, Kw::ComPtr<IZNTColor>& converted) -> HRESULT {
            RETURN_IF_FAILED(
                tint->ConvertToColorSpace(alternative, tovuZNTColorRenderingIntentRelativeColorimetric, VARIANT_TRUE,
                    tovuZNTColorConversionRuleByColorSpace, tovuZNTColorTransformQualityNone, converted.Put()));
            return converted->put_Alpha8(255);
        };
        RETURN_IF_FAILED(convert(tintMin, low));
        RETURN_IF_FAILED(convert(tintMax, high));

        // The library is passed even when the caller gave none, so a null library means the spot
        // without a library name, not any library. A known spot is redefined in place, and whoever
        // holds it sees the new definition.
        Kw::ComPtr<ZNTSpotColorSpace> spot(FindSpot(spotName, &libraryName));
        const bool known = static_cast<bool>(spot);
        if (!known) {
            spot = Kw::ComPtr<ZNTSpotColorSpace>::Adopt(new ZNTSpotColorSpace);
            spot->SetName(spotName);
            spot->SetLibraryName(libraryName);
        } else {
            // Transformations of the old definition rebuild from the new one.
            for (auto& transformation : m_transformations)
                if (transformation->key.in == spot.Get() || transformation->key.out == spot.Get())
                    transformation->DropEngineData();
        }
        // Without an equivalent, a spot already known keeps the one it had.
        if (cmykEquivalent) {
            Color_CMYKA16 cmyk{};
            RETURN_IF_FAILED(cmykEquivalent->get_CMYKA16(&cmyk));
            spot->SetCMYKEquivalent({cmyk.cyan, cmyk.magenta, cmyk.yellow, cmyk.black, 0xFFFF});
        }
        spot->SetTintColors(low, high);
        spot->SetAlternativeColorSpace(alternativeIcc);
        // A known spot is already in its bucket; registering it again would enter its pointer
        // twice.
        if (!known)
            RETURN_IF_FAILED(RegisterSpot(spot.Get()));
        *result = spot.Detach();
        return S_OK;
    });
}

HRESULT ZNTColorManagement::FindSpotColorSpace(BSTR name, BSTR library, IZNTSpotColorSpace** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (!name)
        return E_POINTER;
    const ColorLock lock(ColorMutex());
    const std::u16string spotName = FromBstr(name), libraryName = FromBstr(library);
    // A recorded default spot colour plays back with the placeholder it was made with.
    if (spotName == kPlaceholderSpot && m_placeholder) {
        *result = m_placeholder.Get();
        m_placeholder->AddRef();
        return S_OK;
    }
    // Here a null library finds the name in any library. A miss is S_FALSE with a null result, so
    // SUCCEEDED alone does not show that a spot was found.
    ZNTSpotColorSpace* spot = FindSpot(spotName, library ? &libraryName : nullptr);
    if (!spot)
        return S_FALSE;
    *result = spot;
    spot->AddRef();
    return S_OK;
}

// Offers the embedded ICC spaces to the callback until it declines. A stop by the callback gives
// S_FALSE and sets completed to false; a failure code from the callback is returned with completed
// still true.
HRESULT ZNTColorManagement::EnumerateEmbeddedColorSpaces(IZNTColorSpaceCallback* callback, VARIANT_BOOL* completed)
{
    if (completed)
        *completed = VARIANT_TRUE;
    if (!callback)
        return E_POINTER;
    RETURN_IF_FAILED(CheckInitialized());
    const ColorLock lock(ColorMutex());
    // References are gathered first, so a callback that loads or releases spaces cannot disturb
    // the walk over the buckets. The mutex stays held during the callbacks.
    std::vector<Kw::ComPtr<IZNTColorSpace>> embedded;
    for (const auto& bucket : m_spaces)
        for (ZNTICCColorSpace* space : bucket)
            if (space->IsEmbedded())
                embedded.emplace_back(space->Interface());
    for (const auto& space : embedded) {
        VARIANT_BOOL goOn = VARIANT_TRUE;
        RETURN_IF_FAILED(callback->OnColorSpace(space.Get(), &goOn));
        if (goOn == VARIANT_FALSE) {
            if (completed)
                *completed = VARIANT_FALSE;
            return S_FALSE;
        }
    }
    return S_OK;
}

// ---- transformations --------------------------------------------------------------------

void ZNTColorManagement::EvictTransformations() noexcept
{
    while (m_transformations.size() >= kTransformationCapacity) {
        auto& oldest = m_transformations.back();
        // Held by someone besides the cache: in use, and the walk stops.
        const ULONG count = oldest->AddRef();
        oldest->Release();
        // The cache's reference and the one just taken make 2; a larger count means another
        // holder.
        if (count > 2)
            return;
        oldest->DropEngineData();
        m_transformations.pop_back();
    }
}

// Finds or builds the transformation for one exact combination of spaces, intent, quality, black
// point compensation and rule. A hit moves to the front, which keeps the least recently used entry
// at the back for EvictTransformations.
HRESULT ZNTColorManagement::CreateTransformation(IZNTColorSpace* in, IZNTColorSpace* out,
    tovuZNTColorRenderingIntent intent, bool blackPointCompensation, tovuZNTColorConversionRule rule,
    tovuZNTColorTransformQuality quality, Kw::ComPtr<ZNTColorTransformation>& result) noexcept
{
    result.Reset();
    ZNTColorSpace* inSpace = ZNTColorSpace::FromInterface(in);
    ZNTColorSpace* outSpace = ZNTColorSpace::FromInterface(out);
    if (!inSpace || !outSpace)
        return E_POINTER;
    const ColorLock lock(ColorMutex());
    RETURN_IF_FAILED(CheckInitialized());
    const bool byModel = rule == tovuZNTColorConversionRuleByColorModel;
    // The spaces enter the key by address, so equality means the same objects. This works for
    // equal profiles because registration gives them one object.
    const TransformKey key{inSpace, outSpace, static_cast<std::uint8_t>(intent), static_cast<std::uint8_t>(quality),
        static_cast<std::uint8_t>(
            (blackPointCompensation ? kBlackPointCompensation : 0) | (byModel ? kRuleByColorModel : 0))};
    for (auto it = m_transformations.begin(); it != m_transformations.end(); ++it)
        if ((*it)->key == key) {
            m_transformations.splice(m_transformations.begin(), m_transformations, it);
            result = m_transformations.front();
            return S_OK;
        }
    Kw::ComPtr<ZNTColorTransformation> created;
    RETURN_IF_FAILED(ZntColor::CreateColorTransformation(
        inSpace, outSpace, intent, blackPointCompensation, byModel, quality, created));
    return Kw::Guard([&] {
        // Evicts before inserting; afterwards the new entry could itself be at the back of the
        // list.
        EvictTransformations();
        m_transformations.push_front(created);
        result = std::move(created);
        return S_OK;
    });
}

HRESULT ZNTColorManagement::CreateColorTransformation(IZNTColorSpace* in, IZNTColorSpace* out,
    tovuZNTColorRenderingIntent intent, VARIANT_BOOL blackPointCompensation, tovuZNTColorConversionRule rule,
    tovuZNTColorTransformQuality quality, IZNTColorTransformation** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    RETURN_IF_FAILED(CheckInitialized());
    if (!in || !out)
        return E_POINTER;
    Kw::ComPtr<ZNTColorTransformation> transformation;
    RETURN_IF_FAILED(
        CreateTransformation(in, out, intent, blackPointCompensation != VARIANT_FALSE, rule, quality, transformation));
    *result = transformation.Detach();
    return S_OK;
}

// Reads the four conversion settings from the policy and passes them on. A null policy stands for
// the one in the default settings.
HRESULT ZNTColorManagement::CreateColorTransformationFromPolicy(
    IZNTColorSpace* in, IZNTColorSpace* out, IZNTColorManagementPolicy* policy, IZNTColorTransformation** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    RETURN_IF_FAILED(CheckInitialized());
    if (!in || !out)
        return E_POINTER;
    Kw::ComPtr<IZNTColorManagementPolicy> used(policy);
    if (!used) {
        Kw::ComPtr<IZNTColorManagementSettings> settings;
        RETURN_IF_FAILED(get_DefaultColorManagementSettings(settings.Put()));
        RETURN_IF_FAILED(settings->get_Policy(used.Put()));
        if (!used)
            return E_FAIL;
    }
    tovuZNTColorConversionRule rule{};
    tovuZNTColorRenderingIntent intent{};
    VARIANT_BOOL compensation{};
    tovuZNTColorTransformQuality quality{};
    RETURN_IF_FAILED(used->get_ColorConversionRule(&rule));
    RETURN_IF_FAILED(used->get_ColorRenderingIntent(&intent));
    RETURN_IF_FAILED(used->get_BlackPointCompensation(&compensation));
    RETURN_IF_FAILED(used->get_ColorTransformationQuality(&quality));
    return CreateColorTransformation(in, out, intent, compensation, rule, quality, result);
}

// Chooses a space for each colour type, from the policy where it has one and otherwise from the
// embedded defaults, then continues as CreateColorTransformationFromPolicy.
HRESULT ZNTColorManagement::CreateSimpleColorTransformation(tovuZNTColorSpaceType inType, tovuZNTColorSpaceType outType,
    IZNTColorManagementPolicy* policy, IZNTColorTransformation** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    RETURN_IF_FAILED(CheckInitialized());
    Kw::ComPtr<IZNTColorManagementPolicy> used(policy);
    if (!used) {
        Kw::ComPtr<IZNTColorManagementSettings> settings;
        RETURN_IF_FAILED(get_DefaultColorManagementSettings(settings.Put()));
        RETURN_IF_FAILED(settings->get_Policy(used.Put()));
    }
    // A policy supplies RGB, CMYK and Gray; LAB and XYZ come from the embedded defaults, as does a
    // space the policy leaves null. A type outside the known ones leaves the space empty, which
    // turns into E_POINTER below.
    const auto pick = [&](tovuZNTColorSpaceType type, Kw::ComPtr<IZNTColorSpace>& space) -> HRESULT {
        switch (NativeType(type)) {
        case tovuZNTColorSpaceTypeRGB:
            if (used)
                used->get_RGBColorSpace(space.Put());
            break;
        case tovuZNTColorSpaceTypeCMYK:
            if (used)
                used->get_CMYKColorSpace(space.Put());
            break;
        case tovuZNTColorSpaceTypeGray:
            if (used)
                used->get_GrayColorSpace(space.Put());
            break;
        case tovuZNTColorSpaceTypeLAB:
        case tovuZNTColorSpaceTypeXYZ:
            break;
        case tovuZNTColorSpaceTypeSpot:
            ZNT_COLOR_ASSERT("This method should not be used to transform spots.");
            return E_INVALIDARG;
        default:
            return S_OK;
        }
        if (!space)
            return QueryEmbeddedColorSpace(NativeType(type), space.Put());
        return S_OK;
    };
    Kw::ComPtr<IZNTColorSpace> in, out;
    RETURN_IF_FAILED(pick(inType, in));
    RETURN_IF_FAILED(pick(outType, out));
    if (!in || !out)
        return E_POINTER;
    return CreateColorTransformationFromPolicy(in.Get(), out.Get(), used.Get(), result);
}

// ---- modules and settings ---------------------------------------------------------------

HRESULT ZNTColorManagement::putref_CurrentColorManagementModule(IZNTColorManagementModule* module)
{
    if (!module)
        return E_POINTER;
    RETURN_IF_FAILED(CheckInitialized());
    const ColorLock lock(ColorMutex());
    Kw::ComPtr<ZNTColorManagementModuleBase> chosen;
    for (const auto& candidate : m_modules)
        if (static_cast<IZNTColorManagementModule*>(candidate.Get()) == module)
            chosen = candidate;
    if (!chosen)
        return E_INVALIDARG;
    if (chosen == m_current)
        return S_OK;
    const Kw::ComPtr<ZNTColorManagementModuleBase> previous = m_current;
    // Must precede the switch, as the handles and engine data belong to the module that is still
    // current.
    ReleaseModuleHandles();
    m_current = chosen;
    const HRESULT hr = ActivateCurrentModule();
    if (FAILED(hr))
        m_current = previous;
    return hr;
}

HRESULT ZNTColorManagement::get_CurrentColorManagementModule(IZNTColorManagementModule** module)
{
    if (!module)
        return E_POINTER;
    *module = nullptr;
    RETURN_IF_FAILED(CheckInitialized());
    const ColorLock lock(ColorMutex());
    return m_current.CopyTo(module);
}

// Outside the lifetime this reports an assertion but still creates an enumerator, which then finds
// an empty list.
HRESULT ZNTColorManagement::GetColorManagementModuleEnumerator(IZNTColorManagementModuleEnumerator** enumerator)
{
    if (!m_initialized)
        ZNT_COLOR_ASSERT("m_bInitialized");
    const ColorLock lock(ColorMutex());
    return Kw::CreateObject<ZNTColorManagementModuleEnumerator>(enumerator);
}

HRESULT ZNTColorManagement::get_DefaultColorManagementSettings(IZNTColorManagementSettings** settings)
{
    if (!settings)
        return E_POINTER;
    *settings = nullptr;
    RETURN_IF_FAILED(CheckInitialized());
    const ColorLock lock(ColorMutex());
    // Built on first request and stored after all steps have succeeded, so a failed attempt leaves
    // nothing behind and the next call tries again.
    if (!m_defaultSettings) {
        Kw::ComPtr<IZNTColorManagementSettings> created;
        Kw::ComPtr<IZNTColorManagementPolicy> policy;
        RETURN_IF_FAILED(CreateSettings(created.Put()));
        RETURN_IF_FAILED(created->put_Mode(0));
        RETURN_IF_FAILED(BuildWebPublishingPolicy(policy.Put()));
        RETURN_IF_FAILED(created->putref_Policy(policy.Get()));
        m_defaultSettings = std::move(created);
    }
    return m_defaultSettings.CopyTo(settings);
}

HRESULT ZNTColorManagement::putref_DefaultColorManagementSettings(IZNTColorManagementSettings* settings)
{
    if (!settings)
        return E_POINTER;
    RETURN_IF_FAILED(CheckInitialized());
    Kw::ComPtr<IZNTColorManagementPolicy> policy;
    RETURN_IF_FAILED(settings->get_Policy(policy.Put()));
    if (!policy)
        return E_FAIL;
    using Getter = HRESULT (IZNTColorManagementPolicy::*)(IZNTColorSpace**);
    // The getters' results are ignored and a null space decides: all three spaces have to be
    // present, or the settings are refused and the old default stays.
    for (const Getter getter : {&IZNTColorManagementPolicy::get_RGBColorSpace,
             &IZNTColorManagementPolicy::get_CMYKColorSpace, &IZNTColorManagementPolicy::get_GrayColorSpace}) {
        Kw::ComPtr<IZNTColorSpace> space;
        (policy.Get()->*getter)(space.Put());
        if (!space)
            return E_FAIL;
        // Used as a probe, without asking for the value: a space that answers with anything but
        // S_OK is refused.
        if (space->get_IsEmbedded(nullptr) != S_OK) {
            ZNT_COLOR_ASSERT("Invalid color space.");
            return E_INVALIDARG;
        }
    }
    const ColorLock lock(ColorMutex());
    // Keeps the caller's object itself, so changes made to it later also affect the default.
    m_defaultSettings = Kw::ComPtr<IZNTColorManagementSettings>(settings);
    return S_OK;
}

} // namespace ZntColor
