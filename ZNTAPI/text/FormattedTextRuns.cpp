// The run operations of a formatted text: one insertion rule for every list, snapping
// of the paragraph-level lists, and list markers that take the attributes of the text
// that follows them.
#include "text/FormattedText.h"

#include "text/FormattedTextEditing.h"

#include <KwCore/Status.h>
#include <ZNTFontEngine/FontTypes.h>

#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <limits>

namespace {

// Counts and indexes go out as LONG, and this is its largest value.
constexpr std::size_t kMaxRuns = 0x7FFFFFFF;
// These two bounds are exclusive: 99 units of language and 9 of country still pass.
constexpr std::size_t kLanguageRoom = 100;
constexpr std::size_t kCountryRoom = 10;

template <class Run> HRESULT CheckRoom(const std::vector<Run>& runs)
{
    // Tested before the insertion, so a full list also refuses a run that would merely replace one
    // at the same position.
    return runs.size() >= kMaxRuns ? E_OUTOFMEMORY : S_OK;
}

template <class Run> HRESULT CheckIndex(const std::vector<Run>& runs, LONG index)
{
    // The sign is tested before the cast to an unsigned type.
    if (index < 0 || static_cast<std::size_t>(index) >= runs.size())
        return ZNT_E_VALUE_OUT_OF_RANGE;
    return S_OK;
}

template <class Run> HRESULT CountOf(const std::vector<Run>& runs, LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(runs.size());
    return S_OK;
}

template <class Interface, class Object> HRESULT HandOut(const Kw::ComPtr<Object>& object, Interface** out)
{
    // The caller receives its own reference and must release it. An empty pointer gives null
    // together with S_OK.
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (object) {
        *out = static_cast<Interface*>(object.Get());
        (*out)->AddRef();
    }
    return S_OK;
}

// A BSTR of the bytes of an ICU code, widened one by one.
HRESULT WidenCode(const char* code, BSTR* out)
{
    // ICU's language and country codes are ASCII, so widening the bytes keeps their meaning. An
    // empty code becomes an empty BSTR, not null.
    const Kw::String wide(code, code + std::char_traits<char>::length(code));
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The bytes of a locale part: each unit narrowed to a byte.
std::string Narrow(Kw::StringView part)
{
    std::string bytes;
    bytes.reserve(part.size());
    for (const char16_t unit : part)
        bytes.push_back(static_cast<char>(unit));
    return bytes;
}

// Whether ICU knows the script subtag of a locale.
bool CheckScriptName(const char* script)
{
    // ICU looks the name up among its script property values, so "Latn" is found while a made-up
    // four-letter tag gives UCHAR_INVALID_CODE.
    return u_getPropertyValueEnum(UCHAR_SCRIPT, script) != UCHAR_INVALID_CODE;
}

} // namespace

HRESULT ZNTFormattedText::LocaleName(BSTR language, BSTR country, std::string& name)
{
    // The name is written on success only, so a caller can build its run from it without touching
    // the list when the codes are refused.
    const Kw::StringView languageView = Kw::ViewOf(language);
    const Kw::StringView countryView = Kw::ViewOf(country);
    if (languageView.size() >= kLanguageRoom || countryView.size() >= kCountryRoom)
        return ZNT_E_MALFORMED_ARGUMENT;
    // Without language and country the default locale is used, minus its script: a default of
    // zh_Hans_CN yields zh_CN.
    if (languageView.empty() && countryView.empty()) {
        icu::Locale locale = icu::Locale::getDefault();
        if (*locale.getScript())
            locale = icu::Locale(locale.getLanguage(), locale.getCountry());
        name = locale.getName();
        return S_OK;
    }
    const std::string languageBytes = Narrow(languageView);
    const std::string countryBytes = Narrow(countryView);
    const icu::Locale locale(
        languageBytes.empty() ? nullptr : languageBytes.c_str(), countryBytes.empty() ? nullptr : countryBytes.c_str());
    if (locale.isBogus())
        return ZNT_E_MALFORMED_ARGUMENT;
    // The language argument can carry a script, as in "sr_Latn". ICU parses an unknown script
    // without calling the locale bogus, so it needs a check of its own.
    if (*locale.getScript() && !CheckScriptName(locale.getScript()))
        return ZNT_E_MALFORMED_ARGUMENT;
    name = locale.getName();
    return S_OK;
}

// ---- Positions and marker ranges -------------------------------------------------

HRESULT ZNTFormattedText::CheckPosition(LONG position, bool endAllowed) const noexcept
{
    // Position 0 passes even on an empty text, so that the initial runs can be set there. At
    // length 5 the range is 0 to 4, or 0 to 5 with endAllowed.
    const auto length = static_cast<LONG>(m_Text.size());
    if (position < 0)
        return ZNT_E_VALUE_OUT_OF_RANGE;
    if (position != 0 && (endAllowed ? position > length : position >= length))
        return ZNT_E_VALUE_OUT_OF_RANGE;
    return S_OK;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> ZNTFormattedText::MarkerRanges() const
{
    // Pairs each marker run that is on with the next run that is off, or with the end of the text.
    // In a text of 20 units, on at 0, off at 2 and on at 10 give (0, 2) and (10, 20). The end is
    // the first unit after the marker.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    const auto& markers = m_Content.listMarkerRuns;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (!markers[i].isMarker)
            continue;
        auto end = static_cast<std::uint32_t>(m_Text.size());
        for (std::size_t j = i + 1; j < markers.size(); ++j) {
            if (!markers[j].isMarker) {
                end = markers[j].position;
                break;
            }
        }
        ranges.emplace_back(markers[i].position, end);
    }
    return ranges;
}

// Runs that begin inside a marker (start, end] are pulled back to its start, or pass
// their value one run back, so the marker takes the attributes of the text after it.
template <class Run>
void ZNTFormattedText::UnifyMarkerRuns(std::vector<Run>& runs, std::uint32_t start, std::uint32_t end, bool forced)
{
    // Becomes true once a run stands at the marker's start; from then on an unforced call passes
    // values back instead of moving runs.
    bool seen = false;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        if (runs[k].position == start)
            seen = true;
        // The end is included, because a run that begins right after the marker is the one whose
        // attributes the marker should take.
        if (runs[k].position <= start || runs[k].position > end)
            continue;
        if constexpr (std::is_same_v<Run, FontRun>) {
            // A run drawn with a fallback font keeps its own font.
            const FontRun* before = nullptr;
            for (const auto& run : runs)
                if (run.position <= start)
                    before = &run;
            // The loop above leaves in before the last run at or ahead of the marker's start,
            // which is the one in force there. Its requested font is set when a fallback font is
            // drawn.
            if (k > 0 && before && before->requested)
                continue;
        }
        // Unforced, the run before takes the value but keeps its position, and the run itself
        // stays: A at 0 and B at 2 become B at 0 and B at 2 for a marker from 0 to 2. With no run
        // at the start yet, the run moves there instead: A at 0 and B at 12 become A at 0 and B at
        // 10 for a marker from 10 to 12.
        if (!forced && k > 0 && seen) {
            const std::uint32_t position = runs[k - 1].position;
            runs[k - 1] = runs[k];
            runs[k - 1].position = position;
        } else {
            // Moving can put several runs at the same position for a moment; the loop below clears
            // that up.
            runs[k].position = start;
            seen = true;
        }
    }
    // Of runs at one position the last survives, since the earlier neighbour is erased. For a
    // forced call with a marker from 0 to 3, A at 0, B at 1 and C at 3 all end up at 0, and C
    // remains. Going backwards keeps the remaining indexes valid.
    for (std::size_t i = runs.size(); i-- > 1;)
        if (runs[i].position <= runs[i - 1].position)
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i - 1));
}

template <class Run> void ZNTFormattedText::UnifyMarkerRunsEverywhere(std::vector<Run>& runs)
{
    // Used after a single run was set, hence not forced: the runs in the marker keep their places
    // where they can.
    for (const auto& [start, end] : MarkerRanges())
        UnifyMarkerRuns(runs, start, end, false);
}

void ZNTFormattedText::UnifyTextDrawMarkerRuns(std::vector<TextDrawRun>& runs)
{
    UnifyMarkerRunsEverywhere(runs);
}

void ZNTFormattedText::UnifyAllMarkerRuns()
{
    // The forced form, run when SetListMarker ends a marker. Links, error decorations and list
    // levels are left out, so a marker does not take these from the text after it.
    for (const auto& [start, end] : MarkerRanges()) {
        UnifyMarkerRuns(m_Content.paragraphFormatRuns, start, end, true);
        UnifyMarkerRuns(m_Content.fontRuns, start, end, true);
        UnifyMarkerRuns(m_Content.localeRuns, start, end, true);
        UnifyMarkerRuns(m_Content.textDrawRuns, start, end, true);
        UnifyMarkerRuns(m_Content.secondaryTextDrawRuns, start, end, true);
    }
}

// ---- Paragraph formats, fonts, locales, drawers, run objects ------------------------

HRESULT ZNTFormattedText::SetParagraphFormat(LONG position, IZNTParagraphFormat* format)
{
    if (!format)
        return E_POINTER;
    RETURN_IF_FAILED(CheckPosition(position, false));
    // Runs hold the library's own ZNTParagraphFormat, not the interface, so a format for which no
    // such object is found is refused.
    ZNTParagraphFormat* const object = LibraryObjectOf<ZNTParagraphFormat>(format, CLSID_ZNTParagraphFormat);
    if (!object)
        return E_INVALIDARG;
    // A format applies to a whole paragraph. For a paragraph that begins at 10, setting a format
    // at 14 places the run at 10.
    const LONG at = SnapToParagraphStart(position);
    RETURN_IF_FAILED(CheckRoom(m_Content.paragraphFormatRuns));
    return Kw::Guard([&]() -> HRESULT {
        SetDirty();
        SetRun(m_Content.paragraphFormatRuns,
            ParagraphFormatRun{Kw::ComPtr<ZNTParagraphFormat>(object), static_cast<std::uint32_t>(at)});
        // Has to follow SetRun: a format set on the text behind a marker must reach the marker as
        // well.
        UnifyMarkerRunsEverywhere(m_Content.paragraphFormatRuns);
        return S_OK;
    });
}

HRESULT ZNTFormattedText::get_ParagraphFormatRunCount(LONG* count)
{
    return CountOf(m_Content.paragraphFormatRuns, count);
}

HRESULT ZNTFormattedText::GetParagraphFormatRun(LONG index, LONG* position, IZNTParagraphFormat** format)
{
    if (!position || !format)
        return E_POINTER;
    *format = nullptr;
    // The out pointer is already null here, so a bad index does not leave a stale pointer with the
    // caller.
    RETURN_IF_FAILED(CheckIndex(m_Content.paragraphFormatRuns, index));
    const auto& run = m_Content.paragraphFormatRuns[static_cast<std::size_t>(index)];
    *position = static_cast<LONG>(run.position);
    return HandOut(run.format, format);
}

HRESULT ZNTFormattedText::SetFont(LONG position, IZNTFont* font)
{
    if (!font)
        return E_POINTER;
    RETURN_IF_FAILED(CheckPosition(position, false));
    ZNTFont* const object = LibraryObjectOf<ZNTFont>(font, CLSID_ZNTFont);
    if (!object)
        return E_INVALIDARG;
    // A font may change within a paragraph, so the position is only moved off the middle of a
    // surrogate pair, not back to the paragraph's start.
    const LONG at = CorrectPosition(position);
    RETURN_IF_FAILED(CheckRoom(m_Content.fontRuns));
    return Kw::Guard([&]() -> HRESULT {
        SetDirty();
        // The requested font is left empty, which marks the run as drawn with the font it was
        // given.
        SetRun(m_Content.fontRuns, FontRun{Kw::ComPtr<ZNTFont>(object), {}, static_cast<std::uint32_t>(at)});
        UnifyMarkerRunsEverywhere(m_Content.fontRuns);
        return S_OK;
    });
}

HRESULT ZNTFormattedText::get_FontRunCount(LONG* count)
{
    return CountOf(m_Content.fontRuns, count);
}

HRESULT ZNTFormattedText::GetFontRun(LONG index, LONG* position, IZNTFont** font)
{
    if (!position || !font)
        return E_POINTER;
    *font = nullptr;
    RETURN_IF_FAILED(CheckIndex(m_Content.fontRuns, index));
    const auto& run = m_Content.fontRuns[static_cast<std::size_t>(index)];
    *position = static_cast<LONG>(run.position);
    return HandOut(run.font, font);
}

HRESULT ZNTFormattedText::GetEffectiveFontRun(LONG index, LONG* position, IZNTFont** font)
{
    if (!position || !font)
        return E_POINTER;
    *font = nullptr;
    RETURN_IF_FAILED(CheckIndex(m_Content.fontRuns, index));
    const auto& run = m_Content.fontRuns[static_cast<std::size_t>(index)];
    *position = static_cast<LONG>(run.position);
    // For a run drawn with a fallback font this gives the font that was asked for, while
    // GetFontRun gives the one in the run. Without a fallback the two methods agree.
    return HandOut(run.requested ? run.requested : run.font, font);
}

HRESULT ZNTFormattedText::ResetFontRuns(IZNTFont* font)
{
    if (!font)
        return E_POINTER;
    ZNTFont* const object = LibraryObjectOf<ZNTFont>(font, CLSID_ZNTFont);
    if (!object)
        return E_INVALIDARG;
    // The new list is complete before it replaces the old one, so a failed allocation leaves the
    // existing runs in place. One run at 0 covers the whole text and needs no check of its
    // position.
    return Kw::Guard([&]() -> HRESULT {
        std::vector<FontRun> runs;
        runs.push_back({Kw::ComPtr<ZNTFont>(object), {}, 0});
        m_Content.fontRuns = std::move(runs);
        SetDirty();
        return S_OK;
    });
}

HRESULT ZNTFormattedText::SetLocale(LONG position, BSTR language, BSTR country)
{
    RETURN_IF_FAILED(CheckPosition(position, false));
    return Kw::Guard([&]() -> HRESULT {
        std::string name;
        // Inside the lambda this returns from the lambda, and Kw::Guard hands the code on. It
        // comes before SetDirty, so refused codes change nothing.
        RETURN_IF_FAILED(LocaleName(language, country, name));
        RETURN_IF_FAILED(CheckRoom(m_Content.localeRuns));
        SetDirty();
        SetRun(m_Content.localeRuns, LocaleRun{std::move(name), static_cast<std::uint32_t>(CorrectPosition(position))});
        UnifyMarkerRunsEverywhere(m_Content.localeRuns);
        return S_OK;
    });
}

HRESULT ZNTFormattedText::get_LocaleRunCount(LONG* count)
{
    return CountOf(m_Content.localeRuns, count);
}

HRESULT ZNTFormattedText::GetLocaleRun(LONG index, LONG* position, BSTR* language, BSTR* country)
{
    if (!position || !language || !country)
        return E_POINTER;
    *language = nullptr;
    *country = nullptr;
    RETURN_IF_FAILED(CheckIndex(m_Content.localeRuns, index));
    const auto& run = m_Content.localeRuns[static_cast<std::size_t>(index)];
    // The run stores an ICU name, but the codes go out in their three-letter ISO form: en_US is
    // returned as "eng" and "USA", not as the codes that were set.
    const icu::Locale locale(run.name.c_str());
    *position = static_cast<LONG>(run.position);
    RETURN_IF_FAILED(WidenCode(locale.getISO3Language(), language));
    // Both strings or neither: if the second allocation fails, the first is freed, so the caller
    // has nothing to release.
    if (FAILED(WidenCode(locale.getISO3Country(), country))) {
        SysFreeString(*language);
        *language = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

namespace {
// Shared by the main and the secondary drawer list. It does not check the position, so callers
// must run CheckPosition first, and they unify the marker runs afterwards.
template <class Owner>
HRESULT SetDrawerRun(Owner& owner, std::vector<TextDrawRun>& runs, LONG position, IZNTTextDraw* drawer)
{
    RETURN_IF_FAILED(CheckRoom(runs));
    return Kw::Guard([&]() -> HRESULT {
        owner.SetDirty();
        SetRun(runs,
            TextDrawRun{Kw::ComPtr<IZNTTextDraw>(drawer), static_cast<std::uint32_t>(owner.CorrectPosition(position))});
        return S_OK;
    });
}

HRESULT GetDrawerRun(const std::vector<TextDrawRun>& runs, LONG index, LONG* position, IZNTTextDraw** drawer)
{
    if (!position || !drawer)
        return E_POINTER;
    *drawer = nullptr;
    RETURN_IF_FAILED(CheckIndex(runs, index));
    const auto& run = runs[static_cast<std::size_t>(index)];
    *position = static_cast<LONG>(run.position);
    // A run may hold a null drawer, which stands for the built-in one, so it is resolved through
    // EffectiveDrawer before it goes out.
    return HandOut(ZNTFormattedText::EffectiveDrawer(run.drawer), drawer);
}
} // namespace

HRESULT ZNTFormattedText::SetTextDraw(LONG position, IZNTTextDraw* drawer)
{
    // The built-in drawer cannot be chosen by passing null here; SetInitialRuns writes that run
    // itself.
    if (!drawer)
        return E_POINTER;
    RETURN_IF_FAILED(CheckPosition(position, false));
    RETURN_IF_FAILED(SetDrawerRun(*this, m_Content.textDrawRuns, position, drawer));
    return Kw::Guard([&]() -> HRESULT {
        UnifyTextDrawMarkerRuns(m_Content.textDrawRuns);
        return S_OK;
    });
}

HRESULT ZNTFormattedText::get_TextDrawRunCount(LONG* count)
{
    return CountOf(m_Content.textDrawRuns, count);
}

HRESULT ZNTFormattedText::GetTextDrawRun(LONG index, LONG* position, IZNTTextDraw** drawer)
{
    return GetDrawerRun(m_Content.textDrawRuns, index, position, drawer);
}

HRESULT ZNTFormattedText::SetSecondaryTextDraw(LONG position, IZNTTextDraw* drawer)
{
    if (!drawer)
        return E_POINTER;
    RETURN_IF_FAILED(CheckPosition(position, false));
    // This list gets no run from SetInitialRuns, so its first run may begin in the middle of the
    // text.
    RETURN_IF_FAILED(SetDrawerRun(*this, m_Content.secondaryTextDrawRuns, position, drawer));
    return Kw::Guard([&]() -> HRESULT {
        UnifyTextDrawMarkerRuns(m_Content.secondaryTextDrawRuns);
        return S_OK;
    });
}

HRESULT ZNTFormattedText::get_SecondaryTextDrawRunCount(LONG* count)
{
    return CountOf(m_Content.secondaryTextDrawRuns, count);
}

HRESULT ZNTFormattedText::GetSecondaryTextDrawRun(LONG index, LONG* position, IZNTTextDraw** drawer)
{
    return GetDrawerRun(m_Content.secondaryTextDrawRuns, index, position, drawer);
}

HRESULT ZNTFormattedText::SetRunObject(LONG position, IUnknown* object)
{
    if (!object)
        return E_POINTER;
    RETURN_IF_FAILED(CheckPosition(position, false));
    // Run objects live in m_RunObjects, beside m_Content and not in it, and setting one does not
    // touch the marker runs.
    RETURN_IF_FAILED(CheckRoom(m_RunObjects));
    return Kw::Guard([&]() -> HRESULT {
        SetDirty();
        SetRun(m_RunObjects,
            RunObjectEntry{Kw::ComPtr<IUnknown>(object), static_cast<std::uint32_t>(CorrectPosition(position))});
        return S_OK;
    });
}

HRESULT ZNTFormattedText::get_RunObjectCount(LONG* count)
{
    return CountOf(m_RunObjects, count);
}

HRESULT ZNTFormattedText::GetRunObject(LONG index, LONG* position, IUnknown** object)
{
    if (!position || !object)
        return E_POINTER;
    *object = nullptr;
    RETURN_IF_FAILED(CheckIndex(m_RunObjects, index));
    const auto& run = m_RunObjects[static_cast<std::size_t>(index)];
    *position = static_cast<LONG>(run.position);
    return HandOut(run.object, object);
}

// ---- Marked range ----------------------------------------------------------------

HRESULT ZNTFormattedText::SetMarkedRange(LONG start, double a, double b)
{
    // The cast turns a negative start into a huge number, so one comparison rejects both ends: -1
    // becomes 4294967295. Position 0 passes on an empty text too.
    if (start != 0 && static_cast<ULONG>(start) >= m_Text.size())
        return ZNT_E_VALUE_OUT_OF_RANGE;
    // Stores the start and the two values but leaves the valid flag alone; SetMarkedRangeEnd
    // raises it, so the start has to be set first.
    m_MarkedRange.start = static_cast<std::uint32_t>(CorrectPosition(start));
    m_MarkedRange.a = a;
    m_MarkedRange.b = b;
    SetDirty();
    return S_OK;
}

HRESULT ZNTFormattedText::SetMarkedRangeEnd(LONG end)
{
    if (end != 0 && static_cast<ULONG>(end) >= m_Text.size())
        return ZNT_E_VALUE_OUT_OF_RANGE;
    const auto at = static_cast<std::uint32_t>(CorrectPosition(end));
    // An end before the start is ignored without an error: with a start of 8, an end of 5 returns
    // S_OK and changes nothing. An end equal to the start is accepted.
    if (m_MarkedRange.start > at)
        return S_OK;
    m_MarkedRange.end = at;
    m_MarkedRange.valid = true;
    SetDirty();
    return S_OK;
}

HRESULT ZNTFormattedText::GetMarkedRange(LONG* start, LONG* end, double* a, double* b)
{
    if (!start || !end || !a || !b)
        return E_POINTER;
    // With S_FALSE the four out parameters are not written, so callers must tell it apart from
    // S_OK.
    if (!m_MarkedRange.valid)
        return S_FALSE;
    *start = static_cast<LONG>(m_MarkedRange.start);
    *end = static_cast<LONG>(m_MarkedRange.end);
    *a = m_MarkedRange.a;
    *b = m_MarkedRange.b;
    return S_OK;
}

// ---- Error decorations and links --------------------------------------------------

HRESULT ZNTFormattedText::SetErrorDecoration(LONG position, VARIANT_BOOL on)
{
    RETURN_IF_FAILED(CheckPosition(position, true));
    // The end of the text is a harmless no-op, not an error: at length 5, position 5 gives S_FALSE
    // and 6 an out-of-range code. On an empty text position 0 is the end.
    if (static_cast<std::size_t>(position) == m_Text.size())
        return S_FALSE;
    RETURN_IF_FAILED(CheckRoom(m_Content.errorDecorationRuns));
    return Kw::Guard([&]() -> HRESULT {
        SetDirty();
        // Only VARIANT_TRUE switches the decoration on; other nonzero values count as off.
        SetRun(m_Content.errorDecorationRuns,
            ErrorDecorationRun{on == VARIANT_TRUE, static_cast<std::uint32_t>(CorrectPosition(position))});
        return S_OK;
    });
}

HRESULT ZNTFormattedText::get_ErrorDecorationRunCount(LONG* count)
{
    return CountOf(m_Content.errorDecorationRuns, count);
}

HRESULT ZNTFormattedText::GetErrorDecorationRun(LONG index, LONG* position, VARIANT_BOOL* on)
{
    if (!position || !on)
        return E_POINTER;
    RETURN_IF_FAILED(CheckIndex(m_Content.errorDecorationRuns, index));
    const auto& run = m_Content.errorDecorationRuns[static_cast<std::size_t>(index)];
    *position = static_cast<LONG>(run.position);
    *on = Kw::ToVariantBool(run.on);
    return S_OK;
}

HRESULT ZNTFormattedText::ClearErrorDecorations()
{
    if (!m_Content.errorDecorationRuns.empty())
        SetDirty();
    m_Content.errorDecorationRuns.clear();
    // Puts back a run that is off at position 0, so the list of a text with characters does not
    // stay empty. On an empty text it does, and the result is S_FALSE.
    return SetErrorDecoration(0, VARIANT_FALSE);
}

HRESULT ZNTFormattedText::SetLink(LONG position, VARIANT_BOOL isLink, BSTR target, LONG kind)
{
    // Tested before the position, so with links disabled even an invalid position gives S_FALSE.
    if (!m_Content.linksEnabled)
        return S_FALSE;
    RETURN_IF_FAILED(CheckPosition(position, true));
    const bool atEnd = static_cast<std::size_t>(position) == m_Text.size();
    // A link needs a character to begin on, but its closing run may stand at the end: a link on
    // units 3 and 4 of a five-unit text is closed by a run at 5.
    if (isLink == VARIANT_TRUE && atEnd)
        return S_FALSE;
    RETURN_IF_FAILED(CheckRoom(m_Content.linkRuns));
    return Kw::Guard([&]() -> HRESULT {
        // An ending run may stand at the end of the text.
        const LONG at = atEnd ? position : CorrectPosition(position);
        LinkRun run{isLink == VARIANT_TRUE, Kw::String(Kw::ViewOf(target)), static_cast<std::uint32_t>(kind),
            static_cast<std::uint32_t>(at)};
        // The run, with its copy of the target, is built before the object is marked dirty, so a
        // failed copy changes nothing.
        SetDirty();
        SetRun(m_Content.linkRuns, std::move(run));
        return S_OK;
    });
}

HRESULT ZNTFormattedText::get_LinkRunCount(LONG* count)
{
    return CountOf(m_Content.linkRuns, count);
}

HRESULT ZNTFormattedText::GetLinkRun(LONG index, LONG* position, VARIANT_BOOL* isLink, BSTR* target, LONG* kind)
{
    if (!position || !isLink || !kind)
        return E_POINTER;
    // The target is the one optional out parameter; a caller that passes null is spared the
    // allocation of the string.
    if (target)
        *target = nullptr;
    RETURN_IF_FAILED(CheckIndex(m_Content.linkRuns, index));
    const auto& run = m_Content.linkRuns[static_cast<std::size_t>(index)];
    if (target) {
        *target = SysAllocStringLen(run.target.data(), static_cast<UINT>(run.target.size()));
        // Returns before position, link flag and kind are written, so a failure hands out no
        // partial result.
        if (!*target)
            return E_OUTOFMEMORY;
    }
    *position = static_cast<LONG>(run.position);
    *isLink = Kw::ToVariantBool(run.isLink);
    *kind = static_cast<LONG>(run.kind);
    return S_OK;
}

// ---- List levels and markers -----------------------------------------------------

HRESULT ZNTFormattedText::SetListLevel(LONG position, LONG level, LONG value2, double value3, LONG value4)
{
    RETURN_IF_FAILED(CheckPosition(position, true));
    if (static_cast<std::size_t>(position) == m_Text.size())
        return S_FALSE;
    RETURN_IF_FAILED(CheckRoom(m_Content.listLevelRuns));
    return Kw::Guard([&]() -> HRESULT {
        // A level belongs to a whole paragraph, so any position in it ends up at the paragraph's
        // start.
        const LONG at = CorrectPosition(SnapToParagraphStart(position));
        SetDirty();
        SetRun(m_Content.listLevelRuns, ListLevelRun{level, value2, value3, value4, static_cast<std::uint32_t>(at)});
        return S_OK;
    });
}

HRESULT ZNTFormattedText::get_ListLevelRunCount(LONG* count)
{
    return CountOf(m_Content.listLevelRuns, count);
}

HRESULT ZNTFormattedText::GetListLevelRun(
    LONG index, LONG* position, LONG* level, LONG* value2, double* value3, LONG* value4)
{
    if (!position || !level || !value2 || !value3 || !value4)
        return E_POINTER;
    RETURN_IF_FAILED(CheckIndex(m_Content.listLevelRuns, index));
    const auto& run = m_Content.listLevelRuns[static_cast<std::size_t>(index)];
    *position = static_cast<LONG>(run.position);
    *level = run.level;
    *value2 = run.value2;
    *value3 = run.value3;
    *value4 = run.value4;
    return S_OK;
}

HRESULT ZNTFormattedText::SetListMarker(LONG position, VARIANT_BOOL isMarker, double offset)
{
    RETURN_IF_FAILED(CheckPosition(position, true));
    if (static_cast<std::size_t>(position) == m_Text.size())
        return S_FALSE;
    RETURN_IF_FAILED(CheckRoom(m_Content.listMarkerRuns));
    return Kw::Guard([&]() -> HRESULT {
        // Any nonzero value counts as on here, unlike in SetErrorDecoration and SetLink.
        const bool on = isMarker != 0;
        // A marker begins with its paragraph, but it ends where its own text does. For a paragraph
        // "1. item" at 0, the on run stands at 0 and the off run at 3, which must not be snapped
        // back to 0.
        const LONG at = CorrectPosition(on ? SnapToParagraphStart(position) : position);
        SetDirty();
        SetRun(m_Content.listMarkerRuns, ListMarkerRun{on, offset, static_cast<std::uint32_t>(at)});
        // Unifying waits for the off run because that fixes the marker's end. Without one, a
        // marker at 0 in a text of 20 units would reach from 0 to 20, and the forced form would
        // draw all runs of a list in that stretch together into one.
        if (!on)
            UnifyAllMarkerRuns();
        return S_OK;
    });
}

HRESULT ZNTFormattedText::get_ListMarkerRunCount(LONG* count)
{
    return CountOf(m_Content.listMarkerRuns, count);
}

HRESULT ZNTFormattedText::GetListMarkerRun(LONG index, LONG* position, VARIANT_BOOL* isMarker, double* offset)
{
    if (!position || !isMarker || !offset)
        return E_POINTER;
    RETURN_IF_FAILED(CheckIndex(m_Content.listMarkerRuns, index));
    const auto& run = m_Content.listMarkerRuns[static_cast<std::size_t>(index)];
    *position = static_cast<LONG>(run.position);
    *isMarker = Kw::ToVariantBool(run.isMarker);
    *offset = run.offset;
    return S_OK;
}
