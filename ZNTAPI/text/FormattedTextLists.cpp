// List paragraphs of a formatted text.
//
// A paragraph is a list item when its list-level run has a level of 1 or more; its
// visible marker is a range of characters at the start of the paragraph, from an on
// list-marker run to the next off run. Indenting, outdenting, typing a break and
// removing characters keep the item numbers, the markers and their characters in step.
// Every edit made here runs with the fallback pass switched off.
#include "text/FormattedText.h"

#include <KwCore/Status.h>
#include <ZNTFontEngine/FontTypes.h>

#include <algorithm>

namespace {

// The index is the style that runs store in value4. Entry 0 means no marker character, and
// kLastStyle must stay the last valid index because InsertListMarker clamps to it.
constexpr char16_t kMarkerCharacters[] = {0, 0x2022, 0x25E6, 0x25AA}; // by marker style
constexpr std::int32_t kLastStyle = 3;
constexpr double kNewItemValue3 = 20.0;

// A character outside the table gives style 0. The item can still show it, since InsertListMarker
// copies a sibling's character before it looks at the style.
std::int32_t StyleOfMarkerCharacter(char16_t marker)
{
    for (std::int32_t style = 1; style <= kLastStyle; ++style)
        if (kMarkerCharacters[style] == marker)
            return style;
    return 0;
}

std::int32_t DefaultStyleOfLevel(LONG level)
{
    // Styles repeat every three levels: 1, 2, 3, 4 give 1, 2, 3, 1. Level 0 gives 3, which
    // OutdentListParagraph may store although no marker is inserted at that level.
    switch (level % 3) {
    case 1:
        return 1;
    case 2:
        return 2;
    default:
        return 3;
    }
}

} // namespace

// ---- Reading the runs and flags -------------------------------------------------------

bool ZNTFormattedText::HasFlag(std::uint32_t position, std::uint32_t flag) const noexcept
{
    // A position at or past the end reads as not flagged, so callers may ask about the end of the
    // text without a check of their own.
    return position < m_Content.charFlags.size() && (m_Content.charFlags[position] & flag) != 0;
}

// The pointer goes into the run vector and is good only until runs are added or erased, so callers
// look the run up again after an edit.
ListLevelRun* ZNTFormattedText::ListLevelRunAt(std::uint32_t position) noexcept
{
    for (auto& run : m_Content.listLevelRuns)
        if (run.position == position)
            return &run;
    return nullptr;
}

// On and off runs are asked for separately because both can stand at one position, where one
// marker ends and another begins.
bool ZNTFormattedText::OnMarkerRunAt(std::uint32_t position) const noexcept
{
    return std::any_of(m_Content.listMarkerRuns.begin(), m_Content.listMarkerRuns.end(),
        [&](const ListMarkerRun& run) { return run.position == position && run.isMarker; });
}

bool ZNTFormattedText::OffMarkerRunAt(std::uint32_t position) const noexcept
{
    return std::any_of(m_Content.listMarkerRuns.begin(), m_Content.listMarkerRuns.end(),
        [&](const ListMarkerRun& run) { return run.position == position && !run.isMarker; });
}

bool ZNTFormattedText::IsAtParagraphContentStart(LONG position) const noexcept
{
    const auto count = static_cast<LONG>(m_Content.charFlags.size());
    if (position < 0 || position > count)
        return false;
    const auto at = static_cast<std::uint32_t>(position);
    // The end of the text starts an empty last paragraph after a break, and is the
    // content start of a last item that holds only its marker.
    if (position == count)
        return position >= 1 && (HasFlag(at - 1, CharFlags::ParagraphBreak) || OffMarkerRunAt(at));
    // An item at 10 with a one-character marker has two such positions: 10, the paragraph start,
    // and 11, where the off run stands.
    return HasFlag(at, CharFlags::ParagraphStart) || OffMarkerRunAt(at);
}

namespace {
// The start of the next paragraph after position; -1 when there is none.
LONG NextParagraphStart(const std::vector<std::uint32_t>& flags, LONG position)
{
    // The search begins one unit further on, so a paragraph start at position itself is not
    // returned.
    for (auto at = static_cast<std::size_t>(position) + 1; at < flags.size(); ++at)
        if (flags[at] & CharFlags::ParagraphStart)
            return static_cast<LONG>(at);
    return -1;
}

// Every unit of the paragraph that starts at position is white space.
bool IsBlankParagraph(const std::vector<std::uint32_t>& flags, LONG start)
{
    const LONG next = NextParagraphStart(flags, start);
    const auto end = next < 0 ? flags.size() : static_cast<std::size_t>(next);
    for (auto at = static_cast<std::size_t>(start); at < end; ++at)
        if (!(flags[at] & CharFlags::WhiteSpace))
            return false;
    return true;
}
} // namespace

// The marker character that an earlier item of the same level in the same list shows.
char16_t ZNTFormattedText::FindSiblingMarkerChar(LONG position, LONG level) const noexcept
{
    const auto& runs = m_Content.listLevelRuns;
    // Finds where the list around position begins for this level: the first run of the level with
    // no lower level after it. With levels 1, 2, 2, 1, 2 and position at the fifth run, level 2
    // starts at the second run, is reset by the fourth and starts anew at the fifth.
    std::ptrdiff_t first = -1;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].level == level && first < 0)
            first = static_cast<std::ptrdiff_t>(i);
        else if (runs[i].level < level)
            first = -1;
        // Tested after the run is handled, so the run at position takes part in the search.
        if (static_cast<LONG>(runs[i].position) >= position)
            break;
    }
    if (first < 0)
        return 0;
    auto last = static_cast<std::size_t>(first);
    // The stretch runs on past position until a lower level, so items further down can lend their
    // marker too. The last item of the level is left out of the search below, so a lone item
    // yields 0.
    for (auto j = static_cast<std::size_t>(first); j < runs.size() && runs[j].level >= level; ++j)
        if (runs[j].level == level)
            last = j;
    for (auto j = static_cast<std::size_t>(first); j < last; ++j) {
        const std::uint32_t at = runs[j].position;
        if (runs[j].level == level && at < m_Content.sourceText.size() && OnMarkerRunAt(at))
            return m_Content.sourceText[at];
    }
    return 0;
}

std::int32_t ZNTFormattedText::MarkerStyleFor(LONG position, LONG level) const noexcept
{
    const char16_t sibling = FindSiblingMarkerChar(position, level);
    // A sibling's marker wins over the default of the level, which keeps one list uniform.
    return sibling ? StyleOfMarkerCharacter(sibling) : DefaultStyleOfLevel(level);
}

// ---- Marker characters and numbers ----------------------------------------------------

HRESULT ZNTFormattedText::InsertListMarker(LONG position, LONG level, LONG style)
{
    // S_FALSE, here and below, means that nothing was inserted; callers treat it as success. An
    // existing marker has to be removed first if it is to be replaced.
    if (level < 1 || OnMarkerRunAt(static_cast<std::uint32_t>(position)))
        return S_FALSE;
    char16_t marker = FindSiblingMarkerChar(position, level);
    if (!marker)
        marker = kMarkerCharacters[std::clamp<LONG>(style, 0, kLastStyle)];
    if (!marker)
        return S_FALSE;
    HRESULT hr = S_OK;
    {
        // The block ends the pause before fontFallback is tested below, so one fallback pass
        // follows all the edits.
        const FallbackPause pause(*this);
        // A marker needs a character after it to end on: an empty last paragraph lends a space.
        const bool lendSpace = static_cast<std::size_t>(position) == m_Text.size();
        ULONG at = static_cast<ULONG>(position);
        // The space goes in at position and the marker then at the same place, which pushes the
        // space to position + 1, where the off run is set.
        if (lendSpace) {
            ULONG space = u' ';
            RETURN_IF_FAILED(InsertCodePointsInt(&space, &at, 1));
        }
        ULONG character = marker;
        // With the marker put before "abc" at 0, the on run stands at 0 and the off run at 1, so
        // only the inserted character belongs to the marker.
        hr = InsertCodePointsInt(&character, &at, 1);
        if (SUCCEEDED(hr))
            hr = SetListMarker(position, VARIANT_TRUE, 0.0);
        if (SUCCEEDED(hr))
            hr = SetListMarker(position + 1, VARIANT_FALSE, 0.0);
        // The space is taken out even when a step above failed, and the first error is the one
        // returned. Its index is read from the size now, because the marker has moved it.
        if (lendSpace) {
            const ULONG lastUnit = static_cast<ULONG>(m_Text.size() - 1);
            const HRESULT removed = RemoveCharactersInt(&lastUnit, 1, false);
            if (SUCCEEDED(hr))
                hr = removed;
        }
    }
    if (SUCCEEDED(hr) && m_Content.fontFallback)
        ApplyFontFallback();
    return hr;
}

HRESULT ZNTFormattedText::RemoveMarkerCharacters(LONG position)
{
    // A marker of several characters goes one unit at a time while an on run remains at position.
    // Without such a run nothing is removed and the result is S_OK.
    const FallbackPause pause(*this);
    const auto at = static_cast<std::uint32_t>(position);
    // Each removal takes one unit, so the walk ends; a failed one ends it at once.
    while (at < m_Text.size() && OnMarkerRunAt(at)) {
        const ULONG unit = at;
        RETURN_IF_FAILED(RemoveCharactersInt(&unit, 1, false));
    }
    return S_OK;
}

void ZNTFormattedText::RenumberListItems(LONG position)
{
    auto& runs = m_Content.listLevelRuns;
    SetDirty();
    // Neighbouring runs outside any list are merged into the first of them, whether or not
    // position has a run. Going backwards keeps the indexes still to visit valid; pointers to runs
    // held by a caller may not survive the erase.
    for (std::size_t i = runs.size(); i-- > 1;)
        if (runs[i].level <= 0 && runs[i - 1].level <= 0)
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i));
    const auto at = std::find_if(
        runs.begin(), runs.end(), [&](const ListLevelRun& run) { return static_cast<LONG>(run.position) == position; });
    if (at == runs.end() || at->level <= 0)
        return;
    const std::int32_t level = at->level;
    const auto index = static_cast<std::size_t>(at - runs.begin());
    // Same search for the start of the list as in FindSiblingMarkerChar, here up to the run at
    // position.
    std::ptrdiff_t first = -1;
    for (std::size_t i = 0; i <= index; ++i) {
        if (runs[i].level == level && first < 0)
            first = static_cast<std::ptrdiff_t>(i);
        else if (runs[i].level < level)
            first = -1;
    }
    std::int32_t number = 0;
    // Numbers start at 0 and skip deeper items: with levels 1, 2, 2, 1, renumbering at the last
    // run gives the two level 1 items 0 and 1, while at the third run only the two level 2 items
    // are numbered.
    for (auto i = first < 0 ? index : static_cast<std::size_t>(first); i < runs.size() && runs[i].level >= level; ++i)
        if (runs[i].level == level)
            runs[i].value2 = number++;
}

// ---- Indenting and outdenting ----------------------------------------------------------

HRESULT ZNTFormattedText::IndentListParagraph(LONG position, bool skipBlankFollowers, bool& changed)
{
    changed = false;
    if (!IsAtParagraphContentStart(position))
        return S_OK;
    const LONG p = SnapToParagraphStart(position);
    const auto at = static_cast<std::uint32_t>(p);
    changed = true;
    // An item that shows its marker moves one level deeper; an item without one stays at its level
    // and only gets the marker back. Any other paragraph becomes a level 1 item further down.
    if (ListLevelRun* run = ListLevelRunAt(at); run && run->level >= 1) {
        const std::int32_t level = run->level;
        if (OnMarkerRunAt(at)) {
            // The level changes before the style is looked up and the items are numbered, since
            // both searches read the levels in the runs.
            run->level = level + 1;
            run->value2 = 0;
            run->value4 = MarkerStyleFor(p, level + 1);
            RenumberListItems(p);
            // The old marker must go first, because InsertListMarker does nothing where an on run
            // already stands.
            RETURN_IF_FAILED(RemoveMarkerCharacters(p));
            // Looked up once more now that the item's old marker can no longer be found as a
            // sibling. The run is fetched anew as well, since renumbering and removal may have
            // changed the vector.
            const std::int32_t style = MarkerStyleFor(p, level + 1);
            if (ListLevelRun* moved = ListLevelRunAt(at))
                moved->value4 = style;
            return InsertListMarker(p, level + 1, style);
        }
        const std::int32_t style = MarkerStyleFor(p, level);
        run->value4 = style;
        return InsertListMarker(p, level, style);
    }

    const char16_t sibling = FindSiblingMarkerChar(p, 1);
    const std::int32_t style = sibling ? StyleOfMarkerCharacter(sibling) : 1;
    // The run must exist before RenumberListItems, which looks for it at p; the 0 given here is
    // replaced by its place in the list.
    RETURN_IF_FAILED(SetListLevel(p, 1, 0, kNewItemValue3, style));
    RenumberListItems(p);
    if (!OnMarkerRunAt(at))
        RETURN_IF_FAILED(InsertListMarker(p, 1, style));

    // The next paragraph does not inherit the list.
    LONG next = NextParagraphStart(m_Content.charFlags, p);
    while (skipBlankFollowers && next >= 0 && IsBlankParagraph(m_Content.charFlags, next))
        next = NextParagraphStart(m_Content.charFlags, next);
    // Level -1 ends the list there, and a run the paragraph already has is left alone. The
    // position was read after the marker went in: with paragraphs at 0 and 6, a marker at 0 puts
    // this run at 7.
    if (next >= 0 && !ListLevelRunAt(static_cast<std::uint32_t>(next)))
        RETURN_IF_FAILED(SetListLevel(next, -1, -1, 0.0, 0));
    return S_OK;
}

HRESULT ZNTFormattedText::OutdentListParagraph(LONG position, bool& changed)
{
    changed = false;
    const LONG p = SnapToParagraphStart(position);
    const auto at = static_cast<std::uint32_t>(p);
    const ListLevelRun* run = ListLevelRunAt(at);
    if (!run || run->level < 1)
        return S_OK;
    changed = true;
    RETURN_IF_FAILED(RemoveMarkerCharacters(p));
    // Removing characters may change the runs, so the earlier pointer is not used again, and the
    // run may be gone.
    ListLevelRun* item = ListLevelRunAt(at);
    if (!item)
        return S_OK;
    const std::int32_t level = item->level - 1;
    item->level = level;
    item->value2 = 0;
    const std::int32_t style = MarkerStyleFor(p, level);
    item->value4 = style;
    SetDirty();
    RenumberListItems(p);
    // An item of level 1 drops to level 0 and loses its marker for good: this call then returns
    // S_FALSE, which the loop in ChangeParagraphRange takes as success.
    return InsertListMarker(p, level, style);
}

HRESULT ZNTFormattedText::ChangeParagraphRange(ULONG* start, ULONG* end, bool indent)
{
    if (!start || !end)
        return E_POINTER;
    // Marker lookups read sourceText at positions of m_Text, so the two must have equal length. An
    // empty text fails here as well.
    if (m_Content.sourceText.empty() || m_Content.sourceText.size() != m_Text.size())
        return E_FAIL;
    if (*start > *end)
        std::swap(*start, *end);
    // After the swap end is the larger one, so this check covers start too.
    if (*end > m_Text.size())
        return E_INVALIDARG;

    // A range at the end of the text reaches an empty last paragraph; a space stands in.
    const bool lendSpace = *start == m_Text.size();
    // With the space in place the paragraph no longer lies at the end of the text, so
    // InsertListMarker does not lend a second one.
    if (lendSpace) {
        const FallbackPause pause(*this);
        ULONG at = *start;
        ULONG space = u' ';
        RETURN_IF_FAILED(InsertCodePointsInt(&space, &at, 1));
    }

    LONG first = static_cast<LONG>(*start);
    const LONG paragraphStart = SnapToParagraphStart(first);
    // Tells whether start moves with the first paragraph's marker. For a paragraph at 10 that
    // gains one, a start of 12 becomes 13, while a start of 10 stays and takes the marker into the
    // range. A start of 0 does move, to 1.
    const bool firstMoved = first == 0 || paragraphStart != first;
    first = paragraphStart;
    auto second = static_cast<LONG>(*end);
    // An end just behind a marker covers none of the item's own text, so it steps back to the
    // marker: with an item at 10, an end of 11 becomes 10 and, in a range that starts earlier, the
    // item is not counted.
    while (second > 0 && static_cast<std::size_t>(second) < m_Content.charFlags.size()
        && !HasFlag(static_cast<std::uint32_t>(second), CharFlags::ParagraphStart)
        && OnMarkerRunAt(static_cast<std::uint32_t>(second - 1)))
        --second;

    std::size_t paragraphs = 0;
    // A range within one position stands for the paragraph it lies in, if there is one.
    if (first == second) {
        paragraphs = HasFlag(static_cast<std::uint32_t>(first), CharFlags::ParagraphStart) ? 1 : 0;
    } else {
        for (LONG at = first; at < second; ++at)
            if (HasFlag(static_cast<std::uint32_t>(at), CharFlags::ParagraphStart))
                ++paragraphs;
    }

    HRESULT hr = S_OK;
    bool anyChanged = false;
    LONG p = first;
    // The number of paragraphs was fixed before the first edit because positions shift as markers
    // come and go; each next start is read from the updated flags.
    for (std::size_t i = 0; i < paragraphs && p >= 0 && SUCCEEDED(hr); ++i) {
        const std::size_t lengthBefore = m_Text.size();
        bool changed = false;
        const bool last = i + 1 == paragraphs;
        if (!indent)
            hr = OutdentListParagraph(p, changed);
        else if (paragraphs < 2 || !IsBlankParagraph(m_Content.charFlags, p))
            hr = IndentListParagraph(p, !last, changed);
        anyChanged = anyChanged || changed;
        // Negative when a marker was removed. The end moves by every paragraph's change, the start
        // only by that of the first.
        const auto grown = static_cast<LONG>(m_Text.size()) - static_cast<LONG>(lengthBefore);
        *end = static_cast<ULONG>(static_cast<LONG>(*end) + grown);
        if (i == 0 && firstMoved)
            *start = static_cast<ULONG>(static_cast<LONG>(*start) + grown);
        p = NextParagraphStart(m_Content.charFlags, p);
    }

    // Done after a failure as well. The loop's growth never included the space, so start and end
    // need no correction for it.
    if (lendSpace) {
        const FallbackPause pause(*this);
        const ULONG lastUnit = static_cast<ULONG>(m_Text.size() - 1);
        const HRESULT removed = RemoveCharactersInt(&lastUnit, 1, false);
        if (SUCCEEDED(hr))
            hr = removed;
    }
    RETURN_IF_FAILED(hr);
    // Outdenting a range without list items reports S_FALSE; indenting gives S_OK even when
    // nothing changed.
    return indent || anyChanged ? S_OK : S_FALSE;
}

// Edits the text: it indents the paragraphs of the range and writes the shifted range back to
// start and end.
HRESULT ZNTFormattedText::GetParagraphRange(ULONG* start, ULONG* end)
{
    return Kw::Guard([&] { return ChangeParagraphRange(start, end, true); });
}

// The outdenting counterpart, with the same rules for the range.
HRESULT ZNTFormattedText::EditParagraphRange(ULONG* start, ULONG* end)
{
    return Kw::Guard([&] { return ChangeParagraphRange(start, end, false); });
}

// ---- Typing and removing ------------------------------------------------------------------

HRESULT ZNTFormattedText::ContinueList(LONG position)
{
    const auto count = static_cast<LONG>(m_Content.charFlags.size());
    // S_FALSE tells the caller that there is no list to continue and nothing was edited.
    if (m_Content.listLevelRuns.empty() || position < 0 || position > count)
        return S_FALSE;
    if (position != count) {
        // Paragraphs that are items already are passed going backwards, until a start without an
        // item of its own, or position 0, is reached; the new item goes there.
        while (position > 0 && HasFlag(static_cast<std::uint32_t>(position), CharFlags::ParagraphStart)) {
            const ListLevelRun* own = ListLevelRunAt(static_cast<std::uint32_t>(position));
            if (!own || own->level < 1)
                break;
            position = SnapToParagraphStart(position - 1);
        }
    }
    // Picks the last run that starts before position. A run at position itself does not count, and
    // the first run serves when none lies before.
    const ListLevelRun* before = &m_Content.listLevelRuns.front();
    for (const auto& run : m_Content.listLevelRuns)
        if (static_cast<LONG>(run.position) < position)
            before = &run;
    if (before->level <= 0)
        return S_FALSE;
    // A copy, since the edits below can move or erase the runs that before points into.
    const ListLevelRun item = *before;

    const FallbackPause pause(*this);
    const bool lendSpace = position == count;
    if (lendSpace) {
        ULONG at = static_cast<ULONG>(position);
        ULONG space = u' ';
        RETURN_IF_FAILED(InsertCodePointsInt(&space, &at, 1));
    }
    // The new item takes over level, value3 and style. Its number is provisional:
    // RenumberListItems counts the list from 0 again, and needs this run to be in place.
    HRESULT hr = SetListLevel(position, item.level, item.value2 + 1, item.value3, item.value4);
    if (SUCCEEDED(hr)) {
        RenumberListItems(position);
        hr = InsertListMarker(position, item.level, item.value4);
    }
    if (lendSpace) {
        const ULONG lastUnit = static_cast<ULONG>(m_Text.size() - 1);
        const HRESULT removed = RemoveCharactersInt(&lastUnit, 1, false);
        if (SUCCEEDED(hr))
            hr = removed;
    }
    return hr;
}

// True means that the item was moved out one level and no break is to be typed. It is returned
// even when a removal fails later on, because the run has been changed by then.
bool ZNTFormattedText::EndListOnEmptyItem(LONG position)
{
    const auto count = static_cast<LONG>(m_Content.charFlags.size());
    if (position < 1 || position > count)
        return false;
    // Between position and the next level run only paragraph breaks may lie; other text means that
    // the item is not empty, and so does the absence of a further run. A run right at position
    // passes at once.
    if (position < count) {
        const auto next = std::find_if(m_Content.listLevelRuns.begin(), m_Content.listLevelRuns.end(),
            [&](const ListLevelRun& run) { return static_cast<LONG>(run.position) >= position; });
        if (next == m_Content.listLevelRuns.end())
            return false;
        for (auto at = static_cast<std::uint32_t>(position); at < next->position; ++at)
            if (!HasFlag(at, CharFlags::ParagraphBreak))
                return false;
    }
    // The item's content start is looked for in front of the carriage return. Position is at least
    // 1 here, so the index is valid.
    const bool beforeLineFeed = m_Text[static_cast<std::size_t>(position) - 1] == u'\r';
    if (beforeLineFeed)
        --position;
    if (!IsAtParagraphContentStart(position))
        return false;
    // Position equals count only if it did not step back over a carriage return. There is no unit
    // at the end to snap from, so it is used as it stands.
    const bool emptyLastParagraph
        = position == count && HasFlag(static_cast<std::uint32_t>(count - 1), CharFlags::ParagraphBreak);
    const LONG p = emptyLastParagraph ? position : SnapToParagraphStart(position);
    ListLevelRun* run = ListLevelRunAt(static_cast<std::uint32_t>(p));
    // Only an empty list item ends its list; elsewhere the break is typed as usual.
    if (!run || run->level < 1)
        return false;

    const std::int32_t level = run->level - 1;
    // Looked up at the old level, before the run changes. Without a sibling the style becomes 0,
    // and InsertListMarker then adds a marker only if the lower level has one to copy.
    const char16_t sibling = FindSiblingMarkerChar(p, run->level);
    run->level = level;
    run->value2 = 0;
    run->value4 = sibling ? StyleOfMarkerCharacter(sibling) : 0;
    const std::int32_t style = run->value4;
    SetDirty();
    RenumberListItems(p);
    const std::size_t lengthBefore = m_Text.size();
    const FallbackPause pause(*this);
    if (FAILED(RemoveMarkerCharacters(p)))
        return true;
    if (beforeLineFeed) {
        // The marker stood before the carriage return, so its removal shifts that index. With the
        // marker at 10 and the carriage return at 11, one unit is removed and the carriage return
        // is found at 10.
        const auto removed = static_cast<LONG>(lengthBefore - m_Text.size());
        const ULONG carriageReturn = static_cast<ULONG>(position - removed);
        if (FAILED(RemoveCharactersInt(&carriageReturn, 1, false)))
            return true;
    }
    InsertListMarker(p, level, style);
    return true;
}

bool ZNTFormattedText::OutdentUnmarkedParagraph(LONG position)
{
    // The paragraph concerned starts one unit after position, or has its content start there. At
    // the end of the text the position is kept unsnapped.
    LONG q = position + 1;
    if (!IsAtParagraphContentStart(q))
        return false;
    if (static_cast<std::size_t>(q) < m_Content.charFlags.size())
        q = SnapToParagraphStart(q);
    const auto at = static_cast<std::uint32_t>(q);
    // Items that still show their marker are refused. For the others only the run changes, one
    // level down, and the text stays as it is.
    if (OnMarkerRunAt(at))
        return false;
    ListLevelRun* run = ListLevelRunAt(at);
    if (!run || run->level < 1)
        return false;
    --run->level;
    run->value2 = 0;
    SetDirty();
    RenumberListItems(q);
    return true;
}

void ZNTFormattedText::RepairListRuns()
{
    // The order matters: level runs are settled first, then marker runs are paired up, and only
    // then are characters of misplaced markers removed, judged by the cleaned runs.
    SetDirty();
    const auto count = static_cast<std::uint32_t>(m_Content.charFlags.size());
    const auto atParagraphStart
        = [this](std::uint32_t position) { return HasFlag(position, CharFlags::ParagraphStart); };

    auto& levels = m_Content.listLevelRuns;
    for (std::size_t i = levels.size(); i-- > 0;) {
        auto& run = levels[i];
        // A run at the very end belongs to the empty paragraph after the last break, which has no
        // unit to carry a ParagraphStart flag.
        if (run.position == count && count > 0 && HasFlag(count - 1, CharFlags::ParagraphBreak))
            continue;
        // A run that ends a list may slide up to two units forward to the next paragraph start:
        // with a start at 10, a run at 8 is moved there, one at 7 only gets to 9 and is erased.
        // Item runs are not moved.
        if (run.level <= 0)
            for (int step = 0; step < 2 && !atParagraphStart(run.position) && run.position < count; ++step)
                ++run.position;
        if (!atParagraphStart(run.position))
            levels.erase(levels.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // A run moved onto its successor gives way to it.
    for (std::size_t i = levels.size(); i-- > 1;)
        if (levels[i].position <= levels[i - 1].position)
            levels.erase(levels.begin() + static_cast<std::ptrdiff_t>(i - 1));

    auto& markers = m_Content.listMarkerRuns;
    for (std::size_t i = markers.size(); i-- > 1;) {
        // Erasing a pair can leave i at the new size: with four runs, removing the last two at i =
        // 3 makes the next i equal to 2, past the end.
        if (i >= markers.size())
            continue;
        const bool bothOff = !markers[i - 1].isMarker && !markers[i].isMarker;
        // An on run and the off run after it at the same position enclose no characters, so both
        // go. Of two off runs in a row the second adds nothing.
        const bool emptyMarker
            = markers[i - 1].isMarker && !markers[i].isMarker && markers[i - 1].position == markers[i].position;
        if (bothOff)
            markers.erase(markers.begin() + static_cast<std::ptrdiff_t>(i));
        else if (emptyMarker)
            markers.erase(markers.begin() + static_cast<std::ptrdiff_t>(i - 1),
                markers.begin() + static_cast<std::ptrdiff_t>(i + 1));
    }

    // Markers that lost their place at a paragraph start lose their characters; each
    // round removes at least one unit or one run, so the walk ends.
    for (bool repaired = true; repaired;) {
        repaired = false;
        const std::uint32_t length = static_cast<std::uint32_t>(m_Content.charFlags.size());
        for (std::size_t i = 0; i < markers.size(); ++i) {
            const std::uint32_t m = markers[i].position;
            if (!markers[i].isMarker)
                continue;
            if (m >= length) {
                // As with level runs, a marker at the end is kept when an empty last paragraph
                // follows a break.
                if (m == length && length > 0 && HasFlag(length - 1, CharFlags::ParagraphBreak))
                    continue;
                markers.erase(markers.begin() + static_cast<std::ptrdiff_t>(i));
                repaired = true;
                break;
            }
            // A marker may also begin where another one ends, so an off run at the same position
            // is as good as a paragraph start.
            if (!atParagraphStart(m) && !OffMarkerRunAt(m)) {
                const std::size_t before = m_Text.size();
                // Without this exit a removal that leaves the text as long as before would find
                // the same run again for ever. After a successful one the scan starts over,
                // because length and runs have changed.
                if (FAILED(RemoveMarkerCharacters(static_cast<LONG>(m))) || m_Text.size() == before)
                    return;
                repaired = true;
                break;
            }
        }
    }
    UnifyAllMarkerRuns();
}
