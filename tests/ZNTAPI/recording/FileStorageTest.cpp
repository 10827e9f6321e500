// The file storage: the object arguments it writes for each cache answer, objects of
// every kind written and read back through the caches of all three schemes, and
// damaged object arguments, which end with a status.
#include "recording/FileStorage.h"
#include "RecordingFixture.h"
#include "raster/ImageDecoderRegistry.h"
#include "recording/ObjectArguments.h"

#include <KwCore/Creation.h>
#include <KwCore/Strings.h>
#include <codecs/Codecs.h>

#include <png.h>

#include <cstring>
#include <random>

namespace {

using namespace ZNT::Recording;
using Kw::ComPtr;
using test::Bytes;
using test::Engine;

// The storage lives inside its owner; the tests own it on the stack.
struct Owner final : IUnknown
{
    // The counts are constants because the object lives on the stack: nothing is deleted when a
    // reference is released, and the owner has to outlive the storage built on it.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
};

struct Scheme
{
    tovuZNTFCachingType type;
    bool output;
};
// Tests pick entries by position: 0 is the default and 2 the output scheme, so the order matters.
constexpr Scheme kSchemes[]
    = {{tovuZNTFCachingTypeLimited, false}, {tovuZNTFCachingTypeUnlimited, false}, {tovuZNTFCachingTypeLimited, true}};

// Names the scheme in failure messages. The output flag is looked at first, since the output
// scheme also carries the type limited.
std::ostream& operator<<(std::ostream& out, const Scheme& s)
{
    return out << (s.output ? "output" : s.type == tovuZNTFCachingTypeUnlimited ? "unlimited" : "limited");
}

// Writes objects into a stream that starts with the object-cache record.
struct Writing
{
    // Members are built in this order and destroyed in reverse: the writer needs the stream and
    // the storage needs the owner, so neither may move ahead of what it uses.
    Owner owner;
    ComPtr<test::MemoryStream> stream = Kw::MakeObject<test::MemoryStream>();
    RecordWriter writer{stream.Get()};
    ZNTFileStorage storage{owner};
    std::size_t start = 0; // where the objects begin

    Writing(Engine& e, Scheme scheme = kSchemes[0])
    {
        // The writer is bound before the cache record is written through it. Setting start after
        // that record makes the first Take return object arguments only, while the stream keeps
        // the record for the reader.
        storage.BindWriter(e.engine.Get(), writer, scheme.type, scheme.output);
        EXPECT_EQ(storage.WriteObjectCaches(true, false), S_OK);
        start = stream->Bytes().size();
    }
    // The bytes written since the last call.
    Bytes Take()
    {
        // Copies the tail from start and moves start to the end, so a second call with no write in
        // between gives empty bytes.
        const Bytes& all = stream->Bytes();
        Bytes taken(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
        start = all.size();
        return taken;
    }
};

// Reads them back: the object-cache record first, then the objects.
struct Reading
{
    Owner owner;
    ComPtr<test::MemoryStream> stream;
    RecordReader reader;
    ZNTFileStorage storage{owner};
    HRESULT opened = E_FAIL;
    // Optional because it is made only after the cache record has been read, and because a replay
    // has to drop it before it binds the storage to another reader.
    std::optional<ZNTFileStorage::Reading> scope;

    Reading(Engine& e, const Bytes& bytes, Scheme scheme = kSchemes[0])
        : stream(Kw::MakeObject<test::MemoryStream>(bytes))
        , reader(stream.Get())
    {
        storage.BindReading(e.engine.Get(), {}, scheme.type, 0);
        Opcode opcode{};
        std::uint8_t count = 0;
        Kestrum::DRect bounds;
        // The header comes first, as it holds the number of arguments that ReadObjectCaches needs.
        // If either step fails, opened keeps the status, and the tests check it before they go on
        // to read objects.
        opened = reader.ReadRecordHeader(opcode, count, bounds);
        if (SUCCEEDED(opened))
            opened = storage.ReadObjectCaches(reader, count);
        scope.emplace(storage, reader, nullptr);
    }
};

// The figure is a closed triangle whose width and height are size, so different sizes give
// different payloads. The flag is set once the figure is complete.
ComPtr<IZNTPath> Box(Engine& e, double size, bool immutable)
{
    ComPtr<IZNTPath> path;
    EXPECT_EQ(e.engine->CreatePath(path.Put()), S_OK);
    path->MoveToXY(0, 0);
    path->LineToXY(size, 0);
    path->LineToXY(size, size);
    path->CloseFigure();
    path->put_Immutable(immutable ? VARIANT_TRUE : VARIANT_FALSE);
    return path;
}

// What a colour draws as: its bytes and its space.
Bytes ColorKey(IZNTColor* color)
{
    // The type and the name of the space are added so that colours with equal components in
    // differently named spaces do not compare equal. A colour without a space adds no name, and of
    // each UTF-16 unit only the low byte is kept.
    Bytes bytes;
    tovuZNTColorSpaceType type{};
    EXPECT_EQ(ColorPayload(color, bytes, type), S_OK);
    bytes.push_back(static_cast<std::uint8_t>(type));
    ComPtr<IZNTColorSpace> space;
    color->get_ColorSpace(space.Put());
    Kw::BString name;
    if (space)
        space->get_Name(name.Put());
    for (char16_t unit : name.View())
        bytes.push_back(static_cast<std::uint8_t>(unit));
    return bytes;
}

// Takes the persisted form as the value to compare paths by. FALSE tells Save not to clear the
// dirty flag, so taking the key leaves that state as it was.
Bytes PathKey(IZNTPath* path)
{
    Bytes bytes;
    EXPECT_EQ(
        CollectPayload([&](IStream* stream) { return Kw::QueryAs<IPersistStream>(path)->Save(stream, FALSE); }, bytes),
        S_OK);
    return bytes;
}

TEST(FileStorage, ColoursAreSentWholeThenReferredToThenUpdated)
{
    Engine e;
    Writing w(e);
    auto color = e.Rgb(0xFF336699);
    ASSERT_EQ(w.storage.WriteColor(color.Get()), S_OK);
    const Bytes first = w.Take();
    ASSERT_GE(first.size(), 8u);
    // 61 01 or 71 01 (sized), the type code 1, the payload, then the reference list.
    EXPECT_EQ(first[0] & ~ZNTFObjectFlagSized, 0x61);
    EXPECT_EQ(first[1], ZNTFObjectTypeColor);
    EXPECT_EQ(Bytes(first.begin() + 2, first.begin() + 6), (Bytes{1, 0, 0, 0}));

    // The unchanged colour is in the cache by now, so four bytes do: 02 for a reference, the type
    // code 1 and the id 0.
    ASSERT_EQ(w.storage.WriteColor(color.Get()), S_OK);
    EXPECT_EQ(w.Take(), (Bytes{0x02, 0x01, 0x00, 0x00}));

    // The colour changes after it was cached: the writer sends its new state under the same id
    // instead of a second full object.
    ASSERT_EQ(color->put_Alpha8(0x80), S_OK);
    ASSERT_EQ(w.storage.WriteColor(color.Get()), S_OK);
    const Bytes update = w.Take();
    EXPECT_EQ(update[0] & ~ZNTFObjectFlagSized, 0x23);
    EXPECT_EQ(Bytes(update.begin() + 1, update.begin() + 4), (Bytes{0x01, 0x00, 0x00}));

    ASSERT_EQ(w.storage.WriteColor(nullptr), S_OK);
    EXPECT_EQ(w.Take(), (Bytes{0x00, 0x00}));

    Reading r(e, w.stream->Bytes());
    ASSERT_EQ(r.opened, S_OK);
    ComPtr<IZNTColor> read[4];
    for (auto& c : read)
        ASSERT_EQ(r.storage.ReadColor(c.Put(), VARIANT_TRUE), S_OK);
    // The first three reads give one object, as the update is applied in place. read[0] therefore
    // shows the alpha of 0x80 too, and only the final state can be compared.
    EXPECT_EQ(read[0].Get(), read[1].Get());
    EXPECT_EQ(read[0].Get(), read[2].Get());
    EXPECT_EQ(ColorKey(read[2].Get()), ColorKey(color.Get()));
    EXPECT_FALSE(read[3]);
    EXPECT_EQ(r.reader.BytesLeft(), 0u);
    ComPtr<IZNTColor> none;
    // The same stream read with VARIANT_FALSE: the loop passes the three real colours, and the
    // fourth, a null, is refused with E_UNEXPECTED instead of being returned.
    Reading refused(e, w.stream->Bytes());
    for (int i = 0; i < 3; ++i)
        refused.storage.ReadColor(none.Put(), VARIANT_FALSE);
    EXPECT_EQ(refused.storage.ReadColor(none.Put(), VARIANT_FALSE), E_UNEXPECTED);
}

TEST(FileStorage, OnlyImmutablePathsAreCached)
{
    Engine e;
    for (const Scheme& scheme : kSchemes) {
        Writing w(e, scheme);
        auto fixed = Box(e, 10, true);
        auto changing = Box(e, 20, false);
        ASSERT_EQ(w.storage.WritePath(fixed.Get()), S_OK);
        const Bytes first = w.Take();
        EXPECT_EQ(first[0] & ~ZNTFObjectFlagSized, ZNTFObjectKindCached) << scheme;
        // Only the output scheme is checked for an id after the type code; the first path gets 0.
        // The later reference has the same four bytes in all three schemes.
        if (scheme.output) {
            EXPECT_EQ(Bytes(first.begin() + 2, first.begin() + 4), (Bytes{0, 0})) << scheme; // the explicit id
        }
        ASSERT_EQ(w.storage.WritePath(fixed.Get()), S_OK);
        EXPECT_EQ(w.Take(), (Bytes{0x02, 0x06, 0x00, 0x00})) << scheme;
        // A path that can still change goes out whole both times. On reading, the two copies
        // become two objects, while the two mentions of the fixed path come back as one.
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(w.storage.WritePath(changing.Get()), S_OK);
            EXPECT_EQ(w.Take()[0] & ~ZNTFObjectFlagSized, ZNTFObjectKindUncached) << scheme;
        }

        Reading r(e, w.stream->Bytes(), scheme);
        ASSERT_EQ(r.opened, S_OK);
        ComPtr<IZNTPath> read[4];
        for (auto& p : read)
            ASSERT_EQ(r.storage.ReadPath(p.Put()), S_OK) << scheme;
        EXPECT_EQ(read[0].Get(), read[1].Get());
        EXPECT_NE(read[2].Get(), read[3].Get());
        EXPECT_EQ(PathKey(read[1].Get()), PathKey(fixed.Get()));
        EXPECT_EQ(PathKey(read[3].Get()), PathKey(changing.Get()));
    }
}

TEST(FileStorage, CacheRecordAnnouncesTheSizes)
{
    Engine e;
    for (const bool output : {false, true}) {
        Writing w(e, {tovuZNTFCachingTypeLimited, output});
        const Bytes& bytes = w.stream->Bytes();
        // 7 header bytes and 12 arguments of 10 bytes each make 127. The replay tests skip the
        // same number to reach the first object, so they depend on this layout.
        ASSERT_EQ(bytes.size(), 127u);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 7), (Bytes{0, 0, 0, 0, 0, 0, 12}));
        // Indexed by type code minus one. The output scheme announces the bitwise complement,
        // which is negative: code 5 has 16 entries and is written as ~16 = -17. The limited scheme
        // writes 64 for each type, whatever this table says.
        const std::int32_t sizes[] = {64, 64, 64, 64, 16, 32, 8, 32, 128, 64, 64, 32};
        for (int type = 0; type < 12; ++type) {
            const std::size_t at = 7 + 10 * static_cast<std::size_t>(type);
            EXPECT_EQ(
                Bytes(bytes.begin() + at, bytes.begin() + at + 6), (Bytes{0x01, std::uint8_t(type + 1), 4, 0, 0, 0}));
            std::int32_t value = 0;
            std::memcpy(&value, &bytes[at + 6], 4);
            EXPECT_EQ(value, output ? ~sizes[type] : 64) << type;
        }
    }

    // Damaged records: a short length, a type beyond 12 (ignored), a missing type.
    auto record = [](int count, std::uint8_t lastType, std::uint32_t lastLength) {
        // Builds a cache record in which the last argument alone can have an odd type or length.
        Bytes bytes = {0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(count)};
        for (int i = 1; i <= count; ++i) {
            const std::uint8_t type = i == count ? lastType : static_cast<std::uint8_t>(i);
            const std::uint32_t length = i == count ? lastLength : 4;
            Bytes argument = {0x01, type, std::uint8_t(length), 0, 0, 0, 64, 0, 0, 0};
            // The value keeps at least four bytes even when the length says 3, so that case is
            // refused for its declared length and not because the stream ran out. A length of 8
            // gets four zero bytes more.
            argument.resize(6 + std::max<std::uint32_t>(length, 4), 0);
            argument[6] = 64;
            bytes.insert(bytes.end(), argument.begin(), argument.end());
        }
        return bytes;
    };
    const struct
    {
        const char* name;
        Bytes bytes;
        HRESULT expected;
    } cases[] = {
        {"all twelve", record(12, 12, 4), S_OK},
        {"a longer value", record(12, 12, 8), S_OK},
        {"length 3", record(12, 12, 3), E_UNEXPECTED},
        {"type 13 besides", record(13, 13, 4), S_OK},
        {"type 12 missing", record(12, 13, 4), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        Reading r(e, c.bytes);
        EXPECT_EQ(r.opened, c.expected) << c.name;
        // A failed record must leave no caches behind, not even for the types read before the
        // error.
        EXPECT_EQ(r.storage.HasCaches(), c.expected == S_OK) << c.name;
    }
}

// Two hundred colours and paths, cycled through small caches with changes between
// the writes, come back as they were when written, in every scheme; the unlimited
// scheme, replayed, hands out the same objects without reloading unchanged ones.
TEST(FileStorage, CycledObjectsComeBackAsWritten)
{
    Engine e;
    for (const Scheme& scheme : kSchemes) {
        // The fixed seed restarts for each scheme, so all three write the same sequence and a
        // failure can be repeated.
        std::mt19937 random(7);
        Writing w(e, scheme);
        std::vector<ComPtr<IZNTColor>> colors;
        std::vector<ComPtr<IZNTPath>> paths;
        for (int i = 0; i < 200; ++i) {
            // i * 977 is at most 199 * 977 = 194423, within the 24 colour bits, so the 200 colours
            // are distinct and start with alpha 0xFF.
            colors.push_back(e.Rgb(0xFF000000u | static_cast<std::uint32_t>(i * 977)));
            paths.push_back(Box(e, 1 + i, true));
        }
        // The key is taken at the time of each write, because a colour may change its alpha before
        // it is written again. The entry at index step belongs to that step: odd ones are colours,
        // even ones paths, and the reading loop relies on the same rule.
        std::vector<Bytes> expected;
        for (int step = 0; step < 1500; ++step) {
            const std::size_t i = random() % colors.size();
            if (random() % 8 == 0)
                colors[i]->put_Alpha8(static_cast<BYTE>(random()));
            if (step % 2) {
                ASSERT_EQ(w.storage.WriteColor(colors[i].Get()), S_OK) << scheme;
                expected.push_back(ColorKey(colors[i].Get()));
            } else {
                ASSERT_EQ(w.storage.WritePath(paths[i].Get()), S_OK) << scheme;
                expected.push_back(PathKey(paths[i].Get()));
            }
        }

        Reading r(e, w.stream->Bytes(), scheme);
        ASSERT_EQ(r.opened, S_OK);
        // Takes storage and reader as parameters so that the replay can run the same checks with a
        // new reader. An ASSERT in here leaves only the lambda, not the test.
        auto readAll = [&](ZNTFileStorage& storage, RecordReader& reader) {
            for (std::size_t step = 0; step < expected.size(); ++step) {
                if (step % 2) {
                    ComPtr<IZNTColor> color;
                    ASSERT_EQ(storage.ReadColor(color.Put(), VARIANT_FALSE), S_OK) << scheme << step;
                    ASSERT_EQ(ColorKey(color.Get()), expected[step]) << scheme << step;
                } else {
                    ComPtr<IZNTPath> path;
                    ASSERT_EQ(storage.ReadPath(path.Put()), S_OK) << scheme << step;
                    ASSERT_EQ(PathKey(path.Get()), expected[step]) << scheme << step;
                }
            }
            EXPECT_EQ(reader.BytesLeft(), 0u) << scheme;
        };
        readAll(r.storage, r.reader);
        // A second playback of the same file starts over after the cache record.
        r.scope.reset();
        r.storage.ResetForPlayback(0);
        ASSERT_EQ(r.stream->Seek({}, STREAM_SEEK_SET, nullptr), S_OK);
        RecordReader again(r.stream.Get());
        ASSERT_EQ(again.Skip(127), S_OK);
        const ZNTFileStorage::Reading replay(r.storage, again, nullptr);
        readAll(r.storage, again);
    }
}

// A reader whose full cache evicts an object reuses it for the next payload only
// when no one else holds it: a path the caller kept is never overwritten.
TEST(FileStorage, EvictedObjectsAreReusedOnlyWhenUnshared)
{
    Engine e;
    for (const Scheme& scheme : {kSchemes[0], kSchemes[2]}) {
        Writing w(e, scheme);
        std::vector<ComPtr<IZNTPath>> paths;
        for (int i = 0; i < 100; ++i) {
            paths.push_back(Box(e, 1 + i, true));
            ASSERT_EQ(w.storage.WritePath(paths.back().Get()), S_OK);
        }
        Reading r(e, w.stream->Bytes(), scheme);
        ASSERT_EQ(r.opened, S_OK);
        ComPtr<IZNTPath> kept;
        ASSERT_EQ(r.storage.ReadPath(kept.Put()), S_OK);
        // The address is only compared, never followed: by then the reader may have let go of the
        // object.
        IZNTPath* reused = nullptr;
        for (int i = 1; i < 100; ++i) {
            ComPtr<IZNTPath> path;
            ASSERT_EQ(r.storage.ReadPath(path.Put()), S_OK) << scheme << i;
            ASSERT_EQ(PathKey(path.Get()), PathKey(paths[i].Get())) << scheme << i;
            if (i == 1)
                reused = path.Get();
            // The second path, released at once, gives its object to a later one.
            if (i == 1 + 64 && !scheme.output) {
                // Path 64 evicts path 0, which kept still holds, so its object cannot be taken
                // over. Path 65 evicts path 1, held by no one else, and is loaded into that
                // object. The output scheme announces 32 entries for paths (code 6), so this count
                // does not apply to it.
                EXPECT_EQ(path.Get(), reused) << scheme;
            }
        }
        EXPECT_EQ(PathKey(kept.Get()), PathKey(paths[0].Get())) << scheme;
    }
}

// A colour map's list holds colours whose own lists hold their colour spaces, new
// and cached: each list keeps its own count, and the next argument follows intact.
TEST(FileStorage, NestedReferenceListsKeepTheirCounts)
{
    Engine e;
    Writing w(e);
    auto red = e.Rgb(0xFFFF0000), green = e.Rgb(0xFF00FF00), blue = e.Rgb(0xFF0000FF);
    // Red is sent first so that the map's list mixes new colours with a reference to a cached one.
    ASSERT_EQ(w.storage.WriteColor(red.Get()), S_OK);
    ComPtr<IZNTColorMap> map;
    ASSERT_EQ(e.factory->CreateColorMap(map.Put()), S_OK);
    SAFEARRAY* from = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    SAFEARRAY* to = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    IUnknown** f = static_cast<IUnknown**>(from->pvData);
    IUnknown** t = static_cast<IUnknown**>(to->pvData);
    f[0] = green.Get(), f[1] = red.Get(), t[0] = blue.Get(), t[1] = green.Get();
    // SafeArrayDestroy releases each element, and storing through pvData takes no reference, so
    // each slot needs its own AddRef; green sits in two slots and gets two.
    for (IUnknown* u : {f[0], f[1], t[0], t[1]})
        u->AddRef();
    ASSERT_EQ(map->SetColors(from, to), S_OK);
    SafeArrayDestroy(from);
    SafeArrayDestroy(to);
    ComPtr<IZNTColorMap> empty;
    ASSERT_EQ(e.factory->CreateColorMap(empty.Put()), S_OK);
    ASSERT_EQ(w.storage.WriteColorMap(map.Get()), S_OK);
    // The empty map and the colour after it show where reading stands: a list that consumed one
    // argument too many or too few would make them fail.
    ASSERT_EQ(w.storage.WriteColorMap(empty.Get()), S_OK);
    ASSERT_EQ(w.storage.WriteColor(blue.Get()), S_OK);

    Reading r(e, w.stream->Bytes());
    ASSERT_EQ(r.opened, S_OK);
    ComPtr<IZNTColor> readRed, readBlue;
    ComPtr<IZNTColorMap> readMap, readEmpty;
    ASSERT_EQ(r.storage.ReadColor(readRed.Put(), VARIANT_FALSE), S_OK);
    ASSERT_EQ(r.storage.ReadColorMap(readMap.Put()), S_OK);
    ASSERT_EQ(r.storage.ReadColorMap(readEmpty.Put()), S_OK);
    ASSERT_EQ(r.storage.ReadColor(readBlue.Put(), VARIANT_FALSE), S_OK);
    EXPECT_EQ(ColorKey(readBlue.Get()), ColorKey(blue.Get()));
    EXPECT_EQ(r.reader.BytesLeft(), 0u);
    SAFEARRAY* readFrom = nullptr;
    SAFEARRAY* readTo = nullptr;
    ASSERT_EQ(readMap->GetColors(&readFrom, &readTo), S_OK);
    ASSERT_TRUE(readFrom && readTo);
    IUnknown** rf = static_cast<IUnknown**>(readFrom->pvData);
    IUnknown** rt = static_cast<IUnknown**>(readTo->pvData);
    EXPECT_EQ(ColorKey(Kw::QueryAs<IZNTColor>(rf[0]).Get()), ColorKey(green.Get()));
    EXPECT_EQ(ColorKey(Kw::QueryAs<IZNTColor>(rf[1]).Get()), ColorKey(red.Get()));
    EXPECT_EQ(ColorKey(Kw::QueryAs<IZNTColor>(rt[0]).Get()), ColorKey(blue.Get()));
    EXPECT_EQ(ColorKey(Kw::QueryAs<IZNTColor>(rt[1]).Get()), ColorKey(green.Get()));
    SafeArrayDestroy(readFrom);
    SafeArrayDestroy(readTo);
}

// Every truncation and every single-byte change of a stream of colours, colour maps
// and paths ends each read with a status; none reads past the end or crashes.
TEST(FileStorage, DamagedArgumentsEndWithAStatus)
{
    Engine e;
    Writing w(e, {tovuZNTFCachingTypeLimited, true});
    auto color = e.Rgb(0xFF123456);
    auto path = Box(e, 5, true);
    // The first round sends both objects for the first time. The second sends the colour with a
    // changed alpha and the path that is already cached, so the stream holds more than one kind of
    // argument.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(w.storage.WriteColor(color.Get()), S_OK);
        ASSERT_EQ(w.storage.WritePath(path.Get()), S_OK);
        color->put_Alpha8(0x10);
    }
    const Bytes whole = w.stream->Bytes();
    auto readAll = [&](const Bytes& bytes) {
        Reading r(e, bytes, {tovuZNTFCachingTypeLimited, true});
        // A damaged cache record ends the attempt with its own status; objects are read only after
        // the record was accepted.
        if (FAILED(r.opened))
            return r.opened;
        for (int i = 0; i < 2; ++i) {
            ComPtr<IZNTColor> c;
            ComPtr<IZNTPath> p;
            RETURN_IF_FAILED(r.storage.ReadColor(c.Put(), VARIANT_FALSE));
            RETURN_IF_FAILED(r.storage.ReadPath(p.Put()));
        }
        return S_OK;
    };
    ASSERT_EQ(readAll(whole), S_OK);
    // The reads use the stream to its last byte, so each shorter prefix, the empty one included,
    // has to fail.
    for (std::size_t size = 0; size < whole.size(); ++size)
        EXPECT_TRUE(FAILED(readAll(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size))))) << size;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        // The flipped bit makes sure of a real change at each position, even where the byte is
        // already 00 or FF. A change can still give a valid stream, such as one with another
        // colour, so success is allowed.
        for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t(whole[at] ^ 0x10)}) {
            Bytes changed = whole;
            changed[at] = value;
            readAll(changed); // any status will do; memory checkers watch the rest
        }
    }
}

class FileStorageImages : public ::testing::Test
{
protected:
    // Runs once for the whole suite. The codec classes are registered before the decoders are
    // initialised, and the category cache is emptied in between so that the set-up does not work
    // from an older list.
    static void SetUpTestSuite()
    {
        codecs::RegisterCodecClasses();
        ClearCategoryCache();
        ::InitializeImageDecoders();
    }
    static void TearDownTestSuite() { ::UninitializeImageDecoders(); }
};

// An image drawn a thousand times is stored once; the rest are four-byte references.
TEST_F(FileStorageImages, AnImageIsStoredOnce)
{
    Engine e;
    Writing w(e);
    auto image = CheckerImage(e);
    ASSERT_EQ(w.storage.WriteImage(image.Get()), S_OK);
    const std::size_t first = w.Take().size();
    for (int i = 0; i < 999; ++i)
        ASSERT_EQ(w.storage.WriteImage(image.Get()), S_OK);
    EXPECT_EQ(w.Take().size(), 999u * 4);

    Reading r(e, w.stream->Bytes());
    ASSERT_EQ(r.opened, S_OK);
    ComPtr<IZNTImage> read;
    ASSERT_EQ(r.storage.ReadImage(read.Put()), S_OK);
    double width = 0, height = 0;
    ASSERT_EQ(read->GetSize(&width, &height), S_OK);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
    for (int i = 0; i < 999; ++i) {
        ComPtr<IZNTImage> again;
        ASSERT_EQ(r.storage.ReadImage(again.Put()), S_OK);
        ASSERT_EQ(again.Get(), read.Get());
    }
    EXPECT_EQ(r.reader.BytesLeft(), 0u);
    // The first write must have carried the image itself; otherwise the small references would
    // prove nothing.
    EXPECT_GT(first, 40u);
}

// A compatible image travels as what it was realised from and is realised for the
// canvas that reads it, on every playback anew.
TEST_F(FileStorageImages, CompatibleImagesAreRealisedForTheReader)
{
    Engine e;
    auto image = CheckerImage(e);
    auto source = e.Raster();
    ComPtr<IZNTCompatibleImage> realised;
    // The image is realised for source, a canvas that is neither of the targets below, so the
    // reader has to realise it again for its own.
    ASSERT_EQ(source->CreateCompatibleImage(image.Get(), nullptr, nullptr, VARIANT_FALSE, realised.Put()), S_OK);
    Writing w(e, {tovuZNTFCachingTypeUnlimited, false});
    ASSERT_EQ(w.storage.WriteCompatibleImage(realised.Get()), S_OK);
    const Bytes bytes = w.Take();
    // 3 + 8 = 11: the head and the tail compared below must not overlap.
    ASSERT_GT(bytes.size(), 11u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{0x91, 0x04, 3}));
    EXPECT_EQ(
        Bytes(bytes.end() - 8, bytes.end()), (Bytes{0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0})); // no map, no tint, size 0

    Reading r(e, w.stream->Bytes(), {tovuZNTFCachingTypeUnlimited, false});
    ASSERT_EQ(r.opened, S_OK);
    for (int playback = 0; playback < 2; ++playback) {
        auto target = e.Raster();
        r.scope.reset();
        r.storage.ResetForPlayback(0);
        ASSERT_EQ(r.stream->Seek({}, STREAM_SEEK_SET, nullptr), S_OK);
        RecordReader reader(r.stream.Get());
        ASSERT_EQ(reader.Skip(127), S_OK);
        // The third argument is the canvas that compatible images are realised for. A new one in
        // each pass shows that the second playback does not hand out the image made for the first.
        const ZNTFileStorage::Reading reading(r.storage, reader, target.Get());
        ComPtr<IZNTCompatibleImage> read;
        ASSERT_EQ(r.storage.ReadCompatibleImage(read.Put()), S_OK) << playback;
        VARIANT_BOOL compatible = VARIANT_FALSE;
        ASSERT_EQ(read->IsCompatible(target.Get(), &compatible), S_OK);
        EXPECT_EQ(compatible, VARIANT_TRUE) << playback;
        double width = 0, height = 0;
        ASSERT_EQ(read->GetSize(&width, &height), S_OK);
        EXPECT_EQ(width, 4);
    }
}

// A spot colour brings its spot colour space, with the space's alternative ICC space
// and tint colours as nested arguments; a registered space of that name wins on
// reading. Fonts and nested recordings come back as written.
TEST(FileStorage, SpacesFontsAndRecordingsComeBack)
{
    Engine e;
    ComPtr<IZNTColorManagement> management;
    ASSERT_EQ(e.engine->get_ColorManagement(management.Put()), S_OK);
    ComPtr<IZNTColorSpace> rgb;
    ASSERT_EQ(management->QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, rgb.Put()), S_OK);
    const Kw::BString name(u"Recorded Orange");
    ComPtr<IZNTSpotColorSpace> space;
    ASSERT_EQ(management->CreateSpotColorSpace(name.Get(), nullptr, rgb.Get(), e.Rgb(0xFFFFFFFF).Get(),
                  e.Rgb(0xFFFF8000).Get(), nullptr, space.Put()),
        S_OK);
    ComPtr<IZNTColor> spot;
    ASSERT_EQ(e.factory->CreateColor(tovuZNTColorSpaceTypeSpot, spot.Put()), S_OK);
    ASSERT_EQ(spot->putref_ColorSpace(space.As<IZNTColorSpace>().Get()), S_OK);
    ASSERT_EQ(spot.As<IZNTSpotColor>()->put_Tint8(128), S_OK);

    ComPtr<IZNTFont> font;
    ASSERT_EQ(e.factory->CreateFont(font.Put()), S_OK);
    const Kw::BString family(u"DejaVu Sans");
    ASSERT_EQ(font->put_FamilyName(family.Get()), S_OK);
    ASSERT_EQ(font->put_Size(17), S_OK);
    auto fontKey = [](IZNTFont* f) {
        Bytes bytes;
        EXPECT_EQ(
            CollectPayload([&](IStream* stream) { return Kw::QueryAs<IPersistStream>(f)->Save(stream, FALSE); }, bytes),
            S_OK);
        return bytes;
    };

    const Bytes nested = test::Record(e, 0xFF808080, [&](IZNTCanvas2* c) {
        ComPtr<IZNTFill> fill;
        c->get_Fill(fill.Put());
        fill->putref_Color(e.Rgb(0xFF0000FF).Get());
        c->DrawPath(Box(e, 30, true).Get(), tovuZNTPaintOpFill);
    });
    ComPtr<IZNTFile> file;
    ASSERT_EQ(e.engine->LoadFile(Kw::MakeObject<test::MemoryStream>(nested).Get(), file.Put()), S_OK);

    Writing w(e);
    ASSERT_EQ(w.storage.WriteColor(spot.Get()), S_OK);
    ASSERT_EQ(w.storage.WriteFont(font.Get()), S_OK);
    ASSERT_EQ(w.storage.WriteNestedFile(file.Get()), S_OK);
    // Drops the bytes of the first three objects, so the next Take holds only the second mention
    // of the file.
    w.Take();
    ASSERT_EQ(w.storage.WriteNestedFile(file.Get()), S_OK);
    EXPECT_EQ(w.Take(), (Bytes{0x02, 0x0C, 0x00, 0x00}));

    Reading r(e, w.stream->Bytes());
    ASSERT_EQ(r.opened, S_OK);
    ComPtr<IZNTColor> readSpot;
    ASSERT_EQ(r.storage.ReadColor(readSpot.Put(), VARIANT_FALSE), S_OK);
    EXPECT_EQ(ColorKey(readSpot.Get()), ColorKey(spot.Get()));
    ComPtr<IZNTColorSpace> readSpace;
    ASSERT_EQ(readSpot->get_ColorSpace(readSpace.Put()), S_OK);
    // Different interfaces of one object can have different addresses, so identity is compared
    // through IUnknown. Equality means that the reader settled on the registered space instead of
    // making one from the nested arguments.
    EXPECT_EQ(Kw::QueryAs<IUnknown>(readSpace.Get()).Get(), Kw::QueryAs<IUnknown>(space.Get()).Get());
    ComPtr<IZNTFont> readFont;
    ASSERT_EQ(r.storage.ReadFont(readFont.Put(), -1), S_OK);
    EXPECT_EQ(fontKey(readFont.Get()), fontKey(font.Get()));
    ComPtr<IZNTFile> readFile, again;
    ASSERT_EQ(r.storage.ReadNestedFile(readFile.Put()), S_OK);
    ASSERT_EQ(r.storage.ReadNestedFile(again.Put()), S_OK);
    EXPECT_EQ(readFile.Get(), again.Get());
    Kestrum::DRect bounds, readBounds;
    file.As<IZNTFileHelper>()->QueryBounds(&bounds);
    readFile.As<IZNTFileHelper>()->QueryBounds(&readBounds);
    EXPECT_EQ(readBounds.xmax, bounds.xmax);
    // The only path in the nested recording is filled, not stroked, and reaches x = 30, so the
    // bounds end exactly there.
    EXPECT_EQ(readBounds.xmax, 30);
    EXPECT_EQ(r.reader.BytesLeft(), 0u);
}

// A spot colour's space holds tint colours, which may be spot colours again: a
// stream nesting them 100,000 deep ends at the depth limit with E_UNEXPECTED.
TEST(FileStorage, DeepNestingEndsAtTheLimit)
{
    Engine e;
    ComPtr<IZNTColor> spot;
    ASSERT_EQ(e.factory->CreateColor(tovuZNTColorSpaceTypeSpot, spot.Put()), S_OK);
    Bytes payload;
    tovuZNTColorSpaceType type{};
    ASSERT_EQ(ColorPayload(spot.Get(), payload, type), S_OK);
    auto u32 = [](Bytes& bytes, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // Each link stops where its tint colour would begin, so copies laid end to end nest: n copies
    // are n spot colours, each inside the one before.
    Bytes link = {0x74, ZNTFObjectTypeColor};
    u32(link, tovuZNTColorSpaceTypeSpot);
    u32(link, static_cast<std::uint32_t>(payload.size()));
    link.insert(link.end(), payload.begin(), payload.end());
    u32(link, 1); // the reference list: the spot colour space,
    link.insert(link.end(), {0x94, ZNTFObjectTypeSpotColorSpace, 6}); // whose nested arguments are
    link.insert(link.end(), {0x10, 0x00, 1, 0, 0, 0, 'X', 0, 0x10, 0x00, 0, 0, 0, 0, 0x00, 0x00});
    // ... two strings, no alternative space, and then the next spot colour as its tint.
    // A short chain runs into the stream's end instead.
    for (const auto& [depth, expected] :
        {std::pair<int, HRESULT>{5, ZNT_E_INVALID_STREAM_DATA}, {100000, E_UNEXPECTED}}) {
        Writing w(e);
        Bytes bytes = w.stream->Bytes();
        for (int i = 0; i < depth; ++i)
            bytes.insert(bytes.end(), link.begin(), link.end());
        Reading r(e, bytes);
        ASSERT_EQ(r.opened, S_OK);
        ComPtr<IZNTColor> read;
        // After five links the innermost tint colour has no bytes, which makes the stream invalid.
        // With 100,000 the depth limit has to stop the recursion before it exhausts the stack.
        // Either way no half-built colour is returned.
        EXPECT_EQ(r.storage.ReadColor(read.Put(), VARIANT_FALSE), expected) << depth;
        EXPECT_FALSE(read);
    }
}

// A formatted text sends its fonts through the font cache: two texts of one font
// store it once, and both come back with their text and font; string collection is
// off again after each write.
TEST(FileStorage, FormattedTextsShareTheirFonts)
{
    Engine e;
    ComPtr<IZNTFont> font;
    ASSERT_EQ(e.factory->CreateFont(font.Put()), S_OK);
    const Kw::BString family(u"DejaVu Sans");
    ASSERT_EQ(font->put_FamilyName(family.Get()), S_OK);
    ASSERT_EQ(font->put_Size(12), S_OK);
    ComPtr<IZNTParagraphFormat> format;
    ASSERT_EQ(e.factory->CreateParagraphFormat(format.Put()), S_OK);
    auto text = [&](const char16_t* words) {
        ComPtr<IZNTFormattedText> made;
        EXPECT_EQ(e.factory->CreateFormattedText(made.Put()), S_OK);
        const Kw::BString value(words);
        EXPECT_EQ(made->InitializeText(value.Get(), font.Get(), format.Get(), nullptr), S_OK);
        return made;
    };
    auto first = text(u"Recorded words"), second = text(u"More of them");
    auto persisted = [](IZNTFormattedText* t) {
        Bytes bytes;
        EXPECT_EQ(
            CollectPayload([&](IStream* stream) { return Kw::QueryAs<IPersistStream>(t)->Save(stream, FALSE); }, bytes),
            S_OK);
        return bytes;
    };

    Writing w(e);
    ASSERT_EQ(w.storage.WriteFormattedText(first.Get()), S_OK);
    const std::size_t one = w.Take().size();
    ASSERT_EQ(w.storage.WriteFormattedText(second.Get()), S_OK);
    EXPECT_LT(w.Take().size(), one);
    // Starts as true, so the check fails if the getter writes nothing.
    VARIANT_BOOL collecting = VARIANT_TRUE;
    e.engine->get_StringCollectionEnabled(&collecting);
    EXPECT_EQ(collecting, VARIANT_FALSE);

    Reading r(e, w.stream->Bytes());
    ASSERT_EQ(r.opened, S_OK);
    ComPtr<IZNTFormattedText> readFirst, readSecond;
    ASSERT_EQ(r.storage.ReadFormattedText(readFirst.Put()), S_OK);
    ASSERT_EQ(r.storage.ReadFormattedText(readSecond.Put()), S_OK);
    EXPECT_EQ(persisted(readFirst.Get()), persisted(first.Get()));
    EXPECT_EQ(persisted(readSecond.Get()), persisted(second.Get()));
    EXPECT_EQ(r.reader.BytesLeft(), 0u);
}

TEST(FileStorage, RecordingsNestOnlySoDeep)
{
    Engine e;
    const Bytes recording = test::Record(e, 0xFFFFFFFF, [](IZNTCanvas2*) {});
    // Recordings and the objects inside them share one depth: the clear colour and
    // its colour space need two levels.
    for (const int depth : {0, kMaxDepth - 2, kMaxDepth - 1, kMaxDepth + 1}) {
        // A fresh stream for each depth, as opening a recording moves the read position.
        auto stream = Kw::MakeObject<test::MemoryStream>(recording);
        ComPtr<IZNTFile> file;
        // depth counts the levels already in use. At kMaxDepth - 2 the colour takes level
        // kMaxDepth - 1 and its space kMaxDepth, just within the limit; at kMaxDepth - 1 the space
        // is one too deep.
        EXPECT_EQ(OpenNestedRecording(e.engine.Get(), stream.Get(), depth, file.Put()),
            depth > kMaxDepth - 2 ? E_UNEXPECTED : S_OK)
            << depth;
    }
}

} // namespace
