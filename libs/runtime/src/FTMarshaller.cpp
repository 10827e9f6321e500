/*
 * Passes an interface pointer through a stream as a plain 64-bit address, which has meaning only
 * inside the same process. Marshal leaves one reference with the written value, and either
 * Unmarshal or ReleaseData takes it over. Each marshalled value must therefore be consumed exactly
 * once: twice would release too often, and never would leak the object. The class offers this as
 * IMarshal, and its unmarshal class ID is the mark by which IsObjectFTM knows such objects.
 */
#include "ZNTAPILib/FTMarshaller.h"

#include "KwCore/ComPtr.h"
#include "KwCore/Status.h"
#include "KwCore/Stream.h"

namespace FreeThreadedMarshal {

// Only reads the address and leaves the reference count alone; the caller decides what becomes of
// the reference.
HRESULT ReadPointer(IStream* stream, IUnknown** pointer) noexcept
{
    if (!stream || !pointer)
        return E_POINTER;
    *pointer = nullptr;
    std::uint64_t value = 0;
    RETURN_IF_FAILED(Kw::StreamReader(stream).Read(value));
    *pointer = reinterpret_cast<IUnknown*>(static_cast<std::uintptr_t>(value));
    return S_OK;
}

HRESULT Unmarshal(IStream* stream, REFIID riid, void** object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IUnknown* read = nullptr;
    RETURN_IF_FAILED(ReadPointer(stream, &read));
    if (!read)
        return E_NOINTERFACE;
    // Adopting takes over the stream's reference, so it is released on return even when
    // QueryInterface fails. On success the caller holds the separate reference that QueryInterface
    // added.
    const auto held = Kw::ComPtr<IUnknown>::Adopt(read);
    return held->QueryInterface(riid, object);
}

HRESULT ReleaseData(IStream* stream) noexcept
{
    IUnknown* read = nullptr;
    RETURN_IF_FAILED(ReadPointer(stream, &read));
    if (read)
        read->Release();
    return S_OK;
}

HRESULT Marshal(IStream* stream, IUnknown* object, REFIID riid) noexcept
{
    if (!stream || !object)
        return E_POINTER;
    Kw::ComPtr<IUnknown> pointer;
    // The pointer for riid itself is written, and its reference is the one that travels. If the
    // write below fails, the smart pointer releases it.
    RETURN_IF_FAILED(object->QueryInterface(riid, pointer.PutVoid()));
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer.Get()));
    RETURN_IF_FAILED(Kw::StreamWriter(stream).Write(value));
    // The written reference now belongs to the reader.
    (void)pointer.Detach();
    return S_OK;
}

} // namespace FreeThreadedMarshal

bool ZNTFTMarshaller::FindOwnInterface(REFIID riid, void** object) noexcept
{
    if (riid != IID_IMarshal)
        return false;
    *object = static_cast<IMarshal*>(this);
    return true;
}

HRESULT ZNTFTMarshaller::GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = CLSID_ZNTFTMProxy;
    return S_OK;
}

HRESULT ZNTFTMarshaller::GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD* size)
{
    if (!size)
        return E_POINTER;
    *size = sizeof(std::uint64_t);
    return S_OK;
}

HRESULT ZNTFTMarshaller::MarshalInterface(IStream* stream, REFIID riid, void*, DWORD, void*, DWORD)
{
    // The object is this one whatever interface pointer the caller names.
    return FreeThreadedMarshal::Marshal(stream, this, riid);
}

// Works from the stream alone; this object's own state plays no part.
HRESULT ZNTFTMarshaller::UnmarshalInterface(IStream* stream, REFIID riid, void** object)
{
    return FreeThreadedMarshal::Unmarshal(stream, riid, object);
}

HRESULT ZNTFTMarshaller::ReleaseMarshalData(IStream* stream)
{
    return FreeThreadedMarshal::ReleaseData(stream);
}

HRESULT ZNTFTMarshaller::DisconnectObject(DWORD)
{
    return S_OK;
}

// True only if the object offers IMarshal and names this marshaller's class ID, so an object with
// another marshaller gives false.
bool IsObjectFTM(IUnknown* object) noexcept
{
    const auto marshal = Kw::QueryAs<IMarshal>(object);
    if (!marshal)
        return false;
    CLSID classId{};
    return marshal->GetUnmarshalClass(IID_IUnknown, object, 0, nullptr, 0, &classId) == S_OK
        && classId == CLSID_ZNTFTMProxy;
}
