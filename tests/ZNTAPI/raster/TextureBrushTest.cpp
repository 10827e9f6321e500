/*
 * Checks how a raster texture brush is saved and loaded, what its clone takes over, and how long
 * the texture it caches lives. The persistence test compares exact bytes, which it collects and
 * feeds back through memory streams. The cache tests realise brushes on canvases and then look
 * into the one shared cache, taking its mutex around each access. Because that cache is shared,
 * entry counts are compared with a count taken at the start of the test and not with a fixed
 * number.
 */
#include "ImageFixture.h"
#include "RasterFixture.h"

#include "raster/RasterCanvas.h"
#include "raster/RasterTextureCache.h"
#include "raster/TextureBrush.h"

#include <KwCore/ComObject.h>
#include <ZNTBrushes.h>
#include <ZNTStreams.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace RasterTest;
using Kw::ComPtr;

namespace {

// Four opaque texels: red, green, blue and white. A failure is noted with EXPECT because ASSERT
// needs a function returning void, so callers go on with whatever brush came out.
ComPtr<IZNTTextureBrush> SmallBrush(RasterFixture& f)
{
    const std::uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto image = LoadImage(f, PngOf(2, 2, texels));
    ComPtr<IZNTTextureBrush> brush;
    EXPECT_EQ(image->CreateTextureBrush(nullptr, nullptr, brush.Put()), S_OK);
    return brush;
}

std::vector<BYTE> Saved(IPersistStream* persist, BOOL clearDirty)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    EXPECT_EQ(persist->Save(stream.Get(), clearDirty), S_OK);
    STATSTG stat{};
    stream->Stat(&stat, 0);
    // The buffer takes its size from the stream, so a Save that writes too much or too little
    // shows when the bytes are compared.
    std::vector<BYTE> bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
    // Save leaves the position behind the last byte; without this rewind the Read would find
    // nothing.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return bytes;
}

ComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // Back to the start, so that Load meets the first byte written.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Appends the value's bytes as they lie in memory. T decides the width, which is why the version
// is put with an explicit uint16_t: a plain 1 would add four bytes.
template <typename T> void Put(std::vector<BYTE>& bytes, T value)
{
    BYTE raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.insert(bytes.end(), raw, raw + sizeof value);
}

std::uint64_t CacheEntries()
{
    const std::lock_guard lock(ZNT::RasterTextureCache::TextureCacheMutex());
    return ZNT::RasterTextureCache::Instance()->EntryCount();
}

} // namespace

TEST(TextureBrush, SavesItsSixtyTwoBytesAndLoadsOnlyItsVersion)
{
    RasterFixture f(4, 4);
    auto brush = SmallBrush(f);
    const Kestrum::Transformation2D transform{1.5, -2, 3, 0.25, 5, -6};
    ASSERT_EQ(brush->put_Transform(&transform), S_OK);
    ASSERT_EQ(brush->put_Filter(tovuZNTTextureFilterLow), S_OK);
    ASSERT_EQ(brush->put_WrapMode(tovuZNTTextureWrapModeMirror, tovuZNTTextureWrapModeClamp), S_OK);
    auto persist = brush.As<IPersistStream>();
    ASSERT_TRUE(persist);
    ULARGE_INTEGER size{};
    ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, 62u);

    // The layout by hand: a 16-bit version, six doubles of the transform and three 32-bit values
    // for the filter and wrap modes, 2 + 6 x 8 + 3 x 4 = 62 bytes.
    std::vector<BYTE> expected;
    Put<std::uint16_t>(expected, 1);
    for (const double v : {1.5, -2.0, 3.0, 0.25, 5.0, -6.0})
        Put(expected, v);
    for (const std::uint32_t v : {1u, 2u, 1u})
        Put(expected, v);
    // TRUE asks Save to clear the dirty flag, which the next check relies on.
    ASSERT_EQ(Saved(persist.Get(), TRUE), expected);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ASSERT_EQ(brush->put_Transform(&transform), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE) << "the same transform changes nothing";
    Kestrum::Transformation2D moved = transform;
    moved.ty = 7;
    ASSERT_EQ(brush->put_Transform(&moved), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);

    // Another brush takes the saved settings; a later version and a short stream change nothing.
    auto other = SmallBrush(f);
    auto otherPersist = other.As<IPersistStream>();
    std::vector<BYTE> later = expected;
    // The low byte of the version, turning 1 into 2 while the rest stays loadable.
    later[0] = 2;
    EXPECT_EQ(otherPersist->Load(StreamOf(later).Get()), ZNT_E_UNSUPPORTED_VERSION);
    // 60 of 62 bytes: the cut falls inside the last value, so everything before it could be read.
    // A Load that applied values while reading would already have changed the brush.
    const std::vector<BYTE> shorter(expected.begin(), expected.end() - 2);
    EXPECT_TRUE(FAILED(otherPersist->Load(StreamOf(shorter).Get())));
    tovuZNTTextureFilter filter{};
    ASSERT_EQ(other->get_Filter(&filter), S_OK);
    // High is what this brush had without any put_Filter. The saved bytes hold Low, so a partly
    // applied load would show here.
    EXPECT_EQ(filter, tovuZNTTextureFilterHigh);
    ASSERT_EQ(otherPersist->Load(StreamOf(expected).Get()), S_OK);
    // FALSE leaves the dirty flag alone, so the brush still reports itself changed below.
    EXPECT_EQ(Saved(otherPersist.Get(), FALSE), expected);
    EXPECT_EQ(otherPersist->IsDirty(), S_OK);
}

TEST(TextureBrush, ACloneKeepsTheSettingsButNotTheOptionOrUserObject)
{
    RasterFixture f(4, 4);
    auto brush = SmallBrush(f);
    ASSERT_EQ(brush.As<IZNTRasterTextureBrushImpl>()->put_TextureOption(3), S_OK);
    auto elements = brush.As<IZNTRasterTextureBrushElements>();
    ASSERT_EQ(elements->putref_UserObject(f.Rgb(1, 2, 3).Get()), S_OK);
    // Different modes for x and y, so that a clone swapping them would be noticed.
    ASSERT_EQ(brush->put_WrapMode(tovuZNTTextureWrapModeClamp, tovuZNTTextureWrapModeMirror), S_OK);
    ComPtr<IZNTTextureBrush> copy;
    ASSERT_EQ(brush->Clone(copy.Put()), S_OK);
    tovuZNTTextureWrapMode x{}, y{};
    ASSERT_EQ(copy->get_WrapMode(&x, &y), S_OK);
    EXPECT_EQ(x, tovuZNTTextureWrapModeClamp);
    EXPECT_EQ(y, tovuZNTTextureWrapModeMirror);
    LONG option = 0;
    ASSERT_EQ(copy.As<IZNTRasterTextureBrushImpl>()->get_TextureOption(&option), S_OK);
    // The clone reports -1, not the 3 set on its source.
    EXPECT_EQ(option, -1);
    ComPtr<IUnknown> user;
    ASSERT_EQ(copy.As<IZNTRasterTextureBrushElements>()->get_UserObject(user.Put()), S_OK);
    EXPECT_FALSE(user);
    ComPtr<IZNTImage> image, copiedImage;
    ASSERT_EQ(elements->get_Image(image.Put()), S_OK);
    ASSERT_EQ(copy.As<IZNTRasterTextureBrushElements>()->get_Image(copiedImage.Put()), S_OK);
    // The same pointer: both brushes share one image object instead of each having its own.
    EXPECT_EQ(image.Get(), copiedImage.Get());
}

// The cache holds one texture per brush, made again for each canvas in turn.
TEST(TextureBrush, ItsCachedTextureFollowsTheCanvasAndLeavesWithTheBrush)
{
    const std::uint64_t before = CacheEntries();
    RasterFixture a(8, 8), b(8, 8);
    ASSERT_EQ(a.canvas->SetFirstTile(nullptr), S_OK);
    ASSERT_EQ(b.canvas->SetFirstTile(nullptr), S_OK);
    auto brush = SmallBrush(a);
    // The cache is keyed by the implementation's address, not by the interface pointer. This
    // pointer owns nothing and is good only while brush lives.
    auto* implementation = ZNT::ZNTRasterTextureBrush::FromInterface(brush.Get());
    ASSERT_TRUE(implementation);
    const auto cached = [&] {
        const std::lock_guard lock(ZNT::RasterTextureCache::TextureCacheMutex());
        return ZNT::RasterTextureRef::Adopt(ZNT::RasterTextureCache::Instance()->Lookup(implementation));
    };
    ASSERT_EQ(brush->Realize(a.canvas.Get()), S_OK);
    EXPECT_EQ(CacheEntries(), before + 1);
    // Holding this reference keeps the first texture alive after the cache drops it, so the second
    // cannot be created at the same address and pass for the first.
    const ZNT::RasterTextureRef first = cached();
    ASSERT_TRUE(first);
    ASSERT_EQ(brush->Realize(a.canvas.Get()), S_OK);
    EXPECT_EQ(cached().Get(), first.Get()) << "realised again on the same canvas: kept";
    ASSERT_EQ(brush->Realize(b.canvas.Get()), S_OK);
    const ZNT::RasterTextureRef second = cached();
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(CacheEntries(), before + 1);
    // The entry goes although first and second still hold their textures: the count is of cache
    // entries, not of living textures.
    brush.Reset();
    EXPECT_EQ(CacheEntries(), before);
}

// A texture outliving its canvas deletes its rasterizer texture itself when it goes, and a
// canvas destroyed with a material bracket open lets go of that texture too.
TEST(TextureBrush, ATextureThatOutlivesItsCanvasIsDeletedWhenItGoes)
{
    // A second canvas that outlives the one under test. Its rasterizer is asked about a handle
    // made on the other canvas, so the test relies on handles being known across rasterizers.
    RasterFixture witness(4, 4);
    ASSERT_EQ(witness.canvas->SetFirstTile(nullptr), S_OK);
    LONG* internal = nullptr;
    ASSERT_EQ(witness.canvas->GetInternalData(&internal), S_OK);
    // The LONG pointer stands for a ZNTCanvas, so it is cast back to exactly that type before the
    // static_cast goes down to the raster canvas.
    Raster::Rasterizer* any
        = static_cast<ZNT::ZNTRasterCanvas*>(reinterpret_cast<ZNT::ZNTCanvas*>(internal))->GetRasterizer();
    ASSERT_TRUE(any);

    // Declared outside the block so that the brush and the handle survive the canvas.
    ComPtr<IZNTTextureBrush> brush;
    Raster::TextureHandle handle = 0;
    {
        RasterFixture f(8, 8);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        brush = SmallBrush(f);
        ASSERT_EQ(brush->Realize(f.canvas.Get()), S_OK);
        {
            // The inner block ends the lock and the extra reference early. Only the handle, a
            // plain value, leaves it, so the test itself does not keep the texture alive.
            const std::lock_guard lock(ZNT::RasterTextureCache::TextureCacheMutex());
            const auto cached = ZNT::RasterTextureRef::Adopt(
                ZNT::RasterTextureCache::Instance()->Lookup(ZNT::ZNTRasterTextureBrush::FromInterface(brush.Get())));
            ASSERT_TRUE(cached);
            handle = cached->GetTextureHandle();
        }
        LONG material = -1;
        // No BracketClose follows: the canvas is destroyed at the end of this block with the
        // bracket open on a second brush that the test does not keep.
        ASSERT_EQ(f.canvas->BracketOpenMaterial(SmallBrush(f).Get(), tovuZNTMaterialModeDefault, &material), S_OK);
    }
    EXPECT_TRUE(any->IsTextureValid(handle)) << "the cache still holds it";
    // Takes the entry out of the cache and with it the last reference to the texture.
    brush.Reset();
    EXPECT_FALSE(any->IsTextureValid(handle));
}
