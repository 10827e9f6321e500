/*
 * Checks that GUID text has braces and upper case, reads back in either case, and that new GUIDs
 * are version 4.
 */
#include <ZNTComponent.h>
#include <ZNTIdentifiers.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GuidText, FormatsUpperCaseWithBracesAndReadsBack)
{
    OLECHAR text[39];
    ASSERT_EQ(StringFromGUID2(CATID_Programmable, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{40FC6ED5-2438-11CF-A3DB-080036F12502}");
    // The text has 38 characters plus the terminator, so 38 units are too few.
    EXPECT_EQ(StringFromGUID2(CATID_Programmable, text, 38), 0);

    CLSID back{};
    ASSERT_EQ(CLSIDFromString(u"{40fc6ed5-2438-11cf-a3db-080036f12502}", &back), S_OK);
    EXPECT_EQ(back, CATID_Programmable);
    // No braces, a letter that isn't hex, a wrong separator, and nothing.
    for (const char16_t* bad : {u"40FC6ED5-2438-11CF-A3DB-080036F12502", u"{40FC6ED5-2438-11CF-A3DB-080036F1250G}",
             u"{40FC6ED5-2438-11CF-A3DB+080036F12502}", u""})
        EXPECT_EQ(CLSIDFromString(bad, &back), E_INVALIDARG) << std::string(bad, bad + 1);
}

TEST(GuidText, FreshIdentifiersAreRandomVersion4)
{
    GUID a{};
    GUID b{};
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.Data3 >> 12, 4);
    // The top two bits must be 10, the standard variant.
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}

} // namespace
