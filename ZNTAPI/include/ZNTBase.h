// ZNTAPI: the basic types of every interface.
//
// Every interface method returns a 32-bit status (HRESULT). Objects are reference
// counted; a method that hands out an object adds a reference that the caller
// releases. Out-parameters are cleared first; a null out-pointer yields E_POINTER.
#pragma once

#include <cstddef>
#include <cstdint>

// Marks what the library exports; everything else stays hidden.
#define ZNT_API __attribute__((visibility("default")))

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using WCHAR = char16_t;
using OLECHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using VARIANT_BOOL = std::int16_t;
using DATE = double;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// A 128-bit identifier. Its stream form is Data1 (u32), Data2 (u16), Data3 (u16)
// and the 8 bytes of Data4, all little-endian; all zero is the null identifier.
struct GUID
{
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
};

using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFCATID = const CATID&;

inline constexpr GUID GUID_NULL{};

// Standard status codes. Bit 31 set means failure; the library's own codes are in
// ZNTErrors.h.
inline constexpr HRESULT S_OK = 0; // success; also "yes" for question slots
inline constexpr HRESULT S_FALSE = 1; // success with a qualification: "no", nothing to do, or short
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u); // the slot does nothing here
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u); // the object lacks the interface
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u); // a required pointer was null
inline constexpr HRESULT E_ABORT
    = static_cast<HRESULT>(0x80004004u); // declared for hosts; the library answers ZNT_E_CANCELED
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u); // a failure without a more precise status
inline constexpr HRESULT E_UNEXPECTED
    = static_cast<HRESULT>(0x8000FFFFu); // a state that should not occur (a broken object or stream)
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u); // declared for hosts
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u); // an argument outside its range
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u); // the class cannot be aggregated
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u); // not a class of this module
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u); // no such class is registered
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u); // a class could not be registered
// Stream statuses; those marked "for hosts" are never answered by the library (a short read
// of its stream readers is ZNT_E_INVALID_STREAM_DATA, a short write STG_E_MEDIUMFULL).
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u); // not offered, or a bad seek
inline constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u); // for hosts
inline constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u); // a write to a read-only stream
inline constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u); // a null buffer or out-pointer
inline constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u); // no room for the bytes
inline constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu); // for hosts
inline constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du); // for hosts
inline constexpr HRESULT STG_E_SEEKERROR = static_cast<HRESULT>(0x80030019u); // for hosts
inline constexpr HRESULT STG_E_INVALIDPARAMETER = static_cast<HRESULT>(0x80030057u); // for hosts

// Whether a status is a success (S_OK, S_FALSE and the library's ZNT_S_ codes) or a failure.
constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// An operating-system error number as a status (facility 7, as the system's own
// errors are passed on).
constexpr HRESULT HRESULT_FROM_ERRNO(int error)
{
    return error <= 0 ? E_FAIL : static_cast<HRESULT>((static_cast<std::uint32_t>(error) & 0xFFFFu) | 0x80070000u);
}

// The identifier of an interface, declared beside the interface with ZNT_DECLARE_IID
// in the global namespace, where every interface lives.
template <class Interface> struct InterfaceId;

template <class Interface> inline constexpr const IID& IID_OF = InterfaceId<Interface>::value;

#define ZNT_DECLARE_IID(Interface, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)                                         \
    struct Interface;                                                                                                  \
    template <> struct InterfaceId<Interface>                                                                          \
    {                                                                                                                  \
        static constexpr IID value{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};                                      \
    };                                                                                                                 \
    inline constexpr const IID& IID_##Interface = InterfaceId<Interface>::value

// The root of every interface. Interfaces have no virtual destructor: an object
// ends through Release.
ZNT_DECLARE_IID(IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IUnknown
{
    // The object's interface riid with a reference added, or null and E_NOINTERFACE. Asked
    // for IUnknown, every interface of one object answers the same pointer: its identity.
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    // One reference more or less; the object ends with its last. The count answered is
    // for diagnostics only (process singletons answer a constant).
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // QueryInterface by the interface's declared identifier.
    template <class Interface> HRESULT QueryInterface(Interface** object)
    {
        return QueryInterface(IID_OF<Interface>, reinterpret_cast<void**>(object));
    }

protected:
    ~IUnknown() = default;
};

// BSTR: UTF-16 units with a u32 byte length before them and a NUL after.
// Embedded NULs are allowed; a null BSTR reads as the empty string.
using BSTR = OLECHAR*;

// A BSTR handed out by a method belongs to the caller, who frees it with SysFreeString.
extern "C" {
// A copy of the NUL-terminated text; null for null text or when memory is short.
ZNT_API BSTR SysAllocString(const OLECHAR* text);
// A string of length units copied from text, or of length NUL units when text is null;
// null when memory is short or the length does not fit.
ZNT_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// The same counted in bytes; an odd count is allowed and stays NUL-terminated.
ZNT_API BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength);
// Replace *target by a new string (null text gives the empty string) and free the old
// one. FALSE, *target untouched, for a null target or when memory is short.
ZNT_API BOOL SysReAllocString(BSTR* target, const OLECHAR* text);
ZNT_API BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
// Frees a string; null is allowed.
ZNT_API void SysFreeString(BSTR text);
// The length in UTF-16 units and in bytes (not counting the NUL); 0 for null.
ZNT_API UINT SysStringLen(BSTR text);
ZNT_API UINT SysStringByteLen(BSTR text);
}
