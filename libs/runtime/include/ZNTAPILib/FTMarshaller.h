// Free-threaded marshalling. Every object of the library may be used from any thread,
// so an interface pointer crosses threads as its own 8-byte value: the marshalling
// side writes the pointer with one reference added, the reading side takes that
// reference over. The reading class is the library's ZNTFTMProxy class object.
//
// A class gets it by deriving from ZNTFTMarshaller (with Kw::ComObject, list it among
// the interfaces; it answers IMarshal).
#pragma once

#include <ZNTComponent.h>
#include <ZNTIdentifiers.h>

class ZNTFTMarshaller : public IMarshal
{
public:
    // Answers IMarshal for the object it is part of.
    bool FindOwnInterface(REFIID riid, void** object) noexcept;

    // The proxy's class identifier; S_OK.
    HRESULT GetUnmarshalClass(
        REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags, CLSID* classId) override;
    // 8; S_OK.
    HRESULT GetMarshalSizeMax(
        REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags, DWORD* size) override;
    // Asks the object for riid and writes that pointer, whose reference the reader takes.
    HRESULT MarshalInterface(
        IStream* stream, REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags) override;
    // Reads a pointer written by MarshalInterface and asks it for riid.
    HRESULT UnmarshalInterface(IStream* stream, REFIID riid, void** object) override;
    // Reads a pointer and drops its reference.
    HRESULT ReleaseMarshalData(IStream* stream) override;
    // Nothing to disconnect in-process; S_OK.
    HRESULT DisconnectObject(DWORD reserved) override;

protected:
    ~ZNTFTMarshaller() = default;
};

// The reading side, shared with the proxy class object.
namespace FreeThreadedMarshal {

// Reads exactly 8 bytes into *pointer (which then owns the written reference; it may
// be null). A short read fails with ZNT_E_INVALID_STREAM_DATA, a stream failure is passed on.
HRESULT ReadPointer(IStream* stream, IUnknown** pointer) noexcept;
// Reads a pointer and asks it for riid into *object; the read reference is released.
HRESULT Unmarshal(IStream* stream, REFIID riid, void** object) noexcept;
// Reads a pointer and releases it.
HRESULT ReleaseData(IStream* stream) noexcept;
// Writes object (asked for riid) with one reference added.
HRESULT Marshal(IStream* stream, IUnknown* object, REFIID riid) noexcept;

} // namespace FreeThreadedMarshal

// Whether object marshals free-threaded (its IMarshal names the proxy class), so that
// its pointer may be kept and used from any thread without the global interface table.
bool IsObjectFTM(IUnknown* object) noexcept;
