#include "geometry/PathStructure.h"

namespace ZNT {

using Kestrum::PathElement;

namespace {

// The number of elements of a segment of each code, 0 for codes that start none.
int SegmentLength(std::uint32_t code)
{
    switch (code) {
    case Kestrum::ELEMENT_LINETO:
        return 1;
    case Kestrum::ELEMENT_BEZIERTO:
        return 3;
    case Kestrum::ELEMENT_BEZIER2TO:
        return 2;
    case Kestrum::ELEMENT_ARCTO:
        return 5;
    default:
        return 0;
    }
}

} // namespace

bool IsWellFormed(const Kestrum::SimplePath& store) noexcept
{
    bool expectStart = true;
    std::uint32_t codes = 0;
    for (const PathElement* e = store.First(); e;) {
        const std::uint32_t code = e->Code();
        codes |= code;
        if (code == Kestrum::ELEMENT_MOVETO) {
            const PathElement* next = e->Next();
            if ((e->type & ~Kestrum::ELEMENT_MARKED) != Kestrum::ELEMENT_MOVETO || !next
                || next->Code() == Kestrum::ELEMENT_MOVETO)
                return false;
            expectStart = false;
            e = next;
            continue;
        }
        const int length = SegmentLength(code);
        if (expectStart || length == 0)
            return false;
        if (code == Kestrum::ELEMENT_ARCTO && !(e->x >= 0.0 && e->x <= 1.0))
            return false;
        const PathElement* last = e;
        for (int i = 1; i < length; ++i) {
            if (last->IsClosing())
                return false;
            last = last->Next();
            if (!last || last->Code() != code)
                return false;
        }
        expectStart = last->IsClosing();
        e = last->Next();
    }
    return (store.GetFlags() & Kestrum::PathFlags::kCodes) == codes && store.AreCachedBoundsValid();
}

} // namespace ZNT
