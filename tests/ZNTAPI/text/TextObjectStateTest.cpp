// The life of a canvas's text object through the canvas interface: creation from
// formatted text, drawing, drawers calling back, the stack and the refusals that keep
// a drawn object intact.
#include "TextDrawFixture.h"

#include <ZNTText.h>

#include <functional>

using namespace TextDrawTest;
using RasterTest::RasterFixture;

namespace {

// A drawer that runs a test's body for every glyph run.
class ScriptedDrawer final : public Kw::ComObject<ScriptedDrawer, IZNTTextDraw>
{
public:
    // Left empty, Draw answers S_OK and paints nothing. The tests assign lambdas that capture
    // their locals by reference, so those locals must live until the last draw of the text.
    std::function<HRESULT(IZNTCanvas2&)> draw;
    // Counted before the body runs, so a run whose body fails counts as well.
    int runs = 0;

    HRESULT PrepareDraw(IZNTCanvas* canvas) override { return canvas ? S_OK : E_POINTER; }
    HRESULT Draw(IZNTCanvas* canvas) override
    {
        ++runs;
        // The text object slots the bodies call belong to IZNTCanvas2, hence the downcast. No
        // reference is added, so a body may use the canvas during the call but must not keep it.
        return draw ? draw(*static_cast<IZNTCanvas2*>(canvas)) : S_OK;
    }
    HRESULT get_DrawFlags(ULONG* flags) override { return *flags = 0, S_OK; }
    HRESULT QueryInflateFactors(double* scale, double*) override { return *scale = 1.0, S_OK; }
    // The copy is this same object with one more reference. The script and the run counter are
    // therefore shared, and a test sees its calls whether the text draws with the original or with
    // a clone.
    HRESULT Clone(IZNTTextDraw** copy) override { return AddRef(), *copy = this, S_OK; }
    HRESULT Scale(double) override { return S_OK; }
    HRESULT get_IsActive(VARIANT_BOOL* active) override { return *active = VARIANT_TRUE, S_OK; }
    HRESULT putref_Color(IZNTColor*) override { return S_OK; }
    HRESULT get_Color(IZNTColor** color) override { return *color = nullptr, E_NOTIMPL; }
};

// A 300 by 100 raster canvas in a fixed starting state, so that two of them given the same text
// can be compared pixel by pixel or by their ink.
struct TextCanvas : RasterFixture
{
    TextCanvas()
        : RasterFixture(300, 100)
    {
        // The margin of 10 is part of the expectations: the extent test adds it to the bounds it
        // compares with the outlines.
        EXPECT_EQ(canvas->TextTransformTranslate(10, 10), S_OK);
        ComPtr<IZNTFill> fill;
        EXPECT_EQ(canvas->get_Fill(fill.Put()), S_OK);
        EXPECT_EQ(fill->putref_Color(Rgb(0, 0, 0).Get()), S_OK);
    }

    // The whole text gets one font of size 24 and a default paragraph format. A null drawer leaves
    // the run without one of its own. The checks are EXPECT, since gtest's ASSERT returns without
    // a value and cannot stand in a function that returns one.
    ComPtr<IZNTFormattedText> Text(const char16_t* text, IZNTTextDraw* drawer = nullptr)
    {
        ComPtr<IZNTFormattedText> formatted;
        EXPECT_EQ(factory->CreateFormattedText(formatted.Put()), S_OK);
        auto font = DejaVu(24);
        auto format = Kw::MakeObject<ZNTParagraphFormat>();
        Kw::BString value(text);
        EXPECT_EQ(formatted->InitializeText(value.Get(), font.Get(), format.Get(), drawer), S_OK);
        return formatted;
    }

    // Reads the picture anew on each call, so the answer holds for the moment of asking. It is a
    // single sum: it tells how much was drawn, not where.
    double Ink() { return Coverage(*this).Sum(); }
};

} // namespace

// The first object is enumerated but never drawn, so the canvas is still blank when the empty text
// is drawn. The last check, ink of exactly zero, depends on that.
TEST(TextObjectState, PointTextIsItsExtentAndEmptyTextDrawsNothing)
{
    TextCanvas c;
    const auto text = c.Text(u"Point");
    Kestrum::DRect extent;
    ASSERT_EQ(text->GetExtent(&extent, nullptr, nullptr), S_OK);
    ASSERT_GT(extent.Width(), 0.0);
    ASSERT_EQ(c.canvas->TextObjectCreatePoint(text.Get()), S_OK);
    // Every glyph of the line lies inside the extent (the descent included).
    ComPtr<IZNTTextPathEnum> paths;
    ASSERT_EQ(c.canvas->TextObjectPathEnum(tovuZNTTextPathEnumOptsDefault, paths.Put()), S_OK);
    Kestrum::DRect ink;
    // A glyph without an outline has an empty box and gets no say in the union.
    for (const auto& box : PathBounds(paths.Get()))
        if (!box.IsEmpty())
            ink.Include(box);
    // The canvas's text transformation moves the text by (10, 10).
    EXPECT_GE(ink.xmin, 10.0);
    // The page is not transformed, so extent and outlines share one unit and differ by the margin
    // alone.
    EXPECT_LE(ink.xmax, 10.0 + extent.xmax);
    EXPECT_GE(ink.ymin, 10.0);
    EXPECT_LE(ink.ymax, 10.0 + extent.ymax);

    const auto empty = c.Text(u"");
    ASSERT_EQ(c.canvas->TextObjectCreatePoint(empty.Get()), S_OK);
    // An empty text still makes an object: it exists, and drawing and enumerating it succeed. What
    // is missing is the enumerator, which stays null although the call answers S_OK, so a caller
    // must test the pointer and not just the result.
    ASSERT_EQ(c.canvas->TextObjectExists(nullptr), S_OK);
    ASSERT_EQ(c.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);
    ComPtr<IZNTTextPathEnum> none;
    ASSERT_EQ(c.canvas->TextObjectPathEnum(tovuZNTTextPathEnumOptsDefault, none.Put()), S_OK);
    EXPECT_FALSE(none);
    EXPECT_EQ(c.Ink(), 0.0);
}

TEST(TextObjectState, PointTextDrawsAsRectangleTextOfItsExtent)
{
    // Lines aligned to the end show the rectangle's width; a text that ends with a break is
    // measured with a terminator.
    const struct
    {
        const char* name;
        const char16_t* text;
        tovuZNTBlockProgression progression;
    } cases[] = {{"one line", u"Point", tovuZNTBlockProgression0},
        {"two paragraphs", u"A wide first line\nshort", tovuZNTBlockProgression0},
        {"a closing break", u"Ends here\n", tovuZNTBlockProgression0},
        {"vertical", u"Tall\nlines", tovuZNTBlockProgression1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lays out and draws one case on a canvas of its own, as point text or as rectangle text
        // sized by GetExtent, and hands back the processor's rectangle through the two references.
        // Everything but the way of creation is the same in both calls.
        const auto draw = [&](bool asPoint, double& width, double& height) {
            TextCanvas f;
            const auto text = f.Text(c.text);
            // The format is read at position 0, changed and set back before the object is created,
            // because an object does not follow later edits of its text.
            ComPtr<IZNTParagraphFormat> format;
            LONG position = 0;
            EXPECT_EQ(text->GetParagraphFormatRun(0, &position, format.Put()), S_OK);
            EXPECT_EQ(format->put_ParagraphOption1(1), S_OK); // to the end of the line
            EXPECT_EQ(text->SetParagraphFormat(0, format.Get()), S_OK);
            EXPECT_EQ(text->put_BlockProgression(c.progression), S_OK);
            if (asPoint) {
                EXPECT_EQ(f.canvas->TextObjectCreatePoint(text.Get()), S_OK);
            } else {
                Kestrum::DRect extent;
                EXPECT_EQ(text->GetExtent(&extent, nullptr, nullptr), S_OK);
                EXPECT_EQ(
                    f.canvas->TextObjectCreateRect(text.Get(), extent.Width(), extent.Height(), VARIANT_FALSE), S_OK);
            }
            // For point text nobody passed a size, so this is where the rectangle the canvas
            // worked out for itself can be read.
            EXPECT_EQ(Core(f.canvas.Get()).GetTextProcessor()->GetRect(&width, &height), S_OK);
            EXPECT_EQ(f.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);
            return Coverage(f);
        };
        double pointWidth = 0, pointHeight = 0, width = 0, height = 0;
        const Coverage point = draw(true, pointWidth, pointHeight), rectangle = draw(false, width, height);
        // Without this, two rectangles of width zero would pass as equal. The ink check below does
        // the same for two blank pictures.
        EXPECT_GT(width, 0.0);
        // Compared without a tolerance: the lines are aligned to the end, so any difference in
        // width would move them and the pictures would no longer match.
        EXPECT_EQ(pointWidth, width);
        EXPECT_EQ(pointHeight, height);
        EXPECT_GT(rectangle.Sum(), 0.0);
        EXPECT_TRUE(point.alpha == rectangle.alpha);
        // HasFailure looks at the whole test so far, so once one case has failed the later cases
        // write their pictures too.
        if (::testing::Test::HasFailure())
            WritePictures(std::string("point-text-") + c.name, point, rectangle);
    }
}

TEST(TextObjectState, AnEditAfterCreationDoesNotReachTheTextObject)
{
    TextCanvas reference, edited;
    const auto original = reference.Text(u"Snapshot");
    ASSERT_EQ(reference.canvas->TextObjectCreatePoint(original.Get()), S_OK);
    ASSERT_EQ(reference.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);

    const auto text = edited.Text(u"Snapshot");
    ASSERT_EQ(edited.canvas->TextObjectCreatePoint(text.Get()), S_OK);
    Kw::BString longer(u"A much longer text than before, with other runs");
    auto font = DejaVu(40);
    auto format = Kw::MakeObject<ZNTParagraphFormat>();
    // Text, font and format are all replaced between creation and drawing. If the object read the
    // live text, the longer string at size 40 would leave a different amount of ink than the
    // reference.
    ASSERT_EQ(text->SetText(longer.Get(), font.Get(), format.Get(), nullptr), S_OK);
    ASSERT_EQ(edited.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);
    EXPECT_EQ(edited.Ink(), reference.Ink());
}

TEST(TextObjectState, AFontChangedAfterCreationIsDrawnAsItIsNow)
{
    // The text shares its font objects: a text object lays out with the font as it was made
    // and draws the glyphs of the font as it is when drawn.
    const auto capHeight = [](double createdAt, double drawnAt) {
        TextCanvas c;
        auto font = DejaVu(createdAt);
        auto format = Kw::MakeObject<ZNTParagraphFormat>();
        ComPtr<IZNTFormattedText> text;
        EXPECT_EQ(c.factory->CreateFormattedText(text.Put()), S_OK);
        Kw::BString value(u"H");
        EXPECT_EQ(text->InitializeText(value.Get(), font.Get(), format.Get(), nullptr), S_OK);
        EXPECT_EQ(c.canvas->TextObjectCreatePoint(text.Get()), S_OK);
        // Size and width are set to the same value, so the letter keeps its proportions as it
        // grows.
        EXPECT_EQ(font->put_Size(drawnAt), S_OK);
        EXPECT_EQ(font->put_Width(drawnAt), S_OK);
        EXPECT_EQ(c.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);
        return Coverage(c).InkBounds().Height();
    };
    const double kept = capHeight(24, 24), grown = capHeight(24, 36);
    // DejaVu's capitals stand 0.729 em: 17.5 and 26.2 pixels here, measured between the
    // centres of the rows covered at least half, on hinted glyphs.
    EXPECT_NEAR(kept, 0.729 * 24, 1.5);
    // The two heights lie almost 9 pixels apart, so a tolerance of 1.5 still tells a draw at the
    // old size from one at the new size.
    EXPECT_NEAR(grown, 0.729 * 36, 1.5);
}

TEST(TextObjectState, APointTextDrawsAsOnAFreshCanvasWhateverCameBefore)
{
    // One text of several fonts and locales, one of one run: after two objects of the other,
    // the object made last draws alone as it does on a canvas of its own.
    const auto make = [](TextCanvas& c, bool manyRuns) {
        auto text = c.Text(manyRuns ? u"Runs in two fonts, two locales" : u"Plain");
        if (manyRuns) {
            // The second font starts at character 5, the "i" of "in", and the second locale at 12,
            // the "f" of "fonts". The boundaries differ on purpose, so font runs and locale runs
            // do not coincide.
            EXPECT_EQ(text->SetFont(5, DejaVu(40).Get()), S_OK);
            Kw::BString language(u"de"), country(u"DE");
            EXPECT_EQ(text->SetLocale(12, language.Get(), country.Get()), S_OK);
        }
        return text;
    };
    for (const bool manyRunsLast : {false, true}) {
        SCOPED_TRACE(manyRunsLast ? "many runs last" : "one run last");
        TextCanvas alone, after;
        // The formatted text is a temporary that is released after this statement. The object must
        // draw without the caller's reference.
        ASSERT_EQ(alone.canvas->TextObjectCreatePoint(make(alone, manyRunsLast).Get()), S_OK);
        ASSERT_EQ(alone.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(after.canvas->TextObjectCreatePoint(make(after, !manyRunsLast).Get()), S_OK);
        // The two objects before this one were created but not drawn, so the canvas is blank. Only
        // state left inside the canvas could make this picture differ from the one drawn alone.
        ASSERT_EQ(after.canvas->TextObjectCreatePoint(make(after, manyRunsLast).Get()), S_OK);
        ASSERT_EQ(after.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);
        const Coverage expected(alone), drawn(after);
        EXPECT_GT(expected.Sum(), 0.0);
        EXPECT_TRUE(drawn.alpha == expected.alpha);
        if (::testing::Test::HasFailure())
            WritePictures(manyRunsLast ? "after-one-run" : "after-many-runs", drawn, expected);
    }
}

TEST(TextObjectState, DrawingTwiceWithOffsetsDrawsTheLayoutTwiceShifted)
{
    TextCanvas once, twice;
    const auto a = once.Text(u"Twice"), b = twice.Text(u"Twice");
    ASSERT_EQ(once.canvas->TextObjectCreatePoint(a.Get()), S_OK);
    ASSERT_EQ(once.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);
    ASSERT_EQ(twice.canvas->TextObjectCreatePoint(b.Get()), S_OK);
    ASSERT_EQ(twice.canvas->TextObjectDrawOffset(0, 0, 0, VARIANT_FALSE), S_OK);
    // Whole-pixel offsets, so the second copy falls on the pixel grid just as the first did and
    // can be compared exactly.
    ASSERT_EQ(twice.canvas->TextObjectDrawOffset(120, 40, 0, VARIANT_FALSE), S_OK);
    const Coverage single(once), doubled(twice);
    // Holds because the copies neither overlap nor leave the picture. It also covers the pixels
    // left of 120 and above 40, which the loop below does not visit.
    EXPECT_NEAR(doubled.Sum(), 2 * single.Sum(), 1e-6);
    // Each pixel is the single picture there plus the single picture 120 to the left and 40 up.
    // Pixel (130, 50), for example, must be single(130, 50) + single(10, 10), capped at full
    // coverage.
    for (int y = 0; y + 40 < doubled.height; ++y)
        for (int x = 0; x + 120 < doubled.width; ++x)
            ASSERT_EQ(doubled.At(x + 120, y + 40), std::min(1.0, single.At(x + 120, y + 40) + single.At(x, y)))
                << x << ", " << y;
}

TEST(TextObjectState, ADrawerFillsThroughTheCallbackAndCannotReplaceTheObjectItDraws)
{
    TextCanvas c;
    auto drawer = Kw::MakeObject<ScriptedDrawer>();
    // The slots that must be refused start at S_OK and those that must work start at E_FAIL. If
    // the drawer were never called, each of these checks would fail instead of passing by its
    // initial value.
    HRESULT create = S_OK, createPoint = S_OK, draw = S_OK, destroy = S_OK, pop = S_OK, fill = E_FAIL,
            enumerate = E_FAIL;
    LONG enumerated = 0;
    const auto other = c.Text(u"other");
    drawer->draw = [&](IZNTCanvas2& canvas) {
        create = canvas.TextObjectCreateRect(other.Get(), 100, 40, VARIANT_FALSE);
        createPoint = canvas.TextObjectCreatePoint(other.Get());
        draw = canvas.TextObjectDraw(VARIANT_FALSE);
        destroy = canvas.TextObjectDestroy();
        pop = canvas.TextObjectPop();
        // Asked after the five refused calls, so their success also shows that the refusals left
        // the run intact.
        fill = canvas.TextObjectDrawCallback(tovuZNTPaintOpFill);
        ComPtr<IZNTTextPathEnum> paths;
        enumerate = canvas.TextObjectPathEnumCallback(paths.Put());
        if (paths)
            paths->GetCount(&enumerated);
        return S_OK;
    };
    const auto text = c.Text(u"Drawn by a drawer", drawer.Get());
    ASSERT_EQ(c.canvas->TextObjectCreatePoint(text.Get()), S_OK);
    // A saved entry below, so that Pop has something to bring back.
    ASSERT_EQ(c.canvas->TextObjectPush(), S_OK);
    // The push above left the canvas without a current object, so one has to be created again
    // before drawing.
    ASSERT_EQ(c.canvas->TextObjectCreatePoint(text.Get()), S_OK);
    EXPECT_EQ(c.canvas->TextObjectDrawCallback(tovuZNTPaintOpFill), E_NOTIMPL) << "outside a run";
    ComPtr<IZNTTextPathEnum> outside;
    EXPECT_EQ(c.canvas->TextObjectPathEnumCallback(outside.Put()), E_FAIL) << "outside a run";
    ASSERT_EQ(c.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);
    // The number of runs is left open. Each run overwrites the results, so the checks below see
    // those of the last one.
    EXPECT_GE(drawer->runs, 1);
    EXPECT_EQ(create, ZNT_E_INVALID_OPERATION);
    EXPECT_EQ(createPoint, ZNT_E_INVALID_OPERATION);
    EXPECT_EQ(draw, ZNT_E_INVALID_OPERATION);
    EXPECT_EQ(destroy, ZNT_E_INVALID_OPERATION);
    EXPECT_EQ(pop, ZNT_E_INVALID_OPERATION);
    EXPECT_EQ(fill, S_OK);
    EXPECT_EQ(enumerate, S_OK);
    // "Drawn by a drawer" has 5 + 1 + 2 + 1 + 1 + 1 + 6 = 17 characters with its blanks.
    EXPECT_EQ(enumerated, 17) << "one outline per character of the run, blanks as empty paths";
    EXPECT_GT(c.Ink(), 100.0);
}

TEST(TextObjectState, ADrawerMayPushDrawAnotherAndPop)
{
    TextCanvas c;
    auto drawer = Kw::MakeObject<ScriptedDrawer>();
    const auto inner = c.Text(u"inner");
    std::vector<HRESULT> steps;
    // The outer object is pushed aside, another is created and drawn 50 lower, and the pop brings
    // the outer one back. The pop has to come before the fill, because the callback paints the run
    // of the object being drawn.
    drawer->draw = [&](IZNTCanvas2& canvas) {
        steps.push_back(canvas.TextObjectPush());
        steps.push_back(canvas.TextObjectCreatePoint(inner.Get()));
        steps.push_back(canvas.TextObjectDrawOffset(0, 50, 0, VARIANT_FALSE));
        steps.push_back(canvas.TextObjectPop());
        // Returned rather than stored, so a refused fill would surface as the result of the outer
        // draw.
        return canvas.TextObjectDrawCallback(tovuZNTPaintOpFill);
    };
    const auto text = c.Text(u"outer", drawer.Get());
    ASSERT_EQ(c.canvas->TextObjectCreatePoint(text.Get()), S_OK);
    ASSERT_EQ(c.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);
    // Four results per run, in call order, so a mismatch shows which step failed.
    EXPECT_EQ(steps, std::vector<HRESULT>(4 * static_cast<std::size_t>(drawer->runs), S_OK));
    VARIANT_BOOL exists = VARIANT_FALSE;
    EXPECT_EQ(c.canvas->TextObjectExists(&exists), S_OK);
    EXPECT_EQ(exists, VARIANT_TRUE);
}

TEST(TextObjectState, ADrawersFailureIsTheDrawsAnswer)
{
    TextCanvas c;
    auto drawer = Kw::MakeObject<ScriptedDrawer>();
    // Fails before painting anything, so the ink measured at the end of the test comes from the
    // draw inside the bracket.
    drawer->draw = [](IZNTCanvas2&) { return ZNT_E_CANCELED; };
    const auto text = c.Text(u"Cancelled", drawer.Get());
    ASSERT_EQ(c.canvas->TextObjectCreatePoint(text.Get()), S_OK);
    EXPECT_EQ(c.canvas->TextObjectDraw(VARIANT_FALSE), ZNT_E_CANCELED);
    // Inside a wire bracket the built-in drawer draws, whatever the run names.
    LONG wire = 0;
    ASSERT_EQ(c.canvas->BracketOpenWireMode(c.Rgb(255, 0, 0).Get(), &wire), S_OK);
    // The same object is drawn again: the failed draw did not use it up. S_OK here means the
    // failing drawer was not asked.
    EXPECT_EQ(c.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);
    ASSERT_EQ(c.canvas->BracketClose(wire), S_OK);
    // Its glyphs are filled, in the wire's colour.
    EXPECT_GT(c.Ink(), 100.0);
}

TEST(TextObjectState, PushCreatePopBringsTheFirstObjectBack)
{
    TextCanvas first, restored;
    const auto a = first.Text(u"First"), b = restored.Text(u"First");
    ASSERT_EQ(first.canvas->TextObjectCreatePoint(a.Get()), S_OK);
    ASSERT_EQ(first.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);

    EXPECT_EQ(restored.canvas->TextObjectPop(), E_FAIL) << "empty stack";
    ASSERT_EQ(restored.canvas->TextObjectCreatePoint(b.Get()), S_OK);
    // Push moves the object off the canvas instead of copying it. Until another is created, Exists
    // answers S_FALSE and Draw refuses, while Destroy succeeds and leaves the saved entry alone.
    ASSERT_EQ(restored.canvas->TextObjectPush(), S_OK);
    EXPECT_EQ(restored.canvas->TextObjectExists(nullptr), S_FALSE);
    EXPECT_EQ(restored.canvas->TextObjectDestroy(), S_OK) << "nothing to destroy";
    EXPECT_EQ(restored.canvas->TextObjectDraw(VARIANT_FALSE), ZNT_E_NO_TEXT_OBJECT);
    const auto second = restored.Text(u"Second, much longer");
    ASSERT_EQ(restored.canvas->TextObjectCreatePoint(second.Get()), S_OK);
    // Pop while another object is current: the saved one takes its place. The second text is much
    // longer, so drawing the wrong object would change the ink.
    ASSERT_EQ(restored.canvas->TextObjectPop(), S_OK);
    ASSERT_EQ(restored.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);
    EXPECT_EQ(restored.Ink(), first.Ink());
}

TEST(TextObjectState, EverySlotAnswersEFailAfterTheResourcesWereFreed)
{
    TextCanvas c;
    const auto text = c.Text(u"gone");
    ASSERT_EQ(c.canvas->TextObjectCreatePoint(text.Get()), S_OK);
    ASSERT_EQ(c.canvas->FreeResources(), S_OK);
    ComPtr<IZNTTextPathEnum> paths;
    ComPtr<IZNTPath> links;
    // E_FAIL takes precedence over the usual answers: without resources Exists no longer says
    // S_FALSE, Destroy no longer succeeds on nothing and DrawCallback no longer answers E_NOTIMPL.
    const HRESULT answers[] = {c.canvas->TextObjectCreatePoint(text.Get()),
        c.canvas->TextObjectCreateRect(text.Get(), 10, 10, VARIANT_FALSE), c.canvas->TextObjectExists(nullptr),
        c.canvas->TextObjectDraw(VARIANT_FALSE), c.canvas->TextObjectDrawCallback(tovuZNTPaintOpFill),
        c.canvas->TextObjectPathEnum(tovuZNTTextPathEnumOptsDefault, paths.Put()),
        c.canvas->TextObjectPathEnumLinks(0, 0, paths.Put(), links.Put()), c.canvas->TextObjectPush(),
        c.canvas->TextObjectPop(), c.canvas->TextObjectDestroy()};
    for (const HRESULT hr : answers)
        EXPECT_EQ(hr, E_FAIL);
}
