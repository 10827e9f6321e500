// The descriptor block at the head of a recording carries the colour spaces of the
// canvas it was made for, and a damaged block opens nothing.
#include "RecordingFixture.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <unistd.h>

namespace {

using namespace test;

constexpr std::size_t kBlock = 6; // the block follows magic and version
constexpr std::size_t kRuns = kBlock + 165; // the data runs follow the 161 fixed bytes and D
constexpr std::size_t kLengthA = kBlock + 113;
// Each of the two groups takes 13 bytes: three 4-byte values and a one-byte flag. So the emulated
// device's group starts at 135 + 13 = 148, and the total lies at 148 + 13 = 161.
constexpr std::size_t kWorking = kBlock + 135; // length B, intent, rule, compensation
constexpr std::size_t kEmulated = kBlock + 148;
constexpr std::size_t kTotal = kBlock + 161;

// The profile as it lies in the folder beside the library (here: beside the test).
Bytes ProfileFile(const char* name)
{
    char exe[4096] = {};
    // readlink writes no terminating zero, so the length comes from its result. If it fails, the
    // path is empty, rfind gives npos, npos + 1 wraps to 0, and the profile is looked for relative
    // to the working directory.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path(exe, n > 0 ? static_cast<std::size_t>(n) : 0);
    path = path.substr(0, path.rfind('/') + 1) + "ColorProfiles/" + name;
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields empty bytes instead of an error, so a test has to check
    // the size before it relies on the contents.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Reads in the machine's own byte order; memcpy keeps unaligned offsets such as 119 legal. There
// is no bounds check: the caller makes sure that the four bytes from at onwards exist.
std::uint32_t U32(const Bytes& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, &bytes[at], 4);
    return value;
}

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    std::memcpy(&bytes[at], &value, 4);
}

// Asks twice: first without a buffer for the size, then to fill one of that size. A space that is
// not ICC or cannot be saved gives empty bytes, so comparing two results needs a separate check
// that they are not empty.
Bytes ProfileOf(IZNTColorManagement* management, IZNTColorSpace* space)
{
    const auto icc = Kw::QueryAs<IZNTICCColorSpace>(space);
    ULONG size = 0;
    if (!icc || FAILED(management->SaveColorSpaceToMemory(icc.Get(), 0, nullptr, &size)))
        return {};
    Bytes bytes(size);
    EXPECT_EQ(management->SaveColorSpaceToMemory(icc.Get(), size, bytes.data(), &size), S_OK);
    return bytes;
}

// Records an empty canvas whose working and emulated device spaces use the same ICC profile, and
// keeps the bytes as the sample that the tests read and damage.
struct AdobeRecording
{
    Engine e;
    ComPtr<IZNTColorManagement> management;
    Bytes profile = ProfileFile("AdobeRGB1998.icc");
    Bytes bytes;

    // EXPECT is used here because a fatal ASSERT returns from the function with a value, which a
    // constructor does not allow.
    AdobeRecording()
    {
        EXPECT_EQ(e.engine->get_ColorManagement(management.Put()), S_OK);
        ComPtr<IZNTICCColorSpace> adobe;
        EXPECT_EQ(management->LoadICCColorSpaceFromFile(u"AdobeRGB1998.icc", adobe.Put()), S_OK);
        auto setup = ComPtr<ZNT::ZNTFileCanvasSetup>::Adopt(new ZNT::ZNTFileCanvasSetup);
        EXPECT_EQ(setup->PutSize(kWidth, kHeight), S_OK);
        EXPECT_EQ(setup->put_LimitValue(200), S_OK);
        EXPECT_EQ(setup->put_ColorTransformationQuality(tovuZNTColorTransformQualityBest), S_OK);
        const auto space = adobe.As<IZNTColorSpace>();
        // Intent, rule and compensation all differ from those of the emulated device below, so a
        // mix-up of the two groups shows. The call takes compensation before the rule, while the
        // block stores the rule first.
        EXPECT_EQ(setup->SetWorkingColorSpace(space.Get(), tovuZNTColorRenderingIntentSaturation, VARIANT_TRUE,
                      tovuZNTColorConversionRuleByColorSpace),
            S_OK);
        EXPECT_EQ(setup->SetEmulatedDeviceColorSpace(space.Get(), tovuZNTColorRenderingIntentAbsoluteColorimetric,
                      VARIANT_FALSE, tovuZNTColorConversionRuleByColorModel),
            S_OK);
        ComPtr<IZNTCanvasDescriptor> descriptor;
        EXPECT_EQ(setup->CreateDescriptor(descriptor.Put()), S_OK);
        ComPtr<IZNTCanvas2> canvas;
        EXPECT_EQ(e.engine->CreateCanvas(descriptor.Get(), canvas.Put()), S_OK);
        EXPECT_EQ(canvas->SetFirstTile(nullptr), S_OK);
        auto saved = ComPtr<MemoryStream>::Adopt(new MemoryStream);
        EXPECT_EQ(e.engine->SaveFile(canvas.Get(), saved.Get()), S_OK);
        bytes = saved->Bytes();
    }

    // On success the file's descriptor is handed out. On failure the file pointer must have stayed
    // null and the descriptor is left as the caller passed it, so callers that loop reset it
    // first.
    HRESULT Open(const Bytes& recording, ComPtr<IZNTCanvasDescriptor>& descriptor)
    {
        auto stream = ComPtr<IStream>::Adopt(new MemoryStream(recording));
        ComPtr<IZNTFile> file;
        const HRESULT hr = e.engine->LoadFile(stream.Get(), file.Put());
        if (SUCCEEDED(hr))
            EXPECT_EQ(file.As<IZNTFileHelper>()->get_Descriptor(descriptor.Put()), S_OK);
        else
            EXPECT_FALSE(file);
        return hr;
    }
};

TEST(DescriptorBlock, StoresTheProfilesOfItsSpaces)
{
    AdobeRecording r;
    // A profile that was not found stops the test here, before its length is used for offsets into
    // the recording.
    ASSERT_GT(r.profile.size(), 128u);
    ASSERT_GT(r.bytes.size(), kRuns + 2 * r.profile.size());
    const std::uint32_t n = static_cast<std::uint32_t>(r.profile.size());
    // The rendering space is the one the working space implies: no data of its own.
    EXPECT_EQ(U32(r.bytes, kLengthA), 0u);
    EXPECT_EQ(U32(r.bytes, kWorking), n);
    EXPECT_EQ(U32(r.bytes, kWorking + 4), 2u); // saturation
    EXPECT_EQ(U32(r.bytes, kWorking + 8), 1u); // by colour space
    EXPECT_EQ(r.bytes[kWorking + 12], 1);
    EXPECT_EQ(U32(r.bytes, kEmulated), n);
    EXPECT_EQ(U32(r.bytes, kEmulated + 4), 3u); // absolute colorimetric
    EXPECT_EQ(U32(r.bytes, kEmulated + 8), 0u); // by colour model
    EXPECT_EQ(r.bytes[kEmulated + 12], 0);
    // The lengths add up to 0 + n + n: the profile is stored twice, once for each space, rather
    // than shared.
    EXPECT_EQ(U32(r.bytes, kTotal), 2 * n);
    EXPECT_EQ(Bytes(r.bytes.begin() + kRuns, r.bytes.begin() + kRuns + n), r.profile);
    EXPECT_EQ(Bytes(r.bytes.begin() + kRuns + n, r.bytes.begin() + kRuns + 2 * n), r.profile);
    // The typed record-area length follows the runs.
    EXPECT_EQ(Bytes(r.bytes.begin() + kRuns + 2 * n, r.bytes.begin() + kRuns + 2 * n + 2), (Bytes{0x00, 0x04}));

    // A recording with the default spaces carries none.
    Engine plain;
    const Bytes defaults = Record(plain, 0xFFFFFFFF, [](IZNTCanvas2*) {});
    for (std::size_t at : {kLengthA, kWorking, kEmulated, kTotal})
        EXPECT_EQ(U32(defaults, at), 0u) << at;
}

TEST(DescriptorBlock, LoadedDescriptorHasTheRecordedSpaces)
{
    AdobeRecording r;
    ComPtr<IZNTCanvasDescriptor> descriptor;
    ASSERT_EQ(r.Open(r.bytes, descriptor), S_OK);
    const struct
    {
        const char* name;
        decltype(&IZNTCanvasDescriptor::GetWorkingColorSpace) get;
        tovuZNTColorRenderingIntent intent;
        VARIANT_BOOL compensation; // stored flags come back as 1
        tovuZNTColorConversionRule rule;
    } cases[] = {
        {"working", &IZNTCanvasDescriptor::GetWorkingColorSpace, tovuZNTColorRenderingIntentSaturation, 1,
            tovuZNTColorConversionRuleByColorSpace},
        {"emulated device", &IZNTCanvasDescriptor::GetEmulatedDeviceColorSpace,
            tovuZNTColorRenderingIntentAbsoluteColorimetric, VARIANT_FALSE, tovuZNTColorConversionRuleByColorModel},
    };
    for (const auto& c : cases) {
        ComPtr<IZNTColorSpace> space;
        tovuZNTColorRenderingIntent intent{};
        // -7 is neither the stored flag nor VARIANT_TRUE or VARIANT_FALSE, so a getter that leaves
        // the value untouched is caught.
        VARIANT_BOOL compensation = -7;
        tovuZNTColorConversionRule rule{};
        ASSERT_EQ(((*descriptor).*c.get)(space.Put(), &intent, &compensation, &rule), S_OK) << c.name;
        EXPECT_EQ(ProfileOf(r.management.Get(), space.Get()), r.profile) << c.name;
        EXPECT_EQ(intent, c.intent) << c.name;
        EXPECT_EQ(compensation, c.compensation) << c.name;
        EXPECT_EQ(rule, c.rule) << c.name;
    }
    double limit = 0;
    EXPECT_EQ(descriptor->get_LimitValue(&limit), S_OK);
    EXPECT_EQ(limit, 200);
    tovuZNTColorTransformQuality quality{};
    EXPECT_EQ(descriptor->get_ColorTransformationQuality(&quality), S_OK);
    EXPECT_EQ(quality, tovuZNTColorTransformQualityBest);
    // The rendering space follows from the working space: not the default sRGB one.
    ComPtr<IZNTColorSpace> rendering;
    EXPECT_EQ(descriptor->get_ColorSpace(rendering.Put()), S_OK);
    Engine plain;
    ComPtr<IZNTCanvasDescriptor> defaults;
    ASSERT_EQ(r.Open(Record(plain, 0xFFFFFFFF, [](IZNTCanvas2*) {}), defaults), S_OK);
    ComPtr<IZNTColorSpace> defaultRendering;
    EXPECT_EQ(defaults->get_ColorSpace(defaultRendering.Put()), S_OK);
    const Bytes renderingProfile = ProfileOf(r.management.Get(), rendering.Get());
    // An empty result from ProfileOf would also differ from the default profile and let the next
    // check pass for the wrong reason.
    EXPECT_FALSE(renderingProfile.empty());
    EXPECT_NE(renderingProfile, ProfileOf(r.management.Get(), defaultRendering.Get()));
}

// A rendering space set on its own travels in the first run, and the reader's
// descriptor renders in the same profile as the recorded one.
TEST(DescriptorBlock, AnExplicitRenderingSpaceRoundTrips)
{
    AdobeRecording r;
    ComPtr<IZNTICCColorSpace> adobe;
    ASSERT_EQ(r.management->LoadICCColorSpaceFromFile(u"AdobeRGB1998.icc", adobe.Put()), S_OK);
    auto setup = ComPtr<ZNT::ZNTFileCanvasSetup>::Adopt(new ZNT::ZNTFileCanvasSetup);
    ASSERT_EQ(setup->PutSize(kWidth, kHeight), S_OK);
    // Only the rendering space is set, so length B stays 0 and the total equals length A: the
    // first run is the only one.
    ASSERT_EQ(setup->putref_ColorSpace(adobe.As<IZNTColorSpace>().Get()), S_OK);
    ComPtr<IZNTCanvasDescriptor> recorded;
    ASSERT_EQ(setup->CreateDescriptor(recorded.Put()), S_OK);
    ComPtr<IZNTCanvas2> canvas;
    ASSERT_EQ(r.e.engine->CreateCanvas(recorded.Get(), canvas.Put()), S_OK);
    ASSERT_EQ(canvas->SetFirstTile(nullptr), S_OK);
    auto saved = ComPtr<MemoryStream>::Adopt(new MemoryStream);
    ASSERT_EQ(r.e.engine->SaveFile(canvas.Get(), saved.Get()), S_OK);
    const Bytes bytes = saved->Bytes();
    ASSERT_GT(bytes.size(), kRuns);
    EXPECT_GT(U32(bytes, kLengthA), 128u);
    EXPECT_EQ(U32(bytes, kWorking), 0u);
    EXPECT_EQ(U32(bytes, kTotal), U32(bytes, kLengthA));

    ComPtr<IZNTCanvasDescriptor> loaded;
    ASSERT_EQ(r.Open(bytes, loaded), S_OK);
    ComPtr<IZNTColorSpace> before, after;
    ASSERT_EQ(recorded->get_ColorSpace(before.Put()), S_OK);
    ASSERT_EQ(loaded->get_ColorSpace(after.Put()), S_OK);
    const Bytes profile = ProfileOf(r.management.Get(), before.Get());
    EXPECT_EQ(Bytes(bytes.begin() + kRuns, bytes.begin() + kRuns + U32(bytes, kLengthA)), profile);
    EXPECT_EQ(ProfileOf(r.management.Get(), after.Get()), profile);
}

TEST(DescriptorBlock, DamagedBlocksOpenNothing)
{
    AdobeRecording r;
    const std::size_t n = r.profile.size();
    const std::size_t blockEnd = kRuns + 2 * n;
    ComPtr<IZNTCanvasDescriptor> descriptor;
    // The cuts run from magic and version alone up to the complete block. The last one, at
    // blockEnd, keeps the block whole but leaves no record area after it, which is refused as
    // well. ASSERT ends the loop at the first wrong status.
    for (std::size_t cut = kBlock; cut <= blockEnd; ++cut) {
        descriptor.Reset();
        ASSERT_EQ(r.Open(Bytes(r.bytes.begin(), r.bytes.begin() + cut), descriptor), ZNT_E_INVALID_STREAM_DATA)
            << "cut at " << cut;
    }

    auto with = [&](std::function<void(Bytes&)> change) {
        Bytes bytes = r.bytes;
        change(bytes);
        return bytes;
    };
    // The total must cover the sum of the three lengths, here 0 + n + n. With length A at
    // 0xFFFFFFFF, a sum kept in 32 bits would wrap to 2n - 1 and seem to fit the total of 2n, so
    // that case fails a reader which adds without care for overflow.
    const struct
    {
        const char* name;
        Bytes bytes;
        HRESULT expected;
    } cases[] = {
        {"runs longer than the total", with([&](Bytes& b) { PutU32(b, kTotal, 2 * n - 1); }),
            ZNT_E_INVALID_STREAM_DATA},
        {"a run of 4 GiB", with([&](Bytes& b) { PutU32(b, kLengthA, 0xFFFFFFFF); }), ZNT_E_INVALID_STREAM_DATA},
        {"a total of 4 GiB", with([&](Bytes& b) { PutU32(b, kTotal, 0xFFFFFFFF); }), ZNT_E_INVALID_STREAM_DATA},
        {"not a profile", with([&](Bytes& b) { std::memset(&b[kRuns], 0x5A, n); }), ZNT_E_INVALID_STREAM_DATA},
        {"intent 4", with([&](Bytes& b) { PutU32(b, kWorking + 4, 4); }), ZNT_E_INVALID_STREAM_DATA},
        {"rule 2", with([&](Bytes& b) { PutU32(b, kEmulated + 8, 2); }), ZNT_E_INVALID_STREAM_DATA},
        {"compensation 2", with([&](Bytes& b) { b[kWorking + 12] = 2; }), ZNT_E_INVALID_STREAM_DATA},
        {"quality 4", with([&](Bytes& b) { PutU32(b, kBlock + 48, 4); }), ZNT_E_INVALID_STREAM_DATA},
        {"limit not a number", with([&](Bytes& b) {
             // Ordered comparisons with NaN are false, so a range check written as "too small or
             // too large" would let it through; the reader has to refuse it some other way.
             const double nan = std::numeric_limits<double>::quiet_NaN();
             std::memcpy(&b[kBlock + 36], &nan, 8);
         }),
            ZNT_E_INVALID_STREAM_DATA},
        // An RGB profile cannot render a CMYK canvas.
        {"rendering space of another model", with([&](Bytes& b) {
             // The bytes of the first run now serve as the rendering space. The lengths n + 0 + n
             // still add up to the total of 2n and the data is still a valid profile, which leaves
             // the mismatch of colour models as the reason to refuse the block.
             PutU32(b, kBlock + 105, tovuZNTColorSpaceTypeCMYK);
             PutU32(b, kLengthA, static_cast<std::uint32_t>(n));
             PutU32(b, kWorking, 0);
         }),
            ZNT_E_INVALID_STREAM_DATA},
        // Data of newer writers beyond the three runs is skipped.
        {"excess data", with([&](Bytes& b) {
             // The total and the inserted bytes have to grow together. The record area now starts
             // three bytes later, and a reader that went by the run lengths instead of the total
             // would begin it in the excess data.
             PutU32(b, kTotal, static_cast<std::uint32_t>(2 * n + 3));
             b.insert(b.begin() + static_cast<std::ptrdiff_t>(blockEnd), {1, 2, 3});
         }),
            S_OK},
    };
    for (const auto& c : cases) {
        descriptor.Reset();
        EXPECT_EQ(r.Open(c.bytes, descriptor), c.expected) << c.name;
    }
}

} // namespace
