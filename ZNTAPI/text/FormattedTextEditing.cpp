/*
 * Applies a batch of insertions or removals to the source text and moves the run lists along with
 * it. Both operations check the whole batch first, then edit a copy of the content and move it
 * back at the end, so a refused batch changes nothing. Positions refer to the text before the
 * call, so each step corrects them by what earlier steps added or removed. The shift helpers
 * decide which run gains or loses at a boundary; links, list runs and error decorations have rules
 * of their own.
 */
#include "text/FormattedTextEditing.h"

#include <KwCore/Status.h>

#include <limits>

namespace {

constexpr ULONG kLastCodePoint = 0x10FFFF;
constexpr std::size_t kMaxLength = 0x7FFFFFFF;

bool EndsALink(char32_t c)
{
    return c == 0x2029 || c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// The text typed at a run boundary continues the run before it.
template <class Run>
void ShiftForInsertion(std::vector<Run>& runs, std::uint32_t at, std::uint32_t units, bool keepAtPoint)
{
    // With runs at 0 and 5, one unit inserted at 5 moves the second run to 6 and the first grows;
    // with keepAtPoint the second stays at 5 and takes in the unit. A run at 0 stays, or the start
    // of the text would have no run.
    for (auto& run : runs)
        if (run.position > at || (run.position == at && at > 0 && !keepAtPoint))
            run.position += units;
}

template <class Run> void ShiftForRemoval(std::vector<Run>& runs, std::uint32_t at)
{
    // A run that starts at the removed unit stays and takes the next one. With runs at 0, 3 and 4,
    // removing unit 3 moves the last to 3, where the two meet and the emptied earlier one is
    // erased. One removal empties at most one run, hence the break.
    for (auto& run : runs)
        if (run.position > at)
            --run.position;
    // A run that lost its only unit meets its successor: it goes.
    for (std::size_t i = 1; i < runs.size(); ++i) {
        if (runs[i].position <= runs[i - 1].position) {
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i - 1));
            break;
        }
    }
}

template <class F> void ForEachList(FormattedTextContent& c, F&& f)
{
    // InsertCodePoints names the same lists one by one, so a new run list must be added in both
    // places.
    f(c.fontRuns);
    f(c.paragraphFormatRuns);
    f(c.localeRuns);
    f(c.textDrawRuns);
    f(c.secondaryTextDrawRuns);
    f(c.errorDecorationRuns);
    f(c.linkRuns);
    f(c.listLevelRuns);
    f(c.listMarkerRuns);
}

bool NonLinkRunAt(const std::vector<LinkRun>& links, std::uint32_t at)
{
    for (const auto& run : links)
        if (run.position == at)
            return !run.isLink;
    return false;
}

void GiveUpCustomFlags(FormattedTextContent& c)
{
    c.charFlagsCustomized = false;
    c.charFlags.clear();
}

} // namespace

HRESULT InsertCodePoints(FormattedTextContent& content, const ULONG* codePoints, const ULONG* positions, LONG count)
{
    if (!codePoints || !positions)
        return E_POINTER;
    if (count < 0)
        return E_INVALIDARG;
    // An empty batch succeeds here even on an empty text; RemoveCharacters tests the text first
    // and returns E_FAIL for it.
    if (count == 0)
        return S_OK;
    if (content.sourceText.empty())
        return E_FAIL;
    const std::size_t length = content.sourceText.size();
    std::size_t added = 0;
    for (LONG j = 0; j < count; ++j) {
        if (positions[j] > length || (j > 0 && positions[j] <= positions[j - 1]))
            return E_INVALIDARG;
        if (codePoints[j] > kLastCodePoint)
            return E_INVALIDARG;
        added += codePoints[j] >= 0x10000 ? 2 : 1;
    }
    if (length + added > kMaxLength)
        return E_OUTOFMEMORY;

    return Kw::Guard([&]() -> HRESULT {
        FormattedTextContent c = content;
        // The fallback pass that follows starts again from the fonts as they were set.
        if (c.fontFallback)
            for (auto& run : c.fontRuns)
                if (run.requested)
                    run.font = std::move(run.requested);

        bool unlinkStart = false;
        std::uint32_t shift = 0;
        for (LONG j = 0; j < count; ++j) {
            const ULONG cp = codePoints[j];
            // Inserting U+1F600 at 2 and a letter at 5 puts the letter at 5 + 2 = 7, since the
            // first took two units.
            const auto at = static_cast<std::uint32_t>(positions[j] + shift);
            Kw::String units;
            if (cp >= 0x10000) {
                // U+1F600 becomes D83D DE00: 0xF600 >> 10 is 0x3D, and the low ten bits are 0x200.
                units.push_back(static_cast<char16_t>(((cp - 0x10000) >> 10) + 0xD800));
                units.push_back(static_cast<char16_t>((cp & 0x3FF) + 0xDC00));
            } else {
                units.push_back(static_cast<char16_t>(cp));
            }
            const auto k = static_cast<std::uint32_t>(units.size());
            // A blank or break typed where a link ends does not extend the link.
            const bool afterLink
                = at > 0 && NonLinkRunAt(c.linkRuns, at) && (EndsALink(cp) || EndsALink(c.sourceText[at - 1]));
            const bool linkAtStart
                = at == 0 && !c.linkRuns.empty() && c.linkRuns[0].position == 0 && c.linkRuns[0].isLink;

            // If a link covers units 0 to 4 and a non-link run starts at 5, a space typed at 5
            // leaves that run in place and falls outside the link, while a letter after a letter
            // moves it to 6 and lengthens the link.
            ShiftForInsertion(c.fontRuns, at, k, afterLink);
            ShiftForInsertion(c.paragraphFormatRuns, at, k, afterLink);
            ShiftForInsertion(c.localeRuns, at, k, afterLink);
            ShiftForInsertion(c.textDrawRuns, at, k, afterLink);
            ShiftForInsertion(c.secondaryTextDrawRuns, at, k, afterLink);
            ShiftForInsertion(c.errorDecorationRuns, at, k, afterLink);
            // Text typed before a link at the very start stays outside it: even the run at 0
            // moves, and a non-link run set at 0 after the loop fills the gap.
            if (linkAtStart) {
                for (auto& run : c.linkRuns)
                    run.position += k;
                unlinkStart = true;
            } else {
                ShiftForInsertion(c.linkRuns, at, k, afterLink);
            }
            // The inserted text belongs to the paragraph that starts at the point.
            ShiftForInsertion(c.listLevelRuns, at, k, true);
            ShiftForInsertion(c.listMarkerRuns, at, k, true);

            c.sourceText.insert(at, units);
            shift += k;
        }
        if (unlinkStart)
            SetRun(c.linkRuns, LinkRun{false, {}, 0, 0});
        GiveUpCustomFlags(c);
        content = std::move(c);
        return S_OK;
    });
}

HRESULT RemoveCharacters(FormattedTextContent& content, const ULONG* positions, LONG count)
{
    if (!positions)
        return E_POINTER;
    if (count < 0)
        return E_INVALIDARG;
    if (content.sourceText.empty())
        return E_FAIL;
    if (count == 0)
        return S_OK;
    const std::size_t length = content.sourceText.size();
    for (LONG j = 0; j < count; ++j)
        if (positions[j] >= length || (j > 0 && positions[j] <= positions[j - 1]))
            return E_INVALIDARG;

    return Kw::Guard([&]() -> HRESULT {
        FormattedTextContent c = content;
        for (LONG j = 0; j < count; ++j) {
            // Earlier removals of the batch moved this unit forward by j.
            const auto at = static_cast<std::uint32_t>(positions[j] - static_cast<ULONG>(j));
            ForEachList(c, [at](auto& runs) { ShiftForRemoval(runs, at); });
            // Searching backwards finds the last run that starts at or before the point, which
            // covers it now that the positions have shifted.
            for (auto run = c.errorDecorationRuns.rbegin(); run != c.errorDecorationRuns.rend(); ++run) {
                if (run->position <= at) {
                    run->on = false;
                    break;
                }
            }
            // One unit goes per position, so removing a surrogate pair takes both of its
            // positions.
            c.sourceText.erase(at, 1);
        }
        GiveUpCustomFlags(c);
        content = std::move(c);
        return S_OK;
    });
}
