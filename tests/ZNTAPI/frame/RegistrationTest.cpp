// Self-registration as the registry store holds it.
#include "frame/ModuleState.h"
#include "frame/RegistryPaths.h"

#include <KwCore/Strings.h>
#include <ZNTPlatform/Registry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

// A registry of the test's own for as long as it lives.
class ScratchRegistry
{
public:
    // The process id keeps test processes that run at the same time in separate folders. The
    // environment variable is process-wide and the name is the same for each instance, so only one
    // may live at a time: the first to go would delete the other's folder.
    ScratchRegistry()
        : m_folder(std::filesystem::temp_directory_path() / ("znt-registration-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_folder);
        setenv("ZNTAPI_REGISTRY_DIR", m_folder.c_str(), 1);
    }
    ~ScratchRegistry()
    {
        unsetenv("ZNTAPI_REGISTRY_DIR");
        std::filesystem::remove_all(m_folder);
    }
    // The whole store as text, for comparing two states. A store that can't be opened reads as
    // empty text.
    std::string Store() const
    {
        std::ifstream file(Registry::StorePath(Registry::Root::ClassesRoot));
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path m_folder;
};

// An empty name asks for the key's default value. Failures come back as marker texts, so a failed
// comparison prints whether the key or only the value is missing.
std::u16string Default(std::u16string_view path, std::u16string_view name = u"")
{
    Registry::Key key;
    if (FAILED(Registry::Key::Open(Registry::Root::ClassesRoot, path, &key)))
        return u"<no key>";
    Registry::Value value;
    if (FAILED(key.QueryValue(name, &value)) || value.type != Registry::REG_SZ)
        return u"<no value>";
    return value.text;
}

bool Exists(std::u16string_view path)
{
    Registry::Key key;
    return SUCCEEDED(Registry::Key::Open(Registry::Root::ClassesRoot, path, &key));
}

std::u16string Text(REFGUID guid)
{
    // The braced form has 38 characters, 32 digits, 4 hyphens and 2 braces, and the terminating
    // null makes 39.
    WCHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

} // namespace

TEST(Registration, WritesEveryClassAndRemovesItAgain)
{
    ScratchRegistry registry;
    ASSERT_EQ(tovuDllRegisterServer(), S_OK);
    // Comparing the complete text catches duplicated or left-over entries that a lookup by key
    // would miss.
    const std::string once = registry.Store();
    ASSERT_EQ(tovuDllRegisterServer(), S_OK);
    EXPECT_EQ(registry.Store(), once) << "registering again leaves one clean set";

    for (const ZNTClassObjectEntry& entry : Module().Classes().Entries()) {
        const std::u16string name(entry.name);
        const std::u16string id = Text(*entry.classId);
        const std::u16string classKey = u"CLSID\\" + id;
        // The identifiers form a ring that is checked from each side: the class key names both
        // forms, the plain form names the current ".1" form, and both lead back to the class
        // identifier.
        const std::u16string progId = u"tovuVantrel." + name;
        SCOPED_TRACE(Kw::ToUtf8(name));
        EXPECT_EQ(Default(classKey), progId);
        const char16_t* const models[] = {u"Apartment", u"Free", u"Both"};
        // The entry's number indexes the table, so it must be 0, 1 or 2; a new model needs its
        // text added here.
        EXPECT_EQ(Default(classKey + u"\\InprocServer32", u"ThreadingModel"), models[entry.threadingModel]);
        EXPECT_FALSE(Default(classKey + u"\\InprocServer32").empty());
        EXPECT_EQ(Default(classKey + u"\\VersionIndependentProgID"), progId);
        EXPECT_EQ(Default(classKey + u"\\ProgID"), progId + u".1");
        EXPECT_EQ(Default(classKey + u"\\TypeLib"), Text(LIBID_ZNTAPI));
        EXPECT_EQ(Default(progId), progId);
        EXPECT_EQ(Default(progId + u"\\CLSID"), id);
        EXPECT_EQ(Default(progId + u"\\CurVer"), progId + u".1");
        EXPECT_EQ(Default(progId + u".1"), progId);
        EXPECT_EQ(Default(progId + u".1\\CLSID"), id);
        EXPECT_TRUE(Exists(classKey + u"\\Implemented Categories\\" + Text(CATID_Programmable)));
        // Slots of the category array may be null and are skipped.
        for (const CATID* category : entry.categories)
            if (category) {
                EXPECT_TRUE(Exists(classKey + u"\\Implemented Categories\\" + Text(*category)));
            }

        // The lookup answers with the versioned form. The string it allocates belongs to the
        // caller, hence the CoTaskMemFree.
        LPOLESTR registered = nullptr;
        ASSERT_EQ(ProgIDFromCLSID(*entry.classId, &registered), S_OK);
        EXPECT_EQ(Kw::ViewOf(registered), progId + u".1");
        CoTaskMemFree(registered);
    }

    // Must run while the scratch registry still lives, since its destructor takes the store away.
    ASSERT_EQ(tovuDllUnregisterServer(), S_OK);
    for (const ZNTClassObjectEntry& entry : Module().Classes().Entries()) {
        const std::u16string progId = u"tovuVantrel." + std::u16string(entry.name);
        EXPECT_FALSE(Exists(u"CLSID\\" + Text(*entry.classId)));
        EXPECT_FALSE(Exists(progId));
        EXPECT_FALSE(Exists(progId + u".1"));
    }
    EXPECT_EQ(tovuDllUnregisterServer(), S_OK) << "removing what is not there succeeds";
}

TEST(RegistryPaths, OnlyTheMakersKeyIsMapped)
{
    // This platform has no side-by-side installations: every path maps to itself.
    for (const std::u16string_view path : {u"CLSID\\{00000000-0000-0000-0000-000000000000}", u"Software\\Other\\Key",
             u"Software\\TOVU\\Settings", u"\\SOFTWARE\\tovu\\x"}) {
        // Starts as junk to prove that the output is filled with the path even though the function
        // answers false.
        std::u16string mapped = u"junk";
        EXPECT_FALSE(MapRegistryPath(path, &mapped));
        EXPECT_EQ(mapped, path);
    }
}
