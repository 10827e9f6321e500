/*
 * Checks the colour map, which holds two equally long lists of colours, and the loader, which
 * holds a reference to a colour space. Both are saved through IPersistStream and loaded into a
 * fresh object, the map with its colours and the loader so that the same space is found again.
 * Colours go into the map as COM safe arrays, which the Vector helper builds and destroys.
 */
#include "ColorTestSupport.h"
#include "color/ColorLifetime.h"

using namespace ColorTest;

namespace {

Kw::ComPtr<IZNTColorMap> NewMap()
{
    Kw::ComPtr<IZNTColorMap> map;
    EXPECT_EQ(ZntColor::CreateColorMap(IID_IZNTColorMap, map.PutVoid()), S_OK);
    return map;
}

// Owns a zero-based array of interface pointers. SafeArrayPutElement adds a reference to each
// colour, so a temporary colour may be released once the array is built. Copying is disabled
// because two owners would destroy the same array.
struct Vector
{
    explicit Vector(std::initializer_list<IZNTColor*> colors)
        : array(SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(colors.size())))
    {
        LONG index = 0;
        for (IZNTColor* color : colors) {
            SafeArrayPutElement(array, &index, color);
            ++index;
        }
    }
    ~Vector() { SafeArrayDestroy(array); }
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;
    SAFEARRAY* array;
};

Kw::ComPtr<IZNTColor> Color(tovuZNTColorSpaceType type)
{
    Kw::ComPtr<IZNTColor> color;
    EXPECT_EQ(ZntColor::CreateColor(type, IID_IZNTColor, color.PutVoid()), S_OK);
    return color;
}

} // namespace

TEST(ColorMap, HoldsDuplicatesOfOneTypeAndSize)
{
    auto map = NewMap();
    VARIANT_BOOL empty = VARIANT_FALSE;
    EXPECT_EQ(map->IsEmpty(&empty), S_OK);
    EXPECT_EQ(empty, VARIANT_TRUE);
    auto red = Color(tovuZNTColorSpaceTypeRGB), blue = Color(tovuZNTColorSpaceTypeRGB);
    Kw::QueryAs<IZNTRGBColor>(red.Get())->put_RGBA8(0xFFFF0000u);
    {
        const Vector from{red.Get()}, to{blue.Get()};
        ASSERT_EQ(map->SetColors(from.array, to.array), S_OK);
    }
    EXPECT_EQ(map->IsEmpty(nullptr), S_FALSE);
    // The source colour is changed after it was stored, so a map that kept only a reference would
    // now show 0.
    Kw::QueryAs<IZNTRGBColor>(red.Get())->put_RGBA8(0);
    SAFEARRAY* from = nullptr;
    SAFEARRAY* to = nullptr;
    // Both arrays are created for the caller, who destroys them; colors merely borrows the
    // elements and must not be used after that.
    ASSERT_EQ(map->GetColors(&from, &to), S_OK);
    auto* colors = static_cast<IUnknown**>(from->pvData);
    tovuRGBA8 value = 0;
    Kw::QueryAs<IZNTRGBColor>(colors[0])->get_RGBA8(&value);
    EXPECT_EQ(value, 0xFFFF0000u) << "the map keeps its own copy";
    EXPECT_NE(colors[0], static_cast<IUnknown*>(red.Get()));
    SafeArrayDestroy(from);
    SafeArrayDestroy(to);

    const Vector rgb{red.Get()}, cmyk{Color(tovuZNTColorSpaceTypeCMYK).Get()}, two{red.Get(), blue.Get()};
    EXPECT_EQ(map->SetColors(rgb.array, cmyk.array), E_INVALIDARG);
    // A refused SetColors does not keep the earlier contents: the map is empty afterwards.
    EXPECT_EQ(map->IsEmpty(nullptr), S_OK);
    // One colour against two is refused as well, since the lists must have equal lengths.
    EXPECT_EQ(map->SetColors(rgb.array, two.array), E_INVALIDARG);
}

TEST(ColorMap, PersistsItsHeaderAndColours)
{
    auto map = NewMap();
    auto stream = NewStream();
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(map.Get())->Save(stream.Get(), TRUE), S_OK);
    // An empty map is just its header: 12, the header's own size, comes first, and the last four
    // bytes are the colour count.
    EXPECT_EQ(stream->Bytes(), (std::vector<std::uint8_t>{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    auto gray = Color(tovuZNTColorSpaceTypeGray);
    const Vector from{gray.Get()}, to{Color(tovuZNTColorSpaceTypeGray).Get()};
    ASSERT_EQ(map->SetColors(from.array, to.array), S_OK);
    ULARGE_INTEGER size{};
    Kw::QueryAs<IPersistStream>(map.Get())->GetSizeMax(&size);
    // GetSizeMax reports the header alone even now that the map holds a pair.
    EXPECT_EQ(size.QuadPart, 12u);
    auto full = NewStream();
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(map.Get())->Save(full.Get(), TRUE), S_OK);
    EXPECT_EQ(map->IsDirty(), S_FALSE);
    auto loaded = NewMap();
    auto persist = Kw::QueryAs<IPersistStream>(loaded.Get());
    ASSERT_EQ(persist->Load(NewStream(full->Bytes()).Get()), S_OK);
    EXPECT_EQ(loaded->IsEmpty(nullptr), S_FALSE);

    auto small = full->Bytes();
    // A stated header size below 12 cannot cover the fields and is refused.
    small[0] = 8;
    EXPECT_EQ(persist->Load(NewStream(small).Get()), ZNT_E_INVALID_STREAM_DATA);
    auto huge = full->Bytes();
    huge[11] = 0x7F; // count far beyond the bytes that follow
    EXPECT_EQ(persist->Load(NewStream(huge).Get()), ZNT_E_INVALID_STREAM_DATA);
    const auto bytes = full->Bytes();
    // Starts at 12, where the header is complete and promises colours but none follow.
    for (std::size_t length = 12; length < bytes.size(); length += 3)
        EXPECT_TRUE(FAILED(persist->Load(NewStream({bytes.begin(), bytes.begin() + length}).Get()))) << length;
}

TEST(ColorSpaceLoader, SavesByReferenceAndFindsTheSameSpace)
{
    Kw::ComPtr<IZNTColorSpaceLoader> loader;
    ASSERT_EQ(ZntColor::CreateColorSpaceLoader(IID_IZNTColorSpaceLoader, loader.PutVoid()), S_OK);
    Kw::ComPtr<IZNTColorSpace> none;
    // The loader answers for IZNTColorSpace on behalf of the space it holds, so without one the
    // interface is absent.
    EXPECT_EQ(loader->QueryInterface(IID_IZNTColorSpace, none.PutVoid()), E_NOINTERFACE);
    auto persist = Kw::QueryAs<IPersistStream>(loader.Get());
    auto stream = NewStream();
    // The same stream takes the next save, so this refused one must leave nothing in it that would
    // upset loading.
    EXPECT_EQ(persist->Save(stream.Get(), FALSE), E_POINTER);
    auto cmyk = Embedded(tovuZNTColorSpaceTypeCMYK);
    loader->putref_ColorSpace(cmyk.Get());
    // Setting the reference does not mark the loader as changed.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ASSERT_EQ(persist->Save(stream.Get(), FALSE), S_OK);
    Kw::ComPtr<IZNTColorSpaceLoader> other;
    ZntColor::CreateColorSpaceLoader(IID_IZNTColorSpaceLoader, other.PutVoid());
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(other.Get())->Load(NewStream(stream->Bytes()).Get()), S_OK);
    Kw::ComPtr<IZNTColorSpace> space;
    ASSERT_EQ(other->QueryInterface(IID_IZNTColorSpace, space.PutVoid()), S_OK);
    // The very same pointer comes back, so the stream led to the existing space and not to a copy.
    EXPECT_EQ(space.Get(), cmyk.Get());
}
