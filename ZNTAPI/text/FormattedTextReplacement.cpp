// Setting, replacing and editing the text of a formatted text, with its runs kept
// consistent: fresh runs for a new text, the first runs for a replaced one, runs moved
// and merged around insertions and removals.
#include "text/FormattedText.h"

#include "text/FormattedTextEditing.h"
#include "text/NativeDigits.h"

#include <KwCore/Status.h>

#include <unicode/locid.h>

#include <algorithm>

namespace {

constexpr std::size_t kMaxTextLength = 0x80000000u;

// The units of a BSTR up to its first zero; an overlong text counts as empty.
Kw::StringView UnitsOf(BSTR text)
{
    // The view borrows the caller's BSTR, so both users copy it into a Kw::String before keeping
    // it.
    const Kw::StringView units = Kw::ViewOf(text);
    return units.size() > kMaxTextLength ? Kw::StringView() : units;
}

bool IsParagraphBreak(ULONG codePoint)
{
    // U+2029 or a line feed ends a paragraph; a lone carriage return does not count.
    return codePoint == 0x2029 || codePoint == u'\n';
}

template <class Run> void KeepFirstRun(std::vector<Run>& runs, Run fresh, std::size_t length)
{
    // The fresh run serves a list that has no run at all; otherwise it is dropped and the old
    // first run lives on.
    if (runs.empty()) {
        runs.push_back(std::move(fresh));
        return;
    }
    runs.resize(1);
    // The kept run may lie beyond a shorter new text: a first run at 5 moves to 3 when the new
    // length is 3.
    runs.front().position = std::min<std::uint32_t>(runs.front().position, static_cast<std::uint32_t>(length));
}

template <class Run> bool StartsInsideSurrogatePair(const std::vector<Run>& runs, const ZNTFormattedText& text)
{
    // A position that CorrectPosition would move lies between the two halves of a pair. Position 0
    // has no unit before it and needs no check.
    return std::any_of(runs.begin(), runs.end(), [&](const Run& run) {
        const auto position = static_cast<LONG>(run.position);
        return position > 0 && text.CorrectPosition(position) != position;
    });
}

} // namespace

void ZNTFormattedText::DeriveDisplayText()
{
    // The source text stays as it was given, and native digits go into the display text alone.
    // Positions are checked against m_Text, so this has to run after a change of the source text
    // and before runs are set.
    Kw::String display;
    if (SubstituteNativeDigits(m_Content.sourceText, m_Content.localeRuns, m_pDigitLocale.get(), display))
        m_Text = std::move(display);
    else
        m_Text = m_Content.sourceText;
}

HRESULT ZNTFormattedText::FallBackIfOn()
{
    return m_Content.fontFallback ? ApplyFontFallback() : S_OK;
}

HRESULT ZNTFormattedText::SetInitialRuns(IZNTFont* font, IZNTParagraphFormat* format, IZNTTextDraw* drawer)
{
    if (!font || !format)
        return E_POINTER;
    // The setters below work on the display text, so it must be in place before this call. An
    // empty text is allowed, because CheckPosition accepts 0 at length 0.
    RETURN_IF_FAILED(RecomputeCharFlags());
    RETURN_IF_FAILED(SetFont(0, font));
    RETURN_IF_FAILED(SetParagraphFormat(0, format));
    // Null language and country select ICU's default locale; see LocaleName.
    RETURN_IF_FAILED(SetLocale(0, nullptr, nullptr));
    // A null drawer stands for the built-in one, in the runs as in the stream.
    m_Content.defaultTextDraw = drawer;
    if (drawer)
        RETURN_IF_FAILED(SetTextDraw(0, drawer));
    else
        RETURN_IF_FAILED(Kw::Guard([&]() -> HRESULT {
            // SetTextDraw refuses null, so the run for the built-in drawer goes straight into the
            // list.
            SetRun(m_Content.textDrawRuns, TextDrawRun{{}, 0});
            return S_OK;
        }));
    // On an empty text this returns S_FALSE and adds no run, and so do the list level and the list
    // marker. S_FALSE is a success code, so the initialization still goes through.
    RETURN_IF_FAILED(SetErrorDecoration(0, VARIANT_FALSE));
    RETURN_IF_FAILED(SetLink(0, VARIANT_FALSE, nullptr, 0));
    RETURN_IF_FAILED(SetListLevel(0, -1, -1, 0.0, 0));
    RETURN_IF_FAILED(SetListMarker(0, VARIANT_FALSE, 0.0));
    return S_OK;
}

HRESULT ZNTFormattedText::InitializeText(BSTR text, IZNTFont* font, IZNTParagraphFormat* format, IZNTTextDraw* drawer)
{
    // Checked ahead of Clear, so a null argument leaves the old text and runs untouched.
    if (!font || !format)
        return E_POINTER;
    Clear();
    const HRESULT hr = Kw::Guard([&]() -> HRESULT {
        m_Content.sourceText = Kw::String(UnitsOf(text));
        // No run of the new text has been set at this point. A locale meant for its digits
        // therefore has to come through m_pDigitLocale, as SetTextWithFormatting arranges.
        DeriveDisplayText();
        return SetInitialRuns(font, format, drawer);
    });
    // A failure midway could leave a text with half of its runs, so the whole content is dropped.
    if (FAILED(hr))
        Clear();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT ZNTFormattedText::SetText(BSTR text, IZNTFont* font, IZNTParagraphFormat* format, IZNTTextDraw* drawer)
{
    if (!font || !format)
        return E_POINTER;
    const HRESULT hr = InitializeText(text, font, format, drawer);
    // Clearing turned the switch on; the pass's own answer is not the caller's concern.
    FallBackIfOn();
    return hr;
}

HRESULT ZNTFormattedText::SetTextWithFormatting(BSTR text, IZNTTextFormatting* formatting)
{
    // Gathers everything from the formatting first, then lets SetText build text and runs, then
    // sets the locale.
    if (!formatting)
        return E_POINTER;
    Kw::ComPtr<IZNTFont> font, fontClone;
    Kw::ComPtr<IZNTParagraphFormat> format, formatClone;
    Kw::ComPtr<IZNTTextDraw> drawer, drawerClone;
    RETURN_IF_FAILED(formatting->get_Font(font.Put()));
    RETURN_IF_FAILED(formatting->get_ParagraphFormat(format.Put()));
    RETURN_IF_FAILED(formatting->get_TextDraw(drawer.Put()));
    // Clones keep later changes to the caller's objects out of this text. A missing font or format
    // stays null here and makes SetText return E_POINTER.
    if (font)
        RETURN_IF_FAILED(font->Clone(fontClone.Put()));
    if (format)
        RETURN_IF_FAILED(format->Clone(formatClone.Put()));
    if (drawer)
        RETURN_IF_FAILED(drawer->Clone(drawerClone.Put()));

    tovuZNTBlockProgression progression = tovuZNTBlockProgression0;
    LONG options = 0;
    RETURN_IF_FAILED(formatting->get_BlockProgression(&progression));
    RETURN_IF_FAILED(formatting->get_LayoutOptions(&options));
    m_Content.blockProgression = progression;
    m_Content.layoutOptions = static_cast<std::uint32_t>(options);

    Kw::BString language, country;
    RETURN_IF_FAILED(formatting->GetLocale(language.Put(), country.Put()));
    // An unusable locale leaves the digits alone here and is refused below.
    RETURN_IF_FAILED(Kw::Guard([&]() -> HRESULT {
        std::string name;
        if (SUCCEEDED(LocaleName(language.Get(), country.Get(), name)))
            m_pDigitLocale = std::make_unique<std::string>(std::move(name));
        return S_OK;
    }));
    // The digit locale serves only the substitution of this SetText.
    const HRESULT hr = SetText(text, fontClone.Get(), formatClone.Get(), drawerClone.Get());
    // Reset before the result is looked at, so that a failed SetText leaves no digit locale behind
    // for a later DeriveDisplayText.
    m_pDigitLocale.reset();
    RETURN_IF_FAILED(hr);

    // SetInitialRuns put the default locale at position 0, so the formatting's own locale can be
    // set only after SetText.
    RETURN_IF_FAILED(SetLocale(0, language.Get(), country.Get()));
    RETURN_IF_FAILED(SetErrorDecoration(0, VARIANT_FALSE));
    RETURN_IF_FAILED(SetLink(0, VARIANT_FALSE, nullptr, 0));
    return S_OK;
}

HRESULT ZNTFormattedText::put_Text(BSTR text)
{
    SetDirty();
    // The new text inherits its attributes from existing runs, so a text without a font run is
    // refused.
    if (m_Content.fontRuns.empty())
        return E_FAIL;
    const HRESULT hr = Kw::Guard([&]() -> HRESULT {
        m_Content.sourceText = Kw::String(UnitsOf(text));
        DeriveDisplayText();
        return RecomputeCharFlags();
    });
    // Text, flags and runs may disagree after a failure, so nothing of them is kept.
    if (FAILED(hr)) {
        Clear();
        return hr;
    }
    RETURN_IF_FAILED(Kw::Guard([&]() -> HRESULT {
        const std::size_t length = m_Text.size();
        auto& c = m_Content;
        // Cutting each of these lists to its first run gives the whole new text the attributes the
        // old one began with. The fresh font run is a formality, since an empty font list was
        // refused above.
        KeepFirstRun(c.fontRuns, FontRun{}, length);
        KeepFirstRun(c.paragraphFormatRuns, ParagraphFormatRun{Kw::MakeObject<ZNTParagraphFormat>(), 0}, length);
        KeepFirstRun(c.localeRuns, LocaleRun{icu::Locale::getDefault().getName(), 0}, length);
        KeepFirstRun(c.textDrawRuns, TextDrawRun{}, length);
        KeepFirstRun(c.errorDecorationRuns, ErrorDecorationRun{}, length);
        KeepFirstRun(c.linkRuns, LinkRun{}, length);
        KeepFirstRun(c.listLevelRuns, ListLevelRun{0, 0, 0.0, 0, 0}, length);
        KeepFirstRun(c.listMarkerRuns, ListMarkerRun{}, length);
        // Secondary drawers need no run at the start of the text, so this list may be empty.
        c.secondaryTextDrawRuns.clear();
        return S_OK;
    }));
    // The result of the fallback pass is not passed on: the text is already in place.
    FallBackIfOn();
    return S_OK;
}

HRESULT ZNTFormattedText::ReplaceCharacters(BSTR text)
{
    if (m_Text.empty())
        return S_FALSE;
    SetDirty();
    if (m_Content.fontRuns.empty())
        return E_FAIL;
    const Kw::StringView units = UnitsOf(text);
    // The runs keep their positions, which works only if the length in UTF-16 units stays the
    // same. A character outside the BMP counts as two.
    if (units.size() != m_Text.size())
        return E_INVALIDARG;
    HRESULT hr = Kw::Guard([&]() -> HRESULT {
        m_Content.sourceText = Kw::String(units);
        DeriveDisplayText();
        return RecomputeCharFlags();
    });
    if (FAILED(hr)) {
        Clear();
        return hr;
    }
    const auto& c = m_Content;
    std::vector<LinkRun> innerLinks;
    // A run that ends a link may stand at the end of the text, where there is no character to
    // split.
    for (const auto& run : c.linkRuns)
        if (run.position != m_Text.size())
            innerLinks.push_back(run);
    // Equal length does not keep the pairs in place. With a font run at 2, replacing "abcd" by
    // "a", a surrogate pair and "d" puts the pair on units 1 and 2, and the run would start at its
    // second half.
    if (StartsInsideSurrogatePair(c.fontRuns, *this) || StartsInsideSurrogatePair(c.localeRuns, *this)
        || StartsInsideSurrogatePair(c.textDrawRuns, *this) || StartsInsideSurrogatePair(c.secondaryTextDrawRuns, *this)
        || StartsInsideSurrogatePair(c.errorDecorationRuns, *this) || StartsInsideSurrogatePair(innerLinks, *this)) {
        Clear();
        return E_INVALIDARG;
    }
    FallBackIfOn();
    return S_OK;
}

HRESULT ZNTFormattedText::InsertCodePoints(ULONG* codePoints, ULONG* positions, LONG count)
{
    // List editing follows m_bListEditing as it stands; InsertCodePointsEx sets it for a single
    // call.
    return InsertCodePointsInt(codePoints, positions, count);
}

HRESULT ZNTFormattedText::InsertCodePointsEx(ULONG* codePoints, ULONG* positions, LONG count, VARIANT_BOOL listEditing)
{
    // Any nonzero value turns list editing on, whereas RemoveCharacters accepts VARIANT_TRUE
    // alone.
    m_bListEditing = listEditing != 0;
    const HRESULT hr = InsertCodePointsInt(codePoints, positions, count);
    m_bListEditing = true;
    return hr;
}

HRESULT ZNTFormattedText::InsertCodePointsInt(const ULONG* codePoints, const ULONG* positions, LONG count)
{
    if (!codePoints || !positions)
        return E_POINTER;
    if (count < 0)
        return E_INVALIDARG;
    if (count == 0)
        return S_OK;
    if (m_Content.sourceText.empty())
        return E_FAIL;
    const std::size_t last = static_cast<std::size_t>(count) - 1;
    // A break typed on an empty list item can end the list instead of adding a paragraph. If
    // EndListOnEmptyItem returns true, the call is finished and nothing is inserted. The bound on
    // the position comes first, because the method takes a LONG; the end of the text is a legal
    // place to insert.
    if (m_bListEditing && count <= 2 && IsParagraphBreak(codePoints[last])
        && positions[last] <= static_cast<ULONG>(m_Text.size())
        && EndListOnEmptyItem(static_cast<LONG>(positions[last])))
        return S_OK;

    // The leading :: picks the free function, which edits text and runs in m_Content together. If
    // it fails, the display text is still untouched and the object is not marked dirty.
    RETURN_IF_FAILED(::InsertCodePoints(m_Content, codePoints, positions, count));
    SetDirty();
    HRESULT hr = Kw::Guard([&]() -> HRESULT {
        DeriveDisplayText();
        return S_OK;
    });
    if (SUCCEEDED(hr))
        hr = RecomputeCharFlags();

    // Where the new paragraph after the last inserted break begins.
    LONG afterBreak = -1;
    // Positions refer to the text before the insertion, so the units inserted by earlier entries
    // are added. U+1F600 and a line feed, both at 3, give a shift of 2 and an afterBreak of 3 + 2
    // + 1 = 6.
    LONG shift = 0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) {
        const LONG units = codePoints[j] >= 0x10000 ? 2 : 1;
        if (IsParagraphBreak(codePoints[j]))
            afterBreak = static_cast<LONG>(positions[j]) + shift + units;
        shift += units;
    }
    if (SUCCEEDED(hr) && m_bListEditing && !m_Content.listLevelRuns.empty() && afterBreak >= 0) {
        // The pause object lives to the end of this block, so it is gone before ApplyFontFallback
        // runs below.
        const FallbackPause pause(*this);
        ContinueList(afterBreak);
    }
    if (SUCCEEDED(hr) && m_Content.fontFallback)
        return ApplyFontFallback();
    return hr;
}

HRESULT ZNTFormattedText::RemoveCharacters(ULONG* positions, LONG count, VARIANT_BOOL listEditing)
{
    return RemoveCharactersInt(positions, count, listEditing == VARIANT_TRUE);
}

HRESULT ZNTFormattedText::RemoveCharactersInt(const ULONG* positions, LONG count, bool listEditing)
{
    if (!positions)
        return E_POINTER;
    if (count < 0)
        return E_INVALIDARG;
    // The same positions are erased from the source and the display text, so the two must have
    // equal lengths.
    if (m_Content.sourceText.empty() || m_Content.sourceText.size() != m_Text.size())
        return E_FAIL;
    if (count == 0)
        return S_OK;
    const std::size_t last = static_cast<std::size_t>(count) - 1;
    // If OutdentUnmarkedParagraph returns true, it has handled the key stroke by changing the
    // list, and no character is removed. Unlike an insertion, a removal needs a character at its
    // position, hence < and not <=.
    if (listEditing && count <= 2 && positions[last] < static_cast<ULONG>(m_Text.size())
        && OutdentUnmarkedParagraph(static_cast<LONG>(positions[last])))
        return S_OK;

    RETURN_IF_FAILED(::RemoveCharacters(m_Content, positions, count));
    // The loop below runs from the last position to the first, so an erasure does not move the
    // ones still to come. With 2 and 5, erasing 2 first would make 5 hit the unit that stood at 6.
    SetDirty();
    // The display text loses the same units; its digits need no new substitution.
    for (std::size_t j = static_cast<std::size_t>(count); j-- > 0;)
        m_Text.erase(positions[j], 1);
    RETURN_IF_FAILED(RecomputeCharFlags());
    // A removal can take away part of a marker or a paragraph break, so the list runs are put in
    // order again.
    if (!m_Content.listLevelRuns.empty() || !m_Content.listMarkerRuns.empty())
        RepairListRuns();
    return S_OK;
}
