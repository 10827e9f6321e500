/*
 * Exercises the SAFEARRAY calls from creation through element access, locking and resizing to
 * destruction. Elements are reached both by the put and get calls and directly through pvData, so
 * a test can compare what went in with what is really stored. Ownership is checked from outside,
 * by reference counts for interface pointers and by contents and addresses for strings. The tests
 * share no state.
 */
#include <ZNTComponent.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Destroy and Redim must both answer this while a lock is held. The cast is explicit because the
// top bit, which marks a failure, does not fit a positive signed HRESULT.
constexpr HRESULT kArrayIsLocked = static_cast<HRESULT>(0x8002000Du);
constexpr HRESULT kBadIndex = static_cast<HRESULT>(0x8002000Bu);

TEST(SafeArray, VectorsOfDoublesKeepBoundsAndData)
{
    // Five elements from -2 give the upper bound -2 + 5 - 1 = 2.
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, -2, 5);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(array), 8u);
    EXPECT_EQ(array->fFeatures & FADF_FIXEDSIZE, 0);
    VARTYPE type = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(array, &type), S_OK);
    EXPECT_EQ(type, VT_R8);
    LONG lower = 0;
    LONG upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, -2);
    EXPECT_EQ(upper, 2);
    // Dimensions are counted from 1, so 2 is already outside this one-dimensional array.
    EXPECT_EQ(SafeArrayGetLBound(array, 2, &lower), kBadIndex);

    for (LONG i = -2; i <= 2; ++i) {
        double value = i * 1.5;
        ASSERT_EQ(SafeArrayPutElement(array, &i, &value), S_OK);
    }
    // The nearest indices past either end, which catch a bound that is off by one.
    const LONG outside[] = {-3, 3};
    for (LONG index : outside) {
        double value = 0;
        EXPECT_EQ(SafeArrayGetElement(array, &index, &value), kBadIndex);
    }
    double* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)), S_OK);
    // The raw data starts at the lower bound: data[0] is index -2 (-2 * 1.5 = -3.0) and data[4] is
    // index 2.
    EXPECT_EQ(data[0], -3.0);
    EXPECT_EQ(data[4], 3.0);
    // Access counts as a lock. The refused destroy must leave the array whole, because the next
    // two calls still use it.
    EXPECT_EQ(SafeArrayDestroy(array), kArrayIsLocked);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, ElementsOfAGivenSizeStartZeroed)
{
    for (ULONG size : {4u, 16u}) {
        SAFEARRAY* array = SafeArrayCreateVectorOfSize(size, 0, 3);
        ASSERT_NE(array, nullptr) << size;
        EXPECT_EQ(SafeArrayGetElemsize(array), size);
        EXPECT_EQ(array->fFeatures & FADF_FIXEDSIZE, 0);
        // Big enough for the larger size; with size 4 the array should take just the first four
        // bytes.
        BYTE element[16];
        std::memset(element, 0xAB, sizeof element);
        const LONG index = 2;
        ASSERT_EQ(SafeArrayPutElement(array, &index, element), S_OK);
        const auto* bytes = static_cast<const BYTE*>(array->pvData);
        // Index 2 is the last element, so with size 4 bytes 0 to 7 stay zero and bytes 8 to 11
        // hold 0xAB.
        for (ULONG i = 0; i < 3 * size; ++i)
            EXPECT_EQ(bytes[i], i >= 2 * size ? 0xAB : 0) << size << " " << i;
        EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    }
}

TEST(SafeArray, RedimKeepsTheDataAndRefusesALockedArray)
{
    SAFEARRAY* array = SafeArrayCreateVectorOfSize(4, 1, 3);
    ASSERT_NE(array, nullptr);
    auto* values = static_cast<std::uint32_t*>(array->pvData);
    values[0] = 10, values[1] = 20, values[2] = 30;

    ASSERT_EQ(SafeArrayLock(array), S_OK);
    // The element count comes first, then the lower bound: six elements, indices 1 to 6.
    const SAFEARRAYBOUND grown{6, 1};
    EXPECT_EQ(SafeArrayRedim(array, &grown), kArrayIsLocked);
    // A refused resize must not have changed the bound already.
    EXPECT_EQ(array->rgsabound[0].cElements, 3u);
    ASSERT_EQ(SafeArrayUnlock(array), S_OK);

    ASSERT_EQ(SafeArrayRedim(array, &grown), S_OK);
    // Resizing may move the data, so the pointer is fetched again before the old values and the
    // zeroed new ones are read.
    values = static_cast<std::uint32_t*>(array->pvData);
    EXPECT_EQ(values[2], 30u);
    EXPECT_EQ(values[5], 0u);
    const SAFEARRAYBOUND shrunk{2, 1};
    ASSERT_EQ(SafeArrayRedim(array, &shrunk), S_OK);
    LONG upper = 0;
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(upper, 2);
    EXPECT_EQ(static_cast<std::uint32_t*>(array->pvData)[1], 20u);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

// Lives on the stack, so Release only counts and never deletes. The count starts at 1 for the test
// itself; whatever exceeds that is held by the array or by a pointer got from it.
class Counted final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override { return --count; }
    std::atomic<ULONG> count{1};
};

TEST(SafeArray, UnknownElementsOwnTheirReferences)
{
    Counted a;
    Counted b;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, 3);
    ASSERT_NE(array, nullptr);
    EXPECT_NE(array->fFeatures & FADF_UNKNOWN, 0);
    LONG index = 0;
    // An interface pointer is passed as it is, not by its address as a double is;
    // SafeArrayGetElement below does take the address of a pointer.
    ASSERT_EQ(SafeArrayPutElement(array, &index, &a), S_OK);
    index = 1;
    ASSERT_EQ(SafeArrayPutElement(array, &index, &a), S_OK);
    index = 2;
    ASSERT_EQ(SafeArrayPutElement(array, &index, &b), S_OK);
    // One reference of the test's own plus two slots makes 3 for a; b has one slot and so 2.
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(b.count, 2u);

    // Replacing an element releases the old one; a get hands out a reference.
    index = 1;
    ASSERT_EQ(SafeArrayPutElement(array, &index, &b), S_OK);
    EXPECT_EQ(a.count, 2u);
    IUnknown* got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &got), S_OK);
    EXPECT_EQ(got, &b);
    // The replacement raised b to 3, and the pointer handed out makes it 4.
    EXPECT_EQ(b.count, 4u);
    got->Release();

    // Shrinking releases what goes; destruction releases the rest.
    const SAFEARRAYBOUND shrunk{1, 0};
    // Only slot 0, holding a, survives. Slots 1 and 2 both held b, so its count falls from 3 to 1.
    ASSERT_EQ(SafeArrayRedim(array, &shrunk), S_OK);
    EXPECT_EQ(b.count, 1u);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(a.count, 1u);
}

TEST(SafeArray, RefusesSizesThatOverflow)
{
    // Three such dimensions of 8-byte elements need about 2^99 bytes, beyond even 64-bit
    // arithmetic; a wrapped product could pass for a small allocation. Zero dimensions and a zero
    // element size are refused too.
    const SAFEARRAYBOUND bounds[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 3, bounds), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_R8, 0, bounds), nullptr);
    EXPECT_EQ(SafeArrayCreateVectorOfSize(0, 0, 4), nullptr);
}

} // namespace

namespace {

TEST(SafeArray, TextElementsAreCopiedInAndOut)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(array, nullptr);
    EXPECT_NE(array->fFeatures & FADF_BSTR, 0);
    BSTR text = SysAllocString(u"Prepress");
    const LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(array, &index, text), S_OK);
    text[0] = u'X'; // the array holds its own copy
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &got), S_OK);
    EXPECT_EQ(std::u16string(got), u"Prepress");
    // The string got is a further copy and not the array's pointer, so the caller frees it without
    // touching the element.
    EXPECT_NE(got, static_cast<BSTR*>(array->pvData)[1]);
    SysFreeString(got);
    SysFreeString(text);
    ASSERT_EQ(SafeArrayPutElement(array, &index, nullptr), S_OK); // frees the old copy
    EXPECT_EQ(static_cast<BSTR*>(array->pvData)[1], nullptr);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

} // namespace
