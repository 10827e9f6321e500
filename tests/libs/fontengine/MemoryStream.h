// A growable in-memory IStream for the tests of this folder.
#pragma once

#include <KwCore/ComObject.h>
#include <ZNTComponent.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Reads, writes and seeks share one cursor over a single byte vector, so a caller that writes and
// then wants its bytes back has to seek first. A stream built from bytes starts at their
// beginning.
class MemoryStream final : public Kw::ComObject<MemoryStream, IStream>
{
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<char> bytes)
        : m_Bytes(std::move(bytes))
    { }
    HRESULT Read(void* data, ULONG size, ULONG* read) override
    {
        // A cursor at or past the end gives 0 instead of letting the unsigned subtraction wrap.
        // With 10 bytes and the cursor at 8, a request for 5 copies 2 and answers S_FALSE.
        const std::size_t n
            = m_Position < m_Bytes.size() ? std::min<std::size_t>(size, m_Bytes.size() - m_Position) : 0;
        if (n)
            std::memcpy(data, m_Bytes.data() + m_Position, n);
        m_Position += n;
        if (read)
            *read = static_cast<ULONG>(n);
        return n == size ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* data, ULONG size, ULONG* written) override
    {
        // The cursor may stand past the end after a seek, and resize fills the gap with zeros: 4
        // bytes, cursor at 6, a write of 2 gives 8 bytes.
        if (m_Position + size > m_Bytes.size())
            m_Bytes.resize(m_Position + size);
        if (size)
            std::memcpy(m_Bytes.data() + m_Position, data, size);
        m_Position += size;
        if (written)
            *written = size;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        const std::int64_t base = origin == 0 ? 0
            : origin == 1                     ? static_cast<std::int64_t>(m_Position)
                                              : static_cast<std::int64_t>(m_Bytes.size());
        const std::int64_t target = base + move.QuadPart;
        // Refused before the cursor changes, so a failed seek leaves the stream where it was.
        if (target < 0)
            return E_INVALIDARG;
        m_Position = static_cast<std::size_t>(target);
        if (position)
            position->QuadPart = m_Position;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    std::vector<char> m_Bytes;
    std::size_t m_Position = 0;
};
