#include "canvas/DescriptorSetups.h"

#include <KwCore/ComObject.h>
#include <KwCore/Creation.h>
#include <KwCore/Status.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace ZNT {

namespace {

// Sizes, resolutions and limits size buffers later: finite and below 2^31.
bool IsUsableMeasure(double value) noexcept
{
    return std::isfinite(value) && value < 2147483648.0;
}

bool IsModel(tovuZNTColorSpaceType type) noexcept
{
    return type == tovuZNTColorSpaceTypeRGB || type == tovuZNTColorSpaceTypeCMYK;
}

// A given space must be of a canvas model; null passes.
HRESULT CheckSpace(IZNTColorSpace* space, tovuZNTColorSpaceType* type) noexcept
{
    *type = static_cast<tovuZNTColorSpaceType>(0);
    if (!space)
        return S_OK;
    if (FAILED(space->get_ColorSpaceType(type)) || !IsModel(*type))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT SetTriple(ColorTriple& triple, IZNTColorSpace* space, tovuZNTColorRenderingIntent intent,
    VARIANT_BOOL compensation, tovuZNTColorConversionRule rule) noexcept
{
    tovuZNTColorSpaceType type{};
    RETURN_IF_FAILED(CheckSpace(space, &type));
    triple.space = space;
    triple.intent = intent;
    triple.blackPointCompensation = compensation;
    triple.rule = rule;
    return S_OK;
}

} // namespace

ZNTDescriptorSetupBase::ZNTDescriptorSetupBase() noexcept
{
    Kw::LiveObjectCounter().fetch_add(1, std::memory_order_relaxed);
    width = height = 120.0;
    resolutionX = resolutionY = 120.0;
    limitValue = 64.0;
}

ZNTDescriptorSetupBase::~ZNTDescriptorSetupBase()
{
    Kw::LiveObjectCounter().fetch_sub(1, std::memory_order_relaxed);
}

HRESULT ZNTDescriptorSetupBase::QueryInterface(REFIID riid, void** object)
{
    RETURN_IF_NULL(object);
    *object = nullptr;
    IUnknown* found = nullptr;
    if (riid == IID_IZNTCanvasDescriptorSetup || riid == IID_IUnknown)
        found = static_cast<IZNTCanvasDescriptorSetup*>(this);
    else if (riid == IID_IMarshal)
        found = static_cast<IMarshal*>(this);
    else if (FindSubclassInterface(riid, object))
        return S_OK;
    if (!found)
        return E_NOINTERFACE;
    AddRef();
    *object = found;
    return S_OK;
}

ULONG ZNTDescriptorSetupBase::AddRef()
{
    return m_References.Increment();
}

ULONG ZNTDescriptorSetupBase::Release()
{
    const ULONG count = m_References.Decrement();
    if (count == 0)
        delete this;
    return count;
}

HRESULT ZNTDescriptorSetupBase::PutSize(double newWidth, double newHeight)
{
    if (!(newWidth > 0 && newHeight > 0) || !IsUsableMeasure(newWidth) || !IsUsableMeasure(newHeight))
        return ZNT_E_VALUE_OUT_OF_RANGE;
    width = newWidth;
    height = newHeight;
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::PutResolution(double x, double y)
{
    if (!(x > 0 && y > 0) || !IsUsableMeasure(x) || !IsUsableMeasure(y))
        return ZNT_E_VALUE_OUT_OF_RANGE;
    resolutionX = x;
    resolutionY = y;
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::put_DeviceOption(ULONG option)
{
    deviceOption = option;
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::put_CurveQuality(tovuZNTCurveQuality quality)
{
    curveQuality = quality;
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::put_ColorTransformationQuality(tovuZNTColorTransformQuality quality)
{
    transformationQuality = quality;
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::put_LimitValue(double value)
{
    if (!IsUsableMeasure(value))
        return ZNT_E_VALUE_OUT_OF_RANGE;
    limitValue = std::max(value, 1.0);
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::put_ColorPrecision(tovuZNTColorPrecisionType precision)
{
    // The precision sizes pixel buffers later: only the two of the library.
    if (precision != tovuZNTColorPrecisionType8bit && precision != tovuZNTColorPrecisionType16bit)
        return E_INVALIDARG;
    colorPrecision = precision;
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::put_ColorSpaceType(tovuZNTColorSpaceType type)
{
    if (!IsModel(type))
        return E_INVALIDARG;
    if (!renderingSpace)
        colorModel = type;
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::putref_ColorSpace(IZNTColorSpace* space)
{
    tovuZNTColorSpaceType type{};
    RETURN_IF_FAILED(CheckSpace(space, &type));
    if (space)
        colorModel = type;
    renderingSpace = space;
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::put_ExtendedOption(ULONG option)
{
    extendedOption = option;
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::put_RenderOption(ULONG option)
{
    renderOption = option;
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::put_OptionFlag(VARIANT_BOOL flag)
{
    optionFlag = flag;
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::put_SecondOptionFlag(VARIANT_BOOL flag)
{
    secondOptionFlag = flag;
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::SetWorkingColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent,
    VARIANT_BOOL compensation, tovuZNTColorConversionRule rule)
{
    return SetTriple(working, space, intent, compensation, rule);
}

HRESULT ZNTDescriptorSetupBase::SetEmulatedDeviceColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent,
    VARIANT_BOOL compensation, tovuZNTColorConversionRule rule)
{
    return SetTriple(emulatedDevice, space, intent, compensation, rule);
}

HRESULT ZNTDescriptorSetupBase::SetDeviceColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent,
    VARIANT_BOOL compensation, tovuZNTColorConversionRule rule)
{
    return SetTriple(device, space, intent, compensation, rule);
}

HRESULT ZNTDescriptorSetupBase::put_SizeOption(LONG size)
{
    if (size < 0)
        return E_INVALIDARG;
    sizeOption = size;
    return S_OK;
}

void ZNTDescriptorSetupBase::CopyPlainFields(ZNTCanvasDescriptorBase& descriptor) const noexcept
{
    descriptor.width = width;
    descriptor.height = height;
    descriptor.resolutionX = resolutionX;
    descriptor.resolutionY = resolutionY;
    descriptor.baseTransformation = baseTransformation;
    descriptor.deviceOption = deviceOption;
    descriptor.curveQuality = curveQuality;
    descriptor.transformationQuality = transformationQuality;
    descriptor.limitValue = limitValue;
    descriptor.sizeOption = sizeOption;
    descriptor.extendedOption = extendedOption;
    descriptor.renderOption = renderOption;
    descriptor.optionFlag = optionFlag;
    descriptor.secondOptionFlag = secondOptionFlag;
}

HRESULT ZNTDescriptorSetupBase::FinishDescriptor(
    ZNTCanvasDescriptorBase* made, IZNTCanvasDescriptor** descriptor) const noexcept
{
    if (!made)
        return E_OUTOFMEMORY;
    const auto held = Kw::ComPtr<IZNTCanvasDescriptor>::Adopt(made);
    RETURN_IF_FAILED(
        made->InitializeColorSpaces(colorModel, colorPrecision, renderingSpace.Get(), working, emulatedDevice, device));
    *descriptor = Kw::ComPtr<IZNTCanvasDescriptor>(held).Detach();
    return S_OK;
}

HRESULT ZNTDescriptorSetupBase::CreateDescriptor(IZNTCanvasDescriptor** descriptor)
{
    RETURN_IF_NULL(descriptor);
    *descriptor = nullptr;
    return FinishDescriptor(CreateDescriptorObject(false), descriptor);
}

// ---- Raster --------------------------------------------------------------------------

HRESULT ZNTRasterizerSetup::put_UseSpotColors(VARIANT_BOOL use)
{
    m_bUseSpotColors = use != VARIANT_FALSE;
    return S_OK;
}

HRESULT ZNTRasterizerSetup::put_SpotColorComponentCount(ULONG count)
{
    if (count > ZNTRasterizerDescriptor::kSpotColorComponentsMax)
        return E_INVALIDARG;
    m_SpotColorComponentCount = count;
    return S_OK;
}

HRESULT ZNTRasterizerSetup::put_FrameBufferOption(LONG option)
{
    if (option < 1)
        return E_INVALIDARG;
    m_FrameBufferOption = option;
    return S_OK;
}

bool ZNTRasterizerSetup::FindSubclassInterface(REFIID riid, void** object) noexcept
{
    if (riid != IID_IZNTRasterCanvasDescriptorSetup)
        return false;
    AddRef();
    *object = static_cast<IZNTRasterCanvasDescriptorSetup*>(this);
    return true;
}

ZNTCanvasDescriptorBase* ZNTRasterizerSetup::CreateDescriptorObject(bool output) noexcept
{
    auto* made = new (std::nothrow) ZNTRasterizerDescriptor(output);
    if (!made)
        return nullptr;
    CopyPlainFields(*made);
    const bool spots = m_bUseSpotColors && colorModel == tovuZNTColorSpaceTypeCMYK;
    made->useSpotColors = spots;
    made->spotColorComponentCount = spots ? m_SpotColorComponentCount : 0;
    made->frameBufferOption = m_FrameBufferOption;
    return made;
}

// ---- Recording -------------------------------------------------------------------------

HRESULT ZNTFileCanvasSetup::putref_Stream(IStream* stream)
{
    m_ipStream = stream;
    return S_OK;
}

HRESULT ZNTFileCanvasSetup::put_CachingType(tovuZNTFCachingType type)
{
    m_CachingType = type;
    return S_OK;
}

bool ZNTFileCanvasSetup::FindSubclassInterface(REFIID riid, void** object) noexcept
{
    if (riid != IID_IZNTFileCanvasDescriptorSetup)
        return false;
    AddRef();
    *object = static_cast<IZNTFileCanvasDescriptorSetup*>(this);
    return true;
}

ZNTCanvasDescriptorBase* ZNTFileCanvasSetup::CreateDescriptorObject(bool output) noexcept
{
    auto* made = new (std::nothrow) ZNTFileCanvasDescriptor(output);
    if (!made)
        return nullptr;
    CopyPlainFields(*made);
    made->stream = m_ipStream;
    made->cachingType = m_CachingType;
    return made;
}

// ---- Information --------------------------------------------------------------------------

ZNTCanvasDescriptorBase* ZNTInformationCanvasSetup::CreateDescriptorObject(bool) noexcept
{
    auto* made = new (std::nothrow) ZNTInformationCanvasDescriptor;
    if (made)
        CopyPlainFields(*made);
    return made;
}

// ---- Output ------------------------------------------------------------------------------

HRESULT ZNTOutputCanvasSetup::put_OutputOption(ULONG option)
{
    m_OutputOption = option;
    return S_OK;
}

HRESULT ZNTOutputCanvasSetup::put_OutputFlag(VARIANT_BOOL flag)
{
    m_OutputFlag = flag;
    return S_OK;
}

HRESULT ZNTOutputCanvasSetup::put_UseSpotColors(VARIANT_BOOL use)
{
    m_SpotSwitch = use;
    return S_OK;
}

bool ZNTOutputCanvasSetup::FindSubclassInterface(REFIID riid, void** object) noexcept
{
    if (riid != IID_IZNTOutputCanvasDescriptorSetup)
        return false;
    AddRef();
    *object = static_cast<IZNTOutputCanvasDescriptorSetup*>(this);
    return true;
}

HRESULT ZNTOutputCanvasSetup::SetOutput(IUnknown* context, const CLSID* outputClass, IUnknown* settings)
{
    RETURN_IF_NULL(outputClass);
    m_ipOutputObject.Reset();
    Kw::ComPtr<IZNTOutputObject> object;
    if (FAILED(KwCreateInstance(*outputClass, nullptr, 23, IID_IZNTOutputObject, object.PutVoid())) || !object)
        return E_FAIL;
    m_ipOutputObject = object;
    if (settings) {
        object->putref_Settings(settings);
        const auto option = Kw::QueryAs<IZNTOutputSettingsOption>(settings);
        const auto recording = Kw::QueryAs<IZNTOutputRecordingTarget>(object.Get());
        if (option && recording) {
            VARIANT_BOOL spots = m_SpotSwitch;
            if (!spots)
                option->get_UseSpotColors(&spots);
            recording->put_UseSpotColors(spots);
        }
    }
    m_ipOutputContext = context;
    return S_OK;
}

ZNTCanvasDescriptorBase* ZNTOutputCanvasSetup::CreateDescriptorObject(bool output) noexcept
{
    ZNTCanvasDescriptorBase* made = nullptr;
    if (Kw::QueryAs<IZNTOutputRecordingTarget>(m_ipOutputObject.Get())) {
        made = new (std::nothrow) ZNTFileCanvasDescriptor(output);
    } else if (auto* raster = new (std::nothrow) ZNTRasterizerDescriptor(output)) {
        raster->useSpotColors = m_SpotSwitch && colorModel == tovuZNTColorSpaceTypeCMYK;
        made = raster;
    }
    if (!made)
        return nullptr;
    // The whole field block of the setup goes into an output descriptor.
    static_cast<ZNTCanvasDescriptorBaseBase&>(*made) = static_cast<const ZNTCanvasDescriptorBaseBase&>(*this);
    made->SetOutput(m_ipOutputObject.Get(), m_ipOutputContext.Get(), m_ipOutputHandler.Get());
    return made;
}

HRESULT ZNTOutputCanvasSetup::CreateDescriptor(IZNTCanvasDescriptor** descriptor)
{
    if (!m_ipOutputObject)
        return E_FAIL;
    // The handler class follows what the output object takes.
    const bool raster = static_cast<bool>(Kw::QueryAs<IZNTOutputTargetKind>(m_ipOutputObject.Get()));
    m_ipOutputHandler.Reset();
    Kw::ComPtr<IZNTOutputHandler> handler;
    // An output module may register its own handler under the two identifiers; without
    // one the library's value-holding handler serves. A handler that could not be made
    // is not called later: its failure ends here.
    const HRESULT created = KwCreateInstance(raster ? CLSID_ZNTOutputHandlerRaster : CLSID_ZNTOutputHandlerRecording,
        nullptr, 23, IID_IZNTOutputHandler, handler.PutVoid());
    if (created == REGDB_E_CLASSNOTREG || created == CLASS_E_CLASSNOTAVAILABLE)
        handler.Attach(new (std::nothrow) ZNTOutputHandlerValues);
    else
        RETURN_IF_FAILED(created);
    RETURN_HR_IF(E_OUTOFMEMORY, !handler);
    m_ipOutputHandler = handler;
    RETURN_IF_NULL(descriptor);
    *descriptor = nullptr;
    ZNTCanvasDescriptorBase* made = CreateDescriptorObject(true);
    Kw::ComPtr<IZNTCanvasDescriptor> result;
    RETURN_IF_FAILED(FinishDescriptor(made, result.Put()));
    {
        handler->PutResolution(resolutionX, resolutionY);
        handler->PutSize(width, height);
        Kw::ComPtr<IZNTColorSpace> workingSpace;
        tovuZNTColorRenderingIntent workingIntent{};
        result->GetWorkingColorSpace(workingSpace.Put(), &workingIntent, nullptr, nullptr);
        handler->PutColorSpace(workingSpace.Get(), workingIntent);
        if (const auto options = Kw::QueryAs<IZNTOutputHandlerOptions>(handler.Get())) {
            options->put_OutputOption(m_OutputOption);
            tovuZNTColorSpaceType model = colorModel;
            if (workingSpace)
                workingSpace->get_ColorSpaceType(&model);
            options->PutColorFormat(model, colorPrecision);
            options->put_InvertedOutputFlag(m_OutputFlag == VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE);
        }
        if (const auto object = Kw::QueryAs<IZNTOutputObject>(m_ipOutputObject.Get()))
            object->putref_OutputHandler(handler.Get());
    }
    *descriptor = result.Detach();
    return S_OK;
}

// ---- The value-holding output handler --------------------------------------------------

ZNTOutputHandlerValues::ZNTOutputHandlerValues() noexcept
{
    Kw::LiveObjectCounter().fetch_add(1, std::memory_order_relaxed);
}

ZNTOutputHandlerValues::~ZNTOutputHandlerValues()
{
    Kw::LiveObjectCounter().fetch_sub(1, std::memory_order_relaxed);
}

HRESULT ZNTOutputHandlerValues::QueryInterface(REFIID riid, void** object)
{
    RETURN_IF_NULL(object);
    *object = nullptr;
    IUnknown* found = nullptr;
    if (riid == IID_IZNTOutputHandler || riid == IID_IUnknown)
        found = static_cast<IZNTOutputHandler*>(this);
    else if (riid == IID_IZNTOutputHandlerOptions)
        found = static_cast<IZNTOutputHandlerOptions*>(this);
    else if (riid == IID_IZNTOutputHandlerValues)
        found = static_cast<IZNTOutputHandlerValues*>(this);
    if (!found)
        return E_NOINTERFACE;
    AddRef();
    *object = found;
    return S_OK;
}

ULONG ZNTOutputHandlerValues::AddRef()
{
    return m_References.Increment();
}

ULONG ZNTOutputHandlerValues::Release()
{
    const ULONG count = m_References.Decrement();
    if (count == 0)
        delete this;
    return count;
}

HRESULT ZNTOutputHandlerValues::PutResolution(double x, double y)
{
    resolutionX = x;
    resolutionY = y;
    return S_OK;
}

HRESULT ZNTOutputHandlerValues::PutSize(double newWidth, double newHeight)
{
    width = newWidth;
    height = newHeight;
    return S_OK;
}

HRESULT ZNTOutputHandlerValues::PutColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent newIntent)
{
    colorSpace = space;
    intent = newIntent;
    return S_OK;
}

HRESULT ZNTOutputHandlerValues::put_OutputOption(ULONG option)
{
    outputOption = option;
    return S_OK;
}

HRESULT ZNTOutputHandlerValues::PutColorFormat(tovuZNTColorSpaceType newModel, tovuZNTColorPrecisionType newPrecision)
{
    model = newModel;
    precision = newPrecision;
    return S_OK;
}

HRESULT ZNTOutputHandlerValues::put_InvertedOutputFlag(VARIANT_BOOL flag)
{
    invertedOutputFlag = flag;
    return S_OK;
}

HRESULT ZNTOutputHandlerValues::GetResolution(double* x, double* y)
{
    RETURN_IF_NULL(x);
    RETURN_IF_NULL(y);
    *x = resolutionX;
    *y = resolutionY;
    return S_OK;
}

HRESULT ZNTOutputHandlerValues::GetSize(double* outWidth, double* outHeight)
{
    RETURN_IF_NULL(outWidth);
    RETURN_IF_NULL(outHeight);
    *outWidth = width;
    *outHeight = height;
    return S_OK;
}

HRESULT ZNTOutputHandlerValues::GetColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* outIntent)
{
    RETURN_IF_NULL(space);
    RETURN_IF_NULL(outIntent);
    *outIntent = intent;
    return colorSpace.CopyTo(space);
}

HRESULT ZNTOutputHandlerValues::get_OutputOption(ULONG* option)
{
    RETURN_IF_NULL(option);
    *option = outputOption;
    return S_OK;
}

HRESULT ZNTOutputHandlerValues::GetColorFormat(tovuZNTColorSpaceType* outModel, tovuZNTColorPrecisionType* outPrecision)
{
    RETURN_IF_NULL(outModel);
    RETURN_IF_NULL(outPrecision);
    *outModel = model;
    *outPrecision = precision;
    return S_OK;
}

HRESULT ZNTOutputHandlerValues::get_InvertedOutputFlag(VARIANT_BOOL* flag)
{
    RETURN_IF_NULL(flag);
    *flag = invertedOutputFlag;
    return S_OK;
}

} // namespace ZNT
