// ZNTAPI: the component-model interfaces that every object and host uses:
// class objects, streams, persistence and safe arrays.
#pragma once

#include "ZNTBase.h"

ZNT_DECLARE_IID(IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IClassFactory : IUnknown
{
    // outer: the controlling unknown when the object is created aggregated, else null.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

ZNT_DECLARE_IID(ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
struct ISupportErrorInfo : IUnknown
{
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

union LARGE_INTEGER
{
    LONGLONG QuadPart;
};
union ULARGE_INTEGER
{
    ULONGLONG QuadPart;
};

struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

enum STREAM_SEEK : DWORD
{
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2,
};

enum STATFLAG : DWORD
{
    STATFLAG_DEFAULT = 0,
    STATFLAG_NONAME = 1,
};

enum STGTY : DWORD
{
    STGTY_STORAGE = 1,
    STGTY_STREAM = 2,
    STGTY_LOCKBYTES = 3,
    STGTY_PROPERTY = 4,
};

// Statistics of a stream. pwcsName is allocated with CoTaskMemAlloc and owned by the caller.
struct STATSTG
{
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

// Reads and writes bytes. A read past the end answers S_FALSE with the count read.
ZNT_DECLARE_IID(ISequentialStream, 0x0C733A30, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
struct ISequentialStream : IUnknown
{
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
};

ZNT_DECLARE_IID(IStream, 0x0000000C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IStream : ISequentialStream
{
    // A seek before position 0 fails and leaves the position unchanged.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
    virtual HRESULT Stat(STATSTG* statistics, DWORD flags) = 0;
    // A new stream on the same bytes with a position of its own.
    virtual HRESULT Clone(IStream** clone) = 0;
};

ZNT_DECLARE_IID(IPersist, 0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IPersist : IUnknown
{
    virtual HRESULT GetClassID(CLSID* classId) = 0;
};

ZNT_DECLARE_IID(IPersistStream, 0x00000109, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IPersistStream : IPersist
{
    // S_OK while the object changed since it was last saved or loaded, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
};

ZNT_DECLARE_IID(IMarshal, 0x00000003, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IMarshal : IUnknown
{
    virtual HRESULT GetUnmarshalClass(
        REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags, CLSID* classId)
        = 0;
    virtual HRESULT GetMarshalSizeMax(
        REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags, DWORD* size)
        = 0;
    virtual HRESULT MarshalInterface(
        IStream* stream, REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags)
        = 0;
    virtual HRESULT UnmarshalInterface(IStream* stream, REFIID riid, void** object) = 0;
    virtual HRESULT ReleaseMarshalData(IStream* stream) = 0;
    virtual HRESULT DisconnectObject(DWORD reserved) = 0;
};

// Safe arrays. Never persisted; creators leave FADF_FIXEDSIZE unset.
enum VARENUM : std::uint16_t
{
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_UI4 = 19,
    VT_RECORD = 36,
};
using VARTYPE = std::uint16_t;

struct SAFEARRAYBOUND
{
    ULONG cElements;
    LONG lLbound;
};

inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

struct SAFEARRAY
{
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

// Class contexts; every class is in-process, so each value that includes
// CLSCTX_INPROC_SERVER finds it.
enum CLSCTX : DWORD
{
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_ALL = 0x17,
};

extern "C" {
ZNT_API SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dimensions, const SAFEARRAYBOUND* bounds);
ZNT_API SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count);
// An array of elements of the given size (4 and 16 bytes serve the records of the interfaces).
ZNT_API SAFEARRAY* SafeArrayCreateVectorOfSize(ULONG elementSize, LONG lowerBound, ULONG count);
ZNT_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
ZNT_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type);
ZNT_API UINT SafeArrayGetDim(SAFEARRAY* array);
ZNT_API UINT SafeArrayGetElemsize(SAFEARRAY* array);
ZNT_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lowerBound);
ZNT_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upperBound);
ZNT_API HRESULT SafeArrayLock(SAFEARRAY* array);
ZNT_API HRESULT SafeArrayUnlock(SAFEARRAY* array);
ZNT_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
ZNT_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
ZNT_API HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* element);
ZNT_API HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, void* element);
// Keeps the data that fits; refuses a locked array.
ZNT_API HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* newBound);

ZNT_API void* CoTaskMemAlloc(std::size_t size);
ZNT_API void* CoTaskMemRealloc(void* block, std::size_t size);
ZNT_API void CoTaskMemFree(void* block);
ZNT_API HRESULT CoCreateGuid(GUID* guid);
// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and a NUL; answers the units written, 0 if too small.
ZNT_API int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity);
ZNT_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* classId);
ZNT_API HRESULT ProgIDFromCLSID(REFCLSID classId, LPOLESTR* progId);

// The component runtime: a class by its identifier, from the library's own classes
// or from those registered at run time (the image codecs, a host's own classes).
// context must include CLSCTX_INPROC_SERVER; reserved must be null.
ZNT_API HRESULT CoGetClassObject(REFCLSID classId, DWORD context, void* reserved, REFIID riid, void** object);
ZNT_API HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID riid, void** object);
}
