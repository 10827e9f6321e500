// A formatter over plain font runs: one paragraph format and one locale.
#pragma once

#include "EngineFixture.h"

#include <ZNTFontEngine/TextLayout.h>

#include <vector>

// MoveTo is the one place that sets position, current run and mapped font together; Reset and
// NextRun go through it, so the three stay in step. The peeking and querying methods leave them
// alone.
class TestFormatter final : public ZNTTextFormatter
{
public:
    // A run reaches to the start of the next one. Runs must be given in ascending order of start,
    // because RunAt takes the last match and PeekNextBoundary the next element.
    struct Run
    {
        std::uint32_t start;
        MappedFont font;
    };

    TestFormatter(std::u16string text, std::vector<Run> runs)
        : m_Text(std::move(text))
        , m_Runs(std::move(runs))
    {
        // These base class pointers point into this very object, so it has to stay in place while
        // they are in use.
        m_pParagraphFormat = &format;
        m_pCharacterAttributes = &attributes;
        m_pLocale = &locale;
    }

    bool Reset() override
    {
        // For an empty text MoveTo fails without setting a run, and the -1 then makes
        // PeekNextBoundary answer false.
        m_Current = -1;
        return MoveTo(0);
    }
    bool NextRun(std::uint32_t* next) override
    {
        if (!PeekNextBoundary(next))
            return false;
        return MoveTo(*next);
    }
    bool PeekNextBoundary(std::uint32_t* next) override
    {
        *next = 0;
        // With runs starting at 0, 5 and 9 and the position at 6, RunAt gives 1 and the boundary
        // is 9. In the last run there is none: next stays 0.
        const std::size_t run = RunAt(m_Position) + 1;
        if (m_Current < 0 || run >= m_Runs.size())
            return false;
        *next = m_Runs[run].start;
        return true;
    }
    bool MoveTo(std::uint32_t position) override
    {
        // Has to come before the clamp below, where size() - 1 would wrap for an empty text.
        if (m_Text.empty())
            return false;
        // A position at or past the end lands on the last character: 10 in a text of 10 becomes 9.
        m_Position = std::min<std::uint32_t>(position, static_cast<std::uint32_t>(m_Text.size()) - 1);
        m_Current = static_cast<int>(RunAt(m_Position));
        m_pMappedFont = &m_Runs[static_cast<std::size_t>(m_Current)].font;
        // Counts successful moves, those made through Reset and NextRun included.
        ++moves;
        return true;
    }
    bool GetAttributeChange(std::uint32_t position) override
    {
        return std::find(drawnBreaks.begin(), drawnBreaks.end(), position) != drawnBreaks.end();
    }
    // Answers for any position without moving the formatter or its current font.
    bool MapFontAt(std::uint32_t position, MappedFont* out) override
    {
        *out = m_Runs[RunAt(position)].font;
        return true;
    }
    // There is a single locale, so the answer is the end of the text and false for no further
    // boundary.
    bool NextLocaleBoundary(std::uint32_t* next) override
    {
        *next = static_cast<std::uint32_t>(m_Text.size());
        return false;
    }

    std::uint32_t Position() const { return m_Position; }

    ParagraphFormat format;
    ZNTCharacterAttributes attributes;
    LayoutLocale locale;
    std::vector<std::uint32_t> drawnBreaks; // positions where GetAttributeChange answers true
    int moves = 0;

private:
    std::size_t RunAt(std::uint32_t position) const
    {
        // A position before the first start also falls to run 0; of several runs with equal starts
        // the last one wins.
        std::size_t run = 0;
        for (std::size_t i = 0; i < m_Runs.size(); ++i)
            if (m_Runs[i].start <= position)
                run = i;
        return run;
    }
    std::u16string m_Text;
    std::vector<Run> m_Runs;
    std::uint32_t m_Position = 0;
    int m_Current = -1;
};

// Lays a text out and collects what the renderer hands out.
struct LaidGlyph
{
    unsigned glyph, clusterLength, level, position;
    bool upright;
    ZntFont::Matrix matrix;
    ZntFont::Point offset;
    double advance;
    ZntFont::Point underlineStart, underlineEnd;
    int line;
};

// Serves both as the result and as the state the render callbacks share: the line-width callback
// fills lineStarts, the baseline callback steps line, and the glyph callback stamps that line on
// each glyph.
struct Layout
{
    std::vector<LaidGlyph> glyphs;
    std::vector<std::size_t> runEnds; // glyph counts at each run end
    std::vector<std::uint32_t> runPositions; // the formatter's position at each run end
    std::vector<double> baselines;
    HRESULT result = E_FAIL;
    bool fits = true;
    double width = 0, height = 0;
    int line = -1;
    double lineWidth = 1e300;
    double firstLineOffset = 0; // the line-width callback's offset on the first line
    double lineSpacing = 0; // distance between baselines; 0: ascent + descent + gap
    double previousY = 0;
    std::vector<std::uint32_t> lineStarts;
    std::vector<ZntFont::Point> curve; // a baseline polyline for every line, when set
    // Kept here and not in the callback because the renderer receives its address and reads it
    // after the callback has returned.
    LayoutBaseline curveBaseline;
};

struct RenderOptions
{
    bool bottomUp = false;
    bool mayPassEnd = false;
    double dx = 0, dy = 0;
    bool smooth = false;
    bool measureOnly = false;
};

// Runs Setup, ProcessCurveText and Render in that order. A failure in the first two returns early
// with the error in result and no glyphs, so callers should check result first.
inline Layout LayOut(const std::u16string& text, TestFormatter& formatter, double width, std::uint32_t wrap,
    std::uint32_t progression = 0, RenderOptions options = {}, std::vector<ZntFont::Point> curve = {},
    double firstLineOffset = 0)
{
    Layout layout;
    layout.firstLineOffset = firstLineOffset;
    layout.curve = std::move(curve);
    layout.lineWidth = width;
    ZNTTextRenderer renderer;
    layout.result = renderer.Setup(
        text.data(), static_cast<std::uint32_t>(text.size()), progression, nullptr, 0, false, true, false);
    if (FAILED(layout.result))
        return layout;
    layout.result = renderer.ProcessCurveText(&formatter);
    if (FAILED(layout.result))
        return layout;
    // The callbacks capture nothing; they reach the layout and the formatter through this context
    // pointer.
    struct Context
    {
        Layout* layout;
        TestFormatter* formatter;
    } context{&layout, &formatter};
    renderer.m_Dx = options.dx;
    renderer.m_Dy = options.dy;
    renderer.m_HasOffset = options.dx != 0 || options.dy != 0;
    renderer.m_Smooth = options.smooth;
    layout.result = renderer.Render(
        options.bottomUp,
        [](int position, bool, bool, double& w, double& offset, void* c) {
            auto& l = *static_cast<Context*>(c)->layout;
            w = l.lineWidth;
            // An empty lineStarts marks the first line, so it must be read before the push below.
            offset = l.lineStarts.empty() ? l.firstLineOffset : 0.0;
            l.lineStarts.push_back(static_cast<std::uint32_t>(position));
            return true;
        },
        &context,
        [](double ascent, double descent, double gap, double, const ParagraphFormat*, void* c,
            const LayoutBaseline** baseline, ZntFont::Point* origin) -> HRESULT {
            auto& l = *static_cast<Context*>(c)->layout;
            ++l.line;
            // With a curve the renderer gets the polyline instead of an origin, and baselines
            // stays empty.
            if (!l.curve.empty()) {
                l.curveBaseline = {l.curve.data(), l.curve.size()};
                *baseline = &l.curveBaseline;
                return S_OK;
            }
            // The first baseline lies one ascent below 0. With ascent 12, descent 4, gap 1 and no
            // fixed spacing, the baselines are 12, 29 and 46.
            const double y
                = l.line == 0 ? ascent : l.previousY + (l.lineSpacing > 0 ? l.lineSpacing : ascent + descent + gap);
            l.previousY = y;
            l.baselines.push_back(y);
            *origin = {0.0, y};
            return S_OK;
        },
        &context,
        [](unsigned glyph, unsigned length, unsigned level, unsigned position, bool upright, const ZNTTextFormatter*,
            const ZntFont::Matrix& matrix, const ZntFont::Point& offset, double advance, const ZntFont::Point& p1,
            const ZntFont::Point& p2, const ZntFont::Point&, const ZntFont::Point&, double, void* c) -> HRESULT {
            auto& l = *static_cast<Context*>(c)->layout;
            l.glyphs.push_back({glyph, length, level, position, upright, matrix, offset, advance, p1, p2, l.line});
            return S_OK;
        },
        &context,
        [](const ZNTTextFormatter*, void* c, int, std::size_t& count) -> HRESULT {
            auto& ctx = *static_cast<Context*>(c);
            ctx.layout->runEnds.push_back(count);
            // Pushed together with the count, so runEnds and runPositions share their indices.
            ctx.layout->runPositions.push_back(ctx.formatter->Position());
            return S_OK;
        },
        &context, wrap, options.mayPassEnd, options.measureOnly, false, false, false);
    layout.fits = renderer.m_Fits;
    renderer.GetExtent(&layout.width, &layout.height);
    return layout;
}

// The glyphs of a layout without the ones that draw nothing.
inline std::vector<LaidGlyph> Drawn(const Layout& layout)
{
    // Keeps the order but not the indices, so runEnds does not apply to this list.
    std::vector<LaidGlyph> drawn;
    for (const auto& g : layout.glyphs)
        if (g.glyph != CharFlags::ContinuationGlyph && g.glyph != CharFlags::EmptyGlyph)
            drawn.push_back(g);
    return drawn;
}
