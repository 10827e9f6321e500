// The recorded stream's bytes, written and read against hand-made byte sequences,
// and a table of damaged streams that each end promptly with their status.
#include "MemoryStream.h"
#include "recording/RecordReader.h"
#include "recording/RecordWriter.h"

#include <KwCore/ComPtr.h>
#include <ZNTErrors.h>
#include <ZNTStreams.h>

#include <gtest/gtest.h>

#include <bit>
#include <initializer_list>

namespace {

using namespace ZNT::Recording;
using Bytes = std::vector<std::uint8_t>;

// Checks RecordWriter and RecordReader at the level of single bytes, without a canvas. Most tests
// build a byte sequence by hand with the Append helpers, wrap it in a memory stream through
// StreamOf and let a reader go over it, then look at the status, the values and how many bytes are
// left. That last number shows whether the reader stopped exactly where the item ends, on which
// the reading of all later items depends. Numbers are stored with the lowest byte first.
Kw::ComPtr<test::MemoryStream> StreamOf(Bytes bytes)
{
    return Kw::ComPtr<test::MemoryStream>::Adopt(new test::MemoryStream(std::move(bytes)));
}

void Append(Bytes& bytes, std::initializer_list<std::uint8_t> more)
{
    bytes.insert(bytes.end(), more);
}

// Shifting instead of copying memory gives the same bytes on any machine: 10 becomes 0A 00 00 00.
void AppendU32(Bytes& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Works on the bit pattern of the value, as the stream holds it unrounded: 1.0 is
// 0x3FF0000000000000 and becomes six zero bytes, F0 and 3F.
void AppendDouble(Bytes& bytes, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

TEST(RecordStream, HeadersHaveTheirStoredLengths)
{
    auto stream = StreamOf({});
    RecordWriter writer(stream.Get());
    writer.WriteRecordHeader(ZNTF_EndOfStream, 0);
    writer.WriteRecordHeader(ZNTF_DrawPath, 2, Kestrum::DRect{1, 2, 3, 4});
    writer.WriteArgString(nullptr);
    ASSERT_EQ(writer.Status(), S_OK);

    Bytes expected = {0x00, 0x0C, 0, 0, 0, 0, 0, 0x03, 0x03, 0x01, 0, 0, 0, 0x20, 0, 0, 0};
    for (double value : {1.0, 2.0, 3.0, 4.0})
        AppendDouble(expected, value);
    Append(expected, {0x02, 0x10, 0x00, 0, 0, 0, 0});
    EXPECT_EQ(stream->Bytes(), expected);

    // The writer left the stream at its end. The same bytes are now read back from the start, so
    // both directions are held to one sequence.
    stream->Seek({}, STREAM_SEEK_SET, nullptr);
    RecordReader reader(stream.Get());
    Opcode opcode{};
    // The count, the rectangle and later the string start with wrong values on purpose, so a
    // reader that leaves them untouched is found out.
    std::uint8_t count = 9;
    Kestrum::DRect bounds{0, 0, 1, 1};
    ASSERT_EQ(reader.ReadRecordHeader(opcode, count, bounds), S_OK);
    EXPECT_EQ(opcode, ZNTF_EndOfStream);
    EXPECT_EQ(count, 0);
    // The first header was written without bounds, and the reader reports that by a marker in
    // xmin. It is compared as bits because the exact pattern counts, not the numeric value.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(bounds.xmin), kEmptyMarker);
    ASSERT_EQ(reader.ReadRecordHeader(opcode, count, bounds), S_OK);
    EXPECT_EQ(opcode, ZNTF_DrawPath);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(bounds.xmin, 1.0);
    EXPECT_EQ(bounds.ymax, 4.0);
    std::u16string text = u"x";
    EXPECT_EQ(reader.ReadArgString(text), S_OK);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(reader.BytesLeft(), 0u);
}

TEST(RecordStream, UnknownExtensionsAreSkippedByTheirLength)
{
    Bytes bytes = {0x03, 0x09, 0x08, 0, 0, 0};
    AppendU32(bytes, 10);
    bytes.resize(bytes.size() + 10, 0xEE);
    Append(bytes, {0x00, 0xAA});
    auto stream = StreamOf(bytes);
    RecordReader reader(stream.Get());
    Opcode opcode{};
    std::uint8_t count = 0;
    Kestrum::DRect bounds;
    ASSERT_EQ(reader.ReadRecordHeader(opcode, count, bounds), S_OK);
    EXPECT_EQ(opcode, (Opcode{ZNTFGroupDraw, 9}));
    EXPECT_EQ(count, 0);
    // After the length of 10 come ten filler bytes and two more. One byte left means that the
    // reader passed the filler, took one further byte for the count and stopped there.
    EXPECT_EQ(reader.BytesLeft(), 1u);
}

TEST(RecordStream, SkipsMoveByTheStoredSizes)
{
    const struct
    {
        Bytes argument;
        // Written as a sum of its parts: two bytes of tag, four for a count where there is one,
        // then the data. Three elements of two bytes give 2 + 4 + 6 = 12.
        std::uint64_t length;
    } cases[] = {
        {{0x00, 0x35}, 2 + 48},
        {{0x00, 0x23}, 2 + 16},
        {{0x00, 0x01}, 2 + 1},
        {{0x10, 0x00, 3, 0, 0, 0}, 2 + 4 + 6},
        {{0x10, 0x05, 2, 0, 0, 0}, 2 + 4 + 16},
        {{0x02, 0x06}, 2 + 2},
        {{0x14, 0x06, 5, 0, 0, 0}, 2 + 4 + 5},
        {{0x00, 0x00}, 2},
    };
    for (const auto& c : cases) {
        Bytes bytes = c.argument;
        // Padding well beyond the longest case of 50 bytes. A skip that goes too far still
        // succeeds and is then caught by the wrong length, not hidden behind a stream error.
        bytes.resize(64, 0x5A);
        auto stream = StreamOf(bytes);
        RecordReader reader(stream.Get());
        EXPECT_EQ(reader.SkipArguments(1), S_OK) << int(c.argument[0]) << ' ' << int(c.argument[1]);
        EXPECT_EQ(64 - reader.BytesLeft(), c.length) << int(c.argument[0]) << ' ' << int(c.argument[1]);
    }
}

TEST(RecordStream, ChunkedPayloadsReassemble)
{
    // A cached path in two chunks: 65535 bytes, then 3 more in the final chunk.
    Bytes bytes = {0x01, 0x06};
    AppendU32(bytes, ZNTFChunkMarker | ZNTFChunkMaxSize);
    bytes.resize(bytes.size() + ZNTFChunkMaxSize, 0x11);
    AppendU32(bytes, ZNTFChunkMarker | ZNTFChunkLast | 3);
    Append(bytes, {1, 2, 3});
    auto stream = StreamOf(bytes);
    RecordReader reader(stream.Get());
    ObjectArgument object;
    ASSERT_EQ(reader.ReadObject(ZNTFObjectTypePath, object), S_OK);
    // The chunks must be joined without their markers: 65535 + 3 = 65538 bytes, the last of them
    // the 3 that ends the second chunk.
    ASSERT_EQ(object.payload.size(), ZNTFChunkMaxSize + 3u);
    EXPECT_EQ(object.payload.back(), 3);
    EXPECT_EQ(reader.BytesLeft(), 0u);
}

TEST(RecordStream, VersionsAboveTheWritersAreRefused)
{
    const struct
    {
        Bytes head;
        HRESULT expected;
    } cases[] = {
        {{'Z', 'N', 'T', 'F', 1, 4}, S_OK},
        {{'Z', 'N', 'T', 'F', 1, 0}, S_OK},
        {{'Z', 'N', 'T', 'F', 0, 9}, S_OK},
        {{'Z', 'N', 'T', 'F', 1, 5}, ZNT_E_INVALID_RECORDED_FILE},
        {{'Z', 'N', 'T', 'F', 2, 0}, ZNT_E_INVALID_RECORDED_FILE},
        {{'Z', 'N', 'T', 'G', 1, 4}, ZNT_E_INVALID_RECORDED_FILE},
        {{'Z', 'N', 'T', 'F', 1}, ZNT_E_INVALID_STREAM_DATA},
    };
    for (const auto& c : cases) {
        auto stream = StreamOf(c.head);
        RecordReader reader(stream.Get());
        StreamVersion version;
        EXPECT_EQ(reader.ReadSignature(version), c.expected) << int(c.head[4]) << '.' << int(c.head.back());
    }
}

// Damaged arguments: each must fail with its status, having read no further than
// the stream holds and allocated nothing beyond it.
TEST(RecordStream, DamagedArgumentsFailPromptly)
{
    // Builds depth levels of seven bytes, each announcing one more inside it, and the innermost is
    // missing. A reader without a depth limit would run into the end of the stream and report
    // invalid data, so E_UNEXPECTED shows that the limit of the nesting stopped it first.
    auto nested = [](int depth) {
        Bytes bytes;
        for (int i = 0; i < depth; ++i)
            Append(bytes, {0xD4, 0x02, 0, 0, 0, 0, 1}); // uncached brush, type code, one nested
        return bytes;
    };
    // Puts only 16 bytes behind the marker. A marker that claims 4 bytes can thus fail only for
    // its own bits, while one that claims 0xFFFF fails for the missing data.
    auto chunk = [](std::uint32_t marker) {
        Bytes bytes = {0x01, 0x06};
        AppendU32(bytes, marker);
        bytes.resize(bytes.size() + 16, 0);
        return bytes;
    };
    Bytes hugeReferences = {0x74, 0x01, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const struct
    {
        const char* name;
        Bytes bytes;
        HRESULT expected;
    } cases[] = {
        {"array count beyond the stream", {0x10, 0x05, 0xFF, 0xFF, 0xFF, 0xFF}, ZNT_E_INVALID_STREAM_DATA},
        {"sized payload beyond the stream", {0x14, 0x06, 0xFF, 0xFF, 0xFF, 0x7F, 0}, ZNT_E_INVALID_STREAM_DATA},
        {"truncated matrix", {0x00, 0x35, 0, 0, 0}, ZNT_E_INVALID_STREAM_DATA},
        {"unknown element nibble", {0x00, 0x06}, E_UNEXPECTED},
        {"unknown shape nibble", {0x10, 0x43, 0, 0, 0, 0}, E_UNEXPECTED},
        {"unknown object kind", {0x05, 0x06}, E_UNEXPECTED},
        {"chunked object without its chunks", {0x04, 0x06}, ZNT_E_INVALID_STREAM_DATA},
        {"marker bits 17-23 set", chunk(ZNTFChunkMarker | ZNTFChunkLast | 0x00020000 | 4), E_UNEXPECTED},
        {"short non-final chunk", chunk(ZNTFChunkMarker | 4), E_UNEXPECTED},
        {"foreign marker byte", chunk(0x51010004), E_UNEXPECTED},
        {"chunk beyond the stream", chunk(ZNTFChunkMarker | ZNTFChunkLast | 0xFFFF), ZNT_E_INVALID_STREAM_DATA},
        {"reference list of 2^32 - 1", hugeReferences, ZNT_E_INVALID_STREAM_DATA},
        {"nesting 33 deep", nested(33), E_UNEXPECTED},
        {"nesting 100000 deep", nested(100000), E_UNEXPECTED},
    };
    for (const auto& c : cases) {
        auto stream = StreamOf(c.bytes);
        RecordReader reader(stream.Get());
        EXPECT_EQ(reader.SkipArguments(1), c.expected) << c.name;
    }
}

TEST(RecordStream, TheStoredLengthBoundsReading)
{
    // A payload that the stream holds but that reaches past the recording's own end.
    Bytes bytes = {0x14, 0x06, 8, 0, 0, 0};
    bytes.resize(bytes.size() + 8, 0x33);
    auto stream = StreamOf(bytes);
    // The item takes 14 bytes, six before the payload and eight of payload, but the reader may use
    // only 10. The stream itself could deliver them all, so the refusal comes from the limit.
    RecordReader bounded(stream.Get(), 10);
    EXPECT_EQ(bounded.SkipArguments(1), ZNT_E_INVALID_STREAM_DATA);

    stream->Seek({}, STREAM_SEEK_SET, nullptr);
    RecordReader whole(stream.Get(), bytes.size());
    EXPECT_EQ(whole.SkipArguments(1), S_OK);
}

TEST(RecordStream, AWrongTagSkipsTheArgumentAndFails)
{
    Bytes bytes = {0x00, 0x05};
    AppendDouble(bytes, 2.5);
    Append(bytes, {0x00, 0x03, 7, 0, 0, 0});
    auto stream = StreamOf(bytes);
    RecordReader reader(stream.Get());
    std::uint32_t value = 0;
    // The first argument is a double, so reading it as an integer fails. The reader still moves
    // past its ten bytes, and the next call finds the 7: a wrong type does not spoil what follows,
    // unlike a failure in the writer.
    EXPECT_EQ(reader.ReadArgUInt32(value), E_UNEXPECTED);
    EXPECT_EQ(reader.ReadArgUInt32(value), S_OK);
    EXPECT_EQ(value, 7u);
}

TEST(RecordStream, TheWriterLatchesItsFirstFailure)
{
    auto stream = StreamOf({});
    stream->FailFromWrite(2);
    RecordWriter writer(stream.Get());
    writer.WriteArgUInt32(1);
    writer.WriteArgUInt32(2);
    writer.WriteArgUInt32(3);
    // The calls go on after the failing write and are not checked one by one. The caller asks for
    // the status once at the end, so a later write must not clear it.
    EXPECT_TRUE(FAILED(writer.Status()));
}

} // namespace

TEST(RecordStream, AViewHoldsTheNextBytesAndTheReaderPassesThem)
{
    // A library stream lends its memory; the test's stream has no direct access and is copied.
    const Bytes payload = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes bytes = payload;
    AppendU32(bytes, 0xC0FFEE);
    Kw::ComPtr<IStream> library;
    ASSERT_EQ(CreateZNTMemoryStream(0, library.Put()), S_OK);
    ASSERT_EQ(KwStreamWriteBytes(library.Get(), bytes.data(), bytes.size()), S_OK);
    const struct
    {
        const char* name;
        Kw::ComPtr<IStream> stream;
    } cases[] = {{"memory access", library}, {"copied", Kw::ComPtr<IStream>(StreamOf(bytes).Get())}};
    for (const auto& c : cases) {
        // The first limit allows all 13 bytes, the second only 8, one short of the payload of 9,
        // so the same request must succeed once and fail once on either kind of stream.
        for (std::uint64_t limit : {bytes.size(), payload.size() - 1}) {
            // Both limits share one stream, which stands at its end after being filled or wherever
            // the previous reader left it.
            c.stream->Seek({}, STREAM_SEEK_SET, nullptr);
            RecordReader reader(c.stream.Get(), limit);
            Kw::ComPtr<IStream> view;
            if (limit < payload.size()) {
                EXPECT_EQ(reader.ReadView(payload.size(), view.Put()), ZNT_E_INVALID_STREAM_DATA) << c.name;
                continue;
            }
            ASSERT_EQ(reader.ReadView(payload.size(), view.Put()), S_OK) << c.name;
            // One byte larger than the payload: a view that ran on into the following number would
            // deliver ten bytes and differ from the expected nine.
            Bytes seen(payload.size() + 1);
            ULONG read = 0;
            view->Read(seen.data(), static_cast<ULONG>(seen.size()), &read);
            seen.resize(read);
            EXPECT_EQ(seen, payload) << c.name;
            // Reading through the view must not move the reader, and the reader must already stand
            // behind the viewed bytes. The number stored there comes out right only if both hold.
            std::uint32_t next = 0;
            EXPECT_EQ(reader.Read(next), S_OK) << c.name;
            EXPECT_EQ(next, 0xC0FFEEu) << c.name;
        }
    }
}
