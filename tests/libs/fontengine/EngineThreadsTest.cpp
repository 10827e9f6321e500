// Mapping, glyph enumeration and layout from several threads at once.
#include "TestFormatter.h"

#include <atomic>
#include <iterator>
#include <thread>

// Four threads share one engine, and each repeats the path from mapping through glyph callbacks to
// a finished layout twenty times. Workers only bump an atomic counter; the one expectation runs
// after the joins.
TEST(FontEngineThreads, MapEnumerateAndLayOutConcurrently)
{
    const std::u16string text = u"Office \u0628\u064A\u062A \u0915\u093F \u65E5\u672C";
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it; text and failures are borrowed, which holds
        // because the joins come before they go out of scope.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Threads 0 and 2 ask for Serif, 1 and 3 for Sans, at sizes 10 to 29, so equal
                // requests can overlap.
                const MappedFont latin = Map(t % 2 ? u"DejaVu Sans" : u"DejaVu Serif", u"Book", 10.0 + round);
                const MappedFont arabic = Map(u"Noto Sans Arabic", u"Regular", 12.0);
                if (!latin.IsMapped() || !arabic.IsMapped())
                    ++failures;
                const std::uint32_t glyph = latin.MapCharToGlyph(U'g');
                const GlyphCallback count = [](const MappedFont*, const GlyphImage*, const ZntFont::Matrix&, unsigned,
                                                FontEngineUnlock* unlock, void* context) {
                    unlock->Unlock();
                    ++*static_cast<int*>(context);
                    return true;
                };
                int outlines = 0;
                ZNTFontEngine::EnumGlyphs(&latin, &glyph, 1, ZntFont::Matrix::Identity(),
                    round % 2 ? ZNTFontEngine::kBitmap : ZNTFontEngine::kOutline, 0, count, &outlines);
                if (outlines != 1)
                    ++failures;
                // A run takes the lock back for each glyph after the callback let it go.
                const PlacedGlyph run[] = {{glyph, ZntFont::Matrix::Identity()},
                    {latin.MapCharToGlyph(U'a'), ZntFont::Matrix::Identity()}, {glyph, ZntFont::Matrix::Identity()}};
                int placed = 0;
                ZNTFontEngine::EnumPlacedGlyphs(&latin, run, std::size(run), ZNTFontEngine::kBitmap, 0, count, &placed);
                if (placed != 3)
                    ++failures;
                // Run starts are UTF-16 offsets: "Office " fills 0 to 6, three Arabic letters and
                // a space 7 to 10, two Devanagari units and a space 11 to 13, which leaves 14 for
                // the Japanese.
                TestFormatter formatter(text,
                    {{0, latin}, {7, arabic}, {11, Map(u"Noto Sans Devanagari")}, {14, Map(u"Noto Sans CJK JP")}});
                const Layout layout = LayOut(text, formatter, 60.0, 3);
                if (layout.result != S_OK || Drawn(layout).size() < 10)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
