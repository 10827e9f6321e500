// What the colour tests share: a growable memory stream, colour management started
// once for the whole run, and the installed profiles they measure against.
#pragma once

#include "MemoryStream.h"
#include "color/ColorManagement.h"

#include <KwCore/ComObject.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ColorTest {

using test::MemoryStream;

inline Kw::ComPtr<MemoryStream> NewStream(std::vector<std::uint8_t> bytes = {})
{
    return Kw::MakeObject<MemoryStream>(std::move(bytes));
}

inline ZntColor::ZNTColorManagement& Management()
{
    return ZntColor::ZNTColorManagement::Instance();
}

inline Kw::ComPtr<IZNTColorSpace> Embedded(tovuZNTColorSpaceType type)
{
    Kw::ComPtr<IZNTColorSpace> space;
    EXPECT_EQ(Management().QueryEmbeddedColorSpace(type, space.Put()), S_OK);
    return space;
}

// The folder of the default profiles the library loaded.
inline std::filesystem::path ProfileFolder()
{
    return std::filesystem::path(ZntColor::ToUtf8(Management().ProfileFolders().at(0)));
}

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline Kw::ComPtr<IZNTColorManagementModule> Module(ULONG id)
{
    Kw::ComPtr<IZNTColorManagementModuleEnumerator> modules;
    EXPECT_EQ(Management().GetColorManagementModuleEnumerator(modules.Put()), S_OK);
    Kw::ComPtr<IZNTColorManagementModule> module;
    while (modules->Next(module.Put()) == S_OK) {
        ULONG moduleId = 0;
        module->get_ID(&moduleId);
        if (moduleId == id)
            return module;
    }
    return {};
}

// Makes a module current for the life of the object.
class UsingModule
{
public:
    explicit UsingModule(ULONG id)
    {
        Management().get_CurrentColorManagementModule(m_previous.Put());
        EXPECT_EQ(Management().putref_CurrentColorManagementModule(Module(id).Get()), S_OK);
    }
    ~UsingModule() { Management().putref_CurrentColorManagementModule(m_previous.Get()); }
    UsingModule(const UsingModule&) = delete;
    UsingModule& operator=(const UsingModule&) = delete;

private:
    Kw::ComPtr<IZNTColorManagementModule> m_previous;
};

inline constexpr ULONG kSystemModule = 0x57696E20;
inline constexpr ULONG kLcmsModule = 0x6C636D73;

} // namespace ColorTest
