/*
 * Checks the BSTR layout of a byte count, the units and a terminator, and that null acts as an
 * empty string.
 */
#include <ZNTBase.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(Bstr, KeepsLengthEmbeddedNulsAndTerminator)
{
    const char16_t units[] = {u'a', 0, u'\xD83D', u'\xDE00'};
    BSTR text = SysAllocStringLen(units, 4);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 4u);
    EXPECT_EQ(SysStringByteLen(text), 8u);
    EXPECT_EQ(std::memcmp(text, units, sizeof units), 0);
    EXPECT_EQ(text[4], 0);
    // The four bytes before the text hold its length in bytes, not in units.
    std::uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<char*>(text) - 4, 4);
    EXPECT_EQ(prefix, 8u);
    SysFreeString(text);
}

TEST(Bstr, NullReadsAsEmpty)
{
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);

    BSTR odd = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(odd), 3u);
    // Three bytes hold one whole unit; the odd byte is left out.
    EXPECT_EQ(SysStringLen(odd), 1u);
    SysFreeString(odd);
}
