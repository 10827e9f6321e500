/*
 * Checks multipaths as ordered collections of paths: insertion by index, z and m awareness, moves
 * between collections, the dirty state and the stored bytes. Each test starts from a fixture with
 * its own engine and one empty multipath, and makes further ones from the same engine when it
 * needs a source or a target. Saving and loading run over in-memory streams turned into byte
 * vectors, so a test can compare a stream with one built by hand, cut it short or change a single
 * byte. Many calls pass null for the optional result and read the answer from the HRESULT, S_OK
 * for yes and S_FALSE for no.
 */
#include "GeometryTestSupport.h"
#include "MemoryStream.h"

using namespace GeometryTest;

namespace {

constexpr ULONG M = ELEMENT_MOVETO;
constexpr ULONG L = ELEMENT_LINETO;

class MultiPathTest : public ::testing::Test
{
protected:
    TestEngine engine;
    // Must stay below engine: members are initialized in declaration order, and this initializer
    // calls NewMultiPath, which uses the engine.
    Kw::ComPtr<IZNTMultiPath> paths = NewMultiPath();

    Kw::ComPtr<IZNTMultiPath> NewMultiPath()
    {
        Kw::ComPtr<IZNTMultiPath> multiPath;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so don't
        // compile in a function that returns one.
        EXPECT_EQ(engine.CreateMultiPath(multiPath.Put()), S_OK);
        return multiPath;
    }

    // A vertical line from (x, 0) to (x, 1); a different x for each line lets a test tell members
    // apart by their coordinates.
    Kw::ComPtr<IZNTPath> Line(double x)
    {
        auto path = engine.NewPath();
        path->MoveToXY(x, 0);
        path->LineToXY(x, 1);
        return path;
    }

    Kw::ComPtr<IZNTPath> Member(IZNTMultiPath* multiPath, LONG index)
    {
        Kw::ComPtr<IZNTPath> path;
        EXPECT_EQ(multiPath->get_Path(index, path.Put()), S_OK);
        return path;
    }

    // Saving is also how tests clear the dirty state, so some callers ignore the returned bytes
    // and want only that effect.
    std::vector<std::uint8_t> Saved(IZNTMultiPath* multiPath, BOOL clearDirty = TRUE)
    {
        auto stream = NewStream();
        EXPECT_EQ(Kw::QueryAs<IPersistStream>(multiPath)->Save(stream.Get(), clearDirty), S_OK);
        return Bytes(stream.Get());
    }

    HRESULT Load(IZNTMultiPath* multiPath, const std::vector<std::uint8_t>& bytes)
    {
        auto stream = StreamOf(bytes);
        return Kw::QueryAs<IPersistStream>(multiPath)->Load(stream.Get());
    }
};

} // namespace

TEST_F(MultiPathTest, EmptyMultipath)
{
    EXPECT_EQ(paths->IsEmpty(nullptr), S_OK);
    DRect bounds{1, 1, 1, 1};
    paths->QueryBounds(&bounds);
    EXPECT_TRUE(bounds.IsEmpty());
    // With no members there is no mutable one, so the answer is yes.
    EXPECT_EQ(paths->AreAllPathsImmutable(), S_OK);
    ByteBuilder expected;
    // The header is 8 bytes for its own size, 8 for the path count and 32 for the four bounds, 48
    // in total. An empty multipath stores nothing after it.
    expected.U64(48).U64(0).EmptyRect();
    EXPECT_EQ(Saved(paths.Get()), expected.Get());
    ULARGE_INTEGER size{};
    Kw::QueryAs<IPersistStream>(paths.Get())->GetSizeMax(&size);
    EXPECT_EQ(size.QuadPart, 48u);
}

TEST_F(MultiPathTest, InsertionIndices)
{
    auto a = Line(1), b = Line(2), c = Line(3);
    // -1 appends, 0 puts b in front of a, and 2 equals the current count and so appends too. The
    // order becomes b, a, c.
    ASSERT_EQ(paths->InsertPath(-1, a.Get()), S_OK);
    ASSERT_EQ(paths->InsertPath(0, b.Get()), S_OK);
    ASSERT_EQ(paths->InsertPath(2, c.Get()), S_OK);
    EXPECT_EQ(Member(paths.Get(), 0).Get(), b.Get());
    EXPECT_EQ(Member(paths.Get(), 1).Get(), a.Get());
    EXPECT_EQ(Member(paths.Get(), 2).Get(), c.Get());
    EXPECT_EQ(paths->InsertPath(4, a.Get()), ZNT_E_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(paths->InsertPath(-2, a.Get()), ZNT_E_VALUE_OUT_OF_RANGE);
    // A marker that is compared but never dereferenced: it proves that a refused get_Path leaves
    // the caller's pointer as it was.
    IZNTPath* untouched = reinterpret_cast<IZNTPath*>(0x10);
    EXPECT_EQ(paths->get_Path(-1, &untouched), ZNT_E_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(paths->get_Path(3, &untouched), ZNT_E_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(untouched, reinterpret_cast<IZNTPath*>(0x10));
    // With three members the last valid index is 2, so removal starting at 3 is refused.
    EXPECT_EQ(paths->RemovePaths(3, 1), ZNT_E_VALUE_OUT_OF_RANGE);

    // A path of another engine is refused by reference and copied by AddPath.
    TestEngine elsewhere;
    elsewhere.PretendOtherThread();
    auto foreign = elsewhere.NewPath();
    foreign->LineToXY(5, 5);
    EXPECT_EQ(paths->InsertPath(0, foreign.Get()), ZNT_E_ENGINE_MISMATCH);
    EXPECT_EQ(paths->AddPath(-1, foreign.Get()), S_OK);
    EXPECT_NE(Member(paths.Get(), 3).Get(), foreign.Get());
    ULONG count = 0;
    paths->get_PathCount(&count);
    // Three members and the one copy make 4, so the refused insertions above added nothing.
    EXPECT_EQ(count, 4u);
}

TEST_F(MultiPathTest, MembersTakeTheMultipathsAwareness)
{
    auto aware = Line(1);
    aware->AddZs();
    // InsertPath keeps the caller's own object and not a copy, so fitting the member to the
    // multipath, which has no z values, strips z awareness from the path the caller still holds.
    ASSERT_EQ(paths->InsertPath(0, aware.Get()), S_OK);
    EXPECT_EQ(aware->get_ZAware(nullptr), S_FALSE); // the caller's path changed

    auto zPaths = NewMultiPath();
    zPaths->AddZs();
    auto plain = engine.NewPath();
    plain->MoveToXYZ(0, 0, 0);
    plain->LineToXY(1, 1);
    ASSERT_EQ(zPaths->InsertPathCopy(0, plain.Get()), S_OK);
    auto member = Member(zPaths.Get(), 0);
    EXPECT_EQ(member->get_ZAware(nullptr), S_OK);
    // Sets the z of the path's last point. The member is the multipath's own object, so the clone
    // and the saves below see the 4.
    member->put_CurrentZ(4);

    // Z survives cloning and a round trip into an aware multipath.
    Kw::ComPtr<IZNTMultiPath> clone;
    ASSERT_EQ(zPaths->Clone(clone.Put()), S_OK);
    double xyz[6];
    ULONG types[2];
    Member(clone.Get(), 0)->QueryElementsZ(xyz, types, 2);
    // Points come as x, y, z triples, so the z of point 1 is at 3 * 1 + 2 = 5.
    EXPECT_EQ(xyz[5], 4.0);
    auto loaded = NewMultiPath();
    loaded->AddZs();
    ASSERT_EQ(Load(loaded.Get(), Saved(zPaths.Get())), S_OK);
    Member(loaded.Get(), 0)->QueryElementsZ(xyz, types, 2);
    EXPECT_EQ(xyz[5], 4.0);
    auto flat = NewMultiPath();
    // The receiving multipath decides: the stream holds z-aware paths, but flat never called
    // AddZs, so its member comes out without z.
    ASSERT_EQ(Load(flat.Get(), Saved(zPaths.Get())), S_OK);
    EXPECT_EQ(Member(flat.Get(), 0)->get_ZAware(nullptr), S_FALSE);
}

TEST_F(MultiPathTest, CopiesIntoItselfAndFailedCopiesChangeNothingElse)
{
    paths->InsertPath(-1, Line(1).Get());
    paths->InsertPath(-1, Line(2).Get());
    // The source is also the target, so the copy has to stop at the two members present at the
    // start. The list becomes 1, 2, 1, 2, and index 3 is a copy of the second line.
    ASSERT_EQ(paths->InsertMultiPathCopy(-1, paths.Get()), S_OK);
    ULONG count = 0;
    paths->get_PathCount(&count);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(Elements(Member(paths.Get(), 3).Get()), (std::vector<Element>{{2, 0, M}, {2, 1, L}}));
    // Moving a multipath into itself succeeds and must neither drop nor double its members; the
    // count below stays at 4.
    EXPECT_EQ(paths->MoveMultiPathToEnd(paths.Get()), S_OK);
    Kw::ComPtr<IClone> clone = Kw::QueryAs<IClone>(paths.Get());
    EXPECT_EQ(clone->Assign(clone.Get()), S_OK);
    paths->get_PathCount(&count);
    EXPECT_EQ(count, 4u);

    auto empty = NewMultiPath();
    EXPECT_EQ(paths->InsertMultiPathCopy(-1, empty.Get()), S_OK);
    // A null source is an error here, while MoveMultiPathToEnd accepts null as nothing to move.
    EXPECT_EQ(paths->InsertMultiPathCopy(0, nullptr), E_POINTER);
}

TEST_F(MultiPathTest, MovingMembersMarksBothSides)
{
    auto source = NewMultiPath();
    source->InsertPath(-1, Line(1).Get());
    auto member = Line(2);
    member->AddMs();
    source->InsertPath(-1, member.Get());
    // Saved with clearDirty before the move. Afterwards the source has no member left whose
    // mutability could make it dirty, which is what gives the last check its meaning.
    Saved(source.Get());
    EXPECT_EQ(paths->MoveMultiPathToEnd(nullptr), S_OK);
    ASSERT_EQ(paths->MoveMultiPathToEnd(source.Get()), S_OK);
    ULONG count = 0;
    source->get_PathCount(&count);
    EXPECT_EQ(count, 0u);
    paths->get_PathCount(&count);
    EXPECT_EQ(count, 2u);
    // The emptied source must not pass for the content a recording cached.
    EXPECT_EQ(Kw::QueryAs<IPersistStream>(source.Get())->IsDirty(), S_OK);
}

TEST_F(MultiPathTest, DirtyUntilAllImmutableAndSaved)
{
    auto a = Line(1);
    paths->InsertPath(-1, a.Get());
    auto persist = Kw::QueryAs<IPersistStream>(paths.Get());
    EXPECT_EQ(persist->IsDirty(), S_OK);
    // The multipath counts as clean only when its members are immutable and a complete save has
    // followed, so both steps are needed.
    a->put_Immutable(VARIANT_TRUE);
    Saved(paths.Get());
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    // Removing zero paths changes nothing and must not mark the multipath dirty.
    EXPECT_EQ(paths->RemovePaths(0, 0), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    // Only the member is touched, yet the multipath turns dirty at once: its answer depends on the
    // present state of its members as well as on its own changes.
    a->put_Immutable(VARIANT_FALSE);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    a->put_Immutable(VARIANT_TRUE);
    Saved(paths.Get());

    // A Save that fails part-way cleans nothing.
    paths->InsertPath(-1, a.Get());
    auto full = Kw::MakeObject<test::MemoryStream>();
    // The 48-byte header and the 8-byte member tag fit, then the limit falls inside the first
    // member's own 61-byte header.
    full->LimitTo(100);
    EXPECT_EQ(persist->Save(full.Get(), TRUE), STG_E_MEDIUMFULL);
    EXPECT_EQ(persist->IsDirty(), S_OK);
}

TEST_F(MultiPathTest, StoredFormWithAnAbsentMember)
{
    auto line = Line(1);
    paths->InsertPath(-1, line.Get());
    // The member record is the tag and the path's own stream.
    auto stream = NewStream();
    Kw::QueryAs<IPersistStream>(line.Get())->Save(stream.Get(), FALSE);
    const auto member = Bytes(stream.Get());
    ByteBuilder expected;
    expected.U64(48).U64(2).Rect({1, 0, 1, 1}).Tag(1);
    auto bytes = expected.Get();
    bytes.insert(bytes.end(), member.begin(), member.end());
    ByteBuilder absent;
    // An absent member is a tag of kind 5 and a 64-bit 8, with no path stream behind it. It loads
    // as an empty path, yet saving must give the same record back and not a stored empty path.
    absent.Tag(5).U64(8);
    bytes.insert(bytes.end(), absent.Get().begin(), absent.Get().end());
    bytes[8] = 2;

    auto loaded = NewMultiPath();
    ASSERT_EQ(Load(loaded.Get(), bytes), S_OK);
    ULONG count = 0;
    loaded->get_PathCount(&count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Member(loaded.Get(), 1)->IsEmpty(nullptr), S_OK);
    EXPECT_EQ(Saved(loaded.Get()), bytes);

    auto other = NewMultiPath();
    auto wrong = bytes;
    wrong[48 + 4] = 3; // the member tag's kind
    EXPECT_EQ(Load(other.Get(), wrong), ZNT_E_INVALID_STREAM_DATA);
    other->get_PathCount(&count);
    EXPECT_EQ(count, 0u);
    // Cuts the stream at each length from 0 to one byte short of whole. The same target is used
    // throughout, so a member left over from one failed load would show in the count.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_TRUE(FAILED(Load(other.Get(), cut))) << length;
        other->get_PathCount(&count);
        EXPECT_EQ(count, 0u) << length;
    }
    ByteBuilder huge;
    // The count is 2^31, one more than a signed 32-bit index can hold, and is refused as too large
    // although no member record follows.
    huge.U64(48).U64(0x80000000ull).EmptyRect();
    EXPECT_EQ(Load(other.Get(), huge.Get()), E_OUTOFMEMORY);
}

TEST_F(MultiPathTest, EqualityIgnoresMAwareness)
{
    // Both sides hold separate copies of the same line, so the result rests on content and
    // awareness and not on shared path objects. A difference in m awareness is ignored; one in z
    // awareness makes them unequal.
    paths->InsertPathCopy(-1, Line(1).Get());
    auto other = NewMultiPath();
    other->AddMs();
    other->InsertPathCopy(-1, Line(1).Get());
    auto mine = Kw::QueryAs<IClone>(paths.Get());
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(mine->IsEqual(Kw::QueryAs<IClone>(other.Get()).Get(), &equal), S_OK);
    other->AddZs();
    EXPECT_EQ(mine->IsEqual(Kw::QueryAs<IClone>(other.Get()).Get(), &equal), S_FALSE);
    EXPECT_EQ(mine->IsIdentical(mine.Get(), &equal), S_OK);
}
