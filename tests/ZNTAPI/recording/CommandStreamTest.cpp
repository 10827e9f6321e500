// The chunked payload stream: the markers a payload of each size is written with,
// and reading, seeking and copying inside the chunks.
#include "recording/CommandStream.h"
#include "MemoryStream.h"

#include <KwCore/ComPtr.h>
#include <ZNTErrors.h>

#include <gtest/gtest.h>

#include <numeric>

namespace {

using namespace ZNT::Recording;
using Bytes = std::vector<std::uint8_t>;
using Kw::ComPtr;

// The bytes 0, 1, 2, ... 250, 0, 1, ...: a byte tells its position.
Bytes Pattern(std::size_t count)
{
    Bytes bytes(count);
    // The period 251 does not divide a full chunk of 65535 bytes (24 remain), so the same offset
    // in neighbouring chunks holds different bytes and a mix-up shows.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

// A payload written through the stream in pieces of at most piece bytes.
Bytes Chunked(const Bytes& payload, std::size_t piece)
{
    auto stream = Kw::MakeObject<test::MemoryStream>();
    RecordWriter writer(stream.Get());
    auto command = Kw::MakeObject<ZNTFCommand>();
    command->BeginChunks(writer);
    // An empty payload never calls Write, so its single marker comes from the chunk calls alone. A
    // piece of 0 would loop forever.
    for (std::size_t done = 0; done < payload.size();) {
        const auto now = static_cast<ULONG>(std::min(piece, payload.size() - done));
        ULONG written = 0;
        EXPECT_EQ(command->Write(payload.data() + done, now, &written), S_OK);
        EXPECT_EQ(written, now);
        done += now;
    }
    // Asked before the chunks are ended: the size counts payload bytes only, without markers.
    STATSTG stat{};
    EXPECT_EQ(command->Stat(&stat, 0), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, payload.size());
    // Whether a chunk is the last is known only here, so the bytes are complete only after this
    // call.
    EXPECT_EQ(command->EndChunks(), S_OK);
    return stream->Bytes();
}

// Markers are little-endian: the bytes 0A 00 01 50 give 0x5001000A. An offset too near the end
// makes at() throw instead of reading outside the buffer.
std::uint32_t MarkerAt(const Bytes& bytes, std::size_t offset)
{
    std::uint32_t marker = 0;
    for (int i = 3; i >= 0; --i)
        marker = marker << 8 | bytes.at(offset + i);
    return marker;
}

TEST(CommandStream, PayloadsGetTheirMarkers)
{
    // A marker has 0x50 in its top byte, bit 16 set on the last chunk and the chunk's length in
    // the low 16 bits. A chunk holds at most 65535 bytes, so 65536 splits into 65535 + 1 with the
    // second marker at 4 + 65535 = 65539.
    const struct
    {
        std::size_t size;
        std::vector<std::pair<std::size_t, std::uint32_t>> markers; // offset, marker
    } cases[] = {
        {0, {{0, 0x50010000}}},
        {10, {{0, 0x5001000A}}},
        {65535, {{0, 0x5001FFFF}}},
        {65536, {{0, 0x5000FFFF}, {65539, 0x50010001}}},
        {131071, {{0, 0x5000FFFF}, {65539, 0x5000FFFF}, {131078, 0x50010001}}},
    };
    for (const auto& c : cases) {
        const Bytes payload = Pattern(c.size);
        // Pieces of 7 fill a chunk over many writes and straddle its end, since 65535 = 7 x 9362 +
        // 1; 70000 is more than one chunk holds, so a single write has to be split.
        for (const std::size_t piece : {std::size_t{7}, std::size_t{70000}}) {
            const Bytes bytes = Chunked(payload, piece);
            EXPECT_EQ(bytes.size(), c.size + 4 * c.markers.size()) << c.size;
            Bytes data;
            for (std::size_t k = 0; k < c.markers.size(); ++k) {
                const auto [offset, marker] = c.markers[k];
                EXPECT_EQ(MarkerAt(bytes, offset), marker) << c.size << " chunk " << k;
                // A chunk's data runs up to the next marker, or to the end of the stream for the
                // last one.
                const std::size_t end = k + 1 < c.markers.size() ? c.markers[k + 1].first : bytes.size();
                data.insert(data.end(), bytes.begin() + offset + 4, bytes.begin() + end);
            }
            EXPECT_EQ(data, payload) << c.size;
        }
    }
}

struct Reading
{
    // The reader is built on this stream, and members are initialised in the order of declaration,
    // so the stream has to stay first.
    ComPtr<test::MemoryStream> stream;
    RecordReader reader;
    ComPtr<ZNTFCommand> command = Kw::MakeObject<ZNTFCommand>();

    explicit Reading(const Bytes& bytes)
        : stream(Kw::MakeObject<test::MemoryStream>(bytes))
        , reader(stream.Get())
    {
        command->BeginChunks(reader);
    }

    Bytes Read(ULONG count, HRESULT expected)
    {
        Bytes read(count);
        ULONG got = 0;
        EXPECT_EQ(command->Read(read.data(), count, &got), expected);
        // Cut to what was delivered, so a short read shows in the length of the result.
        read.resize(got);
        return read;
    }
};

TEST(CommandStream, ReadsStopAtThePayloadsEnd)
{
    const Bytes payload = Pattern(10);
    Bytes bytes = Chunked(payload, 10);
    bytes.insert(bytes.end(), {0xAA, 0xBB}); // what follows the payload stays unread
    Reading r(bytes);
    EXPECT_EQ(r.Read(20, S_FALSE), payload);
    EXPECT_EQ(r.Read(1, S_FALSE), Bytes{});
    EXPECT_EQ(r.reader.BytesLeft(), 2u);
    // The payload is used up already, so skipping succeeds and moves nothing.
    EXPECT_EQ(r.command->SkipChunks(), S_OK);
    EXPECT_EQ(r.reader.BytesLeft(), 2u);
}

TEST(CommandStream, SeeksInsideAndAcrossChunks)
{
    // Exactly two full chunks, with the border at 65535; the first read of 70000 ends 4465 bytes
    // into the second.
    const Bytes payload = Pattern(131070);
    Reading r(Chunked(payload, 65535));
    const Bytes first = r.Read(70000, S_OK);
    EXPECT_EQ(first, Bytes(payload.begin(), payload.begin() + 70000));

    // The position is checked after failed seeks as well as after successful ones.
    auto seek = [&](LONGLONG to, DWORD origin, HRESULT expected, std::uint64_t position) {
        LARGE_INTEGER move{};
        move.QuadPart = to;
        ULARGE_INTEGER reached{};
        EXPECT_EQ(r.command->Seek(move, origin, &reached), expected) << to;
        EXPECT_EQ(reached.QuadPart, position) << to;
    };
    seek(100, STREAM_SEEK_SET, S_OK, 100); // back to chunk 0
    EXPECT_EQ(r.Read(3, S_OK), (Bytes{payload[100], payload[101], payload[102]}));
    seek(65534, STREAM_SEEK_SET, S_OK, 65534); // forward across nothing but one chunk's end
    // One byte from each side of the border.
    EXPECT_EQ(r.Read(2, S_OK), (Bytes{payload[65534], payload[65535]}));
    // The read ended at 65536, so this steps back over the border into the first chunk.
    seek(-10, STREAM_SEEK_CUR, S_OK, 65526);
    EXPECT_EQ(r.Read(1, S_OK), Bytes{payload[65526]});
    // The very end is a valid position, though nothing can be read there.
    seek(131070, STREAM_SEEK_SET, S_OK, 131070);
    EXPECT_EQ(r.Read(1, S_FALSE), Bytes{});
    seek(0, STREAM_SEEK_SET, S_OK, 0);
    // One past the end fails, yet the position reported is the end, not the 0 set just before.
    seek(131071, STREAM_SEEK_SET, E_INVALIDARG, 131070);
    seek(-1, STREAM_SEEK_SET, E_INVALIDARG, 131070);
    EXPECT_EQ(r.command->Seek({}, STREAM_SEEK_END, nullptr), E_NOTIMPL);
    ComPtr<IStream> clone;
    EXPECT_EQ(r.command->Clone(clone.Put()), E_NOTIMPL);
    EXPECT_EQ(r.command->Commit(0), E_NOTIMPL);

    // CopyTo moves the rest of the payload.
    seek(131000, STREAM_SEEK_SET, S_OK, 131000);
    auto target = Kw::MakeObject<test::MemoryStream>();
    ULARGE_INTEGER count{}, read{}, written{};
    // More than the 131070 - 131000 = 70 bytes left, hence S_FALSE and both counts at 70.
    count.QuadPart = 1000;
    EXPECT_EQ(r.command->CopyTo(target.Get(), count, &read, &written), S_FALSE);
    EXPECT_EQ(read.QuadPart, 70u);
    EXPECT_EQ(written.QuadPart, 70u);
    EXPECT_EQ(target->Bytes(), Bytes(payload.end() - 70, payload.end()));
}

TEST(CommandStream, DamagedChunksFail)
{
    // The length of the filler is given apart from the marker, so the two can contradict each
    // other.
    auto chunk = [](std::uint32_t marker, std::size_t length) {
        Bytes bytes;
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(marker >> (8 * i)));
        bytes.resize(bytes.size() + length, 0x11);
        return bytes;
    };
    // A sound marker for these four bytes would be 0x50010004. Markers that break the format give
    // E_UNEXPECTED; a stream ending before its marker or its promised data does gives
    // ZNT_E_INVALID_STREAM_DATA, as with 0x50010010, which announces 16 bytes where 4 follow.
    const struct
    {
        const char* name;
        Bytes bytes;
        HRESULT expected;
    } cases[] = {
        {"foreign marker byte", chunk(0x51010004, 4), E_UNEXPECTED},
        {"bits 17-23 set", chunk(0x50030004, 4), E_UNEXPECTED},
        {"short chunk that is not the last", chunk(0x50000004, 4), E_UNEXPECTED},
        {"chunk longer than the stream", chunk(0x50010010, 4), ZNT_E_INVALID_STREAM_DATA},
        {"no marker at all", {0x00, 0x50}, ZNT_E_INVALID_STREAM_DATA},
    };
    for (const auto& c : cases) {
        Reading read(c.bytes);
        Bytes buffer(8);
        ULONG got = 0;
        EXPECT_EQ(read.command->Read(buffer.data(), 8, &got), c.expected) << c.name;
        // A fresh reader, because the failed Read may have moved the first one; skipping has to
        // find the damage by itself.
        Reading skip(c.bytes);
        EXPECT_EQ(skip.command->SkipChunks(), c.expected) << c.name;
    }
}

} // namespace
