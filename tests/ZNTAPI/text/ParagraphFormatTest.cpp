// The paragraph format: setters and dirtiness, scaling, and its 72-byte stored form.
#include "text/ParagraphFormat.h"

#include "TextFixture.h"

#include <cstring>
#include <functional>

namespace {

// Checks the paragraph format against a byte image built independently of its own Save, and checks
// its setters, scaling and cloning against the in-memory record. Stored lays the image out with
// the two Put helpers, while Saved and StreamOn from the fixture carry bytes out of and into an
// object. Tests that expect failure load into a fresh Sample and compare with kSample, so a partly
// applied change would show. Dirtiness is cleared before the step under test, so that a dirty
// result can be credited to that step.
void Put(std::vector<BYTE>& bytes, const void* data, std::size_t size)
{
    const auto* p = static_cast<const BYTE*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

// The number of bytes written is the size of T. Calls with literals therefore name the type, since
// a plain 8 would be written as an int and shift every later field.
template <class T> void Put(std::vector<BYTE>& bytes, T value)
{
    Put(bytes, &value, sizeof value); // the test machines are little-endian
}

// The stored form, written out field by field from the documented layout.
std::vector<BYTE> Stored(const ParagraphFormat& r, std::uint64_t blobSize = 36)
{
    std::vector<BYTE> bytes;
    // The first four fields take 24 bytes: 8 + 4 + 4 + 8. Line spacing follows at 24, its type at
    // 32, the three options at 36, 40 and 44, and the indents at 48, 56 and 64, which ends the
    // form at 72.
    Put<std::uint64_t>(bytes, 8);
    Put<std::uint32_t>(bytes, 0x00FFFFFF);
    Put<std::uint32_t>(bytes, 4);
    Put<std::uint64_t>(bytes, blobSize);
    Put(bytes, r.LineSpacing);
    Put<std::uint32_t>(bytes, r.LineSpacingType);
    Put(bytes, r.ParagraphOption1);
    Put(bytes, r.ParagraphOption2);
    Put(bytes, r.ParagraphOption3);
    Put(bytes, r.StartIndent);
    Put(bytes, r.EndIndent);
    Put(bytes, r.FirstLineIndent);
    return bytes;
}

// Positional order: line spacing, first line, start and end indent, spacing type, then options 1
// to 3. The four doubles differ from one another, as do the three options, so swapped fields
// cannot compare equal.
const ParagraphFormat kSample{1.5, -4.0, 12.0, 8.0, tovuZNTLineSpacingTypeExact, 3, 1, 2};

// Makes a new object on each call, so a test may change its own without touching kSample.
Kw::ComPtr<ZNTParagraphFormat> Sample()
{
    return Kw::MakeObject<ZNTParagraphFormat>(kSample);
}

TEST(ParagraphFormat, SavesTheDocumentedBytes)
{
    const auto fresh = Kw::MakeObject<ZNTParagraphFormat>();
    const auto bytes = Saved(fresh.Get());
    EXPECT_EQ(bytes, Stored(ParagraphFormat{}));
    ASSERT_EQ(bytes.size(), 72u);
    // Offset 40 is ParagraphOption2: 24 for the header, 8 for the spacing, 4 for its type and 4
    // for the first option.
    EXPECT_EQ(bytes[40], 2); // direction: first strong
    EXPECT_EQ(Saved(Sample().Get()), Stored(kSample));

    ULARGE_INTEGER size{};
    ASSERT_EQ(fresh->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, 72u);
}

TEST(ParagraphFormat, LoadsWhatWasSavedAndBecomesDirty)
{
    auto bytes = Stored(kSample);
    const auto loaded = Kw::MakeObject<ZNTParagraphFormat>();
    // Cleared so that the dirty state seen below has to come from Load.
    loaded->SetDirty(false);
    ASSERT_EQ(loaded->Load(StreamOn(bytes).Get()), S_OK);
    EXPECT_EQ(loaded->Record(), kSample);
    EXPECT_EQ(loaded->IsDirty(), S_OK);
}

TEST(ParagraphFormat, DamagedStreamsFailAndChangeNothing)
{
    struct Damage
    {
        const char* what;
        std::size_t offset;
        std::vector<BYTE> bytes; // written at offset; empty: the stream is cut there
    };
    // Offsets 0, 8, 12 and 16 hit the header fields one at a time. A single byte is enough for a
    // small little-endian number: 7 at offset 0 turns the stored 8 into 7.
    const Damage cases[] = {
        {"header size below 8", 0, {7}},
        {"marker", 8, {0xFF, 0xFF, 0xFE, 0x00}},
        {"header id", 12, {5}},
        {"blob size 56", 16, {56}},
        {"blob size 7", 16, {7}},
        {"cut in the header", 10, {}},
        {"cut in the payload", 60, {}},
        {"cut before the last byte", 71, {}},
    };
    for (const auto& c : cases) {
        // The undamaged image holds values unlike kSample, so any field taken over before the
        // error would be noticed in the record.
        auto bytes = Stored(ParagraphFormat{2.0, 1, 1, 1, tovuZNTLineSpacingTypeAdd, 0, 0, 0});
        if (c.bytes.empty())
            bytes.resize(c.offset);
        else
            std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + c.offset);
        const auto format = Sample();
        EXPECT_EQ(format->Load(StreamOn(bytes).Get()), ZNT_E_INVALID_STREAM_DATA) << c.what;
        EXPECT_EQ(format->Record(), kSample) << c.what;
    }
}

// The first factor applies to the three indents. The second applies to the line spacing, except
// for the multiple type, which is relative and stays at 1.5.
TEST(ParagraphFormat, ScalesIndentsAndAbsoluteSpacing)
{
    const struct
    {
        tovuZNTLineSpacingType type;
        double spacing;
    } cases[] = {
        {tovuZNTLineSpacingTypeAdd, 6.0}, {tovuZNTLineSpacingTypeMultiple, 1.5}, {tovuZNTLineSpacingTypeExact, 60.0}};
    for (const auto& c : cases) {
        // The start value is the expected spacing divided by the factor 3: 6 starts as 2, and 60
        // starts as 20.
        const auto format = Kw::MakeObject<ZNTParagraphFormat>(
            ParagraphFormat{c.type == tovuZNTLineSpacingTypeMultiple ? 1.5 : c.spacing / 3, 1, 2, 3, c.type, 0, 2, 0});
        format->SetDirty(false);
        ASSERT_EQ(format->Scale(2.0, 3.0), S_OK);
        const ParagraphFormat& r = format->Record();
        EXPECT_DOUBLE_EQ(r.LineSpacing, c.spacing) << c.type;
        EXPECT_DOUBLE_EQ(r.FirstLineIndent, 2);
        EXPECT_DOUBLE_EQ(r.StartIndent, 4);
        EXPECT_DOUBLE_EQ(r.EndIndent, 6);
        EXPECT_EQ(format->IsDirty(), S_OK);
    }
    const auto format = Sample();
    // A negative factor on either side is refused as a whole; the valid other factor is not
    // applied.
    EXPECT_EQ(format->Scale(-1, 1), E_INVALIDARG);
    EXPECT_EQ(format->Scale(1, -1), E_INVALIDARG);
    EXPECT_EQ(format->Record(), kSample);
}

TEST(ParagraphFormat, OnlyAChangedValueMakesItDirty)
{
    const auto format = Sample();
    const std::function<HRESULT(IZNTParagraphFormat*, double)> setters[] = {
        [](IZNTParagraphFormat* f, double v) { return f->SetLineSpacing(v, tovuZNTLineSpacingTypeExact); },
        [](IZNTParagraphFormat* f, double v) { return f->put_StartIndent(v); },
        [](IZNTParagraphFormat* f, double v) { return f->put_EndIndent(v); },
        [](IZNTParagraphFormat* f, double v) { return f->put_FirstLineIndent(v); },
        [](IZNTParagraphFormat* f, double v) { return f->put_ParagraphOption1(static_cast<ULONG>(v)); },
        [](IZNTParagraphFormat* f, double v) { return f->put_ParagraphOption2(static_cast<ULONG>(v)); },
        [](IZNTParagraphFormat* f, double v) { return f->put_ParagraphOption3(static_cast<ULONG>(v)); },
    };
    // Entries stand in the same order as the setters, because the loop pairs them by index.
    const double unchanged[] = {kSample.LineSpacing, kSample.StartIndent, kSample.EndIndent, kSample.FirstLineIndent,
        double(kSample.ParagraphOption1), double(kSample.ParagraphOption2), double(kSample.ParagraphOption3)};
    for (std::size_t i = 0; i < std::size(setters); ++i) {
        format->SetDirty(false);
        ASSERT_EQ(setters[i](format.Get(), unchanged[i]), S_OK);
        EXPECT_EQ(format->IsDirty(), S_FALSE) << i;
        // 7 occurs nowhere in kSample, so it is a real change for each setter. SetLineSpacing
        // passes the type that is already set, leaving the number as the only difference.
        ASSERT_EQ(setters[i](format.Get(), 7), S_OK);
        EXPECT_EQ(format->IsDirty(), S_OK) << i;
    }
    double spacing = 0;
    tovuZNTLineSpacingType type{};
    ULONG option = 0;
    EXPECT_EQ(format->get_LineSpacing(&spacing), S_OK);
    EXPECT_EQ(format->get_LineSpacingType(&type), S_OK);
    EXPECT_EQ(format->get_ParagraphOption3(&option), S_OK);
    EXPECT_EQ(spacing, 7);
    EXPECT_EQ(type, tovuZNTLineSpacingTypeExact);
    EXPECT_EQ(option, 7u);
    // A null out pointer is reported as an error and not written through.
    EXPECT_EQ(format->get_StartIndent(nullptr), E_POINTER);
}

TEST(ParagraphFormat, CloneIsAnIndependentCopy)
{
    const auto format = Sample();
    Kw::ComPtr<IZNTParagraphFormat> copy;
    ASSERT_EQ(format->Clone(copy.Put()), S_OK);
    // The cast brings both sides to the same interface type, so that the comparison is between
    // like pointers.
    ASSERT_NE(copy.Get(), static_cast<IZNTParagraphFormat*>(format.Get()));
    copy->put_StartIndent(99);
    EXPECT_EQ(format->Record(), kSample);
    void* data = nullptr;
    ASSERT_EQ(copy->GetInternalData(&data), S_OK);
    // The pointer travels as void*, so it has to be cast back to exactly this class. The test
    // takes no reference through it and relies on copy to keep the object alive.
    EXPECT_EQ(static_cast<ZNTParagraphFormat*>(data)->Record().StartIndent, 99);
}

} // namespace
