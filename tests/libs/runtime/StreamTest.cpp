// One table of cases, run against every kind of stream the runtime makes.
#include <ZNTStreams.h>

#include "KwCore/ComPtr.h"
#include "KwCore/Stream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using Kw::ComPtr;

// Builds a path in TMPDIR, or in /tmp when that variable is unset or empty. The process id keeps
// test programs running at the same time apart; within one program each test has to pass a name of
// its own. Each byte is widened to one 16-bit unit, so the path is expected to be ASCII.
std::u16string TemporaryPath(const char* name)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path
        = std::string(folder && *folder ? folder : "/tmp") + "/znt-stream-" + std::to_string(getpid()) + "-" + name;
    return std::u16string(path.begin(), path.end());
}

// One row of the table. Each call of make builds a new stream that is empty and stands at position
// 0, which the cases below take for granted.
struct StreamKind
{
    const char* name;
    std::function<ComPtr<IStream>()> make;
    // Holds for the state after the 32-byte write in the direct access case. That is why
    // caching-spilled says false: 32 bytes are more than its limit of 16.
    bool inMemory; // offers direct access to its bytes
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages in
// place of the raw bytes of the struct.
void PrintTo(const StreamKind& kind, std::ostream* out)
{
    *out << kind.name;
}

// Caller memory for the on-memory kind; large enough for every case.
std::array<BYTE, 1 << 20> g_callerMemory;

// The list is built on the first call, which comes from the suite instantiation during static
// initialisation. The lambdas run only later, inside the tests. They use EXPECT, not ASSERT,
// because ASSERT needs a function that returns void; after a failed creation the case goes on with
// whatever pointer it got.
const std::vector<StreamKind>& Kinds()
{
    static const std::vector<StreamKind> kinds = {
        {"memory",
            [] {
                ComPtr<IStream> s;
                EXPECT_EQ(CreateZNTMemoryStream(0, s.Put()), S_OK);
                return s;
            },
            true},
        {"on-memory",
            [] {
                // Over caller memory the size is fixed; shrink it to 0 so it starts empty.
                ComPtr<IStream> s;
                // Every stream of this kind lies over the same array, so two of them must not be
                // in use at once. Bytes left by an earlier case in the same process also stay
                // there, and the zero-fill cases then show that the stream clears them itself.
                EXPECT_EQ(
                    CreateZNTMemoryStreamOnMemory(g_callerMemory.data(), g_callerMemory.size(), false, s.Put()), S_OK);
                EXPECT_EQ(s->SetSize(ULARGE_INTEGER{0}), S_OK);
                return s;
            },
            true},
        {"file",
            [] {
                ComPtr<IStream> s;
                // Starts at 1 so that the check for 0 proves the call wrote to it.
                ULONG detail = 1;
                const auto path = TemporaryPath("table");
                EXPECT_EQ(CreateZNTFileStream(path.c_str(), tovuZNTFileStreamModeCreate, 0, 0, s.Put(), &detail), S_OK);
                EXPECT_EQ(detail, 0u);
                // The open stream keeps the file; nothing is left behind.
                unlink(std::string(path.begin(), path.end()).c_str());
                return s;
            },
            false},
        {"temporary",
            [] {
                ComPtr<IStream> s;
                bool inMemory = false;
                EXPECT_EQ(CreateTemporaryZNTStream(4096, 0x10000, 0x10000, s.Put(), &inMemory, nullptr), S_OK);
                EXPECT_TRUE(inMemory);
                return s;
            },
            true},
        {"caching",
            [] {
                ComPtr<IStream> s;
                // The second argument is the limit. At 32 MiB it lies far above the 200000 bytes
                // of the largest case, so this kind stays in memory throughout.
                EXPECT_EQ(CreateCachingZNTStream(1 << 20, 32 << 20, 1024, s.Put()), S_OK);
                return s;
            },
            true},
        {"caching-spilled",
            [] {
                // A limit of 16 bytes: every case below passes it and moves to the file.
                ComPtr<IStream> s;
                EXPECT_EQ(CreateCachingZNTStream(8, 16, 1024, s.Put()), S_OK);
                return s;
            },
            false},
        {"clone",
            [] {
                // The original is released when the lambda returns, so the clone alone has to keep
                // the shared bytes alive.
                ComPtr<IStream> original;
                EXPECT_EQ(CreateZNTMemoryStream(0, original.Put()), S_OK);
                ComPtr<IStream> clone;
                EXPECT_EQ(original->Clone(clone.Put()), S_OK);
                return clone;
            },
            true},
    };
    return kinds;
}

// Byte i depends on i alone: 3, 10, 17 and so on, modulo 256. A shorter pattern is therefore a
// prefix of a longer one. Since 7 is odd, the values repeat only after 256 bytes, so data from a
// wrong offset shows up unless the error is a multiple of 256.
std::vector<BYTE> Pattern(std::size_t size)
{
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + 3);
    return bytes;
}

// A move of 0 from the current place reports the position without changing it.
std::uint64_t Position(IStream* stream)
{
    ULARGE_INTEGER position{};
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &position), S_OK);
    return position.QuadPart;
}

// STATFLAG_NONAME keeps Stat from handing out a name that would have to be freed here.
std::uint64_t SizeOf(IStream* stream)
{
    STATSTG statistics{};
    EXPECT_EQ(stream->Stat(&statistics, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(statistics.type, STGTY_STREAM);
    return statistics.cbSize.QuadPart;
}

// A failing ASSERT leaves only this helper, not the calling test, which then runs on with the data
// missing.
void Write(IStream* stream, const std::vector<BYTE>& bytes)
{
    ULONG written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    ASSERT_EQ(written, bytes.size());
}

// Holds no stream of its own; each case gets a new one from GetParam().make(), so the cases don't
// depend on their order.
class EveryStream : public testing::TestWithParam<StreamKind>
{ };

TEST_P(EveryStream, ReadsBackWhatWasWrittenAndStopsShortAtTheEnd)
{
    const auto stream = GetParam().make();
    const auto bytes = Pattern(1000);
    Write(stream.Get(), bytes);
    EXPECT_EQ(Position(stream.Get()), 1000u);
    EXPECT_EQ(SizeOf(stream.Get()), 1000u);

    ASSERT_EQ(stream->Seek(LARGE_INTEGER{10}, STREAM_SEEK_SET, nullptr), S_OK);
    // The filler 0xEE marks untouched bytes: back[990] must still hold it, or the read wrote
    // beyond the count it reported.
    std::vector<BYTE> back(2000, 0xEE);
    ULONG read = 0;
    // From position 10 only 1000 - 10 = 990 bytes are left of the 2000 asked for. A short read is
    // a success code, S_FALSE, so the count has to be looked at too.
    EXPECT_EQ(stream->Read(back.data(), 2000, &read), S_FALSE);
    EXPECT_EQ(read, 990u);
    EXPECT_TRUE(std::equal(bytes.begin() + 10, bytes.end(), back.begin()));
    EXPECT_EQ(back[990], 0xEE);

    // At the very end a read still answers S_FALSE, now with a count of 0, and not an error.
    EXPECT_EQ(stream->Read(back.data(), 1, &read), S_FALSE);
    EXPECT_EQ(read, 0u);
}

TEST_P(EveryStream, SeekBeforeStartFailsAndKeepsThePosition)
{
    const auto stream = GetParam().make();
    Write(stream.Get(), Pattern(100));
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{40}, STREAM_SEEK_SET, nullptr), S_OK);

    // With 100 bytes and position 40, the first three moves all land on -1: 0 - 1, 40 - 41 and 100
    // - 101. The last one has a valid move but an origin that is none of the three STREAM_SEEK
    // values.
    const struct
    {
        LONGLONG move;
        DWORD origin;
    } refused[] = {{-1, STREAM_SEEK_SET}, {-41, STREAM_SEEK_CUR}, {-101, STREAM_SEEK_END}, {0, 3}};
    for (const auto& c : refused) {
        ULARGE_INTEGER position{12345};
        EXPECT_TRUE(FAILED(stream->Seek(LARGE_INTEGER{c.move}, c.origin, &position))) << c.move << " " << c.origin;
        EXPECT_EQ(Position(stream.Get()), 40u);
    }

    // Landing exactly on the start is allowed: 100 - 30 gives 70, and 70 - 70 gives 0.
    ULARGE_INTEGER position{};
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{-30}, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 70u);
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{-70}, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 0u);
}

TEST_P(EveryStream, WritingPastTheEndFillsTheGapWithZeros)
{
    const auto stream = GetParam().make();
    Write(stream.Get(), {1, 2, 3});
    // A seek beyond the end is accepted. The byte then written at index 10 makes the size 11, and
    // indexes 3 to 9 become the gap.
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{10}, STREAM_SEEK_SET, nullptr), S_OK);
    Write(stream.Get(), {9});
    EXPECT_EQ(SizeOf(stream.Get()), 11u);

    ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
    std::vector<BYTE> back(11);
    ULONG read = 0;
    ASSERT_EQ(stream->Read(back.data(), 11, &read), S_OK);
    EXPECT_EQ(back, (std::vector<BYTE>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 9}));
}

TEST_P(EveryStream, SetSizeGrowsWithZerosAndShrinks)
{
    const auto stream = GetParam().make();
    Write(stream.Get(), Pattern(50));
    // Indexes 20 to 29 held nonzero pattern bytes (143 at index 20) before the shrink. Growing
    // again must not bring them back, which is why the test shrinks first and doesn't just grow.
    ASSERT_EQ(stream->SetSize(ULARGE_INTEGER{20}), S_OK);
    EXPECT_EQ(SizeOf(stream.Get()), 20u);
    ASSERT_EQ(stream->SetSize(ULARGE_INTEGER{30}), S_OK);
    EXPECT_EQ(SizeOf(stream.Get()), 30u);

    ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
    std::vector<BYTE> back(30);
    ULONG read = 0;
    ASSERT_EQ(stream->Read(back.data(), 30, &read), S_OK);
    const auto pattern = Pattern(20);
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), back.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + 20, back.end(), [](BYTE b) { return b == 0; }));
}

TEST_P(EveryStream, CloneSharesTheBytesAndKeepsItsOwnPosition)
{
    const auto stream = GetParam().make();
    Write(stream.Get(), Pattern(64));
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{5}, STREAM_SEEK_SET, nullptr), S_OK);

    ComPtr<IStream> clone;
    ASSERT_EQ(stream->Clone(clone.Put()), S_OK);
    // The clone starts where the original stood when it was cloned, not at 0.
    EXPECT_EQ(Position(clone.Get()), 5u);

    // A write through the clone is seen by the original; positions move apart.
    ASSERT_EQ(clone->Seek(LARGE_INTEGER{60}, STREAM_SEEK_SET, nullptr), S_OK);
    // Eight bytes from 60 replace indexes 60 to 63 and add 64 to 67. The original must see both
    // the changed bytes and the new size of 68, while its own position stays at 5.
    Write(clone.Get(), {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89});
    EXPECT_EQ(Position(stream.Get()), 5u);
    EXPECT_EQ(SizeOf(stream.Get()), 68u);

    ASSERT_EQ(stream->Seek(LARGE_INTEGER{60}, STREAM_SEEK_SET, nullptr), S_OK);
    BYTE back[8] = {};
    ULONG read = 0;
    ASSERT_EQ(stream->Read(back, 8, &read), S_OK);
    EXPECT_EQ(back[0], 0xAB);
    EXPECT_EQ(back[7], 0x89);
}

TEST_P(EveryStream, CopyToCountsAndAnswersFalseWhenTheSourceEnds)
{
    const auto stream = GetParam().make();
    const auto bytes = Pattern(200000); // more than one internal piece
    Write(stream.Get(), bytes);
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{100}, STREAM_SEEK_SET, nullptr), S_OK);

    // The target keeps its position between the two copies, so the second one appends to the
    // first.
    ComPtr<IStream> target;
    ASSERT_EQ(CreateZNTMemoryStream(0, target.Put()), S_OK);
    ULARGE_INTEGER read{};
    ULARGE_INTEGER written{};
    // Takes the source from 100 to 150100. Only 200000 - 150100 = 49900 bytes are then left for
    // the next call, which asks for 100000 and so answers S_FALSE with the smaller counts.
    // Together the target gets 199900 bytes.
    EXPECT_EQ(stream->CopyTo(target.Get(), ULARGE_INTEGER{150000}, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 150000u);
    EXPECT_EQ(written.QuadPart, 150000u);

    EXPECT_EQ(stream->CopyTo(target.Get(), ULARGE_INTEGER{100000}, &read, &written), S_FALSE);
    EXPECT_EQ(read.QuadPart, 49900u);
    EXPECT_EQ(written.QuadPart, 49900u);
    EXPECT_EQ(SizeOf(target.Get()), 199900u);

    ComPtr<IZNTMemoryStreamAccess> access;
    ASSERT_EQ(target.As(&access), S_OK);
    BYTE* data = nullptr;
    // The raw pointer allows a comparison of the whole content without moving the target's
    // position. It is used at once, before anything can resize the target.
    ASSERT_EQ(access->get_DataPointer(&data), S_OK);
    EXPECT_EQ(std::memcmp(data, bytes.data() + 100, 199900), 0);
}

TEST_P(EveryStream, CopyToATargetThatTakesTooLittleFails)
{
    const auto stream = GetParam().make();
    Write(stream.Get(), Pattern(100));
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);

    // Declared before the stream that lies over it, so that it outlives that stream.
    BYTE small[40];
    ComPtr<IStream> target;
    ASSERT_EQ(CreateZNTMemoryStreamOnMemory(small, sizeof small, false, target.Put()), S_OK);
    ULARGE_INTEGER read{};
    ULARGE_INTEGER written{};
    // Any failure code will do, but a partial copy must not pass as success, and the written count
    // may not exceed the 40 bytes that fit.
    EXPECT_TRUE(FAILED(stream->CopyTo(target.Get(), ULARGE_INTEGER{100}, &read, &written)));
    EXPECT_LE(written.QuadPart, 40u);
}

TEST_P(EveryStream, OffersDirectAccessExactlyWhileTheBytesAreInMemory)
{
    const auto stream = GetParam().make();
    Write(stream.Get(), Pattern(32));
    ComPtr<IZNTMemoryStreamAccess> access;
    // Asked after the write on purpose: a caching stream gives up direct access once it has moved
    // to a file, so an earlier answer would say nothing about the 32 bytes.
    const HRESULT hr = stream.As(&access);
    ComPtr<IZNTStream> own;
    ASSERT_EQ(stream.As(&own), S_OK);
    BYTE* window = nullptr;
    if (!GetParam().inMemory) {
        EXPECT_EQ(hr, E_NOINTERFACE);
        // IZNTStream is there for every kind, but without bytes in memory its GetDataPointer has
        // to fail and leave the pointer null.
        EXPECT_TRUE(FAILED(own->GetDataPointer(0, 8, &window)));
        EXPECT_EQ(window, nullptr);
        return;
    }
    ASSERT_EQ(hr, S_OK);
    ULONGLONG size = 0;
    EXPECT_EQ(access->get_Size(&size), S_OK);
    EXPECT_EQ(size, 32u);

    // The window reaches the whole size asked for, growing the stream.
    ASSERT_EQ(own->GetDataPointer(30, 1000, &window), S_OK);
    ASSERT_NE(window, nullptr);
    // The window begins at stream index 30, so its first byte is the old pattern value 30 * 7 + 3
    // = 213; growing must keep it.
    EXPECT_EQ(window[0], Pattern(32)[30]);
    // Index 999 of the window is stream index 1029, the last byte of the new size 30 + 1000.
    // Reading it back through the stream shows that the window is the stream's own memory and not
    // a copy.
    window[999] = 0x5A;
    EXPECT_EQ(SizeOf(stream.Get()), 1030u);
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{1029}, STREAM_SEEK_SET, nullptr), S_OK);
    BYTE last = 0;
    ULONG read = 0;
    ASSERT_EQ(stream->Read(&last, 1, &read), S_OK);
    EXPECT_EQ(last, 0x5A);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryStream, testing::ValuesIn(Kinds()), [](const testing::TestParamInfo<StreamKind>& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores in these names, so
        // caching-spilled becomes caching_spilled. The names must stay distinct after the change.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(MemoryStream, StartsWithItsZeroFilledLengthAndRefusesANegativeOne)
{
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateZNTMemoryStream(300, stream.Put()), S_OK);
    EXPECT_EQ(SizeOf(stream.Get()), 300u);
    EXPECT_EQ(Position(stream.Get()), 0u);
    // Filled with 1 so that the zeros found later must have come from the read.
    std::vector<BYTE> back(300, 1);
    ULONG read = 0;
    ASSERT_EQ(stream->Read(back.data(), 300, &read), S_OK);
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](BYTE b) { return b == 0; }));

    ComPtr<IStream> refused;
    EXPECT_EQ(CreateZNTMemoryStream(-1, refused.Put()), E_INVALIDARG);
    EXPECT_EQ(refused, nullptr);
}

TEST(MemoryStreamOnMemory, ReadOnlyRefusesWritesAndSizeChanges)
{
    BYTE memory[4] = {1, 2, 3, 4};
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateZNTMemoryStreamOnMemory(memory, sizeof memory, true, stream.Put()), S_OK);
    // Starts at 7 to show that a refused write sets the count to 0.
    ULONG written = 7;
    EXPECT_EQ(stream->Write("x", 1, &written), STG_E_ACCESSDENIED);
    EXPECT_EQ(written, 0u);
    // Shrinking would not touch a single byte, yet it is refused as well.
    EXPECT_EQ(stream->SetSize(ULARGE_INTEGER{2}), STG_E_ACCESSDENIED);
    EXPECT_EQ(memory[0], 1);
    BYTE back[4] = {};
    ULONG read = 0;
    ASSERT_EQ(stream->Read(back, 4, &read), S_OK);
    EXPECT_EQ(back[3], 4);
}

TEST(FileStream, ReportsTheSystemErrorForAMissingFile)
{
    ComPtr<IStream> stream;
    ULONG detail = 0;
    // The path names a folder that doesn't exist. The result wraps the errno value as an HRESULT,
    // while detail gets the plain number.
    const HRESULT hr = CreateZNTFileStream(
        TemporaryPath("absent/none").c_str(), tovuZNTFileStreamModeRead, 0, 131072, stream.Put(), &detail);
    EXPECT_EQ(hr, HRESULT_FROM_ERRNO(ENOENT));
    EXPECT_EQ(detail, static_cast<ULONG>(ENOENT));
    EXPECT_EQ(stream, nullptr);
}

TEST(FileStream, ReadModeSeesWhatCreateModeWroteAndRefusesWrites)
{
    const auto path = TemporaryPath("modes");
    {
        // The inner scope releases the writer before the reader opens the same file by name.
        ComPtr<IStream> writer;
        ASSERT_EQ(CreateZNTFileStream(path.c_str(), tovuZNTFileStreamModeCreate, 0, 0, writer.Put(), nullptr), S_OK);
        Write(writer.Get(), Pattern(500));
        STATSTG statistics{};
        // Without STATFLAG_NONAME the name is allocated for the caller, who frees it with
        // CoTaskMemFree.
        ASSERT_EQ(writer->Stat(&statistics, STATFLAG_DEFAULT), S_OK);
        ASSERT_NE(statistics.pwcsName, nullptr);
        EXPECT_EQ(std::u16string(statistics.pwcsName), path);
        CoTaskMemFree(statistics.pwcsName);
    }
    ComPtr<IStream> reader;
    ASSERT_EQ(CreateZNTFileStream(path.c_str(), tovuZNTFileStreamModeRead, 0, 131072, reader.Put(), nullptr), S_OK);
    EXPECT_EQ(SizeOf(reader.Get()), 500u);
    EXPECT_EQ(reader->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    std::vector<BYTE> back(500);
    ULONG read = 0;
    ASSERT_EQ(reader->Read(back.data(), 500, &read), S_OK);
    EXPECT_EQ(back, Pattern(500));
    unlink(std::string(path.begin(), path.end()).c_str());
}

TEST(CachingStream, MovesItsBytesToAFileWhenItPassesItsLimit)
{
    ComPtr<IStream> stream;
    // The limit is inclusive: exactly 1000 bytes stay in memory, and the next single byte causes
    // the move.
    ASSERT_EQ(CreateCachingZNTStream(16, 1000, 1024, stream.Put()), S_OK);
    Write(stream.Get(), Pattern(1000));
    // The temporary pointer is gone at the end of the statement, so no direct access is held while
    // the next write moves the bytes.
    EXPECT_EQ(stream.As<IZNTMemoryStreamAccess>() != nullptr, true);
    Write(stream.Get(), Pattern(1));
    EXPECT_EQ(stream.As<IZNTMemoryStreamAccess>(), nullptr);

    ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
    std::vector<BYTE> back(1001);
    ULONG read = 0;
    ASSERT_EQ(stream->Read(back.data(), 1001, &read), S_OK);
    auto expected = Pattern(1000);
    expected.push_back(Pattern(1)[0]);
    EXPECT_EQ(back, expected);

    ComPtr<IZNTTemporaryFileStream> file;
    ASSERT_EQ(stream.As(&file), S_OK);
    // A non-null start value shows that the call clears the pointer even though it answers with a
    // success code.
    BSTR name = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(file->get_FileName(&name), S_FALSE); // the file has no name
    EXPECT_EQ(name, nullptr);
}

// Clones of a file stream read different places at the same time.
TEST(FileStreamThreads, ClonesReadIndependently)
{
    const auto path = TemporaryPath("threads");
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateZNTFileStream(path.c_str(), tovuZNTFileStreamModeCreate, 0, 0, stream.Put(), nullptr), S_OK);
    const auto bytes = Pattern(1 << 16);
    Write(stream.Get(), bytes);

    constexpr int kThreads = 4;
    std::vector<ComPtr<IStream>> clones(kThreads);
    for (auto& clone : clones)
        ASSERT_EQ(stream->Clone(clone.Put()), S_OK);
    // Each thread counts in its own slot, so no lock is needed; the slots are summed only after
    // the joins.
    std::array<int, kThreads> mismatches{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and stays alive until the threads are joined.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // For t = 1 and round = 2 this gives 4099 + 262 = 4361. Threads in the same round
                // lie a multiple of 4099 apart, which is 3, 6 or 9 modulo the pattern's period of
                // 256, so a read at another thread's place would not match. The remainder leaves
                // room for 64 bytes before the end.
                const LONGLONG offset = (t * 4099 + round * 131) % ((1 << 16) - 64);
                clones[t]->Seek(LARGE_INTEGER{offset}, STREAM_SEEK_SET, nullptr);
                BYTE chunk[64];
                ULONG read = 0;
                clones[t]->Read(chunk, 64, &read);
                if (read != 64 || std::memcmp(chunk, bytes.data() + offset, 64) != 0)
                    ++mismatches[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::accumulate(mismatches.begin(), mismatches.end(), 0), 0);
    unlink(std::string(path.begin(), path.end()).c_str());
}

} // namespace

namespace {

TEST(StreamCopy, FailsUnlessEveryByteArrives)
{
    ComPtr<IStream> source;
    ASSERT_EQ(CreateZNTMemoryStream(100, source.Put()), S_OK);
    ComPtr<IStream> target;
    ASSERT_EQ(CreateZNTMemoryStream(0, target.Put()), S_OK);
    // The first copy uses 60 of the 100 bytes. The second finds only 40 and fails, where CopyTo
    // would answer S_FALSE with a smaller count.
    EXPECT_EQ(KwStreamCopy(source.Get(), target.Get(), 60), S_OK);
    EXPECT_EQ(KwStreamCopy(source.Get(), target.Get(), 60), ZNT_E_INVALID_STREAM_DATA);

    // Rewinding gives the source enough bytes again, so only the 10-byte target can make the last
    // copy fail.
    ASSERT_EQ(source->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
    BYTE small[10];
    ComPtr<IStream> full;
    ASSERT_EQ(CreateZNTMemoryStreamOnMemory(small, sizeof small, false, full.Put()), S_OK);
    EXPECT_TRUE(FAILED(KwStreamCopy(source.Get(), full.Get(), 50)));
}

} // namespace
