#include "recording/DescriptorBlock.h"

#include "canvas/DescriptorSetups.h"
#include "canvas/Descriptors.h"

#include <cmath>
#include <limits>
#include <new>

namespace ZNT::Recording {

namespace {

// Blocks up to this fixed length lack the transformation quality.
constexpr std::uint32_t kLengthWithoutQuality = 157;

struct BlockFields
{
    double width = 0, height = 0, resolutionX = 0, resolutionY = 0, limitValue = 0;
    std::uint32_t curveQuality = 0, transformationQuality = 0, deviceOption = 0;
    Kestrum::Transformation2D baseTransformation;
    std::uint32_t colorModel = 0, colorPrecision = 0, lengthA = 0;
    std::int32_t sizeOption = 0;
    std::uint32_t cachingType = 0, extendedOption = 0, renderOption = 0;
    std::uint8_t optionFlag = 0, secondOptionFlag = 0;
    std::uint32_t lengthB = 0, workingIntent = 0, workingRule = 0;
    std::uint8_t workingCompensation = 0;
    std::uint32_t lengthC = 0, emulatedIntent = 0, emulatedRule = 0;
    std::uint8_t emulatedCompensation = 0;
};

bool IsSize(double value) noexcept
{
    return std::isfinite(value) && value > 0;
}

HRESULT CheckFields(const BlockFields& f) noexcept
{
    constexpr double kMaxSize = std::numeric_limits<std::int32_t>::max();
    if (!IsSize(f.width) || !IsSize(f.height) || !IsSize(f.resolutionX) || !IsSize(f.resolutionY))
        return ZNT_E_INVALID_STREAM_DATA;
    if (f.width > kMaxSize || f.height > kMaxSize || f.sizeOption < 0)
        return ZNT_E_INVALID_STREAM_DATA;
    if (f.colorPrecision != tovuZNTColorPrecisionType8bit && f.colorPrecision != tovuZNTColorPrecisionType16bit)
        return ZNT_E_INVALID_STREAM_DATA;
    if (f.colorModel != tovuZNTColorSpaceTypeRGB && f.colorModel != tovuZNTColorSpaceTypeCMYK)
        return ZNT_E_INVALID_STREAM_DATA;
    // Limited (0) and unlimited (1) caching.
    if (f.cachingType > 1)
        return ZNT_E_INVALID_STREAM_DATA;
    return S_OK;
}

} // namespace

HRESULT SaveDescriptorBlock(IZNTCanvasDescriptor* descriptor, RecordWriter& writer) noexcept
{
    auto* base = DescriptorOf(descriptor);
    if (!base)
        return E_INVALIDARG;
    // An output recording's descriptor need not be a recording descriptor.
    tovuZNTFCachingType caching = tovuZNTFCachingTypeDefault;
    if (auto file = Kw::QueryAs<IZNTFileCanvasDescriptor>(descriptor))
        file->get_CachingType(&caching);

    writer.Write(kDescriptorBlockLength);
    for (double value : {base->width, base->height, base->resolutionX, base->resolutionY, base->limitValue})
        writer.Write(value);
    writer.Write(static_cast<std::uint32_t>(base->curveQuality));
    writer.Write(static_cast<std::uint32_t>(base->transformationQuality));
    writer.Write(static_cast<std::uint32_t>(base->deviceOption));
    writer.Write(std::uint8_t{0});
    const auto& m = base->baseTransformation;
    for (double value : {m.a, m.b, m.tx, m.c, m.d, m.ty})
        writer.Write(value);
    writer.Write(static_cast<std::uint32_t>(base->colorModel));
    writer.Write(static_cast<std::uint32_t>(base->colorPrecision));
    writer.Write(std::uint32_t{0}); // A
    writer.Write(static_cast<std::uint32_t>(base->sizeOption));
    writer.Write(static_cast<std::uint32_t>(caching));
    writer.Write(static_cast<std::uint32_t>(base->extendedOption));
    writer.Write(static_cast<std::uint32_t>(base->renderOption));
    writer.Write(static_cast<std::uint8_t>(base->optionFlag ? 1 : 0));
    writer.Write(static_cast<std::uint8_t>(base->secondOptionFlag ? 1 : 0));
    for (const ColorTriple* triple : {&base->working, &base->emulatedDevice}) {
        writer.Write(std::uint32_t{0}); // B, then C
        writer.Write(static_cast<std::uint32_t>(triple->intent));
        writer.Write(static_cast<std::uint32_t>(triple->rule));
        writer.Write(static_cast<std::uint8_t>(triple->blackPointCompensation ? 1 : 0));
    }
    writer.Write(std::uint32_t{0}); // D
    return writer.Status();
}

HRESULT LoadDescriptorBlock(IZNTEngine*, RecordReader& reader, IZNTCanvasDescriptor** descriptor) noexcept
{
    RETURN_IF_NULL(descriptor);
    *descriptor = nullptr;
    const std::uint64_t start = reader.BytesLeft();
    std::uint32_t length = 0;
    BlockFields f;
    RETURN_IF_FAILED(reader.Read(length));
    if (length < kLengthWithoutQuality)
        return ZNT_E_INVALID_STREAM_DATA;
    for (double* value : {&f.width, &f.height, &f.resolutionX, &f.resolutionY, &f.limitValue})
        RETURN_IF_FAILED(reader.Read(*value));
    RETURN_IF_FAILED(reader.Read(f.curveQuality));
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
    for (std::uint32_t* value : {&f.lengthB, &f.workingIntent, &f.workingRule})
        RETURN_IF_FAILED(reader.Read(*value));
    RETURN_IF_FAILED(reader.Read(f.workingCompensation));
    for (std::uint32_t* value : {&f.lengthC, &f.emulatedIntent, &f.emulatedRule})
        RETURN_IF_FAILED(reader.Read(*value));
    RETURN_IF_FAILED(reader.Read(f.emulatedCompensation));
    // Fields of newer writers are skipped.
    const std::uint64_t consumed = start - reader.BytesLeft();
    if (consumed < length)
        RETURN_IF_FAILED(reader.Skip(length - consumed));
    RETURN_IF_FAILED(CheckFields(f));
    std::uint32_t total = 0;
    RETURN_IF_FAILED(reader.Read(total));
    const std::uint64_t runs = std::uint64_t{f.lengthA} + f.lengthB + f.lengthC;
    if (runs > total)
        return ZNT_E_INVALID_STREAM_DATA;
    // The colour-space runs are skipped: the descriptor takes the default spaces of
    // its model.
    RETURN_IF_FAILED(reader.Skip(total));

    auto setup = Kw::ComPtr<IZNTCanvasDescriptorSetup>::Adopt(
        static_cast<IZNTCanvasDescriptorSetup*>(new (std::nothrow) ZNTFileCanvasSetup));
    if (!setup)
        return E_OUTOFMEMORY;
    RETURN_IF_FAILED(setup->PutSize(f.width, f.height));
    RETURN_IF_FAILED(setup->PutResolution(f.resolutionX, f.resolutionY));
    RETURN_IF_FAILED(setup->put_DeviceOption(f.deviceOption));
    RETURN_IF_FAILED(setup->put_ColorPrecision(static_cast<tovuZNTColorPrecisionType>(f.colorPrecision)));
    RETURN_IF_FAILED(setup->put_ColorSpaceType(static_cast<tovuZNTColorSpaceType>(f.colorModel)));
    RETURN_IF_FAILED(setup->put_SizeOption(f.sizeOption));
    setup->put_CurveQuality(static_cast<tovuZNTCurveQuality>(f.curveQuality));
    setup->put_ExtendedOption(f.extendedOption);
    setup->put_RenderOption(f.renderOption);
    setup->put_OptionFlag(f.optionFlag ? VARIANT_TRUE : VARIANT_FALSE);
    setup->put_SecondOptionFlag(f.secondOptionFlag ? VARIANT_TRUE : VARIANT_FALSE);
    if (auto file = Kw::QueryAs<IZNTFileCanvasDescriptorSetup>(setup.Get()))
        file->put_CachingType(static_cast<tovuZNTFCachingType>(f.cachingType));
    Kw::ComPtr<IZNTCanvasDescriptor> made;
    RETURN_IF_FAILED(setup->CreateDescriptor(made.Put()));
    if (auto* base = DescriptorOf(made.Get()))
        base->baseTransformation = f.baseTransformation;
    *descriptor = made.Detach();
    return S_OK;
}

} // namespace ZNT::Recording
