// Recording and playback through the engine: what is played back has the pixels of
// what was drawn directly, and damaged recordings fail promptly without touching the
// target's state.
#include "RecordingFixture.h"

#include <cmath>
#include <cstring>

namespace {

using namespace test;

// Overwrites the eight bytes from offset at with the value in the host's byte order. It goes
// through memcpy because a field's offset need not be aligned for a double, as with the page width
// at offset 10. The vector is not grown, so at + 8 must lie within it.
void PutDouble(Bytes& bytes, std::size_t at, double value)
{
    std::memcpy(&bytes[at], &value, sizeof value);
}

// A scene of fills and strokes under changing world and page transformations.
void DrawScene(Engine& e, IZNTCanvas2* canvas)
{
    // The scene runs unchanged on raster canvases and on recordings, so whatever differs between
    // two pictures comes from the canvas and not from the drawing. A failing ASSERT leaves this
    // function alone; the calling test goes on.
    ComPtr<IZNTFill> fill;
    ComPtr<IZNTStroke> stroke;
    ASSERT_EQ(canvas->get_Fill(fill.Put()), S_OK);
    ASSERT_EQ(canvas->get_Stroke(stroke.Put()), S_OK);
    const Shapes shapes(e, {{6, 5, 40.5, 30}, {{10, 50}, {70, 40}, {40, 10}}, {0, 0}, {14, 9}, 0.3});
    const ComPtr<IZNTPath>&box = shapes.box, &wedge = shapes.wedge, &disc = shapes.disc;

    fill->putref_Color(e.Rgb(0xFFC83214).Get());
    ASSERT_EQ(canvas->DrawPath(box.Get(), tovuZNTPaintOpFill), S_OK);
    stroke->putref_Color(e.Rgb(0xFF1040E0).Get());
    stroke->put_Width(3.5);
    ASSERT_EQ(canvas->DrawPath(wedge.Get(), tovuZNTPaintOpFillAndStroke), S_OK);
    // From here the world transformation stays translated and rotated until TransformReset below,
    // so the translucent disc and its thin outline are both drawn under it.
    canvas->TransformTranslate(55, 35);
    canvas->TransformRotate(0.5);
    fill->putref_Color(e.Rgb(0x8020B040).Get());
    ASSERT_EQ(canvas->DrawPath(disc.Get(), tovuZNTPaintOpFill), S_OK);
    // This scales the page transformation, which is kept apart from the world one. It multiplies
    // whatever page mapping the caller had set, and the scene does not undo it, so later shapes
    // are drawn at 0.75 too.
    canvas->PageTransformScale(0.75, 0.75);
    stroke->put_Width(1.25);
    ASSERT_EQ(canvas->DrawPath(disc.Get(), tovuZNTPaintOpStroke), S_OK);

    // A dashed pen with round caps and bevelled joins, then the dashes cleared.
    canvas->TransformReset();
    // A dash of 7 and a gap of 3.5, entered 2 units into the pattern. The offset, caps and joins
    // are set apart from the dashes, so each of them has to survive recording by itself.
    double dashes[] = {7, 3.5};
    stroke->SetTemplate(dashes, 2);
    stroke->put_OffsetInTemplate(2);
    stroke->put_Caps(tovuZNTCapsRound);
    stroke->put_Joins(tovuZNTJoinsBevel);
    stroke->put_Width(4);
    ASSERT_EQ(canvas->DrawPath(wedge.Get(), tovuZNTPaintOpStroke), S_OK);
    // Clearing the dashes leaves width 4 and the bevelled joins in force, so the box that follows
    // gets a solid outline with the same pen. A playback that kept the old dashes would differ
    // there.
    stroke->ClearTemplate();
    ASSERT_EQ(canvas->DrawPath(box.Get(), tovuZNTPaintOpStroke), S_OK);

    ComPtr<IZNTMultiPath> pair;
    e.engine->CreateMultiPath(pair.Put());
    pair->AddPath(0, disc.Get());
    pair->AddPath(1, box.Get());
    // Both members of the multi-path are painted with a partly transparent fill, so what lies
    // beneath shows through and the order of the earlier drawings matters to the pixels.
    fill->putref_Color(e.Rgb(0xC0A050F0).Get());
    ASSERT_EQ(canvas->DrawMultiPath(pair.Get(), tovuZNTPaintOpFillAndStroke), S_OK);
}

// A recording of the scene, saved into a stream of its own.
Bytes RecordScene(Engine& e)
{
    return Record(e, 0xFFF0F0E0, [&](IZNTCanvas2* canvas) { DrawScene(e, canvas); });
}

TEST(Playback, PlaysTheSamePixelsAsDirectDrawing)
{
    Engine e;
    auto direct = e.Raster();
    ASSERT_EQ(direct->SetFirstTile(e.Rgb(0xFFF0F0E0).Get()), S_OK);
    DrawScene(e, direct.Get());

    const Bytes recorded = RecordScene(e);
    auto played = e.Raster();
    // The target starts black while the recording's page has the colour 0xFFF0F0E0. The pictures
    // can agree only if playback paints the recorded page colour itself.
    ASSERT_EQ(played->SetFirstTile(e.Rgb(0xFF000000).Get()), S_OK);
    // The target's own pen and colours must not leak into the playback.
    ComPtr<IZNTStroke> stroke;
    played->get_Stroke(stroke.Put());
    // These settings are chosen to show up: the scene sets a width before its first stroke but
    // neither dashes nor caps, so a target's dashes or square caps that leaked in would change the
    // wedge's outline.
    stroke->put_Width(9);
    double dashes[] = {1, 2, 3};
    stroke->SetTemplate(dashes, 3);
    stroke->put_Caps(tovuZNTCapsSquare);
    ASSERT_EQ(Play(e, recorded, played.Get(), {0, 0, kWidth, kHeight}), S_OK);
    const Bytes directPixels = Pixels(direct.Get());
    EXPECT_EQ(CountDifferences(directPixels, Pixels(played.Get())), 0);

    // The scene covers a good part of the page: the comparison is not of two blanks.
    auto blank = e.Raster();
    ASSERT_EQ(blank->SetFirstTile(e.Rgb(0xFFF0F0E0).Get()), S_OK);
    EXPECT_GT(CountDifferences(directPixels, Pixels(blank.Get())), 4000);
}

TEST(Playback, MapsThePageOntoTheRectangleAndRestoresTheTarget)
{
    Engine e;
    const Bytes recorded = RecordScene(e);

    // Played at twice the size into an offset rectangle, the recording matches the
    // scene drawn directly under the same mapping.
    auto direct = e.Raster(200, 150);
    ASSERT_EQ(direct->SetFirstTile(e.Rgb(0xFF000000).Get()), S_OK);
    // The page measures 80 by 60, so the doubled rectangle runs from (20, 10) to (180, 130) and
    // leaves a border of the 200 by 150 raster uncovered. Painting outside the rectangle would
    // disturb the black there.
    const Kestrum::DRect page(20, 10, 20 + 2 * kWidth, 10 + 2 * kHeight);
    ComPtr<IZNTFill> fill;
    direct->get_Fill(fill.Put());
    // The page colour is drawn as a rectangle, since SetFirstTile would colour the whole raster.
    // It must come before PageTransformSet, because the rectangle is already given in the
    // coordinates of the raster.
    fill->putref_Color(e.Rgb(0xFFF0F0E0).Get());
    direct->DrawRectangle(const_cast<Kestrum::DRect*>(&page), tovuZNTPaintOpFill);
    // The six numbers are two rows: x' = 2x + 20 and y' = 2y + 10. The page corner (80, 60) lands
    // on (180, 130), the far corner of the rectangle.
    Kestrum::Transformation2D mapping{2, 0, 20, 0, 2, 10};
    direct->PageTransformSet(&mapping);
    DrawScene(e, direct.Get());

    auto played = e.Raster(200, 150);
    ASSERT_EQ(played->SetFirstTile(e.Rgb(0xFF000000).Get()), S_OK);
    Kestrum::Transformation2D before{1, 0, 3, 0, 1, 4};
    // The translation is set and reset again before the first playback, whose pixels are compared
    // under the identity. It returns for the second playback, where state is compared and pixels
    // are not.
    played->TransformSet(&before);
    LONG bracketsBefore = 0;
    played->QueryOpenBrackets(&bracketsBefore);
    played->TransformReset();
    ASSERT_EQ(Play(e, recorded, played.Get(), page), S_OK);
    EXPECT_EQ(CountDifferences(Pixels(direct.Get()), Pixels(played.Get())), 0);

    // The world transformation and brackets are the target's again.
    played->TransformSet(&before);
    ASSERT_EQ(Play(e, recorded, played.Get(), page), S_OK);
    Kestrum::Transformation2D after;
    played->TransformQuery(&after);
    // The translation by (3, 4) is not the identity, so a playback that merely reset the
    // transformation on its way out would fail here as well.
    EXPECT_EQ(after, before);
    LONG bracketsAfter = 0;
    played->QueryOpenBrackets(&bracketsAfter);
    EXPECT_EQ(bracketsAfter, bracketsBefore);
}

TEST(Playback, OneReaderPlaysTwiceAndReadersAreIndependent)
{
    Engine e;
    const Bytes recorded = RecordScene(e);
    auto stream = ComPtr<IStream>::Adopt(new test::MemoryStream(recorded));
    ComPtr<IZNTFile> file, reader;
    ASSERT_EQ(e.engine->LoadFile(stream.Get(), file.Put()), S_OK);
    ASSERT_EQ(file->CreateReader(reader.Put()), S_OK);
    Kestrum::DRect rect(0, 0, kWidth, kHeight);
    Bytes pictures[3];
    // The file plays twice before its reader plays once. A reading position or drawing state left
    // over from an earlier play would make picture 1 or picture 2 differ from picture 0.
    IZNTFile* players[3] = {file.Get(), file.Get(), reader.Get()};
    for (int i = 0; i < 3; ++i) {
        auto target = e.Raster();
        // A page without a colour lets each picture consist of what the recording paints, with
        // nothing underneath from the target.
        ASSERT_EQ(target->SetFirstTile(nullptr), S_OK);
        ASSERT_EQ(ComPtr<IZNTFile>(players[i]).As<IZNTFileHelper>()->Paint(target.Get(), &rect, 0, 0), S_OK);
        pictures[i] = Pixels(target.Get());
    }
    EXPECT_EQ(CountDifferences(pictures[0], pictures[1]), 0);
    EXPECT_EQ(CountDifferences(pictures[0], pictures[2]), 0);

    // Saving yields exactly the recorded bytes, and the size says so.
    auto copy = ComPtr<test::MemoryStream>::Adopt(new test::MemoryStream);
    ASSERT_EQ(file.As<IPersistStream>()->Save(copy.Get(), TRUE), S_OK);
    EXPECT_EQ(copy->Bytes(), recorded);
    // The COM contract lets GetSizeMax answer with an upper bound. This test asks for more: the
    // exact number of bytes that Save writes.
    ULARGE_INTEGER size{};
    file.As<IPersistStream>()->GetSizeMax(&size);
    EXPECT_EQ(size.QuadPart, recorded.size());
}

TEST(Playback, APageOnlyRecordingHasItsStoredBytes)
{
    Engine e;
    auto recording = e.Recording();
    ASSERT_EQ(recording->SetFirstTile(nullptr), S_OK);
    const Bytes bytes = Saved(e, recording.Get());
    ASSERT_GT(bytes.size(), 6 + 165 + 44u);

    // Magic and version take six bytes, the last two being major 1 and minor 4. The next four are
    // the little-endian length 161 of the head that follows, so magic, length and head end at 6 +
    // 4 + 161 = 171.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{'Z', 'N', 'T', 'F', 1, 4}));
    EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.begin() + 10), (Bytes{161, 0, 0, 0}));
    // The 44 bytes from offset 171 are two leading bytes, the eight-byte area length, two more
    // leading bytes and four eight-byte values: 2 + 8 + 2 + 32. The record area therefore starts
    // at 215.
    const std::size_t lengthField = 6 + 165;
    EXPECT_EQ(Bytes(bytes.begin() + lengthField, bytes.begin() + lengthField + 2), (Bytes{0x00, 0x04}));
    std::uint64_t areaLength = 0;
    std::memcpy(&areaLength, &bytes[lengthField + 2], 8);
    const std::size_t areaStart = lengthField + 44;
    // The stored length counts from the first record up to the end of the stream, with the end
    // record included and the 44 bytes in front left out.
    EXPECT_EQ(areaLength, bytes.size() - areaStart);
    EXPECT_EQ(Bytes(bytes.begin() + lengthField + 10, bytes.begin() + lengthField + 12), (Bytes{0x00, 0x25}));
    for (int i = 0; i < 4; ++i) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &bytes[lengthField + 12 + 8 * i], 8);
        // The four values are quiet NaNs with payload 1 in this recording, which draws nothing.
        // They are compared as bit patterns because a NaN is unequal to itself when compared as a
        // double.
        EXPECT_EQ(bits, 0x7FF8000000000001ull);
    }
    // The object caches: header (0, 0) with twelve arguments of 10 bytes, size 64.
    EXPECT_EQ(Bytes(bytes.begin() + areaStart, bytes.begin() + areaStart + 7), (Bytes{0, 0, 0, 0, 0, 0, 12}));
    for (int type = 1; type <= 12; ++type) {
        // The record header takes seven bytes, so argument 1 starts at area offset 7 and argument
        // 12 at 117. The last ends at 127, which is where the page start is looked for below.
        const std::size_t at = areaStart + 7 + 10 * (type - 1);
        // Each argument reads as one byte 0x01, the type, a four-byte payload size of 4 and then
        // the four-byte value 64, ten bytes together.
        EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + 10),
            (Bytes{0x01, static_cast<std::uint8_t>(type), 4, 0, 0, 0, 64, 0, 0, 0}));
    }
    // The page start follows, and the end record closes the stream.
    EXPECT_EQ(Bytes(bytes.begin() + areaStart + 127, bytes.begin() + areaStart + 134), (Bytes{0, 1, 0, 0, 0, 0, 1}));
    // The end record is a bare header of group 0, index 12, with no arguments. Its length is why
    // the tests below remove exactly seven bytes when they want to append records of their own.
    EXPECT_EQ(Bytes(bytes.end() - 7, bytes.end()), (Bytes{0x00, 0x0C, 0, 0, 0, 0, 0}));
}

// Damaged recordings, made from a good one: each fails promptly and leaves the
// target's transformation and brackets as they were.
TEST(Playback, DamagedRecordingsFailWithTheirStatus)
{
    Engine e;
    const Bytes good = RecordScene(e);
    const std::size_t lengthField = 6 + 165;
    const std::size_t areaStart = lengthField + 44;
    // Each case changes its own copy of the good bytes, so the damages do not add up. The offsets
    // used in the changes hold only for this layout: a six-byte start, then the head, then the
    // area length at 171.
    auto with = [&](std::function<void(Bytes&)> change) {
        Bytes bytes = good;
        change(bytes);
        return bytes;
    };
    const struct
    {
        // The played status has a meaning only where opening succeeds. Cases refused by LoadFile
        // carry S_OK there as a filler, and the loop leaves before looking at it.
        const char* name;
        Bytes bytes;
        HRESULT opened; // LoadFile
        HRESULT played; // Paint, when it opened
    } cases[] = {
        {"good", good, S_OK, S_OK},
        {"bad magic", with([](Bytes& b) { b[3] = 'X'; }), ZNT_E_INVALID_RECORDED_FILE, S_OK},
        {"version 1.5", with([](Bytes& b) { b[5] = 5; }), ZNT_E_INVALID_RECORDED_FILE, S_OK},
        {"version 2.0", with([](Bytes& b) { b[4] = 2; }), ZNT_E_INVALID_RECORDED_FILE, S_OK},
        {"truncated head", Bytes(good.begin(), good.begin() + 100), ZNT_E_INVALID_STREAM_DATA, S_OK},
        {"zero width", with([](Bytes& b) { std::memset(&b[10], 0, 8); }), ZNT_E_INVALID_STREAM_DATA, S_OK},
        {"height not a number", with([](Bytes& b) { std::memset(&b[18 + 6], 0xFF, 2); }), ZNT_E_INVALID_STREAM_DATA,
            S_OK},
        {"width beyond 32 bits", with([](Bytes& b) { PutDouble(b, 10, 4294967296.0); }), ZNT_E_INVALID_STREAM_DATA,
            S_OK},
        {"precision 3", with([](Bytes& b) { b[6 + 109] = 3; }), ZNT_E_INVALID_STREAM_DATA, S_OK},
        {"negative size option", with([](Bytes& b) { b[6 + 117 + 3] = 0x80; }), ZNT_E_INVALID_STREAM_DATA, S_OK},
        {"caching type 7", with([](Bytes& b) { b[6 + 121] = 7; }), ZNT_E_INVALID_STREAM_DATA, S_OK},
        {"data runs beyond the stream", with([](Bytes& b) { b[6 + 161 + 3] = 0x40; }), ZNT_E_INVALID_STREAM_DATA, S_OK},
        {"area beyond the stream", with([&](Bytes& b) { b[lengthField + 9] = 0x7F; }), ZNT_E_INVALID_STREAM_DATA, S_OK},
        {"missing cache record", with([&](Bytes& b) { b[areaStart] = 3; }), E_UNEXPECTED, S_OK},
        {"length beyond the stream", with([](Bytes& b) { b.erase(b.end() - 40, b.end()); }), ZNT_E_INVALID_STREAM_DATA,
            S_OK},
        {"truncated open recording", with([&](Bytes& b) {
             // With its stored length, a recording cut by 40 bytes is refused by LoadFile, as the
             // case above shows. Eight bytes of 0xFF mean that the area runs to the end of the
             // stream, so the same cut is met only while painting.
             std::memset(&b[lengthField + 2], 0xFF, 8);
             b.erase(b.end() - 40, b.end());
         }),
            S_OK, ZNT_E_INVALID_STREAM_DATA},
        {"open recording without end record", with([&](Bytes& b) {
             // Without the end record the stream stops exactly between two records. For an area of
             // open length that counts as a regular end, unlike the cut of 40 bytes in the case
             // before.
             std::memset(&b[lengthField + 2], 0xFF, 8);
             b.erase(b.end() - 7, b.end());
         }),
            S_OK, S_OK},
        {"unknown records are skipped", with([&](Bytes& b) {
             std::memset(&b[lengthField + 2], 0xFF, 8);
             b.erase(b.end() - 7, b.end());
             // Two complete records precede a new end record: group 7 index 1 with one four-byte
             // value, and group 3 index 9 with one sized argument of two bytes. Skipping them
             // needs the argument layout to be followed exactly, or the end record would be read
             // from the wrong place.
             const Bytes unknown = {7, 1, 0, 0, 0, 0, 1, 0x00, 0x03, 1, 2, 3, 4, 3, 9, 0, 0, 0, 0, 1, 0x10, 0x01, 2, 0,
                 0, 0, 9, 9, 0, 12, 0, 0, 0, 0, 0};
             b.insert(b.end(), unknown.begin(), unknown.end());
         }),
            S_OK, S_OK},
        {"a draw with too few arguments", with([&](Bytes& b) {
             std::memset(&b[lengthField + 2], 0xFF, 8);
             b.erase(b.end() - 7, b.end());
             // The header announces a single argument, a four-byte value of 1, and the bytes agree
             // with it. The record is well formed as a record, so the refusal has to come from
             // what the draw itself requires.
             const Bytes draw = {3, 3, 0, 0, 0, 0, 1, 0x00, 0x03, 1, 0, 0, 0};
             b.insert(b.end(), draw.begin(), draw.end());
         }),
            S_OK, E_UNEXPECTED},
        {"huge payload size", with([&](Bytes& b) {
             // The first drawing record's path argument: its u32 size.
             for (std::size_t i = areaStart + 134; i + 8 < b.size(); ++i)
                 if (b[i] == 0x14 && b[i + 1] == 0x06) {
                     // The size follows the two bytes 0x14 0x06 at i + 2 to i + 5 with its lowest
                     // byte first, so this sets the highest one. The size becomes at least
                     // 0xFF000000, over four billion bytes, far beyond the stream. The search
                     // starts at 134, past the cache record of 127 bytes and the page start's
                     // header of 7.
                     b[i + 5] = 0xFF;
                     break;
                 }
         }),
            S_OK, ZNT_E_INVALID_STREAM_DATA},
    };
    for (const auto& c : cases) {
        auto stream = ComPtr<IStream>::Adopt(new test::MemoryStream(c.bytes));
        ComPtr<IZNTFile> file;
        EXPECT_EQ(e.engine->LoadFile(stream.Get(), file.Put()), c.opened) << c.name;
        if (FAILED(c.opened)) {
            // A failed load must leave the pointer null. The remaining checks need a loaded file,
            // hence the jump to the next case.
            EXPECT_FALSE(file) << c.name;
            continue;
        }
        auto target = e.Raster();
        ASSERT_EQ(target->SetFirstTile(nullptr), S_OK);
        Kestrum::Transformation2D before{1, 0, 3, 0, 1, 4};
        target->TransformSet(&before);
        Kestrum::DRect rect(0, 0, kWidth, kHeight);
        EXPECT_EQ(file.As<IZNTFileHelper>()->Paint(target.Get(), &rect, 0, 0), c.played) << c.name;
        Kestrum::Transformation2D after;
        target->TransformQuery(&after);
        EXPECT_EQ(after, before) << c.name;
        // The start value of -1 is no possible count, so a query that wrote nothing could not pass
        // as zero open brackets.
        LONG brackets = -1;
        target->QueryOpenBrackets(&brackets);
        EXPECT_EQ(brackets, 0) << c.name;
    }
}

// Every truncation and every single-byte change of a recording ends with a status,
// and the target keeps its transformation and brackets.
TEST(Playback, EveryTruncationAndByteChangeEndsWithAStatus)
{
    Engine e;
    Bytes good = RecordScene(e);
    const std::size_t lengthField = 6 + 165;
    // With the stored length in place, truncated streams would be refused on opening and the
    // record reader would not be tried. The open length lets cuts within the records get as far as
    // Paint.
    std::memset(&good[lengthField + 2], 0xFF, 8); // "to the end of the stream"
    // One target serves every attempt without being renewed. A bracket that one damaged recording
    // left open would still be counted after it, so the attempts must each clean up for the next.
    auto target = e.Raster();
    ASSERT_EQ(target->SetFirstTile(nullptr), S_OK);
    const Kestrum::Transformation2D before{1, 0, 3, 0, 1, 4};
    Kestrum::DRect rect(0, 0, kWidth, kHeight);
    int opened = 0, played = 0;
    auto attempt = [&](const Bytes& bytes) {
        auto stream = ComPtr<IStream>::Adopt(new test::MemoryStream(bytes));
        ComPtr<IZNTFile> file;
        if (FAILED(e.engine->LoadFile(stream.Get(), file.Put())))
            return;
        ++opened;
        // TransformSet takes a pointer to a changeable value, so the constant is copied first.
        // Setting it anew each time keeps one attempt from depending on the one before.
        Kestrum::Transformation2D world = before;
        target->TransformSet(&world);
        if (SUCCEEDED(file.As<IZNTFileHelper>()->Paint(target.Get(), &rect, 0, 0)))
            ++played;
        Kestrum::Transformation2D after;
        target->TransformQuery(&after);
        // The size printed on failure identifies a truncation by its length, but for byte changes
        // it is the same number each time, as they keep the length.
        EXPECT_EQ(after, before) << bytes.size();
        LONG brackets = -1;
        target->QueryOpenBrackets(&brackets);
        EXPECT_EQ(brackets, 0) << bytes.size();
    };
    for (std::size_t length = 0; length < good.size(); ++length)
        attempt(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
    // Every byte is changed twice: once in its low bits, once in the high bits that
    // turn a coordinate's or matrix value's exponent extreme, so that drawing under
    // near-singular and huge transformations must end promptly too.
    for (const std::uint8_t pattern : {std::uint8_t{0xA5}, std::uint8_t{0x7F}})
        for (std::size_t at = 0; at < good.size(); ++at) {
            Bytes changed = good;
            // XOR with a pattern that is not zero changes the byte whatever its value. The top
            // byte of 1.0 is 0x3F: with 0x7F it becomes 0x40 and the value 65536, with 0xA5 it
            // becomes 0x9A and the value a tiny negative number.
            changed[at] ^= pattern;
            attempt(changed);
        }
    // Truncations inside the record area open; those ending on a record boundary play.
    EXPECT_GT(opened, 0);
    // Without these two counts the test would also pass if LoadFile refused each stream, and the
    // checks on the target's state would not have run at all.
    EXPECT_GT(played, 0);
}

TEST(Playback, RecordingRefusesCallsBeforeThePageAndAfterFinishing)
{
    Engine e;
    auto recording = e.Recording();
    ComPtr<IZNTPath> path;
    e.engine->CreatePath(path.Put());
    const Kestrum::DRect rect(1, 1, 5, 5);
    path->AddRect(&rect);
    EXPECT_EQ(recording->DrawPath(path.Get(), tovuZNTPaintOpFill), STG_E_INVALIDFUNCTION);
    ComPtr<IZNTFile> file;
    // The early save is refused without finishing the recording: the page can still be started
    // below, and the later save succeeds.
    EXPECT_EQ(e.engine->SaveFile(recording.Get(), file.Put()), STG_E_INVALIDFUNCTION);
    ASSERT_EQ(recording->SetFirstTile(nullptr), S_OK);
    EXPECT_EQ(recording->SetFirstTile(nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(recording->DrawPath(path.Get(), tovuZNTPaintOpFill), S_OK);
    // What has no record yet is refused rather than lost.
    LONG id = 0;
    EXPECT_EQ(recording->BracketOpenMaterial(nullptr, static_cast<tovuZNTMaterialMode>(0), &id), E_NOTIMPL);
    // The id was 0 before the call, so -1 shows that the refused call wrote its output and did not
    // leave the caller with a number that looks like an open bracket.
    EXPECT_EQ(id, -1);
    ASSERT_EQ(e.engine->SaveFile(recording.Get(), file.Put()), S_OK);
    // A successful SaveFile ends the recording for good. Drawing is refused with the same status
    // as before the page was started.
    EXPECT_EQ(recording->DrawPath(path.Get(), tovuZNTPaintOpFill), STG_E_INVALIDFUNCTION);
    Kestrum::DRect bounds;
    file.As<IZNTFileHelper>()->QueryBounds(&bounds);
    // One fill of the rectangle from 1 to 5 was accepted, and the refused draws before and after
    // it add nothing to the bounds. A fill has no pen width to widen them.
    EXPECT_EQ(bounds.xmin, 1);
    EXPECT_EQ(bounds.ymax, 5);
}

TEST(Playback, AFailingStreamMakesSavingFail)
{
    Engine e;
    auto setup = new ZNT::ZNTFileCanvasSetup;
    auto failing = ComPtr<test::MemoryStream>::Adopt(new test::MemoryStream);
    failing->FailFromWrite(400);
    static_cast<IZNTFileCanvasDescriptorSetup*>(setup)->putref_Stream(failing.Get());
    auto recording = e.Canvas(setup);
    ASSERT_TRUE(recording);
    ASSERT_EQ(recording->SetFirstTile(nullptr), S_OK);
    ComPtr<IZNTPath> path;
    e.engine->CreatePath(path.Put());
    path->MoveToXY(0, 0);
    path->LineToXY(10, 10);
    // The draws' own results are ignored, since the failure may already appear in any of them.
    // What counts is that SaveFile still reports it at the end and hands out no file.
    for (int i = 0; i < 200; ++i)
        recording->DrawPath(path.Get(), tovuZNTPaintOpStroke);
    ComPtr<IZNTFile> file;
    EXPECT_TRUE(FAILED(e.engine->SaveFile(recording.Get(), file.Put())));
    EXPECT_FALSE(file);
}

// A recording written into a stream as it records, and a loaded recording saved again:
// whichever write of the stream fails, recording or saving reports it.
TEST(Playback, EveryFailedWriteFailsTheRecording)
{
    Engine e;
    const auto recordInto = [&](MemoryStream& stream) -> HRESULT {
        // Setup, descriptor and canvas are made anew on each call, because a canvas that has been
        // saved accepts no more drawing. Each step returns its failure at once, so a failed write
        // may come to light at any of them or at the final SaveFile.
        auto setup = ComPtr<ZNT::ZNTFileCanvasSetup>::Adopt(new ZNT::ZNTFileCanvasSetup);
        RETURN_IF_FAILED(setup->PutSize(kWidth, kHeight));
        RETURN_IF_FAILED(setup->putref_Stream(&stream));
        ComPtr<IZNTCanvasDescriptor> descriptor;
        RETURN_IF_FAILED(setup->CreateDescriptor(descriptor.Put()));
        ComPtr<IZNTCanvas2> recording;
        RETURN_IF_FAILED(e.engine->CreateCanvas(descriptor.Get(), recording.Put()));
        RETURN_IF_FAILED(recording->SetFirstTile(e.Rgb(0xFFF0F0E0).Get()));
        ComPtr<IZNTFill> fill;
        RETURN_IF_FAILED(recording->get_Fill(fill.Put()));
        RETURN_IF_FAILED(fill->putref_Color(e.Rgb(0xFFC83214).Get()));
        ComPtr<IZNTPath> path;
        RETURN_IF_FAILED(e.engine->CreatePath(path.Put()));
        const Kestrum::DPoint centre{30, 20}, radii{14, 9};
        RETURN_IF_FAILED(path->AddEllipse(&centre, &radii, 0.3));
        // Three kinds of paint on one path give several records, and with them several writes that
        // can be made to fail in turn.
        for (const auto op : {tovuZNTPaintOpFill, tovuZNTPaintOpStroke, tovuZNTPaintOpFillAndStroke})
            RETURN_IF_FAILED(recording->DrawPath(path.Get(), op));
        ComPtr<IZNTFile> file;
        return e.engine->SaveFile(recording.Get(), file.Put());
    };
    auto successes = SuccessesDespiteFailedWrites(recordInto);
    EXPECT_TRUE(successes.empty()) << "recording: " << testing::PrintToString(successes);

    auto saved = ComPtr<IStream>::Adopt(new MemoryStream(RecordScene(e)));
    ComPtr<IZNTFile> file;
    ASSERT_EQ(e.engine->LoadFile(saved.Get(), file.Put()), S_OK);
    const auto persist = file.As<IPersistStream>();
    // The saving half repeats Save on one loaded file, with a new stream handed in per attempt. A
    // list that is not empty names attempts that reported success although a write had failed.
    successes = SuccessesDespiteFailedWrites([&](MemoryStream& stream) { return persist->Save(&stream, TRUE); });
    EXPECT_TRUE(successes.empty()) << "saving: " << testing::PrintToString(successes);
}

} // namespace

namespace {

// The recording of the scene, painted into the rectangle of a new recording, three
// times over: each level holds the level below as one record.
Bytes NestScene(Engine& e, const Kestrum::DRect& inner, int depth)
{
    // The innermost recording holds the scene itself, so a depth of 3 runs the loop twice and a
    // depth of 1 returns the plain scene. The pages are fully transparent, so no level covers the
    // page of the level around it.
    Bytes bytes = Record(e, 0x00000000, [&](IZNTCanvas2* canvas) { DrawScene(e, canvas); });
    for (int level = 1; level < depth; ++level) {
        auto stream = ComPtr<IStream>::Adopt(new MemoryStream(bytes));
        ComPtr<IZNTFile> file;
        EXPECT_EQ(e.engine->LoadFile(stream.Get(), file.Put()), S_OK);
        bytes = Record(e, 0x00000000, [&](IZNTCanvas2* canvas) {
            // ZNTFilePaint takes the rectangle through a pointer to a changeable value, so each
            // level passes a copy and inner stays as it was.
            Kestrum::DRect rect = inner;
            EXPECT_EQ(canvas->ZNTFilePaint(file.Get(), &rect), S_OK);
        });
    }
    return bytes;
}

} // namespace

TEST(Playback, NestedRecordingsPlayAtTwiceTheSizeAndBottomUpAsTheProductMatrix)
{
    Engine e;
    const Kestrum::DRect inner(10, 5, 50, 35); // half the page, offset
    const Bytes nested = NestScene(e, inner, 3);
    const Kestrum::DRect page(0, 0, kWidth, kHeight);
    const Kestrum::DRect target(20, 10, 20 + 2 * kWidth, 10 + 2 * kHeight);
    for (const bool bottomUp : {false, true}) {
        // Each level maps the page onto its rectangle: x' = 0.5 x + 10, twice, then
        // 2 x + 20; bottom-up, the outermost level maps y = 0 to the rectangle's top.
        const Kestrum::DRect flipped(0, kHeight, kWidth, 0);
        const Kestrum::DRect& outerSource = bottomUp ? flipped : page;
        // The page is 60 high and the target rectangle 120. Top-down this gives 120 / 60 = 2, and
        // bottom-up the flipped source gives 120 / (0 - 60) = -2.
        const double outerY = (target.ymax - target.ymin) / (outerSource.ymax - outerSource.ymin);
        // The vertical offset makes the source's ymin land on the target's ymin. Top-down that is
        // 10 - 2 * 0 = 10; bottom-up it is 10 + 2 * 60 = 130, so y = 0 goes to 130 and y = 60 to
        // 10.
        const Kestrum::Transformation2D outer{2, 0, 20, 0, outerY, target.ymin - outerY * outerSource.ymin};
        const Kestrum::Transformation2D half{0.5, 0, 10, 0, 0.5, 5};
        // Appending applies a matrix after those already there, so the order runs from the
        // innermost level outwards. Horizontally 0.5x + 10 becomes 0.25x + 15 and then 0.5x + 50.
        // Vertically the result is 0.5y + 25, or -0.5y + 115 when the page is bottom-up.
        Kestrum::Transformation2D product = half;
        product.Append(half);
        product.Append(outer);

        auto direct = e.Raster(200, 150);
        auto played = e.Raster(200, 150);
        for (IZNTCanvas2* canvas : {direct.Get(), played.Get()}) {
            ASSERT_EQ(canvas->put_BottomUpPage(bottomUp ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
            ASSERT_EQ(canvas->SetFirstTile(e.Rgb(0xFFFFFFFF).Get()), S_OK);
        }
        ASSERT_EQ(direct->PageTransformSet(&product), S_OK);
        DrawScene(e, direct.Get());
        ASSERT_EQ(Play(e, nested, played.Get(), target), S_OK);
        const Bytes directPixels = Pixels(direct.Get());
        EXPECT_EQ(CountDifferences(directPixels, Pixels(played.Get())), 0) << bottomUp;

        auto blank = e.Raster(200, 150);
        ASSERT_EQ(blank->SetFirstTile(e.Rgb(0xFFFFFFFF).Get()), S_OK);
        EXPECT_GT(CountDifferences(directPixels, Pixels(blank.Get())), 2000) << bottomUp;
    }
}

namespace {

using namespace ZNT::Recording;

// Record bytes for hand-made streams.
Bytes Header(std::uint8_t group, std::uint8_t index, std::uint8_t arguments)
{
    // A record starts with its group, its index, four bytes that are zero here and the number of
    // arguments. The count must match the arguments joined on behind it, as nothing else marks
    // where the next record starts.
    return {group, index, 0, 0, 0, 0, arguments};
}

// Writes a zero byte, the element code and the raw value. The width comes from T, so T must fit
// the code: four bytes for 0x03, eight for 0x04 and 0x05. A literal such as 0x3FF is an int, hence
// the explicit 64-bit type where it is used; otherwise the bytes behind it would be read out of
// step.
template <class T> Bytes Scalar(std::uint8_t element, T value)
{
    Bytes bytes(2 + sizeof value);
    bytes[1] = element;
    std::memcpy(bytes.data() + 2, &value, sizeof value);
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

// A recording may only undo what it did itself: closes below its own brackets and
// pops beyond its own pushes are damage, and what it leaves open is closed.
TEST(Playback, RecordsNeverReachTheHostsBracketsOrState)
{
    Engine e;
    Bytes page = Record(e, 0x00000000, [](IZNTCanvas2*) {});
    const std::size_t lengthField = 6 + 165;
    std::memset(&page[lengthField + 2], 0xFF, 8); // "to the end of the stream"
    page.erase(page.end() - 7, page.end()); // no end record: records are appended
    const Bytes push = Join({Header(ZNTFGroupState, 7, 1), Scalar<std::uint64_t>(0x04, 0x3FF)});
    const Bytes pop = Header(ZNTFGroupState, 8, 0);
    // The scale by 3 makes a missing restore visible: if it outlived the playback, the host's
    // transformation would no longer equal the value set before.
    const Bytes scale = Join({Header(ZNTFGroupTransform, 21, 2), Scalar(0x05, 3.0), Scalar(0x05, 3.0)});
    const Bytes openGroup = Header(ZNTFGroupBracket, 7, 0);
    const Bytes isolated = Join({Header(ZNTFGroupBracket, 2, 2), Scalar(0x05, 1.0), Scalar<std::uint32_t>(0x03, 0)});
    // Ids count the recording's own brackets from 0. Closing 0 when the recording opened none is
    // refused although the host has a bracket open, while closing -1 once its own are closed is
    // accepted.
    auto close = [](std::int64_t id) { return Join({Header(ZNTFGroupBracket, 11, 1), Scalar(0x04, id)}); };
    auto effects = [](double radius) {
        return Join({Header(ZNTFGroupBracket, 13, 1), Scalar<std::uint32_t>(0x03, 1),
            Scalar<std::uint32_t>(0x03, tovuZNTLayerEffectBlur), Scalar(0x05, radius)});
    };
    const struct
    {
        const char* name;
        Bytes records;
        HRESULT played;
    } cases[] = {
        {"a close below the recording's brackets", close(-2), E_UNEXPECTED},
        {"a close of a bracket the recording did not open", close(0), ZNT_E_BRACKET_NOT_OPEN},
        {"a pop without a push", pop, E_UNEXPECTED},
        {"a second pop", Join({push, pop, pop}), E_UNEXPECTED},
        {"a text-object pop without a push", Header(ZNTFGroupTextObject, 8, 0), E_UNEXPECTED},
        {"a blur of radius NaN", effects(std::nan("")), E_UNEXPECTED},
        {"an open group and push left behind", Join({push, scale, openGroup, push, scale, effects(2)}), S_OK},
        {"a close of its own bracket", Join({openGroup, scale, close(0), close(-1)}), S_OK},
        {"pushes inside a group that closed", Join({push, isolated, push, push, close(0)}), S_OK},
        {"a push inside a graphic state that closed", Join({openGroup, push, scale, close(0), push}), S_OK},
        {"pushes inside a group left open", Join({push, isolated, push, scale}), S_OK},
        {"a pop inside a group of a push outside it", Join({push, isolated, pop}), E_UNEXPECTED},
    };
    for (const auto& c : cases) {
        auto target = e.Raster();
        ASSERT_EQ(target->SetFirstTile(nullptr), S_OK);
        LONG hostBracket = -1;
        WCHAR name[] = u"host";
        ASSERT_EQ(target->BracketOpenNamedGroup(name, &hostBracket), S_OK);
        const Kestrum::Transformation2D before{1, 0, 3, 0, 1, 4};
        Kestrum::Transformation2D world = before;
        target->TransformSet(&world);
        // The host has a push of its own, which no record may pop.
        ComPtr<IZNTStroke> stroke;
        target->get_Stroke(stroke.Put());
        stroke->put_Width(7);
        ASSERT_EQ(target->GSParamsPush(0x3FF), S_OK);
        stroke->put_Width(9);

        // The appended records end without an end record, which an area of open length allows. A
        // failure therefore comes from the records under test.
        EXPECT_EQ(Play(e, Join({page, c.records}), target.Get(), {0, 0, kWidth, kHeight}), c.played) << c.name;
        Kestrum::Transformation2D after;
        target->TransformQuery(&after);
        EXPECT_EQ(after, before) << c.name;
        // Only the host's bracket is open: the next one gets the id after it.
        LONG next = -1;
        // A refused recording must tidy up just like an accepted one, so this and the checks
        // around it run whatever status the playback gave.
        ASSERT_EQ(target->BracketOpenNamedGroup(name, &next), S_OK);
        EXPECT_EQ(next, hostBracket + 1) << c.name;
        // Closing the host's bracket also closes the one just opened inside it, so both are gone
        // before the pen is looked at.
        EXPECT_EQ(target->BracketClose(hostBracket), S_OK) << c.name;
        // The playback's push restored the host's pen, and the host's push is there.
        auto width = [&] {
            ComPtr<IZNTStroke> now;
            target->get_Stroke(now.Put());
            double value = 0;
            now->get_Width(&value);
            return value;
        };
        // The host pushed with width 7 and then set 9. Width 9 now shows that the playback's own
        // pushes were undone, and the pop giving S_OK and then 7 shows that the host's push was
        // not used up; without a push the pop would answer S_FALSE.
        EXPECT_EQ(width(), 9) << c.name;
        EXPECT_EQ(target->GSParamsPop(), S_OK) << c.name;
        EXPECT_EQ(width(), 7) << c.name;
    }
}

TEST(Playback, ACompatibleCanvasRecordsOnItsOwn)
{
    Engine e;
    const auto scene = [&](IZNTCanvas2* canvas) { DrawScene(e, canvas); };
    const Bytes plain = Record(e, 0xFFFFFFFF, scene);
    Bytes side;
    // The side canvas is created, drawn on and saved while the outer recording is still open,
    // before the outer scene is drawn. Any state or bytes shared between the two would change what
    // the outer canvas writes afterwards.
    const Bytes withSide = Record(e, 0xFFFFFFFF, [&](IZNTCanvas2* canvas) {
        ComPtr<IZNTCanvas2> compatible;
        ASSERT_EQ(canvas->CreateCompatibleCanvas(compatible.Put()), S_OK);
        ASSERT_EQ(compatible->SetFirstTile(e.Rgb(0xFF000000).Get()), S_OK);
        DrawScene(e, compatible.Get());
        // Saving finishes the side recording alone; the outer canvas must still accept the whole
        // scene in the next step. The bytes go to a variable outside the lambda so that they can
        // be played later.
        side = Saved(e, compatible.Get());
        scene(canvas);
    });
    // The side recording left the first one's bytes alone and plays as the scene.
    EXPECT_EQ(withSide, plain);
    auto direct = e.Raster();
    ASSERT_EQ(direct->SetFirstTile(e.Rgb(0xFF000000).Get()), S_OK);
    DrawScene(e, direct.Get());
    auto played = e.Raster();
    ASSERT_EQ(played->SetFirstTile(e.Rgb(0xFF000000).Get()), S_OK);
    ASSERT_EQ(Play(e, side, played.Get(), {0, 0, kWidth, kHeight}), S_OK);
    EXPECT_EQ(CountDifferences(Pixels(played.Get()), Pixels(direct.Get())), 0);
}
