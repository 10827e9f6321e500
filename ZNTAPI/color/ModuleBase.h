// A colour-management module wraps one colour engine: lcms2 or the system colour
// service. The engine-independent work (reading profiles, which always goes through
// lcms2, profile identities, pixel re-formatting) lives beside it as free functions.
#pragma once

#include <KwCore/ReferenceCount.h>

#include "ColorTransformation.h"

#include <functional>

namespace ZntColor {

inline constexpr ULONG kModuleSystem = 0x57696E20; // "Win "
inline constexpr ULONG kModuleLcms = 0x6C636D73; // "lcms"

// Receives each profile file a module knows: its full path and kind (0 a profile,
// 8 a spot-colour library).
using ProfileSink = std::function<void(const std::u16string& path, int kind)>;

class ZNTColorManagementModuleBase : public IZNTColorManagementModule, public ZNTFTMarshaller
{
public:
    ZNTColorManagementModuleBase(std::u16string name, ULONG id) noexcept;
    ZNTColorManagementModuleBase(const ZNTColorManagementModuleBase&) = delete;
    ZNTColorManagementModuleBase& operator=(const ZNTColorManagementModuleBase&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT get_Name(BSTR* name) override { return ToBstr(m_name, name); }
    HRESULT get_ID(ULONG* id) override;

    ULONG Id() const noexcept { return m_id; }

    virtual void CloseColorSpaceHandle(void* handle) noexcept = 0;
    // Gives the space a profile handle of this module (a spot space needs none).
    virtual HRESULT ReloadColorSpace(ZNTColorSpace* space) noexcept = 0;
    virtual void DeleteTransformHandle(ZNTColorTransformation* transformation) noexcept = 0;
    virtual void EnumerateColorProfiles(const ProfileSink& sink) = 0;
    // Builds the engine data or decides pass-through; a failure leaves the
    // transformation untouched for the next module.
    virtual HRESULT ReloadColorTransformationImpl(ZNTColorTransformation* transformation) noexcept = 0;
    virtual HRESULT TransformBufferImpl(ZNTColorTransformation* transformation, const void* in,
        tovuZNTColorSpaceType inType, tovuZNTColorPrecisionType inPrecision, void* out, tovuZNTColorSpaceType outType,
        tovuZNTColorPrecisionType outPrecision, ULONG count) noexcept = 0;

protected:
    virtual ~ZNTColorManagementModuleBase();

    // Closes a handle that another module opened and forgets it.
    void TakeOverSpace(ZNTICCColorSpace& space) noexcept;

    // Gives the transformation the engine's transform, made by this module; null is E_FAIL.
    HRESULT AdoptEngineTransform(ZNTColorTransformation& t, void* transform) noexcept;

private:
    std::u16string m_name;
    ULONG m_id;
    Kw::ReferenceCount m_refCount;
};

Kw::ComPtr<ZNTColorManagementModuleBase> CreateLcmsModule(std::u16string name);
Kw::ComPtr<ZNTColorManagementModuleBase> CreateSystemModule(std::u16string name, ULONG id);

// ---- Engine-independent operations ------------------------------------------------

// The pixel-format table; E_NOTIMPL after its assertion for an empty cell.
HRESULT DoBufferTransformCopy(const void* in, tovuZNTColorSpaceType inType, tovuZNTColorPrecisionType inPrecision,
    void* out, tovuZNTColorSpaceType outType, tovuZNTColorPrecisionType outPrecision, ULONG count) noexcept;

HRESULT CreateColorTransformation(ZNTColorSpace* in, ZNTColorSpace* out, tovuZNTColorRenderingIntent intent,
    bool blackPointCompensation, bool ruleByColorModel, tovuZNTColorTransformQuality quality,
    Kw::ComPtr<ZNTColorTransformation>& result) noexcept;

HRESULT InitializeProfileIDFromMem(const std::uint8_t* data, std::uint64_t length, ZNTColorSpaceID& id) noexcept;
HRESULT InitializeProfileIDFromFile(const std::u16string& path, ZNTColorSpaceID& id) noexcept;

// A new ICC space from profile bytes (copied, or taken over).
HRESULT LoadColorSpaceFromBytes(std::vector<std::uint8_t> bytes, Kw::ComPtr<ZNTICCColorSpace>& result) noexcept;
HRESULT LoadColorSpaceFromFile(const std::u16string& path, Kw::ComPtr<ZNTICCColorSpace>& result) noexcept;

// The profile bytes of an ICC space (from its memory or its file).
HRESULT ReadProfileBytes(const ZNTICCColorSpace& space, std::vector<std::uint8_t>& bytes) noexcept;
HRESULT SaveColorSpaceToNewFile(const ZNTICCColorSpace& space, const std::u16string& path) noexcept;

// The module-base colour-space stream: version, kind, profile bytes or spot definition.
HRESULT SaveColorSpaceStream(ZNTColorSpace* space, IStream* stream, int nesting = 0) noexcept;
HRESULT LoadColorSpaceStream(IStream* stream, Kw::ComPtr<IZNTColorSpace>& result, int nesting = 0) noexcept;

bool LCMSColorSpaceType2ZNTType(std::uint32_t signature, tovuZNTColorSpaceType& type) noexcept;
tovuZNTColorSpaceDeviceClass LCMSProfileClass2ZNTDeviceClass(std::uint32_t profileClass) noexcept;

// Colour channels of a buffer type (alpha not counted); 0 for spot.
unsigned GetColorChannelCount(tovuZNTColorSpaceType type) noexcept;
// HSV and HSL buffers are handled as RGB by the engines.
tovuZNTColorSpaceType NativeType(tovuZNTColorSpaceType type) noexcept;

// The first steps of both modules' buffer conversion: spot tints expanded into
// 16-bit colours of the alternative model; a gamma table finishes the work.
// Answers S_FALSE when the engine path is to follow, with in and its format updated.
HRESULT PrepareModuleInput(ZNTColorTransformation& transformation, const void*& in, tovuZNTColorSpaceType& inType,
    tovuZNTColorPrecisionType& inPrecision, std::vector<std::uint16_t>& scratch, void* out,
    tovuZNTColorSpaceType outType, tovuZNTColorPrecisionType outPrecision, ULONG count) noexcept;

HRESULT DoBufferTransformGammaCorrection(const void* in, tovuZNTColorSpaceType inType,
    tovuZNTColorPrecisionType inPrecision, void* out, tovuZNTColorSpaceType outType,
    tovuZNTColorPrecisionType outPrecision, ULONG count, const std::uint16_t* table, int tableSize) noexcept;

} // namespace ZntColor
