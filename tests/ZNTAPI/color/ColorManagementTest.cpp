/*
 * Exercises the colour management object: its modules and default profiles, loading by path, bare
 * name and memory, saving, and the two stream formats. Most tests begin with an embedded default
 * space, reach a profile by another route and compare COM identities to see whether both routes
 * end at one object. Others damage chosen bytes of a good profile or stream and expect a
 * particular error code. Some tests change the current module, the colour directory or the
 * registry settings, and they must do so before the call that depends on it.
 */
#include "ColorTestSupport.h"

#include <ColorSystem.h>
#include <TemporaryRegistry.h>
#include <ZNTPlatform/Registry.h>
#include <cstring>

using namespace ColorTest;

namespace {

// path.string() yields the native bytes, so the non-ASCII folder name used below tests this
// conversion too.
std::u16string U16(const std::filesystem::path& path)
{
    return ZntColor::ToUtf16(path.string());
}

// A wrong result is recorded without stopping the test, and the pointer may then be null; a caller
// that goes on to use the space must check it first.
Kw::ComPtr<IZNTICCColorSpace> LoadFile(const std::u16string& path, HRESULT expected = S_OK)
{
    Kw::ComPtr<IZNTICCColorSpace> space;
    EXPECT_EQ(Management().LoadICCColorSpaceFromFile(path.c_str(), space.Put()), expected) << ZntColor::ToUtf8(path);
    return space;
}

// COM promises one fixed pointer per object only for IUnknown, so pointers to different interfaces
// of the same space cannot be compared directly. The returned pointer holds no reference and
// serves for comparison only.
IUnknown* Identity(IUnknown* object)
{
    return ZntColor::ZNTColorSpace::Identity(object).Get();
}

} // namespace

TEST(ColorManagementStartUp, HasBothModulesTheSystemOneCurrent)
{
    Kw::ComPtr<IZNTColorManagementModuleEnumerator> modules;
    ASSERT_EQ(Management().GetColorManagementModuleEnumerator(modules.Put()), S_OK);
    LONG count = 0;
    EXPECT_EQ(modules->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    const struct
    {
        ULONG id;
        const char16_t* name;
    } expected[] = {{kSystemModule, u"Microsoft ICM (OS default)"}, {kLcmsModule, u"Little CMS (embedded)"}};
    // The enumerator's order is part of the expectation: the system module comes first, the
    // embedded one second.
    for (const auto& e : expected) {
        Kw::ComPtr<IZNTColorManagementModule> module;
        ASSERT_EQ(modules->Next(module.Put()), S_OK);
        ULONG id = 0;
        BSTR name = nullptr;
        module->get_ID(&id);
        module->get_Name(&name);
        EXPECT_EQ(id, e.id);
        EXPECT_EQ(ZntColor::FromBstr(name), e.name);
        // The string returned through the BSTR pointer belongs to the caller and is released on
        // each pass.
        SysFreeString(name);
    }
    // Past the last module Next answers S_FALSE, which is a success code, so a loop that tests
    // only for failure would never end. The pointer stays null.
    Kw::ComPtr<IZNTColorManagementModule> none;
    EXPECT_EQ(modules->Next(none.Put()), S_FALSE);
    EXPECT_FALSE(none);
    Kw::ComPtr<IZNTColorManagementModule> current;
    ASSERT_EQ(Management().get_CurrentColorManagementModule(current.Put()), S_OK);
    ULONG currentId = 0;
    current->get_ID(&currentId);
    EXPECT_EQ(currentId, kSystemModule);
}

TEST(ColorManagementStartUp, FindsTheDefaultProfilesBesideTheLibrary)
{
    const auto folders = Management().ProfileFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_TRUE(folders[0].ends_with(u"/ColorProfiles"));
    const struct
    {
        tovuZNTColorSpaceType type;
        const char* file;
    } defaults[] = {{tovuZNTColorSpaceTypeRGB, "sRGB Color Space Profile.icm"},
        {tovuZNTColorSpaceTypeCMYK, "USWebCoatedSWOP.icc"}, {tovuZNTColorSpaceTypeGray, "tovuGray22.icc"},
        {tovuZNTColorSpaceTypeLAB, "Lab2Lab.icm"}, {tovuZNTColorSpaceTypeXYZ, "Xyz2Xyz.icm"}};
    for (const auto& d : defaults) {
        auto space = Embedded(d.type);
        ASSERT_TRUE(space);
        // The answer lies in the return code, S_OK for yes and S_FALSE for no, so a caller that
        // needs nothing more may pass null.
        EXPECT_EQ(space->get_IsEmbedded(nullptr), S_OK);
        auto icc = Kw::QueryAs<IZNTICCColorSpace>(space.Get());
        BSTR path = nullptr;
        ASSERT_EQ(icc->get_FileName(&path), S_OK);
        EXPECT_TRUE(ZntColor::FromBstr(path).ends_with(ZntColor::ToUtf16(d.file))) << d.file;
        SysFreeString(path);
        tovuZNTColorSpaceType type{};
        space->get_ColorSpaceType(&type);
        EXPECT_EQ(type, d.type);
    }
    VARIANT_BOOL matrix = VARIANT_FALSE;
    EXPECT_EQ(
        Kw::QueryAs<IZNTICCColorSpace>(Embedded(tovuZNTColorSpaceTypeRGB).Get())->get_IsMatrixProfile(&matrix), S_OK);
    // A grey profile carries no colorants, whatever tags it has.
    EXPECT_EQ(Kw::QueryAs<IZNTICCColorSpace>(Embedded(tovuZNTColorSpaceTypeGray).Get())->get_IsMatrixProfile(nullptr),
        S_FALSE);
}

TEST(ColorManagementStartUp, HsvAndHslShareTheRgbDefaultAndTypesOutsideFail)
{
    auto rgb = Embedded(tovuZNTColorSpaceTypeRGB);
    // Here the interface pointers themselves are equal, a stricter check than comparing
    // identities.
    EXPECT_EQ(Embedded(tovuZNTColorSpaceTypeHSV).Get(), rgb.Get());
    EXPECT_EQ(Embedded(tovuZNTColorSpaceTypeHSL).Get(), rgb.Get());
    // 0 and 9 are refused outright instead of being given some default space.
    for (int type : {0, 9}) {
        Kw::ComPtr<IZNTColorSpace> space;
        EXPECT_EQ(Management().QueryEmbeddedColorSpace(static_cast<tovuZNTColorSpaceType>(type), space.Put()),
            ZNT_E_INVALID_COLOR_SPACE);
    }
    // Spot, unlike 0 and 9, is a valid type: it has a space of its own, recognisable by this name.
    BSTR name = nullptr;
    ASSERT_EQ(Embedded(tovuZNTColorSpaceTypeSpot)->get_Name(&name), S_OK);
    EXPECT_EQ(ZntColor::FromBstr(name), u"UNKNOWNCS");
    SysFreeString(name);
}

TEST(ColorSpaceLoading, OneProfileIsOneObjectByPathNameAliasAndMemory)
{
    auto rgb = Embedded(tovuZNTColorSpaceTypeRGB);
    // The full path, the bare name, a second file name and the raw bytes must all lead to the
    // object that already serves as the RGB default.
    const auto file = ProfileFolder() / "sRGB Color Space Profile.icm";
    EXPECT_EQ(Identity(LoadFile(U16(file)).Get()), Identity(rgb.Get()));
    EXPECT_EQ(Identity(LoadFile(u"sRGB Color Space Profile.icm").Get()), Identity(rgb.Get()));
    EXPECT_EQ(Identity(LoadFile(u"sRGB_IEC61966-2-1_noBPC.icc").Get()), Identity(rgb.Get()));
    auto bytes = ReadFile(file);
    Kw::ComPtr<IZNTICCColorSpace> fromMemory;
    ASSERT_EQ(
        Management().LoadColorSpaceFromMemory(static_cast<ULONG>(bytes.size()), bytes.data(), fromMemory.Put()), S_OK);
    EXPECT_EQ(Identity(fromMemory.Get()), Identity(rgb.Get()));
}

// colord's profile that swaps red and green; by a non-ASCII path, by bare name from
// the colour directory and from memory it is one object, and it converts.
TEST(ColorSpaceLoading, AForeignProfileConvertsAndStaysOneObject)
{
    const std::filesystem::path original = "/usr/share/color/icc/colord/SwappedRedAndGreen.icc";
    // Stops before anything is created on disk when the system profile is absent.
    ASSERT_TRUE(std::filesystem::exists(original)) << "colord-data is not installed";
    const auto folder = std::filesystem::temp_directory_path() / "znt-farbräume-ß";
    std::filesystem::create_directories(folder);
    // A run that stopped at an ASSERT leaves its copy behind; overwriting lets the next run start
    // all the same.
    std::filesystem::copy_file(original, folder / "getauscht.icc", std::filesystem::copy_options::overwrite_existing);

    auto byPath = LoadFile(U16(folder / "getauscht.icc"));
    ASSERT_TRUE(byPath);
    // A bare name carries no folder, so the profile's own directory is made the colour directory
    // for this lookup.
    SetColorDirectoryOverride(original.parent_path().c_str());
    auto byName = LoadFile(u"SwappedRedAndGreen.icc");
    SetColorDirectoryOverride("");
    auto bytes = ReadFile(original);
    Kw::ComPtr<IZNTICCColorSpace> byMemory;
    ASSERT_EQ(
        Management().LoadColorSpaceFromMemory(static_cast<ULONG>(bytes.size()), bytes.data(), byMemory.Put()), S_OK);
    EXPECT_EQ(Identity(byPath.Get()), Identity(byName.Get()));
    EXPECT_EQ(Identity(byPath.Get()), Identity(byMemory.Get()));

    for (ULONG module : {kSystemModule, kLcmsModule}) {
        // CreateColorTransformation takes no module argument, so the module has to be current
        // before the call. The named object lasts for the whole pass.
        UsingModule using_(module);
        Kw::ComPtr<IZNTColorTransformation> transformation;
        ASSERT_EQ(Management().CreateColorTransformation(byPath.Get(), Embedded(tovuZNTColorSpaceTypeRGB).Get(),
                      tovuZNTColorRenderingIntentRelativeColorimetric, VARIANT_FALSE,
                      tovuZNTColorConversionRuleByColorSpace, tovuZNTColorTransformQualityNormal, transformation.Put()),
            S_OK);
        std::uint8_t pixel[4] = {0, 0, 255, 255}; // blue, green, red, alpha
        // Source and destination are the same buffer, so conversion in place is covered as well.
        ASSERT_EQ(transformation->TransformBuffer(reinterpret_cast<LONG*>(pixel), tovuZNTColorSpaceTypeRGB,
                      tovuZNTColorPrecisionType8bit, reinterpret_cast<LONG*>(pixel), tovuZNTColorSpaceTypeRGB,
                      tovuZNTColorPrecisionType8bit, 1),
            S_OK);
        // The pixel starts as pure red. Read through the profile with red and green exchanged it
        // must come out green: byte 1 near 255 and byte 2 near 0. The tolerance of 2 allows for
        // rounding in either module, while alpha must be exact.
        EXPECT_NEAR(pixel[1], 255, 2) << module;
        EXPECT_NEAR(pixel[2], 0, 2) << module;
        EXPECT_EQ(pixel[3], 255);
    }
    std::filesystem::remove_all(folder);
}

TEST(ColorSpaceLoading, RefusesDamagedProfilesCleanly)
{
    auto bytes = ReadFile(ProfileFolder() / "sRGB Color Space Profile.icm");
    Kw::ComPtr<IZNTICCColorSpace> space;
    // An ICC profile opens with a 128-byte header and a 4-byte tag count, so 131 bytes end one
    // short of the smallest readable start.
    EXPECT_EQ(Management().LoadColorSpaceFromMemory(131, bytes.data(), space.Put()), ZNT_E_INVALID_COLOR_PROFILE);
    // The header states the profile's full length, so even one missing byte at the end must be
    // noticed.
    EXPECT_EQ(Management().LoadColorSpaceFromMemory(static_cast<ULONG>(bytes.size() - 1), bytes.data(), space.Put()),
        ZNT_E_INVALID_COLOR_PROFILE);
    // A tag table that claims more entries than the profile holds.
    auto lying = bytes;
    // Byte 128 is the top byte of the big-endian tag count; 0x7F there claims more than two
    // billion entries. A reader that multiplies by 12 before checking the range could overflow.
    lying[128] = 0x7F;
    EXPECT_EQ(Management().LoadColorSpaceFromMemory(static_cast<ULONG>(lying.size()), lying.data(), space.Put()),
        ZNT_E_INVALID_COLOR_PROFILE);
    // A description tag of no bytes: nothing to copy, and no copy from nowhere.
    auto silent = bytes;
    // ICC numbers are big-endian, so the count is assembled byte by byte instead of being read as
    // a native integer.
    const std::uint32_t tags = silent[128] << 24 | silent[129] << 16 | silent[130] << 8 | silent[131];
    for (std::uint32_t tag = 0; tag < tags; ++tag) {
        // Each entry has 12 bytes: signature, offset and size, four bytes each. Clearing the four
        // at offset 8 makes the size zero and leaves the offset alone.
        BYTE* entry = &silent[132 + 12 * tag];
        if (std::memcmp(entry, "desc", 4) == 0)
            std::memset(entry + 8, 0, 4);
    }
    const HRESULT hr
        = Management().LoadColorSpaceFromMemory(static_cast<ULONG>(silent.size()), silent.data(), space.Put());
    EXPECT_TRUE(hr == S_OK || hr == ZNT_E_INVALID_COLOR_PROFILE) << std::hex << hr;
    // Every single-byte mutation and every truncation fails or loads; none crashes.
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
        auto mutated = bytes;
        mutated[at] ^= 0xA5;
        Management().LoadColorSpaceFromMemory(static_cast<ULONG>(mutated.size()), mutated.data(), space.Put());
        Management().LoadColorSpaceFromMemory(static_cast<ULONG>(at), bytes.data(), space.Put());
    }
    EXPECT_EQ(LoadFile(u"no such profile.icc", E_FAIL), nullptr);
}

TEST(ColorSpaceLoading, SavesToMemoryAndRefusesToOverwriteFiles)
{
    auto rgb = Kw::QueryAs<IZNTICCColorSpace>(Embedded(tovuZNTColorSpaceTypeRGB).Get());
    const auto expected = ReadFile(ProfileFolder() / "sRGB Color Space Profile.icm");
    ULONG size = 0;
    // With no buffer the call only reports the length needed and still succeeds.
    EXPECT_EQ(Management().SaveColorSpaceToMemory(rgb.Get(), 0, nullptr, &size), S_OK);
    EXPECT_EQ(size, expected.size());
    std::vector<BYTE> buffer(size);
    // A buffer one byte short gives S_FALSE, not a failure code. The next call uses size as its
    // capacity, so the short call must not leave a smaller number there.
    EXPECT_EQ(Management().SaveColorSpaceToMemory(rgb.Get(), size - 1, buffer.data(), &size), S_FALSE);
    EXPECT_EQ(Management().SaveColorSpaceToMemory(rgb.Get(), size, buffer.data(), &size), S_OK);
    EXPECT_EQ(buffer, expected);

    const auto target = std::filesystem::temp_directory_path() / "znt-saved-profile.icc";
    // Saving refuses an existing file, so a leftover from an earlier run would make the first save
    // fail.
    std::filesystem::remove(target);
    EXPECT_EQ(Management().SaveColorSpaceToFile(rgb.Get(), U16(target).c_str()), S_OK);
    EXPECT_EQ(ReadFile(target), expected);
    EXPECT_EQ(Management().SaveColorSpaceToFile(rgb.Get(), U16(target).c_str()), E_FAIL);
    std::filesystem::remove(target);
}

TEST(ColorSpaceLoading, ModuleStreamRoundTripsAndRefusesDamage)
{
    auto rgb = Embedded(tovuZNTColorSpaceTypeRGB);
    auto stream = NewStream();
    ASSERT_EQ(Management().SaveColorSpaceToStream(rgb.Get(), stream.Get()), S_OK);
    const auto bytes = stream->Bytes();
    ASSERT_GT(bytes.size(), 3u);
    // Byte 0 carries the version and byte 2 the kind of space, and the profile size begins at byte
    // 3. The damaged copies below overwrite just these positions.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[2], 2);
    // Saving leaves the position after the last byte written, so loading has to start from the
    // beginning again.
    stream->Rewind();
    Kw::ComPtr<IZNTColorSpace> loaded;
    ASSERT_EQ(Management().LoadColorSpaceFromStream(stream.Get(), loaded.Put()), S_OK);
    // Not registered: a new object of the same profile.
    EXPECT_NE(Identity(loaded.Get()), Identity(rgb.Get()));

    // Prefixes of 0, 5, 10 and more bytes must all fail; a truncated stream may never yield a
    // space.
    for (std::size_t length = 0; length < bytes.size(); length += 5) {
        auto truncated = NewStream(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length));
        EXPECT_TRUE(FAILED(Management().LoadColorSpaceFromStream(truncated.Get(), loaded.Put()))) << length;
    }
    auto newer = bytes;
    newer[0] = 3;
    EXPECT_EQ(Management().LoadColorSpaceFromStream(NewStream(newer).Get(), loaded.Put()), ZNT_E_UNSUPPORTED_VERSION);
    auto unknownKind = bytes;
    unknownKind[2] = 3;
    EXPECT_EQ(Management().LoadColorSpaceFromStream(NewStream(unknownKind).Get(), loaded.Put()), E_NOTIMPL);
    // A profile size far beyond the stream is refused before anything is allocated.
    auto huge = bytes;
    huge[3] = 0x7F;
    EXPECT_EQ(Management().LoadColorSpaceFromStream(NewStream(huge).Get(), loaded.Put()), ZNT_E_INVALID_STREAM_DATA);
}

TEST(ColorSpaceDescriptors, FindTheSameSpaceOrSubstituteItsType)
{
    auto rgb = Embedded(tovuZNTColorSpaceTypeRGB);
    auto stream = NewStream();
    ASSERT_EQ(Management().SaveColorSpaceDescriptorToStream(rgb.Get(), stream.Get()), S_OK);
    stream->Rewind();
    Kw::ComPtr<IZNTColorSpace> found;
    ASSERT_EQ(Management().LoadColorSpaceDescriptorFromStream(stream.Get(), VARIANT_FALSE, found.Put()), S_OK);
    EXPECT_EQ(Identity(found.Get()), Identity(rgb.Get()));

    // An identity this process never loaded: substituted by its type, or not found.
    auto unknown = stream->Bytes();
    // The description starts at 135, after 3 leading bytes, the 128-byte profile header and a
    // 4-byte length. Changing it spoils the identity but keeps the header, so the type is still
    // known.
    unknown[3 + 128 + 4] ^= 0xFF; // the first description byte
    EXPECT_EQ(Management().LoadColorSpaceDescriptorFromStream(NewStream(unknown).Get(), VARIANT_FALSE, found.Put()),
        ZNT_E_COLOR_SPACE_NOT_FOUND);
    // VARIANT_TRUE permits substitution, and the result is the embedded RGB space itself.
    ASSERT_EQ(
        Management().LoadColorSpaceDescriptorFromStream(NewStream(unknown).Get(), VARIANT_TRUE, found.Put()), S_OK);
    EXPECT_EQ(Identity(found.Get()), Identity(rgb.Get()));
    auto newer = stream->Bytes();
    // Substitution does not excuse an unknown version: the stream is refused even with
    // VARIANT_TRUE.
    newer[0] = 4;
    EXPECT_EQ(Management().LoadColorSpaceDescriptorFromStream(NewStream(newer).Get(), VARIANT_TRUE, found.Put()),
        ZNT_E_UNSUPPORTED_VERSION);
    auto longDescription = stream->Bytes();
    // Offset 134 is the last of the four length bytes in front of the description; 0x40 there
    // claims more text than the stream holds.
    longDescription[3 + 128 + 3] = 0x40;
    EXPECT_EQ(
        Management().LoadColorSpaceDescriptorFromStream(NewStream(longDescription).Get(), VARIANT_TRUE, found.Put()),
        ZNT_E_INVALID_STREAM_DATA);
}

// A machine's settings may name a profile folder; it is searched first.
TEST(ColorSpaceLoading, TheFolderTheSettingsNameComesFirst)
{
    // Comes first so that it is in place before the key below is created.
    const TemporaryRegistry registry;
    const auto folder = std::filesystem::temp_directory_path() / "znt-named-profiles";
    std::filesystem::create_directories(folder);
    Registry::Key key;
    ASSERT_EQ(Registry::Key::Create(Registry::Root::LocalMachine, u"Software\\TOVU\\Corvane", &key), S_OK);
    // The value is written with a trailing slash and must come back from ProfileFolders without
    // one. It is set before the folders are asked for, and a list kept from an earlier call would
    // miss it.
    ASSERT_EQ(key.SetString(u"ColorProfiles", U16(folder) + u"/"), S_OK);
    const auto folders = Management().ProfileFolders();
    // The named folder is added in front of the default one and does not replace it.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], U16(folder));
    // The copy gets a name of its own, so finding it shows that the named folder was searched.
    std::filesystem::copy_file("/usr/share/color/icc/colord/SwappedRedAndGreen.icc", folder / "Only Here.icc",
        std::filesystem::copy_options::overwrite_existing);
    auto space = LoadFile(u"Only Here.icc");
    EXPECT_TRUE(space);
    std::filesystem::remove_all(folder);
}
