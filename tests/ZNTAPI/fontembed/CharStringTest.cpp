#include <fontembed/OutlineWalker.h>
#include <fontembed/T1CharString.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kestrum::DPoint;

Bytes Of(std::span<const std::uint8_t> bytes)
{
    return {bytes.begin(), bytes.end()};
}

// The Type 1 charstring decryption, written from the format's definition.
Bytes Decrypt(std::span<const std::uint8_t> cipher)
{
    std::uint16_t r = 4330;
    Bytes plain;
    for (const std::uint8_t c : cipher) {
        plain.push_back(static_cast<std::uint8_t>(c ^ (r >> 8)));
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
    }
    return plain;
}

// A hand-made outline in font units (the engine's 26.6 points are made here).
struct Outline
{
    std::vector<std::int32_t> points;
    std::vector<std::uint8_t> tags;
    std::vector<std::int16_t> ends;
    std::uint8_t flags = 0;

    void Contour(std::initializer_list<std::tuple<double, double, int>> contour)
    {
        for (const auto& [x, y, tag] : contour) {
            points.push_back(static_cast<std::int32_t>(x * 64));
            points.push_back(static_cast<std::int32_t>(y * 64));
            tags.push_back(static_cast<std::uint8_t>(tag));
        }
        ends.push_back(static_cast<std::int16_t>(tags.size() - 1));
    }
    GlyphGeometry Geometry() const
    {
        return {static_cast<std::int16_t>(ends.size()), static_cast<std::int16_t>(tags.size()), points.data(),
            tags.data(), ends.data(), flags};
    }
};

constexpr int kOn = 1, kQuad = 0, kCubic = 2;

// The walk as text: "M x,y", "L x,y", "C x,y x,y x,y", "Z".
class TextSink final : public ZntEmbed::OutlineWalkerSink
{
public:
    std::string text;
    HRESULT MoveTo(DPoint p) override { return Put("M", {p}); }
    HRESULT LineTo(DPoint p) override { return Put("L", {p}); }
    HRESULT CurveTo(DPoint c1, DPoint c2, DPoint e) override { return Put("C", {c1, c2, e}); }
    HRESULT ClosePath() override
    {
        text += "Z ";
        return S_OK;
    }

private:
    HRESULT Put(const char* op, std::initializer_list<DPoint> points)
    {
        text += op;
        for (const DPoint p : points) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, " %g,%g", p.x, p.y);
            text += buffer;
        }
        text += ' ';
        return S_OK;
    }
};

std::string Walk(const Outline& outline, double scale = 1.0)
{
    TextSink sink;
    EXPECT_EQ(ZntEmbed::WalkOutline(outline.Geometry(), scale, sink), S_OK);
    return sink.text;
}

TEST(CharString, NumbersTakeTheShortestForm)
{
    const struct
    {
        double value;
        Bytes bytes;
    } cases[] = {
        {0, {139}},
        {107, {246}},
        {-107, {32}},
        {108, {247, 0}},
        {1131, {250, 255}},
        {-108, {251, 0}},
        {-1131, {254, 255}},
        {1132, {255, 0, 0, 4, 108}},
        {-1132, {255, 0xFF, 0xFF, 0xFB, 0x94}},
        {2.5, {141}}, // ties go to even
        {3.5, {143}},
    };
    for (const auto& c : cases) {
        ZntEmbed::CharString plain(nullptr);
        ASSERT_EQ(plain.EncodeNumber(c.value), S_OK);
        EXPECT_EQ(Of(plain.Bytes()), c.bytes) << c.value;
    }
    ZntEmbed::CharString plain(nullptr);
    EXPECT_EQ(plain.EncodeNumber(4e9), E_INVALIDARG);
    EXPECT_EQ(plain.EncodeNumber(std::nan("")), E_INVALIDARG);
    EXPECT_TRUE(plain.Bytes().empty());
}

TEST(CharString, OperatorsByName)
{
    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"callothersubr", {12, 16}},
        {"pop", {12, 17}},
        {"setcurrentpoint", {12, 33}},
        {"callsubr", {10}},
        {"closepath", {9}},
        {"hsbw", {13}},
        {"vstem3", {12, 1}},
        {"seac", {12, 6}},
        {"vmoveto", {4}},
        {"dotsection", {12, 0}},
    };
    for (const auto& c : cases) {
        ZntEmbed::CharString plain(nullptr);
        ASSERT_EQ(plain.EncodeOperator(c.name), S_OK) << c.name;
        EXPECT_EQ(Of(plain.Bytes()), c.bytes) << c.name;
    }
    ZntEmbed::CharString plain(nullptr);
    EXPECT_EQ(plain.EncodeOperator("flex"), E_FAIL);
    EXPECT_EQ(plain.EncodeOperator(""), E_FAIL);
    EXPECT_EQ(plain.EncodeOperator("vstem4"), E_FAIL);
}

TEST(CharString, LinesAndCurvesTakeTheShortForms)
{
    const auto ops = [](auto&& build) {
        ZntEmbed::CharString plain(nullptr);
        EXPECT_EQ(build(plain), S_OK);
        return Of(plain.Bytes());
    };
    EXPECT_EQ(ops([](auto& c) { return c.LineBy({0, 5}); }), (Bytes{144, 7}));
    EXPECT_EQ(ops([](auto& c) { return c.LineBy({3, 0}); }), (Bytes{142, 6}));
    EXPECT_EQ(ops([](auto& c) { return c.LineBy({0.4, 0}); }), (Bytes{139, 6}));
    EXPECT_EQ(ops([](auto& c) { return c.LineBy({1, 2}); }), (Bytes{140, 141, 5}));
    EXPECT_EQ(ops([](auto& c) { return c.MoveBy({0, -1}); }), (Bytes{138, 4}));
    EXPECT_EQ(ops([](auto& c) { return c.MoveBy({1, 2}); }), (Bytes{140, 141, 21}));
    // Flat curves are lines of the summed deltas.
    EXPECT_EQ(ops([](auto& c) { return c.CurveBy({0, 1}, {0, 2}, {0, 3}); }), (Bytes{145, 7}));
    EXPECT_EQ(ops([](auto& c) { return c.CurveBy({1, 0}, {2, 0}, {3, 0}); }), (Bytes{145, 6}));
    EXPECT_EQ(ops([](auto& c) { return c.CurveBy({0, 1}, {2, 3}, {4, 0}); }), (Bytes{140, 141, 142, 143, 30}));
    EXPECT_EQ(ops([](auto& c) { return c.CurveBy({1, 0}, {2, 3}, {0, 4}); }), (Bytes{140, 141, 142, 143, 31}));
    EXPECT_EQ(ops([](auto& c) { return c.CurveBy({1, 2}, {3, 4}, {5, 6}); }), (Bytes{140, 141, 142, 143, 144, 145, 8}));
}

TEST(CharString, EncryptionStartsEveryCharstringAfresh)
{
    ZntEmbed::CharString charString(nullptr);
    ASSERT_EQ(charString.Encrypt(), S_OK);
    ASSERT_EQ(charString.EncodeNumber(0), S_OK);
    ASSERT_EQ(charString.EncodeOperator("endchar"), S_OK);
    ASSERT_EQ(charString.Bytes().size(), 6u);
    EXPECT_EQ(charString.Bytes()[0], 16); // (4330 >> 8) XOR 0
    EXPECT_EQ(Decrypt(charString.Bytes()), (Bytes{0, 0, 0, 0, 139, 14}));

    // A long charstring takes the key through all its values; the products of the key
    // arithmetic pass the range of int (the fuzzer found that once).
    ZntEmbed::CharString longer(nullptr);
    ASSERT_EQ(longer.Encrypt(), S_OK);
    Bytes plain = {0, 0, 0, 0};
    for (int i = 0; i < 4096; ++i) {
        const double value = (i * 7919) % 2000 - 1000;
        ASSERT_EQ(longer.EncodeNumber(value), S_OK);
        const Bytes one = [&] {
            ZntEmbed::CharString alone(nullptr);
            EXPECT_EQ(alone.EncodeNumber(value), S_OK);
            return Of(alone.Bytes());
        }();
        plain.insert(plain.end(), one.begin(), one.end());
    }
    EXPECT_EQ(Decrypt(longer.Bytes()), plain);
}

// Walked backwards, a TrueType square still starts at its first point; every
// contour ends with a segment back to its start.
TEST(OutlineWalker, QuadraticContoursRunBackwards)
{
    Outline square;
    square.Contour({{0, 0, kOn}, {0, 700, kOn}, {500, 700, kOn}, {500, 0, kOn}});
    EXPECT_EQ(Walk(square), "M 0,0 L 500,0 L 500,700 L 0,700 L 0,0 Z ");

    // One quadratic control between two on-curve points: the cubic controls lie two
    // thirds of the way from each end to the control, and swap with the direction.
    Outline hump;
    hump.Contour({{0, 0, kOn}, {300, 300, kQuad}, {600, 0, kOn}});
    EXPECT_EQ(Walk(hump), "M 0,0 L 600,0 C 400,200 200,200 0,0 Z ");
}

TEST(OutlineWalker, ContoursStartOnTheCurve)
{
    // The first point is a control: the walk starts at the first on-curve point.
    Outline late;
    late.Contour({{300, 300, kQuad}, {600, 0, kOn}, {0, 0, kOn}});
    EXPECT_EQ(Walk(late), "M 600,0 C 400,200 200,200 0,0 L 600,0 Z ");

    // Only controls: the walk starts between the last and the first.
    Outline ring;
    ring.Contour({{0, 100, kQuad}, {100, 100, kQuad}, {100, 0, kQuad}, {0, 0, kQuad}});
    const std::string walked = Walk(ring);
    EXPECT_TRUE(walked.starts_with("M 0,50 C ")) << walked;
    EXPECT_TRUE(walked.ends_with(" 0,50 Z ")) << walked;
}

TEST(OutlineWalker, CubicContoursRunForwards)
{
    Outline cubic;
    cubic.flags = GlyphGeometry::kReverseFill;
    cubic.Contour({{0, 0, kOn}, {0, 100, kCubic}, {100, 100, kCubic}, {100, 0, kOn}});
    EXPECT_EQ(Walk(cubic), "M 0,0 C 0,100 100,100 100,0 L 0,0 Z ");
    // Controls at the end curve back to the start; scale applies to every point.
    Outline back;
    back.flags = GlyphGeometry::kReverseFill;
    back.Contour({{0, 0, kOn}, {100, 0, kOn}, {100, 100, kCubic}, {0, 100, kCubic}});
    EXPECT_EQ(Walk(back, 2.0), "M 0,0 L 200,0 C 200,200 0,200 0,0 Z ");
}

TEST(OutlineWalker, LonePointsDrawNothingAndBadOutlinesFail)
{
    Outline points;
    points.Contour({{5, 5, kOn}});
    points.Contour({{7, 7, kQuad}});
    points.Contour({{0, 0, kOn}, {10, 0, kOn}, {10, 10, kOn}});
    EXPECT_EQ(Walk(points), "M 0,0 L 10,10 L 10,0 L 0,0 Z ");

    Outline lone;
    lone.flags = GlyphGeometry::kReverseFill;
    lone.Contour({{0, 0, kOn}, {50, 50, kCubic}, {100, 0, kOn}});
    TextSink sink;
    EXPECT_EQ(ZntEmbed::WalkOutline(lone.Geometry(), 1.0, sink), E_FAIL);

    GlyphGeometry wrongEnd = points.Geometry();
    const std::int16_t ends[] = {0, 1, 9};
    wrongEnd.contourEnds = ends;
    EXPECT_EQ(ZntEmbed::WalkOutline(wrongEnd, 1.0, sink), E_FAIL);
}

// Outlines of every shape the tags allow, and contour ends out of order or beyond
// the points: the walk answers S_OK or E_FAIL, reads nothing outside the arrays
// (the sanitizer run watches), and every figure it opens it closes.
TEST(OutlineWalker, AnyOutlineIsWalkedOrRefused)
{
    class CountingSink final : public ZntEmbed::OutlineWalkerSink
    {
    public:
        int opened = 0, closed = 0;
        HRESULT MoveTo(DPoint) override { return ++opened, S_OK; }
        HRESULT LineTo(DPoint) override { return S_OK; }
        HRESULT CurveTo(DPoint, DPoint, DPoint) override { return S_OK; }
        HRESULT ClosePath() override { return ++closed, S_OK; }
    };
    std::uint32_t seed = 12345;
    const auto next = [&](std::uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    int walked = 0;
    for (int round = 0; round < 3000; ++round) {
        const int points = 1 + int(next(12));
        std::vector<std::int32_t> coordinates(2 * points);
        std::vector<std::uint8_t> tags(points);
        for (int i = 0; i < points; ++i) {
            coordinates[2 * i] = std::int32_t(next(64000)) - 32000;
            coordinates[2 * i + 1] = std::int32_t(next(64000)) - 32000;
            tags[i] = std::uint8_t(next(3) == 0 ? 0 : next(3)); // on, quadratic or cubic control
        }
        std::vector<std::int16_t> ends;
        for (int end = int(next(3)); end < points + 1; end += 1 + int(next(4)))
            ends.push_back(std::int16_t(round % 7 == 0 ? next(points + 2) : std::min(end, points - 1)));
        const GlyphGeometry outline{std::int16_t(ends.size()), std::int16_t(points), coordinates.data(), tags.data(),
            ends.data(), std::uint8_t(next(2) ? GlyphGeometry::kReverseFill : 0)};
        CountingSink sink;
        const HRESULT hr = ZntEmbed::WalkOutline(outline, 1.0, sink);
        ASSERT_TRUE(hr == S_OK || hr == E_FAIL) << hr;
        if (hr == S_OK) {
            ++walked;
            EXPECT_EQ(sink.opened, sink.closed);
        }
        ZntEmbed::CharString charString(nullptr);
        const HRESULT encoded = charString.AppendOutline(outline, 1000.0 / 2048, {0, 0}, true);
        EXPECT_EQ(encoded, hr);
    }
    EXPECT_GT(walked, 300) << "the rounds hold enough well-formed outlines";
}

// Rounded absolutely, steps of 0.4 never drift: after n steps the pen is at the
// rounded true position.
TEST(OutlineWalker, RoundedPenDoesNotDrift)
{
    ZntEmbed::RoundedPen pen({0.3, 0});
    double x = 0.3, sum = 0;
    for (int i = 0; i < 50; ++i) {
        x += 0.4;
        sum += pen.Step({x, -x}).x;
        EXPECT_EQ(pen.Current().x, std::nearbyint(x));
        EXPECT_EQ(pen.Current().y, std::nearbyint(-x));
    }
    EXPECT_EQ(sum, std::nearbyint(x));
}

// A charstring of an outline: rounded absolute points from the start given, and
// lines that round to nothing are left out.
TEST(CharString, OutlinesAreWrittenFromRoundedAbsolutePoints)
{
    Outline drift;
    drift.Contour({{0.4, 0, kOn}, {0.8, 0, kOn}, {1.2, 0, kOn}, {1.6, 10, kOn}});
    ZntEmbed::CharString plain(nullptr);
    ASSERT_EQ(plain.AppendOutline(drift.Geometry(), 1.0, {0, 0}, true), S_OK);
    // Backwards: 0,0 -> 2,10 -> 1,0 -> (1,0 dropped) -> 0,0, close.
    EXPECT_EQ(Of(plain.Bytes()), (Bytes{139, 4, 141, 149, 5, 138, 129, 5, 138, 6, 9}));
}

TEST(CharString, SeacIsFoundPastNumbersOfEveryLength)
{
    const struct
    {
        Bytes plain;
        bool seac;
    } cases[] = {
        {{139, 139, 13, 14}, false},
        {{139, 139, 13, 139, 139, 139, 144, 145, 12, 6}, true},
        {{255, 12, 6, 0, 0, 14}, false}, // inside a five-byte number
        {{247, 12, 14}, false}, // inside a two-byte number
        {{12, 7, 12, 6}, true},
        {{12}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZntEmbed::UsesSeac(c.plain), c.seac) << ::testing::PrintToString(c.plain);

    // Through subroutines called by number: 5 holds the seac, 6 calls 5, 7 calls
    // itself (the walk gives up after ten calls), 944 and 1200 are reached by two- and
    // five-byte numbers.
    const std::map<std::uint32_t, Bytes> subroutines = {{5, {139, 139, 139, 204, 180, 12, 6}}, {6, {144, 10, 11}},
        {7, {146, 10, 11}}, {944, {145, 10, 11}}, {1200, {144, 10, 11}}};
    const ZntEmbed::SubroutineLookup lookup = [&](std::uint32_t index) {
        const auto at = subroutines.find(index);
        return at == subroutines.end() ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(at->second);
    };
    const struct
    {
        Bytes plain;
        bool seac;
    } calls[] = {
        {{139, 139, 13, 144, 10}, true}, {{139, 139, 13, 145, 10}, true}, // 6, then 5
        {{139, 139, 13, 146, 10, 14}, false}, {{139, 139, 13, 250, 0x44, 10}, true}, // 944
        {{139, 139, 13, 255, 0, 0, 4, 176, 10}, true}, // 1200
        {{139, 139, 13, 10}, false}, // no number before the call
        {{139, 139, 13, 138, 10}, false}, // -1
    };
    for (const auto& c : calls)
        EXPECT_EQ(ZntEmbed::UsesSeac(c.plain, lookup), c.seac) << ::testing::PrintToString(c.plain);
    EXPECT_FALSE(ZntEmbed::UsesSeac(calls[0].plain)) << "without a lookup only the charstring counts";
}

} // namespace
} // namespace test
