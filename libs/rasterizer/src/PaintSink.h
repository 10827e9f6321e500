#pragma once
// Coverage spans to pixels: the paint stage and the composition stage of one draw.
//
// The sink is prepared once per draw. Solid colour with over or copy, without clip mask,
// first-win, depth, overprint or material, goes through the vector loops of SpanKernels;
// everything else takes the per-pixel reference path on additive premultiplied floats.

#include "CoverageRasterizer.h"
#include "PixelLayout.h"

#include <vector>

namespace Raster {

class RasterizerImpl;
class Texture;
struct TextureSlot;

// Where the source colour of each pixel comes from.
struct PaintSource
{
    const SolidColor* color = nullptr; // solid, or the colour an image substitutes
    const TextureSlot* texture = nullptr; // texture or image tile, sampled at pixel centres
    const TextureSlot* material = nullptr;
    int materialMode = 0;
    bool substituteImage = false; // colour x texel alpha
    // Depth varies over the shape: z = za x + zb y + zc at pixel centres.
    bool zPlane = false;
    bool zAbsolute = false; // z = |za x + zb y + zc|
    double za = 0, zb = 0, zc = 0;
};

class PaintSink final : public SpanSink
{
public:
    explicit PaintSink(RasterizerImpl& rasterizer);
    // Chooses the routines for the next draw; buffers are kept from draw to draw.
    void Prepare(const PaintSource& source);

    // Sweeps the shape into the prepared draw; false as CoverageRasterizer::Sweep.
    bool Fill(CoverageRasterizer& shape, FillRule rule, bool hardEdges);

    void Span(int y, int x, int count, const Coverage* coverage) override;
    void Run(int y, int x0, int x1, Coverage coverage) override;
    void Prefetch(int y, int x, std::uint64_t pixels) override;

    // A coverage row for callers that build their own spans (glyph bitmaps); empty when
    // memory is short.
    std::vector<Coverage>& ScratchCoverage(std::size_t count);

    // The colour as stored (four bytes) when the prepared draw is plain solid source over into
    // 8-bit RGB, the draw that glyph masks compose themselves; else false.
    bool SolidOverRgb8(std::uint8_t color[4]) const;

    // The prepared draw is a plain solid source over of a colour with no alpha and no value:
    // it leaves every pixel as it was, so a shape need not be swept at all.
    bool LeavesPixels() const;

private:
    // The plain solid draw as a sink of its own, so that the sweep calls its loops directly.
    template <typename T, bool kRecord> class SolidSink;

    template <typename T> void SolidRun(int y, int x0, int x1, Coverage coverage);
    template <typename T> void SolidSpan(int y, int x, int count, const Coverage* coverage);
    template <typename T> void PrepareSolid();
    // The stored pattern and the colour pattern of the colour being painted, on first use.
    template <typename T> void BuildColorPatterns();
    void GenericSpan(int y, int x, int count, const Coverage* coverage);
    template <typename T, int kChannels>
    void TextureSpan(int y, int x, int count, const Coverage* coverage, Coverage constant);
    void TextureSpanAny(int y, int x, int count, const Coverage* coverage, Coverage constant);
    void RecordClaims(int y, int x, int count, const Coverage* coverage, Coverage constant);
    // True when an earlier paint of the open first-win bracket claimed a pixel of the span.
    bool SpanClaimed(int y, int x, int count) const;
    void SourceAt(int x, int y, PixelValue& value) const;

    RasterizerImpl& m_R;
    PaintSource m_Source;
    const PixelLayout& m_Layout;
    bool m_Fast = false;
    bool m_Copy = false;
    bool m_RecordClaims = false;
    bool m_TextureClaims = false; // a fast texture paint inside a first-win bracket
    bool m_FastTexture = false;
    std::uint32_t m_XorMasks[kMaxColorChannels + 1] = {};
    PixelValue m_SolidValue{};
    // Fast path: the opaque colour as stored, a pattern of whole pixels; and the over pattern for
    // the coverage it was last built for.
    std::vector<std::uint8_t> m_StoredPattern;
    std::vector<std::uint32_t> m_OverPattern32;
    std::vector<std::uint16_t> m_OverPattern16;
    std::vector<std::uint32_t> m_XorPattern32;
    std::vector<std::uint16_t> m_XorPattern16;
    std::vector<std::uint32_t> m_ColorPattern32;
    std::vector<std::uint16_t> m_ColorPattern16;
    std::vector<std::uint32_t> m_Units32;
    std::vector<std::uint16_t> m_Units16;
    // What the patterns were made for: the colour, and the layout's channels, bytes and masks.
    std::uint32_t m_PatternColor[kMaxColorChannels + 1] = {};
    std::uint32_t m_PatternMasks[kMaxColorChannels + 1] = {};
    bool m_ColorPatternsBuilt = false;
    int m_PatternChannels = 0;
    std::size_t m_PatternElements = 0;
    int m_PatternBytes = 0;
    std::uint32_t m_PatternUnits = UINT32_MAX;
    std::uint32_t m_PatternInverse = 0;
    std::vector<Coverage> m_RunCoverage;
    std::vector<Coverage> m_Scratch;
};

} // namespace Raster
