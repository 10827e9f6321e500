// The font stream and the variation stream: exact sizes, round trips, refusals.
#include "TextFixture.h"

#include <cmath>
#include <cstring>

namespace {

// Saves fonts to memory streams and checks the framing bytes, the stated sizes and the values that
// come back, then loads cut, altered and older data to see what is refused. Sample supplies a font
// whose many settings are changed from outside, so that a field lost on the way shows up as a byte
// difference. The variation stream is separate from the font stream and has its own version
// number, so its bytes are built and checked by hand at the end.
Kw::ComPtr<ZNTFont> Sample()
{
    auto font = NewFont(u"DejaVu Serif", u"Bold Italic");
    font->put_Size(12.5);
    font->put_Width(10.0);
    font->put_Underline(VARIANT_TRUE);
    font->put_CharacterValue1(0.25);
    font->put_CharacterValue2(0.5);
    font->put_CharacterOffset(-3.0);
    font->put_CharacterValue3(7.0);
    font->put_CaseConversion(2);
    font->put_GlyphStateFlags(4);
    font->put_CharacterOption2(VARIANT_FALSE);
    font->put_CharacterMode(9);
    return font;
}

} // namespace

TEST(FontStream, RoundTripsWithItsStatedSize)
{
    const auto original = Sample();
    std::vector<BYTE> bytes = Saved(original.Get());
    ULARGE_INTEGER size{};
    ASSERT_EQ(original->GetSizeMax(&size), S_OK);
    EXPECT_EQ(bytes.size() + 3, size.QuadPart); // plus the variation stream's version and flag
    // The framing: header size 8, the marker, a blob of descriptor + 62.
    std::uint64_t headerSize = 0, blobSize = 0;
    // The fields sit at fixed places: header size in bytes 0 to 7, marker in 8 to 11, four more
    // bytes, blob size in 16 to 23. The memcpy reads them in the byte order of the host.
    std::memcpy(&headerSize, bytes.data(), 8);
    std::memcpy(&blobSize, bytes.data() + 16, 8);
    EXPECT_EQ(headerSize, 8u);
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 8, bytes.begin() + 12), (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(blobSize, original->Descriptor().SizeInStream() + 62);
    // With a descriptor of D bytes the whole stream is D + 70 bytes, which is 8 more than the blob
    // size D + 62. The blob size therefore equals everything after the first eight bytes, itself
    // included.
    EXPECT_EQ(bytes.size(), 24 + original->Descriptor().SizeInStream() + 46);

    const auto loaded = NewFont();
    auto stream = StreamOn(bytes);
    ASSERT_EQ(loaded->Load(stream.Get()), S_OK);
    // Loading leaves the font dirty. This has to be asked before the next line, because saving
    // clears the flag.
    EXPECT_EQ(loaded->IsDirty(), S_OK);
    EXPECT_EQ(Saved(loaded.Get()), bytes);
    Text family;
    loaded->get_FamilyName(family.Put());
    EXPECT_EQ(family.Ascii(), "DejaVu Serif");
    ULONG mode = 0;
    loaded->get_CharacterMode(&mode);
    EXPECT_EQ(mode, 9u);
}

TEST(FontStream, CutOrCorruptStreamsFailAndChangeNothing)
{
    std::vector<BYTE> bytes = Saved(Sample().Get());
    // Tries each proper prefix, from the empty stream to one that lacks only its last byte.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        std::vector<BYTE> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        // An empty vector may have no storage at all; reserving one byte gives data() something to
        // point at when length is 0.
        cut.reserve(1);
        auto stream = StreamOn(cut);
        const auto font = NewFont(u"DejaVu Sans");
        EXPECT_TRUE(FAILED(font->Load(stream.Get()))) << length;
        Text family;
        font->get_FamilyName(family.Put());
        // The family set before the failed load must survive, so Load may not write into the font
        // until the whole stream has been read.
        EXPECT_EQ(family.Ascii(), "DejaVu Sans") << length;
    }
    // One byte is replaced at a time: the low byte of the header size, the first marker byte, the
    // first of the four bytes after the marker, and the low byte of the blob size.
    const struct
    {
        std::size_t offset;
        BYTE value;
    } corruptions[] = {{0, 7}, {8, 0}, {12, 5}, {16, 0x55}};
    for (const auto& c : corruptions) {
        std::vector<BYTE> bad = bytes;
        bad[c.offset] = c.value;
        auto stream = StreamOn(bad);
        EXPECT_EQ(NewFont()->Load(stream.Get()), ZNT_E_INVALID_STREAM_DATA) << c.offset;
    }
}

TEST(FontStream, LegacyContainersAndTheOlderLayout)
{
    const auto legacy = Sample();
    legacy->SetStreamCompatibility(VARIANT_TRUE, 1.0);
    ULARGE_INTEGER legacySize{}, currentSize{};
    legacy->GetSizeMax(&legacySize);
    Sample()->GetSizeMax(&currentSize);
    // No variation stream, the older descriptor and no leading 8 in the count.
    EXPECT_LT(legacySize.QuadPart, currentSize.QuadPart - 3);
    Kw::ComPtr<IStream> variations;
    ASSERT_EQ(CreateZNTMemoryStream(0, variations.Put()), S_OK);
    ASSERT_EQ(legacy->SaveVariations(variations.Get()), S_OK);
    ULARGE_INTEGER end{};
    // Origin 1 is the current position, so a move by zero reports how far SaveVariations wrote:
    // nothing in the legacy setting.
    variations->Seek(LARGE_INTEGER{0}, 1, &end);
    EXPECT_EQ(end.QuadPart, 0u);

    // Written for a version 14 container (blob = descriptor + 54 expected, the
    // older descriptor): read back through the retry; afterwards the font saves
    // in the current layout.
    legacy->SetStreamCompatibility(VARIANT_FALSE, 14.0);
    std::vector<BYTE> bytes = Saved(legacy.Get());
    // The count is patched in place at offset 16 and is 8 less than the 62 used by the current
    // layout; the remaining bytes stay as saved.
    std::uint64_t blob = legacy->Descriptor().SizeInStream() + 54;
    std::memcpy(bytes.data() + 16, &blob, 8);
    const auto reader = NewFont();
    reader->SetStreamCompatibility(VARIANT_FALSE, 14.0);
    auto stream = StreamOn(bytes);
    ASSERT_EQ(reader->Load(stream.Get()), S_OK);
    const std::vector<BYTE> again = Saved(reader.Get());
    std::uint64_t newBlob = 0;
    std::memcpy(&newBlob, again.data() + 16, 8);
    EXPECT_EQ(newBlob, reader->Descriptor().SizeInStream() + 62);
}

TEST(VariationStream, VersionsAndValues)
{
    const auto font = NewFont(u"Inter");
    // Set directly on the descriptor; the flag byte expected below is 1.
    font->Descriptor().m_IsVariable = true;
    Kw::ComPtr<IStream> out;
    ASSERT_EQ(CreateZNTMemoryStream(0, out.Put()), S_OK);
    ASSERT_EQ(font->SaveVariations(out.Get()), S_OK);
    std::vector<BYTE> two(3);
    // Writing left the position at the end, so the stream is rewound before the three bytes are
    // read.
    out->Seek(LARGE_INTEGER{0}, 0, nullptr);
    ULONG read = 0;
    out->Read(two.data(), 3, &read);
    // The version takes two bytes, low byte first, and the flag one: 2, 0, then 1.
    EXPECT_EQ(two, (std::vector<BYTE>{2, 0, 1}));

    // Version 1 carries the coordinates of axes 0, 1, ...
    std::vector<BYTE> one{1, 0, 1, 2, 0, 0, 0};
    // The seven bytes so far are version 1, the flag and a four-byte count of 2; the two doubles
    // that the count announces are appended here.
    for (const double value : {650.0, -5.0}) {
        BYTE raw[8];
        std::memcpy(raw, &value, 8);
        one.insert(one.end(), raw, raw + 8);
    }
    const auto reader = NewFont(u"Inter");
    auto stream = StreamOn(one);
    ASSERT_EQ(reader->LoadVariations(stream.Get()), S_OK);
    double values[2] = {};
    ASSERT_EQ(reader->GetVariationCoordinates(2, values), S_OK);
    EXPECT_EQ(values[0], 650.0);
    EXPECT_EQ(values[1], -5.0);

    std::vector<BYTE> withNaN = one;
    const double nan = std::nan("");
    // Offset 7 is 2 + 1 + 4, the start of the first coordinate, so only that value becomes NaN.
    std::memcpy(withNaN.data() + 7, &nan, 8);
    auto nanStream = StreamOn(withNaN);
    EXPECT_EQ(NewFont()->LoadVariations(nanStream.Get()), E_FAIL);
    // 0 and 3 lie on either side of versions 1 and 2, and the refusal has a code of its own,
    // unlike the NaN.
    for (const BYTE version : {0, 3}) {
        std::vector<BYTE> unknown{version, 0, 1};
        auto s = StreamOn(unknown);
        EXPECT_EQ(NewFont()->LoadVariations(s.Get()), ZNT_E_UNSUPPORTED_VERSION) << int(version);
    }
}
