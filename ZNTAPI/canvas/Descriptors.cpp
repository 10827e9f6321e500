/*
 * Implements the descriptors that hold a canvas's size, resolution, options and colour spaces and
 * hand them out through COM getters. InitializeColorSpaces stores what the caller gives and fills
 * the gaps from colour management; the getters then read the resulting fields. The base class does
 * the counting and the interface lookup, and asks its subclass for the interface that subclass
 * adds. Size, output objects and spot channel count can still be written later through internal
 * setters, and every holder of the descriptor sees the change.
 */
#include "canvas/Descriptors.h"

#include "canvas/CanvasChecks.h"

#include <KwCore/ComObject.h>
#include <KwCore/Creation.h>
#include <KwCore/Status.h>
#include <ZNTFrame.h>

#include <algorithm>

namespace ZNT {

namespace {

// The type is zeroed first, so it has a defined value even when a null space ends in E_POINTER.
// The type pointer itself must be valid.
HRESULT TypeOfSpace(IZNTColorSpace* space, tovuZNTColorSpaceType* type) noexcept
{
    *type = static_cast<tovuZNTColorSpaceType>(0);
    return space ? space->get_ColorSpaceType(type) : E_POINTER;
}

// Two nulls count as the same object, a null and a non-null do not.
bool SameObject(IUnknown* a, IUnknown* b) noexcept
{
    if (!a || !b)
        return a == b;
    // Interface pointers to one object may differ in address; COM promises a stable pointer only
    // for IUnknown, so both sides are asked for it before comparing.
    return Kw::QueryAs<IUnknown>(a).Get() == Kw::QueryAs<IUnknown>(b).Get();
}

// Colour management of the library, started when needed.
HRESULT TheColorManagement(IZNTColorManagement** management) noexcept
{
    Kw::ComPtr<IZNTEngine> engine;
    RETURN_IF_FAILED(KwCreateInstance(CLSID_ZNTEngine, nullptr, 23, IID_IZNTEngine, engine.PutVoid()));
    RETURN_HR_IF(E_FAIL, !engine);
    RETURN_IF_FAILED(engine->get_ColorManagement(management));
    // A getter that succeeds but yields null becomes E_FAIL, so a caller may use the pointer after
    // checking the status alone.
    return *management ? S_OK : E_FAIL;
}

} // namespace

// Each output is optional. The three plain values are written before the space, so they are set
// whatever the copy of the space returns; that copy alone decides the result.
HRESULT ColorTriple::CopyOut(IZNTColorSpace** outSpace, tovuZNTColorRenderingIntent* outIntent,
    VARIANT_BOOL* outCompensation, tovuZNTColorConversionRule* outRule) const noexcept
{
    if (outIntent)
        *outIntent = intent;
    if (outCompensation)
        *outCompensation = blackPointCompensation;
    if (outRule)
        *outRule = rule;
    return outSpace ? space.CopyTo(outSpace) : S_OK;
}

ZNTCanvasDescriptorBase::ZNTCanvasDescriptorBase(bool output) noexcept
    : m_bOutput(output)
{
    // Counts the object from here to its destructor. Relaxed order keeps the total exact but
    // orders no other memory, so nothing else may be inferred from reading it.
    Kw::LiveObjectCounter().fetch_add(1, std::memory_order_relaxed);
}

ZNTCanvasDescriptorBase::~ZNTCanvasDescriptorBase()
{
    Kw::LiveObjectCounter().fetch_sub(1, std::memory_order_relaxed);
}

// An interface outside the base list goes to the subclass. The output interface exists only when
// m_bOutput was set at construction; otherwise asking for it ends in E_NOINTERFACE.
// FindSubclassInterface adds its own reference, which is why that branch returns before the AddRef
// below.
HRESULT ZNTCanvasDescriptorBase::QueryInterface(REFIID riid, void** object)
{
    RETURN_IF_NULL(object);
    *object = nullptr;
    IUnknown* found = nullptr;
    // IUnknown must always give this same pointer, as the identity test in SameObject relies on
    // it. Several bases derive from IUnknown, so the cast has to name one of them.
    if (riid == IID_IZNTCanvasDescriptor || riid == IID_IUnknown)
        found = static_cast<IZNTCanvasDescriptor*>(this);
    else if (riid == IID_IZNTOutputCanvasDescriptor && m_bOutput)
        found = static_cast<IZNTOutputCanvasDescriptor*>(this);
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

ULONG ZNTCanvasDescriptorBase::AddRef()
{
    return m_References.Increment();
}

ULONG ZNTCanvasDescriptorBase::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    const ULONG count = m_References.Decrement();
    if (count == 0)
        delete this;
    return count;
}

// The return code tells the kind as well, so type may be null. A kind that is neither raster nor
// recording is reported as information.
HRESULT ZNTCanvasDescriptorBase::get_CanvasType(ULONG* type)
{
    const ULONG kind = CanvasType();
    if (type)
        *type = kind;
    switch (kind) {
    case tovuZNTCanvasTypeRaster:
        return ZNT_S_RASTER_CANVAS;
    case tovuZNTCanvasTypeRecording:
        return ZNT_S_RECORDING_CANVAS;
    default:
        return ZNT_S_INFORMATION_CANVAS;
    }
}

// Both pointers are required; if either is null, neither value is written.
HRESULT ZNTCanvasDescriptorBase::GetResolution(double* x, double* y)
{
    if (!x || !y)
        return E_POINTER;
    *x = resolutionX;
    *y = resolutionY;
    return S_OK;
}

HRESULT ZNTCanvasDescriptorBase::GetSize(double* w, double* h)
{
    if (!w || !h)
        return E_POINTER;
    *w = width;
    *h = height;
    return S_OK;
}

HRESULT ZNTCanvasDescriptorBase::get_DeviceOption(ULONG* option)
{
    RETURN_IF_NULL(option);
    *option = deviceOption;
    return S_OK;
}

HRESULT ZNTCanvasDescriptorBase::get_CurveQuality(tovuZNTCurveQuality* quality)
{
    RETURN_IF_NULL(quality);
    *quality = curveQuality;
    return S_OK;
}

HRESULT ZNTCanvasDescriptorBase::get_ColorTransformationQuality(tovuZNTColorTransformQuality* quality)
{
    RETURN_IF_NULL(quality);
    *quality = transformationQuality;
    return S_OK;
}

HRESULT ZNTCanvasDescriptorBase::get_ColorSpaceType(tovuZNTColorSpaceType* type)
{
    RETURN_IF_NULL(type);
    *type = colorModel;
    return S_OK;
}

HRESULT ZNTCanvasDescriptorBase::get_ColorPrecision(tovuZNTColorPrecisionType* precision)
{
    RETURN_IF_NULL(precision);
    *precision = colorPrecision;
    return S_OK;
}

// This is the space rendered in, which may be the gamma 1.0 copy made by InitializeColorSpaces and
// not the space the caller passed.
HRESULT ZNTCanvasDescriptorBase::get_ColorSpace(IZNTColorSpace** space)
{
    RETURN_IF_NULL(space);
    return renderingSpace.CopyTo(space);
}

HRESULT ZNTCanvasDescriptorBase::get_ExtendedOption(ULONG* option)
{
    RETURN_IF_NULL(option);
    *option = extendedOption;
    return S_OK;
}

HRESULT ZNTCanvasDescriptorBase::get_RenderOption(ULONG* option)
{
    RETURN_IF_NULL(option);
    *option = renderOption;
    return S_OK;
}

HRESULT ZNTCanvasDescriptorBase::get_OptionFlag(VARIANT_BOOL* flag)
{
    RETURN_IF_NULL(flag);
    *flag = optionFlag;
    return S_OK;
}

HRESULT ZNTCanvasDescriptorBase::get_SecondOptionFlag(VARIANT_BOOL* flag)
{
    RETURN_IF_NULL(flag);
    *flag = secondOptionFlag;
    return S_OK;
}

HRESULT ZNTCanvasDescriptorBase::GetWorkingColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* intent,
    VARIANT_BOOL* compensation, tovuZNTColorConversionRule* rule)
{
    return working.CopyOut(space, intent, compensation, rule);
}

// InitializeColorSpaces fills in no default here, so the emulated space remains null if none was
// given.
HRESULT ZNTCanvasDescriptorBase::GetEmulatedDeviceColorSpace(IZNTColorSpace** space,
    tovuZNTColorRenderingIntent* intent, VARIANT_BOOL* compensation, tovuZNTColorConversionRule* rule)
{
    return emulatedDevice.CopyOut(space, intent, compensation, rule);
}

// Without a device space of its own, the descriptor reports the working triple here.
HRESULT ZNTCanvasDescriptorBase::GetDeviceColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* intent,
    VARIANT_BOOL* compensation, tovuZNTColorConversionRule* rule)
{
    return device.CopyOut(space, intent, compensation, rule);
}

HRESULT ZNTCanvasDescriptorBase::get_LimitValue(double* value)
{
    RETURN_IF_NULL(value);
    *value = limitValue;
    return S_OK;
}

HRESULT ZNTCanvasDescriptorBase::get_SizeOption(LONG* size)
{
    RETURN_IF_NULL(size);
    *size = sizeOption;
    return S_OK;
}

// Reads the other side through its interface only, so a host's own descriptor can be compared too.
// Kind, device option, model, precision, rendering space and the working triple must agree; size,
// resolution and the emulated and device triples play no part.
HRESULT ZNTCanvasDescriptorBase::IsCompatible(IZNTCanvasDescriptor* other, VARIANT_BOOL* compatible)
{
    RETURN_IF_NULL(compatible);
    *compatible = VARIANT_FALSE;
    RETURN_IF_NULL(other);
    // Starting values are set so that a getter which writes nothing still leaves something defined
    // to compare.
    ULONG otherType = 0, otherOption = 0;
    tovuZNTColorSpaceType otherModel{};
    tovuZNTColorPrecisionType otherPrecision{};
    Kw::ComPtr<IZNTColorSpace> otherRendering, otherWorking;
    tovuZNTColorRenderingIntent otherIntent{};
    VARIANT_BOOL otherCompensation = VARIANT_FALSE;
    tovuZNTColorConversionRule otherRule{};
    other->get_CanvasType(&otherType);
    other->get_DeviceOption(&otherOption);
    other->get_ColorSpaceType(&otherModel);
    other->get_ColorPrecision(&otherPrecision);
    other->get_ColorSpace(otherRendering.Put());
    other->GetWorkingColorSpace(otherWorking.Put(), &otherIntent, &otherCompensation, &otherRule);
    // Compensation is compared as a switch: loaded descriptors carry 1, made ones -1.
    const bool same = otherType == CanvasType() && otherOption == deviceOption && otherModel == colorModel
        && otherPrecision == colorPrecision && SameObject(otherRendering.Get(), renderingSpace.Get())
        && SameObject(otherWorking.Get(), working.space.Get()) && otherIntent == working.intent
        && (otherCompensation != VARIANT_FALSE) == (working.blackPointCompensation != VARIANT_FALSE)
        && otherRule == working.rule;
    *compatible = Kw::ToVariantBool(same);
    // S_FALSE is a success code, so SUCCEEDED does not mean a match; test the flag or compare with
    // S_OK.
    return same ? S_OK : S_FALSE;
}

HRESULT ZNTCanvasDescriptorBase::get_OutputContext(IUnknown** context)
{
    RETURN_IF_NULL(context);
    return m_ipOutputContext.CopyTo(context);
}

HRESULT ZNTCanvasDescriptorBase::get_OutputTarget(IUnknown** target)
{
    RETURN_IF_NULL(target);
    return m_ipOutputTarget.CopyTo(target);
}

// Replaces all three together, and a null clears its slot. The handler has no COM getter; only
// OutputHandler gives it out.
void ZNTCanvasDescriptorBase::SetOutput(IUnknown* target, IUnknown* context, IUnknown* handler) noexcept
{
    m_ipOutputTarget = target;
    m_ipOutputContext = context;
    m_ipOutputHandler = handler;
}

// The order matters: the working space is completed first because the rendering space and the
// device triple may both be taken from it. A failure returns at once and keeps the fields already
// set.
HRESULT ZNTCanvasDescriptorBase::InitializeColorSpaces(tovuZNTColorSpaceType model, tovuZNTColorPrecisionType precision,
    IZNTColorSpace* rendering, const ColorTriple& workingTriple, const ColorTriple& emulatedTriple,
    const ColorTriple& deviceTriple) noexcept
{
    // Checked before any field is written, so a refused model leaves the descriptor as it was.
    if (model != tovuZNTColorSpaceTypeRGB && model != tovuZNTColorSpaceTypeCMYK)
        return E_NOTIMPL;
    colorModel = model;
    colorPrecision = precision;
    renderingSpace = rendering;
    working = workingTriple;
    emulatedDevice = emulatedTriple;
    device = deviceTriple;

    Kw::ComPtr<IZNTColorManagement> management;
    RETURN_IF_FAILED(TheColorManagement(management.Put()));
    Kw::ComPtr<IZNTColorManagementSettings> settings;
    Kw::ComPtr<IZNTColorManagementPolicy> policy;
    management->get_DefaultColorManagementSettings(settings.Put());
    if (settings)
        settings->get_Policy(policy.Put());
    // Stands in for checking the status of the two getters above: policy is also null when there
    // were no settings to ask.
    if (!settings || !policy)
        return E_FAIL;

    const bool cmyk = model == tovuZNTColorSpaceTypeCMYK;
    // Only the missing space is filled in; the caller's intent, compensation and rule are kept.
    if (!working.space)
        RETURN_IF_FAILED(
            cmyk ? policy->get_CMYKColorSpace(working.space.Put()) : policy->get_RGBColorSpace(working.space.Put()));
    // The working space serves if it has the requested model. For example, model RGB with a CMYK
    // working space takes the embedded RGB space instead. A failed type query counts as a
    // mismatch.
    if (!renderingSpace) {
        tovuZNTColorSpaceType type{};
        if (working.space && SUCCEEDED(TypeOfSpace(working.space.Get(), &type)) && type == model)
            renderingSpace = working.space;
        else
            RETURN_IF_FAILED(management->QueryEmbeddedColorSpace(model, renderingSpace.Put()));
    }
    // ByColorSpace is the default rule of a ColorTriple, so an RGB descriptor with an untouched
    // triple comes through here. A rendering space given by the caller is replaced as well. Only
    // renderingSpace is repointed: the working triple keeps the original profile even when both
    // were the same object.
    if (!cmyk && working.rule == tovuZNTColorConversionRuleByColorSpace) {
        // A matrix profile renders in linear light: its copy with gamma 1.0.
        const auto icc = Kw::QueryAs<IZNTICCColorSpace>(renderingSpace.Get());
        VARIANT_BOOL matrix = VARIANT_FALSE;
        if (icc && SUCCEEDED(icc->get_IsMatrixProfile(&matrix)) && matrix) {
            Kw::ComPtr<IZNTICCColorSpace> linear;
            RETURN_IF_FAILED(management->CreateColorSpaceNewGamma(icc.Get(), 1.0, linear.Put()));
            renderingSpace = Kw::QueryAs<IZNTColorSpace>(linear.Get());
        }
    }
    // Copies the whole triple, so an intent, compensation or rule given without a device space is
    // overwritten too. It takes the working space, not the linear copy.
    if (!device.space)
        device = working;
    return S_OK;
}

HRESULT ZNTRasterizerDescriptor::get_Reserved(VARIANT_BOOL* value)
{
    if (value)
        *value = VARIANT_FALSE;
    return S_FALSE;
}

// The answer is given both in the flag and in the status, so use may be null.
HRESULT ZNTRasterizerDescriptor::get_UseSpotColors(VARIANT_BOOL* use)
{
    if (use)
        *use = Kw::ToVariantBool(useSpotColors);
    return useSpotColors ? S_OK : S_FALSE;
}

HRESULT ZNTRasterizerDescriptor::get_SpotColorComponentCount(ULONG* count)
{
    RETURN_IF_NULL(count);
    *count = spotColorComponentCount;
    return S_OK;
}

HRESULT ZNTRasterizerDescriptor::get_FrameBufferOption(LONG* option)
{
    RETURN_IF_NULL(option);
    *option = frameBufferOption;
    return S_OK;
}

// Accepts 0 up to the maximum, 27 by default: 27 is stored, while 28 or -1 leaves the old count.
// The maximum is cast to int because an unsigned comparison would turn -1 into a huge number.
void ZNTRasterizerDescriptor::SetSpotColorComponents(int count) noexcept
{
    KW_ASSERT(count <= static_cast<int>(m_spotColorComponentsMax), u"");
    if (count < 0 || count > static_cast<int>(m_spotColorComponentsMax))
        return;
    spotColorComponentCount = static_cast<ULONG>(count);
}

bool ZNTRasterizerDescriptor::FindSubclassInterface(REFIID riid, void** object) noexcept
{
    if (riid != IID_IZNTRasterCanvasDescriptor)
        return false;
    // The reference is taken here, since QueryInterface returns directly once this function
    // reports true.
    AddRef();
    *object = static_cast<IZNTRasterCanvasDescriptor*>(this);
    return true;
}

HRESULT ZNTFileCanvasDescriptor::get_Stream(IStream** target)
{
    RETURN_IF_NULL(target);
    return stream.CopyTo(target);
}

HRESULT ZNTFileCanvasDescriptor::get_CachingType(tovuZNTFCachingType* type)
{
    RETURN_IF_NULL(type);
    *type = cachingType;
    return S_OK;
}

bool ZNTFileCanvasDescriptor::FindSubclassInterface(REFIID riid, void** object) noexcept
{
    if (riid != IID_IZNTFileCanvasDescriptor)
        return false;
    AddRef();
    *object = static_cast<IZNTFileCanvasDescriptor*>(this);
    return true;
}

ZNTCanvasDescriptorBase* DescriptorOf(IZNTCanvasDescriptor* descriptor) noexcept
{
    // The cast gives null for a null pointer and for an object of another class, so callers need
    // just one test. No reference is added.
    return dynamic_cast<ZNTCanvasDescriptorBase*>(descriptor);
}

// A null or foreign descriptor is skipped silently. Resolution is untouched, and IsCompatible
// gives the same answer as before because it ignores size.
void Canvas::SetDescriptorSize(IZNTCanvasDescriptor* descriptor, double width, double height) noexcept
{
    if (ZNTCanvasDescriptorBase* own = DescriptorOf(descriptor))
        own->SetSize(width, height);
}

} // namespace ZNT
