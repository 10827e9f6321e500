// Kestrum: pools of equal-sized nodes.
//
// A THeapMngr carves nodes out of large zeroed reservations of a thm_allocator
// and hands them out from a free list, without locking and without a heap call
// per node. The pool object itself comes from TCPPAlloc and is shared by use
// count: Create gives one use, AddUse and DropUse add and drop owners, and the
// last DropUse gives every chunk back.
//
// A node is raw storage for one T; the pool neither constructs nor destroys.
#pragma once

#include "Kestrum/Memory.h"

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <new>

namespace Kestrum {

template <typename T, typename Settings = thm_allocator> class THeapMngr
{
    struct FreeNode
    {
        FreeNode* next;
    };
    struct Chunk
    {
        unsigned char* base;
        std::uint64_t reservedBytes;
        std::uint64_t nodeCount;
        std::uint64_t reserved;
    };

public:
    // sizeof(T) is a multiple of its alignment, and regions are 16-byte aligned.
    static_assert(alignof(T) <= 16, "pool nodes are at most 16-byte aligned");
    static constexpr std::size_t kNodeSize = sizeof(T) < sizeof(FreeNode) ? sizeof(FreeNode) : sizeof(T);

    // A new pool with one use, or null when the pool object cannot be had.
    static THeapMngr* Create(const Settings& settings = g_DefaultHeapSettings)
    {
        void* memory = TCPPAlloc::MyAlloc(sizeof(THeapMngr));
        return memory ? new (memory) THeapMngr(settings) : nullptr;
    }

    THeapMngr(const THeapMngr&) = delete;
    THeapMngr& operator=(const THeapMngr&) = delete;

    void AddUse() noexcept { ++m_UseCount; }
    // Drops one use; the last one releases every chunk and the pool itself.
    void DropUse() noexcept
    {
        if (--m_UseCount != 0)
            return;
        ReleaseChunks();
        this->~THeapMngr();
        TCPPAlloc::MyFree(this);
    }

    // Reserves the chunk table and a first chunk of max(nodes per reservation
    // unit, minimumNodes) nodes; later chunks hold chunkSize nodes (at least
    // minimumNodes). False leaves an unusable pool.
    bool Initialize(std::uint64_t minimumNodes, std::uint64_t chunkSize) noexcept
    {
        m_bBusy = true;
        ReleaseChunks();
        m_MinimumNodes = minimumNodes == 0 ? 1 : minimumNodes;
        m_RequestedChunkSize = chunkSize < m_MinimumNodes ? m_MinimumNodes : chunkSize;
        m_pTable = static_cast<Chunk*>(m_Settings.reserve(m_Settings.tableReservationSize, m_bAllocatorOption));
        if (!m_pTable) {
            m_bBusy = false;
            return false;
        }
        m_TableBytes = m_Settings.queryreservedsize(m_pTable);
        m_NodesPerUnit = m_Settings.reservationUnit / kNodeSize;
        const std::uint64_t first = m_NodesPerUnit > m_MinimumNodes ? m_NodesPerUnit : m_MinimumNodes;
        const bool ok = AddChunk(first);
        if (ok)
            m_FirstChunkBytes = m_pTable[0].reservedBytes;
        m_bBusy = false;
        return ok;
    }

    // A node, or null when no further chunk can be reserved.
    T* AllocateNode() noexcept
    {
        if (!m_pFree) {
            if (!m_pTable || m_bBusy)
                return nullptr;
            if (m_ChunksInUse < m_ChunkCount) {
                LinkChunk(m_pTable[m_ChunksInUse++]);
            } else if (!AddChunk(m_RequestedChunkSize)) {
                return nullptr;
            }
        }
        FreeNode* node = m_pFree;
        m_pFree = node->next;
        ++m_LiveNodes;
        return reinterpret_cast<T*>(node);
    }

    // Returns a node; a pending reset runs when the last live node comes back.
    void ReleaseNode(T* node) noexcept
    {
        auto* free = reinterpret_cast<FreeNode*>(node);
        free->next = m_pFree;
        m_pFree = free;
        --m_LiveNodes;
        if (m_bResetPending && m_LiveNodes == 0) {
            m_bResetPending = false;
            Reset(m_bKeepMemoryOnReset);
        }
    }

    // Forgets every node at once. With live nodes it only marks the reset
    // pending and answers false. keepMemory relinks every chunk into the free
    // list; otherwise the chunks stay reserved but unused until needed again.
    bool Reset(bool keepMemory) noexcept
    {
        if (m_LiveNodes != 0) {
            m_bResetPending = true;
            m_bKeepMemoryOnReset = keepMemory;
            return false;
        }
        m_pFree = nullptr;
        if (keepMemory) {
            for (std::uint64_t i = 0; i < m_ChunkCount; ++i)
                LinkChunk(m_pTable[i]);
            m_ChunksInUse = m_ChunkCount;
        } else {
            m_ChunksInUse = 0;
        }
        return true;
    }

    // Gives back the chunks that hold no live node and answers the bytes given back.
    // Without live nodes every chunk but the first goes and the first is relinked; with
    // live nodes, chunks never linked go, then every chunk whose nodes are all on the
    // free list. Fewer than two chunks: nothing.
    std::uint64_t Compact() noexcept
    {
        if (m_ChunkCount < 2 || m_bBusy)
            return 0;
        std::uint64_t given = 0;
        const auto giveBack = [&](Chunk& chunk) {
            given += chunk.reservedBytes;
            m_Settings.release(chunk.base);
        };
        if (m_LiveNodes == 0) {
            for (std::uint64_t i = 1; i < m_ChunkCount; ++i)
                giveBack(m_pTable[i]);
            m_ChunkCount = m_ChunksInUse = 1;
            m_pFree = nullptr;
            LinkChunk(m_pTable[0]);
            return given;
        }
        for (std::uint64_t i = m_ChunksInUse; i < m_ChunkCount; ++i)
            giveBack(m_pTable[i]);
        m_ChunkCount = m_ChunksInUse;

        // By address, so that a node finds its chunk by bisection; a chunk's spare word
        // counts its free nodes meanwhile.
        std::sort(m_pTable, m_pTable + m_ChunkCount, [](const Chunk& a, const Chunk& b) { return a.base < b.base; });
        for (std::uint64_t i = 0; i < m_ChunkCount; ++i)
            m_pTable[i].reserved = 0;
        for (FreeNode* node = m_pFree; node; node = node->next)
            ++ChunkOf(node).reserved;
        const auto isEmpty = [](const Chunk& chunk) { return chunk.reserved == chunk.nodeCount; };

        FreeNode** link = &m_pFree;
        while (*link) {
            if (isEmpty(ChunkOf(*link)))
                *link = (*link)->next;
            else
                link = &(*link)->next;
        }
        std::uint64_t kept = 0;
        for (std::uint64_t i = 0; i < m_ChunkCount; ++i) {
            if (isEmpty(m_pTable[i])) {
                giveBack(m_pTable[i]);
                continue;
            }
            m_pTable[i].reserved = 0;
            m_pTable[kept++] = m_pTable[i];
        }
        m_ChunkCount = m_ChunksInUse = kept;
        return given;
    }

    std::uint64_t LiveNodes() const noexcept { return m_LiveNodes; }
    std::uint64_t ChunkCount() const noexcept { return m_ChunkCount; }
    std::uint64_t ChunksInUse() const noexcept { return m_ChunksInUse; }
    std::uint64_t FirstChunkNodes() const noexcept { return m_ChunkCount ? m_pTable[0].nodeCount : 0; }
    bool IsUsable() const noexcept { return m_pTable && m_ChunkCount > 0; }

private:
    explicit THeapMngr(const Settings& settings)
        : m_Settings(settings)
    { }
    ~THeapMngr() = default;

    bool AddChunk(std::uint64_t nodes) noexcept
    {
        if ((m_ChunkCount + 1) * sizeof(Chunk) > m_TableBytes)
            return false;
        if (nodes > UINT64_MAX / kNodeSize)
            return false;
        void* region = m_Settings.reserve(nodes * kNodeSize, m_bAllocatorOption);
        if (!region)
            return false;
        Chunk& chunk = m_pTable[m_ChunkCount];
        chunk.base = static_cast<unsigned char*>(region);
        chunk.reservedBytes = m_Settings.queryreservedsize(region);
        chunk.nodeCount = nodes;
        chunk.reserved = 0;
        ++m_ChunkCount;
        ++m_ChunksInUse;
        LinkChunk(chunk);
        return true;
    }

    // The chunk that holds node; the table is sorted by address.
    Chunk& ChunkOf(const FreeNode* node) noexcept
    {
        const auto* address = reinterpret_cast<const unsigned char*>(node);
        Chunk* after = std::upper_bound(m_pTable, m_pTable + m_ChunkCount, address,
            [](const unsigned char* a, const Chunk& chunk) { return a < chunk.base; });
        return *(after - 1);
    }

    // Pushes the chunk's nodes so that the free list takes them in address order.
    void LinkChunk(const Chunk& chunk) noexcept
    {
        for (std::uint64_t i = chunk.nodeCount; i-- > 0;) {
            auto* node = reinterpret_cast<FreeNode*>(chunk.base + i * kNodeSize);
            node->next = m_pFree;
            m_pFree = node;
        }
    }

    void ReleaseChunks() noexcept
    {
        if (m_pTable) {
            for (std::uint64_t i = 0; i < m_ChunkCount; ++i)
                m_Settings.release(m_pTable[i].base);
            m_Settings.release(m_pTable);
        }
        m_pTable = nullptr;
        m_TableBytes = 0;
        m_ChunkCount = 0;
        m_ChunksInUse = 0;
        m_pFree = nullptr;
    }

    Settings m_Settings;
    std::uint64_t m_UseCount = 1;
    Chunk* m_pTable = nullptr;
    std::uint64_t m_TableBytes = 0;
    std::uint64_t m_ChunkCount = 0;
    std::uint64_t m_ChunksInUse = 0;
    FreeNode* m_pFree = nullptr;
    std::uint64_t m_FirstChunkBytes = 0;
    std::uint64_t m_NodesPerUnit = 0;
    std::uint64_t m_RequestedChunkSize = 0;
    std::uint64_t m_MinimumNodes = 1;
    std::uint64_t m_LiveNodes = 0;
    bool m_bBusy = false;
    bool m_bAllocatorOption = false;
    bool m_bResetPending = false;
    bool m_bKeepMemoryOnReset = false;
};

} // namespace Kestrum
