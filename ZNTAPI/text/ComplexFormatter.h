// The bridge between a formatted text and the font engine's layout.
//
// The layout walks the text through a ZNTTextFormatter; this one answers over the
// formatted text's run lists. It works on a snapshot of the text, its char flags and
// its runs, taken when the formatter is built: a text object may be drawn long after
// it was created, and the host may edit the text in between. The run objects (fonts,
// paragraph formats, drawers) are shared with the text, never copied. The drawer the
// text was set up with decides which links are recoloured.
//
// Every layout position has one segment record: the index of the run of each list
// in force there. Moves compare records, so a move inside one run costs nothing.
#pragma once

#include "text/FormattedTextContent.h"

#include <Kestrum/FastArray.h>
#include <ZNTFontEngine/TextLayout.h>

#include <cstdint>
#include <string>
#include <vector>

// What the formatter lays out: the display text, its char flags and its runs.
struct FormattedTextSnapshot
{
    std::u16string text; // the display text (native digits substituted)
    std::vector<std::uint32_t> charFlags; // one engine word per unit
    FormattedTextContent content; // runs and switches; its source text is not read
    Kw::ComPtr<IZNTTextDraw> initialDrawer; // the drawer the text was set up with (null: built-in)
};

namespace ZNT {
// A new RGB colour of the library with the given 8-bit channels.
HRESULT CreateRGBColor8(BYTE red, BYTE green, BYTE blue, BYTE alpha, IZNTRGBColor** color) noexcept;
} // namespace ZNT

// The run of each list that covers one layout position.
struct ZNTTextSegment
{
    std::uint32_t fontRun = 0;
    std::uint32_t paragraphFormatRun = 0;
    std::uint32_t localeRun = 0;
    std::uint32_t textDrawRun = 0;
    std::uint32_t secondaryTextDrawRun = 0;
    std::uint32_t errorDecorationRun = 0;
    std::uint32_t linkRun = 0;
    std::uint32_t listLevelRun = 0;
    std::uint32_t listMarkerRun = 0;

    // Equal for the layout: the error decoration is drawn, not laid out.
    bool SameLayout(const ZNTTextSegment& other) const noexcept;
};

class ZNTComplexFormatter final : public ZNTTextFormatter
{
public:
    // Bits of the change mask of the last MoveTo.
    static constexpr std::uint32_t kChangedFont = 1;
    static constexpr std::uint32_t kChangedParagraphFormat = 2;
    static constexpr std::uint32_t kChangedLocale = 4;
    static constexpr std::uint32_t kChangedTextDraw = 8;
    static constexpr std::uint32_t kChangedListLevel = 16;
    static constexpr std::uint32_t kChangedAll = 0xFFFFFFFFu;
    static constexpr std::uint32_t kNoSegment = 0xFFFFFFFFu;
    // The char flags of the terminator unit: no glyph, paragraph break, grapheme start.
    static constexpr std::uint32_t kTerminatorFlags = 0x80001884u;

    ZNTComplexFormatter() = default;
    ZNTComplexFormatter(const ZNTComplexFormatter&) = delete;
    ZNTComplexFormatter& operator=(const ZNTComplexFormatter&) = delete;

    // Binds the formatter to a copy of the text (E_OUTOFMEMORY). appendTerminator adds
    // a U+0000 unit after a text whose last unit ends a paragraph, so that the empty
    // last line gets its height. An empty text leaves the formatter without text.
    HRESULT BuildSegments(const FormattedTextSnapshot& text, bool appendTerminator);
    // The same, taking the snapshot over instead of copying it: text is left with the
    // snapshot bound before, its run objects let go, so that its memory serves the next one.
    // The formatter's own snapshot (TextToReplace) is bound where it is.
    HRESULT BuildSegments(FormattedTextSnapshot&& text, bool appendTerminator);
    // Lets the text go and hands out its snapshot, to be written over in place and bound
    // by BuildSegments: a copy into it keeps the memory of its lists and needs no exchange.
    FormattedTextSnapshot& TextToReplace() noexcept;

    // The first link run of the link at pos (runs of kind 0 with one target form one
    // link), or -1.
    std::int32_t GetLinkIndex(std::uint32_t pos) const;
    // Whether two drawers paint in the same colour (RGB, CMYK or spot).
    static bool HasSameTextDrawColor(IZNTTextDraw* a, IZNTTextDraw* b);

    // ZNTTextFormatter
    bool Reset() override;
    bool NextRun(std::uint32_t* next) override;
    bool PeekNextBoundary(std::uint32_t* next) override;
    bool MoveTo(std::uint32_t pos) override;
    bool GetAttributeChange(std::uint32_t pos) override;
    bool MayChangeAttributes() const override { return !m_bUniformSegments; }
    bool MapFontAt(std::uint32_t pos, MappedFont* out) override;
    bool NextLocaleBoundary(std::uint32_t* next) override;

    bool HasText() const noexcept { return m_bHasText; }
    const char16_t* GetLayoutText() const noexcept { return m_LayoutText.data(); }
    std::uint32_t GetLayoutLength() const noexcept { return static_cast<std::uint32_t>(m_LayoutText.size()); }
    const std::uint32_t* GetCharFlags() const noexcept { return m_CharFlags.data(); }
    const FormattedTextSnapshot& GetText() const noexcept { return m_Text; }
    // The drawer of the current segment (a recoloured clone inside links); null when none.
    IZNTTextDraw* GetCurrentDrawer() const noexcept { return m_ipCurrentDrawer.Get(); }
    const ZNTTextSegment* GetSegment(std::uint32_t pos) const noexcept
    {
        return pos < m_Segments.Size() ? &m_Segments[pos] : nullptr;
    }
    std::uint32_t GetCurrentSegment() const noexcept { return m_CurrentSegment; }
    std::uint32_t GetChangeMask() const noexcept { return m_ChangeMask; }
    double GetListIndent() const noexcept { return m_ListIndent; }

    // Text units to device units: fonts are mapped under it. Identity until set.
    Kestrum::Transformation2D m_LayoutTransform;

private:
    HRESULT BuildCaseMappedText(bool appendTerminator);
    // m_MappedFont := font mapped under m_LayoutTransform.
    HRESULT MapRunFont(ZNTFont& font);
    std::uint32_t NextBoundary() const;
    bool NeedsLinkRecolouring(std::uint32_t pos, const ZNTTextSegment& segment) const;
    void SetListValues(const ZNTTextSegment& segment);

    FormattedTextSnapshot m_Text;
    bool m_bHasText = false;
    bool m_bAppendTerminator = false;
    bool m_bUniformSegments = false; // every position has the same segment record
    std::u16string m_LayoutText;
    std::vector<std::uint32_t> m_CharFlags;
    std::vector<LayoutLocale> m_Locales; // one per locale run
    std::vector<std::string> m_LocaleNames; // the name each of m_Locales was parsed from
    MappedFont m_MappedFont;
    // The last mapping, as the engine gave it, and what it was made from: texts come by the
    // thousand in one font, each mapped for its layout and again for drawing.
    struct KeptMapping
    {
        Kw::ComPtr<ZNTFont> font; // null: none kept
        std::uint64_t changes = 0; // the font's change count
        std::uint64_t generation = 0; // the catalogue's
        double a = 0.0, b = 0.0, c = 0.0, d = 0.0; // the linear part of the transformation
        MappedFont mapped;
    } m_KeptMapping;
    Kw::ComPtr<IZNTTextDraw> m_ipCurrentDrawer;
    double m_ListIndent = 0.0;
    ListMarker m_RangeMarker;
    ListMarker m_ParagraphMarker;
    std::uint32_t m_ChangeMask = kChangedAll;
    std::uint32_t m_CurrentSegment = kNoSegment;
    Kestrum::FastArray<ZNTTextSegment, 128> m_Segments;
};
