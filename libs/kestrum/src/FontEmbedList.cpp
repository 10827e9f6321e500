/*
 * Keeps a singly linked list of strings whose nodes come from one pool shared by the whole
 * process. Initialize must succeed before Append will accept text; Clear hands back the nodes and
 * the list's use of the pool, after which Initialize may be called again. The mutex guards the
 * pool and its use count but not a list's own links, so one list must not be changed from two
 * threads at once.
 */
#include "Kestrum/FontEmbedList.h"

#include "Kestrum/Memory.h"
#include "Kestrum/NodePool.h"

#include <mutex>
#include <new>

namespace Kestrum {

struct FontEmbedList::Node
{
    Node* next = nullptr;
    String text;
};

namespace {

constexpr std::uint64_t kMinimumNodes = 100;

// One pool for every list of the process, with one use per initialised list.
struct SharedPool
{
    std::mutex mutex;
    THeapMngr<FontEmbedList::Node>* pool = nullptr;
    std::uint64_t uses = 0;
};

constinit SharedPool g_Pool{};

} // namespace

bool FontEmbedList::Initialize() noexcept
{
    if (m_bInitialized)
        return true;
    const std::lock_guard lock(g_Pool.mutex);
    if (!g_Pool.pool) {
        auto* pool = THeapMngr<Node>::Create();
        if (!pool)
            return false;
        const std::uint64_t perUnit = g_DefaultHeapSettings.reservationUnit / sizeof(Node);
        // With a 64-byte node, a unit of 65536 bytes gives chunks of 1024 nodes, while a unit of
        // 4096 would give 64 and is raised to 100.
        const std::uint64_t chunk = perUnit > kMinimumNodes ? perUnit : kMinimumNodes;
        if (!pool->Initialize(kMinimumNodes, chunk)) {
            pool->DropUse();
            return false;
        }
        g_Pool.pool = pool;
    } else {
        // The list that created the pool keeps the use that came with Create, so later lists add
        // one each and g_Pool.uses counts the same holders.
        g_Pool.pool->AddUse();
    }
    ++g_Pool.uses;
    m_bInitialized = true;
    return true;
}

bool FontEmbedList::Append(const char16_t* text, std::uint64_t length) noexcept
{
    if (!m_bInitialized || (!text && length > 0))
        return false;
    Node* node = nullptr;
    {
        const std::lock_guard lock(g_Pool.mutex);
        void* raw = g_Pool.pool->AllocateNode();
        if (!raw)
            return false;
        node = new (raw) Node();
    }
    bool copied = true;
    try {
        node->text.SetEmpty();
    } catch (const std::bad_alloc&) {
        copied = false;
    }
    copied = copied && node->text.AssignChars(text, length);
    if (!copied) {
        // The node was built by placement new, so it is destroyed by hand before its memory
        // returns to the pool. It is not linked yet, so the list stays as it was.
        node->~Node();
        const std::lock_guard lock(g_Pool.mutex);
        g_Pool.pool->ReleaseNode(node);
        return false;
    }
    if (m_pLast)
        m_pLast->next = node;
    else
        m_pFirst = node;
    m_pLast = node;
    ++m_Count;
    return true;
}

void FontEmbedList::Clear() noexcept
{
    if (!m_bInitialized)
        return;
    const std::lock_guard lock(g_Pool.mutex);
    for (Node* node = m_pFirst; node;) {
        // The link is read first because the node is gone after the next two calls.
        Node* next = node->next;
        node->~Node();
        g_Pool.pool->ReleaseNode(node);
        node = next;
    }
    m_pFirst = m_pLast = nullptr;
    m_Count = 0;
    m_bInitialized = false;
    // The pool object goes with its last use: forget it first.
    THeapMngr<Node>* pool = g_Pool.pool;
    if (--g_Pool.uses == 0)
        g_Pool.pool = nullptr;
    pool->DropUse();
}

const FontEmbedList::Node* FontEmbedList::Next(const Node* node) noexcept
{
    return node ? node->next : nullptr;
}

// Unlike Next, this needs a node that is not null.
const FontEmbedList::String& FontEmbedList::Text(const Node* node) noexcept
{
    return node->text;
}

} // namespace Kestrum
