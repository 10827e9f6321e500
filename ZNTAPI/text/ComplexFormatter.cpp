/*
 * Binds a snapshot of formatted text and walks it for the layout, answering which runs are in
 * force at a position. BuildSegments takes the snapshot over, parses its locales, makes the
 * case-mapped layout text and then writes one record of run indexes per position. MoveTo compares
 * the record of the new position with the current one and, where they differ, loads the format,
 * font attributes, locale, drawer, list values and mapped font found there. The pointers it sets
 * lead into the bound snapshot's objects or into members of the formatter, so a new bind
 * invalidates them. A text must be bound before the first move, and Reset starts the walk.
 */
#include "text/ComplexFormatter.h"

#include "text/SimpleTextDraw.h"

#include <KwCore/Creation.h>
#include <KwCore/Status.h>
#include <ZNTColor.h>

#include <unicode/uchar.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;
// Stands in for the font size in SetListValues when the segment has no font: one list level is
// then 1.5 * 10 = 15 units wide.
constexpr double kDefaultListFontSize = 10.0;

// Looks at one unit at a time, so a CR LF pair is two breaks and becomes two spaces in
// BuildCaseMappedText, which keeps all run positions valid.
bool IsBreakUnit(char16_t unit)
{
    return unit == kParagraphSeparator || unit == u'\n' || unit == u'\r';
}

// The start of the run after index in a list, or end when there is none.
template <class Run> std::uint32_t NextStart(const std::vector<Run>& runs, std::uint32_t index, std::uint32_t end)
{
    // An index equal to the list's size, which stands for "no run", gives end as well.
    return index + 1 < runs.size() ? runs[index + 1].position : end;
}

// Walks one run list position by position: the last run whose start is at or
// before the position is in force. Before the first run starts (lists other than
// fonts and formats may start late) no run is: the index is the list's size.
template <class Run> class RunCursor
{
public:
    // The list is held by reference and must outlive the cursor. The cursor starts before the
    // first run, with m_Next at that run's start.
    RunCursor(const std::vector<Run>& runs, std::uint32_t end)
        : m_Runs(runs)
        , m_End(end)
        , m_Index(static_cast<std::uint32_t>(runs.size()))
        , m_Next(runs.empty() ? end : runs[0].position)
    { }
    // Moves forward only, so positions must be asked for in rising order. With runs at 0, 5 and 5,
    // At(4) gives 0 and At(5) gives 2: of runs that share a start, the last one wins.
    std::uint32_t At(std::uint32_t pos)
    {
        // The second test stops at the last run, which has no successor. In an empty list the loop
        // is never entered as long as pos stays below m_End, so callers must keep to that range.
        while (pos >= m_Next && m_Index + 1 != m_Runs.size()) {
            // The size means that no run has started yet, so the step from there leads to run 0.
            m_Index = m_Index == m_Runs.size() ? 0 : m_Index + 1;
            m_Next = NextStart(m_Runs, m_Index, m_End);
        }
        return m_Index;
    }

private:
    const std::vector<Run>& m_Runs;
    std::uint32_t m_End;
    std::uint32_t m_Index;
    std::uint32_t m_Next;
};

// Splits an ICU locale name, for example en_US into en and US. A part that can't be read is left
// empty without spoiling the other.
LayoutLocale ToLayoutLocale(const std::string& name)
{
    LayoutLocale locale;
    UErrorCode status = U_ZERO_ERROR;
    // One byte less than the array is offered, because ICU may fill the whole capacity without
    // writing a final zero and reports that as a warning, which U_FAILURE does not catch.
    uloc_getLanguage(name.c_str(), locale.language, sizeof locale.language - 1, &status);
    if (U_FAILURE(status))
        locale.language[0] = 0;
    // ICU functions return at once when the status passed in already holds a failure, so a bad
    // language would otherwise block the country too.
    status = U_ZERO_ERROR;
    uloc_getCountry(name.c_str(), locale.country, sizeof locale.country - 1, &status);
    if (U_FAILURE(status))
        locale.country[0] = 0;
    return locale;
}

// A null font counts as one without flags, so that runs without a font need no check by the
// caller.
ULONG GlyphStateFlags(ZNTFont* font)
{
    ULONG flags = 0;
    if (font)
        font->get_GlyphStateFlags(&flags);
    return flags;
}

ULONG CaseConversion(ZNTFont* font)
{
    ULONG conversion = 0;
    if (font)
        font->get_CaseConversion(&conversion);
    return conversion;
}

} // namespace

// The out pointer is cleared first and set only after the channels are stored, so a failure never
// hands out a half-made colour. The caller owns the reference it gets.
HRESULT ZNT::CreateRGBColor8(BYTE red, BYTE green, BYTE blue, BYTE alpha, IZNTRGBColor** color) noexcept
{
    RETURN_IF_NULL(color);
    *color = nullptr;
    Kw::ComPtr<IZNTRGBColor> created;
    RETURN_IF_FAILED(KwCreateInstance(CLSID_ZNTRGBColor, nullptr, 23, IID_IZNTRGBColor, created.PutVoid()));
    if (!created)
        return E_OUTOFMEMORY;
    // Alpha goes into the top byte: 0, 122, 194 with alpha 255 gives 0xFF007AC2. It is cast before
    // the shift because 255 << 24 does not fit a signed int.
    RETURN_IF_FAILED(created->put_RGBA8(static_cast<tovuRGBA8>(alpha) << 24 | red << 16 | green << 8 | blue));
    *color = created.Detach();
    return S_OK;
}

// Compares run indexes, not what the runs hold: two neighbouring runs with the same font still
// count as a change. Records of different snapshots can't be compared this way.
bool ZNTTextSegment::SameLayout(const ZNTTextSegment& other) const noexcept
{
    return fontRun == other.fontRun && paragraphFormatRun == other.paragraphFormatRun && localeRun == other.localeRun
        && textDrawRun == other.textDrawRun && secondaryTextDrawRun == other.secondaryTextDrawRun
        && linkRun == other.linkRun && listLevelRun == other.listLevelRun && listMarkerRun == other.listMarkerRun;
}

HRESULT ZNTComplexFormatter::BuildSegments(const FormattedTextSnapshot& text, bool appendTerminator)
{
    // The copy is made inside the guard, so that an allocation failure while copying comes back as
    // a result and not as an exception.
    return Kw::Guard([&] { return BuildSegments(FormattedTextSnapshot(text), appendTerminator); });
}

HRESULT ZNTComplexFormatter::BuildSegments(FormattedTextSnapshot&& text, bool appendTerminator)
{
    m_bAppendTerminator = appendTerminator;
    // Cleared first and set again as the last step, so that a failure anywhere in between leaves a
    // formatter on which MoveTo answers false.
    m_bHasText = false;
    m_bUniformSegments = false;
    m_CurrentSegment = kNoSegment;
    m_ChangeMask = kChangedAll;
    m_ipCurrentDrawer.Reset();
    m_LayoutText.clear();
    m_CharFlags.clear();
    m_Segments.Clear();
    m_pMappedFont = &m_MappedFont;
    // These may still point into the snapshot bound before, whose objects are let go below.
    m_pCharacterAttributes = nullptr;
    m_pParagraphFormat = nullptr;
    m_pLocale = nullptr;
    m_pListIndent = nullptr;
    m_pRangeMarker = nullptr;
    m_pParagraphMarker = nullptr;

    RETURN_IF_FAILED(Kw::Guard([&] {
        // When the caller filled the formatter's own snapshot through TextToReplace, both names
        // mean one object, and the clearing below would wipe the runs just written.
        if (&text != &m_Text) {
            std::swap(m_Text, text);
            // The text given back keeps its lists' memory, not the objects of the earlier runs.
            FormattedTextContent& earlier = text.content;
            earlier.fontRuns.clear();
            earlier.paragraphFormatRuns.clear();
            earlier.textDrawRuns.clear();
            earlier.secondaryTextDrawRuns.clear();
            earlier.defaultTextDraw.Reset();
            text.initialDrawer.Reset();
        }
        // Texts come by the thousand in one locale: a run named as in the last text keeps the
        // form parsed then. A failure forgets the names, so that no stale form is kept.
        const auto& runs = m_Text.content.localeRuns;
        // Taken before the resize, which adds empty names that a run with an empty name would
        // match. If the last text had one locale run and this one has three, known is 1 and the
        // other two are parsed in any case.
        const std::size_t known = std::min(m_LocaleNames.size(), runs.size());
        try {
            m_Locales.resize(runs.size());
            m_LocaleNames.resize(runs.size());
            for (std::size_t i = 0; i < runs.size(); ++i) {
                if (i < known && m_LocaleNames[i] == runs[i].name)
                    continue;
                // The locale is written before its name, so a name in the list always belongs to a
                // parsed locale.
                m_Locales[i] = ToLayoutLocale(runs[i].name);
                m_LocaleNames[i] = runs[i].name;
            }
        } catch (...) {
            m_LocaleNames.clear();
            throw;
        }
        return S_OK;
    }));
    RETURN_IF_FAILED(BuildCaseMappedText(appendTerminator));

    // Counts the terminator too: a text of 5 units with a terminator gets 6 records, the last one
    // holding the runs in force at position 5.
    const std::uint32_t n = GetLayoutLength();
    if (n == 0)
        return S_OK;
    if (!m_Segments.SetSize(n))
        return E_OUTOFMEMORY;

    const FormattedTextContent& c = m_Text.content;
    // Where every list has one run from the start or none, every position is in run 0 of
    // each (an empty list's index, its size, is 0 too): the records as SetSize made them.
    const auto single = [](const auto& runs) { return runs.empty() || (runs.size() == 1 && runs[0].position == 0); };
    if (single(c.fontRuns) && single(c.paragraphFormatRuns) && single(c.localeRuns) && single(c.textDrawRuns)
        && single(c.secondaryTextDrawRuns) && single(c.errorDecorationRuns) && single(c.linkRuns)
        && single(c.listLevelRuns) && single(c.listMarkerRuns)) {
        // From here on MoveTo and GetAttributeChange skip the comparison of records.
        m_bUniformSegments = true;
        m_bHasText = true;
        return S_OK;
    }
    // One cursor per list, all advanced together, so the whole pass takes time in proportion to
    // the positions plus the runs.
    RunCursor fonts(c.fontRuns, n);
    RunCursor formats(c.paragraphFormatRuns, n);
    RunCursor locales(c.localeRuns, n);
    RunCursor drawers(c.textDrawRuns, n);
    RunCursor secondary(c.secondaryTextDrawRuns, n);
    RunCursor errors(c.errorDecorationRuns, n);
    RunCursor links(c.linkRuns, n);
    RunCursor levels(c.listLevelRuns, n);
    RunCursor markers(c.listMarkerRuns, n);
    for (std::uint32_t pos = 0; pos < n; ++pos) {
        // The order must be that of the fields of ZNTTextSegment. They all have one type, so a
        // swapped pair would compile and mix up the runs.
        m_Segments[pos] = {fonts.At(pos), formats.At(pos), locales.At(pos), drawers.At(pos), secondary.At(pos),
            errors.At(pos), links.At(pos), levels.At(pos), markers.At(pos)};
    }
    m_bHasText = true;
    return S_OK;
}

// Makes m_LayoutText and m_CharFlags from the bound text. Apart from a terminator at the end, both
// keep one entry per unit of the text, because the run positions count those units.
HRESULT ZNTComplexFormatter::BuildCaseMappedText(bool appendTerminator)
{
    const FormattedTextContent& c = m_Text.content;
    const std::u16string& text = m_Text.text;
    if (text.empty() && m_Text.charFlags.empty())
        return S_OK;

    // One font that changes case is enough to need the pass over the units; otherwise the copied
    // text is used as it is.
    bool caseMapping = false;
    for (const auto& run : c.fontRuns) {
        if (run.font && ((GlyphStateFlags(run.font.Get()) & 0x4) || CaseConversion(run.font.Get()) != 0)) {
            caseMapping = true;
            break;
        }
    }
    const auto length = static_cast<std::uint32_t>(text.size());
    const bool breaksAsSpaces = c.paragraphBreaksAsSpaces && std::any_of(text.begin(), text.end(), IsBreakUnit);

    return Kw::Guard([&] {
        m_LayoutText = text;
        // Flags that came with the snapshot are used if there is one per unit. With any other
        // count they are computed from the text.
        if (m_Text.charFlags.size() == length) {
            m_CharFlags = m_Text.charFlags;
        } else {
            // Computed from the unmapped text, while its paragraph breaks have not yet been
            // replaced by spaces.
            m_CharFlags.assign(length, 0);
            RETURN_IF_FAILED(ZNTTextLayoutEngine::InitCharFlagsFromText(
                text.data(), length, c.layoutOptions, c.blockProgression, m_CharFlags.data()));
        }
        // Decided by the flag of the last unit rather than by its character, which may have to
        // appear as a space. The length test keeps the index valid for an empty text.
        const bool terminator
            = appendTerminator && length > 0 && (m_CharFlags[length - 1] & CharFlags::ParagraphBreak) != 0;

        if (caseMapping || breaksAsSpaces) {
            // Runs at least once, so that a text without font runs still gets its breaks replaced:
            // the range is then the whole text and the font null.
            for (std::size_t run = 0; run < std::max<std::size_t>(c.fontRuns.size(), 1); ++run) {
                ZNTFont* font = run < c.fontRuns.size() ? c.fontRuns[run].font.Get() : nullptr;
                // Both ends are cut to the text: a run at 12 in a text of 10 units gives the empty
                // range 10 to 10.
                const std::uint32_t from = run < c.fontRuns.size() ? std::min(c.fontRuns[run].position, length) : 0;
                const std::uint32_t to
                    = std::min(NextStart(c.fontRuns, static_cast<std::uint32_t>(run), length), length);
                const ULONG state = GlyphStateFlags(font);
                const ULONG conversion = CaseConversion(font);
                // Upper case wins if the font asks for both. A sharp s, which has no single
                // upper-case unit here, stays as it is, and so does each half of a surrogate pair.
                for (std::uint32_t i = from; i < to; ++i) {
                    char16_t unit = m_LayoutText[i];
                    if (breaksAsSpaces && IsBreakUnit(unit))
                        unit = u' ';
                    // Per unit, so that the length never changes.
                    if ((state & 0x4) || conversion == 2)
                        unit = static_cast<char16_t>(u_toupper(unit));
                    else if (conversion == 1)
                        unit = static_cast<char16_t>(u_tolower(unit));
                    m_LayoutText[i] = unit;
                }
            }
        }
        // Added after the mapping and to both lists, which must stay equally long.
        if (terminator) {
            m_LayoutText.push_back(u'\0');
            m_CharFlags.push_back(kTerminatorFlags);
        }
        return S_OK;
    });
}

// Until BuildSegments binds the text again, MoveTo and the boundary queries answer false, so the
// caller can write to the lists freely.
FormattedTextSnapshot& ZNTComplexFormatter::TextToReplace() noexcept
{
    m_bHasText = false;
    m_bUniformSegments = false;
    m_CurrentSegment = kNoSegment;
    m_ChangeMask = kChangedAll;
    m_Segments.Clear();
    return m_Text;
}

std::int32_t ZNTComplexFormatter::GetLinkIndex(std::uint32_t pos) const
{
    const auto& links = m_Text.content.linkRuns;
    if (!m_bHasText || pos >= GetLayoutLength() || m_Segments[pos].linkRun >= links.size())
        return -1;
    std::uint32_t i = m_Segments[pos].linkRun;
    const auto isLink = [&](std::uint32_t k) { return links[k].isLink && links[k].kind == 0; };
    if (!isLink(i))
        return -1;
    // Walks back over neighbouring runs with the same target: if runs 2, 3 and 4 are one link, a
    // position in run 4 gives 2, and so do the others.
    while (i > 0 && isLink(i - 1) && links[i - 1].target == links[i].target)
        --i;
    return static_cast<std::int32_t>(i);
}

// Colours are compared within one model, chosen by the first drawer's colour, and never converted:
// an RGB colour never equals a CMYK one. A missing drawer or colour, or a failed query, means "not
// the same".
bool ZNTComplexFormatter::HasSameTextDrawColor(IZNTTextDraw* a, IZNTTextDraw* b)
{
    if (!a || !b)
        return false;
    Kw::ComPtr<IZNTColor> first, second;
    if (FAILED(a->get_Color(first.Put())) || !first || FAILED(b->get_Color(second.Put())) || !second)
        return false;
    if (const auto rgb = first.As<IZNTRGBColor>()) {
        const auto other = second.As<IZNTRGBColor>();
        tovuRGBA8 x = 0, y = 0;
        return other && SUCCEEDED(rgb->get_RGBA8(&x)) && SUCCEEDED(other->get_RGBA8(&y)) && x == y;
    }
    if (const auto cmyk = first.As<IZNTCMYKColor>()) {
        const auto other = second.As<IZNTCMYKColor>();
        Color_CMYKA8 x{}, y{};
        return other && SUCCEEDED(cmyk->get_CMYKA8(&x)) && SUCCEEDED(other->get_CMYKA8(&y))
            && std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (const auto spot = first.As<IZNTSpotColor>()) {
        const auto other = second.As<IZNTSpotColor>();
        BYTE x = 0, y = 0;
        // The tint is compared before the name: 50% of one ink is not 50% of another, so both have
        // to agree.
        if (!other || FAILED(spot->get_Tint8(&x)) || FAILED(other->get_Tint8(&y)) || x != y)
            return false;
        Kw::BString nameA, nameB;
        if (FAILED(spot->get_Name(nameA.Put())) || FAILED(other->get_Name(nameB.Put())))
            return false;
        return nameA.View() == nameB.View();
    }
    return false;
}

bool ZNTComplexFormatter::Reset()
{
    // Without a current segment MoveTo can't take its short way, so everything is loaded afresh
    // and reported as changed, even if the walk already stood at 0.
    m_CurrentSegment = kNoSegment;
    return MoveTo(0);
}

// Needs a current segment. Drawer, link and marker runs are not considered here, so a step of
// NextRun can pass over a change that GetAttributeChange reports.
std::uint32_t ZNTComplexFormatter::NextBoundary() const
{
    const FormattedTextContent& c = m_Text.content;
    const ZNTTextSegment& s = m_Segments[m_CurrentSegment];
    // The length without the terminator, so the terminator never begins a run of its own.
    const auto length = static_cast<std::uint32_t>(m_Text.text.size());
    std::uint32_t boundary = length;
    const auto consider = [&](const auto& runs, std::uint32_t index) {
        if (index + 1 < runs.size())
            boundary = std::min(boundary, runs[index + 1].position);
    };
    consider(c.fontRuns, s.fontRun);
    consider(c.localeRuns, s.localeRun);
    consider(c.paragraphFormatRuns, s.paragraphFormatRun);
    consider(c.listLevelRuns, s.listLevelRun);
    return boundary;
}

bool ZNTComplexFormatter::PeekNextBoundary(std::uint32_t* next)
{
    *next = 0;
    if (m_CurrentSegment == kNoSegment || m_CurrentSegment >= GetLayoutLength())
        return false;
    const std::uint32_t boundary = NextBoundary();
    // The end of the text is no boundary to move to: in the last run the answer is false and *next
    // stays 0.
    if (boundary == m_Text.text.size())
        return false;
    *next = boundary;
    return true;
}

bool ZNTComplexFormatter::NextRun(std::uint32_t* next)
{
    if (!PeekNextBoundary(next))
        return false;
    MoveTo(*next);
    return true;
}

bool ZNTComplexFormatter::GetAttributeChange(std::uint32_t pos)
{
    if (pos >= GetLayoutLength())
        return false;
    // Before the first move nothing is loaded, so the position counts as a change.
    if (m_CurrentSegment == kNoSegment)
        return true;
    return !m_bUniformSegments && !m_Segments[pos].SameLayout(m_Segments[m_CurrentSegment]);
}

// A link is recoloured only where its text has the same colour as the initial drawer; a link with
// a colour of its own keeps it. A null drawer on either side stands for the built-in one.
bool ZNTComplexFormatter::NeedsLinkRecolouring(std::uint32_t pos, const ZNTTextSegment& segment) const
{
    if (GetLinkIndex(pos) < 0 || segment.textDrawRun >= m_Text.content.textDrawRuns.size())
        return false;
    IZNTTextDraw* initial = m_Text.initialDrawer ? m_Text.initialDrawer.Get() : ZNTSimpleTextDraw::GetSimpleTextDraw();
    IZNTTextDraw* drawer = m_Text.content.textDrawRuns[segment.textDrawRun].drawer.Get();
    return HasSameTextDrawColor(initial, drawer ? drawer : ZNTSimpleTextDraw::GetSimpleTextDraw());
}

// Leaves the three list pointers null outside lists, that is for a level of 0 or less or before
// the first level run.
void ZNTComplexFormatter::SetListValues(const ZNTTextSegment& segment)
{
    const FormattedTextContent& c = m_Text.content;
    m_pListIndent = nullptr;
    m_pRangeMarker = nullptr;
    m_pParagraphMarker = nullptr;
    if (segment.listLevelRun >= c.listLevelRuns.size() || c.listLevelRuns[segment.listLevelRun].level <= 0)
        return;

    double size = kDefaultListFontSize;
    if (segment.fontRun < c.fontRuns.size() && c.fontRuns[segment.fontRun].font)
        c.fontRuns[segment.fontRun].font->get_Size(&size);
    // With size 12 the unit is 18: level 2 is indented by 36, and its marker stands one unit
    // further left, at 18 plus the marker's offset.
    const double unit = 1.5 * size;
    const ListLevelRun& level = c.listLevelRuns[segment.listLevelRun];
    m_ListIndent = level.level * unit;
    m_pListIndent = &m_ListIndent;

    const std::uint32_t n = GetLayoutLength();
    const std::uint32_t rangeEnd = std::min(NextStart(c.listLevelRuns, segment.listLevelRun, n), n);
    // There is no break on a match, so the last marker that starts inside the level run is kept.
    // The early exit relies on markers sorted by position.
    for (const auto& marker : c.listMarkerRuns) {
        if (marker.position >= rangeEnd)
            break;
        if (marker.position >= level.position && marker.isMarker) {
            m_ParagraphMarker = {m_ListIndent - unit + marker.offset, 0};
            m_pParagraphMarker = &m_ParagraphMarker;
        }
    }

    if (segment.listMarkerRun >= c.listMarkerRuns.size() || !c.listMarkerRuns[segment.listMarkerRun].isMarker)
        return;
    const ListMarkerRun& marker = c.listMarkerRuns[segment.listMarkerRun];
    // With a marker run at 0, a plain run at 2 and a marker run at 6, end becomes 2 and the marker
    // covers 2 units.
    std::uint32_t end = n;
    for (std::size_t j = segment.listMarkerRun + 1; j < c.listMarkerRuns.size() && !c.listMarkerRuns[j].isMarker; ++j)
        end = c.listMarkerRuns[j].position;
    // The inner minimum keeps the unsigned subtraction from wrapping when the marker starts at or
    // after end; the length is then 0.
    m_RangeMarker = {m_ListIndent - unit + marker.offset, end - std::min(end, marker.position)};
    m_pRangeMarker = &m_RangeMarker;
}

// Within the same runs just the position changes and the mask is 0. Otherwise the segment's values
// are loaded, and false means that a needed run, object or mapping is missing.
bool ZNTComplexFormatter::MoveTo(std::uint32_t pos)
{
    m_ChangeMask = 0;
    const std::uint32_t n = GetLayoutLength();
    if (!m_bHasText || n == 0)
        return false;
    pos = std::min(pos, n - 1);
    const ZNTTextSegment& segment = m_Segments[pos];
    // Uniform records are all the same: every move after the first stays in the runs.
    if (m_CurrentSegment != kNoSegment && (m_bUniformSegments || m_Segments[m_CurrentSegment].SameLayout(segment))) {
        m_CurrentSegment = pos;
        return true;
    }

    const bool recolour = NeedsLinkRecolouring(pos, segment);
    if (m_CurrentSegment == kNoSegment) {
        m_ChangeMask = kChangedAll;
    } else {
        // A change of link, marker or secondary drawer alone sets no bit, although the segment is
        // loaded anew. Recolouring sets the drawer bit even when the drawer run stays the same.
        const ZNTTextSegment& current = m_Segments[m_CurrentSegment];
        m_ChangeMask = (current.fontRun != segment.fontRun ? kChangedFont : 0)
            | (current.paragraphFormatRun != segment.paragraphFormatRun ? kChangedParagraphFormat : 0)
            | (current.localeRun != segment.localeRun ? kChangedLocale : 0)
            | (current.textDrawRun != segment.textDrawRun || recolour ? kChangedTextDraw : 0)
            | (current.listLevelRun != segment.listLevelRun ? kChangedListLevel : 0);
    }

    const FormattedTextContent& c = m_Text.content;
    if (segment.paragraphFormatRun >= c.paragraphFormatRuns.size() || segment.fontRun >= c.fontRuns.size())
        return false;
    ZNTParagraphFormat* format = c.paragraphFormatRuns[segment.paragraphFormatRun].format.Get();
    ZNTFont* font = c.fontRuns[segment.fontRun].font.Get();
    if (!format || !font)
        return false;
    m_pParagraphFormat = &format->Record();
    m_pCharacterAttributes = &font->Attributes();
    // A locale is optional, unlike the format, the font and the drawer run, without which the move
    // fails.
    m_pLocale = segment.localeRun < m_Locales.size() ? &m_Locales[segment.localeRun] : nullptr;

    if (segment.textDrawRun >= c.textDrawRuns.size())
        return false;
    IZNTTextDraw* drawer = c.textDrawRuns[segment.textDrawRun].drawer.Get();
    m_ipCurrentDrawer = drawer ? drawer : ZNTSimpleTextDraw::GetSimpleTextDraw();
    // The drawer object is shared with the text, so the link colour goes on a clone; set on the
    // original, it would change the text itself.
    if (recolour) {
        Kw::ComPtr<IZNTTextDraw> clone;
        Kw::ComPtr<IZNTRGBColor> color;
        if (FAILED(m_ipCurrentDrawer->Clone(clone.Put())) || !clone)
            return false;
        if (FAILED(ZNT::CreateRGBColor8(0, 122, 194, 255, color.Put())))
            return true;
        color->put_Alpha16(0xFFFF);
        clone->putref_Color(color.Get());
        m_ipCurrentDrawer = clone;
    }

    SetListValues(segment);

    // Within one font run the mapped font is reused, so after a change of m_LayoutTransform a
    // Reset is needed to map it again.
    if (m_ChangeMask & kChangedFont) {
        if (FAILED(MapRunFont(*font)))
            return false;
        const std::uint32_t flags = m_pCharacterAttributes->GlyphStateFlags;
        // Bit 0x2 goes before 0x1, and 0x4 adds 4: flags 0x5 give state 2 + 4 = 6. This has to
        // follow the mapping, which overwrites m_MappedFont.
        std::uint32_t state = (flags & 0x2) ? 1 : (flags & 0x1) ? 2 : 0;
        if (flags & 0x4)
            state += 4;
        m_MappedFont.SwitchToState(state, false);
    }
    m_CurrentSegment = pos;
    return true;
}

HRESULT ZNTComplexFormatter::MapRunFont(ZNTFont& font)
{
    // The mapped size follows the linear part alone; the counts are read before mapping, so
    // that a change made meanwhile is not taken for seen.
    const Kestrum::Transformation2D& t = m_LayoutTransform;
    const std::uint64_t changes = font.GetChangeCount();
    const std::uint64_t generation = ZNTFontEngine::GetCatalogueGeneration();
    KeptMapping& kept = m_KeptMapping;
    // The same font object can be edited in place and the catalogue can change, so the pointer
    // alone does not prove that the kept mapping still holds.
    if (kept.font.Get() == &font && kept.changes == changes && kept.generation == generation && kept.a == t.a
        && kept.b == t.b && kept.c == t.c && kept.d == t.d)
        return Kw::Guard([&] {
            m_MappedFont = kept.mapped;
            return S_OK;
        });
    // Dropped before the mapping and set again last, so a failure in between leaves no entry that
    // pairs old keys with a new mapping.
    kept.font.Reset();
    RETURN_IF_FAILED(font.MapUnderTransform(t, &m_MappedFont));
    return Kw::Guard([&] {
        kept.mapped = m_MappedFont;
        kept.changes = changes;
        kept.generation = generation;
        kept.a = t.a, kept.b = t.b, kept.c = t.c, kept.d = t.d;
        kept.font = &font;
        return S_OK;
    });
}

// Leaves the current segment and the kept mapping alone, and applies no glyph state. A position
// before the first run gets run 0.
bool ZNTComplexFormatter::MapFontAt(std::uint32_t pos, MappedFont* out)
{
    const auto& fonts = m_Text.content.fontRuns;
    if (!m_bHasText || !out || fonts.empty())
        return false;
    std::size_t run = 0;
    for (std::size_t i = 0; i < fonts.size() && fonts[i].position <= pos; ++i)
        run = i;
    return fonts[run].font && SUCCEEDED(fonts[run].font->MapUnderTransform(m_LayoutTransform, out));
}

bool ZNTComplexFormatter::NextLocaleBoundary(std::uint32_t* next)
{
    *next = 0;
    const std::uint32_t n = GetLayoutLength();
    if (m_CurrentSegment == kNoSegment || m_CurrentSegment >= n)
        return false;
    *next = n;
    const auto& locales = m_Text.content.localeRuns;
    const std::uint32_t index = m_Segments[m_CurrentSegment].localeRun;
    if (index + 1 >= locales.size())
        return false;
    // A later locale run that starts at or past the end still gives true, with *next at the layout
    // length. Without a later run the answer is false, also with the length.
    if (locales[index + 1].position < n)
        *next = locales[index + 1].position;
    return true;
}
