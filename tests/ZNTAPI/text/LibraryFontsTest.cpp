// Fonts through the library's entry points: the class factory makes font
// objects, the lifetime installs fonts for the process.
#include <KwCore/ComPtr.h>
#include <ZNTFrame.h>
#include <ZNTStreams.h>
#include <ZNTText.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Exercises fonts, text formatting and formatted texts through DllGetClassObject and the
// interfaces reached from it, without constructing a library class directly. Each test first takes
// a lifetime object from StartedLifetime and holds it to the end of its body. Where a factory is
// needed, it is queried from that same lifetime object. Stream tests save one object, rewind the
// stream and load a second one, so a value read back can have come through the stream. Strings
// arrive as BSTRs and go through Ascii, which frees them, so a BSTR passed to it must not be used
// again.
Kw::ComPtr<IZNTGraphicsLifetime> StartedLifetime()
{
    Kw::ComPtr<IClassFactory> lifetimeClass;
    EXPECT_EQ(DllGetClassObject(CLSID_ZNTGraphicsLifetime, IID_IClassFactory, lifetimeClass.PutVoid()), S_OK);
    Kw::ComPtr<IZNTGraphicsLifetime> lifetime;
    EXPECT_EQ(lifetimeClass->CreateInstance(nullptr, IID_IZNTGraphicsLifetime, lifetime.PutVoid()), S_OK);
    return lifetime;
}

// Takes ownership of the BSTR and frees it after copying. Each UTF-16 unit is narrowed to one
// char, so the result is faithful for ASCII text alone. A null BSTR gives an empty string, and
// SysFreeString accepts null.
std::string Ascii(BSTR text)
{
    std::string out;
    for (UINT i = 0; text && i < SysStringLen(text); ++i)
        out.push_back(static_cast<char>(text[i]));
    SysFreeString(text);
    return out;
}

} // namespace

// Follows one font from the factory to a file on disk, then installs a copy of that file and
// checks that the installed font refers to the copy.
TEST(LibraryFonts, FactoryMakesFontsAndTheLifetimeInstallsThem)
{
    const auto lifetime = StartedLifetime();
    Kw::ComPtr<IZNTClassFactory> factory;
    ASSERT_EQ(lifetime.As(&factory), S_OK);
    Kw::ComPtr<IZNTFont> font;
    ASSERT_EQ(factory->CreateFont(font.Put()), S_OK);
    BSTR family = nullptr;
    ASSERT_EQ(font->get_FamilyName(&family), S_OK);
    // No setter has run yet, so this is the family a new font starts with.
    EXPECT_EQ(Ascii(family), "Arial");

    // A private copy of DejaVu Sans Mono Bold, installed and uninstalled.
    BSTR name = SysAllocString(u"DejaVu Sans Mono");
    BSTR style = SysAllocString(u"Bold");
    // The test still owns both BSTRs after the setters return, which is why it frees them itself.
    font->put_FamilyName(name);
    font->put_StyleName(style);
    SysFreeString(name);
    SysFreeString(style);
    BSTR path = nullptr;
    // With family and style set, the path names the font file found for them; that file is the
    // source of the copy.
    ASSERT_EQ(font->get_FilePath(&path), S_OK);
    const std::string source = Ascii(path);
    // The name is fixed, so a copy left behind by an aborted run may still be there;
    // overwrite_existing keeps that from failing the test.
    const std::string copy = (std::filesystem::temp_directory_path() / "znt-library-mono-bold.ttf").string();
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    // Widens char by char, which gives the right UTF-16 text as long as the temporary path is
    // ASCII.
    const std::u16string wide(copy.begin(), copy.end());
    BSTR file = SysAllocString(wide.c_str());
    Kw::ComPtr<IZNTFont> installed;
    ASSERT_EQ(lifetime->InstallFontForTemporalUse(file, nullptr, installed.Put()), S_OK);
    SysFreeString(file);
    // Ascii has already freed the first path, so the variable can take a new BSTR without a leak.
    ASSERT_EQ(installed->get_FilePath(&path), S_OK);
    EXPECT_EQ(Ascii(path), copy);
    ASSERT_EQ(installed->get_StyleName(&style), S_OK);
    EXPECT_EQ(Ascii(style), "Bold");
    EXPECT_EQ(lifetime->UninstallFontForTemporalUse(installed.Get()), S_OK);
    // The file goes only after the font is uninstalled, and the cache update that follows has to
    // succeed without it.
    std::filesystem::remove(copy);
    EXPECT_EQ(lifetime->UpdateFontCache(), S_OK);
}

// Text formatting names its font and paragraph format by class in its stream; the
// reader makes them through the library's class table.
TEST(LibraryFonts, TextFormattingTravelsThroughTheClassTable)
{
    const auto lifetime = StartedLifetime();
    Kw::ComPtr<IClassFactory> formattingClass;
    ASSERT_EQ(DllGetClassObject(CLSID_ZNTTextFormatting, IID_IClassFactory, formattingClass.PutVoid()), S_OK);
    Kw::ComPtr<IZNTTextFormatting> source, loaded;
    ASSERT_EQ(formattingClass->CreateInstance(nullptr, IID_IZNTTextFormatting, source.PutVoid()), S_OK);
    // A second, untouched instance receives the stream, so its values cannot be left over from the
    // source.
    ASSERT_EQ(formattingClass->CreateInstance(nullptr, IID_IZNTTextFormatting, loaded.PutVoid()), S_OK);

    Kw::ComPtr<IZNTFont> font;
    ASSERT_EQ(source->get_Font(font.Put()), S_OK);
    BSTR family = SysAllocString(u"DejaVu Serif");
    // The font is changed through the pointer from get_Font and is not put back. The check on the
    // loaded family therefore also shows that the getter gives out the object that the formatting
    // stores.
    font->put_FamilyName(family);
    SysFreeString(family);
    Kw::ComPtr<IZNTParagraphFormat> format;
    ASSERT_EQ(source->get_ParagraphFormat(format.Put()), S_OK);
    format->put_StartIndent(12.5);

    Kw::ComPtr<IStream> stream;
    ASSERT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    Kw::ComPtr<IPersistStream> out, in;
    ASSERT_EQ(source.As(&out), S_OK);
    ASSERT_EQ(loaded.As(&in), S_OK);
    ASSERT_EQ(out->Save(stream.Get(), TRUE), S_OK);
    // Saving leaves the position behind the written bytes; without the rewind Load would start
    // reading there.
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, 0, nullptr), S_OK);
    ASSERT_EQ(in->Load(stream.Get()), S_OK);

    Kw::ComPtr<IZNTFont> loadedFont;
    ASSERT_EQ(loaded->get_Font(loadedFont.Put()), S_OK);
    ASSERT_TRUE(loadedFont);
    BSTR name = nullptr;
    ASSERT_EQ(loadedFont->get_FamilyName(&name), S_OK);
    EXPECT_EQ(Ascii(name), "DejaVu Serif");
    Kw::ComPtr<IZNTParagraphFormat> loadedFormat;
    ASSERT_EQ(loaded->get_ParagraphFormat(loadedFormat.Put()), S_OK);
    double indent = 0;
    ASSERT_EQ(loadedFormat->get_StartIndent(&indent), S_OK);
    // 12.5 has an exact binary form, so an exact comparison is right here.
    EXPECT_EQ(indent, 12.5);
}

TEST(LibraryFonts, FactoryMakesFormattedTextsThatSaveAndLoad)
{
    const auto lifetime = StartedLifetime();
    Kw::ComPtr<IZNTClassFactory> factory;
    ASSERT_EQ(lifetime.As(&factory), S_OK);
    Kw::ComPtr<IZNTFormattedText> text;
    Kw::ComPtr<IZNTFont> font;
    Kw::ComPtr<IZNTParagraphFormat> format;
    ASSERT_EQ(factory->CreateFormattedText(text.Put()), S_OK);
    ASSERT_EQ(factory->CreateFont(font.Put()), S_OK);
    ASSERT_EQ(factory->CreateParagraphFormat(format.Put()), S_OK);
    BSTR units = SysAllocString(u"Hello 123");
    ASSERT_EQ(text->SetText(units, font.Get(), format.Get(), nullptr), S_OK);
    SysFreeString(units);

    // Through its stream into a text made by its class object.
    Kw::ComPtr<IPersistStream> persist;
    ASSERT_EQ(text.As(&persist), S_OK);
    Kw::ComPtr<IStream> stream;
    ASSERT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, 0, nullptr), S_OK);
    Kw::ComPtr<IClassFactory> textClass;
    ASSERT_EQ(DllGetClassObject(CLSID_ZNTFormattedText, IID_IClassFactory, textClass.PutVoid()), S_OK);
    Kw::ComPtr<IPersistStream> loaded;
    // The new object is first asked for its stream interface; the text interface is queried from
    // the same object after loading.
    ASSERT_EQ(textClass->CreateInstance(nullptr, IID_IPersistStream, loaded.PutVoid()), S_OK);
    ASSERT_EQ(loaded->Load(stream.Get()), S_OK);
    Kw::ComPtr<IZNTFormattedText> copy;
    ASSERT_EQ(loaded.As(&copy), S_OK);
    BSTR shown = nullptr;
    ASSERT_EQ(copy->get_Text(&shown), S_OK);
    EXPECT_EQ(Ascii(shown), "Hello 123");
    // The out pointer may be null: the return code alone carries the answer.
    EXPECT_EQ(copy->get_HasContent(nullptr), S_OK);
}
