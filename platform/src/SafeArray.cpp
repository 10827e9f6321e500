// Safe arrays: a descriptor (dimensions, features, element size, locks, data, bounds)
// and a separate zero-filled data block. The first dimension varies fastest, so
// changing the last bound (SafeArrayRedim) keeps the leading elements in place.
//
// Arrays of VT_UNKNOWN own one reference per element and arrays of VT_BSTR own their
// strings: a put replaces (and frees) the old element, a get hands out a copy, and
// destruction or shrinking frees what goes. No creator sets FADF_FIXEDSIZE.
#include <ZNTComponent.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);

// The block in front of every descriptor: the element type, where the array has one.
struct Prefix
{
    VARTYPE type;
    alignas(std::max_align_t) unsigned char padding[1];
};
// padding holds no data. Its offset is the size of VARTYPE rounded up to the strictest alignment
// (16 where max_align_t asks for 16), so a descriptor placed this far into a calloc block is
// aligned as well.
constexpr std::size_t kPrefixSize = offsetof(Prefix, padding);

// Steps back from the descriptor to the start of its allocation, where Prefix::type lies. This
// holds only for descriptors made by Allocate, which puts the prefix there.
VARTYPE* TypeSlot(SAFEARRAY* array)
{
    return reinterpret_cast<VARTYPE*>(reinterpret_cast<unsigned char*>(array) - kPrefixSize);
}

// Byte size of one element; 0 marks a type these arrays cannot hold, and SafeArrayCreate turns it
// into a null result. A new type that owns something also needs a flag in FeaturesOf and a branch
// wherever elements are cleared, read or put.
ULONG ElementSizeOf(VARTYPE type)
{
    switch (type) {
    case VT_UI1:
        return 1;
    case VT_I2:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
        return 4;
    case VT_R8:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_UNKNOWN:
        return sizeof(IUnknown*);
    default:
        return 0;
    }
}

// Elements in all dimensions, or false on overflow of the byte size.
bool TotalElements(UINT dimensions, const SAFEARRAYBOUND* bounds, ULONG elementSize, std::size_t* count)
{
    std::size_t total = 1;
    for (UINT i = 0; i < dimensions; ++i) {
        // The division tests the product before it is made, because a size_t wraps without notice.
        // An empty dimension skips the test, which would divide by zero, and makes the total 0 for
        // good.
        if (bounds[i].cElements != 0 && total > std::numeric_limits<std::size_t>::max() / bounds[i].cElements)
            return false;
        total *= bounds[i].cElements;
    }
    // The count may fit while the bytes do not, and ElementAddress and SafeArrayRedim multiply by
    // the element size without checking again.
    if (elementSize != 0 && total > std::numeric_limits<std::size_t>::max() / elementSize)
        return false;
    *count = total;
    return true;
}

std::size_t ElementCount(const SAFEARRAY* array)
{
    std::size_t count = 0;
    // The result can be ignored: Allocate and SafeArrayRedim leave bounds in a descriptor only
    // after they passed this same check.
    TotalElements(array->cDims, array->rgsabound, array->cbElements, &count);
    return count;
}

// Makes one block for prefix and descriptor and a second for the data. Bad arguments, an
// overflowing size or failed memory give null, with nothing left allocated.
SAFEARRAY* Allocate(
    VARTYPE type, bool hasType, USHORT features, ULONG elementSize, UINT dimensions, const SAFEARRAYBOUND* bounds)
{
    // cDims is a USHORT, so a count above 0xFFFF would be cut off when stored.
    if (dimensions == 0 || !bounds || elementSize == 0 || dimensions > 0xFFFF)
        return nullptr;
    std::size_t count = 0;
    if (!TotalElements(dimensions, bounds, elementSize, &count))
        return nullptr;
    const std::size_t descriptorSize = sizeof(SAFEARRAY) + (dimensions - 1) * sizeof(SAFEARRAYBOUND);
    auto* block = static_cast<unsigned char*>(std::calloc(1, kPrefixSize + descriptorSize));
    if (!block)
        return nullptr;
    auto* array = reinterpret_cast<SAFEARRAY*>(block + kPrefixSize);
    array->cDims = static_cast<USHORT>(dimensions);
    array->fFeatures = static_cast<USHORT>(features | (hasType ? FADF_HAVEVARTYPE : 0));
    array->cbElements = elementSize;
    std::memcpy(array->rgsabound, bounds, dimensions * sizeof(SAFEARRAYBOUND));
    *TypeSlot(array) = hasType ? type : static_cast<VARTYPE>(VT_EMPTY);
    // An array with an empty dimension keeps the null pvData that calloc gave it. ClearElements
    // and SafeArrayRedim accept that, and ElementAddress refuses every index of such an array
    // before it forms an address.
    if (count != 0) {
        // Zeroed slots of owning arrays are null pointers, so elements that were never put can be
        // read, replaced and cleared like the others.
        array->pvData = std::calloc(count, elementSize);
        if (!array->pvData) {
            std::free(block);
            return nullptr;
        }
    }
    return array;
}

// Frees what the elements [first, last) own.
void ClearElements(SAFEARRAY* array, std::size_t first, std::size_t last)
{
    if (!array->pvData)
        return;
    // Each slot becomes null before its content is let go, so it never names a freed object and
    // clearing a range twice does no harm. Arrays with neither flag own nothing per element.
    if (array->fFeatures & FADF_UNKNOWN) {
        auto** elements = static_cast<IUnknown**>(array->pvData);
        for (std::size_t i = first; i < last; ++i)
            if (IUnknown* element = std::exchange(elements[i], nullptr))
                element->Release();
    } else if (array->fFeatures & FADF_BSTR) {
        auto* elements = static_cast<BSTR*>(array->pvData);
        for (std::size_t i = first; i < last; ++i)
            SysFreeString(std::exchange(elements[i], nullptr));
    }
}

// The element at indices (one per dimension), or DISP_E_BADINDEX.
HRESULT ElementAddress(SAFEARRAY* array, const LONG* indices, void** element)
{
    // Sums index times stride, the first dimension having stride 1. With 3 elements from 0 and 4
    // elements from 1, the indices {2, 3} give 2 * 1 + (3 - 1) * 3 = 8.
    std::size_t offset = 0;
    std::size_t stride = 1;
    for (USHORT i = 0; i < array->cDims; ++i) {
        const SAFEARRAYBOUND& bound = array->rgsabound[i];
        // 64 bits keep the difference exact: index 2000000000 with lower bound -2000000000 gives
        // 4000000000, too large for 32 signed bits.
        const std::int64_t index = static_cast<std::int64_t>(indices[i]) - bound.lLbound;
        if (index < 0 || index >= static_cast<std::int64_t>(bound.cElements))
            return DISP_E_BADINDEX;
        offset += static_cast<std::size_t>(index) * stride;
        stride *= bound.cElements;
    }
    *element = static_cast<unsigned char*>(array->pvData) + offset * array->cbElements;
    return S_OK;
}

USHORT FeaturesOf(VARTYPE type)
{
    if (type == VT_UNKNOWN)
        return FADF_UNKNOWN;
    if (type == VT_BSTR)
        return FADF_BSTR;
    return 0;
}

} // namespace

extern "C" {

SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dimensions, const SAFEARRAYBOUND* bounds)
{
    const ULONG size = ElementSizeOf(type);
    if (size == 0)
        return nullptr;
    return Allocate(type, true, FeaturesOf(type), size, dimensions, bounds);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count)
{
    const SAFEARRAYBOUND bound{count, lowerBound};
    return SafeArrayCreate(type, 1, &bound);
}

// With no type recorded and no ownership flag, elements are opaque bytes: SafeArrayGetVartype
// fails for such an array and destruction releases nothing inside them.
SAFEARRAY* SafeArrayCreateVectorOfSize(ULONG elementSize, LONG lowerBound, ULONG count)
{
    const SAFEARRAYBOUND bound{count, lowerBound};
    return Allocate(VT_EMPTY, false, 0, elementSize, 1, &bound);
}

// A null array counts as destroyed. A locked one is refused untouched, since a caller may still
// hold the pointer from SafeArrayAccessData.
HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    if (array->cLocks != 0)
        return DISP_E_ARRAYISLOCKED;
    // Elements go first, because clearing them reads both blocks that are freed next.
    ClearElements(array, 0, ElementCount(array));
    std::free(array->pvData);
    std::free(reinterpret_cast<unsigned char*>(array) - kPrefixSize);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type)
{
    if (!array || !type)
        return E_INVALIDARG;
    if (!(array->fFeatures & FADF_HAVEVARTYPE)) {
        *type = VT_EMPTY;
        return E_INVALIDARG;
    }
    *type = *TypeSlot(array);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array)
{
    return array ? array->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* array)
{
    return array ? array->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lowerBound)
{
    if (!array || !lowerBound)
        return E_INVALIDARG;
    // Callers count dimensions from 1, while rgsabound starts at 0.
    if (dimension < 1 || dimension > array->cDims)
        return DISP_E_BADINDEX;
    *lowerBound = array->rgsabound[dimension - 1].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upperBound)
{
    if (!array || !upperBound)
        return E_INVALIDARG;
    if (dimension < 1 || dimension > array->cDims)
        return DISP_E_BADINDEX;
    // The upper bound is inclusive: 3 elements from 5 end at 7, and an empty dimension from 5
    // reports 4, one below its lower bound.
    const SAFEARRAYBOUND& bound = array->rgsabound[dimension - 1];
    *upperBound = static_cast<LONG>(static_cast<std::int64_t>(bound.lLbound) + bound.cElements - 1);
    return S_OK;
}

// Locks are a counter, so they nest. While it is above 0, SafeArrayDestroy and SafeArrayRedim
// refuse to work; reading and putting single elements do not look at it.
HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    // One more would wrap to 0 and make a locked array look unlocked.
    if (array->cLocks == std::numeric_limits<ULONG>::max())
        return E_UNEXPECTED;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

// Each success takes one lock that SafeArrayUnaccessData must give back. For an empty array the
// call succeeds with a null *data.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(array);
    *data = SUCCEEDED(hr) ? array->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    return SafeArrayUnlock(array);
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* element)
{
    if (!array || !indices || !element)
        return E_INVALIDARG;
    void* source = nullptr;
    if (const HRESULT hr = ElementAddress(array, indices, &source); FAILED(hr))
        return hr;
    if (array->fFeatures & FADF_UNKNOWN) {
        IUnknown* object = *static_cast<IUnknown**>(source);
        if (object)
            object->AddRef();
        *static_cast<IUnknown**>(element) = object;
    } else if (array->fFeatures & FADF_BSTR) {
        BSTR text = *static_cast<BSTR*>(source);
        BSTR copy = nullptr;
        if (text) {
            // Copying by byte length keeps embedded nulls and odd lengths, which a copy up to the
            // terminator would lose. A null string stays null.
            copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
            if (!copy)
                return E_OUTOFMEMORY;
        }
        *static_cast<BSTR*>(element) = copy;
    } else {
        std::memcpy(element, source, array->cbElements);
    }
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, void* element)
{
    if (!array || !indices)
        return E_INVALIDARG;
    void* target = nullptr;
    if (const HRESULT hr = ElementAddress(array, indices, &target); FAILED(hr))
        return hr;
    if (array->fFeatures & FADF_UNKNOWN) {
        // element is the interface pointer itself.
        auto* object = static_cast<IUnknown*>(element);
        if (object)
            object->AddRef();
        // AddRef has already run, so putting the same pointer back cannot drop its last reference
        // in between.
        if (IUnknown* old = std::exchange(*static_cast<IUnknown**>(target), object))
            old->Release();
    } else if (array->fFeatures & FADF_BSTR) {
        // element is the BSTR itself.
        auto text = static_cast<BSTR>(element);
        BSTR copy = nullptr;
        if (text) {
            copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
            if (!copy)
                return E_OUTOFMEMORY;
        }
        // The old string goes only once the copy exists, so a failed allocation leaves the element
        // as it was, and text may even be the element's own string.
        SysFreeString(std::exchange(*static_cast<BSTR*>(target), copy));
    } else {
        if (!element)
            return E_INVALIDARG;
        std::memcpy(target, element, array->cbElements);
    }
    return S_OK;
}

// Replaces the last bound, its lower bound included. Elements keep their position in the block:
// cutting 3 by 4 down to 3 by 2 frees elements 6 to 11 and leaves 0 to 5 alone.
HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* newBound)
{
    if (!array || !newBound)
        return E_INVALIDARG;
    if (array->cLocks != 0)
        return DISP_E_ARRAYISLOCKED;
    if (array->fFeatures & FADF_FIXEDSIZE)
        return DISP_E_ARRAYISLOCKED;
    // Must be counted before the new bound goes in, since ElementCount reads the descriptor.
    const std::size_t oldCount = ElementCount(array);
    const USHORT last = static_cast<USHORT>(array->cDims - 1);
    const SAFEARRAYBOUND oldBound = array->rgsabound[last];
    array->rgsabound[last] = *newBound;
    std::size_t newCount = 0;
    if (!TotalElements(array->cDims, array->rgsabound, array->cbElements, &newCount)) {
        array->rgsabound[last] = oldBound;
        return E_OUTOFMEMORY;
    }
    if (newCount < oldCount)
        ClearElements(array, newCount, oldCount);
    // Handled apart because realloc with size 0 has no portable result.
    if (newCount == 0) {
        std::free(array->pvData);
        array->pvData = nullptr;
        return S_OK;
    }
    // A null pvData from an empty array makes this act like malloc. The block may move, which
    // would leave pointers held under a lock dangling.
    void* data = std::realloc(array->pvData, newCount * array->cbElements);
    if (!data) {
        // A shrinking array may keep its larger block.
        if (newCount < oldCount)
            return S_OK;
        // The old block is intact and nothing was cleared, so putting the bound back undoes the
        // whole call.
        array->rgsabound[last] = oldBound;
        return E_OUTOFMEMORY;
    }
    // realloc leaves the added tail undefined, and owning arrays would take what lies there for
    // pointers to release.
    if (newCount > oldCount)
        std::memset(static_cast<unsigned char*>(data) + oldCount * array->cbElements, 0,
            (newCount - oldCount) * array->cbElements);
    array->pvData = data;
    return S_OK;
}

} // extern "C"
