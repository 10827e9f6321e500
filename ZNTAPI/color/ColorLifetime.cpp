/*
 * Connects colour management to the library's start, stop and COM class activation.
 * NewColorClassObject accepts a fixed list of class ids and wraps the id in a class object, whose
 * CreateInstance then picks the matching factory function or singleton. StartColorManagement has
 * to succeed before policies or the colour management object can be obtained through activation. A
 * failed start does not return to its caller, because it ends the process.
 */
#include "ColorLifetime.h"

#include "ColorManagement.h"
#include "ColorObjects.h"
#include "Policy.h"

#include <TOLQLib/Diagnostics.h>

#include <KwCore/ComObject.h>

#include <cstdlib>

namespace ZntColor {
namespace {

constexpr unsigned kMissingProfilesWarning = 107;

class ColorClassObject final : public Kw::ComObject<ColorClassObject, IClassFactory>
{
public:
    explicit ColorClassObject(const CLSID& classId) noexcept
        : m_classId(classId)
    { }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (m_classId == CLSID_ZNTColorManagementPolicy || m_classId == CLSID_ZNTColorManagementPolicyDescriptor) {
            Kw::ComPtr<IUnknown> created;
            if (m_classId == CLSID_ZNTColorManagementPolicy) {
                Kw::ComPtr<IZNTColorManagementPolicy> policy;
                RETURN_IF_FAILED(CreatePolicy(policy.Put()));
                // A policy without its three spaces is refused: colour management is not running.
                Kw::ComPtr<IZNTColorSpace> rgb;
                // The getter's result is not examined; a null space afterwards is the sign of
                // failure.
                policy->get_RGBColorSpace(rgb.Put());
                if (!rgb)
                    return ZNT_E_NOT_INITIALIZED;
                created = Kw::ComPtr<IUnknown>(policy.Get());
            } else {
                Kw::ComPtr<IZNTColorManagementPolicyDescriptor> descriptor;
                RETURN_IF_FAILED(CreatePolicyDescriptor(descriptor.Put()));
                created = Kw::ComPtr<IUnknown>(descriptor.Get());
            }
            // The local pointer drops its reference on return, so the object lives on through the
            // one QueryInterface hands out and is destroyed when riid is not supported.
            return created->QueryInterface(riid, object);
        }
        if (m_classId == CLSID_ZNTColorManagement) {
            // Hands out the process's single object instead of a new one, so repeated calls reach
            // the same state.
            RETURN_IF_FAILED(ZNTColorManagement::Instance().CheckInitialized());
            return ZNTColorManagement::Instance().QueryInterface(riid, object);
        }
        if (m_classId == CLSID_ZNTColorManagementPolicyCollection) {
            Kw::ComPtr<IZNTColorManagementPolicyCollection> collection;
            RETURN_IF_FAILED(GetPolicyCollection(collection.Put()));
            return collection->QueryInterface(riid, object);
        }
        if (m_classId == CLSID_ZNTColorMap)
            return CreateColorMap(riid, object);
        if (m_classId == CLSID_ZNTColorSpaceLoader)
            return CreateColorSpaceLoader(riid, object);
        // NewColorClassObject admits listed classes alone, so what remains here is one of the
        // eight colours.
        return CreateColorByClassId(m_classId, riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    CLSID m_classId;
};

} // namespace

void StartColorManagement() noexcept
{
    if (SUCCEEDED(ZNTColorManagement::Instance().LifetimeInitializer()))
        return;
    Kw::String text(TOLQCore::LoadResourceString(kMissingProfilesWarning));
    // Replaces the first placeholder alone; a text without one is shown unchanged.
    if (const auto at = text.find(u"%s"); at != text.npos)
        text.replace(at, 2, TOLQCore::GetDisplayName());
    SystemWarning::Show(text, 3, 0); // severity 3: the library cannot go on
    // Ends at once, without running static destructors or atexit handlers.
    std::_Exit(255);
}

void StopColorManagement() noexcept
{
    ZNTColorManagement::Instance().LifetimeUninitializer();
}

IZNTColorManagement* ColorManagementInterface() noexcept
{
    return &ZNTColorManagement::Instance();
}

HRESULT CreateColor(tovuZNTColorSpaceType type, REFIID riid, void** color) noexcept
{
    if (!color)
        return E_POINTER;
    *color = nullptr;
    // Created through a local pointer first, so a failed creation or an unsupported riid leaves
    // the caller's pointer null or as QueryInterface set it.
    Kw::ComPtr<IZNTColor> created;
    RETURN_IF_FAILED(CreateColorObject(type, created.Put()));
    return created->QueryInterface(riid, color);
}

IClassFactory* NewColorClassObject(REFCLSID classId) noexcept
{
    static const CLSID* const kClasses[] = {&CLSID_ZNTRGBColor, &CLSID_ZNTCMYKColor, &CLSID_ZNTGrayColor,
        &CLSID_ZNTHSVColor, &CLSID_ZNTHSLColor, &CLSID_ZNTLABColor, &CLSID_ZNTXYZColor, &CLSID_ZNTSpotColor,
        &CLSID_ZNTColorManagementPolicy, &CLSID_ZNTColorManagementPolicyDescriptor, &CLSID_ZNTColorMap,
        &CLSID_ZNTColorSpaceLoader, &CLSID_ZNTColorManagement, &CLSID_ZNTColorManagementPolicyCollection};
    // Null therefore means an unknown class or, because of the nothrow new, a failed allocation.
    for (const CLSID* known : kClasses)
        if (*known == classId)
            return new (std::nothrow) ColorClassObject(classId);
    return nullptr;
}

} // namespace ZntColor
