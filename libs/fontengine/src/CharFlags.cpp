// Character flags and script runs of a text, from ICU's properties and
// break iterators (dictionary breaks for Thai, Lao, Khmer and CJK included).
#include "LayoutState.h"

#include <ZNTFontEngine/TextLayout.h>

#include <KwCore/Status.h>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Turns UTF-16 text into one flag word per unit and into runs of one script, with character
// properties and break positions taken from ICU. The three Init methods check their arguments
// first and then work under Kw::Guard. Break positions go through MarkBreaks, which only adds
// bits, so old ones have to be cleared beforehand; it walks a shared iterator under one lock.
// AssignScripts gives each unit a script, and the run method cuts the text where that script
// changes or where the formatter asks for a cut. Flags and runs count UTF-16 units, not
// characters.
bool IsParagraphBreak(char16_t c)
{
    return c == u'\r' || c == u'\n' || c == 0x2029 || c == 0x0085;
}

// Takes a whole code point because the variation selectors from U+E0100 lie outside the BMP and
// would not fit one UTF-16 unit.
bool IsBidiMarkOrSelector(char32_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
        || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || c == 0xFEFF;
}

bool IsJoiner(char32_t c)
{
    return c == 0x200C || c == 0x200D || c == 0x2060 || c == 0x034F;
}

// ICU fills its break-rule and dictionary caches on first use, synchronised in
// ways the thread checker cannot see; one lock makes the hand-over plain. The
// lock also guards the two iterators, made once: building one from its rules
// costs more than breaking a page of text.
std::mutex g_BreakLock;

// The caller must hold g_BreakLock until it has finished with the iterator. The static pointers
// keep ownership, so the result must not be deleted.
icu::BreakIterator* BreakIteratorOf(UBreakIteratorType kind)
{
    static std::unique_ptr<icu::BreakIterator> line, character;
    std::unique_ptr<icu::BreakIterator>& iterator = kind == UBRK_LINE ? line : character;
    if (!iterator) {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(kind == UBRK_LINE ? icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status)
                                         : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // Leaves the slot empty after a failure, so that the next call tries to build the iterator
        // again.
        if (U_FAILURE(status))
            iterator.reset();
    }
    return iterator.get();
}

// Break positions of one kind, as a flag per unit; ICU works on the whole text.
void MarkBreaks(
    const char16_t* text, std::uint32_t length, UBreakIteratorType kind, std::uint32_t flag, std::uint32_t* flags)
{
    // Held for the whole walk, since setText replaces the text of an iterator that every caller of
    // this kind shares.
    const std::lock_guard lock(g_BreakLock);
    icu::BreakIterator* iterator = BreakIteratorOf(kind);
    if (!iterator)
        return;
    UErrorCode status = U_ZERO_ERROR;
    // Over UTF-16 text ICU reports positions in units, so a position indexes flags directly.
    UText* source = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text), length, &status);
    iterator->setText(source, status);
    if (U_SUCCESS(status)) {
        // A flag sits on the unit after the break. The boundary at length has no unit and is
        // dropped, and position 0 is no line break. For "ab cd" the line boundaries 0, 3 and 5
        // mark only unit 3, while the character boundaries mark units 0 to 4.
        for (int32_t p = iterator->first(); p != icu::BreakIterator::DONE; p = iterator->next())
            if (p >= 0 && static_cast<std::uint32_t>(p) < length && (kind != UBRK_LINE || p > 0))
                flags[p] |= flag;
    }
    // The iterator keeps a shallow copy of the UText; it is not read again before the next text is set.
    utext_close(source);
}

// S_OK when there is text to mark, S_FALSE when it is empty, else the failure.
HRESULT CheckText(const char16_t* text, std::uint32_t length, const std::uint32_t* flags) noexcept
{
    // Tested before the pointers, so empty text is accepted even with null pointers.
    if (length == 0)
        return S_FALSE;
    if (!text || !flags)
        return E_POINTER;
    // ICU counts text in int32_t, which sets the upper limit.
    return length > 0x7FFFFFFFu ? E_INVALIDARG : S_OK;
}

} // namespace

// Rebuilds every flag word from nothing, so flags a caller had set before are lost;
// InitLineBreaksFromText is the one that leaves other bits alone.
HRESULT ZNTTextLayoutEngine::InitCharFlagsFromText(const char16_t* text, std::uint32_t length,
    std::uint32_t /*layoutOptions*/, std::uint32_t /*blockProgression*/, std::uint32_t* flags)
{
    if (const HRESULT checked = CheckText(text, length, flags); checked != S_OK)
        return SUCCEEDED(checked) ? S_OK : checked;
    return Kw::Guard([&] {
        std::memset(flags, 0, sizeof(std::uint32_t) * length);
        flags[0] |= CharFlags::ParagraphStart;
        for (std::uint32_t i = 0; i < length;) {
            char32_t c = 0;
            const std::uint32_t at = i;
            // Moves i past the character, by two units for a surrogate pair, so from here on i is
            // the start of the next character.
            U16_NEXT(text, i, length, c);
            std::uint32_t f = 0;
            if (IsParagraphBreak(static_cast<char16_t>(c))) {
                f |= CharFlags::ParagraphBreak | CharFlags::Control | CharFlags::WhiteSpace;
                // CR LF is one break: the paragraph starts after the LF.
                const bool crBeforeLf = c == u'\r' && i < length && text[i] == u'\n';
                // The start is set ahead on a unit the loop has not reached yet, which is why
                // flags are OR-ed in below and not assigned. In "a\r\nb" the CR sets nothing and
                // the LF marks unit 3. A break at the very end of the text opens no further
                // paragraph.
                if (!crBeforeLf && i < length)
                    flags[i] |= CharFlags::ParagraphStart;
            } else if (c == u'\t') {
                // Has to come before the general control test, which a tab would also pass, losing
                // its own flags.
                f |= CharFlags::Tab | CharFlags::ControlWithRoom | CharFlags::Control | CharFlags::WhiteSpace;
            } else if (IsBidiMarkOrSelector(c)) {
                f |= CharFlags::NoGlyphMark;
            } else if (IsJoiner(c)) {
                f |= CharFlags::NoGlyphJoiner;
            } else if (u_charType(c) == U_CONTROL_CHAR) {
                f |= CharFlags::Control;
            }
            // Independent of the chain above: a form feed, for example, ends up with both Control
            // and WhiteSpace.
            if (u_isUWhiteSpace(c))
                f |= CharFlags::WhiteSpace;
            if (u_hasBinaryProperty(c, UCHAR_LOWERCASE))
                f |= CharFlags::LowerCaseSource;
            // Both units of a surrogate pair carry the flags of their character.
            for (std::uint32_t u = at; u < i; ++u)
                flags[u] |= f;
        }
        MarkBreaks(text, length, UBRK_CHARACTER, CharFlags::GraphemeStart, flags);
        MarkBreaks(text, length, UBRK_LINE, CharFlags::BreakAllowed, flags);
        return S_OK;
    });
}

HRESULT ZNTTextLayoutEngine::InitLineBreaksFromText(const char16_t* text, std::uint32_t length, std::uint32_t* flags)
{
    // S_FALSE for empty text is a success code too, and is turned into S_OK here with no flag
    // touched.
    if (const HRESULT checked = CheckText(text, length, flags); checked != S_OK)
        return SUCCEEDED(checked) ? S_OK : checked;
    return Kw::Guard([&] {
        // MarkBreaks never clears a bit, so breaks of an earlier text would otherwise survive.
        for (std::uint32_t i = 0; i < length; ++i)
            flags[i] &= ~CharFlags::BreakAllowed;
        MarkBreaks(text, length, UBRK_LINE, CharFlags::BreakAllowed, flags);
        return S_OK;
    });
}

// Common and Inherited characters take the script before them, so punctuation and combining marks
// do not split a run. In "(a) б" the first four units become Latin, the leading bracket by the
// last step, and the fifth Cyrillic. Text without any real script stays Common.
void ZntFont::AssignScripts(const char16_t* text, std::uint32_t length, std::vector<UScriptCode>& scripts)
{
    scripts.assign(length, USCRIPT_COMMON);
    UScriptCode last = USCRIPT_COMMON;
    for (std::uint32_t i = 0; i < length;) {
        // ASCII is Latin in its letters and Common elsewhere: no property look-up for it.
        const char16_t unit = text[i];
        if (unit < 0x80) {
            // Setting bit 0x20 folds upper case onto lower case: 'A' (0x41) becomes 'a', while '['
            // (0x5B) becomes 0x7B, just past 'z', and is no letter.
            const bool letter = (unit | 0x20) >= u'a' && (unit | 0x20) <= u'z';
            if (letter)
                last = USCRIPT_LATIN;
            scripts[i++] = last;
            continue;
        }
        char32_t c = 0;
        const std::uint32_t at = i;
        U16_NEXT(text, i, length, c);
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
        if (U_FAILURE(status) || script == USCRIPT_INHERITED || script == USCRIPT_COMMON)
            script = last;
        last = script;
        for (std::uint32_t u = at; u < i; ++u)
            scripts[u] = script;
    }
    // Leading Common units take the first real script.
    std::uint32_t lead = 0;
    while (lead < length && scripts[lead] == USCRIPT_COMMON)
        ++lead;
    // When no real script was found lead equals length, and the second condition keeps
    // scripts[lead] from being read past the end.
    for (std::uint32_t u = 0; u < lead && lead < length; ++u)
        scripts[u] = scripts[lead];
}

// Count receives the number of runs even when they do not fit; the result is then S_FALSE and
// blocks stays untouched. A caller can therefore ask with room 0 and null blocks, and call again
// with enough room.
HRESULT ZNTTextLayoutEngine::InitScriptRunsAndLineBreaksFromText(const char16_t* text, std::uint32_t length,
    std::uint32_t room, ZNTTextFormatter* formatter, std::uint32_t /*blockProgression*/, std::uint32_t* charFlags,
    ScriptBlock* blocks, std::uint32_t* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    if (length == 0)
        return S_OK;
    if (!text || (room && !blocks))
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        std::vector<UScriptCode> scripts;
        ZntFont::AssignScripts(text, length, scripts);

        std::vector<bool> boundary(length + 1, false);
        for (std::uint32_t u = 1; u < length; ++u)
            boundary[u] = scripts[u] != scripts[u - 1];
        if (formatter && formatter->Reset()) {
            std::uint32_t next = 0;
            // Positions at 0 or from length on are ignored, as the text's own edges already bound
            // the first and last run.
            while (formatter->NextRun(&next))
                if (next > 0 && next < length)
                    boundary[next] = true;
        }
        std::vector<ScriptBlock> found;
        // Each block stores its exclusive end, not its start. "abжз" gives ends 2 and 4; a
        // formatter cut at 1 makes that 1, 2 and 4.
        for (std::uint32_t u = 1; u <= length; ++u)
            if (u == length || boundary[u])
                found.push_back({u, static_cast<std::uint32_t>(scripts[u - 1]), 0});
        *count = static_cast<std::uint32_t>(found.size());
        if (charFlags) {
            // Marked in a zeroed array of its own and merged, so only the break bit of the
            // caller's flags changes. This happens even when the blocks do not fit.
            std::vector<std::uint32_t> breaks(length, 0);
            MarkBreaks(text, length, UBRK_LINE, CharFlags::BreakAllowed, breaks.data());
            for (std::uint32_t u = 0; u < length; ++u)
                charFlags[u] = (charFlags[u] & ~CharFlags::BreakAllowed) | breaks[u];
        }
        if (found.size() > room)
            return S_FALSE;
        std::copy(found.begin(), found.end(), blocks);
        return S_OK;
    });
}

// Matches the whole string exactly, so "ar" gives 1 but "ar-EG" and "AR" give 41, the same as
// null.
std::uint32_t ZNTTextLayoutEngine::GetLanguageCode(const char* language)
{
    if (!language)
        return 41;
    const struct
    {
        const char* language;
        std::uint32_t code;
    } codes[] = {{"ar", 1}, {"bn", 3}, {"fa", 4}, {"gu", 5}, {"hi", 6}, {"mr", 6}, {"kn", 10}, {"ml", 14}, {"or", 18},
        {"ta", 23}, {"te", 24}, {"th", 25}, {"km", 54}, {"dz", 57}, {"ur", 59}, {"bo", 69}, {"pa", 72}};
    for (const auto& entry : codes)
        if (std::strcmp(language, entry.language) == 0)
            return entry.code;
    return 41;
}
