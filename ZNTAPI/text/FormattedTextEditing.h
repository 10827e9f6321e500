// Editing the content of a formatted text: inserting code points and removing units
// while every run list stays sorted, within the text and free of empty runs.
//
// Both operations change the source text and the runs only; the owner recomputes
// the display text and the character flags afterwards (customised flags are given
// up, since they no longer match the text).
#pragma once

#include "text/FormattedTextContent.h"

// Inserts codePoints[j] before the unit at positions[j] of the text before the call
// (at the end when it equals the length). E_POINTER for a null array, E_INVALIDARG for
// a negative count, positions that do not rise or lie beyond the text, or a code point
// above U+10FFFF; E_FAIL on an empty text. Nothing changes on failure.
HRESULT InsertCodePoints(FormattedTextContent& content, const ULONG* codePoints, const ULONG* positions, LONG count);

// Removes the units at positions (of the text before the call, rising, below the
// length). E_POINTER, E_INVALIDARG and E_FAIL as for insertion.
HRESULT RemoveCharacters(FormattedTextContent& content, const ULONG* positions, LONG count);

// The common insertion rule of the run setters: a run at the same position takes the
// new value, else the run is inserted in order.
template <class Run> void SetRun(std::vector<Run>& runs, Run run)
{
    auto at = runs.begin();
    while (at != runs.end() && at->position < run.position)
        ++at;
    if (at != runs.end() && at->position == run.position)
        *at = std::move(run);
    else
        runs.insert(at, std::move(run));
}
