// The one colour management of the process: its modules, the default colour spaces,
// the placeholder spot space, the default settings, and the tables that keep every
// colour space and transformation unique.
#pragma once

#include "ModuleBase.h"

#include <ZNTAPILib/FTMarshaller.h>

#include <list>

namespace ZntColor {

class ZNTColorManagement final : public IZNTColorManagement
{
public:
    static ZNTColorManagement& Instance() noexcept;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT CreateColorSpaceNewGamma(IZNTICCColorSpace* source, double gamma, IZNTICCColorSpace** result) override;
    HRESULT CreateCalibratedRGBColorSpace(double gamma[3], double primaryX[3], double primaryY[3], double whiteX,
        double whiteY, IZNTICCColorSpace** result) override;
    HRESULT CreateColorSpaceNewToneCurves(unsigned short* tableR, LONG countR, unsigned short* tableG, LONG countG,
        unsigned short* tableB, LONG countB, double primaryX[3], double primaryY[3], double whiteX, double whiteY,
        IZNTICCColorSpace** result) override;
    HRESULT CreateSpotColorSpace(BSTR name, BSTR library, IZNTColorSpace* alternative, IZNTColor* tintMin,
        IZNTColor* tintMax, IZNTCMYKColor* cmykEquivalent, IZNTSpotColorSpace** result) override;
    HRESULT FindSpotColorSpace(BSTR name, BSTR library, IZNTSpotColorSpace** result) override;
    HRESULT QueryEmbeddedColorSpace(tovuZNTColorSpaceType type, IZNTColorSpace** result) override;
    HRESULT SaveColorSpaceToFile(IZNTICCColorSpace* space, LPCWSTR path) override;
    HRESULT LoadICCColorSpaceFromFile(LPCWSTR path, IZNTICCColorSpace** result) override;
    HRESULT SaveColorSpaceToStream(IZNTColorSpace* space, IStream* stream) override;
    HRESULT LoadColorSpaceFromStream(IStream* stream, IZNTColorSpace** result) override;
    HRESULT SaveColorSpaceDescriptorToStream(IZNTColorSpace* space, IStream* stream) override;
    HRESULT LoadColorSpaceDescriptorFromStream(
        IStream* stream, VARIANT_BOOL substitute, IZNTColorSpace** result) override;
    HRESULT LoadColorSpaceFromMemory(ULONG size, void* data, IZNTICCColorSpace** result) override;
    HRESULT SaveColorSpaceToMemory(IZNTICCColorSpace* space, ULONG bufferSize, BYTE* buffer, ULONG* size) override;
    HRESULT CreateColorTransformation(IZNTColorSpace* in, IZNTColorSpace* out, tovuZNTColorRenderingIntent intent,
        VARIANT_BOOL blackPointCompensation, tovuZNTColorConversionRule rule, tovuZNTColorTransformQuality quality,
        IZNTColorTransformation** result) override;
    HRESULT CreateColorTransformationFromPolicy(IZNTColorSpace* in, IZNTColorSpace* out,
        IZNTColorManagementPolicy* policy, IZNTColorTransformation** result) override;
    HRESULT CreateSimpleColorTransformation(tovuZNTColorSpaceType inType, tovuZNTColorSpaceType outType,
        IZNTColorManagementPolicy* policy, IZNTColorTransformation** result) override;
    HRESULT putref_DefaultColorManagementSettings(IZNTColorManagementSettings* settings) override;
    HRESULT get_DefaultColorManagementSettings(IZNTColorManagementSettings** settings) override;
    HRESULT putref_CurrentColorManagementModule(IZNTColorManagementModule* module) override;
    HRESULT get_CurrentColorManagementModule(IZNTColorManagementModule** module) override;
    HRESULT EnumerateEmbeddedColorSpaces(IZNTColorSpaceCallback* callback, VARIANT_BOOL* completed) override;
    HRESULT GetColorManagementModuleEnumerator(IZNTColorManagementModuleEnumerator** enumerator) override;

    // Called once each by the graphics lifetime.
    HRESULT LifetimeInitializer() noexcept;
    void LifetimeUninitializer() noexcept;

    bool IsInitialized() const noexcept { return m_initialized; }

    // ---- used by the rest of colour management, under the mutex --------------------

    // Enters a new ICC space into the table, or hands back the one of its identity.
    HRESULT RegisterColorSpace(Kw::ComPtr<ZNTICCColorSpace>& space) noexcept;
    // Called by a space whose last reference went.
    void ForgetColorSpace(ZNTColorSpace* space) noexcept;
    ZNTICCColorSpace* FindColorSpace(const ZNTColorSpaceID& identity) noexcept;
    ZNTSpotColorSpace* FindSpot(const std::u16string& name, const std::u16string* library) noexcept;
    HRESULT RegisterSpot(ZNTSpotColorSpace* space) noexcept;
    Kw::ComPtr<ZNTSpotColorSpace> Placeholder() const noexcept { return m_placeholder; }

    // The module list, the current module first.
    std::vector<Kw::ComPtr<ZNTColorManagementModuleBase>> ModulesToAsk() const;
    const std::vector<Kw::ComPtr<ZNTColorManagementModuleBase>>& Modules() const noexcept { return m_modules; }

    // The folders in which bare profile names are looked for, in order.
    std::vector<std::u16string> ProfileFolders() const;

    // Transformation creation shared by colours and the interface.
    HRESULT CreateTransformation(IZNTColorSpace* in, IZNTColorSpace* out, tovuZNTColorRenderingIntent intent,
        bool blackPointCompensation, tovuZNTColorConversionRule rule, tovuZNTColorTransformQuality quality,
        Kw::ComPtr<ZNTColorTransformation>& result) noexcept;

    // The guard of every method: reports use outside the library's lifetime.
    HRESULT CheckInitialized() const noexcept;

private:
    ZNTColorManagement() = default;
    ~ZNTColorManagement() = default;

    HRESULT LoadFromFileInt(const std::u16string& path, Kw::ComPtr<ZNTICCColorSpace>& result) noexcept;
    HRESULT LoadInFolders(const std::u16string& name, Kw::ComPtr<ZNTICCColorSpace>& result) noexcept;
    HRESULT ActivateCurrentModule() noexcept;
    void ReleaseModuleHandles() noexcept;
    void AddColorProfile(const std::u16string& path, int kind) noexcept;
    void EvictTransformations() noexcept;

    // The singleton is not counted, so its marshaller needs no reference of its own.
    struct Marshaller final : ZNTFTMarshaller
    {
        HRESULT QueryInterface(REFIID riid, void** object) override
        {
            return ZNTColorManagement::Instance().QueryInterface(riid, object);
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
    } m_marshaller;
    bool m_initialized = false;
    std::vector<Kw::ComPtr<ZNTColorManagementModuleBase>> m_modules;
    Kw::ComPtr<ZNTColorManagementModuleBase> m_current;
    Kw::ComPtr<IZNTColorManagementSettings> m_defaultSettings;
    // RGB (also HSV and HSL), CMYK, grey, LAB, XYZ.
    std::array<Kw::ComPtr<ZNTICCColorSpace>, 5> m_embedded;
    Kw::ComPtr<ZNTSpotColorSpace> m_placeholder;

    static constexpr std::size_t kBuckets = 47;
    std::array<std::list<ZNTICCColorSpace*>, kBuckets> m_spaces;
    std::array<std::list<ZNTSpotColorSpace*>, kBuckets> m_spots;
    // Most recently used first; the cache holds one reference each.
    std::list<Kw::ComPtr<ZNTColorTransformation>> m_transformations;

public:
    static constexpr std::size_t kTransformationCapacity = 30;
    std::size_t CachedTransformationCount() const noexcept { return m_transformations.size(); }
};

// The spot body of a colour-space record: name, library and the full definition.
HRESULT SaveSpotRecordBody(IStream* stream, ZNTSpotColorSpace& spot, int nesting) noexcept;
HRESULT LoadSpotRecordBody(IStream* stream, Kw::ComPtr<IZNTColorSpace>& result, int nesting) noexcept;

} // namespace ZntColor
