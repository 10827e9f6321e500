// A plain in-memory IStream for tests: growable bytes with a position. It can be told
// to fail its Nth write, or to hold only so many bytes, to check that a writer reports
// every failure, and to hide its size, as a pipe does.
#pragma once

#include <KwCore/ComObject.h>
#include <ZNTComponent.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace test {

class MemoryStream final : public Kw::ComObject<MemoryStream, IStream, Kw::Implied<ISequentialStream>>
{
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes)
        : m_Bytes(std::move(bytes))
    { }

    std::vector<std::uint8_t>& Bytes() { return m_Bytes; }
    const std::vector<std::uint8_t>& Bytes() const { return m_Bytes; }
    std::size_t Position() const { return m_Position; }
    void Rewind() { m_Position = 0; }
    // Write number n (counted from 1) and every later one fail.
    void FailFromWrite(int n) { m_FailFrom = n; }
    // The stream holds at most capacity bytes: a write beyond takes what fits and answers
    // shortWrite (S_OK for a medium that tells only through the count written).
    void LimitTo(std::size_t capacity, HRESULT shortWrite = STG_E_MEDIUMFULL)
    {
        m_Capacity = capacity;
        m_ShortWrite = shortWrite;
    }
    // Stat answers E_NOTIMPL.
    void HideSize() { m_KnowsSize = false; }
    int Reads() const { return m_Reads; }

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        const std::size_t n
            = m_Position < m_Bytes.size() ? std::min<std::size_t>(count, m_Bytes.size() - m_Position) : 0;
        if (n)
            std::memcpy(buffer, m_Bytes.data() + m_Position, n);
        m_Position += n;
        ++m_Reads;
        if (read)
            *read = static_cast<ULONG>(n);
        return n == count ? S_OK : S_FALSE;
    }

    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (m_FailFrom && ++m_Writes >= m_FailFrom)
            return STG_E_MEDIUMFULL;
        const std::size_t n = std::min<std::size_t>(count, m_Capacity - std::min(m_Capacity, m_Position));
        if (m_Position + n > m_Bytes.size())
            m_Bytes.resize(m_Position + n);
        if (n)
            std::memcpy(m_Bytes.data() + m_Position, buffer, n);
        m_Position += n;
        if (written)
            *written = static_cast<ULONG>(n);
        return n == count ? S_OK : m_ShortWrite;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        const std::int64_t base = origin == STREAM_SEEK_SET ? 0
            : origin == STREAM_SEEK_CUR                     ? static_cast<std::int64_t>(m_Position)
                                                            : static_cast<std::int64_t>(m_Bytes.size());
        if (base + move.QuadPart < 0)
            return STG_E_INVALIDFUNCTION;
        m_Position = static_cast<std::size_t>(base + move.QuadPart);
        if (newPosition)
            newPosition->QuadPart = m_Position;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        m_Bytes.resize(size.QuadPart);
        return S_OK;
    }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* statistics, DWORD) override
    {
        if (!m_KnowsSize)
            return E_NOTIMPL;
        *statistics = {};
        statistics->type = STGTY_STREAM;
        statistics->cbSize.QuadPart = m_Bytes.size();
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::vector<std::uint8_t> m_Bytes;
    std::size_t m_Position = 0;
    std::size_t m_Capacity = SIZE_MAX;
    HRESULT m_ShortWrite = STG_E_MEDIUMFULL;
    bool m_KnowsSize = true;
    int m_FailFrom = 0;
    int m_Writes = 0;
    int m_Reads = 0;
};

} // namespace test
