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

// Standard status codes.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
inline constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
inline constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
inline constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
inline constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);
inline constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);
inline constexpr HRESULT STG_E_SEEKERROR = static_cast<HRESULT>(0x80030019u);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = static_cast<HRESULT>(0x80030057u);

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
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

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

extern "C" {
ZNT_API BSTR SysAllocString(const OLECHAR* text);
ZNT_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
ZNT_API BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength);
ZNT_API BOOL SysReAllocString(BSTR* target, const OLECHAR* text);
ZNT_API BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
ZNT_API void SysFreeString(BSTR text);
ZNT_API UINT SysStringLen(BSTR text);
ZNT_API UINT SysStringByteLen(BSTR text);
}
