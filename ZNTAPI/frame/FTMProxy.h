// The reading side of the library's free-threaded marshalling: a marshalled pointer
// names this class object as its unmarshal class, and this singleton turns the 8
// bytes back into the pointer. It is the first entry of the class-object table.
#pragma once

#include "frame/ProcessSingleton.h"

class ZNTFTMProxy final : public ProcessSingleton<ZNTFTMProxy, IMarshal>
{
public:
    HRESULT GetCLSID(CLSID* classId) override;
    const WCHAR* GetClassName() override { return u"ZNTFTMProxy"; }

    // S_FALSE: the proxy itself is not marshalled.
    HRESULT GetUnmarshalClass(
        REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags, CLSID* classId) override;
    HRESULT GetMarshalSizeMax(
        REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags, DWORD* size) override;
    // E_FAIL: only ZNTFTMarshaller writes the marshalled form.
    HRESULT MarshalInterface(
        IStream* stream, REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags) override;
    // Reads exactly 8 bytes (a short read fails), asks the pointer for riid and drops
    // the reference it carried.
    HRESULT UnmarshalInterface(IStream* stream, REFIID riid, void** object) override;
    HRESULT ReleaseMarshalData(IStream* stream) override;
    HRESULT DisconnectObject(DWORD reserved) override;
};
