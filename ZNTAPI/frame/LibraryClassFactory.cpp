/*
 * Creates the library's objects along three paths. Colours, colour maps, fonts, text objects and
 * images are built directly once the out pointer is cleared and the active flag is found set.
 * Engines go through CreateInstance, which tests the same flag and then asks COM for the class
 * object. The stream creators skip the flag: they refuse negative sizes, convert between COM and
 * C++ types and call the free functions of the same names. Start-up and shut-down flip the flag
 * through SetActive, so a creator can begin to refuse between two calls.
 */
#include "frame/LibraryClassFactory.h"

#include "color/ColorLifetime.h"
#include "raster/Image.h"
#include "text/FontInstallation.h"
#include "text/FormattedText.h"
#include "text/ParagraphFormat.h"
#include "text/TextFormatting.h"

#include <KwCore/ComPtr.h>
#include <KwCore/Status.h>
#include <ZNTPlatform/ComponentRuntime.h>
#include <ZNTStreams.h>

namespace {

// Both bounds are inclusive: CreateColor accepts 1 to 8 and refuses 0 and 9.
constexpr std::int32_t kFirstColorSpaceType = 1; // RGB
constexpr std::int32_t kLastColorSpaceType = 8; // spot

} // namespace

bool ZNTClassFactory::FindOwnInterface(REFIID riid, void** object) noexcept
{
    // Each answer is cast to its own interface first, because both bases derive from IUnknown and
    // a direct conversion of this would be ambiguous. On false, *object is left untouched, so the
    // caller can go on to try other interfaces.
    IUnknown* found = nullptr;
    if (riid == IID_IZNTClassFactory)
        found = static_cast<IZNTClassFactory*>(this);
    else if (riid == IID_IZNTClassFactoryUnk)
        found = static_cast<IZNTClassFactoryUnk*>(this);
    else
        return false;
    *object = found;
    return true;
}

// The interface type supplies the requested IID, so the pointer written through void** matches the
// type the caller declared.
template <class Interface> HRESULT ZNTClassFactory::CreateColorOf(tovuZNTColorSpaceType type, Interface** color)
{
    if (!Kw::ClearOut(color))
        return E_POINTER;
    if (!IsActive())
        return ZNT_E_NOT_INITIALIZED;
    return ZntColor::CreateColor(type, IID_OF<Interface>, reinterpret_cast<void**>(color));
}

HRESULT ZNTClassFactory::CreateColor(tovuZNTColorSpaceType type, IZNTColor** color)
{
    if (!color)
        return E_POINTER;
    // The range is tested before the running state, so type 9 gives E_FAIL even while the library
    // is not running. The typed creators below pass fixed constants and skip this test.
    if (static_cast<std::int32_t>(type) < kFirstColorSpaceType || static_cast<std::int32_t>(type) > kLastColorSpaceType)
        return E_FAIL;
    return CreateColorOf(type, color);
}

HRESULT ZNTClassFactory::CreateRGBColor(IZNTRGBColor** color)
{
    return CreateColorOf(tovuZNTColorSpaceTypeRGB, color);
}
HRESULT ZNTClassFactory::CreateCMYKColor(IZNTCMYKColor** color)
{
    return CreateColorOf(tovuZNTColorSpaceTypeCMYK, color);
}
HRESULT ZNTClassFactory::CreateHSVColor(IZNTHSVColor** color)
{
    return CreateColorOf(tovuZNTColorSpaceTypeHSV, color);
}
HRESULT ZNTClassFactory::CreateHSLColor(IZNTHSLColor** color)
{
    return CreateColorOf(tovuZNTColorSpaceTypeHSL, color);
}
HRESULT ZNTClassFactory::CreateGrayColor(IZNTGrayColor** color)
{
    return CreateColorOf(tovuZNTColorSpaceTypeGray, color);
}
HRESULT ZNTClassFactory::CreateLABColor(IZNTLABColor** color)
{
    return CreateColorOf(tovuZNTColorSpaceTypeLAB, color);
}
HRESULT ZNTClassFactory::CreateXYZColor(IZNTXYZColor** color)
{
    return CreateColorOf(tovuZNTColorSpaceTypeXYZ, color);
}
HRESULT ZNTClassFactory::CreateColorMap(IZNTColorMap** colorMap)
{
    if (!Kw::ClearOut(colorMap))
        return E_POINTER;
    if (!IsActive())
        return ZNT_E_NOT_INITIALIZED;
    return ZntColor::CreateColorMap(IID_IZNTColorMap, reinterpret_cast<void**>(colorMap));
}
HRESULT ZNTClassFactory::CreateFont(IZNTFont** font)
{
    if (!Kw::ClearOut(font))
        return E_POINTER;
    if (!IsActive())
        return ZNT_E_NOT_INITIALIZED;
    return CreateFontObject(font);
}
HRESULT ZNTClassFactory::CreateParagraphFormat(IZNTParagraphFormat** format)
{
    if (!Kw::ClearOut(format))
        return E_POINTER;
    if (!IsActive())
        return ZNT_E_NOT_INITIALIZED;
    return Kw::CreateObject<ZNTParagraphFormat>(format);
}
HRESULT ZNTClassFactory::CreateFormattedText(IZNTFormattedText** text)
{
    if (!Kw::ClearOut(text))
        return E_POINTER;
    if (!IsActive())
        return ZNT_E_NOT_INITIALIZED;
    return Kw::CreateObject<ZNTFormattedText>(text);
}
HRESULT ZNTClassFactory::CreateTextFormatting(IZNTTextFormatting** formatting)
{
    if (!Kw::ClearOut(formatting))
        return E_POINTER;
    if (!IsActive())
        return ZNT_E_NOT_INITIALIZED;
    return Kw::CreateObject<ZNTTextFormatting>(formatting);
}
HRESULT ZNTClassFactory::CreateImage(IZNTImage** image)
{
    if (!Kw::ClearOut(image))
        return E_POINTER;
    if (!IsActive())
        return ZNT_E_NOT_INITIALIZED;
    return Kw::CreateObject<ZNTImage>(image);
}

HRESULT ZNTClassFactory::CreateEngine(IZNTEngine** engine)
{
    if (!Kw::ClearOut(engine))
        return E_POINTER;
    // No active check is needed here, since CreateInstance makes it before it looks for the class.
    return CreateInstance(CLSID_ZNTEngine, IID_IZNTEngine, reinterpret_cast<void**>(engine));
}

HRESULT ZNTClassFactory::CreateZNTMemoryStreamOnMemory(
    BYTE* memory, ULONGLONG size, VARIANT_BOOL readOnly, IStream** stream)
{
    // The leading :: is required: inside the class the plain name finds this member and not the
    // free function. Comparing with VARIANT_FALSE makes every non-zero value read-only, so 1
    // counts as well as VARIANT_TRUE, which is -1.
    return ::CreateZNTMemoryStreamOnMemory(memory, size, readOnly != VARIANT_FALSE, stream);
}

HRESULT ZNTClassFactory::CreateZNTMemoryStream(LONGLONG initialSize, IStream** stream)
{
    // Zero passes; only negative sizes are refused.
    if (initialSize < 0)
        return E_INVALIDARG;
    return ::CreateZNTMemoryStream(initialSize, stream);
}

HRESULT ZNTClassFactory::CreateZNTFileStream(
    LPCWSTR path, ULONG mode, LONGLONG sizeHint, LONGLONG bufferHint, IStream** stream, ULONG* detail)
{
    if (sizeHint < 0 || bufferHint < 0)
        return E_INVALIDARG;
    // A local takes the detail code, so the caller may pass null for detail. It is copied out
    // after failures too, because that is when the code matters, but a negative hint returns
    // earlier and leaves *detail unwritten.
    ULONG error = 0;
    const HRESULT hr = ::CreateZNTFileStream(path, mode, sizeHint, bufferHint, stream, &error);
    if (detail)
        *detail = error;
    return hr;
}

HRESULT ZNTClassFactory::CreateTemporaryZNTStream(ULONGLONG sizeHint, LONGLONG growthHint, LONGLONG limitHint,
    IStream** stream, VARIANT_BOOL* inMemory, ULONG* detail)
{
    // sizeHint is unsigned and so has no negative case to refuse.
    if (growthHint < 0 || limitHint < 0)
        return E_INVALIDARG;
    // Both results start at false and 0, which is what the caller sees if the call fails without
    // setting them.
    bool memory = false;
    ULONG error = 0;
    const HRESULT hr = ::CreateTemporaryZNTStream(sizeHint, growthHint, limitHint, stream, &memory, &error);
    if (inMemory)
        *inMemory = Kw::ToVariantBool(memory);
    if (detail)
        *detail = error;
    return hr;
}

HRESULT ZNTClassFactory::CreateInstance(REFCLSID classId, REFIID riid, void** object)
{
    if (!Kw::ClearOut(object))
        return E_POINTER;
    if (!IsActive())
        return ZNT_E_NOT_INITIALIZED;
    // Holds the class object just for this call and releases it on every return path. The null
    // outer object passed below means the new object is not aggregated.
    Kw::ComPtr<IClassFactory> classObject;
    RETURN_IF_FAILED(
        CoGetClassObject(classId, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, classObject.PutVoid()));
    return classObject->CreateInstance(nullptr, riid, object);
}

HRESULT ZNTClassFactory::CreateXMLDOMDocument(void** document)
{
    if (!Kw::ClearOut(document))
        return E_POINTER;
    if (!IsActive())
        return ZNT_E_NOT_INITIALIZED;
    // Even while the library runs no document is made: the caller gets this code and a null
    // pointer.
    return REGDB_E_CLASSNOTREG;
}
