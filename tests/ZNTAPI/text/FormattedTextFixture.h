// Formatted texts for tests: one made from a string, and the positions of its runs.
#pragma once

#include "text/FormattedText.h"

#include "TextFixture.h"

#include <functional>

// Builds formatted texts from plain strings and reads their state back through the getters, so
// that tests can compare whole lists at once. A text starts with one font and one default
// paragraph format. The position helpers share one loop and differ only in the count getter and
// the small function they hand to it, while list levels and markers are read by loops of their own
// because their other values matter too. Failed calls are recorded as test failures and reading
// goes on. Dirty checks need a clean text first, which saving provides.
inline Kw::ComPtr<ZNTFormattedText> MakeText(const char16_t* units, const char16_t* family = u"DejaVu Sans")
{
    auto text = Kw::MakeObject<ZNTFormattedText>();
    const auto font = NewFont(family);
    const auto format = Kw::MakeObject<ZNTParagraphFormat>();
    EXPECT_EQ(text->SetText(Text(units), font.Get(), format.Get(), nullptr), S_OK);
    return text;
}

inline std::u16string DisplayOf(ZNTFormattedText& text)
{
    Text units;
    EXPECT_EQ(text.get_Text(units.Put()), S_OK);
    return units.Value();
}

// The run positions of one list, through its count and getter.
using RunGetter = std::function<HRESULT(ZNTFormattedText&, LONG index, LONG* position)>;

// The run getters differ in their output arguments, so each caller wraps its own in a function
// that passes on just the position.
inline std::vector<LONG> PositionsOf(ZNTFormattedText& text, HRESULT (ZNTFormattedText::*count)(LONG*), RunGetter get)
{
    LONG n = 0;
    EXPECT_EQ((text.*count)(&n), S_OK);
    std::vector<LONG> positions;
    for (LONG i = 0; i < n; ++i) {
        // No run has position -1, so a getter that leaves it unset shows in the result.
        LONG position = -1;
        EXPECT_EQ(get(text, i, &position), S_OK);
        positions.push_back(position);
    }
    return positions;
}

inline std::vector<LONG> FontPositions(ZNTFormattedText& text)
{
    return PositionsOf(text, &ZNTFormattedText::get_FontRunCount, [](ZNTFormattedText& t, LONG i, LONG* p) {
        Kw::ComPtr<IZNTFont> font;
        return t.GetFontRun(i, p, font.Put());
    });
}

inline std::vector<LONG> ParagraphPositions(ZNTFormattedText& text)
{
    return PositionsOf(text, &ZNTFormattedText::get_ParagraphFormatRunCount, [](ZNTFormattedText& t, LONG i, LONG* p) {
        Kw::ComPtr<IZNTParagraphFormat> format;
        return t.GetParagraphFormatRun(i, p, format.Put());
    });
}

inline std::vector<LONG> LinkPositions(ZNTFormattedText& text)
{
    return PositionsOf(text, &ZNTFormattedText::get_LinkRunCount, [](ZNTFormattedText& t, LONG i, LONG* p) {
        VARIANT_BOOL isLink = 0;
        LONG kind = 0;
        return t.GetLinkRun(i, p, &isLink, nullptr, &kind);
    });
}

// A list-level run as the getter reports it.
struct ListLevel
{
    // Tests fill this by position, as in {0, 1, 0, 20.0, 1}, so the order of the members matters.
    LONG position, level, number;
    double value3;
    LONG style;
    bool operator==(const ListLevel&) const = default;
};

inline std::vector<ListLevel> ListLevelsOf(ZNTFormattedText& text)
{
    LONG n = 0;
    EXPECT_EQ(text.get_ListLevelRunCount(&n), S_OK);
    std::vector<ListLevel> levels;
    for (LONG i = 0; i < n; ++i) {
        ListLevel run{};
        EXPECT_EQ(text.GetListLevelRun(i, &run.position, &run.level, &run.number, &run.value3, &run.style), S_OK);
        levels.push_back(run);
    }
    return levels;
}

// The list-marker runs as (position, on) pairs.
inline std::vector<std::pair<LONG, bool>> MarkersOf(ZNTFormattedText& text)
{
    LONG n = 0;
    EXPECT_EQ(text.get_ListMarkerRunCount(&n), S_OK);
    std::vector<std::pair<LONG, bool>> markers;
    for (LONG i = 0; i < n; ++i) {
        LONG position = 0;
        VARIANT_BOOL on = 0;
        double offset = 0;
        EXPECT_EQ(text.GetListMarkerRun(i, &position, &on, &offset), S_OK);
        // VARIANT_TRUE is -1; a getter that returned 1 would read as off here.
        markers.emplace_back(position, on == VARIANT_TRUE);
    }
    return markers;
}

inline bool IsDirty(ZNTFormattedText& text)
{
    // IPersistStream reports a changed object as S_OK and an unchanged one as S_FALSE, which is a
    // success code too, so SUCCEEDED would not do.
    return text.IsDirty() == S_OK;
}

// Saves with the dirty flags cleared, so the next change shows.
inline void MarkClean(ZNTFormattedText& text)
{
    Saved(static_cast<IPersistStream*>(&text));
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_FALSE(IsDirty(text));
}
