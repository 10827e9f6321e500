/*
 * Exercises the containers where their storage changes hands: growth from inline room to the heap,
 * appends that read from the array being grown, a pool reset while nodes are in use, and lists
 * that draw on one pool. Each test builds its own objects, but within a test the order of calls
 * matters, because later checks rely on the state that earlier calls left.
 */
#include "Kestrum/FastArray.h"
#include "Kestrum/FontEmbedList.h"
#include "Kestrum/NodePool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace Kestrum;

TEST(FastArray, GrowsByAQuarterAndRefusesOverflow)
{
    FastArray<int, 1> a;
    const struct
    {
        // The first need fits the inline room. The others match need + need / 4 + 1, for example
        // 10 + 2 + 1 = 13. All run on one array, so each need must exceed the capacity before it.
        std::uint64_t need, capacity;
    } growth[] = {{1, 1}, {2, 3}, {10, 13}, {100, 126}};
    for (const auto& g : growth) {
        ASSERT_TRUE(a.Reserve(g.need));
        EXPECT_EQ(a.Capacity(), g.capacity) << g.need;
    }
    ASSERT_TRUE(a.SetSize(3));
    const std::uint64_t capacity = a.Capacity();
    // With a 4-byte int this many elements just fit 64 bits in bytes, but not once the extra
    // quarter is added. The next call overflows the element count itself. A refusal must leave
    // size and capacity alone.
    EXPECT_FALSE(a.Reserve(std::numeric_limits<std::uint64_t>::max() / 4));
    EXPECT_FALSE(a.Reserve(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(a.Capacity(), capacity);
    EXPECT_EQ(a.Size(), 3u);

    a.Tidy();
    EXPECT_TRUE(a.IsInline());
    EXPECT_EQ(a.Capacity(), 1u);
    EXPECT_EQ(a.Size(), 0u);
}

TEST(FastArray, AppendsFromAnywhereInsideItselfAcrossAMove)
{
    FastArray<int, 4> a;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(a.PushBack(i * 10));
    ASSERT_TRUE(a.IsInline());
    ASSERT_TRUE(a.Append(a.Data() + 1, 3)); // moves to the heap while reading from the old storage
    EXPECT_FALSE(a.IsInline());
    const int expected[] = {0, 10, 20, 30, 10, 20, 30};
    ASSERT_EQ(a.Size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(a[i], expected[i]);
    ASSERT_TRUE(a.Append(a.Data(), a.Size())); // the whole array, once
    EXPECT_EQ(a.Size(), 14u);
    EXPECT_EQ(a[13], 30);
    ASSERT_TRUE(a.PushBack(a[0]));
    EXPECT_EQ(a.Back(), 0);
}

TEST(FastString, KeepsItsTerminator)
{
    FastString<32> s;
    EXPECT_EQ(s.Capacity(), 0u);
    s.SetEmpty();
    EXPECT_EQ(s.Capacity(), 2u);
    EXPECT_EQ(s.Size(), 1u);
    // Appending a terminator succeeds but adds nothing, since Size already counts the one in
    // place.
    EXPECT_TRUE(s.AppendChar(u'\0'));
    EXPECT_EQ(s.Size(), 1u);
    for (char16_t c : std::u16string(u"kestrel hovering over the field"))
        ASSERT_TRUE(s.AppendChar(c));
    ASSERT_TRUE(s.AppendChars(s.Data(), 7)); // from itself, past the inline room
    EXPECT_EQ(std::u16string(s.Data()), u"kestrel hovering over the fieldkestrel");
    EXPECT_EQ(s.Length(), 38u);
}

TEST(NodePool, KeepsItsMinimumAndDefersAResetPastTheLastNode)
{
    struct Big
    {
        unsigned char bytes[4096];
    };
    auto* pool = THeapMngr<Big>::Create();
    ASSERT_NE(pool, nullptr);
    ASSERT_TRUE(pool->Initialize(100, 100)); // a 64 KiB unit holds only 16 such nodes
    EXPECT_EQ(pool->FirstChunkNodes(), 100u);

    Big* a = pool->AllocateNode();
    Big* b = pool->AllocateNode();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(b) - reinterpret_cast<unsigned char*>(a), 4096); // address order
    // Two nodes are live, so the reset is only noted. It has to wait for the second release, not
    // the first.
    EXPECT_FALSE(pool->Reset(true));
    pool->ReleaseNode(a);
    EXPECT_EQ(pool->LiveNodes(), 1u);
    pool->ReleaseNode(b); // the pending reset runs now
    // A list that hands out the last released node first would give b; getting a shows that the
    // reset restored address order.
    EXPECT_EQ(pool->AllocateNode(), a);
    pool->DropUse();
}

TEST(FontEmbedList, CopiesStringsAndSharesOnePool)
{
    FontEmbedList first, second;
    EXPECT_FALSE(first.Append(u"x", 1)); // not initialised
    ASSERT_TRUE(first.Initialize());
    ASSERT_TRUE(second.Initialize());
    const std::u16string long_name(300, u'\u00e9');
    ASSERT_TRUE(first.Append(u"Regular", 7));
    ASSERT_TRUE(first.Append(long_name.data(), long_name.size()));
    // Lengths are in UTF-16 units, and this one character is a surrogate pair.
    ASSERT_TRUE(second.Append(u"\U0001F600", 2));
    EXPECT_EQ(first.Count(), 2u);

    const FontEmbedList::Node* node = first.First();
    EXPECT_EQ(std::u16string(FontEmbedList::Text(node).Data()), u"Regular");
    node = FontEmbedList::Next(node);
    EXPECT_EQ(std::u16string(FontEmbedList::Text(node).Data()), long_name);
    EXPECT_EQ(FontEmbedList::Next(node), nullptr);

    // Clearing one list must not touch strings the other keeps in the shared pool.
    first.Clear();
    EXPECT_EQ(first.Count(), 0u);
    EXPECT_EQ(std::u16string(FontEmbedList::Text(second.First()).Data()), u"\U0001F600");
    second.Clear();
    ASSERT_TRUE(first.Initialize()); // the pool comes back after its last user left
    ASSERT_TRUE(first.Append(u"", 0));
    EXPECT_EQ(FontEmbedList::Text(first.First()).Length(), 0u);
}
