/*
 * Carries a command's payload through a recording as a run of chunks, behind the methods of a
 * stream. One chunk buffer and one position serve both directions, and BeginChunks sets either a
 * reader or a writer and clears the other. Write sends the buffer out when it is full and more
 * bytes follow; EndChunks must come last to write the final chunk. Reading goes through Transfer,
 * which loads chunks as needed for Read, CopyTo and forward seeks, while a backward seek may
 * rewind the reader.
 */
#include "recording/CommandStream.h"

#include <algorithm>
#include <cstring>

namespace ZNT::Recording {

namespace {

// Bytes of one full chunk in the raw stream: marker and data.
constexpr std::uint64_t kChunkStride = 4 + ZNTFChunkMaxSize;

} // namespace

ZNTFCommand::ZNTFCommand()
    : m_ChunkBuffer(new std::uint8_t[ZNTFChunkMaxSize])
{ }

// The reader, the writer and the payload's start stay as they are, because Seek calls this in the
// middle of a payload.
void ZNTFCommand::ResetChunks() noexcept
{
    m_bLastChunk = false;
    m_bChunkLoaded = false;
    m_nChunkLength = 0;
    m_nChunkOffset = 0;
    m_nPosition = 0;
}

void ZNTFCommand::BeginChunks(RecordWriter& writer) noexcept
{
    ResetChunks();
    m_pWriter = &writer;
    m_pReader = nullptr;
}

void ZNTFCommand::BeginChunks(RecordReader& reader) noexcept
{
    ResetChunks();
    m_pReader = &reader;
    m_pWriter = nullptr;
    // Seek counts from here when it rewinds to the start of a chunk.
    m_nPayloadBase = reader.Consumed();
}

HRESULT ZNTFCommand::EndChunks() noexcept
{
    if (!m_pWriter)
        return E_UNEXPECTED;
    // Written even when the buffer is empty: a payload of no bytes is one final chunk of length 0,
    // and one of exactly 65535 bytes is a single full chunk marked final.
    m_pWriter->Write(ZNTFChunkMarker | ZNTFChunkLast | m_nChunkLength);
    m_pWriter->WriteBytes(m_ChunkBuffer.get(), m_nChunkLength);
    m_nChunkLength = 0;
    return m_pWriter->Status();
}

HRESULT ZNTFCommand::ReadMarker(std::uint32_t& length, bool& last) noexcept
{
    std::uint32_t marker = 0;
    RETURN_IF_FAILED(m_pReader->Read(marker));
    // The length is the low 16 bits; the only other bits allowed are the marker byte
    // and the final-chunk bit, and only the final chunk may be short.
    if ((marker & ~(ZNTFChunkLast | ZNTFChunkMaxSize)) != ZNTFChunkMarker)
        return E_UNEXPECTED;
    last = marker & ZNTFChunkLast;
    length = marker & ZNTFChunkMaxSize;
    if (!last && length != ZNTFChunkMaxSize)
        return E_UNEXPECTED;
    return S_OK;
}

HRESULT ZNTFCommand::ReadChunk() noexcept
{
    if (!m_pReader)
        return E_UNEXPECTED;
    std::uint32_t length = 0;
    bool last = false;
    // Cleared first, so that after a failed read a half-filled buffer cannot pass for a chunk.
    m_bChunkLoaded = false;
    RETURN_IF_FAILED(ReadMarker(length, last));
    RETURN_IF_FAILED(m_pReader->ReadBytes(m_ChunkBuffer.get(), length));
    m_bLastChunk = last;
    m_bChunkLoaded = true;
    m_nChunkLength = length;
    m_nChunkOffset = 0;
    return S_OK;
}

HRESULT ZNTFCommand::SkipChunks() noexcept
{
    if (!m_pReader)
        return E_UNEXPECTED;
    // The rest of a loaded chunk needs no skipping, since the reader is already past it.
    while (!m_bLastChunk) {
        std::uint32_t length = 0;
        bool last = false;
        RETURN_IF_FAILED(ReadMarker(length, last));
        RETURN_IF_FAILED(m_pReader->Skip(length));
        m_bLastChunk = last;
        m_bChunkLoaded = false;
    }
    return S_OK;
}

// Hands up to count bytes to sink in pieces that each lie within one chunk: 70000 bytes from the
// start of a longer payload arrive as 65535 and then 4465. S_FALSE means that the payload ended
// first. On failure too, moved counts just what sink accepted, and a refused piece stays unread in
// the buffer.
template <class Sink> HRESULT ZNTFCommand::Transfer(std::uint64_t count, std::uint64_t& moved, Sink sink) noexcept
{
    moved = 0;
    if (!m_pReader)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    while (moved < count) {
        if (m_bChunkLoaded && m_nChunkOffset < m_nChunkLength) {
            const auto now
                = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_nChunkLength - m_nChunkOffset, count - moved));
            hr = sink(m_ChunkBuffer.get() + m_nChunkOffset, now);
            if (FAILED(hr))
                break;
            m_nChunkOffset += now;
            moved += now;
            continue;
        }
        if (m_bLastChunk) {
            hr = S_FALSE;
            break;
        }
        hr = ReadChunk();
        if (FAILED(hr))
            break;
    }
    m_nPosition += moved;
    return hr;
}

HRESULT ZNTFCommand::Read(void* buffer, ULONG count, ULONG* read)
{
    if (read)
        *read = 0;
    if (!buffer)
        return E_POINTER;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t moved = 0;
    const HRESULT hr = Transfer(count, moved, [&](const std::uint8_t* bytes, std::uint32_t n) {
        std::memcpy(out, bytes, n);
        out += n;
        return S_OK;
    });
    if (read)
        *read = static_cast<ULONG>(moved);
    return hr;
}

HRESULT ZNTFCommand::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (written)
        *written = 0;
    if (!buffer)
        return E_POINTER;
    if (!m_pWriter)
        return E_UNEXPECTED;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    ULONG taken = 0;
    while (taken < count) {
        // A full buffer goes out only when more bytes follow: the final chunk is
        // written by EndChunks, full or not.
        if (m_nChunkLength == ZNTFChunkMaxSize) {
            m_pWriter->Write(ZNTFChunkMarker | ZNTFChunkMaxSize);
            m_pWriter->WriteBytes(m_ChunkBuffer.get(), ZNTFChunkMaxSize);
            m_nChunkLength = 0;
            if (FAILED(m_pWriter->Status()))
                break;
        }
        const ULONG now = std::min<ULONG>(ZNTFChunkMaxSize - m_nChunkLength, count - taken);
        std::memcpy(m_ChunkBuffer.get() + m_nChunkLength, in + taken, now);
        m_nChunkLength += now;
        taken += now;
    }
    // Counts the bytes taken into the buffer, which may not have reached the writer yet.
    m_nPosition += taken;
    if (written)
        *written = taken;
    return m_pWriter->Status();
}

HRESULT ZNTFCommand::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    auto answer = [&](HRESULT hr) {
        if (newPosition)
            newPosition->QuadPart = m_nPosition;
        return hr;
    };
    if (origin == STREAM_SEEK_END)
        return E_NOTIMPL;
    if (origin != STREAM_SEEK_SET && origin != STREAM_SEEK_CUR)
        return E_INVALIDARG;
    // A writer cannot move; it only tells its position, for a move of 0 from the current one.
    if (!m_pReader)
        return answer(m_pWriter && origin == STREAM_SEEK_CUR && move.QuadPart == 0 ? S_OK : E_NOTIMPL);
    const std::int64_t base = origin == STREAM_SEEK_SET ? 0 : static_cast<std::int64_t>(m_nPosition);
    if (move.QuadPart < 0 ? base < -move.QuadPart : move.QuadPart > INT64_MAX - base)
        return answer(E_INVALIDARG);
    const auto target = static_cast<std::uint64_t>(base + move.QuadPart);
    if (target == m_nPosition)
        return answer(S_OK);
    if (target < m_nPosition) {
        const std::uint64_t chunkStart = m_nPosition - m_nChunkOffset;
        if (m_bChunkLoaded && target >= chunkStart) {
            m_nChunkOffset = static_cast<std::uint32_t>(target - chunkStart);
            m_nPosition = target;
            return answer(S_OK);
        }
        // Every chunk before the last is full: chunk c starts at base + c × 65539.
        const std::uint64_t chunk = target / ZNTFChunkMaxSize;
        // For target 70000, chunk is 1: the reader goes to 65539 bytes past the payload's start,
        // the position becomes 65535 and the offset in the chunk 4465. The position is set before
        // ReadChunk, so a failed read reports the chunk's start.
        RETURN_IF_FAILED(answer(m_pReader->Rewind(m_nPayloadBase + chunk * kChunkStride)));
        ResetChunks();
        m_nPosition = chunk * ZNTFChunkMaxSize;
        if (const HRESULT hr = ReadChunk(); FAILED(hr))
            return answer(hr == E_UNEXPECTED ? hr : E_FAIL);
        const std::uint64_t offset = target - m_nPosition;
        if (offset > m_nChunkLength) {
            m_nChunkOffset = m_nChunkLength;
            m_nPosition += m_nChunkLength;
            return answer(E_INVALIDARG);
        }
        m_nChunkOffset = static_cast<std::uint32_t>(offset);
        m_nPosition = target;
        return answer(S_OK);
    }
    // Moving forward reads the bytes and drops them. When the payload runs out, the position stays
    // at its end and the answer is E_INVALIDARG.
    std::uint64_t moved = 0;
    const HRESULT hr = Transfer(target - m_nPosition, moved, [](const std::uint8_t*, std::uint32_t) { return S_OK; });
    if (hr == S_FALSE)
        return answer(E_INVALIDARG);
    return answer(FAILED(hr) ? E_FAIL : S_OK);
}

HRESULT ZNTFCommand::SetSize(ULARGE_INTEGER size)
{
    if (m_pWriter)
        m_pWriter->Stream()->SetSize(size);
    return S_OK;
}

HRESULT ZNTFCommand::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written)
{
    if (read)
        read->QuadPart = 0;
    if (written)
        written->QuadPart = 0;
    if (!target)
        return E_POINTER;
    // Holds a reference to the target until the copy ends.
    const Kw::ComPtr<IStream> held(target);
    std::uint64_t moved = 0;
    const HRESULT hr = Transfer(count.QuadPart, moved,
        [&](const std::uint8_t* bytes, std::uint32_t n) { return KwStreamWriteBytes(target, bytes, n); });
    if (read)
        read->QuadPart = moved;
    if (written)
        written->QuadPart = moved;
    return hr;
}

HRESULT ZNTFCommand::Stat(STATSTG* statistics, DWORD)
{
    if (!statistics)
        return E_POINTER;
    *statistics = STATSTG{};
    statistics->type = STGTY_STREAM;
    // While writing, this is the number of bytes taken so far. While reading, the sum is exact
    // once the final chunk is loaded: position 100 with 900 bytes left in the buffer gives 1000.
    // Before that it can be too large, as the bytes left also include the markers of later chunks.
    statistics->cbSize.QuadPart = m_nPosition;
    // Reading, the payload's end is not known before its last chunk: the bytes the
    // recording still holds bound it, so that a loader checks its counts against them.
    if (m_pReader) {
        if (m_bChunkLoaded)
            statistics->cbSize.QuadPart += m_nChunkLength - m_nChunkOffset;
        if (!m_bLastChunk)
            statistics->cbSize.QuadPart += m_pReader->BytesLeft();
    }
    return S_OK;
}

} // namespace ZNT::Recording
