// Canvas descriptors: the immutable descriptions from which the engine makes
// canvases, and the field block they share with the setups.
#pragma once

#include <Kestrum/Geometry.h>
#include <KwCore/ComPtr.h>
#include <KwCore/ReferenceCount.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTDescriptors.h>

#include <atomic>

namespace ZNT {

// One colour transformation's output side.
struct ColorTriple
{
    Kw::ComPtr<IZNTColorSpace> space;
    tovuZNTColorRenderingIntent intent = tovuZNTColorRenderingIntentRelativeColorimetric;
    VARIANT_BOOL blackPointCompensation = VARIANT_TRUE;
    tovuZNTColorConversionRule rule = tovuZNTColorConversionRuleByColorSpace;

    HRESULT CopyOut(IZNTColorSpace** outSpace, tovuZNTColorRenderingIntent* outIntent, VARIANT_BOOL* outCompensation,
        tovuZNTColorConversionRule* outRule) const noexcept;
};

// The fields shared by descriptors and setups (copying takes references on the spaces).
struct ZNTCanvasDescriptorBaseBase
{
    double width = 0, height = 0; // device pixels
    double resolutionX = 0, resolutionY = 0;
    double limitValue = 0;
    tovuZNTCurveQuality curveQuality = tovuZNTCurveQualityNormal;
    tovuZNTColorTransformQuality transformationQuality = tovuZNTColorTransformQualityNone;
    ULONG deviceOption = 0;
    Kestrum::Transformation2D baseTransformation;
    tovuZNTColorSpaceType colorModel = tovuZNTColorSpaceTypeRGB;
    tovuZNTColorPrecisionType colorPrecision = tovuZNTColorPrecisionType8bit;
    Kw::ComPtr<IZNTColorSpace> renderingSpace;
    ULONG renderOption = 3;
    VARIANT_BOOL optionFlag = VARIANT_TRUE;
    LONG sizeOption = 0x100000; // bytes of the canvas's scratch block
    VARIANT_BOOL secondOptionFlag = VARIANT_FALSE;
    ColorTriple working;
    ColorTriple emulatedDevice;
    ColorTriple device;
    ULONG extendedOption = 0;
};

class ZNTCanvasDescriptorBase : public IZNTCanvasDescriptor,
                                public IZNTOutputCanvasDescriptor,
                                public ZNTFTMarshaller,
                                public ZNTCanvasDescriptorBaseBase
{
public:
    ZNTCanvasDescriptorBase(const ZNTCanvasDescriptorBase&) = delete;
    ZNTCanvasDescriptorBase& operator=(const ZNTCanvasDescriptorBase&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT get_CanvasType(ULONG* type) override;
    HRESULT GetResolution(double* x, double* y) override;
    HRESULT GetSize(double* width, double* height) override;
    HRESULT get_DeviceOption(ULONG* option) override;
    HRESULT get_CurveQuality(tovuZNTCurveQuality* quality) override;
    HRESULT get_ColorTransformationQuality(tovuZNTColorTransformQuality* quality) override;
    HRESULT get_ColorSpaceType(tovuZNTColorSpaceType* type) override;
    HRESULT get_ColorPrecision(tovuZNTColorPrecisionType* precision) override;
    HRESULT get_ColorSpace(IZNTColorSpace** space) override;
    HRESULT get_ExtendedOption(ULONG* option) override;
    HRESULT get_RenderOption(ULONG* option) override;
    HRESULT get_OptionFlag(VARIANT_BOOL* flag) override;
    HRESULT get_SecondOptionFlag(VARIANT_BOOL* flag) override;
    HRESULT GetWorkingColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* intent,
        VARIANT_BOOL* compensation, tovuZNTColorConversionRule* rule) override;
    HRESULT GetEmulatedDeviceColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* intent,
        VARIANT_BOOL* compensation, tovuZNTColorConversionRule* rule) override;
    HRESULT GetDeviceColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* intent, VARIANT_BOOL* compensation,
        tovuZNTColorConversionRule* rule) override;
    HRESULT get_LimitValue(double* value) override;
    HRESULT get_SizeOption(LONG* size) override;
    HRESULT IsCompatible(IZNTCanvasDescriptor* other, VARIANT_BOOL* compatible) override;

    HRESULT get_OutputContext(IUnknown** context) override;
    HRESULT get_OutputTarget(IUnknown** target) override;

    virtual const WCHAR* GetClassNameW() const noexcept = 0;
    // Completes the colour spaces from the default policy of colour management.
    virtual HRESULT InitializeColorSpaces(tovuZNTColorSpaceType model, tovuZNTColorPrecisionType precision,
        IZNTColorSpace* rendering, const ColorTriple& workingTriple, const ColorTriple& emulatedTriple,
        const ColorTriple& deviceTriple) noexcept;

    virtual ULONG CanvasType() const noexcept = 0;
    bool IsOutputDescriptor() const noexcept { return m_bOutput; }
    // Internal setters of the output setup and of the canvas's virtual size.
    void SetOutput(IUnknown* target, IUnknown* context, IUnknown* handler) noexcept;
    // An output canvas given a new handler installs it here: a raster canvas as the
    // output context, a recording canvas as the output handler.
    void ReplaceOutputContext(IUnknown* context) noexcept { m_ipOutputContext = context; }
    void ReplaceOutputHandler(IUnknown* handler) noexcept { m_ipOutputHandler = handler; }
    // The handler the output setup made for the output object, or null; no reference added.
    IUnknown* OutputHandler() const noexcept { return m_ipOutputHandler.Get(); }
    // The library's own descriptor behind a descriptor interface, or null.
    static ZNTCanvasDescriptorBase* FromInterface(IZNTCanvasDescriptor* descriptor) noexcept
    {
        return dynamic_cast<ZNTCanvasDescriptorBase*>(descriptor);
    }
    void SetSize(double newWidth, double newHeight) noexcept
    {
        width = newWidth;
        height = newHeight;
    }

protected:
    explicit ZNTCanvasDescriptorBase(bool output) noexcept;
    virtual ~ZNTCanvasDescriptorBase();
    // The subclass's own interface, with a reference; false when riid is not one.
    virtual bool FindSubclassInterface(REFIID riid, void** object) noexcept = 0;

private:
    Kw::ReferenceCount m_References;
    bool m_bOutput;
    Kw::ComPtr<IUnknown> m_ipOutputTarget;
    Kw::ComPtr<IUnknown> m_ipOutputContext;
    Kw::ComPtr<IUnknown> m_ipOutputHandler;
};

class ZNTRasterizerDescriptor final : public ZNTCanvasDescriptorBase, public IZNTRasterCanvasDescriptor
{
public:
    static constexpr ULONG kSpotColorComponentsMax = 27;

    explicit ZNTRasterizerDescriptor(bool output) noexcept
        : ZNTCanvasDescriptorBase(output)
    { }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return ZNTCanvasDescriptorBase::QueryInterface(riid, object);
    }
    ULONG AddRef() override { return ZNTCanvasDescriptorBase::AddRef(); }
    ULONG Release() override { return ZNTCanvasDescriptorBase::Release(); }

    HRESULT get_Reserved(VARIANT_BOOL* value) override;
    HRESULT get_UseSpotColors(VARIANT_BOOL* use) override;
    HRESULT get_SpotColorComponentCount(ULONG* count) override;
    HRESULT get_FrameBufferOption(LONG* option) override;

    const WCHAR* GetClassNameW() const noexcept override { return u"ZNTRasterizerDescriptor"; }
    ULONG CanvasType() const noexcept override { return tovuZNTCanvasTypeRaster; }
    // Raised by the raster canvas as it adds spot channels; at most the maximum.
    void SetSpotColorComponents(int count) noexcept;

    bool useSpotColors = false;
    ULONG spotColorComponentCount = 0;
    ULONG m_spotColorComponentsMax = kSpotColorComponentsMax;
    LONG frameBufferOption = 1;

private:
    bool FindSubclassInterface(REFIID riid, void** object) noexcept override;
};

class ZNTFileCanvasDescriptor final : public ZNTCanvasDescriptorBase, public IZNTFileCanvasDescriptor
{
public:
    explicit ZNTFileCanvasDescriptor(bool output) noexcept
        : ZNTCanvasDescriptorBase(output)
    { }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return ZNTCanvasDescriptorBase::QueryInterface(riid, object);
    }
    ULONG AddRef() override { return ZNTCanvasDescriptorBase::AddRef(); }
    ULONG Release() override { return ZNTCanvasDescriptorBase::Release(); }

    HRESULT get_Stream(IStream** stream) override;
    HRESULT get_CachingType(tovuZNTFCachingType* type) override;

    const WCHAR* GetClassNameW() const noexcept override { return u"ZNTFileCanvasDescriptor"; }
    ULONG CanvasType() const noexcept override { return tovuZNTCanvasTypeRecording; }

    Kw::ComPtr<IStream> stream;
    tovuZNTFCachingType cachingType = tovuZNTFCachingTypeDefault;

private:
    bool FindSubclassInterface(REFIID riid, void** object) noexcept override;
};

class ZNTInformationCanvasDescriptor final : public ZNTCanvasDescriptorBase
{
public:
    ZNTInformationCanvasDescriptor() noexcept
        : ZNTCanvasDescriptorBase(false)
    { }

    const WCHAR* GetClassNameW() const noexcept override { return u"ZNTInformationCanvasDescriptor"; }
    ULONG CanvasType() const noexcept override { return tovuZNTCanvasTypeInformation; }

private:
    bool FindSubclassInterface(REFIID, void**) noexcept override { return false; }
};

// The library's descriptor behind an interface, or null for a host's own.
ZNTCanvasDescriptorBase* DescriptorOf(IZNTCanvasDescriptor* descriptor) noexcept;

namespace Canvas {
// Writes a new size into a descriptor of the library (a canvas's virtual size).
void SetDescriptorSize(IZNTCanvasDescriptor* descriptor, double width, double height) noexcept;
} // namespace Canvas

} // namespace ZNT
