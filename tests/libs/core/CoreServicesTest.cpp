/*
 * Exercises the core services one by one: text conversion, byte order, locks, the fixed block
 * heap, the install folder and machine settings. The tests are independent of each other. Those
 * with threads join them before checking totals, so that every worker's effect is counted. The
 * settings test writes through the registry class and reads the value back through the separate
 * handle-based calls.
 */
#include "KwCore/ByteOrder.h"
#include "KwCore/FilePath.h"
#include "KwCore/FixedBlockHeap.h"
#include "KwCore/Installation.h"
#include "KwCore/Locks.h"
#include "KwCore/Strings.h"

#include <ZNTPlatform/Registry.h>

#include "TemporaryRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(Strings, ConvertUtf16AndUtf8BothWays)
{
    const struct
    {
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"Grüße",
            "Gr\xC3\xBC\xC3\x9F"
            "e"},
        {u"A\U0001F600", "A\xF0\x9F\x98\x80"},
        {u"\u20AC", "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Kw::ToUtf8(c.utf16), c.utf8);
        EXPECT_EQ(Kw::FromUtf8(c.utf8), c.utf16);
    }
    // Broken input becomes U+FFFD, never a crash or a dropped unit.
    EXPECT_EQ(Kw::ToUtf8(std::u16string(1, u'\xD83D')), "\xEF\xBF\xBD");
    // A lead byte with nothing after it gives one replacement character, and the text before it is
    // kept.
    EXPECT_EQ(Kw::FromUtf8("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(Kw::FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD"); // an encoded surrogate
    EXPECT_TRUE(Kw::EqualsIgnoreCase(u"Software\\TOVU", u"SOFTWARE\\tovu"));
    // The comparison does not expand ß to SS: the left text has five units and the right one six.
    EXPECT_FALSE(Kw::EqualsIgnoreCase(u"Grüße", u"GRÜSSE"));
}

TEST(Strings, BStringOwnsItsText)
{
    Kw::BString text(u"a\0b");
    EXPECT_EQ(text.Length(), 1u); // the view stops at the literal's first NUL
    // The explicit length carries the NUL along; built from the bare literal, the view would hold
    // one character.
    Kw::BString withNul(std::u16string_view(u"a\0b", 3));
    EXPECT_EQ(withNul.Length(), 3u);
    BSTR copy = nullptr;
    // The copy belongs to the caller and is freed separately from the source string.
    ASSERT_EQ(withNul.CopyTo(&copy), S_OK);
    EXPECT_EQ(SysStringLen(copy), 3u);
    SysFreeString(copy);
    Kw::BString empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.View(), u"");
}

TEST(ByteOrder, SwapsAndReadsBigEndian)
{
    static_assert(Kw::ByteSwap(std::uint32_t{0x11223344}) == 0x44332211);
    static_assert(Kw::ByteSwap(std::int16_t{0x0102}) == 0x0201);
    const unsigned char bytes[] = {0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(Kw::LoadBigEndian<std::uint32_t>(bytes), 0x00010000u);
    unsigned char out[2];
    Kw::StoreBigEndian(out, std::uint16_t{0xABCD});
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xCD);
}

TEST(LocksThreads, ACriticalSectionIsRecursiveAndExcludesOthers)
{
    static KwCriticalSection section(4000);
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                // The same thread takes the section twice, which would hang if it were not
                // recursive. The section opens to others only after both guards are gone.
                KwAutoLock outer(section);
                KwAutoLock inner(section);
                ++counter;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Four threads add 10000 each; an update lost through missing exclusion would leave the total
    // below 40000.
    EXPECT_EQ(counter, 40000);

    static Thread::recursive_mutex mutex;
    std::lock_guard first(mutex);
    EXPECT_TRUE(mutex.try_lock());
    // This gives back only the level taken by try_lock. The guard still holds the first one, so
    // the attempt from the other thread must fail.
    mutex.unlock();
    std::thread other([] { EXPECT_FALSE(mutex.try_lock()); });
    other.join();
}

TEST(LocksThreads, ThreadIdsAreTheSystemsAndDiffer)
{
    const std::uint32_t mine = Thread::CurrentThreadId();
    EXPECT_EQ(mine, static_cast<std::uint32_t>(gettid()));
    std::uint32_t theirs = mine;
    std::thread([&] { theirs = Thread::CurrentThreadId(); }).join();
    EXPECT_NE(theirs, mine);
}

struct Block
{
    double values[5];
};

TEST(FixedBlockHeapThreads, HandsOutDistinctBlocksAndReusesFreedOnes)
{
    // Static storage lets the worker lambdas use the heap without capturing it.
    static FixedBlockHeap<Block, 10> heap;
    std::vector<void*> first;
    for (int i = 0; i < 25; ++i) { // past the inline section
        void* block = heap.Allocate();
        ASSERT_NE(block, nullptr);
        static_cast<Block*>(block)->values[4] = i;
        first.push_back(block);
    }
    // The set drops duplicates, so a block handed out twice would make it smaller than 25.
    EXPECT_EQ(std::set<void*>(first.begin(), first.end()).size(), 25u);
    EXPECT_EQ(heap.BlocksInUse(), 25u);
    heap.Free(first[3]);
    // The freed block is the next one handed out, which also brings the count back to 25 and keeps
    // every entry of the list valid for the final release.
    EXPECT_EQ(heap.Allocate(), first[3]);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) {
                void* block = heap.Allocate();
                static_cast<Block*>(block)->values[0] = i;
                heap.Free(block);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Each worker frees what it takes, so only the 25 blocks of the first loop remain.
    EXPECT_EQ(heap.BlocksInUse(), 25u);
    for (void* block : first)
        heap.Free(block);
    EXPECT_EQ(heap.BlocksInUse(), 0u);
}

TEST(Installation, IsTheFolderOfTheCodeAndEndsInASlash)
{
    const std::string folder = TOVUSxS::GetCurrentInstallDir();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(FileSystemPath::IsDirectory(Kw::FromUtf8(folder)));
    // Paths are built by plain appending, which is why the folder has to end in a slash.
    EXPECT_EQ(TOVUSxS::GetCurrentInstallResourcesDir(), folder + "resources/");
    TOVUSxS::Installation installation;
    ASSERT_TRUE(TOVUSxS::GetCurrentInstallation(installation));
    EXPECT_TRUE(installation.name.empty());
    EXPECT_FALSE(TOVUSxS::InstallUsesVersionedRegKeys());
}

TEST(Installation, ReadsMachineSettingsInTwoSteps)
{
    TemporaryRegistry registry;
    Registry::Key key;
    ASSERT_EQ(Registry::Key::Create(Registry::Root::LocalMachine, u"Software\\TOVU\\Corvane", &key), S_OK);
    ASSERT_EQ(key.SetString(u"ColorProfiles", u"/opt/profiles/"), S_OK);

    TOVU_HKLM::HKEY handle = nullptr;
    ASSERT_EQ(TOVU_HKLM::XMLRegOpenKeyExW(u"Software\\TOVU\\Corvane", TOVU_HKLM::KEY_READ, &handle), 0);
    DWORD type = 0;
    DWORD size = 0;
    // With no buffer the call only reports type and size, which the caller uses to allocate.
    ASSERT_EQ(TOVU_HKLM::XMLRegQueryValueExW(handle, u"ColorProfiles", &type, nullptr, &size), 0);
    EXPECT_EQ(type, 1u);
    // The text has 14 characters; with the terminator that is 15 units of two bytes, so 30.
    EXPECT_EQ(size, 15u * 2);
    std::vector<WCHAR> text(size / 2);
    // A separate variable, so that size still holds 30 for the full read. Four bytes are too few,
    // which gives 234, the system's code for more data.
    DWORD small = 4;
    EXPECT_EQ(
        TOVU_HKLM::XMLRegQueryValueExW(handle, u"ColorProfiles", nullptr, reinterpret_cast<BYTE*>(text.data()), &small),
        234);
    ASSERT_EQ(
        TOVU_HKLM::XMLRegQueryValueExW(handle, u"ColorProfiles", nullptr, reinterpret_cast<BYTE*>(text.data()), &size),
        0);
    EXPECT_EQ(std::u16string(text.data()), u"/opt/profiles/");
    EXPECT_EQ(TOVU_HKLM::XMLRegQueryValueExW(handle, u"Absent", nullptr, nullptr, &size), 2);
    TOVU_HKLM::XMLRegCloseKey(handle);
    // The handle still has its old, closed value here; a failed open must reset it to null.
    EXPECT_EQ(TOVU_HKLM::XMLRegOpenKeyExW(u"Software\\Other", TOVU_HKLM::KEY_READ, &handle), 2);
    EXPECT_EQ(handle, nullptr);
}

} // namespace
