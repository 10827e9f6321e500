/*
 * Checks multipoints: their stored forms, loading of damaged streams, geometric queries, z and m
 * values, and the cursor that walks and edits the points. The fixture gives each test an engine
 * and one empty multipoint; further ones serve as load targets or clones. Cursor tests change the
 * collection through the cursor and read it back through a separate bulk query, so cursor position
 * and stored points are checked independently. Streams are built by hand from tags, integers and
 * doubles and compared byte for byte.
 */
#include "GeometryTestSupport.h"

using namespace GeometryTest;

namespace {

class MultiPointTest : public ::testing::Test
{
protected:
    TestEngine engine;
    // Uses the engine through NewMultiPoint, so it has to be declared after it.
    Kw::ComPtr<IZNTMultiPoint> points = NewMultiPoint();

    Kw::ComPtr<IZNTMultiPoint> NewMultiPoint()
    {
        Kw::ComPtr<IZNTMultiPoint> multiPoint;
        EXPECT_EQ(engine.CreateMultiPoint(multiPoint.Put()), S_OK);
        return multiPoint;
    }

    // Reads x, y, z triples and drops z, so point i comes from indices 3 * i and 3 * i + 1. Tests
    // that care about z call QueryPointsZ themselves.
    std::vector<DPoint> Points(IZNTMultiPoint* multiPoint)
    {
        ULONG count = 0;
        multiPoint->get_PointCount(&count);
        std::vector<double> xyz(3 * count);
        multiPoint->QueryPointsZ(xyz.data(), static_cast<LONG>(count));
        std::vector<DPoint> result;
        for (ULONG i = 0; i < count; ++i)
            result.push_back({xyz[3 * i], xyz[3 * i + 1]});
        return result;
    }

    std::vector<std::uint8_t> Saved(IZNTMultiPoint* multiPoint)
    {
        auto stream = NewStream();
        EXPECT_EQ(Kw::QueryAs<IPersistStream>(multiPoint)->Save(stream.Get(), TRUE), S_OK);
        return Bytes(stream.Get());
    }

    HRESULT Load(IZNTMultiPoint* multiPoint, const std::vector<std::uint8_t>& bytes)
    {
        auto stream = StreamOf(bytes);
        return Kw::QueryAs<IPersistStream>(multiPoint)->Load(stream.Get());
    }

    Kw::ComPtr<IZNTMultiPointEnum> Enumerate()
    {
        Kw::ComPtr<IZNTMultiPointEnum> cursor;
        EXPECT_EQ(points->CreateEnum(cursor.Put()), S_OK);
        return cursor;
    }

    // Adds three points on the x axis, called A, B and C below, whose x is 1, 2 and 3, so x alone
    // tells where a cursor stands. A failed ASSERT here leaves only this helper, not the calling
    // test.
    void Abc()
    {
        const DPoint abc[] = {{1, 0}, {2, 0}, {3, 0}};
        ASSERT_EQ(points->AddPoints(abc, 3), S_OK);
    }
};

} // namespace

TEST_F(MultiPointTest, StoredFormsByteForByte)
{
    ByteBuilder empty;
    // An 8-byte tag of kind 14, then a 52-byte header: its size (8), the point count (8), the
    // bounds (32) and the flags (4). The stored 52 leaves out the tag, which is why GetSizeMax
    // gives 60.
    empty.Tag(14).U64(52).U64(0).EmptyRect().U32(0);
    EXPECT_EQ(Saved(points.Get()), empty.Get());
    ULARGE_INTEGER size{};
    Kw::QueryAs<IPersistStream>(points.Get())->GetSizeMax(&size);
    EXPECT_EQ(size.QuadPart, 60u);

    const double xyz[] = {1, 2, 3, -4, 5, 6};
    ASSERT_EQ(points->AddPointsZ(xyz, 2), S_OK);
    ByteBuilder aware;
    // The points are (1, 2, 3) and (-4, 5, 6), so the bounds are -4, 2, 1, 5. Flag 1 says that z
    // is stored, which makes 24 bytes a point and 60 + 2 * 24 = 108 in all.
    aware.Tag(14).U64(52).U64(2).Rect({-4, 2, 1, 5}).U32(1);
    aware.F64(1).F64(2).F64(3).F64(-4).F64(5).F64(6);
    EXPECT_EQ(Saved(points.Get()), aware.Get());
    Kw::QueryAs<IPersistStream>(points.Get())->GetSizeMax(&size);
    EXPECT_EQ(size.QuadPart, 108u);

    // Z and M both stored (flags 3) come back on the points.
    ByteBuilder both;
    both.Tag(14).U64(52).U64(1).Rect({7, 8, 7, 8}).U32(3).F64(7).F64(8).F64(9).F64(10);
    auto loaded = NewMultiPoint();
    ASSERT_EQ(Load(loaded.Get(), both.Get()), S_OK);
    EXPECT_EQ(loaded->get_ZAware(nullptr), S_OK);
    EXPECT_EQ(loaded->get_MAware(nullptr), S_OK);
    Kw::ComPtr<IZNTMultiPointEnum> cursor;
    loaded->CreateEnum(cursor.Put());
    double z = 0, m = 0;
    // First was never called: a new cursor already stands on the first point.
    cursor->get_Z(&z);
    cursor->get_M(&m);
    EXPECT_EQ(z, 9.0);
    EXPECT_EQ(m, 10.0);
    EXPECT_EQ(Saved(loaded.Get()), both.Get());

    // The older form: kind 3, no flags, x and y only.
    ByteBuilder older;
    // This form has no header size either: the count follows the tag directly. Loading has to tell
    // the two forms apart by the kind in the tag.
    older.Tag(3).U64(1).Rect({5, 6, 5, 6}).F64(5).F64(6);
    auto old = NewMultiPoint();
    ASSERT_EQ(Load(old.Get(), older.Get()), S_OK);
    EXPECT_EQ(Points(old.Get()), (std::vector<DPoint>{{5, 6}}));
}

TEST_F(MultiPointTest, HostileStreamsLeaveItEmpty)
{
    // A count beyond what can be held gives E_OUTOFMEMORY. A count that could be held but that the
    // stream is too short for, 1000 points with a single double behind the header, is invalid
    // data.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        HRESULT expected;
    } cases[] = {
        {"first byte 0x30", ByteBuilder().U8(0x30).U8(0xFF).U8(0xFF).U8(0).U32(14).Get(), ZNT_E_INVALID_STREAM_DATA},
        {"header size 51", ByteBuilder().Tag(14).U64(51).U64(0).EmptyRect().U32(0).Get(), ZNT_E_INVALID_STREAM_DATA},
        {"2^40 points", ByteBuilder().Tag(14).U64(52).U64(1ull << 40).EmptyRect().U32(0).Get(), E_OUTOFMEMORY},
        {"more points than bytes", ByteBuilder().Tag(14).U64(52).U64(1000).EmptyRect().U32(0).F64(1).Get(),
            ZNT_E_INVALID_STREAM_DATA},
    };
    for (const auto& c : cases) {
        // Filled again before each load, so that finding it empty afterwards proves the failed
        // load cleared the old points.
        Abc();
        EXPECT_EQ(Load(points.Get(), c.bytes), c.expected) << c.name;
        EXPECT_EQ(points->IsEmpty(nullptr), S_OK) << c.name;
    }
    ByteBuilder good;
    good.Tag(14).U64(52).U64(2).Rect({0, 0, 1, 1}).U32(1).F64(0).F64(0).F64(0).F64(1).F64(1).F64(1);
    // Runs over each proper prefix of the 108-byte stream; the whole stream is left out because it
    // would load.
    for (std::size_t length = 0; length < good.Size(); ++length) {
        Abc();
        std::vector<std::uint8_t> cut(good.Get().begin(), good.Get().begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_TRUE(FAILED(Load(points.Get(), cut))) << length;
        EXPECT_EQ(points->IsEmpty(nullptr), S_OK) << length;
    }
}

TEST_F(MultiPointTest, QueriesFollowTheirFormulas)
{
    const DPoint triangle[] = {{0, 0}, {2, 0}, {2, 2}};
    points->AddPoints(triangle, 3);
    DPoint centroid;
    VARIANT_BOOL found = VARIANT_FALSE;
    EXPECT_EQ(points->QueryCentroid(VARIANT_FALSE, &centroid, &found), S_OK);
    // The plain mean of the points: x is (0 + 2 + 2) / 3 and y is (0 + 0 + 2) / 3.
    EXPECT_DOUBLE_EQ(centroid.x, 4.0 / 3);
    EXPECT_DOUBLE_EQ(centroid.y, 2.0 / 3);

    auto line = NewMultiPoint();
    const DPoint two[] = {{1, 0}, {2, 0}};
    line->AddPoints(two, 2);
    Kestrum::Transformation2D quarter;
    // A quarter turn takes (1, 0) to (0, 1) and (2, 0) to (0, 2). The cosine of the double nearest
    // to pi / 2 is about 6e-17 and not zero, so the exact comparisons below hold only if the
    // transformed x values come out as true zeros.
    quarter.SetRotation(std::numbers::pi / 2);
    DRect bounds;
    line->QueryTransformedBounds(&quarter, &bounds);
    EXPECT_EQ(bounds.xmin, 0.0);
    EXPECT_EQ(bounds.ymin, 1.0);
    EXPECT_EQ(bounds.xmax, 0.0);
    EXPECT_EQ(bounds.ymax, 2.0);

    EXPECT_EQ(points->AddMultiPoint(nullptr), S_OK);
    // Null is accepted when the count is 0. Such a call must not make the multipoint z-aware
    // either, as the next check shows, while adding real z points does.
    EXPECT_EQ(points->AddPointsZ(nullptr, 0), S_OK);
    EXPECT_EQ(points->get_ZAware(nullptr), S_FALSE);
    // The argument offers IClone but is a path, so Assign has to check what kind of object it was
    // given.
    EXPECT_EQ(Kw::QueryAs<IClone>(points.Get())->Assign(Kw::QueryAs<IClone>(engine.NewPath().Get()).Get()), E_FAIL);
}

TEST_F(MultiPointTest, ZValuesSurviveRepeatedAdditionsAndClones)
{
    const double first[] = {0, 0, 1, 1, 1, 2};
    const double second[] = {2, 2, 3};
    points->AddPointsZ(first, 2);
    // The second call makes the storage grow, and the z values of the first call must survive that
    // as well as the clone. They are read at indices 2, 5 and 8.
    points->AddPointsZ(second, 1);
    Kw::ComPtr<IZNTMultiPoint> clone;
    ASSERT_EQ(points->Clone(clone.Put()), S_OK);
    double xyz[9] = {};
    clone->QueryPointsZ(xyz, 3);
    EXPECT_EQ(xyz[2], 1.0);
    EXPECT_EQ(xyz[5], 2.0);
    EXPECT_EQ(xyz[8], 3.0);
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(Kw::QueryAs<IClone>(points.Get())->IsEqual(Kw::QueryAs<IClone>(clone.Get()).Get(), &equal), S_OK);
}

TEST_F(MultiPointTest, CursorWalksBothWays)
{
    auto cursor = Enumerate();
    DPoint p;
    VARIANT_BOOL valid = VARIANT_TRUE;
    EXPECT_EQ(cursor->First(&p, &valid), S_FALSE);
    EXPECT_EQ(cursor->Last(&p, &valid), S_FALSE);
    EXPECT_EQ(cursor->QueryPoint(&p), E_FAIL);
    double m = 0;
    EXPECT_EQ(cursor->get_M(&m), E_FAIL);
    // A failed get_M still writes a NaN to the result. It is compared by its bits because a NaN is
    // never equal to anything, itself included.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(m), 0x7FF8000000000001ull);
    EXPECT_EQ(cursor->Remove(), E_FAIL);

    Abc();
    cursor = Enumerate();
    EXPECT_EQ(cursor->First(&p, &valid), S_OK);
    EXPECT_EQ(p.x, 1.0);
    cursor->Next(&p, &valid);
    cursor->Next(&p, &valid);
    EXPECT_EQ(p.x, 3.0);
    // The end is a position of its own, one past C. Next moves there and answers S_FALSE, and
    // Previous then returns to C and not to B.
    EXPECT_EQ(cursor->Next(&p, &valid), S_FALSE);
    EXPECT_EQ(cursor->QueryPoint(&p), E_FAIL); // the end reads nothing
    EXPECT_EQ(cursor->Previous(&p, &valid), S_OK);
    EXPECT_EQ(p.x, 3.0);

    // Skip from A, and back from C.
    const struct
    {
        // Skip stops at the first or last point when the distance is too long and answers S_FALSE.
        // From A, 5 steps end on C and not at the end position; from C, -5 ends on A with S_FALSE,
        // while -2 reaches A exactly and gives S_OK.
        double from;
        LONG n;
        HRESULT expected;
        double at;
    } skips[] = {{1, 5, S_FALSE, 3}, {3, -1, S_OK, 2}, {3, -5, S_FALSE, 1}, {3, -2, S_OK, 1}};
    for (const auto s : skips) {
        cursor->First(&p, &valid);
        while (p.x != s.from)
            cursor->Next(&p, &valid);
        EXPECT_EQ(cursor->Skip(s.n, &valid), s.expected) << s.from << " " << s.n;
        cursor->QueryPoint(&p);
        EXPECT_EQ(p.x, s.at) << s.from << " " << s.n;
    }
}

TEST_F(MultiPointTest, CursorInsertsAndRemovesAtItself)
{
    Abc();
    auto cursor = Enumerate();
    DPoint p;
    VARIANT_BOOL valid = VARIANT_FALSE;
    cursor->First(&p, &valid);
    cursor->Next(&p, &valid); // on B
    const DPoint inserted{9, 9};
    // The cursor moves onto the inserted point. Removing that point puts the cursor on the one
    // that followed it, which is B again.
    ASSERT_EQ(cursor->InsertBefore(&inserted), S_OK);
    EXPECT_EQ(Points(points.Get()), (std::vector<DPoint>{{1, 0}, {9, 9}, {2, 0}, {3, 0}}));
    cursor->QueryPoint(&p);
    EXPECT_EQ(p, inserted);
    ASSERT_EQ(cursor->Remove(), S_OK);
    cursor->QueryPoint(&p);
    EXPECT_EQ(p.x, 2.0);

    cursor->First(&p, &valid);
    const DPoint after{8, 8};
    cursor->InsertAfter(&after);
    EXPECT_EQ(Points(points.Get()), (std::vector<DPoint>{{1, 0}, {8, 8}, {2, 0}, {3, 0}}));

    // At the end InsertAfter appends.
    cursor->Last(&p, &valid);
    // Steps off the last point to the end, where there is no current point to insert after.
    cursor->Next(&p, &valid);
    const DPoint last{7, 7};
    cursor->InsertAfter(&last);
    EXPECT_EQ(Points(points.Get()).back(), last);
    cursor->Remove();
    // At the end there is no point to remove.
    EXPECT_EQ(cursor->Remove(), E_FAIL);
}

TEST_F(MultiPointTest, TenCursorsLiveInTheStaticArea)
{
    const std::uint32_t before = ZNT::MultiPointEnumeratorsInStaticArea();
    std::vector<Kw::ComPtr<IZNTMultiPointEnum>> cursors;
    for (int i = 0; i < 11; ++i)
        cursors.push_back(Enumerate());
    // The area has room for ten. The eleventh cursor is still created, since Enumerate checks for
    // S_OK, but it isn't counted here.
    EXPECT_EQ(ZNT::MultiPointEnumeratorsInStaticArea(), 10u);
    cursors.clear();
    // Releasing the cursors must give their places back; otherwise later tests would find the area
    // partly used.
    EXPECT_EQ(ZNT::MultiPointEnumeratorsInStaticArea(), before);
}
