// The object caches: the ids each numbering scheme hands out, and a writer and a
// reader that, fed the same seeded sequence, always agree on which object an id means.
#include "recording/ObjectCache.h"

#include <KwCore/ComObject.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

using namespace ZNT::Recording;
using Kw::ComPtr;

// An object whose changed flag the test sets.
class Item final : public Kw::ComObject<Item, IPersistStream, Kw::Implied<IPersist>>
{
public:
    bool dirty = false;

    HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT IsDirty() override { return dirty ? S_OK : S_FALSE; }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
};

using Cache = ZNTFObjectCache<IPersistStream*>;

std::vector<ComPtr<Item>> Items(int count)
{
    std::vector<ComPtr<Item>> items;
    for (int i = 0; i < count; ++i)
        items.push_back(Kw::MakeObject<Item>());
    return items;
}

struct Answer
{
    HRESULT hr;
    ZNTFCacheState state;
    std::uint16_t id;
    friend bool operator==(const Answer&, const Answer&) = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& a)
{
    return out << "{hr " << std::hex << a.hr << std::dec << ", state " << int(a.state) << ", id " << a.id << "}";
}

Answer Classify(Cache& cache, Item* item, std::uint32_t scope = 0)
{
    Answer answer{};
    answer.hr = cache.AddOrFind(item, scope, &answer.state, &answer.id);
    return answer;
}

TEST(ObjectCache, RecencyOrderCountsFromTheFront)
{
    Cache cache(tovuZNTFCachingTypeLimited, 2, false);
    auto items = Items(3);
    Item *a = items[0].Get(), *b = items[1].Get(), *c = items[2].Get();
    EXPECT_EQ(Classify(cache, a), (Answer{S_OK, ZNTFCacheStateNew, kNoCacheId}));
    EXPECT_EQ(Classify(cache, b), (Answer{S_OK, ZNTFCacheStateNew, kNoCacheId}));
    EXPECT_EQ(Classify(cache, c), (Answer{S_OK, ZNTFCacheStateNew, kNoCacheId})); // a gives way
    EXPECT_EQ(Classify(cache, b), (Answer{S_OK, ZNTFCacheStateReference, 1}));
    EXPECT_EQ(Classify(cache, b), (Answer{S_OK, ZNTFCacheStateReference, 0}));
    EXPECT_EQ(Classify(cache, a), (Answer{S_OK, ZNTFCacheStateNew, kNoCacheId}));
    b->dirty = true;
    EXPECT_EQ(Classify(cache, b), (Answer{S_OK, ZNTFCacheStateDirty, 1}));
    EXPECT_EQ(Classify(cache, nullptr), (Answer{S_OK, ZNTFCacheStateNull, kNoCacheId}));
}

TEST(ObjectCache, InsertionOrderKeepsIdsAndOverflowsUncached)
{
    Cache cache(tovuZNTFCachingTypeUnlimited, 64, false);
    EXPECT_EQ(cache.MaxSize(), kMaxCacheSize); // the size asked for does not limit it
    auto items = Items(static_cast<int>(kMaxCacheSize) + 1);
    for (std::uint64_t i = 0; i < kMaxCacheSize; ++i) {
        ASSERT_EQ(Classify(cache, items[i].Get()), (Answer{S_OK, ZNTFCacheStateNew, static_cast<std::uint16_t>(i)}));
        if (i % 1000 == 0) {
            ASSERT_EQ(Classify(cache, items[0].Get()), (Answer{S_OK, ZNTFCacheStateReference, 0}));
        }
    }
    EXPECT_EQ(Classify(cache, items.back().Get()).hr, S_FALSE);
    items[7]->dirty = true;
    EXPECT_EQ(Classify(cache, items[7].Get()), (Answer{S_OK, ZNTFCacheStateDirty, 7}));
}

TEST(ObjectCache, OutputModeHandsOutIdsAndReusesThoseOfAReleasedScope)
{
    Cache cache(tovuZNTFCachingTypeLimited, 8, true);
    auto items = Items(12);
    for (std::uint16_t i = 0; i < 8; ++i)
        EXPECT_EQ(Classify(cache, items[i].Get(), i < 6 ? 0 : i - 5), (Answer{S_OK, ZNTFCacheStateNew, i}));
    EXPECT_EQ(Classify(cache, items[0].Get()), (Answer{S_OK, ZNTFCacheStateReference, 0}));
    // Full: the least recently used (item 1, id 1) gives its id to the ninth.
    EXPECT_EQ(Classify(cache, items[8].Get()), (Answer{S_OK, ZNTFCacheStateNew, 1}));
    // Scope 1 added id 6 and scope 2, opened inside it, id 7: rolling back scope 1
    // frees both, and the next two new objects take them.
    EXPECT_EQ(cache.ReleaseScope(1), S_OK);
    const Answer first = Classify(cache, items[9].Get());
    const Answer second = Classify(cache, items[10].Get());
    EXPECT_EQ(std::min(first.id, second.id), 6);
    EXPECT_EQ(std::max(first.id, second.id), 7);
    EXPECT_EQ(Classify(cache, items[6].Get()).state, ZNTFCacheStateNew); // forgotten with its scope

    Cache fresh(tovuZNTFCachingTypeLimited, 8, true);
    EXPECT_EQ(Classify(fresh, items[0].Get(), 3).id, 0);
    EXPECT_EQ(fresh.ReleaseScope(3), S_OK);
    EXPECT_EQ(Classify(fresh, items[1].Get()).id, 1); // not full: the next free id
}

TEST(ObjectCache, EmptySlotsAndSizeZeroHoldNothing)
{
    auto items = Items(1);
    for (const bool output : {false, true}) {
        Cache none(tovuZNTFCachingTypeLimited, 0, output);
        EXPECT_EQ(Classify(none, items[0].Get()).hr, S_FALSE) << output;
    }
    for (const auto type : {tovuZNTFCachingTypeLimited, tovuZNTFCachingTypeUnlimited}) {
        for (const bool output : {false, true}) {
            Cache cache(type, 4, output);
            ComPtr<IPersistStream> found;
            EXPECT_EQ(cache.Lookup(0, found.Put(), 0, false), E_FAIL) << type << output;
            EXPECT_EQ(cache.LookupFixed(3, found.Put(), 0), E_FAIL) << type << output;
            EXPECT_FALSE(found);
        }
    }
    // An id set explicitly far out leaves the ids below it empty.
    Cache reader(tovuZNTFCachingTypeLimited, 64, true);
    EXPECT_EQ(reader.SetAt(5, items[0].Get()), S_OK);
    ComPtr<IPersistStream> found;
    EXPECT_EQ(reader.Lookup(2, found.Put(), 0, false), E_FAIL);
    EXPECT_EQ(reader.Lookup(5, found.Put(), 0, false), S_OK);
    EXPECT_EQ(found.Get(), static_cast<IPersistStream*>(items[0].Get()));
}

// The writer classifies a seeded sequence of objects, some changed in between; the
// reader repeats what the stream would say (new, reference or update by id) and must
// name the reader's copy of the same object every time, in all three schemes, and
// load a payload exactly when the writer sent one.
TEST(ObjectCache, WriterAndReaderAgreeOnEveryId)
{
    const struct
    {
        tovuZNTFCachingType type;
        bool output;
    } schemes[] = {
        {tovuZNTFCachingTypeLimited, false}, {tovuZNTFCachingTypeUnlimited, false}, {tovuZNTFCachingTypeLimited, true}};
    for (const auto& scheme : schemes) {
        std::mt19937 random(42);
        Cache writer(scheme.type, 8, scheme.output);
        Cache reader(scheme.type, 8, scheme.output);
        auto items = Items(40);
        std::map<Item*, ComPtr<Item>> copies; // writer's object -> reader's
        std::map<IPersistStream*, Item*> originals;
        for (int step = 0; step < 3000; ++step) {
            Item* item = items[random() % items.size()].Get();
            item->dirty = random() % 10 == 0;
            const Answer answer = Classify(writer, item, step / 500);
            ASSERT_EQ(answer.hr, S_OK);
            ComPtr<IPersistStream> read;
            switch (answer.state) {
            case ZNTFCacheStateNew: {
                bool load = false;
                auto make = [&](ComPtr<IPersistStream>& made) {
                    auto copy = Kw::MakeObject<Item>();
                    made = ComPtr<IPersistStream>(copy.Get());
                    return S_OK;
                };
                ASSERT_EQ(reader.Acquire(
                              answer.id, step / 500, true, [](IPersistStream*) { return false; }, make, read, &load),
                    S_OK);
                EXPECT_TRUE(load);
                break;
            }
            case ZNTFCacheStateReference:
            case ZNTFCacheStateDirty:
                ASSERT_EQ(reader.Lookup(answer.id, read.Put(), step / 500, answer.state == ZNTFCacheStateDirty), S_OK)
                    << "scheme " << scheme.type << scheme.output << " step " << step;
                ASSERT_EQ(originals[read.Get()], item) << "scheme " << scheme.type << scheme.output << " step " << step;
                break;
            default:
                FAIL();
            }
            originals[read.Get()] = item;
            item->dirty = false;
        }
    }
}

// Replaying a finished unlimited recording: the reader's cursor hands the cached
// objects out again; only one that was updated reloads its first payload.
TEST(ObjectCache, ReplayReloadsOnlyUpdatedObjects)
{
    Cache reader(tovuZNTFCachingTypeUnlimited, 64, false);
    auto make = [](ComPtr<IPersistStream>& made) {
        made = ComPtr<IPersistStream>(Kw::MakeObject<Item>().Get());
        return S_OK;
    };
    auto never = [](IPersistStream*) { return false; };
    std::vector<ComPtr<IPersistStream>> first(3);
    bool load = false;
    for (auto& object : first)
        ASSERT_EQ(reader.Acquire(kNoCacheId, 0, true, never, make, object, &load), S_OK);
    ComPtr<IPersistStream> updated;
    ASSERT_EQ(reader.Lookup(1, updated.Put(), 0, true), S_OK);

    reader.Clear(false);
    for (std::size_t i = 0; i < first.size(); ++i) {
        ComPtr<IPersistStream> again;
        ASSERT_EQ(reader.Acquire(kNoCacheId, 0, true, never, make, again, &load), S_OK);
        EXPECT_EQ(again.Get(), first[i].Get());
        EXPECT_EQ(load, i == 1) << i;
    }
    // Types that are never updated are never reloaded.
    reader.Clear(false);
    ComPtr<IPersistStream> fixed;
    ASSERT_EQ(reader.Acquire(kNoCacheId, 0, false, never, make, fixed, &load), S_OK);
    EXPECT_FALSE(load);
}

} // namespace
