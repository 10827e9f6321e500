// Persists a colour space by reference, in the descriptor form: a loaded loader
// answers IZNTColorSpace with the space itself, the default of its type for an
// unknown profile, or the placeholder spot for an unknown spot.
#include "ColorLifetime.h"
#include "ColorManagement.h"

#include <KwCore/ComObject.h>
#include <ZNTAPILib/FTMarshaller.h>

namespace ZntColor {
namespace {

// Holds one reference to a space and leaves the stream format to the descriptor methods of colour
// management. An empty loader cannot be saved: a null space gives E_POINTER there.
class ZNTColorSpaceLoader final
    : public Kw::ComObject<ZNTColorSpaceLoader, IZNTColorSpaceLoader, IPersistStream, ZNTFTMarshaller>
{
public:
    HRESULT QueryOtherInterface(REFIID riid, void** object)
    {
        // The pointer handed out belongs to the space, so the space is counted and not the loader.
        // An empty loader refuses the interface.
        if (riid == IID_IZNTColorSpace) {
            if (!m_space)
                return E_NOINTERFACE;
            *object = m_space.Get();
            m_space->AddRef();
            return S_OK;
        }
        // IPersist is only a base of IPersistStream and not in the class's interface list, so it
        // is answered here.
        if (riid == IID_IPersist) {
            *object = static_cast<IPersist*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    HRESULT putref_ColorSpace(IZNTColorSpace* space) override
    {
        m_space = Kw::ComPtr<IZNTColorSpace>(space);
        return S_OK;
    }
    HRESULT get_ColorSpace(IZNTColorSpace** space) override { return m_space.CopyTo(space); }

    HRESULT GetClassID(CLSID* classId) override
    {
        if (!classId)
            return E_POINTER;
        *classId = CLSID_ZNTColorSpaceLoader;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* stream) override
    {
        // Emptied first, so a failed load does not leave the former space behind. VARIANT_TRUE
        // permits the substitutes; without it an unknown space would be an error.
        m_space.Reset();
        return ZNTColorManagement::Instance().LoadColorSpaceDescriptorFromStream(stream, VARIANT_TRUE, m_space.Put());
    }
    HRESULT Save(IStream* stream, BOOL) override
    {
        return ZNTColorManagement::Instance().SaveColorSpaceDescriptorToStream(m_space.Get(), stream);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override
    {
        // No bound is offered, as the length varies with names, description and an optional spot
        // definition.
        if (size)
            size->QuadPart = 0;
        return E_NOTIMPL;
    }

private:
    Kw::ComPtr<IZNTColorSpace> m_space;
};

} // namespace

HRESULT CreateColorSpaceLoader(REFIID riid, void** object) noexcept
{
    return Kw::Guard([&] { return Kw::MakeObject<ZNTColorSpaceLoader>()->QueryInterface(riid, object); });
}

} // namespace ZntColor
