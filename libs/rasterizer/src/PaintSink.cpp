#include "PaintSink.h"

#include "RasterizerImpl.h"
#include "SpanKernels.h"
#include "Texture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace Raster {

PaintSink::PaintSink(RasterizerImpl& rasterizer)
    : m_R(rasterizer)
    , m_Layout(rasterizer.m_Layout)
{ }

std::vector<Coverage>& PaintSink::ScratchCoverage(std::size_t count)
{
    try {
        m_Scratch.resize(count);
    } catch (const std::bad_alloc&) {
        m_Scratch.clear();
    }
    return m_Scratch;
}

bool PaintSink::SolidOverRgb8(std::uint8_t color[4]) const
{
    if (!m_Fast || m_Copy || m_RecordClaims || m_Layout.bytesPerChannel != 1 || m_Layout.Channels() != 4
        || m_Layout.model != ColorModel::Rgb)
        return false;
    for (int c = 0; c < 4; ++c)
        color[c] = static_cast<std::uint8_t>(m_Source.color->value[c]);
    return true;
}

void PaintSink::Prepare(const PaintSource& source)
{
    m_Source = source;
    const RasterizerImpl& r = m_R;
    const bool solid = source.color && !source.texture && !source.material;
    const bool plainCompose = r.m_ComposeFunc == ComposeFuncOver || r.m_ComposeFunc == ComposeFuncCopy;
    const std::uint32_t allChannels = (1u << m_Layout.colorChannels) - 1;
    const bool overprintFree = !r.m_Overprint || (solid && (source.color->namedChannels & allChannels) == allChannels);
    // The first paint of a first-win bracket takes the fast way and records its claims: it
    // owns every pixel it touches, so it only keeps the backdrop of pixels it covers partly.
    m_RecordClaims = r.m_FirstWinDepth > 0 && !r.m_ClaimsUsed && r.m_Claims.Ready();
    m_Fast = solid && plainCompose && overprintFree && r.m_EffectiveState == ClipLayer::State::Visible
        && (r.m_FirstWinDepth == 0 || m_RecordClaims) && !r.m_ZBufferOn && r.m_ActiveQuery < 0 && r.m_DrawColor;
    m_RecordClaims = m_RecordClaims && m_Fast;
    // Premultiplied textures with over or copy, nothing else in the way: integer sampling.
    const TextureSlot* slot = source.texture;
    // In a first-win bracket (the tiles of one image) spans that no earlier paint claimed take
    // that way too and record their claims; the others share their pixels the generic way.
    const bool claimsReady = r.m_FirstWinDepth > 0 && r.m_Claims.Ready();
    m_FastTexture = slot && slot->texture && !slot->straight && !slot->texture->IsStraightOnly() && !source.material
        && !source.substituteImage && plainCompose && !r.m_Overprint && r.m_EffectiveState == ClipLayer::State::Visible
        && (r.m_FirstWinDepth == 0 || claimsReady) && !r.m_ZBufferOn && r.m_ActiveQuery < 0 && r.m_DrawColor
        && slot->filterLevel <= 1;
    m_TextureClaims = m_FastTexture && claimsReady;
    m_Copy = r.m_ComposeFunc == ComposeFuncCopy;
    for (int c = 0; c < m_Layout.Channels(); ++c)
        m_XorMasks[c] = m_Layout.XorMask(c);
    if (source.color) {
        const float scale = 1.0f / static_cast<float>(m_Layout.Max());
        for (int i = 0; i < m_Layout.colorChannels; ++i)
            m_SolidValue.c[i] = static_cast<float>(source.color->value[i]) * scale;
        m_SolidValue.a = static_cast<float>(source.color->alpha) * scale;
    }
    if (m_Fast) {
        if (m_Layout.bytesPerChannel == 1)
            PrepareSolid<std::uint8_t>();
        else
            PrepareSolid<std::uint16_t>();
    }
}

template <typename T> void PaintSink::PrepareSolid()
{
    // The xor pattern follows the layout alone. The colour's own patterns are built by the
    // first run or span that needs them: shapes in colours of their own come by the ten
    // thousand, and the spans of 8-bit RGB blend from the colour itself.
    const int channels = m_Layout.Channels();
    if (m_PatternChannels != channels || m_PatternBytes != static_cast<int>(sizeof(T))
        || !std::equal(m_PatternMasks, m_PatternMasks + channels, m_XorMasks)) {
        m_PatternChannels = channels;
        m_PatternBytes = static_cast<int>(sizeof(T));
        std::copy(m_XorMasks, m_XorMasks + channels, m_PatternMasks);
        m_PatternElements = PatternElements(channels);
        auto fill = [&](auto& xorPattern) {
            xorPattern.resize(m_PatternElements);
            for (std::size_t i = 0, channel = 0; i < m_PatternElements;
                 ++i, channel = channel + 1 == static_cast<std::size_t>(channels) ? 0 : channel + 1)
                xorPattern[i] = m_XorMasks[channel];
        };
        if constexpr (sizeof(T) == 1)
            fill(m_XorPattern16);
        else
            fill(m_XorPattern32);
        m_ColorPatternsBuilt = false;
        m_PatternUnits = UINT32_MAX;
    } else if (std::equal(m_PatternColor, m_PatternColor + channels, m_Source.color->value)) {
        return;
    }
    std::copy(m_Source.color->value, m_Source.color->value + channels, m_PatternColor);
    m_ColorPatternsBuilt = false;
    m_PatternUnits = UINT32_MAX;
}

template <typename T> void PaintSink::BuildColorPatterns()
{
    if (m_ColorPatternsBuilt)
        return;
    m_ColorPatternsBuilt = true;
    const std::size_t elements = m_PatternElements;
    m_StoredPattern.resize(elements * sizeof(T));
    auto* stored = reinterpret_cast<T*>(m_StoredPattern.data());
    auto fill = [&](auto& colorPattern) {
        colorPattern.resize(elements);
        const auto count = static_cast<std::size_t>(m_PatternChannels);
        for (std::size_t i = 0, channel = 0; i < elements; ++i, channel = channel + 1 == count ? 0 : channel + 1) {
            const std::uint32_t value = m_PatternColor[channel];
            stored[i] = static_cast<T>(value ^ m_PatternMasks[channel]);
            colorPattern[i] = value;
        }
    };
    if constexpr (sizeof(T) == 1)
        fill(m_ColorPattern16);
    else
        fill(m_ColorPattern32);
}

void PaintSink::RecordClaims(int y, int x, int count, const Coverage* coverage, Coverage constant)
{
    RasterizerImpl& r = m_R;
    const std::size_t pixelBytes = m_Layout.PixelBytes();
    r.NoteClaims(y, x, x + count);
    // Claims and backdrops are kept in blocks: the span goes block by block.
    for (int done = 0; done < count;) {
        const int n = PixelBlocks<Coverage>::RunInBlock(x + done, count - done);
        const int at = x + done;
        Coverage* claims = r.m_Claims.Get(at, y);
        if (!claims)
            return; // no memory: later paints of the bracket may share these pixels
        if (!coverage && constant == 65535) {
            // The inside of a shape: every pixel is taken whole and needs no backdrop.
            std::fill_n(claims, n, Coverage{65535});
            done += n;
            continue;
        }
        const Coverage* part = coverage ? coverage + done : nullptr;
        std::uint8_t* backdrop = nullptr;
        const std::uint8_t* pixels = r.PixelAt(at, y);
        auto record = [&](auto pixelBytesOf) {
            const std::size_t bytes = pixelBytesOf;
            for (int i = 0; i < n; ++i) {
                const Coverage c = part ? part[i] : constant;
                claims[i] = c;
                if (c == 65535)
                    continue;
                if (!backdrop && !(backdrop = r.m_Backdrop.Get(at, y))) {
                    claims[i] = 0;
                    continue;
                }
                std::memcpy(backdrop + i * bytes, pixels + i * bytes, bytes);
            }
        };
        // A copy of a known size is a move of a register, not a call.
        if (pixelBytes == 4)
            record(std::integral_constant<std::size_t, 4>{});
        else if (pixelBytes == 8)
            record(std::integral_constant<std::size_t, 8>{});
        else
            record(pixelBytes);
        done += n;
    }
}

// kChannels: the channel count when it is known at compile time (RGB), else 0.
template <typename T, int kChannels>
void PaintSink::TextureSpan(int y, int x, int count, const Coverage* coverage, Coverage constant)
{
    constexpr std::uint32_t max = sizeof(T) == 1 ? 255u : 65535u;
    const TextureSlot& slot = *m_Source.texture;
    const Texture& texture = *slot.texture;
    const int channels = kChannels ? kChannels : m_Layout.Channels(), n = channels - 1;
    const int width = texture.Width(), height = texture.Height();
    const Transform& t = slot.deviceToTexture;
    // Texel space: texel centres at integers.
    const double ax = t.a * width, cy = t.c * height;
    double tx = (t.a * (x + 0.5) + t.b * (y + 0.5) + t.tx) * width - 0.5;
    double ty = (t.c * (x + 0.5) + t.d * (y + 0.5) + t.ty) * height - 0.5;
    T* d = reinterpret_cast<T*>(m_R.PixelAt(x, y));
    // Byte stores may alias anything: keep what the loop reads in locals.
    const std::uint8_t* const texels = texture.StoredTexel(0, 0);
    const std::size_t texelBytes = m_Layout.PixelBytes(), rowBytes = texture.RowBytes();
    const int wrapX = slot.wrapX, wrapY = slot.wrapY, filterLevel = slot.filterLevel;
    const bool copy = m_Copy;
    auto texelAt = [&](int sx, int sy) {
        return reinterpret_cast<const T*>(texels + static_cast<std::size_t>(sy) * rowBytes + sx * texelBytes);
    };
    std::uint32_t xors[kMaxColorChannels + 1];
    std::uint32_t sample[kMaxColorChannels + 1];
    T transparent[kMaxColorChannels + 1];
    for (int c = 0; c < channels; ++c) {
        xors[c] = m_XorMasks[c];
        transparent[c] = static_cast<T>(xors[c]);
    }
    for (int i = 0; i < count; ++i, d += channels, tx += ax, ty += cy) {
        const std::uint32_t units = CoverageToUnits(coverage ? coverage[i] : constant, max);
        if (units == 0 || !(std::fabs(tx) < 1e9 && std::fabs(ty) < 1e9))
            continue;
        if (filterLevel == 0) {
            const int sx = WrapIndex(static_cast<std::int64_t>(std::floor(tx + 0.5)), width, wrapX);
            const int sy = WrapIndex(static_cast<std::int64_t>(std::floor(ty + 0.5)), height, wrapY);
            if (sx < 0 || sy < 0) {
                for (int c = 0; c < channels; ++c)
                    sample[c] = xors[c];
            } else {
                const T* p = texelAt(sx, sy);
                for (int c = 0; c < channels; ++c)
                    sample[c] = p[c];
            }
        } else {
            // Weights of 8 bits for 8-bit channels, 15 for 16-bit ones.
            constexpr int kBits = sizeof(T) == 1 ? 8 : 15;
            constexpr std::uint64_t one = 1u << kBits;
            std::int64_t x0 = static_cast<std::int64_t>(tx), y0 = static_cast<std::int64_t>(ty);
            x0 -= x0 > tx ? 1 : 0;
            y0 -= y0 > ty ? 1 : 0;
            const auto wx = static_cast<std::uint64_t>((tx - static_cast<double>(x0)) * one + 0.5);
            const auto wy = static_cast<std::uint64_t>((ty - static_cast<double>(y0)) * one + 0.5);
            int xs[2], ys[2];
            if (x0 >= 0 && x0 + 1 < width && y0 >= 0 && y0 + 1 < height) {
                xs[0] = static_cast<int>(x0), xs[1] = xs[0] + 1;
                ys[0] = static_cast<int>(y0), ys[1] = ys[0] + 1;
            } else {
                xs[0] = WrapIndex(x0, width, wrapX), xs[1] = WrapIndex(x0 + 1, width, wrapX);
                ys[0] = WrapIndex(y0, height, wrapY), ys[1] = WrapIndex(y0 + 1, height, wrapY);
            }
            using Sum = std::conditional_t<sizeof(T) == 1, std::uint32_t, std::uint64_t>;
            const Sum w[4] = {static_cast<Sum>((one - wx) * (one - wy)), static_cast<Sum>(wx * (one - wy)),
                static_cast<Sum>((one - wx) * wy), static_cast<Sum>(wx * wy)};
            // Outside a transparent wrap the texel is transparent: no light, no ink.
            const T* texel[4];
            for (int k = 0; k < 4; ++k) {
                const int sx = xs[k & 1], sy = ys[k >> 1];
                texel[k] = sx < 0 || sy < 0 ? transparent : texelAt(sx, sy);
            }
            for (int c = 0; c < channels; ++c) {
                const Sum sum = static_cast<Sum>(
                    texel[0][c] * w[0] + texel[1][c] * w[1] + texel[2][c] * w[2] + texel[3][c] * w[3]);
                sample[c] = static_cast<std::uint32_t>((sum + (one * one / 2)) >> (2 * kBits));
            }
        }
        // Additive, premultiplied, limited by alpha.
        const std::uint32_t sa = DivideByMax(sample[n] * units, max);
        if (copy) {
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t sv = std::min(sample[c] ^ xors[c], sample[n]);
                const std::uint32_t dv = d[c] ^ xors[c];
                d[c] = static_cast<T>(DivideByMax(sv * units + dv * (max - units), max) ^ xors[c]);
            }
            continue;
        }
        if (sa == 0)
            continue;
        for (int c = 0; c < channels; ++c) {
            const std::uint32_t sv = DivideByMax(std::min(sample[c] ^ xors[c], sample[n]) * units, max);
            const std::uint32_t dv = d[c] ^ xors[c];
            d[c] = static_cast<T>((sv + DivideByMax(dv * (max - sa), max)) ^ xors[c]);
        }
    }
}

void PaintSink::TextureSpanAny(int y, int x, int count, const Coverage* coverage, Coverage constant)
{
    const bool rgb = m_Layout.Channels() == 4;
    const TextureSlot& slot = *m_Source.texture;
    if (rgb && m_Layout.bytesPerChannel == 1 && slot.filterLevel == 1
        && slot.wrapX != static_cast<int>(Wrap::Transparent) && slot.wrapY != static_cast<int>(Wrap::Transparent)) {
        // Images and brushes: bilinear, one pixel per vector.
        const Texture& texture = *slot.texture;
        const Transform& t = slot.deviceToTexture;
        BilinearRow job;
        job.row = m_R.PixelAt(x, y);
        job.count = count;
        job.texels = texture.StoredTexel(0, 0);
        job.texelRowBytes = texture.RowBytes();
        job.width = texture.Width();
        job.height = texture.Height();
        job.tx = (t.a * (x + 0.5) + t.b * (y + 0.5) + t.tx) * texture.Width() - 0.5;
        job.ty = (t.c * (x + 0.5) + t.d * (y + 0.5) + t.ty) * texture.Height() - 0.5;
        job.dx = t.a * texture.Width();
        job.dy = t.c * texture.Height();
        job.coverage = coverage;
        job.constant = constant;
        job.xorMask = 0;
        for (int c = 0; c < 4; ++c)
            job.xorMask |= (m_XorMasks[c] & 0xFF) << (8 * c);
        job.copy = m_Copy;
        job.wrapX = slot.wrapX;
        job.wrapY = slot.wrapY;
        BilinearRow4x8(job);
        return;
    }
    if (m_Layout.bytesPerChannel == 1)
        rgb ? TextureSpan<std::uint8_t, 4>(y, x, count, coverage, constant)
            : TextureSpan<std::uint8_t, 0>(y, x, count, coverage, constant);
    else
        rgb ? TextureSpan<std::uint16_t, 4>(y, x, count, coverage, constant)
            : TextureSpan<std::uint16_t, 0>(y, x, count, coverage, constant);
}

// kRecord: the first paint of a first-win bracket, which records its claims as it goes.
template <typename T, bool kRecord> class PaintSink::SolidSink
{
public:
    SolidSink(PaintSink& paint, FillRule rule, bool hardEdges)
        : m_Paint(paint)
        , m_OverCells(!kRecord && sizeof(T) == 1 && !paint.m_Copy && paint.m_Layout.Channels() == 4
                      && paint.m_Layout.model == ColorModel::Rgb
                  ? ChooseOverCells4x8(rule, hardEdges)
                  : nullptr)
    {
        for (int c = 0; c < 4 && m_OverCells; ++c)
            m_Color[c] = static_cast<std::uint8_t>(paint.m_Source.color->value[c]);
    }
    // The sweep's stretches of cells: 8-bit RGB over composes them straight from the cells.
    std::int32_t Stretch(int y, int x, int count, std::int32_t* cells, std::int32_t acc, FillRule rule, bool hardEdges,
        Coverage* coverage)
    {
        if (m_OverCells)
            return m_OverCells(m_Paint.m_R.PixelAt(x, y), cells, count, acc, m_Color);
        acc = CellCoverage(cells, count, acc, rule, hardEdges, coverage);
        Span(y, x, count, coverage);
        return acc;
    }
    void Span(int y, int x, int count, const Coverage* coverage)
    {
        if (kRecord)
            m_Paint.RecordClaims(y, x, count, coverage, 0);
        m_Paint.SolidSpan<T>(y, x, count, coverage);
    }
    void Run(int y, int x0, int x1, Coverage coverage)
    {
        if (kRecord)
            m_Paint.RecordClaims(y, x0, x1 - x0, nullptr, coverage);
        m_Paint.SolidRun<T>(y, x0, x1, coverage);
    }
    void Prefetch(int y, int x, std::uint64_t pixels) { m_Paint.Prefetch(y, x, pixels); }

private:
    PaintSink& m_Paint;
    const OverCellsKernel m_OverCells; // null: spans of coverage
    std::uint8_t m_Color[4] = {};
};

bool PaintSink::LeavesPixels() const
{
    if (!m_Fast || m_Copy || m_RecordClaims || m_Source.color->alpha != 0)
        return false;
    const std::uint32_t* value = m_Source.color->value;
    return std::all_of(value, value + m_Layout.colorChannels, [](std::uint32_t v) { return v == 0; });
}

bool PaintSink::Fill(CoverageRasterizer& shape, FillRule rule, bool hardEdges)
{
    if (!m_Fast)
        return shape.Sweep(rule, hardEdges, *this);
    auto sweep = [&]<typename T, bool kRecord>() {
        SolidSink<T, kRecord> sink(*this, rule, hardEdges);
        return shape.Sweep(rule, hardEdges, sink);
    };
    if (m_Layout.bytesPerChannel == 1)
        return m_RecordClaims ? sweep.operator()<std::uint8_t, true>() : sweep.operator()<std::uint8_t, false>();
    return m_RecordClaims ? sweep.operator()<std::uint16_t, true>() : sweep.operator()<std::uint16_t, false>();
}

void PaintSink::Run(int y, int x0, int x1, Coverage coverage)
{
    if (m_FastTexture && !(m_TextureClaims && SpanClaimed(y, x0, x1 - x0))) {
        if (m_TextureClaims)
            RecordClaims(y, x0, x1 - x0, nullptr, coverage);
        TextureSpanAny(y, x0, x1 - x0, nullptr, coverage);
        return;
    }
    if (m_RecordClaims)
        RecordClaims(y, x0, x1 - x0, nullptr, coverage);
    if (m_Fast) {
        if (m_Layout.bytesPerChannel == 1)
            SolidRun<std::uint8_t>(y, x0, x1, coverage);
        else
            SolidRun<std::uint16_t>(y, x0, x1, coverage);
        return;
    }
    const int count = x1 - x0;
    if (m_RunCoverage.size() < static_cast<std::size_t>(count))
        m_RunCoverage.resize(count);
    std::fill_n(m_RunCoverage.data(), count, coverage);
    GenericSpan(y, x0, count, m_RunCoverage.data());
}

void PaintSink::Prefetch(int y, int x, std::uint64_t pixels)
{
    // The lines from the first pixel to the last: the ones between are mostly a run of the
    // same shape, and a long run beyond them is streamed by the processor by itself.
    constexpr std::uintptr_t kLine = 64;
    if (!pixels)
        return;
    const std::uint8_t* row = m_R.PixelAt(x, y);
    const std::size_t pixelBytes = m_Layout.PixelBytes();
    const auto first = reinterpret_cast<std::uintptr_t>(row + __builtin_ctzll(pixels) * pixelBytes) & ~(kLine - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(row + (64 - __builtin_clzll(pixels)) * pixelBytes - 1);
    for (std::uintptr_t line = first; line <= last; line += kLine) {
        __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
        // Inlined into the sweep, a loop of nothing but fetches would be dropped as dead.
        asm volatile("" : : "r"(line));
    }
}

bool PaintSink::SpanClaimed(int y, int x, int count) const
{
    for (int done = 0; done < count;) {
        const int n = PixelBlocks<Coverage>::RunInBlock(x + done, count - done);
        if (const Coverage* claims = m_R.m_Claims.Find(x + done, y))
            if (std::any_of(claims, claims + n, [](Coverage c) { return c != 0; }))
                return true;
        done += n;
    }
    return false;
}

void PaintSink::Span(int y, int x, int count, const Coverage* coverage)
{
    if (m_FastTexture && !(m_TextureClaims && SpanClaimed(y, x, count))) {
        if (m_TextureClaims)
            RecordClaims(y, x, count, coverage, 0);
        TextureSpanAny(y, x, count, coverage, 0);
        return;
    }
    if (m_RecordClaims)
        RecordClaims(y, x, count, coverage, 0);
    if (m_Fast) {
        if (m_Layout.bytesPerChannel == 1)
            SolidSpan<std::uint8_t>(y, x, count, coverage);
        else
            SolidSpan<std::uint16_t>(y, x, count, coverage);
        return;
    }
    GenericSpan(y, x, count, coverage);
}

template <typename T> void PaintSink::SolidRun(int y, int x0, int x1, Coverage coverage)
{
    const std::uint32_t max = m_Layout.Max();
    const std::uint32_t units = CoverageToUnits(coverage, max);
    if (units == 0)
        return;
    const int channels = m_Layout.Channels();
    T* row = reinterpret_cast<T*>(m_R.PixelAt(x0, y));
    const std::size_t elements = static_cast<std::size_t>(x1 - x0) * channels;
    const std::size_t patternElements = m_PatternElements;
    if (units == max && (m_Copy || m_Source.color->alpha == max)) {
        BuildColorPatterns<T>();
        const T* pattern = reinterpret_cast<const T*>(m_StoredPattern.data());
        for (std::size_t i = 0; i < elements; i += patternElements)
            std::memcpy(row + i, pattern, std::min(patternElements, elements - i) * sizeof(T));
        return;
    }
    if (m_Copy) {
        const int count = x1 - x0;
        if (m_RunCoverage.size() < static_cast<std::size_t>(count))
            m_RunCoverage.resize(count);
        std::fill_n(m_RunCoverage.data(), count, coverage);
        SolidSpan<T>(y, x0, count, m_RunCoverage.data());
        return;
    }
    if (units != m_PatternUnits) {
        m_PatternUnits = units;
        const std::uint32_t alpha = DivideByMax(m_Source.color->alpha * units, max);
        m_PatternInverse = max - alpha;
        if constexpr (sizeof(T) == 1)
            m_OverPattern16.resize(patternElements);
        else
            m_OverPattern32.resize(patternElements);
        std::uint32_t scaled[kMaxColorChannels + 1];
        for (int c = 0; c < channels; ++c)
            scaled[c] = DivideByMax(m_Source.color->value[c] * units, max);
        for (std::size_t i = 0, c = 0; i < patternElements;
             ++i, c = c + 1 == static_cast<std::size_t>(channels) ? 0 : c + 1) {
            if constexpr (sizeof(T) == 1)
                m_OverPattern16[i] = static_cast<std::uint16_t>(scaled[c]);
            else
                m_OverPattern32[i] = scaled[c];
        }
    }
    if constexpr (sizeof(T) == 1)
        OverRun8(row, elements, m_OverPattern16.data(), m_XorPattern16.data(),
            static_cast<std::uint16_t>(m_PatternInverse), patternElements);
    else
        OverRun16(row, elements, m_OverPattern32.data(), m_XorPattern32.data(), m_PatternInverse, patternElements);
}

template <typename T> void PaintSink::SolidSpan(int y, int x, int count, const Coverage* coverage)
{
    constexpr int kShortSpan = 3;
    constexpr std::uint32_t max = sizeof(T) == 1 ? 255u : 65535u;
    const int channels = m_Layout.Channels();
    const SolidColor& color = *m_Source.color;
    T* p = reinterpret_cast<T*>(m_R.PixelAt(x, y));
    if (!m_Copy && sizeof(T) == 1 && channels == 4 && m_Layout.model == ColorModel::Rgb) {
        if (count <= kShortSpan) {
            // The pixels of an outline crossing a row: the arithmetic of OverSpan4x8 inline,
            // cheaper than a call for so few, on the four channels at once as 16-bit lanes of
            // one word. No lane carries into the next: a product is at most 255 x 255, and
            // DivideByMax adds at most 128 + 254 to it.
            static_assert(std::endian::native == std::endian::little, "channel c is byte c of the word");
            constexpr std::uint64_t kLow = 0x00FF00FF00FF00FFull, kHalf = 0x0080008000800080ull;
            auto divide = [](std::uint64_t x) {
                x += kHalf;
                return ((x + ((x >> 8) & kLow)) >> 8) & kLow;
            };
            const std::uint64_t source = static_cast<std::uint64_t>(color.value[0])
                | static_cast<std::uint64_t>(color.value[1]) << 16 | static_cast<std::uint64_t>(color.value[2]) << 32
                | static_cast<std::uint64_t>(color.value[3]) << 48;
            for (int i = 0; i < count; ++i, p += 4) {
                const std::uint32_t units = CoverageToUnits(coverage[i], max);
                if (units == 0)
                    continue;
                const std::uint32_t inverse = max - DivideByMax(color.value[3] * units, max);
                std::uint32_t pixel;
                std::memcpy(&pixel, p, 4);
                const std::uint64_t lanes = (pixel & 0xFFull) | (pixel & 0xFF00ull) << 8 | (pixel & 0xFF0000ull) << 16
                    | (pixel & 0xFF000000ull) << 24;
                const std::uint64_t sum = divide(source * units) + divide(lanes * inverse);
                pixel = static_cast<std::uint32_t>(
                    (sum & 0xFF) | (sum >> 8 & 0xFF00) | (sum >> 16 & 0xFF0000) | (sum >> 24 & 0xFF000000));
                std::memcpy(p, &pixel, 4);
            }
            return;
        }
        const std::uint8_t rgba[4]
            = {static_cast<std::uint8_t>(color.value[0]), static_cast<std::uint8_t>(color.value[1]),
                static_cast<std::uint8_t>(color.value[2]), static_cast<std::uint8_t>(color.value[3])};
        OverSpan4x8(reinterpret_cast<std::uint8_t*>(p), count, coverage, rgba);
        return;
    }
    if (!m_Copy) {
        // Expand the coverage to one value per channel and let the vector loop blend.
        const std::size_t elements = static_cast<std::size_t>(count) * channels;
        const std::size_t patternElements = m_PatternElements;
        auto expand = [&](auto& units) {
            if (units.size() < elements)
                units.resize(elements);
            auto* u = units.data();
            for (int i = 0; i < count; ++i) {
                const auto value
                    = static_cast<std::remove_reference_t<decltype(*u)>>(CoverageToUnits(coverage[i], max));
                for (int c = 0; c < channels; ++c)
                    *u++ = value;
            }
        };
        BuildColorPatterns<T>();
        if constexpr (sizeof(T) == 1) {
            expand(m_Units16);
            OverSpan8(p, elements, m_Units16.data(), m_ColorPattern16.data(), m_XorPattern16.data(),
                static_cast<std::uint16_t>(color.alpha), patternElements);
        } else {
            expand(m_Units32);
            OverSpan16(p, elements, m_Units32.data(), m_ColorPattern32.data(), m_XorPattern32.data(), color.alpha,
                patternElements);
        }
        return;
    }
    const std::uint32_t* xors = m_XorMasks;
    for (int i = 0; i < count; ++i, p += channels) {
        const std::uint32_t units = CoverageToUnits(coverage[i], max);
        if (units == 0)
            continue;
        for (int c = 0; c < channels; ++c) {
            const std::uint32_t d = p[c] ^ xors[c];
            p[c] = static_cast<T>(DivideByMax(color.value[c] * units + d * (max - units), max) ^ xors[c]);
        }
    }
}

namespace {

// Samples a slot at the centre of device pixel (x, y). Level 2 also averages when the pixel
// covers more than a texel: bilinear samples on a grid over the pixel, at most 16 x 16.
void SampleSlot(const TextureSlot& slot, int x, int y, bool straight, int channels, PixelValue& value)
{
    const Transform& t = slot.deviceToTexture;
    const Wrap wrapX = static_cast<Wrap>(slot.wrapX), wrapY = static_cast<Wrap>(slot.wrapY);
    const double footX = std::max(std::fabs(t.a), std::fabs(t.b)) * slot.texture->Width();
    const double footY = std::max(std::fabs(t.c), std::fabs(t.d)) * slot.texture->Height();
    if (slot.filterLevel < 2 || !(footX > 1 || footY > 1)) {
        const Point uv = t.Apply({x + 0.5, y + 0.5});
        SampleTexture(*slot.texture, uv.x, uv.y, wrapX, wrapY, slot.filterLevel, straight, value);
        return;
    }
    const int nx = static_cast<int>(std::clamp(std::ceil(footX), 1.0, 16.0));
    const int ny = static_cast<int>(std::clamp(std::ceil(footY), 1.0, 16.0));
    value = {};
    PixelValue sample;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const Point uv = t.Apply({x + (i + 0.5) / nx, y + (j + 0.5) / ny});
            SampleTexture(*slot.texture, uv.x, uv.y, wrapX, wrapY, 1, straight, sample);
            for (int c = 0; c < channels; ++c)
                value.c[c] += sample.c[c];
            value.a += sample.a;
        }
    }
    const float scale = 1.0f / static_cast<float>(nx * ny);
    for (int c = 0; c < channels; ++c)
        value.c[c] *= scale;
    value.a *= scale;
}

} // namespace

void PaintSink::SourceAt(int x, int y, PixelValue& value) const
{
    const int n = m_Layout.colorChannels;
    if (m_Source.texture && m_Source.texture->texture) {
        const TextureSlot& slot = *m_Source.texture;
        SampleSlot(slot, x, y, slot.straight, n, value);
        if (m_Source.substituteImage && m_Source.color) {
            const float a = value.a;
            for (int i = 0; i < n; ++i)
                value.c[i] = m_SolidValue.c[i] * a;
            value.a = m_SolidValue.a * a;
        }
    } else {
        value = m_SolidValue;
    }
    if (m_Source.material && m_Source.material->texture && m_Source.materialMode != 0) {
        PixelValue texel;
        SampleSlot(*m_Source.material, x, y, true, n, texel);
        // Mode 1 multiplies paint and alpha by the texel; mode 2 mixes the texel's colour over
        // the paint by the texel's alpha and keeps the paint's alpha.
        if (m_Source.materialMode == 1) {
            for (int i = 0; i < n; ++i)
                value.c[i] *= texel.c[i];
            value.a *= texel.a;
        } else {
            for (int i = 0; i < n; ++i) {
                const float paint = value.a > 0 ? value.c[i] / value.a : 0;
                value.c[i] = (texel.c[i] + paint * (1 - texel.a)) * value.a;
            }
        }
    }
}

void PaintSink::GenericSpan(int y, int x, int count, const Coverage* coverage)
{
    RasterizerImpl& r = m_R;
    const PixelLayout& layout = m_Layout;
    const int n = layout.colorChannels;
    const std::size_t width = static_cast<std::size_t>(r.m_Size.cx);
    const bool clipMask = r.m_EffectiveState == ClipLayer::State::Mask;
    const bool depth = r.m_ZBufferOn && r.m_ZTestMode != ZTestMode::Off;
    const bool firstWin = r.m_FirstWinDepth > 0 && r.m_Claims.Ready();
    const bool query = r.m_ActiveQuery >= 0;
    const std::uint32_t named = m_Source.color && r.m_Overprint ? m_Source.color->namedChannels : ~0u;
    const std::size_t pixelBytes = layout.PixelBytes();
    // A geometric line drawn into a z-buffer that tests (mode 1) meets that buffer too, at its
    // current z, beyond the line's own depth: what lies nearer hides the line, and the line
    // hides what comes later from farther.
    std::uint16_t* const outerDepth = r.m_Lines.active && r.m_Lines.savedZBufferOn
            && r.m_Lines.savedMode == ZTestMode::LessEqual && r.m_Lines.savedDepth.size() == r.m_Depth.size()
        ? r.m_Lines.savedDepth.data()
        : nullptr;
    const std::uint16_t outerZ = r.m_Lines.savedZ;
    for (int i = 0; i < count; ++i) {
        const std::size_t index = static_cast<std::size_t>(y) * width + (x + i);
        std::uint32_t k = coverage[i];
        if (clipMask)
            k = (k * r.m_Effective[index] + 32767) / 65535;
        if (k == 0)
            continue;
        // Depth: mode 1 tests z <= stored and writes; mode 2 writes without a test; mode 3
        // tests equality. Modes 2 and 3 hand each pixel out once, by coverage, like first-win.
        std::uint32_t share = k;
        bool claiming = false;
        std::uint16_t z = r.m_ZValue;
        // A depth plane is sampled at pixel centres, so where triangles of one surface meet
        // in a pixel, each one's plane, extended to a centre beyond its edge, misses the value
        // stored there by up to the change across the pixel. The equal test of plain planes
        // allows that much; a tie costs nothing, since the pixel is handed out by coverage.
        double equalTolerance = 0.0;
        if (depth) {
            if (m_Source.zPlane) {
                double v = m_Source.za * (x + i + 0.5) + m_Source.zb * (y + 0.5) + m_Source.zc;
                if (m_Source.zAbsolute)
                    v = std::fabs(v);
                else
                    equalTolerance = 0.75 * (std::fabs(m_Source.za) + std::fabs(m_Source.zb));
                z = static_cast<std::uint16_t>(std::clamp(v + 0.5, 0.0, 65535.0));
            }
            const std::uint16_t stored = r.m_Depth[index];
            // The nearest piece of a geometric line may cover its pixel only in part (a butt
            // end inside another part of the line): pieces that cover it whole then take the
            // rest, as in a single pass.
            const bool pass = r.m_ZTestMode == ZTestMode::LessEqual ? z <= stored
                : r.m_ZTestMode == ZTestMode::Equal
                ? std::abs(int{z} - int{stored}) <= equalTolerance || (r.m_Lines.active && k == 65535)
                : true;
            if (!pass)
                continue;
            if (r.m_ZTestMode != ZTestMode::LessEqual && r.m_DrawColor) {
                share = std::min<std::uint32_t>(share, 65535u - r.m_DepthColored[index]);
                if (share == 0)
                    continue;
                claiming = true;
            }
        }
        if (outerDepth && outerZ > outerDepth[index])
            continue;
        if (firstWin) {
            const Coverage* claimed = r.m_Claims.Find(x + i, y);
            share = std::min<std::uint32_t>(share, 65535u - (claimed ? *claimed : 0u));
            if (share == 0)
                continue;
            claiming = true;
        }
        if (query) {
            // Queries write nothing; they count each pixel once.
            std::uint64_t& word = r.m_QueryMarks[index >> 6];
            const std::uint64_t bit = 1ull << (index & 63);
            if (!(word & bit)) {
                word |= bit;
                ++r.m_QueryResults[static_cast<std::size_t>(r.m_ActiveQuery)];
            }
            continue;
        }
        // A claiming paint keeps the pixel's backdrop; without memory for it the pixel is left.
        std::uint8_t* saved = claiming ? r.m_Backdrop.Get(x + i, y) : nullptr;
        Coverage* claim = claiming && firstWin ? r.m_Claims.Get(x + i, y) : nullptr;
        if (claiming && (!saved || (firstWin && !claim)))
            continue;
        if (depth && r.m_ZTestMode != ZTestMode::Equal)
            r.m_Depth[index] = z;
        if (claiming) {
            const bool untouched
                = (!firstWin || *claim == 0) && (!depth || r.m_DepthColored.empty() || r.m_DepthColored[index] == 0);
            if (untouched)
                std::memcpy(saved, r.PixelAt(x + i, y), pixelBytes);
            if (firstWin) {
                *claim = static_cast<Coverage>(*claim + share);
                r.NoteClaims(y, x + i, x + i + 1);
            }
            if (depth && r.m_ZTestMode != ZTestMode::LessEqual)
                r.m_DepthColored[index] = static_cast<Coverage>(r.m_DepthColored[index] + share);
        }
        if (!r.m_DrawColor)
            continue;
        if (outerDepth)
            outerDepth[index] = outerZ;
        std::uint8_t* pixel = r.PixelAt(x + i, y);
        PixelValue source, backdrop, current, result;
        SourceAt(x + i, y, source);
        LoadPixel(layout, pixel, current);
        if (claiming)
            LoadPixel(layout, saved, backdrop);
        else
            backdrop = current;
        ComposePixel(r.m_ComposeFunc, layout.model, n, source, backdrop, result);
        if (named != ~0u) {
            // Overprint: unnamed channels keep their ink and gain only the source's cover.
            for (int c = 0; c < n; ++c) {
                if (!(named & (1u << c)))
                    result.c[c] = backdrop.c[c] + source.a * (1 - backdrop.a);
            }
        }
        const float f = static_cast<float>(share) / 65535.0f;
        for (int c = 0; c < n; ++c)
            current.c[c] += f * (result.c[c] - backdrop.c[c]);
        current.a += f * (result.a - backdrop.a);
        StorePixel(layout, current, pixel);
    }
}

} // namespace Raster
