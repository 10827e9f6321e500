#include "codecs/Codecs.h"

#include <KwCore/ComObject.h>
#include <KwCore/Status.h>
#include <ZNTIdentifiers.h>
#include <ZNTPlatform/ComponentRuntime.h>

#include <array>
#include <mutex>
#include <vector>

namespace codecs {
namespace {

using Creator = HRESULT (*)(REFCLSID classId, REFIID riid, void** object);

// The class object of one codec class: creation is all it does; codecs are never aggregated.
class CodecClassObject final : public Kw::ComObject<CodecClassObject, IClassFactory>
{
public:
    CodecClassObject(const CLSID& classId, Creator create)
        : m_ClassId(classId)
        , m_Create(create)
    { }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!Kw::ClearOut(reinterpret_cast<IUnknown**>(object)))
            return E_POINTER;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return m_Create(m_ClassId, riid, object);
    }

    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    CLSID m_ClassId;
    Creator m_Create;
};

HRESULT CreateEncoder(REFCLSID, REFIID riid, void** object)
{
    return CreatePngEncoder(riid, object);
}

// The cookies of the registrations made, for their revocation at shut-down.
struct Registrations
{
    std::mutex mutex;
    std::vector<DWORD> cookies;
};

// Never destroyed: the stop at exit revokes after later statics are gone.
Registrations& Made()
{
    static auto* const made = new Registrations;
    return *made;
}

HRESULT Register(const CLSID& classId, Creator create, std::span<const CATID> categories)
{
    return Kw::Guard([&] {
        auto classObject = Kw::MakeObject<CodecClassObject>(classId, create);
        DWORD cookie = 0;
        RETURN_IF_FAILED(Platform::RegisterRuntimeClass(classId, classObject.Get(), categories, &cookie));
        const std::lock_guard lock(Made().mutex);
        Made().cookies.push_back(cookie);
        return S_OK;
    });
}

} // namespace

HRESULT RegisterCodecClasses()
{
    const std::array decoderCategory{CATID_ZNTImageDecoders};
    for (const auto& decoder : kDecoderClasses)
        RETURN_IF_FAILED(Register(*decoder.classId, CreateImageDecoder, decoderCategory));
    return Register(CLSID_ZNTPngEncoder, CreateEncoder, {});
}

void RevokeCodecClasses() noexcept
{
    const std::lock_guard lock(Made().mutex);
    // A class registered again replaced its earlier registration, whose cookie is gone.
    for (const DWORD cookie : Made().cookies)
        static_cast<void>(Platform::RevokeRuntimeClass(cookie));
    Made().cookies.clear();
}

} // namespace codecs
