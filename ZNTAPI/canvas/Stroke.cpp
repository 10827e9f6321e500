/*
 * Reads and writes a stroke's settings in two places: width, caps, joins and miter limit go
 * straight to m_Pen, while dash lengths and the rarer values go to the heap block behind m_pBlock.
 * A missing block means that those values have their defaults, so getters answer zero without one
 * and setters make one only for a value that differs. Both ways of setting a template pass through
 * CheckTemplate and StoreTemplate. The code relies on m_TemplateCount never exceeding
 * m_TemplateCapacity, and on a count above zero implying a block.
 */
#include "canvas/Stroke.h"

#include <Kestrum/Memory.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace ZNT {

namespace {

constexpr std::uint32_t kCapShift = Kestrum::TPenDescriptor::kCapShift;
constexpr std::uint32_t kJoinShift = Kestrum::TPenDescriptor::kJoinShift;

// NaN fails the comparisons and is refused with the values out of range.
bool IsValidDash(double value) noexcept
{
    return value >= 0.0 && value <= ZNTStroke::kMaxTemplateValue;
}

// Accepts an empty range, but count must not be negative; put_Template and SetTemplate see to that
// first. With both limits kept, the sum of all lengths stays finite: 8187 times about 1.8e302 is
// about 1.5e306, below the largest double.
HRESULT CheckTemplate(const double* values, LONG count) noexcept
{
    if (count > ZNTStroke::kMaxTemplateCount)
        return ZNT_E_VALUE_OUT_OF_RANGE;
    if (!std::all_of(values, values + count, IsValidDash))
        return ZNT_E_VALUE_OUT_OF_RANGE;
    return S_OK;
}

// Releases the array from access on every way out.
class ArrayAccess
{
public:
    explicit ArrayAccess(SAFEARRAY* array) noexcept
        : m_pArray(array)
        , m_hr(SafeArrayAccessData(array, &m_pData))
    { }
    ~ArrayAccess()
    {
        if (SUCCEEDED(m_hr))
            SafeArrayUnaccessData(m_pArray);
    }
    // A copy would end the access a second time in its destructor.
    ArrayAccess(const ArrayAccess&) = delete;
    ArrayAccess& operator=(const ArrayAccess&) = delete;

    HRESULT Result() const noexcept { return m_hr; }
    double* Doubles() const noexcept { return static_cast<double*>(m_pData); }

private:
    SAFEARRAY* m_pArray;
    // Must stay declared before m_hr. Members are initialised in this order, so the null is set
    // first and SafeArrayAccessData then overwrites it while m_hr is initialised; the other way
    // round the null would wipe the pointer.
    void* m_pData = nullptr;
    HRESULT m_hr;
};

} // namespace

ZNTStroke* ZNTStroke::Create(DrawPropertiesOwner* owner) noexcept
{
    return new (std::nothrow) ZNTStroke(owner);
}

ZNTStroke::~ZNTStroke()
{
    FreeBlock();
}

HRESULT ZNTStroke::InternalQueryInterface(REFIID riid, void** object)
{
    RETURN_IF_NULL(object);
    *object = nullptr;
    // The cast fixes which base pointer goes into the untyped result, and all three ids get that
    // same pointer.
    if (riid == IID_IZNTStroke || riid == IID_IZNTDrawProperties || riid == IID_IUnknown)
        return Found(static_cast<IZNTStroke*>(this), object);
    return E_NOINTERFACE;
}

// A block without dashes still gives a non-null pointer, so callers must go by
// TemplateSizeInternal to tell whether there is anything to read.
const double* ZNTStroke::GetTemplatePtr() const noexcept
{
    return m_pBlock ? Values() : nullptr;
}

bool ZNTStroke::HasExtPropOrTemplate() const noexcept
{
    return m_pBlock && (m_pBlock->extendedValue1 != 0.0 || m_pBlock->extendedValue2 != 0.0 || m_TemplateCount != 0);
}

// Needs a brush as well as the flag, unlike get_BrushFollowsStroke, which reports the stored flag
// alone.
bool ZNTStroke::GetBrushFollowsStroke() const noexcept
{
    return GetBrushUnsafe() && m_pBlock && (m_pBlock->options & kBrushFollows);
}

bool ZNTStroke::EnsureBlock() noexcept
{
    if (m_pBlock)
        return true;
    auto* block = static_cast<BlockHead*>(Kestrum::Malloc(sizeof(BlockHead)));
    if (!block)
        return false;
    std::memset(block, 0, sizeof(BlockHead));
    m_pBlock = block;
    // The block ends right after its head. Capacity 0 makes ReserveValues enlarge it before any
    // dash is written through Values().
    m_TemplateCapacity = 0;
    return true;
}

bool ZNTStroke::ReserveValues(LONG count) noexcept
{
    if (m_pBlock && count <= m_TemplateCapacity)
        return true;
    // Three values reserve ten, a block of 40 + 80 = 120 bytes; 25 values reserve exactly 25, or
    // 240 bytes.
    const LONG capacity = std::max<LONG>(count, 10);
    const bool fresh = !m_pBlock;
    auto* block = static_cast<BlockHead*>(
        Kestrum::Realloc(m_pBlock, sizeof(BlockHead) + sizeof(double) * static_cast<std::size_t>(capacity)));
    if (!block)
        return false;
    // Only a new head is cleared, since a grown one already holds settings that must survive. The
    // room for values stays uninitialised, so only the first m_TemplateCount entries may be read.
    if (fresh)
        std::memset(block, 0, sizeof(BlockHead));
    // Assigned only after success, so that a failure leaves pointer, capacity and count as they
    // were.
    m_pBlock = block;
    m_TemplateCapacity = capacity;
    return true;
}

// The four steps belong together: a capacity left over from the old block would no longer describe
// m_pBlock, and a count left over would make get_Template read through a null block.
void ZNTStroke::FreeBlock() noexcept
{
    Kestrum::Free(m_pBlock);
    m_pBlock = nullptr;
    m_TemplateCapacity = 0;
    m_TemplateCount = 0;
}

HRESULT ZNTStroke::QueryInflateSize(double scale, double* size)
{
    RETURN_IF_NULL(size);
    *size = QueryInflateSizeImpl(scale);
    return S_OK;
}

HRESULT ZNTStroke::get_Width(double* width)
{
    RETURN_IF_NULL(width);
    *width = m_Pen.width;
    return S_OK;
}

HRESULT ZNTStroke::put_Width(double width)
{
    // Compared before the store, because afterwards the two would always be equal. The other pen
    // setters keep the same order.
    MarkChanged(width != m_Pen.width);
    m_Pen.width = width;
    return S_OK;
}

HRESULT ZNTStroke::get_Caps(tovuZNTCaps* caps)
{
    RETURN_IF_NULL(caps);
    *caps = static_cast<tovuZNTCaps>((m_Pen.flags >> kCapShift) & 3);
    return S_OK;
}

HRESULT ZNTStroke::put_Caps(tovuZNTCaps caps)
{
    // Replaces the cap bits and leaves the rest of the flags alone. Only the low two bits of the
    // argument count, so 5 is stored as 1.
    const std::uint32_t flags = (m_Pen.flags & ~Kestrum::TPenDescriptor::kCapMask) | ((caps & 3u) << kCapShift);
    MarkChanged(flags != m_Pen.flags);
    m_Pen.flags = flags;
    return S_OK;
}

HRESULT ZNTStroke::get_Joins(tovuZNTJoins* joins)
{
    RETURN_IF_NULL(joins);
    *joins = static_cast<tovuZNTJoins>((m_Pen.flags >> kJoinShift) & 3);
    return S_OK;
}

HRESULT ZNTStroke::put_Joins(tovuZNTJoins joins)
{
    const std::uint32_t flags = (m_Pen.flags & ~Kestrum::TPenDescriptor::kJoinMask) | ((joins & 3u) << kJoinShift);
    MarkChanged(flags != m_Pen.flags);
    m_Pen.flags = flags;
    return S_OK;
}

HRESULT ZNTStroke::get_MiterLimit(float* limit)
{
    RETURN_IF_NULL(limit);
    *limit = m_Pen.miterLimit;
    return S_OK;
}

HRESULT ZNTStroke::put_MiterLimit(float limit)
{
    // Compared before the clamp: -3 after 0 counts as a change.
    MarkChanged(limit != m_Pen.miterLimit);
    m_Pen.miterLimit = std::max(limit, 0.0f);
    return S_OK;
}

HRESULT ZNTStroke::get_TemplateSize(LONG* count)
{
    RETURN_IF_NULL(count);
    *count = m_TemplateCount;
    return S_OK;
}

HRESULT ZNTStroke::get_Template(SAFEARRAY** values)
{
    RETURN_IF_NULL(values);
    *values = nullptr;
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(m_TemplateCount));
    if (!array)
        return E_OUTOFMEMORY;
    if (m_TemplateCount > 0) {
        // Opened only for a non-empty template, since Values() needs a block. The scope ends the
        // access before the array is handed to the caller.
        const ArrayAccess access(array);
        if (FAILED(access.Result())) {
            // The failed access is never undone by the destructor, and Result() returns a stored
            // code, so neither touches the destroyed array.
            SafeArrayDestroy(array);
            return access.Result();
        }
        std::copy_n(Values(), m_TemplateCount, access.Doubles());
    }
    *values = array;
    return S_OK;
}

HRESULT ZNTStroke::StoreTemplate(const double* values, LONG count) noexcept
{
    if (!ReserveValues(count))
        return E_OUTOFMEMORY;
    std::copy_n(values, count, Values());
    m_TemplateCount = count;
    // Set even when the new values equal the old ones; no comparison is made.
    SetDirty(true);
    return S_OK;
}

HRESULT ZNTStroke::put_Template(SAFEARRAY* values)
{
    RETURN_IF_NULL(values);
    VARTYPE type = VT_EMPTY;
    // The element type must be settled before Doubles() is used, because that cast does no
    // conversion.
    if (FAILED(SafeArrayGetVartype(values, &type)) || type != VT_R8 || SafeArrayGetDim(values) < 1)
        return E_INVALIDARG;
    const ArrayAccess access(values);
    RETURN_IF_FAILED(access.Result());
    const ULONG elements = values->rgsabound[0].cElements;
    // Compared while still unsigned, so that a huge count cannot turn negative in the cast to
    // LONG.
    if (elements > static_cast<ULONG>(kMaxTemplateCount))
        return ZNT_E_VALUE_OUT_OF_RANGE;
    const LONG count = static_cast<LONG>(elements);
    RETURN_IF_FAILED(CheckTemplate(access.Doubles(), count));
    // An empty array drops the template but keeps the block and its capacity for reuse.
    if (count == 0) {
        m_TemplateCount = 0;
        SetDirty(true);
        return S_OK;
    }
    return StoreTemplate(access.Doubles(), count);
}

HRESULT ZNTStroke::SetTemplate(double* values, LONG count)
{
    RETURN_IF_NULL(values);
    // A count below 1 succeeds and leaves the present template in place; removing it takes
    // ClearTemplate or an empty array in put_Template.
    if (count < 1)
        return S_OK;
    RETURN_IF_FAILED(CheckTemplate(values, count));
    return StoreTemplate(values, count);
}

HRESULT ZNTStroke::ClearTemplate()
{
    // Has to precede the reset below, or the test would always be false. Capacity is either 0 or
    // at least 10, so the limit of 11 further down spares every block of the minimum size.
    MarkChanged(m_TemplateCount != 0);
    m_TemplateCount = 0;
    // A large block goes back once nothing else in its head needs it; a small one stays.
    if (m_pBlock && m_pBlock->extendedValue1 == 0.0 && m_pBlock->extendedValue2 == 0.0 && m_TemplateCapacity >= 11)
        FreeBlock();
    return S_OK;
}

HRESULT ZNTStroke::put_OffsetInTemplate(double offset)
{
    // Marked before the early returns, so the stroke becomes dirty even when the default is set
    // again or memory runs out. The setters for delta, template options and brush-follows do the
    // same.
    SetDirty(true);
    if (!m_pBlock && offset == 0.0)
        return S_OK;
    if (!EnsureBlock())
        return E_OUTOFMEMORY;
    m_pBlock->offsetInTemplate = offset;
    return S_OK;
}

HRESULT ZNTStroke::get_OffsetInTemplate(double* offset)
{
    RETURN_IF_NULL(offset);
    *offset = m_pBlock ? m_pBlock->offsetInTemplate : 0.0;
    return S_OK;
}

HRESULT ZNTStroke::put_AdditionalDelta(double delta)
{
    SetDirty(true);
    if (!m_pBlock && delta == 0.0)
        return S_OK;
    if (!EnsureBlock())
        return E_OUTOFMEMORY;
    m_pBlock->additionalDelta = delta;
    return S_OK;
}

HRESULT ZNTStroke::get_AdditionalDelta(double* delta)
{
    RETURN_IF_NULL(delta);
    *delta = m_pBlock ? m_pBlock->additionalDelta : 0.0;
    return S_OK;
}

HRESULT ZNTStroke::put_TemplateOptions(tovuZNTStrokeTemplateOpts options)
{
    SetDirty(true);
    // The two option bits share a word with the relative and brush-follows flags, hence the shift
    // and the masked write below: an option of 2 becomes 16, bits 3 and 4 being the field.
    const std::uint32_t bits = (static_cast<std::uint32_t>(options) & 3u) << kTemplateOptionsShift;
    if (!m_pBlock && bits == 0)
        return S_OK;
    if (!EnsureBlock())
        return E_OUTOFMEMORY;
    m_pBlock->options = (m_pBlock->options & ~kTemplateOptionsMask) | bits;
    return S_OK;
}

HRESULT ZNTStroke::get_TemplateOptions(tovuZNTStrokeTemplateOpts* options)
{
    RETURN_IF_NULL(options);
    *options = static_cast<tovuZNTStrokeTemplateOpts>(
        m_pBlock ? (m_pBlock->options & kTemplateOptionsMask) >> kTemplateOptionsShift : 0);
    return S_OK;
}

HRESULT ZNTStroke::SetExtendedProperties(double value1, double value2, VARIANT_BOOL relative1, VARIANT_BOOL relative2)
{
    // Written so that NaN fails every test.
    if (!(value1 >= 0.0) || !(value2 >= 0.0))
        return E_INVALIDARG;
    // A relative value is limited to 1, an absolute one has no upper limit: 1.5 is refused as
    // relative and accepted otherwise.
    if ((relative1 && !(value1 <= 1.0)) || (relative2 && !(value2 <= 1.0)))
        return E_INVALIDARG;
    if (!m_pBlock && value1 == 0.0 && value2 == 0.0 && !relative1 && !relative2)
        return S_OK;
    if (!EnsureBlock())
        return E_OUTOFMEMORY;
    // Reached only after all checks and the allocation, so a failed call changes nothing and does
    // not mark the stroke dirty.
    m_pBlock->extendedValue1 = value1;
    m_pBlock->extendedValue2 = value2;
    m_pBlock->options = (m_pBlock->options & ~(kRelative1 | kRelative2)) | (relative1 ? kRelative1 : 0u)
        | (relative2 ? kRelative2 : 0u);
    SetDirty(true);
    return S_OK;
}

HRESULT ZNTStroke::GetExtendedProperties(
    double* value1, double* value2, VARIANT_BOOL* relative1, VARIANT_BOOL* relative2)
{
    // All four pointers are tested before the first write, so a refused call leaves every output
    // untouched.
    if (!value1 || !value2 || !relative1 || !relative2)
        return E_POINTER;
    const std::uint32_t options = m_pBlock ? m_pBlock->options : 0;
    *value1 = m_pBlock ? m_pBlock->extendedValue1 : 0.0;
    *value2 = m_pBlock ? m_pBlock->extendedValue2 : 0.0;
    *relative1 = Kw::ToVariantBool(options & kRelative1);
    *relative2 = Kw::ToVariantBool(options & kRelative2);
    return S_OK;
}

HRESULT ZNTStroke::put_BrushFollowsStroke(VARIANT_BOOL follows)
{
    SetDirty(true);
    if (!m_pBlock && !follows)
        return S_OK;
    if (!EnsureBlock())
        return E_OUTOFMEMORY;
    m_pBlock->options = (m_pBlock->options & ~kBrushFollows) | (follows ? kBrushFollows : 0u);
    return S_OK;
}

HRESULT ZNTStroke::get_BrushFollowsStroke(VARIANT_BOOL* follows)
{
    const bool on = m_pBlock && (m_pBlock->options & kBrushFollows);
    if (follows)
        *follows = Kw::ToVariantBool(on);
    // The result code carries the answer too, which is why a null pointer is allowed. Both codes
    // count as success, so callers must compare with S_OK rather than use SUCCEEDED.
    return on ? S_OK : S_FALSE;
}

HRESULT ZNTStroke::CopyTo(ZNTStroke& target) const noexcept
{
    if (&target == this)
        return S_OK;
    // Reserved first, so that running out of memory here leaves the target unchanged. A source
    // with a head but no dashes still gives a target without a block room for ten values.
    if (m_pBlock && !target.ReserveValues(m_TemplateCount))
        return E_OUTOFMEMORY;
    RETURN_IF_FAILED(CopyBaseTo(target));
    target.m_Pen = m_Pen;
    if (m_pBlock) {
        *target.m_pBlock = *m_pBlock;
        // The assignment above copies just the 40-byte head; the dashes behind it need their own
        // copy. The target keeps its own capacity, which may be larger than the source's.
        std::copy_n(Values(), m_TemplateCount, target.Values());
    } else if (target.m_pBlock) {
        // The source has no head: the target's offset, extended values, options and
        // brush-follows flag go back to their defaults too.
        std::memset(target.m_pBlock, 0, sizeof(BlockHead));
    }
    // Also right for a source without a block, whose count is 0: the target's old dashes stay in
    // memory but are no longer counted.
    target.m_TemplateCount = m_TemplateCount;
    target.SetDirty(true);
    return S_OK;
}

HRESULT ZNTStroke::CloneInternal(ZNTStroke** clone) const noexcept
{
    RETURN_IF_NULL(clone);
    *clone = nullptr;
    ZNTStroke* copy = Create(GetOwner());
    if (!copy)
        return E_OUTOFMEMORY;
    const HRESULT hr = CopyTo(*copy);
    if (FAILED(hr)) {
        // Gives up the one reference Create returned; the caller's pointer stays null.
        copy->ReleaseFromData();
        return hr;
    }
    *clone = copy;
    return S_OK;
}

} // namespace ZNT
