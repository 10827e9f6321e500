// The typed reader and writer against stored bytes.
#include "KwCore/ComObject.h"
#include "KwCore/Stream.h"
#include "MemoryStream.h"

#include <ZNTIdentifiers.h>
#include <ZNTPlatform/ComponentRuntime.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Kw::ComPtr;

// A minimal stream over a byte vector, so these tests depend on nothing but KwCore.
using VectorStream = test::MemoryStream;

TEST(StreamWriter, WritesAStringWithASurrogatePairAsStoredBytes)
{
    const auto stream = Kw::MakeObject<VectorStream>();
    ASSERT_EQ(Kw::StreamWriter(stream.Get()).WriteString(u"A\U0001F600"), S_OK);
    // u32 count 4 (A, the pair, the terminator), then the units little-endian.
    const std::vector<BYTE> expected = {0x04, 0x00, 0x00, 0x00, 0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00};
    EXPECT_EQ(stream->Bytes(), expected);

    // Writer and reader share the stream's position, so without this the read would start at the
    // end.
    stream->Rewind();
    Kw::String text;
    ASSERT_EQ(Kw::StreamReader(stream.Get()).ReadString(text), S_OK);
    EXPECT_EQ(text, u"A\U0001F600");
}

TEST(StreamWriter, WritesAClassIdentifierInItsStreamForm)
{
    const auto stream = Kw::MakeObject<VectorStream>();
    ASSERT_EQ(Kw::StreamWriter(stream.Get()).WriteGuid(CLSID_ZNTPath), S_OK);
    // {DC819651-4A36-5003-9993-06EF31654636}: u32, u16, u16 little-endian, then 8 bytes.
    const std::vector<BYTE> expected
        = {0x51, 0x96, 0x81, 0xDC, 0x36, 0x4A, 0x03, 0x50, 0x99, 0x93, 0x06, 0xEF, 0x31, 0x65, 0x46, 0x36};
    EXPECT_EQ(stream->Bytes(), expected);
}

TEST(StreamWriter, WritesScalarsFieldByField)
{
    const auto stream = Kw::MakeObject<VectorStream>();
    Kw::StreamWriter writer(stream.Get());
    ASSERT_EQ(writer.Write(std::uint16_t{0x0102}), S_OK);
    ASSERT_EQ(writer.Write(true), S_OK);
    ASSERT_EQ(writer.Write(-2), S_OK);
    ASSERT_EQ(writer.Write(1.0), S_OK);
    // Fields follow each other without padding: two bytes for the 16-bit value, one for the bool,
    // four for -2 and eight for the double 1.0, 15 in all.
    const std::vector<BYTE> expected = {0x02, 0x01, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(stream->Bytes(), expected);
}

TEST(StreamWriter, ACheckWordFollowsCountsAbove16384)
{
    // The terminator is counted, so 16383 characters give a count of 16384, which is not above the
    // limit, and 16384 characters give 16385, which is. The sizes are 4 + 32768 = 32772 bytes and
    // 4 + 4 + 32770 = 32778.
    for (std::size_t length : {16383u, 16384u}) {
        const auto stream = Kw::MakeObject<VectorStream>();
        ASSERT_EQ(Kw::StreamWriter(stream.Get()).WriteString(Kw::String(length, u'x')), S_OK);
        const std::uint32_t count = static_cast<std::uint32_t>(length + 1);
        const bool checked = count > 16384;
        EXPECT_EQ(stream->Bytes().size(), 4 + (checked ? 4 : 0) + 2 * count) << length;
        if (checked) {
            std::uint32_t check;
            // The check word sits directly behind the count and ahead of the characters; it is the
            // count combined by XOR with a fixed constant, so a reader can work it out again.
            std::memcpy(&check, stream->Bytes().data() + 4, 4);
            EXPECT_EQ(check, count ^ Kw::kStringCheckConstant);
        }
        stream->Rewind();
        Kw::String text;
        EXPECT_EQ(Kw::StreamReader(stream.Get()).ReadString(text), S_OK);
        EXPECT_EQ(text.size(), length);
    }
}

TEST(StreamWriter, AShortWriteFails)
{
    const auto stream = Kw::MakeObject<VectorStream>();
    // The value needs four bytes and the limit is three, while the result set here is S_OK. The
    // writer has to notice the shortfall itself and turn it into an error.
    stream->LimitTo(3, S_OK);
    EXPECT_EQ(Kw::StreamWriter(stream.Get()).Write(std::uint32_t{7}), STG_E_MEDIUMFULL);
}

// Puts a little-endian count in front of raw bytes. The two need not agree, which is how the
// damaged strings are made: a count of 3 gives 03 00 00 00, whatever follows.
std::vector<BYTE> StringBytes(std::uint32_t count, std::vector<BYTE> rest)
{
    std::vector<BYTE> bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<BYTE>(count >> (8 * i)));
    for (BYTE b : rest)
        bytes.push_back(b);
    return bytes;
}

TEST(StreamReader, RefusesDamagedStrings)
{
    // The terminator is part of the count, so even an empty string has count 1 and 0 is refused.
    // Count 3 needs six bytes where four follow. 16385 is above 16384, so the four bytes after it
    // are taken as a check word. The last case ends inside the count itself.
    const struct
    {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"count 0", StringBytes(0, {})},
        {"count past the end", StringBytes(3, {0x41, 0x00, 0x00, 0x00})},
        {"huge count", StringBytes(0x7FFFFFFF, {0x41, 0x00})},
        {"wrong check word", StringBytes(16385, {0x00, 0x00, 0x00, 0x00})},
        {"no count", {0x01, 0x00}},
    };
    for (const auto& c : cases) {
        const auto stream = Kw::MakeObject<VectorStream>(c.bytes);
        // Starts with text so that the second check can show a failed read leaves the caller's
        // string as it was.
        Kw::String text = u"kept";
        EXPECT_EQ(Kw::StreamReader(stream.Get()).ReadString(text), ZNT_E_INVALID_STREAM_DATA) << c.what;
        EXPECT_EQ(text, u"kept") << c.what;
    }
}

TEST(StreamReader, AHugeCountFailsBeforeAnythingIsReadWhenTheSizeIsUnknownToo)
{
    // Without a size the reader reads in pieces, so a false count costs no memory.
    const auto stream = Kw::MakeObject<VectorStream>(StringBytes(0x7FFFFFFF, {0x41, 0x00, 0x42, 0x00}));
    stream->HideSize();
    Kw::String text;
    EXPECT_EQ(Kw::StreamReader(stream.Get()).ReadString(text), ZNT_E_INVALID_STREAM_DATA);

    // This stream does report its size, so the count can be compared with the bytes that remain,
    // here none, before any memory is reserved or data read.
    const auto counted = Kw::MakeObject<VectorStream>(StringBytes(0x7FFFFFFF, {}));
    Kw::StreamReader reader(counted.Get());
    std::uint32_t count = 0;
    ASSERT_EQ(reader.Read(count), S_OK);
    EXPECT_EQ(reader.CheckCount(count, 2), ZNT_E_INVALID_STREAM_DATA);
    std::vector<double> values;
    EXPECT_EQ(reader.ReadArray(values, count), ZNT_E_INVALID_STREAM_DATA);
    EXPECT_EQ(counted->Reads(), 1); // the count alone was read
}

TEST(StreamReader, AShortReadFailsAndPassesStreamFailuresOn)
{
    const auto stream = Kw::MakeObject<VectorStream>(std::vector<BYTE>{1, 2, 3});
    // Only three of the four bytes exist; 99 must survive, so a partly read value never reaches
    // the caller.
    std::uint32_t value = 99;
    EXPECT_EQ(KwStreamRead(stream.Get(), &value), ZNT_E_INVALID_STREAM_DATA);
    EXPECT_EQ(value, 99u);

    stream->Rewind();
    stream->HideSize(); // the short read itself is seen
    EXPECT_EQ(KwStreamRead(stream.Get(), &value), ZNT_E_INVALID_STREAM_DATA);
}

// ---- Object records ------------------------------------------------------------

constexpr CLSID kTestValueClass{0x6E0B4D2D, 0x1A73, 0x4F55, {0x8E, 0x01, 0x5A, 0x44, 0x33, 0x22, 0x11, 0x00}};

// Raised by each Load, so a test can prove that no load took place.
int g_loads = 0;

} // namespace

ZNT_DECLARE_IID(ITestValue, 0x6E0B4D2C, 0x1A73, 0x4F55, 0x8E, 0x01, 0x5A, 0x44, 0x33, 0x22, 0x11, 0x00);
struct ITestValue : IUnknown
{
    virtual std::uint32_t Value() = 0;
};

namespace {

// A persistent object whose whole state is one 32-bit number, so its record is the class
// identifier and four bytes. IPersist is already a base of IPersistStream, which is why it is
// listed as implied.
class TestValue final : public Kw::ComObject<TestValue, ITestValue, IPersistStream, Kw::Implied<IPersist>>
{
public:
    // The default is needed by the factory, which makes an empty object that Load then fills.
    explicit TestValue(std::uint32_t value = 0)
        : m_value(value)
    { }
    std::uint32_t Value() override { return m_value; }
    HRESULT GetClassID(CLSID* classId) override
    {
        *classId = kTestValueClass;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* stream) override
    {
        ++g_loads;
        // Must read the same width that Save writes, or the next record in the stream would start
        // at the wrong place.
        return Kw::StreamReader(stream).Read(m_value);
    }
    HRESULT Save(IStream* stream, BOOL) override { return Kw::StreamWriter(stream).Write(m_value); }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

private:
    std::uint32_t m_value;
};

class TestValueFactory final : public Kw::ComObject<TestValueFactory, IClassFactory>
{
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The temporary pointer lets go at the end of the statement, so the reference from
        // QueryInterface is what keeps the object alive. If the interface is not supported, the
        // object is destroyed here.
        return Kw::MakeObject<TestValue>()->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST(ObjectRecord, RoundTripsThroughTheRuntimeTableAndChecksTheInterfaceBeforeLoading)
{
    const auto factory = Kw::MakeObject<TestValueFactory>();
    DWORD cookie = 0;
    ASSERT_EQ(Platform::RegisterRuntimeClass(kTestValueClass, factory.Get(), {}, &cookie), S_OK);

    const auto stream = Kw::MakeObject<VectorStream>();
    const auto value = Kw::MakeObject<TestValue>(0xCAFE);
    ASSERT_EQ(SaveObject(static_cast<ITestValue*>(value.Get()), stream.Get(), TRUE), S_OK);
    // A null object is valid input and still takes a record, so the reader stays in step.
    ASSERT_EQ(SaveObject(nullptr, stream.Get(), TRUE), S_OK);
    // 16 bytes of class identifier and 4 of value for the object, then 16 for the null one: 36 in
    // all.
    EXPECT_EQ(stream->Bytes().size(), 16u + 4u + 16u);

    stream->Rewind();
    ComPtr<ITestValue> loaded;
    ASSERT_EQ(LoadObject(stream.Get(), IID_ITestValue, loaded.PutVoid()), S_OK);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Value(), 0xCAFEu);
    // The second record continues where the first load stopped. Success with a null pointer is how
    // a stored null comes back.
    ComPtr<ITestValue> absent;
    EXPECT_EQ(LoadObject(stream.Get(), IID_ITestValue, absent.PutVoid()), S_OK);
    EXPECT_EQ(absent, nullptr);

    // Asked for an interface the class lacks, the object is never loaded.
    stream->Rewind();
    // The successful load above has already raised the counter, so it must start again from zero.
    g_loads = 0;
    void* wrong = reinterpret_cast<void*>(1);
    EXPECT_EQ(LoadObject(stream.Get(), IID_IClassFactory, &wrong), E_NOINTERFACE);
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(g_loads, 0);

    ASSERT_EQ(Platform::RevokeRuntimeClass(cookie), S_OK);
    stream->Rewind();
    // The stored bytes have not changed; without the registration the identifier no longer leads
    // to a factory.
    EXPECT_EQ(LoadObject(stream.Get(), IID_ITestValue, loaded.PutVoid()), REGDB_E_CLASSNOTREG);
}

} // namespace

namespace {

TEST(StreamReader, ReadsArraysInPiecesAndLeavesThemAloneOnFailure)
{
    std::vector<BYTE> bytes;
    for (std::uint32_t i = 0; i < 70000; ++i)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<BYTE>(i >> (8 * k)));
    const auto stream = Kw::MakeObject<VectorStream>(bytes);
    // With the size hidden the reader cannot check 280000 bytes in advance and has to take them in
    // pieces.
    stream->HideSize();
    std::vector<std::uint32_t> values;
    ASSERT_EQ(Kw::StreamReader(stream.Get()).ReadArray(values, 70000), S_OK);
    ASSERT_EQ(values.size(), 70000u);
    EXPECT_EQ(values[69999], 69999u);
    EXPECT_LE(stream->Reads(), 3); // two pieces, not one call per value

    stream->Rewind();
    std::vector<std::uint32_t> kept{1, 2, 3};
    // One value more than the stream holds. The shortage shows only after the 70000 real values
    // have been passed, so they must be collected apart from the caller's vector.
    EXPECT_EQ(Kw::StreamReader(stream.Get()).ReadArray(kept, 70001), ZNT_E_INVALID_STREAM_DATA);
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{1, 2, 3}));
}

} // namespace

namespace {

// A record of several fields, as a Load would read it into locals.
HRESULT ReadRecord(IStream* stream, Kw::String& name, std::vector<double>& values, GUID& classId)
{
    Kw::StreamReader reader(stream);
    std::uint16_t version = 0;
    std::uint32_t count = 0;
    // The fields have to be read in the order they were written, and the first failure ends the
    // read. Outputs filled before that point keep their new values, so a caller must not use them
    // after an error.
    if (HRESULT hr = reader.Read(version); FAILED(hr))
        return hr;
    if (HRESULT hr = reader.ReadString(name); FAILED(hr))
        return hr;
    if (HRESULT hr = reader.Read(count); FAILED(hr))
        return hr;
    // The count comes straight from the stream, so ReadArray has to refuse one that the remaining
    // bytes cannot satisfy.
    if (HRESULT hr = reader.ReadArray(values, count); FAILED(hr))
        return hr;
    return reader.ReadGuid(classId);
}

TEST(StreamReader, EveryCutOfARecordFails)
{
    const auto full = Kw::MakeObject<VectorStream>();
    Kw::StreamWriter writer(full.Get());
    ASSERT_EQ(writer.Write(std::uint16_t{3}), S_OK);
    ASSERT_EQ(writer.WriteString(u"Gr\u00FC\u00DFe \U0001F600"), S_OK);
    ASSERT_EQ(writer.Write(std::uint32_t{3}), S_OK);
    for (double v : {0.5, -2.0, 1e300})
        ASSERT_EQ(writer.Write(v), S_OK);
    ASSERT_EQ(writer.WriteGuid(CLSID_ZNTPath), S_OK);
    // 68 bytes: 2 for the version, 22 for the string (a count and nine units, where the emoji
    // takes two), 4 for the number of values, 24 for three doubles and 16 for the identifier.
    const std::vector<BYTE> bytes = full->Bytes();

    for (bool knowsSize : {true, false}) {
        // Runs from the empty stream to one byte short of the full record, so each field is cut at
        // its start and at each byte inside it.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            const auto stream = Kw::MakeObject<VectorStream>(std::vector<BYTE>(bytes.begin(), bytes.begin() + cut));
            if (!knowsSize)
                stream->HideSize();
            Kw::String name;
            std::vector<double> values;
            GUID classId{};
            EXPECT_EQ(ReadRecord(stream.Get(), name, values, classId), ZNT_E_INVALID_STREAM_DATA)
                << cut << (knowsSize ? " sized" : " unsized");
        }
        // The uncut record must still be read, or a reader that refuses everything would pass the
        // loop above.
        const auto stream = Kw::MakeObject<VectorStream>(bytes);
        if (!knowsSize)
            stream->HideSize();
        Kw::String name;
        std::vector<double> values;
        GUID classId{};
        ASSERT_EQ(ReadRecord(stream.Get(), name, values, classId), S_OK);
        EXPECT_EQ(name, u"Gr\u00FC\u00DFe \U0001F600");
        EXPECT_EQ(values, (std::vector<double>{0.5, -2.0, 1e300}));
        EXPECT_EQ(classId, CLSID_ZNTPath);
    }
}

} // namespace
