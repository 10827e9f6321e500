// A plain in-memory IStream for tests: growable bytes with a position; its clones share
// the bytes and keep a position of their own. It counts its writes and can be told to
// fail its Nth write (and every later one, or that one alone), or to hold only so many
// bytes, to check that a writer reports every failure, and to hide its size, as a pipe
// does.
#pragma once

#include <KwCore/ComObject.h>
#include <ZNTComponent.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test {

class MemoryStream final : public Kw::ComObject<MemoryStream, IStream, Kw::Implied<ISequentialStream>>
{
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes)
        : m_Bytes(std::make_shared<std::vector<std::uint8_t>>(std::move(bytes)))
    { }

    std::vector<std::uint8_t>& Bytes() { return *m_Bytes; }
    const std::vector<std::uint8_t>& Bytes() const { return *m_Bytes; }
    std::size_t Position() const { return m_Position; }
    void Rewind() { m_Position = 0; }
    // Write number n (counted from 1) and every later one fail.
    void FailFromWrite(int n) { m_FailFrom = n; }
    // Write number n alone fails; the writes after it succeed again.
    void FailOnlyWrite(int n)
    {
        m_FailFrom = n;
        m_FailOnce = true;
    }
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
    // Writes asked for so far, failed ones included.
    int Writes() const { return m_Writes; }

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        const std::vector<std::uint8_t>& bytes = *m_Bytes;
        const std::size_t n = m_Position < bytes.size() ? std::min<std::size_t>(count, bytes.size() - m_Position) : 0;
        if (n)
            std::memcpy(buffer, bytes.data() + m_Position, n);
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
        ++m_Writes;
        if (m_FailFrom && (m_FailOnce ? m_Writes == m_FailFrom : m_Writes >= m_FailFrom))
            return STG_E_MEDIUMFULL;
        std::vector<std::uint8_t>& bytes = *m_Bytes;
        const std::size_t n = std::min<std::size_t>(count, m_Capacity - std::min(m_Capacity, m_Position));
        if (m_Position + n > bytes.size())
            bytes.resize(m_Position + n);
        if (n)
            std::memcpy(bytes.data() + m_Position, buffer, n);
        m_Position += n;
        if (written)
            *written = static_cast<ULONG>(n);
        return n == count ? S_OK : m_ShortWrite;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        const std::int64_t base = origin == STREAM_SEEK_SET ? 0
            : origin == STREAM_SEEK_CUR                     ? static_cast<std::int64_t>(m_Position)
                                                            : static_cast<std::int64_t>(m_Bytes->size());
        if (base + move.QuadPart < 0)
            return STG_E_INVALIDFUNCTION;
        m_Position = static_cast<std::size_t>(base + move.QuadPart);
        if (newPosition)
            newPosition->QuadPart = m_Position;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        m_Bytes->resize(size.QuadPart);
        return S_OK;
    }
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
    {
        const std::vector<std::uint8_t>& bytes = *m_Bytes;
        const std::size_t n = m_Position < bytes.size()
            ? static_cast<std::size_t>(std::min<ULONGLONG>(count.QuadPart, bytes.size() - m_Position))
            : 0;
        ULONG done = 0;
        const HRESULT hr = n ? target->Write(bytes.data() + m_Position, static_cast<ULONG>(n), &done) : S_OK;
        m_Position += done;
        if (read)
            read->QuadPart = done;
        if (written)
            written->QuadPart = done;
        return hr;
    }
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
        statistics->cbSize.QuadPart = m_Bytes->size();
        return S_OK;
    }
    HRESULT Clone(IStream** clone) override
    {
        auto copy = Kw::MakeObject<MemoryStream>();
        copy->m_Bytes = m_Bytes;
        copy->m_Position = m_Position;
        copy->m_Capacity = m_Capacity;
        copy->m_ShortWrite = m_ShortWrite;
        copy->m_KnowsSize = m_KnowsSize;
        *clone = copy.Detach();
        return S_OK;
    }

private:
    std::shared_ptr<std::vector<std::uint8_t>> m_Bytes = std::make_shared<std::vector<std::uint8_t>>();
    std::size_t m_Position = 0;
    std::size_t m_Capacity = SIZE_MAX;
    HRESULT m_ShortWrite = STG_E_MEDIUMFULL;
    bool m_KnowsSize = true;
    int m_FailFrom = 0;
    bool m_FailOnce = false;
    int m_Writes = 0;
    int m_Reads = 0;
};

// Runs write on a sound stream, where it must succeed and write, and then once for each
// write it made with a stream that fails that write: from it on, and it alone. Returns
// the runs that reported success all the same ("3", "3 alone"); "sound run failed" when
// the first did.
inline std::vector<std::string> SuccessesDespiteFailedWrites(const std::function<HRESULT(MemoryStream&)>& write)
{
    auto sound = Kw::MakeObject<MemoryStream>();
    if (FAILED(write(*sound)) || sound->Writes() == 0)
        return {"sound run failed"};
    std::vector<std::string> successes;
    for (int n = 1; n <= sound->Writes(); ++n) {
        for (const bool alone : {false, true}) {
            auto failing = Kw::MakeObject<MemoryStream>();
            if (alone)
                failing->FailOnlyWrite(n);
            else
                failing->FailFromWrite(n);
            if (SUCCEEDED(write(*failing)))
                successes.push_back(std::to_string(n) + (alone ? " alone" : ""));
        }
    }
    return successes;
}

} // namespace test
