// Fonts installed for the process, as the graphics lifetime hands them out.
#include "TextFixture.h"

#include "text/FontInstallation.h"

#include <filesystem>

// Finds the file of an installed font, copies it to the temporary directory and installs that copy
// for the process. The object handed back must carry the family, style and path and realise
// exactly before it is uninstalled. Two refusals close the test: a missing file leaves the out
// pointer null, and null arguments give E_POINTER.
TEST(FontInstallation, InstalledFontsAreRealisedObjectsUntilUninstalled)
{
    // The file of DejaVu Sans Mono Bold, found through the engine.
    const auto probe = NewFont(u"DejaVu Sans Mono", u"Bold");
    Text path;
    ASSERT_EQ(probe->get_FilePath(path.Put()), S_OK);
    ASSERT_FALSE(path.Value().empty());
    const std::string copy = (std::filesystem::temp_directory_path() / "znt-installed-mono-bold.ttf").string();
    std::filesystem::copy_file(path.Ascii(), copy, std::filesystem::copy_options::overwrite_existing);
    // Widens char by char, which is right only while the temporary path is plain ASCII.
    const std::u16string wide(copy.begin(), copy.end());

    Kw::ComPtr<IZNTFont> font;
    ASSERT_EQ(InstallTemporaryFont(Text(wide.c_str()), nullptr, font.Put()), S_OK);
    Text family, style, installedPath;
    font->get_FamilyName(family.Put());
    font->get_StyleName(style.Put());
    EXPECT_EQ(family.Ascii(), "DejaVu Sans Mono");
    EXPECT_EQ(style.Ascii(), "Bold");
    ASSERT_EQ(font->get_FilePath(installedPath.Put()), S_OK);
    // The copy has its own path, so equality here tells the installed file from the one the probe
    // found.
    EXPECT_EQ(installedPath.Ascii(), copy);
    VARIANT_BOOL exact = VARIANT_FALSE;
    EXPECT_EQ(font->Realize(&exact), S_OK);
    EXPECT_EQ(exact, VARIANT_TRUE);

    EXPECT_EQ(UninstallTemporaryFont(font.Get()), S_OK);
    std::filesystem::remove(copy);

    Kw::ComPtr<IZNTFont> missing;
    EXPECT_EQ(InstallTemporaryFont(Text(u"/no/such/file.ttf"), nullptr, missing.Put()), ZNT_E_FONT_FILE_NOT_FOUND);
    EXPECT_EQ(missing.Get(), nullptr);
    EXPECT_EQ(InstallTemporaryFont(nullptr, nullptr, nullptr), E_POINTER);
}
