// The chunked payload stream of a recording (ZNTFCommand).
//
// An object that cannot say its size in advance saves into this stream, which cuts
// its bytes into chunks of at most 65535 bytes, each behind a marker (0x50000000 +
// length, ZNTFChunkLast on the final one); every chunk but the last is full, so
// chunk k starts at base + k × 65539 and a seek is arithmetic, without an index.
// Reading, the stream reassembles the chunks, can seek inside them, and answers
// S_FALSE with what was there when the payload ends first.
//
// The stream reads and writes through the recording's RecordReader or RecordWriter,
// so a payload stays inside the recording's bytes and a write failure is latched.
// Between BeginChunks and the end of the payload it serves one object at a time.
#pragma once

#include "recording/RecordReader.h"
#include "recording/RecordWriter.h"

#include <KwCore/ComObject.h>

#include <memory>

namespace ZNT::Recording {

class ZNTFCommand final : public Kw::ComObject<ZNTFCommand, IStream, Kw::Implied<ISequentialStream>>
{
public:
    ZNTFCommand();

    const WCHAR* GetClassNameW() const noexcept { return u"ZNTFCommand"; }

    // A payload about to be written or read from the present position.
    void BeginChunks(RecordWriter& writer) noexcept;
    void BeginChunks(RecordReader& reader) noexcept;
    // Writing: the final marker and the buffered bytes.
    HRESULT EndChunks() noexcept;
    // Reading: passes the rest of the payload.
    HRESULT SkipChunks() noexcept;
    // Reading: the next marker and its bytes into the chunk buffer.
    HRESULT ReadChunk() noexcept;

    // IStream
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    // Handed to the recording's raw stream (a rolled-back scope cuts it back); S_OK.
    HRESULT SetSize(ULARGE_INTEGER size) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    // The size is the logical position (the bytes written so far); reading, the bytes
    // the payload can still hold are added.
    HRESULT Stat(STATSTG* statistics, DWORD flags) override;
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    void ResetChunks() noexcept;
    // Reads one marker: its length, and whether it is the final chunk.
    HRESULT ReadMarker(std::uint32_t& length, bool& last) noexcept;
    // Copies up to count bytes of the payload to sink(bytes, n) -> HRESULT.
    template <class Sink> HRESULT Transfer(std::uint64_t count, std::uint64_t& moved, Sink sink) noexcept;

    RecordWriter* m_pWriter = nullptr;
    RecordReader* m_pReader = nullptr;
    bool m_bLastChunk = false; // the final chunk's marker was read
    bool m_bChunkLoaded = false; // the buffer holds the current chunk
    std::uint32_t m_nChunkLength = 0; // bytes in the buffer
    std::uint32_t m_nChunkOffset = 0; // read cursor in the buffer
    std::uint64_t m_nPosition = 0; // logical position in the payload
    std::uint64_t m_nPayloadBase = 0; // reader's count of the first marker
    std::unique_ptr<std::uint8_t[]> m_ChunkBuffer;
};

} // namespace ZNT::Recording
