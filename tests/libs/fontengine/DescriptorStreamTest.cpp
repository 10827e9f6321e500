// The descriptor's own stream: exact size, round trip, refusal of bad bytes.
#include "EngineFixture.h"
#include "MemoryStream.h"

#include <KwCore/ComPtr.h>

namespace {

using test::MemoryStream;

// Serialises one descriptor with most of its fields set and checks what comes back. Sample builds
// it, a MemoryStream takes the bytes from WriteToStream, and after Rewind a fresh descriptor reads
// them. The flag passed to ReadFromStream selects the older form, which yields no axis values.
// Refused input must leave the reading descriptor at its defaults.
ZNTFontDescriptor Sample()
{
    ZNTFontDescriptor d;
    d.SetFamilyName(u"Inter");
    d.SetStyleName(u"Semi Bold");
    d.m_Size = 12.5;
    d.m_Width = 10.25;
    d.m_MappingOption = 3;
    d.m_Encoding = 1;
    d.m_RenderOption = 2;
    d.m_Underline = true;
    d.m_IsVariable = true;
    d.SetInstanceName(u"Semi Bold");
    d.AddVar({0, 0x77676874u, 650.0});
    d.AddVar({-1, 0x736C6E74u, -5.0});
    return d;
}

} // namespace

TEST(DescriptorStream, RoundTripsWithTheExactSize)
{
    const ZNTFontDescriptor original = Sample();
    auto stream = Kw::MakeObject<MemoryStream>();
    ASSERT_EQ(original.WriteToStream(stream.Get()), S_OK);
    EXPECT_EQ(stream->Bytes().size(), original.SizeInStream());
    stream->Rewind();
    ZNTFontDescriptor loaded;
    ASSERT_EQ(loaded.ReadFromStream(stream.Get(), false), S_OK);
    EXPECT_EQ(loaded.GetFamilyName(), original.GetFamilyName());
    EXPECT_EQ(loaded.GetStyleName(), original.GetStyleName());
    EXPECT_EQ(loaded.m_Size, 12.5);
    EXPECT_EQ(loaded.m_Width, 10.25);
    EXPECT_EQ(loaded.m_MappingOption, 3u);
    EXPECT_EQ(loaded.m_Encoding, 1u);
    EXPECT_EQ(loaded.m_RenderOption, 2u);
    EXPECT_TRUE(loaded.m_Underline);
    // Sample leaves this flag unset, so a reader that confused it with the underline flag would
    // show up here.
    EXPECT_FALSE(loaded.m_Strikethrough);
    EXPECT_TRUE(loaded.m_IsVariable);
    EXPECT_EQ(loaded.GetInstanceName(), original.GetInstanceName());
    ASSERT_EQ(loaded.GetVarSize(), 2u);
    // Index 1 is the second AddVar call, so order must be kept, and its axis index of -1 checks
    // that the sign survives.
    EXPECT_EQ(loaded.GetVar(1).tag, 0x736C6E74u);
    EXPECT_EQ(loaded.GetVar(1).axisIndex, -1);
    EXPECT_EQ(loaded.GetVar(1).value, -5.0);
}

TEST(DescriptorStream, LegacyFormIsShorterAndReadAsOlder)
{
    ZNTFontDescriptor legacy = Sample();
    legacy.SetStreamCompatibility(true, 14.0);
    auto stream = Kw::MakeObject<MemoryStream>();
    ASSERT_EQ(legacy.WriteToStream(stream.Get()), S_OK);
    EXPECT_EQ(stream->Bytes().size(), legacy.SizeInStream());
    EXPECT_LT(legacy.SizeInStream(), Sample().SizeInStream());
    stream->Rewind();
    ZNTFontDescriptor current;
    EXPECT_EQ(current.ReadFromStream(stream.Get(), false), ZNT_E_INVALID_STREAM_DATA);
    // The refused read may have consumed bytes; without this the second attempt could start
    // partway through.
    stream->Rewind();
    ASSERT_EQ(current.ReadFromStream(stream.Get(), true), S_OK);
    EXPECT_EQ(current.GetFamilyName(), u"Inter");
    EXPECT_EQ(current.GetVarSize(), 0u);
}

TEST(DescriptorStream, EveryCutOrBadCountFailsAndChangesNothing)
{
    auto full = Kw::MakeObject<MemoryStream>();
    ASSERT_EQ(Sample().WriteToStream(full.Get()), S_OK);
    // Length stops one short of the full size, so each pass lacks at least the last byte; length 0
    // covers the empty stream.
    for (std::size_t length = 0; length < full->Bytes().size(); ++length) {
        auto cut = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>(
            full->Bytes().begin(), full->Bytes().begin() + static_cast<std::ptrdiff_t>(length)));
        ZNTFontDescriptor target;
        EXPECT_EQ(target.ReadFromStream(cut.Get(), false), ZNT_E_INVALID_STREAM_DATA) << length;
        // Arial and 16.0 are what a new descriptor holds; Inter or 12.5 here would mean that
        // fields were assigned before the read had succeeded.
        EXPECT_EQ(target.GetFamilyName(), u"Arial") << length;
        EXPECT_EQ(target.m_Size, 16.0) << length;
    }
    // A family count of 2^31 units is refused before anything is allocated.
    std::vector<std::uint8_t> huge = full->Bytes();
    // The count is little-endian from byte 2: 00 00 00 80 reads as 0x80000000.
    huge[2] = 0, huge[3] = 0, huge[4] = 0, huge[5] = 0x80;
    auto hostile = Kw::MakeObject<MemoryStream>(huge);
    ZNTFontDescriptor target;
    EXPECT_EQ(target.ReadFromStream(hostile.Get(), false), ZNT_E_INVALID_STREAM_DATA);
}
