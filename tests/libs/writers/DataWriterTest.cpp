/*
 * Sends text through a BufferingDataWriter and compares the bytes that reach an in-memory stream.
 * A section opened with StartWriteBuffer passes its text through the compressor, then the encoder;
 * EndWriteBuffer finishes these stages, and Flush moves what is ready to the stream.
 * ThroughSection runs that whole sequence for the encoder tests, and the later tests make the
 * calls by hand to reach nesting, formatting and errors.
 */
#include "MemoryStream.h"

#include <Pixoria/DataWriter.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using Pixoria::BufferingDataWriter;

std::string Text(test::MemoryStream& stream)
{
    return {stream.Bytes().begin(), stream.Bytes().end()};
}

// Writes pieces through one section with the given stages and answers what reached the stream.
std::string ThroughSection(
    Pixoria::DataStage* compressor, Pixoria::DataStage* encoder, std::initializer_list<std::string> pieces)
{
    auto stream = Kw::MakeObject<test::MemoryStream>();
    auto writer = BufferingDataWriter::Create(stream.Get());
    EXPECT_EQ(writer->StartWriteBuffer(compressor, encoder, 0), S_OK);
    for (const auto& piece : pieces)
        EXPECT_EQ(writer->WriteText(piece), S_OK);
    // Must come before the flush: only ending the section makes an encoder write its last
    // incomplete group.
    EXPECT_EQ(writer->EndWriteBuffer(), S_OK);
    EXPECT_EQ(writer->Flush(), S_OK);
    return Text(*stream);
}

} // namespace

// The pieces are cut at places that don't fall on groups of three bytes, so the encoder has to
// carry one or two bytes from one write to the next. "foob" gives one full group, Zm9v, and a
// padded one, Yg==.
TEST(Base64Encoder, EncodesTheStandardVectorsWhateverTheWritePieces)
{
    const struct
    {
        std::initializer_list<std::string> pieces;
        const char* expected;
    } cases[] = {
        {{""}, ""},
        {{"f"}, "Zg=="},
        {{"fo"}, "Zm8="},
        {{"f", "o", "o"}, "Zm9v"},
        {{"foob"}, "Zm9vYg=="},
        {{"fo", "oba"}, "Zm9vYmE="},
        {{"f", "oob", "ar"}, "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        // A new encoder for each case, so no leftover bytes pass between them.
        Pixoria::Base64Encoder encoder;
        EXPECT_EQ(ThroughSection(nullptr, &encoder, c.pieces), c.expected) << c.expected;
    }
}

// 48 bytes fill one line of 64 digits exactly and get no continuation, because nothing follows.
// The 49th byte calls for it: 64 digits, the three characters of backslash and line break, then
// the four digits eA==.
TEST(Base64Encoder, ContinuesFullLinesButNotTheLast)
{
    Pixoria::Base64Encoder exact(64, "\\");
    std::string line;
    for (int i = 0; i < 16; ++i)
        line += "eHh4"; // "xxx"
    EXPECT_EQ(ThroughSection(nullptr, &exact, {std::string(48, 'x')}), line);
    Pixoria::Base64Encoder longer(64, "\\");
    const std::string out = ThroughSection(nullptr, &longer, {std::string(49, 'x')});
    ASSERT_EQ(out.size(), 64u + 3u + 4u);
    EXPECT_EQ(out.substr(64, 3), "\\\r\n");
    EXPECT_EQ(out.substr(67), "eA==");
}

TEST(EexecAndHex, EncryptThenEncodeAsTheType1FormatDefines)
{
    std::string plain;
    for (int i = 0; i < 100; ++i)
        plain += static_cast<char>(i * 37);
    Pixoria::EexecCompressor eexec;
    Pixoria::ASCIIHexDataEncoder hex(64);
    // Cutting at 33 shows that the cipher state and the hex column both carry over between writes.
    const std::string out = ThroughSection(&eexec, &hex, {plain.substr(0, 33), plain.substr(33)});

    // 200 digits: three full lines of 64, then 8 digits and the final line break.
    ASSERT_EQ(out.size(), 200u + 4u);
    // Each break moves the later ones by one: 64, then 64 + 1 + 64 = 129, then 194, and 194 + 1 +
    // 8 = 203 for the last.
    for (const std::size_t breakAt : {64u, 129u, 194u, 203u})
        EXPECT_EQ(out[breakAt], '\n') << breakAt;

    std::string digits;
    for (const char c : out)
        if (c != '\n')
            digits += c;
    // Decrypts as a reader would. The key for the next byte comes from the cipher byte, not the
    // plain one, and is cut to 16 bits. The first plain byte is 0, so its cipher byte is 55665 >>
    // 8 = 217.
    std::uint16_t r = 55665;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(std::stoi(digits.substr(2 * i, 2), nullptr, 16));
        EXPECT_EQ(static_cast<char>(c ^ (r >> 8)), plain[i]) << i;
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
    }
}

TEST(BufferingDataWriter, NestsSectionsAndFlushesWithoutFinishingStages)
{
    auto stream = Kw::MakeObject<test::MemoryStream>();
    auto writer = BufferingDataWriter::Create(stream.Get());
    Pixoria::Base64Encoder encoder;
    ASSERT_EQ(writer->StartWriteBuffer(nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(writer->WriteText("raw:"), S_OK);
    ASSERT_EQ(writer->StartWriteBuffer(nullptr, &encoder, 0), S_OK);
    ASSERT_EQ(writer->WriteText("fo"), S_OK);
    ASSERT_EQ(writer->Flush(), S_OK);
    EXPECT_EQ(Text(*stream), "raw:"); // the pending Base64 bytes are not padded by a flush
    ASSERT_EQ(writer->WriteText("o"), S_OK);
    ASSERT_EQ(writer->EndWriteBuffer(), S_OK);
    ASSERT_EQ(writer->WriteText(":end"), S_OK);
    // Counts 4 + 3 + 4 characters as passed in, not the 12 that the stream finally holds.
    EXPECT_EQ(writer->Position(), 11u); // what the callers wrote, buffered bytes included
    ASSERT_EQ(writer->EndWriteBuffer(), S_OK);
    ASSERT_EQ(writer->Flush(), S_OK);
    EXPECT_EQ(Text(*stream), "raw:Zm9v:end");
    // Both sections are closed by now, so there is none left to end.
    EXPECT_EQ(writer->EndWriteBuffer(), E_UNEXPECTED);
}

TEST(BufferingDataWriter, FormatsWideTemplatesAsUtf8)
{
    auto stream = Kw::MakeObject<test::MemoryStream>();
    auto writer = BufferingDataWriter::Create(stream.Get());
    // The surrogate pair has to become one four-byte UTF-8 sequence. The width of 5 pads 3.14 with
    // one space, and the null string writes nothing.
    ASSERT_EQ(writer->WriteFormatWide(
                  u"/%s %d %u %G %5.2f %% %s\n", u"N\u00e4me\U0001F600", -7, 4000000000u, 0.001, 3.14159, nullptr),
        S_OK);
    ASSERT_EQ(writer->WriteFormat("%G|%x", 1e20, 255u), S_OK);
    ASSERT_EQ(writer->Flush(), S_OK);
    EXPECT_EQ(Text(*stream), "/N\xC3\xA4me\xF0\x9F\x98\x80 -7 4000000000 0.001  3.14 % \n1E+20|ff");
}

TEST(BufferingDataWriter, AFailedWriteSticks)
{
    auto stream = Kw::MakeObject<test::MemoryStream>();
    stream->FailFromWrite(1);
    auto writer = BufferingDataWriter::Create(stream.Get());
    ASSERT_EQ(writer->WriteText("abc"), S_OK); // still buffered
    // The error appears only here, when the buffer meets the stream; after that every call repeats
    // it.
    EXPECT_EQ(writer->Flush(), STG_E_MEDIUMFULL);
    EXPECT_EQ(writer->WriteText("d"), STG_E_MEDIUMFULL);
    EXPECT_EQ(writer->StartWriteBuffer(nullptr, nullptr, 0), STG_E_MEDIUMFULL);
    EXPECT_EQ(writer->Status(), STG_E_MEDIUMFULL);
    EXPECT_EQ(BufferingDataWriter::Create(nullptr), nullptr);
}
