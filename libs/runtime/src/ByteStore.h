// Where a stream's bytes live. A store is shared by a stream and its clones; each
// stream keeps its own position. Every call on a store is made under its mutex.
#pragma once

#include "KwCore/Locks.h"
#include "KwCore/Strings.h"

#include <ZNTBase.h>

#include <memory>
#include <vector>

namespace Runtime {

class ByteStore
{
public:
    virtual ~ByteStore() = default;

    // Up to count bytes from offset; *got is less at the end.
    virtual HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t* got) = 0;
    // All count bytes at offset, growing the store (a gap reads as zeros).
    virtual HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) = 0;
    virtual HRESULT SetSize(std::uint64_t size) = 0;
    virtual std::uint64_t Size() const = 0;

    // Memory for [offset, offset + size), growing the store to reach it; null with
    // *status set where the bytes are not in memory or cannot be had.
    virtual BYTE* DataAt(std::uint64_t offset, std::uint64_t size, HRESULT* status) = 0;
    virtual bool InMemory() const = 0;
    virtual bool ReadOnly() const { return false; }
    // The file's path, empty for memory and unlinked files.
    virtual Kw::String FileName() const { return {}; }

    Thread::mutex& Mutex() noexcept { return m_mutex; }

private:
    Thread::mutex m_mutex;
};

// Growable memory, zero-filled where it grows.
class MemoryStore final : public ByteStore
{
public:
    MemoryStore() = default;
    explicit MemoryStore(std::size_t reserve) { m_bytes.reserve(reserve); }

    HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t* got) override;
    HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) override;
    HRESULT SetSize(std::uint64_t size) override;
    std::uint64_t Size() const override { return m_bytes.size(); }
    BYTE* DataAt(std::uint64_t offset, std::uint64_t size, HRESULT* status) override;
    bool InMemory() const override { return true; }

    std::vector<BYTE>& Bytes() noexcept { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

// The caller's memory: size fixed at its capacity, optionally read-only.
class CallerMemoryStore final : public ByteStore
{
public:
    CallerMemoryStore(BYTE* memory, std::uint64_t size, bool readOnly)
        : m_memory(memory)
        , m_capacity(size)
        , m_size(size)
        , m_readOnly(readOnly)
    { }

    HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t* got) override;
    HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) override;
    HRESULT SetSize(std::uint64_t size) override;
    std::uint64_t Size() const override { return m_size; }
    BYTE* DataAt(std::uint64_t offset, std::uint64_t size, HRESULT* status) override;
    bool InMemory() const override { return true; }
    bool ReadOnly() const override { return m_readOnly; }

private:
    BYTE* m_memory;
    std::uint64_t m_capacity;
    std::uint64_t m_size;
    bool m_readOnly;
};

// A file, read and written at explicit offsets (pread, pwrite), so clones never
// disturb each other's position.
class FileStore final : public ByteStore
{
public:
    // Takes over the descriptor.
    FileStore(int descriptor, bool readOnly, Kw::String name)
        : m_descriptor(descriptor)
        , m_readOnly(readOnly)
        , m_name(std::move(name))
    { }
    ~FileStore() override;

    HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t* got) override;
    HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) override;
    HRESULT SetSize(std::uint64_t size) override;
    std::uint64_t Size() const override;
    BYTE* DataAt(std::uint64_t offset, std::uint64_t size, HRESULT* status) override;
    bool InMemory() const override { return false; }
    bool ReadOnly() const override { return m_readOnly; }
    Kw::String FileName() const override { return m_name; }

private:
    int m_descriptor;
    bool m_readOnly;
    Kw::String m_name;
};

// Memory up to a limit, then an unlinked temporary file.
class CachingStore final : public ByteStore
{
public:
    CachingStore(std::size_t initialCapacity, std::uint64_t memoryLimit);

    HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t* got) override;
    HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) override;
    HRESULT SetSize(std::uint64_t size) override;
    std::uint64_t Size() const override;
    BYTE* DataAt(std::uint64_t offset, std::uint64_t size, HRESULT* status) override;
    bool InMemory() const override { return !m_file; }

private:
    // Moves the bytes to the file once the store would pass its limit.
    HRESULT SpillIfNeeded(std::uint64_t newSize);
    ByteStore& Current() noexcept { return m_file ? static_cast<ByteStore&>(*m_file) : m_memory; }
    const ByteStore& Current() const noexcept { return m_file ? static_cast<const ByteStore&>(*m_file) : m_memory; }

    MemoryStore m_memory;
    std::unique_ptr<FileStore> m_file;
    std::uint64_t m_limit;
};

// An unlinked temporary file opened for reading and writing; -1 and errno on failure.
int OpenAnonymousFile() noexcept;

} // namespace Runtime
