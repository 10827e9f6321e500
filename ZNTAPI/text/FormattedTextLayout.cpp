/*
 * Measures a formatted text, copies out its char flags or writes a record per glyph, in each case
 * from a snapshot and not from the live object. Each query has the formatter build segments first,
 * then sets up the renderer over the formatter's text and flags, then calls ProcessCurveText, and
 * only then reads results or renders. Render reports back through the callbacks of the unnamed
 * namespace, whose state lives in the context passed along: ExtentContext carries the baseline
 * from line to line, QueryContext the output buffer and the glyph count.
 */
#include "text/FormattedTextLayout.h"

#include "text/FormattedText.h"

#include <KwCore/Status.h>
#include <ZNTFontEngine/FontEngine.h>

#include <algorithm>
#include <cstring>
#include <limits>

using Kestrum::DPoint;
using Kestrum::Transformation2D;

namespace {

// Only the low 16 bits decide, so a glyph with other bits set above them is still recognised.
bool DrawsNothing(std::uint32_t glyph)
{
    const std::uint32_t low = glyph & 0xFFFF;
    return low == CharFlags::ContinuationGlyph || low == CharFlags::EmptyGlyph;
}

// The distance from one baseline to the next by the paragraph's line spacing.
double LineStep(const ParagraphFormat* format, double ascent, double previousDescent, double gap)
{
    const double v = ascent + previousDescent + gap; // descents are positive below
    if (!format)
        return v;
    // With ascent 10, previous descent 3 and gap 1, v is 14: Add with 2 gives 16, Multiple with
    // 1.5 gives 21, and Exact with 12 gives 12 whatever the font. Another type gives 0, which
    // leaves the line on the previous baseline.
    switch (format->LineSpacingType) {
    case tovuZNTLineSpacingTypeAdd:
        return v + format->LineSpacing;
    case tovuZNTLineSpacingTypeMultiple:
        return v * format->LineSpacing;
    case tovuZNTLineSpacingTypeExact:
        return format->LineSpacing;
    default:
        return 0.0;
    }
}

struct ExtentContext
{
    double previousDescent = 0.0;
    double baselineY = 0.0;
    // Starts at -1 so that the first call of ExtentLineWidthCallback makes it 0, the value by
    // which ExtentBaselineCallback knows the first line.
    std::int32_t lineCounter = -1;
    ZNTComplexFormatter* formatter = nullptr;
};

bool ExtentLineWidthCallback(int position, bool firstLine, bool, double& width, double& offset, void* context)
{
    auto& c = *static_cast<ExtentContext*>(context);
    ++c.lineCounter;
    // The largest double leaves no width at which a line would have to wrap.
    width = std::numeric_limits<double>::max();
    offset = 0.0;
    ZNTComplexFormatter& f = *c.formatter;
    // MoveTo comes first because the indent and the marker are read for the run it moves to. An
    // indent of 20 with a marker offset of 5 shifts the line by 15; a marker offset of 25 gives 0,
    // not -5.
    if (f.MoveTo(static_cast<std::uint32_t>(position)) && firstLine && f.m_pListIndent && f.m_pParagraphMarker)
        offset = std::max(*f.m_pListIndent - f.m_pParagraphMarker->offset, 0.0);
    return true;
}

HRESULT ExtentBaselineCallback(double ascent, double descent, double gap, double, const ParagraphFormat* format,
    void* context, const LayoutBaseline** baseline, DPoint* origin)
{
    auto& c = *static_cast<ExtentContext*>(context);
    *baseline = nullptr;
    // The first baseline lies one ascent below 0, so the block starts at y = 0. Later steps are
    // held at 0 or more, so negative spacing cannot move a line up. Ascent 10 and descent 3, then
    // ascent 12 with gap 1 and no format, give baselines 10 and 10 + 16 = 26.
    if (c.lineCounter <= 0)
        c.baselineY = ascent;
    else
        c.baselineY += std::max(LineStep(format, ascent, c.previousDescent, gap), 0.0);
    // Stored only after the step above, which needs the descent of the line before.
    c.previousDescent = descent;
    *origin = {0.0, c.baselineY};
    return S_OK;
}

struct QueryContext
{
    bool bottomUp = false;
    bool keepFontState = false;
    // Counts every glyph reported, including those past capacity; it is also the index of the next
    // record while it is below capacity.
    std::uint32_t glyphCount = 0;
    std::uint32_t capacity = 0;
    Kestrum::DRect box;
    BYTE* buffer = nullptr;
    const ZNTTextRenderer* renderer = nullptr;
};

// Two opposite corners suffice because LayoutGlyphCallback passes a pure scale. Min and max are
// needed since its y scale may be negative: top 8 and height 10 scaled by -1 give y from -8 to 2.
bool LayoutGlyphBoxCallback(const MappedFont*, const GlyphImage* image, const Transformation2D& transform, unsigned,
    FontEngineUnlock*, void* context)
{
    auto& box = *static_cast<Kestrum::DRect*>(context);
    const DPoint a = transform.Apply({image->left, image->top - image->height});
    const DPoint b = transform.Apply({image->left + image->width, image->top});
    box = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return true;
}

// One line of unit width at the origin: the glyphs keep their own pens.
bool LayoutLineWidthCallback(int, bool, bool, double& width, double& offset, void*)
{
    width = 1.0;
    offset = 0.0;
    return true;
}

HRESULT LayoutBaselineCallback(
    double, double, double, double, const ParagraphFormat*, void*, const LayoutBaseline** baseline, DPoint* origin)
{
    *baseline = nullptr;
    *origin = {0.0, 0.0};
    return S_OK;
}

HRESULT LayoutGlyphCallback(unsigned glyph, unsigned, unsigned, unsigned position, bool flag,
    const ZNTTextFormatter* formatter, const Transformation2D& matrix, const DPoint& offset, double advance,
    const DPoint& p1, const DPoint& p2, const DPoint& p3, const DPoint& p4, double underlineSize, void* context)
{
    auto& c = *static_cast<QueryContext*>(context);
    // Glyphs past capacity are counted but not written, so a call with capacity 0 and no buffer
    // finds out how many records are needed.
    if (c.glyphCount >= c.capacity) {
        ++c.glyphCount;
        return S_OK;
    }
    const MappedFont* font = formatter->m_pMappedFont;
    Kestrum::DRect box{0.0, 0.0, 0.0, 0.0};
    // A glyph that draws nothing, or has no mapped font, keeps the zero box but still gets its
    // record.
    if (!DrawsNothing(glyph) && font && font->IsMapped()) {
        const Transformation2D scale{font->GetOutlineScaleX(), 0.0, 0.0, 0.0,
            c.bottomUp ? font->GetOutlineScaleY() : -font->GetOutlineScaleY(), 0.0};
        const std::uint32_t id = glyph;
        RETURN_IF_FAILED(ZNTFontEngine::EnumGlyphs(
            font, &id, 1, scale, ZNTFontEngine::kOutline, flag ? 1 : 0, LayoutGlyphBoxCallback, &box));
    }
    // The value-initialisation also zeroes padding, which nothing below sets, so the bytes copied
    // to the buffer are all defined.
    LayoutGlyphRecord record{};
    record.matrix[0] = matrix.a;
    record.matrix[1] = matrix.b;
    record.matrix[2] = matrix.tx + offset.x;
    record.matrix[3] = matrix.c;
    record.matrix[4] = matrix.d;
    record.matrix[5] = matrix.ty + offset.y;
    const DPoint* points[] = {&p1, &p2, &p3, &p4};
    double* targets[]
        = {record.underlineStart, record.underlineEnd, record.strikethroughStart, record.strikethroughEnd};
    for (int i = 0; i < 4; ++i)
        targets[i][0] = points[i]->x, targets[i][1] = points[i]->y;
    record.boxX = box.xmin;
    record.boxY = box.ymin;
    record.advance = advance;
    record.boxWidth = box.xmax - box.xmin;
    record.boxHeight = box.ymax - box.ymin;
    record.underlineSize = underlineSize;
    record.strikethroughSize = font ? font->GetRealStrikethroughSize() : 0.0;
    // Both kinds of empty glyph end up with 0xFFFF in the low half, so a reader has one value to
    // test; the high half is kept.
    record.glyph = DrawsNothing(glyph) ? glyph | 0xFFFF : glyph;
    const std::uint32_t* flags = c.renderer->GetCharFlags();
    record.charFlags = flags && position < c.renderer->GetCharFlagCount() ? flags[position] : 0;
    record.position = position;
    record.flag = flag ? 1 : 0;
    // Copied as bytes because the buffer is a BYTE pointer with no promised alignment. Capacity
    // counts records, not bytes: record 2 starts at byte 368, and the caller must provide 184
    // bytes for each.
    std::memcpy(c.buffer + static_cast<std::size_t>(c.glyphCount) * sizeof record, &record, sizeof record);
    ++c.glyphCount;
    return S_OK;
}

HRESULT LayoutRunCallback(const ZNTTextFormatter* formatter, void* context, int, std::size_t&)
{
    const auto& c = *static_cast<QueryContext*>(context);
    MappedFont* font = formatter->m_pMappedFont;
    // Unless the caller asked to keep it, a state flag set on the run's font is cleared, and
    // UpdateFlags runs only after such a change.
    if (!c.keepFontState && font && font->GetStateFlag()) {
        font->ClearStateFlag();
        font->UpdateFlags();
    }
    return S_OK;
}

} // namespace

HRESULT TakeSnapshot(IZNTFormattedText* text, FormattedTextSnapshot& snapshot)
{
    // A null text is no error: the snapshot stays as it was.
    if (!text)
        return S_OK;
    const ZNTFormattedText* const object = SnapshotSource(text);
    return object ? TakeSnapshot(*object, snapshot) : E_NOINTERFACE;
}

const ZNTFormattedText* SnapshotSource(IZNTFormattedText* text) noexcept
{
    // Only the library's own object carries the runs.
    return LibraryObjectOf<ZNTFormattedText>(text, CLSID_ZNTFormattedText);
}

HRESULT TakeSnapshot(const ZNTFormattedText& source, FormattedTextSnapshot& snapshot)
{
    return Kw::Guard([&]() -> HRESULT {
        source.SnapshotInto(snapshot);
        return S_OK;
    });
}

HRESULT GetFormattedTextExtent(const FormattedTextSnapshot& text, Kestrum::DRect* extent, double* first, double* second)
{
    RETURN_IF_NULL(extent);
    // Emptied before anything can fail, so the caller finds an empty extent after an error too.
    extent->SetEmpty();
    ZNTComplexFormatter formatter;
    RETURN_IF_FAILED(formatter.BuildSegments(text, true));
    // For an empty text first and second are not written and keep the caller's values.
    if (!formatter.HasText())
        return S_OK;
    const FormattedTextContent& content = text.content;
    ZNTTextRenderer renderer;
    RETURN_IF_FAILED(renderer.Setup(formatter.GetLayoutText(), formatter.GetLayoutLength(), content.blockProgression,
        formatter.GetCharFlags(), content.layoutOptions, false, true, false));
    RETURN_IF_FAILED(renderer.ProcessCurveText(&formatter));
    return MeasureLaidOutText(renderer, formatter, content, extent, first, second);
}

HRESULT MeasureLaidOutText(ZNTTextRenderer& renderer, ZNTComplexFormatter& formatter,
    const FormattedTextContent& content, Kestrum::DRect* extent, double* first, double* second)
{
    RETURN_IF_NULL(extent);
    ExtentContext context;
    context.formatter = &formatter;
    // Most texts measured are one line: the renderer sums its advances without laying it out.
    HRESULT hr = renderer.MeasureSingleLine();
    // S_FALSE means that the text was not measured as a single line; only then does the full
    // layout with the extent callbacks run. GetExtent below reads the renderer's result in both
    // cases.
    if (hr == S_FALSE)
        hr = renderer.Render(false, ExtentLineWidthCallback, &context, ExtentBaselineCallback, &context, nullptr,
            nullptr, nullptr, nullptr, 1, false, true, false, content.renderFlagA, content.renderFlagB);
    RETURN_IF_FAILED(hr);
    double width = 0.0, height = 0.0;
    renderer.GetExtent(&width, &height);
    if (content.blockProgression == tovuZNTBlockProgression1)
        std::swap(width, height);
    *extent = {0.0, 0.0, width, height};
    if (first)
        *first = renderer.GetFirstAscent();
    if (second)
        *second = renderer.GetLastDescent();
    return S_OK;
}

bool ExtentNeedsTerminator(const ZNTComplexFormatter& formatter)
{
    const std::uint32_t length = formatter.GetLayoutLength();
    // The length test comes first because length - 1 would wrap around for an empty layout.
    return length > 0 && formatter.GetCharFlags() && (formatter.GetCharFlags()[length - 1] & CharFlags::ParagraphBreak);
}

HRESULT GetFormattedTextCharFlags(const FormattedTextSnapshot& text, LONG count, ULONG* flags)
{
    // The length is checked before the pointer, so null flags are accepted when both the text and
    // count are empty.
    if (count < 0 || static_cast<std::size_t>(count) != text.text.size())
        return E_INVALIDARG;
    if (count > 0 && !flags)
        return E_POINTER;
    if (count == 0)
        return S_OK;
    ZNTComplexFormatter formatter;
    RETURN_IF_FAILED(formatter.BuildSegments(text, false));
    const FormattedTextContent& content = text.content;
    ZNTTextRenderer renderer;
    RETURN_IF_FAILED(renderer.Setup(formatter.GetLayoutText(), formatter.GetLayoutLength(), content.blockProgression,
        formatter.GetCharFlags(), content.layoutOptions, true, true, false));
    RETURN_IF_FAILED(renderer.ProcessCurveText(&formatter));
    const std::uint32_t* computed = renderer.GetCharFlags();
    // The renderer may hold more flags than the text has units, and only the first count are
    // copied. With fewer, the call fails before writing anything.
    if (!computed || renderer.GetCharFlagCount() < static_cast<std::uint32_t>(count))
        return E_FAIL;
    std::copy(computed, computed + count, flags);
    return S_OK;
}

HRESULT QueryFormattedTextLayout(const FormattedTextSnapshot& text, VARIANT_BOOL bottomUp,
    const Transformation2D* transform, VARIANT_BOOL keepFontState, LONG capacity, BYTE* buffer, ULONG* glyphCount,
    VARIANT_BOOL* fits)
{
    RETURN_IF_NULL(glyphCount);
    RETURN_IF_NULL(fits);
    *glyphCount = 0;
    *fits = VARIANT_FALSE;
    if (capacity < 0)
        return E_INVALIDARG;
    if (!buffer && capacity != 0)
        return E_POINTER;
    ZNTComplexFormatter formatter;
    // Set before the segments are built; a null transform leaves the formatter's own value.
    if (transform)
        formatter.m_LayoutTransform = *transform;
    RETURN_IF_FAILED(formatter.BuildSegments(text, false));
    QueryContext context;
    context.bottomUp = bottomUp != VARIANT_FALSE;
    context.keepFontState = keepFontState != VARIANT_FALSE;
    context.capacity = static_cast<std::uint32_t>(capacity);
    context.buffer = buffer;
    if (formatter.HasText()) {
        const FormattedTextContent& content = text.content;
        ZNTTextRenderer renderer;
        // The pointer is good only inside this block; the glyph callback reads it during Render,
        // while the renderer is alive.
        context.renderer = &renderer;
        RETURN_IF_FAILED(renderer.Setup(formatter.GetLayoutText(), formatter.GetLayoutLength(),
            content.blockProgression, formatter.GetCharFlags(), content.layoutOptions, true, true, false));
        RETURN_IF_FAILED(renderer.ProcessCurveText(&formatter));
        // If this fails, glyphCount is still 0 and fits false, though some records may already be
        // in the buffer.
        RETURN_IF_FAILED(renderer.Render(context.bottomUp, LayoutLineWidthCallback, &context, LayoutBaselineCallback,
            &context, LayoutGlyphCallback, &context, LayoutRunCallback, &context, 0, true, false, true,
            content.renderFlagA, content.renderFlagB));
    }
    *glyphCount = context.glyphCount;
    // Five glyphs with capacity 3 give three records, glyphCount 5 and S_FALSE. An empty text
    // gives 0 glyphs and S_OK, even with capacity 0.
    const bool allFit = context.glyphCount <= context.capacity;
    *fits = Kw::ToVariantBool(allFit);
    return allFit ? S_OK : S_FALSE;
}
