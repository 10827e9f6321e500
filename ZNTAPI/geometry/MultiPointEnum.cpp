// The multipoint enumerator: a cursor over the points that stands on a point or at
// the end, moves both ways, and inserts and removes points at itself.
//
// Enumerators are short-lived and frequent: the first ten alive at once live in a
// static area, further ones on the geometry library's heap.
#include "geometry/ZNTMultiPoint.h"

#include <Kestrum/Memory.h>

#include <array>
#include <atomic>
#include <bit>
#include <new>

namespace ZNT {

using Kestrum::DPoint;
using Kestrum::PathElement;

namespace {

// Ten blocks and a bit each; a set bit is a block in use.
template <std::size_t BlockSize> class EnumeratorBlocks
{
public:
    // The full mask is (1u << 10) - 1 = 0x3FF. The bits live in a 32-bit word, so this number must
    // stay below 32 for the shifts to hold.
    static constexpr std::uint32_t kBlocks = 10;

    // Claims the lowest clear bit. With the word at 0b0111, countr_one gives 3, the word becomes
    // 0b1111 and block 3 is handed out. A failed exchange reloads the word into used, so the next
    // turn chooses again from the current state.
    void* Allocate() noexcept
    {
        std::uint32_t used = m_Used.load(std::memory_order_relaxed);
        while (used != (1u << kBlocks) - 1) {
            const int index = std::countr_one(used);
            // Acquire pairs with the release in Free: what the last user wrote to the block is
            // finished before a new object is built there.
            if (m_Used.compare_exchange_weak(used, used | (1u << index), std::memory_order_acquire))
                return m_Storage[static_cast<std::size_t>(index)].bytes;
        }
        return Kestrum::Malloc(BlockSize);
    }
    // The address alone tells where a block came from, so callers need not remember whether it was
    // static or heap memory.
    void Free(void* block) noexcept
    {
        const auto* bytes = static_cast<const std::byte*>(block);
        const auto* first = m_Storage.front().bytes;
        if (bytes >= first && bytes < first + sizeof(m_Storage)) {
            // The byte offset divided by the block size gives the bit: an offset of 3 *
            // sizeof(Block) clears bit 3 and leaves the others as they are.
            const auto index = static_cast<std::uint32_t>((bytes - first) / sizeof(Block));
            m_Used.fetch_and(~(1u << index), std::memory_order_release);
        } else {
            Kestrum::Free(block);
        }
    }
    // Counts the static blocks only; enumerators that overflowed to the heap do not show here.
    std::uint32_t InUse() const noexcept { return static_cast<std::uint32_t>(std::popcount(m_Used.load())); }

private:
    struct Block
    {
        alignas(std::max_align_t) std::byte bytes[BlockSize];
    };
    std::array<Block, kBlocks> m_Storage;
    std::atomic<std::uint32_t> m_Used{0};
};

class ZNTMultiPointEnum;
// Declared ahead because the class's operator new and delete need it, while its body stands after
// the class.
EnumeratorBlocks<256>& Blocks() noexcept;

// A null m_pCurrent means the end, which is also where the cursor of an empty multipoint starts.
// Movement reads the store directly; the three editing methods take the owner's mutex first.
class ZNTMultiPointEnum final : public Kw::ComObject<ZNTMultiPointEnum, IZNTMultiPointEnum, ZNTFTMarshaller>
{
public:
    explicit ZNTMultiPointEnum(ZNTMultiPoint& multiPoint) noexcept
        : m_ipMultiPoint(static_cast<IZNTMultiPoint*>(&multiPoint))
        , m_Owner(multiPoint)
        , m_Store(multiPoint.Points())
        , m_pCurrent(m_Store.First())
    { }

    static void* operator new(std::size_t size)
    {
        static_assert(sizeof(ZNTMultiPointEnum) <= 256);
        // A request larger than a block is refused with bad_alloc instead of being placed in one
        // that is too small.
        void* block = size <= 256 ? Blocks().Allocate() : nullptr;
        if (!block)
            throw std::bad_alloc();
        return block;
    }
    static void operator delete(void* block) noexcept { Blocks().Free(block); }

    HRESULT get_Count(ULONGLONG* count) override
    {
        RETURN_IF_NULL(count);
        *count = m_Store.ElementCount();
        return S_OK;
    }
    HRESULT First(DPoint* point, VARIANT_BOOL* valid) override
    {
        RETURN_IF_NULL(valid);
        m_pCurrent = m_Store.First();
        return Report(point, valid);
    }
    HRESULT Last(DPoint* point, VARIANT_BOOL* valid) override
    {
        RETURN_IF_NULL(valid);
        m_pCurrent = m_Store.Last();
        return Report(point, valid);
    }
    // Stepping from the last point leads to the end and answers false; at the end a further step
    // changes nothing.
    HRESULT Next(DPoint* point, VARIANT_BOOL* valid) override
    {
        RETURN_IF_NULL(valid);
        if (m_pCurrent)
            m_pCurrent = m_pCurrent->Next();
        return Report(point, valid);
    }
    // From the end this goes to the last point. On the first point it answers false, keeps the
    // cursor there and leaves the point argument unwritten.
    HRESULT Previous(DPoint* point, VARIANT_BOOL* valid) override
    {
        RETURN_IF_NULL(valid);
        PathElement* previous = m_pCurrent ? m_pCurrent->Prev() : m_Store.Last();
        if (!previous)
            return Answer(false, valid);
        m_pCurrent = previous;
        return Report(point, valid);
    }
    // With three points and the cursor on the first, Skip(2) lands on the third and answers true,
    // while Skip(3) passes the end, comes back to the third and answers false.
    HRESULT Skip(LONG count, VARIANT_BOOL* valid) override
    {
        RETURN_IF_NULL(valid);
        if (count >= 0) {
            for (LONG i = 0; i < count && m_pCurrent; ++i)
                m_pCurrent = m_pCurrent->Next();
            if (m_pCurrent)
                return Answer(true, valid);
            // Ran off the end: the cursor rests on the last point.
            m_pCurrent = m_Store.Last();
            return Answer(false, valid);
        }
        // Widened before the sign is changed, because the negative of the smallest LONG does not
        // fit a LONG.
        const std::int64_t steps = -static_cast<std::int64_t>(count);
        std::int64_t made = 0;
        for (; made < steps; ++made) {
            PathElement* previous = m_pCurrent ? m_pCurrent->Prev() : m_Store.Last();
            if (!previous)
                break;
            m_pCurrent = previous;
        }
        // Landing on the first point is a success only if each step asked for was made. From the
        // third of three points, Skip(-2) makes two steps and answers true; Skip(-3) also makes
        // two, stops on the first and answers false.
        const bool onFirst = m_pCurrent && m_pCurrent == m_Store.First();
        return Answer(!onFirst || made == steps, valid);
    }
    HRESULT QueryPoint(DPoint* point) override
    {
        RETURN_IF_NULL(point);
        RETURN_HR_IF(E_FAIL, !m_pCurrent);
        *point = m_pCurrent->Point();
        return S_OK;
    }
    HRESULT get_Z(double* z) override
    {
        RETURN_IF_NULL(z);
        RETURN_HR_IF(E_FAIL, !m_pCurrent);
        *z = m_pCurrent->z;
        return S_OK;
    }
    // At the end this writes the empty value before failing, whereas get_Z and QueryPoint leave
    // their output untouched.
    HRESULT get_M(double* m) override
    {
        RETURN_IF_NULL(m);
        if (!m_pCurrent) {
            *m = Kestrum::DRect::EmptyValue();
            return E_FAIL;
        }
        *m = m_pCurrent->m;
        return S_OK;
    }
    HRESULT InsertBefore(const DPoint* point) override
    {
        RETURN_IF_NULL(point);
        const std::scoped_lock lock(m_Owner.Mutex());
        return Insert(*point);
    }
    // Inserts in front of the following point. With points A, B and the cursor on A, the cursor
    // steps to B, X goes in before B and the cursor ends on X, giving A, X, B. On the last point
    // the step leads to the end, so X is appended.
    HRESULT InsertAfter(const DPoint* point) override
    {
        RETURN_IF_NULL(point);
        const std::scoped_lock lock(m_Owner.Mutex());
        // At the end the point is appended.
        PathElement* const held = m_pCurrent;
        if (m_pCurrent)
            m_pCurrent = m_pCurrent->Next();
        const HRESULT hr = Insert(*point);
        // The step forward is undone, so a failed insertion leaves the cursor where the caller had
        // it.
        if (FAILED(hr))
            m_pCurrent = held;
        return hr;
    }
    HRESULT Remove() override
    {
        RETURN_HR_IF(E_FAIL, !m_pCurrent);
        const std::scoped_lock lock(m_Owner.Mutex());
        // Read before the erasure, since the erased element can no longer be asked for its
        // successor. Removing the last point leaves the cursor at the end.
        PathElement* next = m_pCurrent->Next();
        m_Store.EraseElement(m_pCurrent);
        m_pCurrent = next;
        return S_OK;
    }

private:
    // The point is optional and is written only when the cursor stands on one; valid carries the
    // answer in either case.
    HRESULT Report(DPoint* point, VARIANT_BOOL* valid) const
    {
        if (m_pCurrent && point)
            *point = m_pCurrent->Point();
        return Answer(m_pCurrent != nullptr, valid);
    }
    HRESULT Insert(DPoint point)
    {
        PathElement* added = m_Store.InsertElement(m_pCurrent, Kestrum::ELEMENT_LINETO, point);
        if (!added)
            return E_OUTOFMEMORY;
        // The cursor moves to the new point only after the insertion succeeded.
        m_pCurrent = added;
        return S_OK;
    }

    // Keeps the multipoint alive as long as the enumerator, which the two plain references below
    // depend on.
    Kw::ComPtr<IZNTMultiPoint> m_ipMultiPoint;
    ZNTMultiPoint& m_Owner;
    Kestrum::SimplePath& m_Store;
    // Must stay declared after m_Store: members are initialised in declaration order, and the
    // constructor reads the first element through m_Store.
    PathElement* m_pCurrent;
};

EnumeratorBlocks<256>& Blocks() noexcept
{
    // Built on first use, and the language makes that initialisation happen once even when several
    // threads arrive together.
    static EnumeratorBlocks<256> blocks;
    return blocks;
}

} // namespace

HRESULT ZNTMultiPoint::CreateEnum(IZNTMultiPointEnum** enumerator)
{
    RETURN_IF_NULL(enumerator);
    *enumerator = nullptr;
    // The cursor starts on the first point as it is now, whoever else is adding.
    const std::scoped_lock lock(Mutex());
    return Kw::Guard([&] {
        *enumerator = Kw::MakeObject<ZNTMultiPointEnum>(*this).Detach();
        return S_OK;
    });
}

std::uint32_t MultiPointEnumeratorsInStaticArea() noexcept
{
    return Blocks().InUse();
}

} // namespace ZNT
