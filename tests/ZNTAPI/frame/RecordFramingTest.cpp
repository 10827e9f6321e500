// The record framing as bytes: every header kind against its stored layout, the
// checks a reader makes, and a class identifier in its stream form.
#include "frame/RecordFraming.h"

#include <KwCore/ComPtr.h>
#include <KwCore/Status.h>
#include <ZNTStreams.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian bytes as the stored format lays them out, built by hand.
struct Layout
{
    // Some tests resize or copy this directly, to append zeros or filler that would be tedious to
    // spell out through Raw.
    Bytes bytes;
    // Each appender returns the same object, so a record reads as one chain in field order and
    // ends in `.bytes`, which is copied before the temporary goes away.
    Layout& Raw(std::initializer_list<std::uint8_t> raw)
    {
        bytes.insert(bytes.end(), raw);
        return *this;
    }
    // Shifting out the lowest byte first gives the stored order whatever the host's own byte order
    // is: 0x1234 with size 8 becomes 34 12 and six zeros. A size above 8 would shift by more than
    // the value's width.
    Layout& U(std::uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    Layout& U64(std::uint64_t value) { return U(value, 8); }
    Layout& U32(std::uint32_t value) { return U(value, 4); }
    // The marker and type take 8 bytes in front of the header's own fields: Tag(4) is FF FF FF 00
    // 04 00 00 00.
    Layout& Tag(std::uint32_t type) { return Raw({0xFF, 0xFF, 0xFF, 0x00}).U32(type); }
};

// The checks are EXPECT and not ASSERT because the function returns a value, and a failing ASSERT
// can only leave a void function.
Kw::ComPtr<IStream> StreamOf(const Bytes& bytes)
{
    Kw::ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    ULONG written = 0;
    if (!bytes.empty()) {
        EXPECT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    }
    // Writing leaves the position behind the last byte, so without this seek a reader would start
    // at the end and find nothing.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Runs one write against an empty stream and returns all the stream then holds. The length comes
// from the stream and not from the header under test, so a byte too many or too few shows up in
// the comparison.
Bytes Written(const std::function<HRESULT(Kw::StreamWriter&)>& write)
{
    Kw::ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    Kw::StreamWriter writer(stream.Get());
    EXPECT_EQ(write(writer), S_OK);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    Bytes bytes(stat.cbSize.QuadPart);
    // The writer shares the stream's position, which now stands at the end; reading back needs it
    // at zero.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return bytes;
}

// The bits of IEEE 754 doubles, written out so that the expected bytes don't depend on any
// conversion. 2.5 is 1.25 x 2^1: exponent field 0x400, then a fraction of 0.25, which is the hex
// digit 4. 4.0 is 1 x 2^2, so the exponent field is 0x401 and the fraction zero.
constexpr std::uint64_t kMinusOne = 0xBFF0000000000000; // -1.0
constexpr std::uint64_t kTwoAndHalf = 0x4004000000000000; // 2.5
constexpr std::uint64_t kFour = 0x4010000000000000; // 4.0

} // namespace

// The size field counts itself but not the tag. For a path that is 8 (size) + 8 (count) + 32
// (bounds) + 4 (flags) + 8 (open figures) + 1 (polyline) = 61; a header without fields says 8.
TEST(RecordFraming, HeadersWriteTheirStoredLayout)
{
    ZNTF_PathHeader path;
    path.count = 3;
    // Four different edges, so that two of them written in the wrong order change the bytes.
    path.bounds = {0.0, -1.0, 2.5, 4.0};
    path.pathFlags = 0x20;
    path.openFigures = 1;
    path.polyline = true;

    ZNTF_MultiPointHeader2 points;
    points.pointCount = 2;
    points.bounds = {0.0, -1.0, 2.5, 4.0};
    // The two bits together are the 3 that ends the expected multipoint record, in the four bytes
    // that take its size from 48 to 52.
    points.awareness = ZNTF_MultiPointHeader2::kHasZ | ZNTF_MultiPointHeader2::kHasM;

    ZNTF_ImageHeader image;
    image.dataSize = 0x1234;
    image.flags = 5;
    image.typeName = {u'P', u'N', u'G'};

    ZNTF_ColorMapHeader colorMap;
    colorMap.colorCount = 7;

    ZNTF_MultiPathHeader multiPath;
    multiPath.memberCount = 4;
    multiPath.bounds = {0.0, -1.0, 2.5, 4.0};

    ZNTF_BlobUndefSizeClose close;
    close.contentLength = 3;

    Layout imageLayout;
    // The type name fills a fixed field of sixteen two-byte units: three letters here and thirteen
    // zeros from the loop, 32 bytes in all. With 8 for the size, 8 for the data size and 1 for the
    // flags that makes 49.
    imageLayout.U64(49).U64(0x1234).Raw({5}).Raw({'P', 0, 'N', 0, 'G', 0});
    for (int i = 0; i < 13; ++i)
        imageLayout.Raw({0, 0});

    // The rows capture the headers above by reference, so those must stay unchanged until the loop
    // below has run.
    const struct
    {
        const char* what;
        std::function<HRESULT(Kw::StreamWriter&)> write;
        Bytes expected;
    } cases[] = {
        {"path", [&](Kw::StreamWriter& w) { return path.Write(w); },
            Layout().U64(61).U64(3).U64(0).U64(kMinusOne).U64(kTwoAndHalf).U64(kFour).U32(0x20).U64(1).Raw({1}).bytes},
        {"multipath", [&](Kw::StreamWriter& w) { return multiPath.Write(w); },
            Layout().U64(48).U64(4).U64(0).U64(kMinusOne).U64(kTwoAndHalf).U64(kFour).bytes},
        {"multipoint, tagged", [&](Kw::StreamWriter& w) { return points.WriteTagged(w); },
            Layout().Tag(14).U64(52).U64(2).U64(0).U64(kMinusOne).U64(kTwoAndHalf).U64(kFour).U32(3).bytes},
        {"blob of 2 bytes, tagged", [](Kw::StreamWriter& w) { return ZNTF_Blob(2).WriteTagged(w); },
            Layout().Raw({0xFF, 0xFF, 0xFF, 0x00, 0x04, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0, 0}).bytes},
        {"absent member, tagged", [](Kw::StreamWriter& w) { return ZNTF_NULL().WriteTagged(w); },
            Layout().Tag(5).U64(8).bytes},
        {"image", [&](Kw::StreamWriter& w) { return image.Write(w); }, imageLayout.bytes},
        {"colour map", [&](Kw::StreamWriter& w) { return colorMap.Write(w); }, Layout().U64(12).U32(7).bytes},
        {"font", [](Kw::StreamWriter& w) { return ZNTF_FontHeader().Write(w); }, Layout().U64(8).bytes},
        {"paragraph format", [](Kw::StreamWriter& w) { return ZNTF_ParagraphFormatHeader().Write(w); },
            Layout().U64(8).bytes},
        {"formatted text", [](Kw::StreamWriter& w) { return ZNTF_FormattedTextHeader().Write(w); },
            Layout().U64(8).bytes},
        {"open, tagged", [](Kw::StreamWriter& w) { return ZNTF_BlobUndefSizeOpen().WriteTagged(w); },
            Layout().Tag(12).U64(8).bytes},
        {"close: length before size", [&](Kw::StreamWriter& w) { return close.WriteTagged(w); },
            Layout().Tag(13).U64(3).U64(8).bytes},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Written(c.write), c.expected) << c.what;
}

// The first three groups come out reversed, dc819651 as 51 96 81 DC, while the last eight bytes
// keep their printed order. No tag or size field surrounds the identifier.
TEST(RecordFraming, ClassIdentifierStreamForm)
{
    // The name-based identifier of "ZNTPath" (UUID version 5, dc819651-4a36-5003-9993-06ef31654636)
    // in its stream form: u32, u16, u16 little-endian, then eight bytes as they are.
    const Bytes expected{
        0x51, 0x96, 0x81, 0xDC, 0x36, 0x4A, 0x03, 0x50, 0x99, 0x93, 0x06, 0xEF, 0x31, 0x65, 0x46, 0x36};
    EXPECT_EQ(Written([](Kw::StreamWriter& w) { return w.WriteGuid(CLSID_ZNTPath); }), expected);
}

// A size is a lower bound: a path header is read with 61 and with 161 but refused with 60. The
// larger size passes although the stream holds only 72 bytes, so the field is not compared with
// what is left either.
TEST(RecordFraming, SizeMustReachTheMinimumOnly)
{
    const struct
    {
        const char* what;
        // A factory and not an object, so that each size is read into a header that no earlier
        // read has touched.
        std::function<std::unique_ptr<ZNTF_StructHeader>()> make;
        std::uint64_t minimum;
    } kinds[] = {
        {"path", [] { return std::make_unique<ZNTF_PathHeader>(); }, 61},
        {"multipath", [] { return std::make_unique<ZNTF_MultiPathHeader>(); }, 48},
        {"multipoint", [] { return std::make_unique<ZNTF_MultiPointHeader>(); }, 48},
        {"multipoint 2", [] { return std::make_unique<ZNTF_MultiPointHeader2>(); }, 52},
        {"blob", [] { return std::make_unique<ZNTF_Blob>(); }, 8},
        {"absent member", [] { return std::make_unique<ZNTF_NULL>(); }, 8},
        {"image", [] { return std::make_unique<ZNTF_ImageHeader>(); }, 49},
        {"colour map", [] { return std::make_unique<ZNTF_ColorMapHeader>(); }, 12},
        {"font", [] { return std::make_unique<ZNTF_FontHeader>(); }, 8},
        {"paragraph format", [] { return std::make_unique<ZNTF_ParagraphFormatHeader>(); }, 8},
        {"formatted text", [] { return std::make_unique<ZNTF_FormattedTextHeader>(); }, 8},
        {"open", [] { return std::make_unique<ZNTF_BlobUndefSizeOpen>(); }, 8},
    };
    for (const auto& kind : kinds) {
        // The minimums are literals here, so a changed field list in a header fails this check and
        // can't move the expected value along with it.
        EXPECT_EQ(kind.make()->MinSize(), kind.minimum) << kind.what;
        // The size field, then zeros for the fields (more than any kind needs).
        for (const auto& [size, expected] : {std::pair{kind.minimum, S_OK},
                 {kind.minimum - 1, ZNT_E_INVALID_STREAM_DATA}, {kind.minimum + 100, S_OK}}) {
            Layout layout;
            layout.U64(size);
            // Zeros are also acceptable values for the fields that are checked: a polyline flag of
            // 0, and an image type name that ends at its first unit. So the size alone decides the
            // result.
            layout.bytes.resize(layout.bytes.size() + 64);
            auto stream = StreamOf(layout.bytes);
            Kw::StreamReader reader(stream.Get());
            auto header = kind.make();
            EXPECT_EQ(header->Read(reader), expected) << kind.what << " size " << size;
        }
    }
    // The close record's size is its second field.
    for (const auto& [size, expected] : {std::pair{8ull, S_OK}, {7ull, ZNT_E_INVALID_STREAM_DATA}}) {
        // The 3 in front is the content length; only the second number is the size that is being
        // judged.
        auto stream = StreamOf(Layout().U64(3).U64(size).bytes);
        Kw::StreamReader reader(stream.Get());
        ZNTF_BlobUndefSizeClose close;
        EXPECT_EQ(close.Read(reader), expected) << size;
        // After a refused read nothing is expected of the field.
        if (expected == S_OK) {
            EXPECT_EQ(close.contentLength, 3u);
        }
    }
}

// A size of 36 would mean 28 bytes of payload behind the size field, but only 4 follow. ReadTagged
// consumes the 8 bytes of tag and the 8 of size, and leaves the payload to its caller.
TEST(RecordFraming, ABlobSizeIsNotCheckedAgainstTheBytesLeft)
{
    // Paragraph formats write 36 whatever their payload; the reader takes it as it is.
    auto stream = StreamOf(Layout().Tag(4).U64(36).Raw({1, 2, 3, 4}).bytes);
    Kw::StreamReader reader(stream.Get());
    ZNTF_Blob blob;
    ASSERT_EQ(blob.ReadTagged(reader), S_OK);
    EXPECT_EQ(blob.Size(), 36u);
    EXPECT_EQ(reader.BytesLeft(), 4u) << "nothing skipped";
}

// The tag, the image and the path each appear once intact and then damaged. The intact row shows
// that the layout itself is readable, so that a refusal comes from the damage.
TEST(RecordFraming, ReadersRejectDamagedRecords)
{
    const auto readTaggedBlob = [](Kw::StreamReader& reader) { return ZNTF_Blob().ReadTagged(reader); };
    const auto readImage = [](Kw::StreamReader& reader) { return ZNTF_ImageHeader().Read(reader); };
    const auto readPath = [](Kw::StreamReader& reader) { return ZNTF_PathHeader().Read(reader); };
    // Both images are complete records of 49 bytes. They differ only in the last of the sixteen
    // name units, 'A' here and zero in the other, so length can't be what refuses this one.
    Layout unterminatedImage;
    unterminatedImage.U64(49).U64(0).Raw({0});
    for (int i = 0; i < 16; ++i)
        unterminatedImage.Raw({'A', 0});
    Layout terminatedImage;
    terminatedImage.U64(49).U64(0).Raw({0});
    for (int i = 0; i < 15; ++i)
        terminatedImage.Raw({'A', 0});
    terminatedImage.Raw({0, 0});
    // The polyline flag must stay the last byte: one damaged row drops it and another sets it to 2
    // through back().
    const Bytes path = Layout().U64(61).U64(1).U64(0).U64(0).U64(0).U64(0).U32(0).U64(0).Raw({0}).bytes;

    const struct
    {
        const char* what;
        Bytes bytes;
        std::function<HRESULT(Kw::StreamReader&)> read;
        HRESULT expected;
    } cases[] = {
        {"tag", Layout().Tag(4).U64(8).bytes, readTaggedBlob, S_OK},
        {"marker ending in 01", Layout().Raw({0xFF, 0xFF, 0xFF, 0x01}).U32(4).U64(8).bytes, readTaggedBlob,
            ZNT_E_INVALID_STREAM_DATA},
        {"marker FE", Layout().Raw({0xFF, 0xFE, 0xFF, 0x00}).U32(4).U64(8).bytes, readTaggedBlob,
            ZNT_E_INVALID_STREAM_DATA},
        {"tag of another kind", Layout().Tag(5).U64(8).bytes, readTaggedBlob, ZNT_E_INVALID_STREAM_DATA},
        {"tag cut short", Layout().Raw({0xFF, 0xFF, 0xFF, 0x00, 0x04, 0x00}).bytes, readTaggedBlob,
            ZNT_E_INVALID_STREAM_DATA},
        {"image type name terminated", terminatedImage.bytes, readImage, S_OK},
        {"image type name without its terminator", unterminatedImage.bytes, readImage, ZNT_E_INVALID_STREAM_DATA},
        {"path", path, readPath, S_OK},
        {"path cut one byte short", Bytes(path.begin(), path.end() - 1), readPath, ZNT_E_INVALID_STREAM_DATA},
        {"path with a polyline flag of 2",
            [&] {
                // Works on a copy, since the rows above use the intact bytes.
                Bytes damaged = path;
                damaged.back() = 2;
                return damaged;
            }(),
            readPath, ZNT_E_INVALID_STREAM_DATA},
    };
    for (const auto& c : cases) {
        // A stream for each row, so that the position where one read stopped can't affect the
        // next.
        auto stream = StreamOf(c.bytes);
        Kw::StreamReader reader(stream.Get());
        EXPECT_EQ(c.read(reader), c.expected) << c.what;
    }

    // Starts at a value that is neither 0 nor the stored 4, so the final check proves that a
    // refused marker still sets the output, and to zero.
    std::uint32_t type = 99;
    auto stream = StreamOf(Layout().Raw({0xFF, 0xFF, 0xFF, 0x01}).U32(4).bytes);
    Kw::StreamReader reader(stream.Get());
    EXPECT_EQ(ReadStructMarker(reader, &type), ZNT_E_INVALID_STREAM_DATA);
    EXPECT_EQ(type, 0u);
}

TEST(RecordFraming, PathHeaderRoundTrips)
{
    ZNTF_PathHeader written;
    written.count = 1000;
    // 1e-300 and 1e300 lie outside the range of a float; a detour through one would turn them into
    // 0 and infinity.
    written.bounds = {-3.5, 1e-300, 7.25, 1e300};
    written.pathFlags = 0x80;
    written.openFigures = 17;
    written.polyline = true;
    auto stream = StreamOf(Written([&](Kw::StreamWriter& w) { return written.Write(w); }));
    Kw::StreamReader reader(stream.Get());
    ZNTF_PathHeader read;
    ASSERT_EQ(read.Read(reader), S_OK);
    EXPECT_EQ(read.count, written.count);
    // Compares bits and not values, so that nothing may be rounded on the way.
    EXPECT_EQ(std::memcmp(&read.bounds, &written.bounds, sizeof read.bounds), 0);
    EXPECT_EQ(read.pathFlags, written.pathFlags);
    EXPECT_EQ(read.openFigures, written.openFigures);
    EXPECT_TRUE(read.polyline);
    EXPECT_EQ(read.Size(), 61u);
}

TEST(RecordFraming, ContentOfUndefinedSizeMustMatchItsCloseRecord)
{
    // Written by the library: the close record counts exactly the content.
    const Bytes content{1, 2, 3, 4, 5};
    const Bytes written = Written([&](Kw::StreamWriter& w) {
        // Open goes before the content and Close after it. The caller never states a length, yet
        // the close record must say 5.
        UndefinedSizeBlobWriter blob;
        RETURN_IF_FAILED(blob.Open(w));
        RETURN_IF_FAILED(w.WriteBytes(content.data(), content.size()));
        return blob.Close(w);
    });
    EXPECT_EQ(written, Layout().Tag(12).U64(8).Raw({1, 2, 3, 4, 5}).Tag(13).U64(5).U64(8).bytes);

    // Read back with one byte more, the exact count, or one byte less consumed.
    for (const auto& [consumed, expected] :
        {std::pair{5u, S_OK}, {4u, ZNT_E_INVALID_STREAM_DATA}, {6u, ZNT_E_INVALID_STREAM_DATA}}) {
        Layout layout;
        layout.Tag(12).U64(8);
        layout.bytes.resize(layout.bytes.size() + consumed, 0x55);
        // The close record says 5 whatever the content, so the two agree only when 5 bytes precede
        // it.
        layout.Tag(13).U64(5).U64(8);
        auto stream = StreamOf(layout.bytes);
        Kw::StreamReader reader(stream.Get());
        UndefinedSizeBlobReader blob;
        ASSERT_EQ(blob.Open(reader), S_OK);
        // Reading exactly the filler puts the reader at the close record's tag. For 4 and 6 bytes
        // Close therefore finds a well-formed record, and it is the count that makes it fail.
        Bytes body(consumed);
        ASSERT_EQ(reader.ReadBytes(body.data(), body.size()), S_OK);
        EXPECT_EQ(blob.Close(reader), expected) << consumed << " bytes of content";
    }
}
