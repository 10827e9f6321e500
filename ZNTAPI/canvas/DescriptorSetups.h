// The setups: mutable, creatable descriptions from which a host asks for a canvas
// descriptor. One class per kind of canvas; range violations change nothing.
#pragma once

#include <KwCore/ReferenceCount.h>

#include "canvas/Descriptors.h"

#include <atomic>

namespace ZNT {

class ZNTDescriptorSetupBase : public IZNTCanvasDescriptorSetup,
                               public ZNTFTMarshaller,
                               public ZNTCanvasDescriptorBaseBase
{
public:
    ZNTDescriptorSetupBase(const ZNTDescriptorSetupBase&) = delete;
    ZNTDescriptorSetupBase& operator=(const ZNTDescriptorSetupBase&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT PutSize(double width, double height) override;
    HRESULT PutResolution(double x, double y) override;
    HRESULT put_DeviceOption(ULONG option) override;
    HRESULT put_CurveQuality(tovuZNTCurveQuality quality) override;
    HRESULT put_ColorTransformationQuality(tovuZNTColorTransformQuality quality) override;
    HRESULT put_LimitValue(double value) override;
    HRESULT put_ColorPrecision(tovuZNTColorPrecisionType precision) override;
    HRESULT put_ColorSpaceType(tovuZNTColorSpaceType type) override;
    HRESULT putref_ColorSpace(IZNTColorSpace* space) override;
    HRESULT put_ExtendedOption(ULONG option) override;
    HRESULT put_RenderOption(ULONG option) override;
    HRESULT put_OptionFlag(VARIANT_BOOL flag) override;
    HRESULT put_SecondOptionFlag(VARIANT_BOOL flag) override;
    HRESULT SetWorkingColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent, VARIANT_BOOL compensation,
        tovuZNTColorConversionRule rule) override;
    HRESULT SetEmulatedDeviceColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent,
        VARIANT_BOOL compensation, tovuZNTColorConversionRule rule) override;
    HRESULT SetDeviceColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent, VARIANT_BOOL compensation,
        tovuZNTColorConversionRule rule) override;
    HRESULT put_SizeOption(LONG size) override;
    HRESULT CreateDescriptor(IZNTCanvasDescriptor** descriptor) override;

    virtual const WCHAR* GetClassNameW() const noexcept = 0;

protected:
    ZNTDescriptorSetupBase() noexcept;
    virtual ~ZNTDescriptorSetupBase();
    virtual bool FindSubclassInterface(REFIID riid, void** object) noexcept = 0;
    // A new descriptor of the setup's kind holding the plain fields; null when out of memory.
    virtual ZNTCanvasDescriptorBase* CreateDescriptorObject(bool output) noexcept = 0;
    // Copies the fields every descriptor takes from its setup.
    void CopyPlainFields(ZNTCanvasDescriptorBase& descriptor) const noexcept;
    HRESULT FinishDescriptor(ZNTCanvasDescriptorBase* made, IZNTCanvasDescriptor** descriptor) const noexcept;

private:
    Kw::ReferenceCount m_References;
};

class ZNTRasterizerSetup final : public ZNTDescriptorSetupBase, public IZNTRasterCanvasDescriptorSetup
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return ZNTDescriptorSetupBase::QueryInterface(riid, object);
    }
    ULONG AddRef() override { return ZNTDescriptorSetupBase::AddRef(); }
    ULONG Release() override { return ZNTDescriptorSetupBase::Release(); }

    HRESULT Reserved() override { return S_OK; }
    HRESULT put_UseSpotColors(VARIANT_BOOL use) override;
    HRESULT put_SpotColorComponentCount(ULONG count) override;
    HRESULT put_FrameBufferOption(LONG option) override;

    const WCHAR* GetClassNameW() const noexcept override { return u"ZNTRasterizerSetup"; }

private:
    bool FindSubclassInterface(REFIID riid, void** object) noexcept override;
    ZNTCanvasDescriptorBase* CreateDescriptorObject(bool output) noexcept override;

    ULONG m_SpotColorComponentCount = 0;
    bool m_bUseSpotColors = false;
    LONG m_FrameBufferOption = 1;
};

class ZNTFileCanvasSetup final : public ZNTDescriptorSetupBase, public IZNTFileCanvasDescriptorSetup
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return ZNTDescriptorSetupBase::QueryInterface(riid, object);
    }
    ULONG AddRef() override { return ZNTDescriptorSetupBase::AddRef(); }
    ULONG Release() override { return ZNTDescriptorSetupBase::Release(); }

    HRESULT putref_Stream(IStream* stream) override;
    HRESULT put_CachingType(tovuZNTFCachingType type) override;

    const WCHAR* GetClassNameW() const noexcept override { return u"ZNTFileCanvasSetup"; }

private:
    bool FindSubclassInterface(REFIID riid, void** object) noexcept override;
    ZNTCanvasDescriptorBase* CreateDescriptorObject(bool output) noexcept override;

    Kw::ComPtr<IStream> m_ipStream;
    tovuZNTFCachingType m_CachingType = tovuZNTFCachingTypeDefault;
};

class ZNTOutputCanvasSetup final : public ZNTDescriptorSetupBase, public IZNTOutputCanvasDescriptorSetup
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return ZNTDescriptorSetupBase::QueryInterface(riid, object);
    }
    ULONG AddRef() override { return ZNTDescriptorSetupBase::AddRef(); }
    ULONG Release() override { return ZNTDescriptorSetupBase::Release(); }

    HRESULT put_OutputOption(ULONG option) override;
    HRESULT put_OutputFlag(VARIANT_BOOL flag) override;
    HRESULT SetOutput(IUnknown* context, const CLSID* outputClass, IUnknown* settings) override;
    HRESULT put_UseSpotColors(VARIANT_BOOL use) override;
    HRESULT CreateDescriptor(IZNTCanvasDescriptor** descriptor) override;

    const WCHAR* GetClassNameW() const noexcept override { return u"ZNTOutputCanvasSetup"; }

private:
    bool FindSubclassInterface(REFIID riid, void** object) noexcept override;
    ZNTCanvasDescriptorBase* CreateDescriptorObject(bool output) noexcept override;

    Kw::ComPtr<IUnknown> m_ipOutputObject;
    Kw::ComPtr<IUnknown> m_ipOutputContext;
    Kw::ComPtr<IUnknown> m_ipOutputHandler;
    ULONG m_OutputOption = 24;
    VARIANT_BOOL m_OutputFlag = VARIANT_TRUE;
    VARIANT_BOOL m_SpotSwitch = VARIANT_FALSE;
};

class ZNTInformationCanvasSetup final : public ZNTDescriptorSetupBase
{
public:
    const WCHAR* GetClassNameW() const noexcept override { return u"ZNTInformationCanvasSetup"; }

private:
    bool FindSubclassInterface(REFIID, void**) noexcept override { return false; }
    ZNTCanvasDescriptorBase* CreateDescriptorObject(bool output) noexcept override;
};

// An output handler that keeps what it is handed, for outputs that need no more; made
// under both of the output setup's handler class identifiers.
class ZNTOutputHandlerValues final : public IZNTOutputHandler,
                                     public IZNTOutputHandlerOptions,
                                     public IZNTOutputHandlerValues
{
public:
    ZNTOutputHandlerValues() noexcept;
    ZNTOutputHandlerValues(const ZNTOutputHandlerValues&) = delete;
    ZNTOutputHandlerValues& operator=(const ZNTOutputHandlerValues&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT ModuleSlot3() override { return E_NOTIMPL; }
    HRESULT ModuleSlot4() override { return E_NOTIMPL; }
    HRESULT ModuleSlot5() override { return E_NOTIMPL; }
    HRESULT PutResolution(double x, double y) override;
    HRESULT ModuleSlot7() override { return E_NOTIMPL; }
    HRESULT PutSize(double width, double height) override;
    HRESULT ModuleSlot9() override { return E_NOTIMPL; }
    HRESULT PutColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent) override;
    HRESULT ModuleSlot6() override { return E_NOTIMPL; }
    HRESULT ModuleSlot8() override { return E_NOTIMPL; }
    HRESULT ModuleSlot10() override { return E_NOTIMPL; }
    HRESULT ModuleSlot11() override { return E_NOTIMPL; }
    HRESULT put_OutputOption(ULONG option) override;
    HRESULT ModuleSlot13() override { return E_NOTIMPL; }
    HRESULT PutColorFormat(tovuZNTColorSpaceType model, tovuZNTColorPrecisionType precision) override;
    HRESULT ModuleSlot15() override { return E_NOTIMPL; }
    HRESULT ModuleSlot16() override { return E_NOTIMPL; }
    HRESULT put_InvertedOutputFlag(VARIANT_BOOL flag) override;

    HRESULT GetResolution(double* x, double* y) override;
    HRESULT GetSize(double* width, double* height) override;
    HRESULT GetColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* intent) override;
    HRESULT get_OutputOption(ULONG* option) override;
    HRESULT GetColorFormat(tovuZNTColorSpaceType* model, tovuZNTColorPrecisionType* precision) override;
    HRESULT get_InvertedOutputFlag(VARIANT_BOOL* flag) override;

    double resolutionX = 0, resolutionY = 0, width = 0, height = 0;
    Kw::ComPtr<IZNTColorSpace> colorSpace;
    tovuZNTColorRenderingIntent intent = tovuZNTColorRenderingIntentRelativeColorimetric;
    ULONG outputOption = 0;
    tovuZNTColorSpaceType model = tovuZNTColorSpaceTypeRGB;
    tovuZNTColorPrecisionType precision = tovuZNTColorPrecisionType8bit;
    VARIANT_BOOL invertedOutputFlag = VARIANT_FALSE;

private:
    ~ZNTOutputHandlerValues();
    Kw::ReferenceCount m_References;
};

} // namespace ZNT
