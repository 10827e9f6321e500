// ZNTAPI: the component-model interfaces that every object and host uses:
// class objects, streams, persistence and safe arrays.
//
// Hosts may implement these interfaces themselves; the comments say what the library's
// own objects do and what the library expects of a host's.
#pragma once

#include "ZNTBase.h"

ZNT_DECLARE_IID(IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IClassFactory : IUnknown
{
    // A new object asked for riid. outer: the controlling unknown when the object is
    // created aggregated, else null; a class that cannot be aggregated answers
    // CLASS_E_NOAGGREGATION, an interface it lacks E_NOINTERFACE.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    // TRUE counts one more hold on the module, FALSE gives one back; holds count in the
    // live-object count that IZNTDbgGetLockCount reports. The library never leaves its
    // process, so the count keeps nothing loaded. S_OK.
    virtual HRESULT LockServer(BOOL lock) = 0;
};

ZNT_DECLARE_IID(ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
// Declared for hosts; every object of the library refuses it (E_NOINTERFACE).
struct ISupportErrorInfo : IUnknown
{
    // S_OK when the interface riid sets error information, else S_FALSE.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

// Byte offsets and sizes of streams.
union LARGE_INTEGER
{
    LONGLONG QuadPart;
};
union ULARGE_INTEGER
{
    ULONGLONG QuadPart;
};

// A time in 100-nanosecond units since 1601; the library's streams leave it zero.
struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The origin of IStream::Seek; any other value is STG_E_INVALIDFUNCTION.
enum STREAM_SEEK : DWORD
{
    STREAM_SEEK_SET = 0, // from the first byte
    STREAM_SEEK_CUR = 1, // from the current position
    STREAM_SEEK_END = 2, // from the end (the size)
};

// Flags of IStream::Stat.
enum STATFLAG : DWORD
{
    STATFLAG_DEFAULT = 0, // fill pwcsName where the stream has a name
    STATFLAG_NONAME = 1, // leave pwcsName null
};

// The kind of object in STATSTG::type; the library's streams are STGTY_STREAM.
enum STGTY : DWORD
{
    STGTY_STORAGE = 1, // a storage of streams
    STGTY_STREAM = 2, // a stream
    STGTY_LOCKBYTES = 3, // a byte array
    STGTY_PROPERTY = 4, // a property set
};

// Statistics of a stream. pwcsName is allocated with CoTaskMemAlloc and owned by the caller.
// The library's streams fill type, cbSize (bytes) and grfMode (0 read-only, 2 read and
// write), and name only file streams; every other field is zero.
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
    // Up to count bytes from the position, which moves past them; read (optional) gets
    // the number. A null buffer with a count is STG_E_INVALIDPOINTER.
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    // count bytes at the position, growing the stream as needed; written is optional.
    // STG_E_ACCESSDENIED on a read-only stream, STG_E_MEDIUMFULL beyond the end of a
    // stream on the caller's memory; a file stream passes on the system's error.
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
};

ZNT_DECLARE_IID(IStream, 0x0000000C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IStream : ISequentialStream
{
    // Moves the position by move bytes from origin; newPosition is optional. A seek
    // before position 0 fails (STG_E_INVALIDFUNCTION) and leaves the position unchanged;
    // a seek past the end is allowed, and a write there fills the gap with zeros.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    // Cuts or extends (with zeros) the stream to newSize bytes; the position stays.
    // STG_E_ACCESSDENIED on a read-only stream, STG_E_MEDIUMFULL beyond the caller's memory.
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
    // Copies up to count bytes from the position into target; both counts are optional.
    // S_FALSE when this stream ended first; STG_E_MEDIUMFULL when target took fewer bytes
    // than it was given.
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    // The library's streams write through: S_OK, nothing else.
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    // Not offered by the library's streams: STG_E_INVALIDFUNCTION.
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
    // flags: STATFLAG bits. A null statistics is STG_E_INVALIDPOINTER.
    virtual HRESULT Stat(STATSTG* statistics, DWORD flags) = 0;
    // A new stream on the same bytes with a position of its own.
    virtual HRESULT Clone(IStream** clone) = 0;
};

ZNT_DECLARE_IID(IPersist, 0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IPersist : IUnknown
{
    // The class whose object Load expects; recordings name saved objects by it.
    virtual HRESULT GetClassID(CLSID* classId) = 0;
};

ZNT_DECLARE_IID(IPersistStream, 0x00000109, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IPersistStream : IPersist
{
    // S_OK while the object changed since it was last saved or loaded, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    // Reads the object from the stream's position. A short or malformed stream fails with
    // the stream's status or ZNT_E_INVALID_STREAM_DATA.
    virtual HRESULT Load(IStream* stream) = 0;
    // Writes the object at the stream's position; clearDirty TRUE makes IsDirty S_FALSE
    // until the next change (a path stays dirty unless it is marked immutable).
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    // Bytes that Save writes at most; E_NOTIMPL (with 0) where the class cannot tell in
    // advance (colours, policies and colour-space loaders).
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
};

// Handing an object to another thread. The library's objects are free-threaded: they
// marshal as their own address, which any thread of the process may use.
ZNT_DECLARE_IID(IMarshal, 0x00000003, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IMarshal : IUnknown
{
    // The class that unmarshals the object: CLSID_ZNTFTMProxy for the library's objects.
    virtual HRESULT GetUnmarshalClass(
        REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags, CLSID* classId)
        = 0;
    // Bytes MarshalInterface writes at most: 8 for the library's objects.
    virtual HRESULT GetMarshalSizeMax(
        REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags, DWORD* size)
        = 0;
    // Writes the object's riid interface with a reference that the reader takes over;
    // E_NOINTERFACE when the object lacks riid.
    virtual HRESULT MarshalInterface(
        IStream* stream, REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags)
        = 0;
    // Reads what MarshalInterface wrote and answers riid of it, taking over its reference.
    virtual HRESULT UnmarshalInterface(IStream* stream, REFIID riid, void** object) = 0;
    // Reads what MarshalInterface wrote and gives back its reference unused.
    virtual HRESULT ReleaseMarshalData(IStream* stream) = 0;
    // S_OK, nothing else: a free-threaded object has no connection to break.
    virtual HRESULT DisconnectObject(DWORD reserved) = 0;
};

// Safe arrays. Never persisted; creators leave FADF_FIXEDSIZE unset.
// Element types of safe arrays; SafeArrayCreate makes none of VT_EMPTY or VT_RECORD.
enum VARENUM : std::uint16_t
{
    VT_EMPTY = 0, // no type (arrays made by element size)
    VT_I2 = 2, // 16-bit signed integers
    VT_I4 = 3, // 32-bit signed integers
    VT_R4 = 4, // floats
    VT_R8 = 5, // doubles
    VT_BSTR = 8, // strings, owned by the array
    VT_UNKNOWN = 13, // interface pointers, each holding one reference of the array
    VT_UI1 = 17, // bytes
    VT_UI4 = 19, // 32-bit unsigned integers
    VT_RECORD = 36, // records; declared for hosts
};
using VARTYPE = std::uint16_t;

// One dimension: cElements elements, the first at index lLbound.
struct SAFEARRAYBOUND
{
    ULONG cElements;
    LONG lLbound;
};

// Feature bits of SAFEARRAY::fFeatures. The library sets FADF_BSTR, FADF_UNKNOWN and
// FADF_HAVEVARTYPE; of the others only FADF_FIXEDSIZE is read (SafeArrayRedim refuses).
inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

// A descriptor of cDims dimensions (the first varies fastest) over one data block of
// cbElements bytes per element; cLocks counts SafeArrayLock and SafeArrayAccessData.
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
// CLSCTX_INPROC_SERVER or CLSCTX_INPROC_HANDLER finds it, and any other is
// REGDB_E_CLASSNOTREG.
enum CLSCTX : DWORD
{
    CLSCTX_INPROC_SERVER = 0x1, // a class in this process
    CLSCTX_INPROC_HANDLER = 0x2, // treated as CLSCTX_INPROC_SERVER
    CLSCTX_LOCAL_SERVER = 0x4, // another process: never found
    CLSCTX_REMOTE_SERVER = 0x10, // another machine: never found
    CLSCTX_ALL = 0x17, // all of the above
};

// Safe-array functions. A null array or out-pointer is E_INVALIDARG (not E_POINTER), an
// index outside the bounds DISP_E_BADINDEX (0x8002000B), and destroying or resizing a
// locked array DISP_E_ARRAYISLOCKED (0x8002000D).
extern "C" {
// A new array of zeroed elements of type, with one bound per dimension; null for a type
// without a size (VT_EMPTY, VT_RECORD), no dimensions, or a size that overflows.
ZNT_API SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dimensions, const SAFEARRAYBOUND* bounds);
// The same with one dimension of count elements from lowerBound.
ZNT_API SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count);
// An array of elements of the given size (4 and 16 bytes serve the records of the interfaces).
// It has no element type and owns nothing its elements point to.
ZNT_API SAFEARRAY* SafeArrayCreateVectorOfSize(ULONG elementSize, LONG lowerBound, ULONG count);
// Frees the array and what its elements own (strings, references); null is S_OK.
ZNT_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
// E_INVALIDARG (and VT_EMPTY) for an array made by element size.
ZNT_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type);
// The number of dimensions and the bytes per element; 0 for a null array.
ZNT_API UINT SafeArrayGetDim(SAFEARRAY* array);
ZNT_API UINT SafeArrayGetElemsize(SAFEARRAY* array);
// The first and last index of dimension 1..cDims; another dimension is DISP_E_BADINDEX.
ZNT_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lowerBound);
ZNT_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upperBound);
// Count one lock more or less; unlocking an unlocked array is E_UNEXPECTED.
ZNT_API HRESULT SafeArrayLock(SAFEARRAY* array);
ZNT_API HRESULT SafeArrayUnlock(SAFEARRAY* array);
// Locks the array and hands out its data block (null for an empty array); each call is
// ended by one SafeArrayUnaccessData.
ZNT_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
ZNT_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// Copies one element, indices one per dimension, into *element: a new reference for
// VT_UNKNOWN, a new string for VT_BSTR (the caller frees both).
ZNT_API HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* element);
// Replaces one element and frees the old one. For VT_UNKNOWN and VT_BSTR, element is the
// pointer or string itself (may be null), which the array references or copies; for other
// types it points at the value.
ZNT_API HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, void* element);
// Changes the bound of the last dimension; the elements that fit keep their places, new
// ones are zero and dropped ones are freed. Refuses a locked or FADF_FIXEDSIZE array.
ZNT_API HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* newBound);

// Blocks that cross an interface and are freed by the receiver with CoTaskMemFree. A size
// of 0 gives a block of 1 byte; null when memory is short.
ZNT_API void* CoTaskMemAlloc(std::size_t size);
ZNT_API void* CoTaskMemRealloc(void* block, std::size_t size);
ZNT_API void CoTaskMemFree(void* block);
// A random identifier (version 4); the system's error when no randomness can be had.
ZNT_API HRESULT CoCreateGuid(GUID* guid);
// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and a NUL; answers the units written, 0 if too small.
ZNT_API int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity);
// Reads the form StringFromGUID2 writes, in either case; other text is E_INVALIDARG with
// GUID_NULL written.
ZNT_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* classId);
// The ProgID that registration wrote for the class, allocated with CoTaskMemAlloc;
// REGDB_E_CLASSNOTREG when the registry holds none.
ZNT_API HRESULT ProgIDFromCLSID(REFCLSID classId, LPOLESTR* progId);

// The component runtime: a class by its identifier, from the library's own classes
// or from those registered at run time (the image codecs, a host's own classes).
// context must include CLSCTX_INPROC_SERVER or CLSCTX_INPROC_HANDLER, else
// REGDB_E_CLASSNOTREG; reserved must be null, else E_INVALIDARG. An unknown class is
// REGDB_E_CLASSNOTREG.
ZNT_API HRESULT CoGetClassObject(REFCLSID classId, DWORD context, void* reserved, REFIID riid, void** object);
// CoGetClassObject, then the class object's CreateInstance.
ZNT_API HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID riid, void** object);
}
