/*
 * Checks how paths are written to and read from streams. A path of plain lines is stored as
 * figures of points; curves, marks or a large element count keep the element-by-element form, and
 * the last header byte tells the two apart. Tests compare saved bytes with streams built by hand,
 * load them back, and feed in damaged ones, after which the path must be empty. The dirty state,
 * the size estimate and the clone interface are covered at the end.
 */
#include "GeometryTestSupport.h"
#include "MemoryStream.h"

using namespace GeometryTest;

namespace {

constexpr ULONG M = ELEMENT_MOVETO;
constexpr ULONG L = ELEMENT_LINETO;
constexpr ULONG C = ELEMENT_BEZIERTO;
constexpr ULONG Z = ELEMENT_CLOSEFIGURE;
constexpr std::uint32_t kZAware = Kestrum::PathFlags::kZAware;

class PathPersistence : public ::testing::Test
{
protected:
    TestEngine engine;

    std::vector<std::uint8_t> Saved(IZNTPath* path, BOOL clearDirty = TRUE)
    {
        auto stream = NewStream();
        Kw::ComPtr<IPersistStream> persist;
        EXPECT_EQ(path->QueryInterface(persist.Put()), S_OK);
        EXPECT_EQ(persist->Save(stream.Get(), clearDirty), S_OK);
        return Bytes(stream.Get());
    }

    HRESULT Load(IZNTPath* path, const std::vector<std::uint8_t>& bytes)
    {
        Kw::ComPtr<IPersistStream> persist;
        EXPECT_EQ(path->QueryInterface(persist.Put()), S_OK);
        auto stream = StreamOf(bytes);
        return persist->Load(stream.Get());
    }

    // A closed triangle of lines, in curve form.
    Kw::ComPtr<IZNTPath> Triangle()
    {
        auto path = engine.NewPath();
        path->MoveToXY(1, 2);
        path->LineToXY(3, 4);
        path->LineToXY(5, 6);
        path->CloseFigure();
        return path;
    }

    // The 61-byte header is its size (8), the element count (8), the bounds (32), the flags (4), a
    // 64-bit field (8) and the form byte (1). The 8-byte tag is followed by a block of 73 bytes:
    // its own size (8), the figure count (8), the figure's point count and close byte (9), and
    // three points of 16. The whole stream is 61 + 8 + 73 = 142 bytes.
    static ByteBuilder TriangleBytes()
    {
        ByteBuilder b;
        b.U64(61).U64(3).Rect({1, 2, 5, 6}).U32(M | L).U64(0).U8(1);
        b.Tag(4).U64(8 + 8 + 9 + 3 * 16);
        b.U64(1).U64(3).U8(1).F64(1).F64(2).F64(3).F64(4).F64(5).F64(6);
        return b;
    }

    // Whatever loaded must be walkable to its end.
    static void ExpectWalkable(IZNTPath* path)
    {
        // There are no expected values here: what matters is that the walk and the queries get
        // through whatever was loaded and come to an end.
        Kw::ComPtr<IZNTPathEnum> walk;
        ASSERT_EQ(path->CreateEnum(walk.Put()), S_OK);
        VARIANT_BOOL figure = VARIANT_FALSE;
        for (walk->FirstFigure(&figure); figure; walk->NextFigure(&figure)) {
            VARIANT_BOOL curve = VARIANT_FALSE;
            for (walk->FirstCurve(&curve); curve; walk->NextCurve(&curve)) {
                tovuZNTCurveParams params{};
                walk->QueryCurveParams(&params);
                double length = 0;
                walk->get_CurveLength(&length);
            }
        }
        Elements(path);
    }
};

} // namespace

TEST_F(PathPersistence, EmptyPathIsItsHeaderAlone)
{
    auto path = engine.NewPath();
    ByteBuilder expected;
    // With no elements the tag and the block are left out entirely, and the form byte is 1.
    expected.U64(61).U64(0).EmptyRect().U32(0).U64(0).U8(1);
    EXPECT_EQ(Saved(path.Get()), expected.Get());
    ULARGE_INTEGER size{};
    Kw::ComPtr<IPersistStream> persist;
    path->QueryInterface(persist.Put());
    persist->GetSizeMax(&size);
    // GetSizeMax promises an upper bound, so only a value below the real size would be wrong.
    EXPECT_GE(size.QuadPart, 61u);
}

TEST_F(PathPersistence, LinePathIsStoredAsFiguresOfPoints)
{
    auto path = Triangle();
    const auto bytes = Saved(path.Get());
    EXPECT_EQ(bytes, TriangleBytes().Get());

    auto loaded = engine.NewPath();
    ASSERT_EQ(Load(loaded.Get(), bytes), S_OK);
    tovuZNTPathRepresentation form{};
    loaded->get_Representation(&form);
    // The path was built in curve form, but it was stored as points and so comes back linear.
    EXPECT_EQ(form, tovuZNTPathRepresentationLinear);
    // Closing adds no element: it is a flag on the figure's last one, and the single close byte in
    // the stream turns back into that flag.
    EXPECT_EQ(Elements(loaded.Get()), (std::vector<Element>{{1, 2, M}, {3, 4, L}, {5, 6, L | Z}}));
    EXPECT_EQ(Saved(loaded.Get()), bytes);
}

TEST_F(PathPersistence, MarksAndCurvesKeepTheCurveForm)
{
    auto path = engine.NewPath();
    path->AddZs();
    path->MoveToXYZ(0, 0, 1);
    const DPoint c1{1, 2}, c2{3, 2}, end{4, 0};
    path->BezierTo(&c1, &c2, &end);
    // Changes only the end point; the two control points keep a z of 0 in the expected bytes
    // below.
    path->put_CurrentZ(5);

    // The cubic reaches y = 6t(1 − t), at most 1.5; x runs from 0 to 4.
    ByteBuilder expected;
    // The bounds are those of the curve itself, 1.5 high, and not of its control points, which
    // reach 2.
    expected.U64(61).U64(4).Rect({0, 0, 4, 1.5}).U32(kZAware | M | C).U64(1).U8(0);
    // Each element takes 28 bytes, three doubles and a 32-bit type, and the 8 in front is the
    // block's own size field.
    expected.Tag(4).U64(8 + 4 * 28);
    expected.F64(0).F64(0).F64(1).U32(M);
    expected.F64(1).F64(2).F64(0).U32(C);
    expected.F64(3).F64(2).F64(0).U32(C);
    expected.F64(4).F64(0).F64(5).U32(C);
    const auto bytes = Saved(path.Get());
    EXPECT_EQ(bytes, expected.Get());

    auto loaded = engine.NewPath();
    ASSERT_EQ(Load(loaded.Get(), bytes), S_OK);
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(loaded->IsEqual(path.Get(), &equal), S_OK);
    double xyz[12];
    ULONG types[4];
    loaded->QueryElementsZ(xyz, types, 4);
    EXPECT_EQ(xyz[2], 1.0);
    EXPECT_EQ(xyz[11], 5.0);
    // Nobody called AddZs on the loaded path: its awareness comes from the stored flags.
    EXPECT_EQ(loaded->get_ZAware(nullptr), S_OK);

    // A mark keeps a line path in curve form, mark and all.
    auto marked = engine.NewPath();
    const DPoint points[] = {{0, 0}, {1, 1}};
    const ULONG markedTypes[] = {M, L | ELEMENT_MARKED};
    marked->SetElements(points, markedTypes, 2);
    const auto markedBytes = Saved(marked.Get());
    // Byte 60 is the last of the 61 header bytes, the one that is 1 for figures of points and 0
    // for elements.
    EXPECT_EQ(markedBytes[60], 0);
    auto back = engine.NewPath();
    ASSERT_EQ(Load(back.Get(), markedBytes), S_OK);
    EXPECT_EQ(Elements(back.Get())[1].type, L | ELEMENT_MARKED);
}

TEST_F(PathPersistence, TenThousandElementsStayInCurveForm)
{
    for (const int count : {9999, 10000}) {
        auto path = engine.NewPath();
        // Starts at 1 because the first call adds a move-to as well: count - 1 calls give exactly
        // count elements.
        for (int i = 1; i < count; ++i)
            path->LineToXY(i, i % 7);
        EXPECT_EQ(Saved(path.Get())[60], count < 10000 ? 1 : 0) << count;
    }
}

TEST_F(PathPersistence, ALoadReplacesWhatAnEarlierLoadLeft)
{
    // A larger z-aware polyline first: the next load keeps the room, not the points.
    ByteBuilder larger;
    larger.U64(61).U64(5).Rect({0, 0, 9, 9}).U32(M | L | kZAware).U64(0).U8(1);
    // The block holds 8 bytes of size, 8 of figure count, 9 for each of the two figures and 24 for
    // each of the five points, 154 in all. Within a figure the x, y pairs come first and the z
    // values follow together, not interleaved as in the curve form.
    larger.Tag(4).U64(8 + 8 + 2 * 9 + 5 * 24);
    larger.U64(2).U64(3).U8(0).F64(0).F64(0).F64(9).F64(0).F64(9).F64(9).F64(1).F64(2).F64(3);
    larger.U64(2).U8(1).F64(5).F64(5).F64(6).F64(6).F64(4).F64(5);
    auto path = engine.NewPath();
    ASSERT_EQ(Load(path.Get(), larger.Get()), S_OK);
    EXPECT_EQ(Elements(path.Get()), (std::vector<Element>{{0, 0, M}, {9, 0, L}, {9, 9, L}, {5, 5, M}, {6, 6, L | Z}}));
    ASSERT_EQ(Load(path.Get(), TriangleBytes().Get()), S_OK);
    EXPECT_EQ(Elements(path.Get()), (std::vector<Element>{{1, 2, M}, {3, 4, L}, {5, 6, L | Z}}));
    // Equal bytes show that z awareness went away along with the old points: a leftover flag would
    // change the header and add z values.
    EXPECT_EQ(Saved(path.Get()), TriangleBytes().Get());
    // A cut stream after a good load leaves the path empty.
    auto cut = TriangleBytes().Get();
    // Takes away the y of the last point, so the header and the figure data still look right and
    // only the final read falls short.
    cut.resize(cut.size() - 8);
    EXPECT_EQ(Load(path.Get(), cut), ZNT_E_INVALID_STREAM_DATA);
    EXPECT_EQ(path->IsEmpty(nullptr), S_OK);
}

TEST_F(PathPersistence, HostileStreamsFailCleanly)
{
    const auto good = TriangleBytes();
    auto header = [](std::uint64_t size, std::uint64_t count, std::uint32_t flags, std::uint8_t polyline) {
        ByteBuilder b;
        b.U64(size).U64(count).Rect({0, 0, 1, 1}).U32(flags).U64(0).U8(polyline);
        return b;
    };
    // Each case breaks one rule. A block size of 7 can't even cover its own 8-byte field. Figures
    // of 2 and 0xFFFFFFFF points add up to 0x100000001, which in 32 bits would wrap to 1 and pass
    // for less than the 3 elements promised. A cubic needs three elements in a row, so one alone
    // is refused, and so is a close flag on the first of three.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        HRESULT expected;
    } cases[] = {
        {"header size 60", header(60, 0, 0, 0).Get(), ZNT_E_INVALID_STREAM_DATA},
        {"blob of kind 1", header(61, 3, M | L, 1).Tag(1).U64(8).Get(), ZNT_E_INVALID_STREAM_DATA},
        {"blob marker FF FF FF 01", header(61, 3, M | L, 1).U8(0xFF).U8(0xFF).U8(0xFF).U8(0x01).U32(4).U64(8).Get(),
            ZNT_E_INVALID_STREAM_DATA},
        {"blob size 7", header(61, 3, M | L, 1).Tag(4).U64(7).Get(), ZNT_E_INVALID_STREAM_DATA},
        {"2^40 elements in a short stream", header(61, 1ull << 40, M | L, 0).Tag(4).U64(8).U64(0).Get(),
            ZNT_E_INVALID_STREAM_DATA},
        {"2^31 figures", header(61, 3, M | L, 1).Tag(4).U64(8).U64(0x80000000ull).Get(), ZNT_E_VALUE_OUT_OF_RANGE},
        {"figures beyond the count",
            header(61, 1, M | L, 1).Tag(4).U64(8).U64(1).U64(2).U8(0).F64(0).F64(0).F64(1).F64(1).Get(),
            ZNT_E_VALUE_OUT_OF_RANGE},
        {"a figure count that would wrap 32 bits",
            header(61, 3, M | L, 1)
                .Tag(4)
                .U64(8)
                .U64(2)
                .U64(2)
                .U8(0)
                .F64(0)
                .F64(0)
                .F64(1)
                .F64(1)
                .U64(0xFFFFFFFFull)
                .Get(),
            ZNT_E_VALUE_OUT_OF_RANGE},
        {"figures short of the count",
            header(61, 3, M | L, 1).Tag(4).U64(8).U64(1).U64(2).U8(0).F64(0).F64(0).F64(1).F64(1).Get(),
            ZNT_E_INVALID_STREAM_DATA},
        {"a cut-off cubic", header(61, 2, M | C, 0).Tag(4).U64(48).F64(0).F64(0).U32(M).F64(1).F64(1).U32(C).Get(),
            ZNT_E_INVALID_STREAM_DATA},
        {"a line without a move-to", header(61, 1, L, 0).Tag(4).U64(28).F64(0).F64(0).U32(L).Get(),
            ZNT_E_INVALID_STREAM_DATA},
        {"a close flag inside a cubic",
            header(61, 4, M | C, 0)
                .Tag(4)
                .U64(88)
                .F64(0)
                .F64(0)
                .U32(M)
                .F64(1)
                .F64(1)
                .U32(C | Z)
                .F64(2)
                .F64(2)
                .U32(C)
                .F64(3)
                .F64(3)
                .U32(C)
                .Get(),
            ZNT_E_INVALID_STREAM_DATA},
    };
    for (const auto& c : cases) {
        // A filled path, so that being empty afterwards proves the failed load threw the old
        // content away.
        auto path = Triangle();
        EXPECT_EQ(Load(path.Get(), c.bytes), c.expected) << c.name;
        EXPECT_EQ(path->IsEmpty(nullptr), S_OK) << c.name;
    }

    // Every cut of a good stream fails and leaves an empty path.
    for (std::size_t length = 0; length < good.Size(); ++length) {
        auto path = Triangle();
        std::vector<std::uint8_t> cut(good.Get().begin(), good.Get().begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_TRUE(FAILED(Load(path.Get(), cut))) << length;
        EXPECT_EQ(path->IsEmpty(nullptr), S_OK) << length;
    }
}

TEST_F(PathPersistence, MutatedStreamsLoadWholeOrNotAtAll)
{
    auto curve = engine.NewPath();
    const DPoint c1{1, 2}, c2{3, 2}, end{4, 0};
    curve->BezierTo(&c1, &c2, &end);
    curve->LineToXY(0, 0);
    curve->CloseFigure();
    // The triangle is stored as figures of points and the other path as elements, so both readers
    // get damaged input.
    for (const auto& original : {Saved(Triangle().Get()), Saved(curve.Get())}) {
        for (std::size_t at = 0; at < original.size(); ++at) {
            // Where the value equals the byte already there, the stream stays intact and simply
            // loads. Which changes are accepted isn't laid down; the test asks only that a load
            // gives a walkable path or an empty one.
            for (const std::uint8_t value : {0x00, 0x01, 0x20, 0x7F, 0x80, 0xFF}) {
                auto bytes = original;
                bytes[at] = value;
                auto path = engine.NewPath();
                if (SUCCEEDED(Load(path.Get(), bytes)))
                    ExpectWalkable(path.Get());
                else
                    EXPECT_EQ(path->IsEmpty(nullptr), S_OK) << at;
            }
        }
    }
}

TEST_F(PathPersistence, OnlyACompleteSaveCleansAnImmutablePath)
{
    auto path = Triangle();
    Kw::ComPtr<IPersistStream> persist;
    path->QueryInterface(persist.Put());
    EXPECT_EQ(persist->IsDirty(), S_OK);
    Saved(path.Get());
    EXPECT_EQ(persist->IsDirty(), S_OK); // mutable paths stay dirty

    path->put_Immutable(VARIANT_TRUE);
    auto full = Kw::MakeObject<test::MemoryStream>();
    // The 61-byte header and the 8-byte tag make 69, so the stream fills up one byte into the
    // block.
    full->LimitTo(70);
    EXPECT_EQ(persist->Save(full.Get(), TRUE), STG_E_MEDIUMFULL);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    // The same save without the limit does clean the path, so the dirty answer before it came from
    // the failure alone.
    Saved(path.Get());
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    path->put_Immutable(VARIANT_FALSE);
    EXPECT_EQ(persist->IsDirty(), S_OK);
}

TEST_F(PathPersistence, SizeMaxBoundsTheSavedSize)
{
    // Figures of one point: the plain formula would fall short of these.
    ByteBuilder b;
    const int figures = 50;
    b.U64(61).U64(figures).Rect({0, 0, 49, 0}).U32(M).U64(0).U8(1);
    // Each figure costs 9 bytes besides its 16-byte point, so the block is 16 + 450 + 800 = 1266
    // bytes and the stream 61 + 8 + 1266 = 1335. An estimate that counts only the points would
    // come out too low.
    b.Tag(4).U64(16 + 9 * figures + 16 * figures).U64(figures);
    for (int i = 0; i < figures; ++i)
        b.U64(1).U8(0).F64(i).F64(0);
    auto path = engine.NewPath();
    ASSERT_EQ(Load(path.Get(), b.Get()), S_OK);
    const auto saved = Saved(path.Get());
    // Figures of a single point are kept as they are, neither dropped nor merged, when the path is
    // saved again.
    EXPECT_EQ(saved, b.Get());
    Kw::ComPtr<IPersistStream> persist;
    path->QueryInterface(persist.Put());
    ULARGE_INTEGER size{};
    persist->GetSizeMax(&size);
    EXPECT_GE(size.QuadPart, saved.size());
}

TEST_F(PathPersistence, CloneInterfaceCopiesAndCompares)
{
    auto path = Triangle();
    Kw::ComPtr<IClone> clone;
    path->QueryInterface(clone.Put());
    Kw::ComPtr<IClone> copy;
    ASSERT_EQ(clone->Clone(copy.Put()), S_OK);
    VARIANT_BOOL answer = VARIANT_FALSE;
    EXPECT_EQ(clone->IsEqual(copy.Get(), &answer), S_OK);
    // IsEqual compares content, while IsIdentical asks whether both are the same object, so a
    // fresh copy is equal but not identical.
    EXPECT_EQ(clone->IsIdentical(copy.Get(), &answer), S_FALSE);
    EXPECT_EQ(clone->IsIdentical(clone.Get(), &answer), S_OK);
    EXPECT_EQ(clone->Assign(nullptr), E_FAIL);
}
