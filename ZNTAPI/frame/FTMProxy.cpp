/*
 * Answers COM's unmarshalling calls by checking the arguments and passing the stream to
 * FreeThreadedMarshal, which either rebuilds the pointer or drops the reference the packet still
 * holds.
 */
#include "frame/FTMProxy.h"

#include <ZNTAPILib/FTMarshaller.h>

HRESULT ZNTFTMProxy::GetCLSID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = CLSID_ZNTFTMProxy;
    return S_OK;
}

HRESULT ZNTFTMProxy::GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID*)
{
    return S_FALSE;
}

HRESULT ZNTFTMProxy::GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD* size)
{
    if (!size)
        return E_POINTER;
    *size = sizeof(void*);
    // Eight bytes in a 64-bit process, the amount UnmarshalInterface reads back.
    return S_OK;
}

HRESULT ZNTFTMProxy::MarshalInterface(IStream*, REFIID, void*, DWORD, void*, DWORD)
{
    return E_FAIL;
}

HRESULT ZNTFTMProxy::UnmarshalInterface(IStream* stream, REFIID riid, void** object)
{
    // Clears the result before the stream is checked, so a null stream also leaves the caller a
    // null pointer.
    if (!Kw::ClearOut(object))
        return E_POINTER;
    if (!stream)
        return E_POINTER;
    return FreeThreadedMarshal::Unmarshal(stream, riid, object);
}

HRESULT ZNTFTMProxy::ReleaseMarshalData(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    return FreeThreadedMarshal::ReleaseData(stream);
}

HRESULT ZNTFTMProxy::DisconnectObject(DWORD)
{
    return E_FAIL;
}
