/*
 * Writes a canvas descriptor as fixed fields followed by colour profile runs, and builds a new
 * descriptor from such a block. Saving first lets colour management derive the spaces a reader
 * would get from empty runs, so that profiles equal to those can be left out. Loading reads the
 * fields into a BlockFields, checks them, loads the profiles, and then feeds a setup object that
 * makes the descriptor. Both directions must keep the same field order and widths, since nothing
 * in the block identifies a field.
 */
#include "recording/DescriptorBlock.h"

#include "canvas/DescriptorSetups.h"
#include "canvas/Descriptors.h"
#include "color/ColorManagement.h"

#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace ZNT::Recording {

namespace {

using Profile = std::vector<std::uint8_t>;

// Blocks up to this fixed length lack the transformation quality.
constexpr std::uint32_t kLengthWithoutQuality = 157;

// The stored form of one colour transformation's output side; the space travels in
// its data run.
struct TripleFields
{
    std::uint32_t length = 0, intent = 0, rule = 0;
    std::uint8_t compensation = 0;
};

// Enumerations stay plain 32-bit numbers here, so CheckFields can refuse an unknown value before
// it is cast. A field the block lacks keeps its zero.
struct BlockFields
{
    double width = 0, height = 0, resolutionX = 0, resolutionY = 0, limitValue = 0;
    std::uint32_t curveQuality = 0, transformationQuality = 0, deviceOption = 0;
    Kestrum::Transformation2D baseTransformation;
    // lengthA is the byte count of the rendering space's run; the other two lengths are in the
    // triples.
    std::uint32_t colorModel = 0, colorPrecision = 0, lengthA = 0;
    std::int32_t sizeOption = 0;
    std::uint32_t cachingType = 0, extendedOption = 0, renderOption = 0;
    std::uint8_t optionFlag = 0, secondOptionFlag = 0;
    TripleFields working, emulated;
};

IZNTColorManagement& Management() noexcept
{
    return ZntColor::ZNTColorManagement::Instance();
}

bool IsSize(double value) noexcept
{
    return std::isfinite(value) && value > 0;
}

// A byte such as 255, the low byte of VARIANT_TRUE, is refused.
bool IsFlag(std::uint8_t value) noexcept
{
    return value <= 1;
}

bool IsTriple(const TripleFields& t) noexcept
{
    return t.intent <= tovuZNTColorRenderingIntentAbsoluteColorimetric
        && t.rule <= tovuZNTColorConversionRuleByColorSpace && IsFlag(t.compensation);
}

// Judges the fixed fields before any profile is loaded. The limit value is left to the setup,
// whose refusal LoadDescriptorBlock turns into the same error.
HRESULT CheckFields(const BlockFields& f) noexcept
{
    constexpr double kMaxSize = std::numeric_limits<std::int32_t>::max();
    if (!IsSize(f.width) || !IsSize(f.height) || !IsSize(f.resolutionX) || !IsSize(f.resolutionY))
        return ZNT_E_INVALID_STREAM_DATA;
    // A width of 3e9 is finite but above 2147483647, so it is refused.
    if (f.width > kMaxSize || f.height > kMaxSize || f.sizeOption < 0)
        return ZNT_E_INVALID_STREAM_DATA;
    if (f.colorPrecision != tovuZNTColorPrecisionType8bit && f.colorPrecision != tovuZNTColorPrecisionType16bit)
        return ZNT_E_INVALID_STREAM_DATA;
    if (f.colorModel != tovuZNTColorSpaceTypeRGB && f.colorModel != tovuZNTColorSpaceTypeCMYK)
        return ZNT_E_INVALID_STREAM_DATA;
    // Limited (0) and unlimited (1) caching.
    if (f.cachingType > 1)
        return ZNT_E_INVALID_STREAM_DATA;
    if (f.transformationQuality > tovuZNTColorTransformQualityBest)
        return ZNT_E_INVALID_STREAM_DATA;
    if (!IsFlag(f.optionFlag) || !IsFlag(f.secondOptionFlag) || !IsTriple(f.working) || !IsTriple(f.emulated))
        return ZNT_E_INVALID_STREAM_DATA;
    return S_OK;
}

// The profile bytes of an ICC space; none for no space, a space of another kind, or
// one whose profile cannot be had.
Profile ProfileOf(IZNTColorSpace* space)
{
    const auto icc = Kw::QueryAs<IZNTICCColorSpace>(space);
    ULONG size = 0;
    if (!icc || FAILED(Management().SaveColorSpaceToMemory(icc.Get(), 0, nullptr, &size)) || size == 0)
        return {};
    Profile bytes(size);
    // Anything but S_OK with an unchanged size counts as no profile, so a partly filled buffer is
    // not compared or written.
    if (Management().SaveColorSpaceToMemory(icc.Get(), size, bytes.data(), &size) != S_OK || size != bytes.size())
        return {};
    return bytes;
}

// The spaces colour management completes for a descriptor of base's model and
// precision with the given working triple and no rendering space: what a reader
// derives from empty runs.
HRESULT DeriveSpaces(const ZNTCanvasDescriptorBase& base, const ColorTriple& working,
    Kw::ComPtr<ZNTFileCanvasDescriptor>& derived) noexcept
{
    derived = Kw::ComPtr<ZNTFileCanvasDescriptor>::Adopt(new (std::nothrow) ZNTFileCanvasDescriptor(false));
    if (!derived)
        return E_OUTOFMEMORY;
    return derived->InitializeColorSpaces(
        base.colorModel, base.colorPrecision, nullptr, working, ColorTriple{}, ColorTriple{});
}

struct SpaceRuns
{
    Profile rendering, working, emulated;
};

// Each space's profile, leaving out those the reader derives by itself.
HRESULT CollectSpaceRuns(const ZNTCanvasDescriptorBase& base, SpaceRuns& runs) noexcept
{
    // Profile vectors can throw and the function is noexcept, so the work runs inside Kw::Guard.
    return Kw::Guard([&]() -> HRESULT {
        // The space alone is dropped: intent, rule and compensation travel in the fixed fields, so
        // the reader has them even when the working run is empty.
        ColorTriple defaultWorking = base.working;
        defaultWorking.space.Reset();
        Kw::ComPtr<ZNTFileCanvasDescriptor> derived;
        RETURN_IF_FAILED(DeriveSpaces(base, defaultWorking, derived));
        runs.working = ProfileOf(base.working.space.Get());
        // On a match, derived already holds the rendering space that follows from the default.
        // Otherwise that space follows from the actual working space and is derived again, or the
        // comparison below would use the wrong one.
        if (runs.working == ProfileOf(derived->working.space.Get()))
            runs.working.clear();
        else
            RETURN_IF_FAILED(DeriveSpaces(base, base.working, derived));
        runs.rendering = ProfileOf(base.renderingSpace.Get());
        if (runs.rendering == ProfileOf(derived->renderingSpace.Get()))
            runs.rendering.clear();
        runs.emulated = ProfileOf(base.emulatedDevice.space.Get());
        return S_OK;
    });
}

// The space of a data run; null for an empty run. A profile colour management
// refuses is damage.
HRESULT LoadSpace(Profile& bytes, Kw::ComPtr<IZNTColorSpace>& space) noexcept
{
    space.Reset();
    if (bytes.empty())
        return S_OK;
    Kw::ComPtr<IZNTICCColorSpace> icc;
    const HRESULT hr = Management().LoadColorSpaceFromMemory(static_cast<ULONG>(bytes.size()), bytes.data(), icc.Put());
    // Lack of memory says nothing about the stream, so it is passed on as it is and not reported
    // as damage.
    if (hr == E_OUTOFMEMORY)
        return hr;
    if (FAILED(hr) || !icc)
        return ZNT_E_INVALID_STREAM_DATA;
    space = Kw::QueryAs<IZNTColorSpace>(icc.Get());
    return space ? S_OK : ZNT_E_INVALID_STREAM_DATA;
}

// A setup's refusal of a value read from the block is damage of the block.
HRESULT Stored(HRESULT hr) noexcept
{
    // The || binds before the ?:, so success codes and E_OUTOFMEMORY pass unchanged and other
    // failures are replaced.
    return hr == E_OUTOFMEMORY || SUCCEEDED(hr) ? hr : ZNT_E_INVALID_STREAM_DATA;
}

HRESULT PutTriple(
    IZNTCanvasDescriptorSetup* setup, bool emulated, IZNTColorSpace* space, const TripleFields& t) noexcept
{
    const auto intent = static_cast<tovuZNTColorRenderingIntent>(t.intent);
    const auto compensation = static_cast<VARIANT_BOOL>(t.compensation);
    const auto rule = static_cast<tovuZNTColorConversionRule>(t.rule);
    return Stored(emulated ? setup->SetEmulatedDeviceColorSpace(space, intent, compensation, rule)
                           : setup->SetWorkingColorSpace(space, intent, compensation, rule));
}

} // namespace

// Refusals come before the first write, so they leave the stream as it was. From then on single
// writes go unchecked, because the writer latches a failure and Status reports it at the end.
HRESULT SaveDescriptorBlock(IZNTCanvasDescriptor* descriptor, RecordWriter& writer) noexcept
{
    auto* base = DescriptorOf(descriptor);
    if (!base)
        return E_INVALIDARG;
    // An output recording's descriptor need not be a recording descriptor.
    tovuZNTFCachingType caching = tovuZNTFCachingTypeDefault;
    if (auto file = Kw::QueryAs<IZNTFileCanvasDescriptor>(descriptor))
        file->get_CachingType(&caching);
    SpaceRuns runs;
    RETURN_IF_FAILED(CollectSpaceRuns(*base, runs));
    // Summed in 64 bits, so large runs cannot wrap below the limit. Once the total fits in 32 bits
    // each run length does too, and the casts below lose nothing.
    const std::uint64_t total = std::uint64_t{runs.rendering.size()} + runs.working.size() + runs.emulated.size();
    if (total > std::numeric_limits<std::uint32_t>::max())
        return STG_E_MEDIUMFULL;

    // The 161 bytes include this field: 4, then 40 for five doubles, 12, 1, 48 for the matrix, 12,
    // 4, 12, 2, and 13 for each of the two triples. A field added without raising the constant
    // would be taken by the reader for the total.
    writer.Write(kDescriptorBlockLength);
    for (double value : {base->width, base->height, base->resolutionX, base->resolutionY, base->limitValue})
        writer.Write(value);
    writer.Write(static_cast<std::uint32_t>(base->curveQuality));
    writer.Write(static_cast<std::uint32_t>(base->transformationQuality));
    writer.Write(static_cast<std::uint32_t>(base->deviceOption));
    // A filler byte that loading consumes and ignores; without it the fields behind would shift by
    // one.
    writer.Write(std::uint8_t{0});
    const auto& m = base->baseTransformation;
    for (double value : {m.a, m.b, m.tx, m.c, m.d, m.ty})
        writer.Write(value);
    writer.Write(static_cast<std::uint32_t>(base->colorModel));
    writer.Write(static_cast<std::uint32_t>(base->colorPrecision));
    writer.Write(static_cast<std::uint32_t>(runs.rendering.size()));
    writer.Write(static_cast<std::uint32_t>(base->sizeOption));
    writer.Write(static_cast<std::uint32_t>(caching));
    writer.Write(static_cast<std::uint32_t>(base->extendedOption));
    writer.Write(static_cast<std::uint32_t>(base->renderOption));
    // A nonzero flag becomes 1, VARIANT_TRUE's -1 included, because loading refuses a byte above
    // 1.
    writer.Write(static_cast<std::uint8_t>(base->optionFlag ? 1 : 0));
    writer.Write(static_cast<std::uint8_t>(base->secondOptionFlag ? 1 : 0));
    const struct
    {
        const ColorTriple& triple;
        const Profile& run;
    } triples[] = {{base->working, runs.working}, {base->emulatedDevice, runs.emulated}};
    for (const auto& [triple, run] : triples) {
        writer.Write(static_cast<std::uint32_t>(run.size()));
        writer.Write(static_cast<std::uint32_t>(triple.intent));
        writer.Write(static_cast<std::uint32_t>(triple.rule));
        writer.Write(static_cast<std::uint8_t>(triple.blackPointCompensation ? 1 : 0));
    }
    writer.Write(static_cast<std::uint32_t>(total));
    // The runs carry no marks of their own, so their order must match the lengths array in
    // LoadDescriptorBlock.
    for (const Profile* run : {&runs.rendering, &runs.working, &runs.emulated})
        if (!run->empty())
            writer.WriteBytes(run->data(), run->size());
    return writer.Status();
}

HRESULT LoadDescriptorBlock(IZNTEngine*, RecordReader& reader, IZNTCanvasDescriptor** descriptor) noexcept
{
    // The output is nulled before anything is read and set after the last step that can fail, so a
    // failure leaves the caller with null.
    RETURN_IF_NULL(descriptor);
    *descriptor = nullptr;
    // Taken before the length field is read, because length counts its own four bytes.
    const std::uint64_t start = reader.BytesLeft();
    std::uint32_t length = 0;
    BlockFields f;
    RETURN_IF_FAILED(reader.Read(length));
    if (length < kLengthWithoutQuality)
        return ZNT_E_INVALID_STREAM_DATA;
    for (double* value : {&f.width, &f.height, &f.resolutionX, &f.resolutionY, &f.limitValue})
        RETURN_IF_FAILED(reader.Read(*value));
    RETURN_IF_FAILED(reader.Read(f.curveQuality));
    // In a 157-byte block the device option stands at offset 48, where a 161-byte block holds this
    // quality. When the quality is absent it stays 0, which CheckFields accepts.
    if (length > kLengthWithoutQuality)
        RETURN_IF_FAILED(reader.Read(f.transformationQuality));
    RETURN_IF_FAILED(reader.Read(f.deviceOption));
    std::uint8_t reserved = 0;
    RETURN_IF_FAILED(reader.Read(reserved));
    auto& m = f.baseTransformation;
    for (double* value : {&m.a, &m.b, &m.tx, &m.c, &m.d, &m.ty})
        RETURN_IF_FAILED(reader.Read(*value));
    for (std::uint32_t* value : {&f.colorModel, &f.colorPrecision, &f.lengthA})
        RETURN_IF_FAILED(reader.Read(*value));
    RETURN_IF_FAILED(reader.Read(f.sizeOption));
    for (std::uint32_t* value : {&f.cachingType, &f.extendedOption, &f.renderOption})
        RETURN_IF_FAILED(reader.Read(*value));
    RETURN_IF_FAILED(reader.Read(f.optionFlag));
    RETURN_IF_FAILED(reader.Read(f.secondOptionFlag));
    for (TripleFields* triple : {&f.working, &f.emulated}) {
        for (std::uint32_t* value : {&triple->length, &triple->intent, &triple->rule})
            RETURN_IF_FAILED(reader.Read(*value));
        RETURN_IF_FAILED(reader.Read(triple->compensation));
    }
    // Fields of newer writers are skipped.
    const std::uint64_t consumed = start - reader.BytesLeft();
    // With 161 bytes consumed, a stated length of 169 leaves 8 to pass over before the total can
    // be read.
    if (consumed < length)
        RETURN_IF_FAILED(reader.Skip(length - consumed));
    RETURN_IF_FAILED(CheckFields(f));
    std::uint32_t total = 0;
    RETURN_IF_FAILED(reader.Read(total));
    const std::uint32_t lengths[] = {f.lengthA, f.working.length, f.emulated.length};
    // In 32 bits, two lengths of 2^31 would add up to 0 and pass the test below.
    const std::uint64_t runs = std::uint64_t{lengths[0]} + lengths[1] + lengths[2];
    // Tested before the buffers are made, so a damaged length cannot demand more memory than the
    // reader has bytes left.
    if (runs > total || total > reader.BytesLeft())
        return ZNT_E_INVALID_STREAM_DATA;

    // Rendering, working and emulated-device space, in stream order.
    Kw::ComPtr<IZNTColorSpace> spaces[3];
    RETURN_IF_FAILED(Kw::Guard([&]() -> HRESULT {
        for (int i = 0; i < 3; ++i) {
            Profile bytes(lengths[i]);
            RETURN_IF_FAILED(reader.ReadBytes(bytes.data(), bytes.size()));
            RETURN_IF_FAILED(LoadSpace(bytes, spaces[i]));
        }
        return S_OK;
    }));
    // Data behind the three runs still belongs to the block: with a total of 600 and runs of 500
    // bytes, 100 are skipped and the reader ends behind the block.
    RETURN_IF_FAILED(reader.Skip(total - runs));
    const auto& [rendering, working, emulated] = spaces;
    if (rendering) {
        // The setup gets its colour space type from the block's model, so a CMYK profile in an RGB
        // block is refused here.
        tovuZNTColorSpaceType type{};
        if (FAILED(rendering->get_ColorSpaceType(&type)) || type != static_cast<tovuZNTColorSpaceType>(f.colorModel))
            return ZNT_E_INVALID_STREAM_DATA;
    }

    auto setup = Kw::ComPtr<IZNTCanvasDescriptorSetup>::Adopt(
        static_cast<IZNTCanvasDescriptorSetup*>(new (std::nothrow) ZNTFileCanvasSetup));
    if (!setup)
        return E_OUTOFMEMORY;
    // Size and resolution have passed CheckFields, so a failure here is returned as it is. The
    // calls that go through Stored carry values the setup itself has to judge, and there a refusal
    // means damage.
    RETURN_IF_FAILED(setup->PutSize(f.width, f.height));
    RETURN_IF_FAILED(setup->PutResolution(f.resolutionX, f.resolutionY));
    RETURN_IF_FAILED(Stored(setup->put_LimitValue(f.limitValue)));
    RETURN_IF_FAILED(setup->put_DeviceOption(f.deviceOption));
    RETURN_IF_FAILED(setup->put_ColorPrecision(static_cast<tovuZNTColorPrecisionType>(f.colorPrecision)));
    RETURN_IF_FAILED(setup->put_ColorSpaceType(static_cast<tovuZNTColorSpaceType>(f.colorModel)));
    RETURN_IF_FAILED(Stored(setup->putref_ColorSpace(rendering.Get())));
    RETURN_IF_FAILED(PutTriple(setup.Get(), false, working.Get(), f.working));
    RETURN_IF_FAILED(PutTriple(setup.Get(), true, emulated.Get(), f.emulated));
    RETURN_IF_FAILED(setup->put_SizeOption(f.sizeOption));
    setup->put_CurveQuality(static_cast<tovuZNTCurveQuality>(f.curveQuality));
    setup->put_ColorTransformationQuality(static_cast<tovuZNTColorTransformQuality>(f.transformationQuality));
    setup->put_ExtendedOption(f.extendedOption);
    setup->put_RenderOption(f.renderOption);
    // Flags keep the 0 or 1 they were stored as.
    setup->put_OptionFlag(static_cast<VARIANT_BOOL>(f.optionFlag));
    setup->put_SecondOptionFlag(static_cast<VARIANT_BOOL>(f.secondOptionFlag));
    if (auto file = Kw::QueryAs<IZNTFileCanvasDescriptorSetup>(setup.Get()))
        file->put_CachingType(static_cast<tovuZNTFCachingType>(f.cachingType));
    Kw::ComPtr<IZNTCanvasDescriptor> made;
    RETURN_IF_FAILED(setup->CreateDescriptor(made.Put()));
    if (auto* base = DescriptorOf(made.Get())) {
        // Set on the finished descriptor, since none of the setup calls above takes the matrix.
        base->baseTransformation = f.baseTransformation;
        // A stored rendering space is the one the recorded canvas rendered in, already
        // completed (a matrix profile in linear light); completing it again would
        // hand out a copy of the copy.
        if (rendering)
            base->renderingSpace = rendering;
    }
    *descriptor = made.Detach();
    return S_OK;
}

} // namespace ZNT::Recording
