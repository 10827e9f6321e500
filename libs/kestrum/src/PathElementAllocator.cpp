/*
 * Hands out path elements from a node pool that is created on the first Allocate. One mutex guards
 * the pool pointer and, outside the destructor, the calls made through it. Reset, Compact and
 * LiveElements treat a pool not yet created as an empty one. Release may only follow a successful
 * Allocate, since it uses the pool without creating it.
 */
#include "Kestrum/SimplePath.h"

namespace Kestrum {

PathElementAllocator::~PathElementAllocator()
{
    if (m_pPool)
        m_pPool->DropUse();
}

PathElement* PathElementAllocator::Allocate() noexcept
{
    const std::lock_guard lock(m_Mutex);
    if (!m_pPool) {
        m_pPool = THeapMngr<PathElement>::Create();
        if (!m_pPool)
            return nullptr;
        if (!m_pPool->Initialize(m_MinimumNodes, m_ChunkSize)) {
            // Clearing the pointer puts the allocator back in its initial state, so a later
            // Allocate tries again.
            m_pPool->DropUse();
            m_pPool = nullptr;
            return nullptr;
        }
    }
    return m_pPool->AllocateNode();
}

void PathElementAllocator::Release(PathElement* element) noexcept
{
    const std::lock_guard lock(m_Mutex);
    m_pPool->ReleaseNode(element);
}

bool PathElementAllocator::Reset() noexcept
{
    const std::lock_guard lock(m_Mutex);
    return !m_pPool || m_pPool->Reset(false);
}

std::uint64_t PathElementAllocator::Compact() noexcept
{
    const std::lock_guard lock(m_Mutex);
    return m_pPool ? m_pPool->Compact() : 0;
}

std::uint64_t PathElementAllocator::LiveElements() const noexcept
{
    const std::lock_guard lock(m_Mutex);
    return m_pPool ? m_pPool->LiveNodes() : 0;
}

namespace {
// Constant-initialised and never destroyed: stores with static lifetime may be
// made before any dynamic initialiser runs and give nodes back at exit.
union DefaultAllocatorHolder
{
    PathElementAllocator allocator;
    constexpr DefaultAllocatorHolder()
        : allocator(1000, 1000)
    { }
    // A union does not destroy its members by itself, so this empty body leaves the pool in place
    // at exit.
    ~DefaultAllocatorHolder() { }
};
constinit DefaultAllocatorHolder g_DefaultAllocator;
} // namespace

PathElementAllocator& PathElementAllocator::Default() noexcept
{
    return g_DefaultAllocator.allocator;
}

} // namespace Kestrum
