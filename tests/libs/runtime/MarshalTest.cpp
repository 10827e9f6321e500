/*
 * Passes an object through its marshalled form in a memory stream and checks that its reference
 * count comes out even. MarshalInto writes the pointer and returns a rewound stream, which the
 * tests then use up once, either with Unmarshal on another thread or with ReleaseData. Counter
 * reports its own reference count, so the reference held by the stream can be seen to appear and
 * go away. The last test cuts the data short and expects an error with no pointer handed out.
 */
#include "ZNTAPILib/FTMarshaller.h"

#include "KwCore/ComObject.h"

#include <ZNTStreams.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

ZNT_DECLARE_IID(ITestCounter, 0x1D1C3F70, 0x5E55, 0x4D86, 0x9B, 0x7B, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66);
struct ITestCounter : IUnknown
{
    virtual int Next() = 0;
};

namespace {

using Kw::ComPtr;

class Counter final : public Kw::ComObject<Counter, ITestCounter, ZNTFTMarshaller>
{
public:
    int Next() override { return ++m_value; }
    // The count after one more reference, minus it: what the object holds now.
    ULONG References()
    {
        // The answer holds still only while no other thread adds or releases references, so the
        // tests read it before threads start or after they are joined.
        AddRef();
        return Release();
    }

private:
    // Atomic because eight threads call Next on this one object at once; with a plain int,
    // increments could be lost and the final total would fall short.
    std::atomic<int> m_value{0};
};

ComPtr<IStream> MarshalInto(IUnknown* object, REFIID riid)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    const auto marshal = Kw::QueryAs<IMarshal>(object);
    EXPECT_NE(marshal, nullptr);
    EXPECT_EQ(marshal->MarshalInterface(stream.Get(), riid, object, 0, nullptr, 0), S_OK);
    // Leaves the stream at the start of the marshalled form; without this the reader would begin
    // at its end.
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
    return stream;
}

TEST(FreeThreadedMarshalThreads, APointerCrossesThreadsWithBalancedCounts)
{
    const auto counter = Kw::MakeObject<Counter>();
    ASSERT_EQ(counter->References(), 1u);

    constexpr int kThreads = 8;
    std::vector<ComPtr<IStream>> streams;
    for (int i = 0; i < kThreads; ++i)
        streams.push_back(MarshalInto(static_cast<ITestCounter*>(counter.Get()), IID_ITestCounter));
    // Each marshalled form carries one reference.
    EXPECT_EQ(counter->References(), 1u + kThreads);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value because the loop changes it while the thread runs. The captures
        // by reference stay valid because every thread is joined before the test returns.
        threads.emplace_back([&, i] {
            ComPtr<ITestCounter> received;
            if (FreeThreadedMarshal::Unmarshal(streams[i].Get(), IID_ITestCounter, received.PutVoid()) != S_OK
                || !received) {
                ++failures;
                return;
            }
            for (int k = 0; k < 1000; ++k)
                received->Next();
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(counter->Next(), kThreads * 1000 + 1); // the same object, not a copy
    // Unmarshal uses up the stream's reference and received gives its own back when the lambda
    // ends, so the count falls from 1 + 8 to 1.
    EXPECT_EQ(counter->References(), 1u);
}

TEST(FreeThreadedMarshal, NamesTheProxyAndReleasesUnreadData)
{
    const auto counter = Kw::MakeObject<Counter>();
    auto marshal = Kw::QueryAs<IMarshal>(static_cast<ITestCounter*>(counter.Get()));
    ASSERT_NE(marshal, nullptr);
    CLSID proxy{};
    EXPECT_EQ(marshal->GetUnmarshalClass(IID_ITestCounter, nullptr, 0, nullptr, 0, &proxy), S_OK);
    EXPECT_EQ(proxy, CLSID_ZNTFTMProxy);
    DWORD size = 0;
    EXPECT_EQ(marshal->GetMarshalSizeMax(IID_ITestCounter, nullptr, 0, nullptr, 0, &size), S_OK);
    EXPECT_EQ(size, 8u);
    EXPECT_TRUE(IsObjectFTM(static_cast<ITestCounter*>(counter.Get())));
    // Lets go of the extra interface pointer, so that the count of 2 below is counter's reference
    // plus the stream's.
    marshal.Reset();

    const auto stream = MarshalInto(static_cast<ITestCounter*>(counter.Get()), IID_ITestCounter);
    EXPECT_EQ(counter->References(), 2u);
    EXPECT_EQ(FreeThreadedMarshal::ReleaseData(stream.Get()), S_OK);
    EXPECT_EQ(counter->References(), 1u);
}

TEST(FreeThreadedMarshal, AShortReadFailsAndHandsOutNothing)
{
    // The full form takes 8 bytes, so these lengths stand for nothing, a bare start and one byte
    // too few.
    for (ULONG length : {0u, 1u, 7u}) {
        BYTE bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateZNTMemoryStreamOnMemory(bytes, length, true, stream.Put()), S_OK);
        // Starts non-null so that the null check below proves that Unmarshal cleared it on
        // failure.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_TRUE(FAILED(FreeThreadedMarshal::Unmarshal(stream.Get(), IID_IUnknown, &object))) << length;
        EXPECT_EQ(object, nullptr);
        ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
        EXPECT_TRUE(FAILED(FreeThreadedMarshal::ReleaseData(stream.Get()))) << length;
    }
}

} // namespace
