// The library's streams: one stream class over a shared byte store. A clone shares
// the store and has a position of its own; every call holds the store's mutex, so
// clones may be used from different threads.
#include "ByteStore.h"

#include "ZNTAPILib/FTMarshaller.h"

#include "KwCore/ComObject.h"
#include "KwCore/Status.h"

#include <ZNTStreams.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace Runtime {

namespace {

// A hint never reserves more than this at once.
constexpr std::uint64_t kLargestReservation = 64ull << 20;
// Piece size of CopyTo; it has to fit a ULONG, because Read and Write count in ULONG.
constexpr std::size_t kCopyPiece = 64 * 1024;

class Stream final : public Kw::ComObject<Stream, IZNTStream, Kw::Implied<IStream>, Kw::Implied<ISequentialStream>,
                         IZNTMemoryStreamAccess, IZNTTemporaryFileStream, ZNTFTMarshaller>
{
public:
    Stream(std::shared_ptr<ByteStore> store, std::uint64_t position)
        : m_store(std::move(store))
        , m_position(position)
    { }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        // Direct access exists only while the bytes lie in memory.
        if (riid == IID_IZNTMemoryStreamAccess && object) {
            // The lock covers only this check and is released before the base class answers the
            // query.
            std::lock_guard lock(m_store->Mutex());
            if (!m_store->InMemory()) {
                *object = nullptr;
                return E_NOINTERFACE;
            }
        }
        return ComObject::QueryInterface(riid, object);
    }

    // ---- ISequentialStream ----------------------------------------------------

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        // Cleared first, so that the count is 0 after each failure below.
        if (read)
            *read = 0;
        if (!buffer && count)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_store->Mutex());
        std::size_t got = 0;
        // ReadAt may deliver less than was asked, and the position moves by what was delivered: 30
        // bytes out of 100 move it by 30 and give S_FALSE, which is still a success code.
        RETURN_IF_FAILED(m_store->ReadAt(m_position, buffer, count, &got));
        m_position += got;
        if (read)
            *read = static_cast<ULONG>(got);
        return got == count ? S_OK : S_FALSE;
    }

    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (!buffer && count)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_store->Mutex());
        // Tested before the store is touched, so a refused write leaves the bytes and the position
        // as they were.
        if (m_store->ReadOnly())
            return STG_E_ACCESSDENIED;
        // WriteAt reports no partial count: the position moves by the whole count on success and
        // not at all on failure.
        RETURN_IF_FAILED(m_store->WriteAt(m_position, buffer, count));
        m_position += count;
        if (written)
            *written = count;
        return S_OK;
    }

    // ---- IStream ---------------------------------------------------------------

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        std::lock_guard lock(m_store->Mutex());
        // Signed, so that a negative move can be added and a target before the start shows up as a
        // negative number.
        std::int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<std::int64_t>(m_position);
            break;
        case STREAM_SEEK_END:
            base = static_cast<std::int64_t>(m_store->Size());
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        std::int64_t target = 0;
        // From position 10, a move of -20 with STREAM_SEEK_CUR gives -10 and is refused. A target
        // beyond the end is accepted and leaves the store's size alone.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)
            return STG_E_INVALIDFUNCTION; // the position stays where it was
        m_position = static_cast<std::uint64_t>(target);
        if (newPosition)
            newPosition->QuadPart = m_position;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER newSize) override
    {
        std::lock_guard lock(m_store->Mutex());
        if (m_store->ReadOnly())
            return STG_E_ACCESSDENIED;
        // No position is adjusted, neither here nor in the clones, so after shrinking the store it
        // can lie beyond the new end.
        return m_store->SetSize(newSize.QuadPart);
    }

    // Copies up to count bytes from the position into target. Like Read, it answers
    // S_FALSE when this stream ended first; a target that takes fewer bytes than it
    // was given fails with STG_E_MEDIUMFULL.
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
    {
        if (read)
            read->QuadPart = 0;
        if (written)
            written->QuadPart = 0;
        if (!target)
            return STG_E_INVALIDPOINTER;
        // An exception must not cross a COM method, so a failed allocation is turned into a result
        // here.
        std::unique_ptr<BYTE[]> piece;
        try {
            piece = std::make_unique<BYTE[]>(kCopyPiece);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        std::uint64_t left = count.QuadPart;
        // Read takes the mutex and gives it up before target->Write runs. Holding it over the
        // whole loop would take it twice when target is a clone over the same store. Other calls
        // on the store can therefore come between two pieces.
        while (left > 0) {
            // A count of 100000 is copied as 65536 and then 34464 bytes. The minimum is taken in
            // 64 bits, so a huge count can stand for everything up to the end.
            const auto want = static_cast<ULONG>(std::min<std::uint64_t>(left, kCopyPiece));
            ULONG got = 0;
            RETURN_IF_FAILED(Read(piece.get(), want, &got));
            if (read)
                read->QuadPart += got;
            // The stream ended exactly between two pieces, or had nothing left from the start;
            // target gets no empty write.
            if (got == 0)
                return S_FALSE;
            ULONG put = 0;
            RETURN_IF_FAILED(target->Write(piece.get(), got, &put));
            if (written)
                written->QuadPart += put;
            // By now read includes the whole piece and written only what target took, so the two
            // totals differ after this failure.
            if (put != got)
                return STG_E_MEDIUMFULL;
            left -= got;
            // A short piece already shows the end of the stream, which saves a further Read that
            // would deliver nothing.
            if (got < want)
                return S_FALSE;
        }
        return S_OK;
    }

    // Writes go straight to the store, so Commit has nothing left to do and Revert undoes nothing.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* statistics, DWORD flags) override
    {
        if (!statistics)
            return STG_E_INVALIDPOINTER;
        *statistics = STATSTG{};
        std::lock_guard lock(m_store->Mutex());
        statistics->type = STGTY_STREAM;
        statistics->cbSize.QuadPart = m_store->Size();
        statistics->grfMode = m_store->ReadOnly() ? 0u : 2u; // read, or read and write
        // pwcsName stays null here, as it does for a store without a file name.
        if (flags & STATFLAG_NONAME)
            return S_OK;
        const Kw::String name = m_store->FileName();
        if (name.empty())
            return S_OK;
        // The caller frees the name with CoTaskMemFree, so it has to come from CoTaskMemAlloc. The
        // extra character is the terminating null, which the memcpy takes along.
        auto* text = static_cast<OLECHAR*>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
        if (!text)
            return E_OUTOFMEMORY;
        std::memcpy(text, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
        statistics->pwcsName = text;
        return S_OK;
    }

    HRESULT Clone(IStream** clone) override
    {
        if (!clone)
            return STG_E_INVALIDPOINTER;
        *clone = nullptr;
        // Only the position needs the lock, since m_store is set in the constructor and not
        // reassigned. The clone starts at this position, and the two move independently from then
        // on.
        std::uint64_t position = 0;
        {
            std::lock_guard lock(m_store->Mutex());
            position = m_position;
        }
        return Kw::CreateObject<Stream, IStream>(clone, m_store, position);
    }

    // ---- IZNTStream ------------------------------------------------------------

    HRESULT GetDataPointer(ULONGLONG offset, ULONGLONG size, BYTE** data) override
    {
        if (!data)
            return E_POINTER;
        *data = nullptr;
        // The offset counts from the start of the store; the stream's own position is neither used
        // nor moved.
        std::lock_guard lock(m_store->Mutex());
        HRESULT hr = S_OK;
        *data = m_store->DataAt(offset, size, &hr);
        return hr;
    }

    HRESULT NotifySegmentStart() override { return S_OK; }

    // ---- IZNTMemoryStreamAccess ------------------------------------------------

    HRESULT get_DataPointer(BYTE** data) override
    {
        if (!data)
            return E_POINTER;
        *data = nullptr;
        std::lock_guard lock(m_store->Mutex());
        // QueryInterface makes the same check, but an interface pointer obtained earlier can still
        // be used later, so the state is tested again.
        if (!m_store->InMemory())
            return E_NOTIMPL;
        // An empty stream answers S_OK with a null pointer, so a caller has to look at more than
        // the result before using the data.
        if (m_store->Size() == 0)
            return S_OK;
        HRESULT hr = S_OK;
        *data = m_store->DataAt(0, 0, &hr);
        return hr;
    }

    HRESULT get_Size(ULONGLONG* size) override
    {
        if (!size)
            return E_POINTER;
        std::lock_guard lock(m_store->Mutex());
        *size = m_store->Size();
        return S_OK;
    }

    // ---- IZNTTemporaryFileStream -----------------------------------------------

    HRESULT get_FileName(BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = nullptr;
        std::lock_guard lock(m_store->Mutex());
        const Kw::String file = m_store->FileName();
        // A store without a file answers S_FALSE and a null name. Otherwise the caller owns the
        // BSTR and frees it with SysFreeString.
        if (file.empty())
            return S_FALSE;
        *name = SysAllocStringLen(file.data(), static_cast<UINT>(file.size()));
        return *name ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::shared_ptr<ByteStore> m_store;
    std::uint64_t m_position; // guarded by the store's mutex
};

// Callers have checked and cleared stream before they come here. The arguments go directly to the
// constructor of Store, so this suits stores that need no further step that can fail.
template <class Store, class... Args> HRESULT MakeStream(IStream** stream, Args&&... args)
{
    return Kw::Guard([&] {
        auto store = std::make_shared<Store>(std::forward<Args>(args)...);
        return Kw::CreateObject<Stream, IStream>(stream, std::move(store), std::uint64_t{0});
    });
}

std::size_t Reservation(std::uint64_t hint)
{
    // A hint of 1 GiB becomes 64 MiB. The cap also keeps the cast exact where size_t has 32 bits.
    return static_cast<std::size_t>(std::min(hint, kLargestReservation));
}

} // namespace

} // namespace Runtime

HRESULT CreateZNTMemoryStream(LONGLONG initialSize, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    if (initialSize < 0)
        return E_INVALIDARG;
    return Kw::Guard([&] {
        // MakeStream does not fit here, because SetSize can fail after construction and its result
        // has to reach the caller. The position starts at 0, not behind the initial bytes.
        auto store = std::make_shared<Runtime::MemoryStore>();
        RETURN_IF_FAILED(store->SetSize(static_cast<std::uint64_t>(initialSize)));
        return Kw::CreateObject<Runtime::Stream, IStream>(stream, std::move(store), std::uint64_t{0});
    });
}

HRESULT CreateZNTMemoryStreamOnMemory(BYTE* memory, ULONGLONG size, bool readOnly, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    // Null memory is accepted as long as the size is 0.
    if (!memory && size)
        return E_POINTER;
    return Runtime::MakeStream<Runtime::CallerMemoryStore>(stream, memory, size, readOnly);
}

HRESULT CreateZNTFileStream(
    const WCHAR* path, DWORD mode, LONGLONG sizeHint, LONGLONG bufferHint, IStream** stream, ULONG* detail)
{
    if (detail)
        *detail = 0;
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    if (!path)
        return E_POINTER;
    // The two hints are checked for their sign and have no further effect.
    if (sizeHint < 0 || bufferHint < 0)
        return E_INVALIDARG;
    int flags = 0;
    switch (mode) {
    case tovuZNTFileStreamModeCreate:
        // O_TRUNC empties a file that already exists; a missing one is created.
        flags = O_RDWR | O_CREAT | O_TRUNC;
        break;
    case tovuZNTFileStreamModeRead:
        flags = O_RDONLY;
        break;
    default:
        return E_INVALIDARG;
    }
    return Kw::Guard([&] {
        const Kw::String name(Kw::ViewOf(path));
        // O_CLOEXEC keeps the descriptor from passing into programs that this process executes.
        const int descriptor = open(Kw::ToUtf8(name).c_str(), flags | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            // Copied at once, because later calls may overwrite errno.
            const int error = errno;
            if (detail)
                *detail = static_cast<ULONG>(error);
            return HRESULT_FROM_ERRNO(error);
        }
        auto store = std::make_shared<Runtime::FileStore>(descriptor, mode == tovuZNTFileStreamModeRead, name);
        return Kw::CreateObject<Runtime::Stream, IStream>(stream, std::move(store), std::uint64_t{0});
    });
}

HRESULT CreateTemporaryZNTStream(
    ULONGLONG sizeHint, LONGLONG growthHint, LONGLONG limitHint, IStream** stream, bool* inMemory, ULONG* detail)
{
    if (detail)
        *detail = 0;
    if (inMemory)
        *inMemory = false;
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    // growthHint and limitHint only have to be non-negative. The bytes go to a MemoryStore
    // whatever the hints say, so inMemory becomes true on success and detail stays 0.
    if (growthHint < 0 || limitHint < 0)
        return E_INVALIDARG;
    const HRESULT hr = Runtime::MakeStream<Runtime::MemoryStore>(stream, Runtime::Reservation(sizeHint));
    if (SUCCEEDED(hr) && inMemory)
        *inMemory = true;
    return hr;
}

HRESULT CreateCachingZNTStream(ULONGLONG initialCapacity, ULONGLONG memoryLimit, ULONGLONG growthStep, IStream** stream)
{
    (void)growthStep; // the memory grows geometrically, which is never slower than a fixed step
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    // Only the first reservation is capped; memoryLimit reaches the store unchanged.
    return Runtime::MakeStream<Runtime::CachingStore>(stream, Runtime::Reservation(initialCapacity), memoryLimit);
}
