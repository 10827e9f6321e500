/*
 * Keeps stream bytes in one of four places: a growable vector, a caller's fixed block, a file, or
 * a vector that moves to a temporary file once a limit would be passed. Reads at or past the end
 * succeed with a short or zero count, while writes check that offset plus count does not overflow
 * before they touch any bytes. The caching store forwards its work to whichever of its two inner
 * stores is current, and its move to the file is one way. Nothing here takes the store's mutex, so
 * the caller must already hold it.
 */
#include "ByteStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace Runtime {

namespace {

// Size 10, offset 8 and count 5 give 2. The test for an offset at or past the end has to come
// first, because size - offset is unsigned and would wrap to a huge count.
std::size_t Available(std::uint64_t size, std::uint64_t offset, std::size_t count)
{
    if (offset >= size)
        return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
}

// Sets *end only when offset + count fits in 64 bits. The test subtracts from the maximum because
// adding first would wrap: the largest offset with count 1 compares max > max - 1 and is refused.
bool EndFits(std::uint64_t offset, std::uint64_t count, std::uint64_t* end)
{
    if (offset > std::numeric_limits<std::uint64_t>::max() - count)
        return false;
    *end = offset + count;
    return true;
}

} // namespace

// ---- MemoryStore -------------------------------------------------------------

HRESULT MemoryStore::ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t* got)
{
    *got = Available(m_bytes.size(), offset, count);
    if (*got)
        std::memcpy(buffer, m_bytes.data() + offset, *got);
    return S_OK;
}

HRESULT MemoryStore::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count)
{
    std::uint64_t end = 0;
    // Bounding end by max_size keeps resize from throwing length_error, which the handler below
    // does not catch.
    if (!EndFits(offset, count, &end) || end > m_bytes.max_size())
        return STG_E_MEDIUMFULL;
    try {
        // A write inside the current size must skip resize, which would cut off the bytes after
        // end.
        if (end > m_bytes.size())
            m_bytes.resize(static_cast<std::size_t>(end));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // An empty write may come with a null buffer, which memcpy does not accept even for zero
    // bytes.
    if (count)
        std::memcpy(m_bytes.data() + offset, buffer, count);
    return S_OK;
}

HRESULT MemoryStore::SetSize(std::uint64_t size)
{
    if (size > m_bytes.max_size())
        return STG_E_MEDIUMFULL;
    try {
        m_bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Grows the vector when the range passes its end and never shrinks it. The result points into the
// vector, so a later call that grows the store can move the bytes and leave the pointer dangling.
BYTE* MemoryStore::DataAt(std::uint64_t offset, std::uint64_t size, HRESULT* status)
{
    std::uint64_t end = 0;
    if (!EndFits(offset, size, &end)) {
        *status = STG_E_MEDIUMFULL;
        return nullptr;
    }
    if (end > m_bytes.size()) {
        *status = SetSize(end);
        if (FAILED(*status))
            return nullptr;
    }
    *status = S_OK;
    return m_bytes.data() + offset;
}

// ---- CallerMemoryStore -------------------------------------------------------

HRESULT CallerMemoryStore::ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t* got)
{
    *got = Available(m_size, offset, count);
    if (*got)
        std::memcpy(buffer, m_memory + offset, *got);
    return S_OK;
}

// The limit is m_capacity, not m_size: after SetSize has shrunk the store, a write may grow it
// again up to the full block.
HRESULT CallerMemoryStore::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count)
{
    if (m_readOnly)
        return STG_E_ACCESSDENIED;
    std::uint64_t end = 0;
    if (!EndFits(offset, count, &end) || end > m_capacity)
        return STG_E_MEDIUMFULL;
    // The block can still hold old bytes past m_size, so the gap is cleared to read as zeros. With
    // m_size 4, offset 10 and count 2, bytes 4 to 9 are zeroed and the size becomes 12.
    if (offset > m_size)
        std::memset(m_memory + m_size, 0, static_cast<std::size_t>(offset - m_size));
    if (count)
        std::memcpy(m_memory + offset, buffer, count);
    m_size = std::max(m_size, end);
    return S_OK;
}

HRESULT CallerMemoryStore::SetSize(std::uint64_t size)
{
    if (m_readOnly)
        return STG_E_ACCESSDENIED;
    if (size > m_capacity)
        return STG_E_MEDIUMFULL;
    if (size > m_size)
        std::memset(m_memory + m_size, 0, static_cast<std::size_t>(size - m_size));
    m_size = size;
    return S_OK;
}

BYTE* CallerMemoryStore::DataAt(std::uint64_t offset, std::uint64_t size, HRESULT* status)
{
    std::uint64_t end = 0;
    // A read-only block cannot grow, so its range must end within the current size. That also
    // keeps read-only stores away from the SetSize call below, whose result is not looked at.
    if (!EndFits(offset, size, &end) || end > (m_readOnly ? m_size : m_capacity)) {
        *status = STG_E_MEDIUMFULL;
        return nullptr;
    }
    if (end > m_size)
        SetSize(end);
    *status = S_OK;
    return m_memory + offset;
}

// ---- FileStore ---------------------------------------------------------------

FileStore::~FileStore()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
}

// pread may return fewer bytes than asked, so the loop goes on until count is reached or a zero
// result marks the end of the file. After an error *got still tells how many bytes arrived before
// it.
HRESULT FileStore::ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t* got)
{
    *got = 0;
    auto* target = static_cast<unsigned char*>(buffer);
    while (*got < count) {
        const ssize_t n = pread(m_descriptor, target + *got, count - *got, static_cast<off_t>(offset + *got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return HRESULT_FROM_ERRNO(errno);
        }
        if (n == 0)
            break;
        *got += static_cast<std::size_t>(n);
    }
    return S_OK;
}

HRESULT FileStore::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count)
{
    if (m_readOnly)
        return STG_E_ACCESSDENIED;
    std::uint64_t end = 0;
    // File offsets are signed, so an end above the largest off_t would turn negative in the cast
    // below.
    if (!EndFits(offset, count, &end) || end > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return STG_E_MEDIUMFULL;
    std::size_t done = 0;
    auto* source = static_cast<const unsigned char*>(buffer);
    while (done < count) {
        // A short write continues from done. If a later pass fails, the bytes written so far stay
        // in the file.
        const ssize_t n = pwrite(m_descriptor, source + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == ENOSPC ? STG_E_MEDIUMFULL : HRESULT_FROM_ERRNO(errno);
        }
        // No progress without an error is reported as a full medium; continuing could loop
        // forever.
        if (n == 0)
            return STG_E_MEDIUMFULL;
        done += static_cast<std::size_t>(n);
    }
    return S_OK;
}

HRESULT FileStore::SetSize(std::uint64_t size)
{
    if (m_readOnly)
        return STG_E_ACCESSDENIED;
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return STG_E_MEDIUMFULL;
    // ftruncate also extends a file, and the added range reads as zeros.
    return ftruncate(m_descriptor, static_cast<off_t>(size)) == 0 ? S_OK : HRESULT_FROM_ERRNO(errno);
}

// A failed fstat is indistinguishable from an empty file, as both give 0.
std::uint64_t FileStore::Size() const
{
    struct stat status
    { };
    return fstat(m_descriptor, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

BYTE* FileStore::DataAt(std::uint64_t, std::uint64_t, HRESULT* status)
{
    *status = E_NOTIMPL;
    return nullptr;
}

// Uses TMPDIR, or /tmp when that is unset or empty. Both routes yield a file without a name, so
// its space is freed when the descriptor closes, even if the process dies.
int OpenAnonymousFile() noexcept
{
    const char* folder = std::getenv("TMPDIR");
    std::string base = folder && *folder ? folder : "/tmp";
#ifdef O_TMPFILE
    // Fails where the file system does not support nameless files; the named route below then
    // takes over.
    const int descriptor = open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0)
        return descriptor;
#endif
    try {
        std::string pattern = base + "/zntapi-XXXXXX";
        // mkostemp replaces the X characters in place, so pattern holds the real name that unlink
        // needs.
        const int named = mkostemp(pattern.data(), O_CLOEXEC);
        if (named >= 0)
            unlink(pattern.c_str());
        return named;
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
}

// ---- CachingStore ------------------------------------------------------------

CachingStore::CachingStore(std::size_t initialCapacity, std::uint64_t memoryLimit)
    : m_memory(static_cast<std::size_t>(std::min<std::uint64_t>(initialCapacity, memoryLimit)))
    , m_limit(memoryLimit)
{ }

// Does nothing once the file exists or while newSize is within the limit; a size equal to the
// limit stays in memory. Shrinking later does not bring the bytes back.
HRESULT CachingStore::SpillIfNeeded(std::uint64_t newSize)
{
    if (m_file || newSize <= m_limit)
        return S_OK;
    const int descriptor = OpenAnonymousFile();
    if (descriptor < 0)
        return HRESULT_FROM_ERRNO(errno);
    auto file = std::make_unique<FileStore>(descriptor, false, Kw::String());
    auto& bytes = m_memory.Bytes();
    // The copy is finished before m_file is set. If it fails, the new file is closed and the store
    // goes on from its intact memory.
    if (const HRESULT hr = file->WriteAt(0, bytes.data(), bytes.size()); FAILED(hr))
        return hr;
    m_file = std::move(file);
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<BYTE>().swap(bytes);
    return S_OK;
}

HRESULT CachingStore::ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t* got)
{
    return Current().ReadAt(offset, buffer, count, got);
}

HRESULT CachingStore::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count)
{
    std::uint64_t end = 0;
    if (!EndFits(offset, count, &end))
        return STG_E_MEDIUMFULL;
    try {
        // The spill must come before Current() is asked, since it changes which store that
        // returns.
        if (const HRESULT hr = SpillIfNeeded(end); FAILED(hr))
            return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return Current().WriteAt(offset, buffer, count);
}

HRESULT CachingStore::SetSize(std::uint64_t size)
{
    try {
        if (const HRESULT hr = SpillIfNeeded(size); FAILED(hr))
            return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return Current().SetSize(size);
}

std::uint64_t CachingStore::Size() const
{
    return Current().Size();
}

BYTE* CachingStore::DataAt(std::uint64_t offset, std::uint64_t size, HRESULT* status)
{
    std::uint64_t end = 0;
    // An overflowing range falls through to the inner store, which reports its own status. Once
    // the bytes are in the file, the inner call gives E_NOTIMPL too.
    if (!m_file && EndFits(offset, size, &end) && end > m_limit) {
        *status = E_NOTIMPL; // growing there would move the bytes out of memory
        return nullptr;
    }
    return Current().DataAt(offset, size, status);
}

} // namespace Runtime
