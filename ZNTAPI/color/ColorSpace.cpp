/*
 * Implements what ICC and spot colour spaces share, which is reference counting, pinning, the
 * count of transformations in use and interface lookup, and then what each kind adds. Both COM
 * classes route AddRef and Release to one counter in the base, and the last release takes a
 * registered space out of colour management before deleting it. A pinned space holds one extra
 * reference until it is unpinned. An ICC space also owns a profile handle, closed when its last
 * transformation lets go, and an optional file lock, held until destruction. A spot space refers
 * to two tint colours and an alternative ICC space.
 */
#include "ColorSpace.h"

#include "ColorManagement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

namespace ZntColor {

std::uint32_t ZNTColorSpaceID::Hash() const noexcept
{
    return Djb2(description.data(), description.size()) + Djb2(header.data(), header.size());
}

// The size word goes first, so the description bytes are compared only for profiles of equal
// length.
bool operator==(const ZNTColorSpaceID& a, const ZNTColorSpaceID& b) noexcept
{
    return a.ProfileSize() == b.ProfileSize() && a.description == b.description && a.calibration == b.calibration;
}

// ---- ZNTColorSpace ------------------------------------------------------------------

ZNTColorSpace::ZNTColorSpace(Kind kind) noexcept
    : m_kind(kind)
{
    // Matched by the decrement in the destructor, so the counter covers spaces of both kinds.
    // Relaxed order keeps the count exact but orders nothing else.
    Kw::LiveObjectCounter().fetch_add(1, std::memory_order_relaxed);
}

ZNTColorSpace::~ZNTColorSpace()
{
    Kw::LiveObjectCounter().fetch_sub(1, std::memory_order_relaxed);
}

// The lock spans decrement, table removal and deletion. It is taken again on a thread that already
// holds it, for example when deleting a spot releases its alternative space, so the mutex must
// allow re-entry.
ULONG ZNTColorSpace::ReleaseSpace() noexcept
{
    const ColorLock lock(ColorMutex());
    const ULONG count = m_refCount.Decrement();
    if (count > 0)
        return count;
    auto& management = ZNTColorManagement::Instance();
    if (m_registered && !m_embedded && management.IsInitialized())
        management.ForgetColorSpace(this);
    delete this;
    return 0;
}

void ZNTColorSpace::ReleaseUseCountInTransform() noexcept
{
    // An unmatched release asserts and leaves the count at zero instead of driving it negative.
    if (m_useCountInTransform <= 0) {
        ZNT_COLOR_ASSERT("m_UseCountInTransform > 0");
        return;
    }
    --m_useCountInTransform;
}

void ZNTColorSpace::MarkEmbedded() noexcept
{
    // However often a space is marked, it gains only one extra reference, which the single release
    // in Unpin balances.
    if (m_embedded)
        return;
    m_embedded = true;
    AddRefSpace();
}

void ZNTColorSpace::Unpin() noexcept
{
    if (!m_embedded)
        return;
    // The flag is cleared first because ReleaseSpace reads it to decide whether the table must
    // forget the space. After that call the object may be gone, so nothing may touch it.
    m_embedded = false;
    ReleaseSpace();
}

// COM gives one IUnknown pointer per object, so two results can be compared to tell whether two
// interfaces belong to the same object.
Kw::ComPtr<IUnknown> ZNTColorSpace::Identity(IUnknown* object) noexcept
{
    return Kw::QueryAs<IUnknown>(object);
}

// The result is borrowed: it stays valid only while the caller keeps its interface reference.
ZNTColorSpace* ZNTColorSpace::FromInterface(IUnknown* space) noexcept
{
    if (!space)
        return nullptr;
    void* object = nullptr;
    if (FAILED(space->QueryInterface(kColorSpaceObjectId, &object)) || !object)
        return nullptr;
    auto* self = static_cast<ZNTColorSpace*>(object);
    self->ReleaseSpace(); // the caller holds the interface, so the object stays
    return self;
}

HRESULT ZNTColorSpace::CommonQueryInterface(REFIID riid, void** object) noexcept
{
    // This identifier yields a ZNTColorSpace pointer, not a COM interface. FromInterface casts it
    // back to exactly that type, so the two must change together.
    if (riid == kColorSpaceObjectId) {
        *object = this;
        AddRefSpace();
        return S_OK;
    }
    if (riid == IID_IUnknown || riid == IID_IZNTColorSpace) {
        *object = Interface();
        AddRefSpace();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// The answer comes twice, in the out value and as S_OK or S_FALSE. Both codes count as success, so
// callers must compare with S_OK, and a null pointer is accepted.
HRESULT ZNTColorSpace::GetIsEmbeddedImpl(VARIANT_BOOL* embedded) const noexcept
{
    if (embedded)
        *embedded = Kw::ToVariantBool(m_embedded);
    return m_embedded ? S_OK : S_FALSE;
}

// ---- ZNTICCColorSpace ---------------------------------------------------------------

ZNTICCColorSpace::~ZNTICCColorSpace()
{
    // Closing the descriptor also drops the shared lock taken by LockFile.
    if (m_lockedFile >= 0)
        ::close(m_lockedFile);
    // A handle still open here means a transformation did not give back its use, hence the
    // assertion. The handle is closed all the same.
    if (profileHandle)
        ZNT_COLOR_ASSERT("!m_hProfile");
    CloseProfileHandle();
}

HRESULT ZNTICCColorSpace::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (riid == IID_IZNTICCColorSpace) {
        *object = static_cast<IZNTICCColorSpace*>(this);
        AddRefSpace();
        return S_OK;
    }
    if (FindOwnInterface(riid, object)) {
        AddRefSpace();
        return S_OK;
    }
    return CommonQueryInterface(riid, object);
}

HRESULT ZNTICCColorSpace::get_ColorSpaceType(tovuZNTColorSpaceType* type)
{
    if (!type)
        return E_POINTER;
    *type = m_type;
    return S_OK;
}

HRESULT ZNTICCColorSpace::get_FileName(BSTR* path)
{
    if (!path)
        return E_POINTER;
    *path = nullptr;
    if (fileName.empty())
        return S_OK;
    return ToBstr(fileName, path);
}

HRESULT ZNTICCColorSpace::get_IsMatrixProfile(VARIANT_BOOL* matrix)
{
    if (matrix)
        *matrix = Kw::ToVariantBool(matrixProfile);
    return matrixProfile ? S_OK : S_FALSE;
}

// Linux locks are advisory: a shared lock keeps cooperating writers away.
HRESULT ZNTICCColorSpace::LockFile()
{
    // A memory profile has no file to lock, and a second call keeps the first lock. Both succeed.
    if (fileName.empty() || m_lockedFile >= 0)
        return S_OK;
    const int file = ::open(ToUtf8(fileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return E_ACCESSDENIED;
    // LOCK_NB makes a conflicting exclusive lock fail at once instead of blocking the caller.
    if (::flock(file, LOCK_SH | LOCK_NB) != 0) {
        ::close(file);
        return E_ACCESSDENIED;
    }
    m_lockedFile = file;
    return S_OK;
}

HRESULT ZNTICCColorSpace::get_DeviceClass(tovuZNTColorSpaceDeviceClass* result)
{
    if (!result)
        return E_POINTER;
    *result = deviceClass;
    return S_OK;
}

// With two transformations the first release leaves the handle open (2 to 1) and the second closes
// it (1 to 0).
void ZNTICCColorSpace::ReleaseUseCountInTransform() noexcept
{
    ZNTColorSpace::ReleaseUseCountInTransform();
    if (m_useCountInTransform == 0)
        CloseProfileHandle();
}

void ZNTICCColorSpace::CloseProfileHandle() noexcept
{
    // The handle is closed before the owner reference is dropped, since that reference may be the
    // last one keeping the module alive. Both members end up null, so a repeated call does
    // nothing.
    if (profileHandle && profileOwner)
        profileOwner->CloseColorSpaceHandle(profileHandle);
    profileHandle = nullptr;
    profileOwner.Reset();
}

// ---- ZNTSpotColorSpace --------------------------------------------------------------

HRESULT ZNTSpotColorSpace::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (riid == IID_IZNTSpotColorSpace) {
        *object = static_cast<IZNTSpotColorSpace*>(this);
        AddRefSpace();
        return S_OK;
    }
    if (FindOwnInterface(riid, object)) {
        AddRefSpace();
        return S_OK;
    }
    return CommonQueryInterface(riid, object);
}

HRESULT ZNTSpotColorSpace::get_ColorSpaceType(tovuZNTColorSpaceType* type)
{
    if (!type)
        return E_POINTER;
    *type = tovuZNTColorSpaceTypeSpot;
    return S_OK;
}

HRESULT ZNTSpotColorSpace::GetTintTransformParams(IZNTColor** tintMin, IZNTColor** tintMax)
{
    Kw::ComPtr<IZNTColor> low, high;
    {
        // The references are copied under the mutex and the colours duplicated after it is
        // released; the copies keep both colours alive meanwhile.
        const ColorLock lock(ColorMutex());
        low = m_tintMin;
        high = m_tintMax;
    }
    if (!tintMin || !tintMax)
        return E_POINTER;
    *tintMin = *tintMax = nullptr;
    if (!low || !high) {
        ZNT_COLOR_ASSERT("ipColorMin && ipColorMax");
        return E_FAIL;
    }
    RETURN_IF_FAILED(low->Duplicate(tintMin));
    const HRESULT hr = high->Duplicate(tintMax);
    // The caller gets both colours or neither, so the first duplicate is given back when the
    // second fails.
    if (FAILED(hr)) {
        (*tintMin)->Release();
        *tintMin = nullptr;
    }
    return hr;
}

HRESULT ZNTSpotColorSpace::get_AlternativeColorSpace(IZNTICCColorSpace** space)
{
    if (!space)
        return E_POINTER;
    const ColorLock lock(ColorMutex());
    if (!m_alternative)
        ZNT_COLOR_ASSERT("m_ipAltColorSpace");
    return m_alternative.CopyTo(space);
}

HRESULT ZNTSpotColorSpace::GetCMYKEquivalent(tovuCMYKEquivalent* equivalent, VARIANT_BOOL* present)
{
    // Alpha 0 marks a missing equivalent: present becomes false, the result is S_FALSE and
    // equivalent is left untouched, so it may be null in that case.
    const bool has = m_cmykEquivalent.alpha != 0;
    if (present)
        *present = Kw::ToVariantBool(has);
    if (!has)
        return S_FALSE;
    if (!equivalent)
        return E_POINTER;
    *equivalent = m_cmykEquivalent;
    return S_OK;
}

void ZNTSpotColorSpace::SetTintColors(Kw::ComPtr<IZNTColor> tintMin, Kw::ComPtr<IZNTColor> tintMax)
{
    m_tintMin = std::move(tintMin);
    m_tintMax = std::move(tintMax);
}

void ZNTSpotColorSpace::SetAlternativeColorSpace(Kw::ComPtr<IZNTICCColorSpace> space)
{
    m_alternative = std::move(space);
}

// Borrowed like the result of FromInterface, and null if no alternative is set. The cast relies on
// the member being typed as an ICC interface.
ZNTICCColorSpace* ZNTSpotColorSpace::AlternativeSpace() const noexcept
{
    return static_cast<ZNTICCColorSpace*>(FromInterface(m_alternative.Get()));
}

} // namespace ZntColor
