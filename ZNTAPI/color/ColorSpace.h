// The colour spaces: ICC spaces backed by a profile, and spot spaces that show a
// named ink through an alternative ICC space.
//
// Colour management keeps one object per identity, and a space leaves its table
// when its last reference goes, so Release runs under the colour-management mutex:
// a lookup that hands the space out again cannot interleave with its removal.
#pragma once

#include "ColorCommon.h"

#include <KwCore/ComPtr.h>
#include <KwCore/ReferenceCount.h>
#include <ZNTAPILib/FTMarshaller.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

namespace ZntColor {

class ZNTColorManagementModuleBase;

// The identity of an ICC profile: its header, the raw bytes of its 'desc' tag and the
// date of its 'calt' tag. Two profiles are one when the size word of the header, the
// description and the calibration date agree.
struct ZNTColorSpaceID
{
    std::array<std::uint8_t, 128> header{};
    std::vector<std::uint8_t> description;
    std::array<std::uint8_t, 12> calibration{};

    std::uint32_t ProfileSize() const noexcept { return BigEndian32(header.data()); }
    std::uint32_t Hash() const noexcept;
    friend bool operator==(const ZNTColorSpaceID& a, const ZNTColorSpaceID& b) noexcept;
};

// Answered by every colour space of this library for this identifier, with a
// reference: how the library finds its own object behind an interface.
inline constexpr IID kColorSpaceObjectId{0x2BD3A3A0, 0x3E31, 0x5C8F, {0x9F, 0x19, 0x7D, 0x0C, 0x5A, 0x26, 0x11, 0x42}};

class ZNTColorSpace
{
public:
    enum class Kind
    {
        ICC,
        Spot
    };

    ZNTColorSpace(const ZNTColorSpace&) = delete;
    ZNTColorSpace& operator=(const ZNTColorSpace&) = delete;

    Kind GetKind() const noexcept { return m_kind; }
    virtual IZNTColorSpace* Interface() noexcept = 0;
    virtual tovuZNTColorSpaceType Type() const noexcept = 0;

    ULONG AddRefSpace() noexcept { return m_refCount.Increment(); }
    ULONG ReleaseSpace() noexcept;

    // How many transformations use this space. The ICC space closes its profile
    // handle when the last one goes.
    void AddUseCountInTransform() noexcept { ++m_useCountInTransform; }
    virtual void ReleaseUseCountInTransform() noexcept;

    const std::u16string& Name() const noexcept { return m_name; }
    const std::u16string& LibraryName() const noexcept { return m_libraryName; }
    void SetName(std::u16string name) { m_name = std::move(name); }
    void SetLibraryName(std::u16string name) { m_libraryName = std::move(name); }

    bool IsEmbedded() const noexcept { return m_embedded; }
    // Embedding pins the space with a reference until shut-down.
    void MarkEmbedded() noexcept;
    void Unpin() noexcept;
    bool IsRegistered() const noexcept { return m_registered; }
    void SetRegistered(bool registered) noexcept { m_registered = registered; }

    // The object behind an interface of this library, or null for a foreign one.
    static Kw::ComPtr<IUnknown> Identity(IUnknown* object) noexcept;
    static ZNTColorSpace* FromInterface(IUnknown* space) noexcept;

protected:
    explicit ZNTColorSpace(Kind kind) noexcept;
    virtual ~ZNTColorSpace();

    HRESULT CommonQueryInterface(REFIID riid, void** object) noexcept;
    HRESULT GetNameImpl(BSTR* name) const noexcept { return ToBstr(m_name, name); }
    HRESULT GetLibraryNameImpl(BSTR* name) const noexcept { return ToBstr(m_libraryName, name); }
    HRESULT GetIsEmbeddedImpl(VARIANT_BOOL* embedded) const noexcept;

    int m_useCountInTransform = 0;

private:
    std::u16string m_name;
    std::u16string m_libraryName;
    Kind m_kind;
    bool m_embedded = false;
    bool m_registered = false;
    Kw::ReferenceCount m_refCount;
};

class ZNTICCColorSpace final : public ZNTColorSpace, public IZNTICCColorSpace, public ZNTFTMarshaller
{
public:
    ZNTICCColorSpace() noexcept
        : ZNTColorSpace(Kind::ICC)
    { }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddRefSpace(); }
    ULONG Release() override { return ReleaseSpace(); }
    HRESULT get_Name(BSTR* name) override { return GetNameImpl(name); }
    HRESULT get_LibraryName(BSTR* name) override { return GetLibraryNameImpl(name); }
    HRESULT get_ColorSpaceType(tovuZNTColorSpaceType* type) override;
    HRESULT get_IsEmbedded(VARIANT_BOOL* embedded) override { return GetIsEmbeddedImpl(embedded); }
    HRESULT get_FileName(BSTR* path) override;
    HRESULT get_IsMatrixProfile(VARIANT_BOOL* matrix) override;
    HRESULT LockFile() override;
    HRESULT get_DeviceClass(tovuZNTColorSpaceDeviceClass* deviceClass) override;

    IZNTColorSpace* Interface() noexcept override { return this; }
    tovuZNTColorSpaceType Type() const noexcept override { return m_type; }
    void ReleaseUseCountInTransform() noexcept override;

    // Colorants red, green, blue (X, Y, Z each) and the white point.
    std::array<double, 12> colorants{};
    tovuZNTColorSpaceType m_type = tovuZNTColorSpaceTypeRGB;
    ZNTColorSpaceID identity;
    bool matrixProfile = false;
    tovuZNTColorSpaceDeviceClass deviceClass = tovuZNTColorSpaceDeviceClassDisplay;
    std::u16string fileName; // empty for a profile held in memory
    std::vector<std::uint8_t> memory; // the profile bytes of a memory space

    // The engine profile of the module that opened it; the reference keeps the
    // module alive as long as the handle.
    void* profileHandle = nullptr;
    Kw::ComPtr<ZNTColorManagementModuleBase> profileOwner;

    // Has the owner close the handle and forgets both.
    void CloseProfileHandle() noexcept;

private:
    ~ZNTICCColorSpace() override;

    int m_lockedFile = -1;
};

class ZNTSpotColorSpace final : public ZNTColorSpace, public IZNTSpotColorSpace, public ZNTFTMarshaller
{
public:
    ZNTSpotColorSpace() noexcept
        : ZNTColorSpace(Kind::Spot)
    { }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddRefSpace(); }
    ULONG Release() override { return ReleaseSpace(); }
    HRESULT get_Name(BSTR* name) override { return GetNameImpl(name); }
    HRESULT get_LibraryName(BSTR* name) override { return GetLibraryNameImpl(name); }
    HRESULT get_ColorSpaceType(tovuZNTColorSpaceType* type) override;
    HRESULT get_IsEmbedded(VARIANT_BOOL* embedded) override { return GetIsEmbeddedImpl(embedded); }
    HRESULT GetTintTransformParams(IZNTColor** tintMin, IZNTColor** tintMax) override;
    HRESULT get_AlternativeColorSpace(IZNTICCColorSpace** space) override;
    HRESULT GetCMYKEquivalent(tovuCMYKEquivalent* equivalent, VARIANT_BOOL* present) override;

    IZNTColorSpace* Interface() noexcept override { return this; }
    tovuZNTColorSpaceType Type() const noexcept override { return tovuZNTColorSpaceTypeSpot; }

    // Set under the colour-management mutex.
    void SetTintColors(Kw::ComPtr<IZNTColor> tintMin, Kw::ComPtr<IZNTColor> tintMax);
    void SetAlternativeColorSpace(Kw::ComPtr<IZNTICCColorSpace> space);
    void SetCMYKEquivalent(const tovuCMYKEquivalent& equivalent) noexcept { m_cmykEquivalent = equivalent; }
    const tovuCMYKEquivalent& CMYKEquivalent() const noexcept { return m_cmykEquivalent; }
    ZNTICCColorSpace* AlternativeSpace() const noexcept;
    IZNTColor* TintMin() const noexcept { return m_tintMin.Get(); }
    IZNTColor* TintMax() const noexcept { return m_tintMax.Get(); }

private:
    ~ZNTSpotColorSpace() override = default;

    Kw::ComPtr<IZNTICCColorSpace> m_alternative;
    Kw::ComPtr<IZNTColor> m_tintMin;
    Kw::ComPtr<IZNTColor> m_tintMax;
    tovuCMYKEquivalent m_cmykEquivalent{}; // alpha 0: none
};

} // namespace ZntColor
