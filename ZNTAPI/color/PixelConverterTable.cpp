/*
 * Converts pixel buffers between sixteen formats with fixed formulas, through a table of functions
 * worked out at compile time. A format's index combines its model and precision, and cell in * 16
 * + out holds a ConvertBuffer instance or null. ConvertBuffer walks the buffer and hands each
 * pixel to ConvertPixel, which uses a direct formula, a channel-wise change of precision, or a
 * detour through one 16-bit RGB pixel. BuildPixelConverterTable has to run before
 * FindPixelConverter, which finds nothing but nulls until then.
 */
#include "PixelConverterTable.h"

#include "ChannelConversions.h"
#include "CieConversions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace ZntColor {
namespace {

// The order is part of the arithmetic: models come in pairs, 8-bit first, so halving an index
// gives the model and its lowest bit the precision. kCmyk16 is 3: model 1, 16-bit.
// PixelFormatIndex and the size list in PixelFormatBytes depend on the same order.
enum Format : int
{
    kRgb8,
    kRgb16,
    kCmyk8,
    kCmyk16,
    kHsv8,
    kHsv16,
    kHsl8,
    kHsl16,
    kGray8,
    kGray16,
    kLab8,
    kLab16,
    kXyz8,
    kXyz16,
    kSpot8,
    kSpot16,
    kFormatCount
};

struct Rgb8
{
    // Blue comes first in memory; the initialisers further down list their values in this order.
    std::uint8_t blue, green, red, alpha;
};
struct Cmyk16
{
    std::uint16_t cyan, magenta, yellow, black, alpha;
};
struct Gray8
{
    std::uint8_t gray, alpha;
};
// The 8-bit LAB, XYZ and spot forms: the channels of the 16-bit form, one byte each.
template <int N> struct Bytes
{
    std::uint8_t channel[N];
};
// Stands in for 8-bit HSV and HSL so that Pixel names a type for every format; IsFilled keeps
// these two out of the table.
struct NoLayout
{ };

template <int F> struct PixelOf;
template <> struct PixelOf<kRgb8>
{
    using type = Rgb8;
};
template <> struct PixelOf<kRgb16>
{
    using type = tovuRGBA16;
};
template <> struct PixelOf<kCmyk8>
{
    using type = Color_CMYKA8;
};
template <> struct PixelOf<kCmyk16>
{
    using type = Cmyk16;
};
template <> struct PixelOf<kHsv8>
{
    using type = NoLayout;
};
template <> struct PixelOf<kHsv16>
{
    using type = tovuHSVA;
};
template <> struct PixelOf<kHsl8>
{
    using type = NoLayout;
};
template <> struct PixelOf<kHsl16>
{
    using type = tovuHSLA;
};
template <> struct PixelOf<kGray8>
{
    using type = Gray8;
};
template <> struct PixelOf<kGray16>
{
    using type = tovuGrayA16;
};
template <> struct PixelOf<kLab8>
{
    using type = Bytes<4>;
};
template <> struct PixelOf<kLab16>
{
    using type = tovuLABAlpha16;
};
template <> struct PixelOf<kXyz8>
{
    using type = Bytes<4>;
};
template <> struct PixelOf<kXyz16>
{
    using type = tovuXYZA16;
};
template <> struct PixelOf<kSpot8>
{
    using type = Bytes<2>;
};
template <> struct PixelOf<kSpot16>
{
    using type = tovuSpotA16;
};
template <int F> using Pixel = typename PixelOf<F>::type;

// Buffers are stepped through by sizeof, so a single padding byte would shift every pixel after
// the first.
static_assert(sizeof(Cmyk16) == 10 && sizeof(Color_CMYKA8) == 5 && sizeof(Gray8) == 2);

constexpr int Model(int format)
{
    return format / 2;
}
constexpr bool Is8Bit(int format)
{
    return format % 2 == 0;
}
constexpr bool HasLayout(int format)
{
    return format != kHsv8 && format != kHsl8;
}

// Same-model precision changes, channel by channel (all channels are of one width).
template <int In, int Out> Pixel<Out> ChangePrecision(const Pixel<In>& in)
{
    // Counts alpha as a channel: CMYK gives 5 from its 5-byte form and 10 / 2 = 5 from its 10-byte
    // form. In and Out have to be the two precisions of one model, otherwise the copies below
    // would not match the size of the result.
    constexpr std::size_t channels = Is8Bit(In) ? sizeof(Pixel<In>) : sizeof(Pixel<In>) / 2;
    Pixel<Out> out;
    if constexpr (Is8Bit(In)) {
        std::uint8_t bytes[channels];
        std::uint16_t words[channels];
        std::memcpy(bytes, &in, sizeof bytes);
        Channels8To16(words, bytes, channels);
        std::memcpy(&out, words, sizeof words);
    } else {
        std::uint16_t words[channels];
        std::uint8_t bytes[channels];
        std::memcpy(words, &in, sizeof words);
        Channels16To8(bytes, words, channels);
        std::memcpy(&out, bytes, sizeof bytes);
    }
    return out;
}

// ---- into a 16-bit RGB pixel ----------------------------------------------------

tovuRGBA16 CmykToRgb16(const Cmyk16& c)
{
    // Black adds to each ink and the sum may pass full coverage: ink 40000 with black 30000 gives
    // -4465, which is held at 0. The arithmetic is in int so that it can go negative instead of
    // wrapping.
    const auto ink
        = [](int channel, int black) { return static_cast<std::uint16_t>(std::max(0, 65535 - channel - black)); };
    return tovuRGBA16{ink(c.yellow, c.black), ink(c.magenta, c.black), ink(c.cyan, c.black), c.alpha};
}

// LAB8, XYZ8, spot, HSV8 and HSL8 have no branch and therefore no return value. IsFilled must keep
// them from getting here as input.
template <int In> tovuRGBA16 ToRgb16(const Pixel<In>& in)
{
    if constexpr (In == kRgb8)
        return tovuRGBA16{Widen(in.blue), Widen(in.green), Widen(in.red), Widen(in.alpha)};
    else if constexpr (In == kRgb16)
        return in;
    else if constexpr (In == kCmyk8)
        return CmykToRgb16(ChangePrecision<kCmyk8, kCmyk16>(in));
    else if constexpr (In == kCmyk16)
        return CmykToRgb16(in);
    else if constexpr (In == kHsv16)
        return HSVAToRGBA16(in);
    else if constexpr (In == kHsl16)
        return HSLAToRGBA16(in);
    else if constexpr (In == kGray8)
        return tovuRGBA16{Widen(in.gray), Widen(in.gray), Widen(in.gray), Widen(in.alpha)};
    else if constexpr (In == kGray16)
        return tovuRGBA16{in.gray, in.gray, in.gray, in.alpha};
    else if constexpr (In == kLab16)
        return LABAToRGBA16(in);
    else if constexpr (In == kXyz16)
        return XYZAToRGBA16(in);
}

// ---- out of a 16-bit RGB pixel --------------------------------------------------

Color_CMYKA8 InvertToCmyk8(int c, int m, int y, std::uint8_t alpha)
{
    // The part common to all three inks moves into black: 200, 150, 100 becomes 100, 50, 0 with
    // black 100. At least one of the three inks always ends at zero.
    const int k = std::min({c, m, y});
    return Color_CMYKA8{static_cast<std::uint8_t>(c - k), static_cast<std::uint8_t>(m - k),
        static_cast<std::uint8_t>(y - k), static_cast<std::uint8_t>(k), alpha};
}

std::uint16_t GrayOf(const tovuRGBA16& rgb)
{
    // The weights add up to 65537, so white gives 65535 x 65537 = 4294967295, exactly the largest
    // 32-bit value, and divides back to 65535. Larger weights would overflow.
    const std::uint32_t weighted = 19596u * rgb.red + 38470u * rgb.green + 7471u * rgb.blue;
    return static_cast<std::uint16_t>(weighted / 65537u);
}

template <int Out> Pixel<Out> FromRgb16(const tovuRGBA16& rgb)
{
    if constexpr (Out == kRgb8)
        return Rgb8{Narrow(rgb.blue), Narrow(rgb.green), Narrow(rgb.red), Narrow(rgb.alpha)};
    else if constexpr (Out == kRgb16)
        return rgb;
    else if constexpr (Out == kCmyk8)
        return InvertToCmyk8(
            Narrow(65535 - rgb.red), Narrow(65535 - rgb.green), Narrow(65535 - rgb.blue), Narrow(rgb.alpha));
    else if constexpr (Out == kCmyk16) {
        const int c = 65535 - rgb.red, m = 65535 - rgb.green, y = 65535 - rgb.blue;
        const int k = std::min({c, m, y});
        return Cmyk16{static_cast<std::uint16_t>(c - k), static_cast<std::uint16_t>(m - k),
            static_cast<std::uint16_t>(y - k), static_cast<std::uint16_t>(k), rgb.alpha};
    } else if constexpr (Out == kHsv16)
        return RGBA16ToHSVA(rgb);
    else if constexpr (Out == kHsl16)
        return RGBA16ToHSLA(rgb);
    else if constexpr (Out == kGray8)
        return Gray8{Narrow(GrayOf(rgb)), Narrow(rgb.alpha)};
    else if constexpr (Out == kGray16)
        return tovuGrayA16{GrayOf(rgb), rgb.alpha};
    else if constexpr (Out == kLab16)
        return RGBA16ToLABA(rgb);
    else if constexpr (Out == kLab8)
        return ChangePrecision<kLab16, kLab8>(RGBA16ToLABA(rgb));
    else if constexpr (Out == kXyz16)
        return RGBA16ToXYZA(rgb);
    else if constexpr (Out == kXyz8)
        return ChangePrecision<kXyz16, kXyz8>(RGBA16ToXYZA(rgb));
}

// ---- the cells -------------------------------------------------------------------

// Whether a cell is filled: LAB8, XYZ8 and spot formats convert only within their
// model; HSV8 and HSL8 have no layout; every other pair meets through RGB16.
constexpr bool IsFilled(int in, int out)
{
    if (!HasLayout(in) || !HasLayout(out))
        return false;
    // The test is one-sided for LAB8 and XYZ8: as input they reach only their own model, but as
    // output they can be filled from other models, by narrowing the 16-bit result. RGB8 to LAB8 is
    // filled, LAB8 to RGB8 is not. Spot is closed in both directions.
    const bool inIsolated = in == kLab8 || in == kXyz8 || Model(in) == Model(kSpot8);
    const bool outSpot = Model(out) == Model(kSpot8);
    if (inIsolated || outSpot)
        return Model(in) == Model(out);
    return true;
}

// The order of the branches matters, since the RGB detour at the end would take any pair not
// caught earlier. The direct RGB8 formulas work on the 8-bit values; the grey weights add up to
// 257, so white gives 255 x 257 = 65535, which is the 16-bit grey as it stands and 255 after the
// division.
template <int In, int Out> Pixel<Out> ConvertPixel(const Pixel<In>& in)
{
    if constexpr (In == Out)
        return in;
    else if constexpr (Model(In) == Model(Out) && Model(In) != Model(kHsv8) && Model(In) != Model(kHsl8))
        return ChangePrecision<In, Out>(in);
    else if constexpr (In == kRgb8 && Out == kCmyk8)
        return InvertToCmyk8(255 - in.red, 255 - in.green, 255 - in.blue, in.alpha);
    else if constexpr (In == kRgb8 && Out == kCmyk16)
        return ChangePrecision<kCmyk8, kCmyk16>(InvertToCmyk8(255 - in.red, 255 - in.green, 255 - in.blue, in.alpha));
    else if constexpr (In == kRgb8 && Out == kGray8)
        return Gray8{static_cast<std::uint8_t>((77 * in.red + 151 * in.green + 29 * in.blue) / 257), in.alpha};
    else if constexpr (In == kRgb8 && Out == kGray16)
        return tovuGrayA16{static_cast<std::uint16_t>(77 * in.red + 151 * in.green + 29 * in.blue), Widen(in.alpha)};
    else
        return FromRgb16<Out>(ToRgb16<In>(in));
}

template <int In, int Out> void ConvertBuffer(void* out, const void* in, std::uint32_t count)
{
    using InPixel = Pixel<In>;
    using OutPixel = Pixel<Out>;
    const auto* source = static_cast<const unsigned char*>(in);
    auto* target = static_cast<unsigned char*>(out);
    // Copying through locals avoids any alignment demand on the buffers and finishes reading a
    // pixel before its place may be overwritten.
    const auto one = [&](std::uint32_t i) {
        InPixel pixel;
        std::memcpy(&pixel, source + std::size_t{i} * sizeof(InPixel), sizeof pixel);
        const OutPixel result = ConvertPixel<In, Out>(pixel);
        std::memcpy(target + std::size_t{i} * sizeof(OutPixel), &result, sizeof result);
    };
    // For RGB8 to RGB16 in place, pixel 0 would write bytes 0 to 7 and destroy pixel 1 at bytes 4
    // to 7 if it went first. Going backwards, pixel 1 writes bytes 8 to 15 and leaves pixel 0
    // intact.
    if constexpr (sizeof(OutPixel) > sizeof(InPixel)) {
        for (std::uint32_t i = count; i-- > 0;)
            one(i);
    } else {
        for (std::uint32_t i = 0; i < count; ++i)
            one(i);
    }
}

using Table = std::array<PixelConverter, kFormatCount * kFormatCount>;

// Each cell number is split back into its pair: 18 is 1 x 16 + 2, RGB16 to CMYK8. The constexpr
// branch also keeps ConvertBuffer from being instantiated for empty cells, where no conversion
// exists.
template <std::size_t... Cells> constexpr Table MakeTable(std::index_sequence<Cells...>)
{
    return Table{[] {
        constexpr int in = static_cast<int>(Cells / kFormatCount), out = static_cast<int>(Cells % kFormatCount);
        if constexpr (IsFilled(in, out))
            return static_cast<PixelConverter>(&ConvertBuffer<in, out>);
        else
            return static_cast<PixelConverter>(nullptr);
    }()...};
}

// Zeroed before any code runs, so a lookup that comes too early yields null instead of a stray
// pointer.
constinit Table g_table{};

} // namespace

// Both values are checked before the arithmetic because the result is used directly to address the
// table. A valid index does not promise a layout: 8-bit HSV and HSL get indexes 4 and 6.
int PixelFormatIndex(tovuZNTColorSpaceType type, tovuZNTColorPrecisionType precision) noexcept
{
    if (type < tovuZNTColorSpaceTypeRGB || type > tovuZNTColorSpaceTypeSpot)
        return -1;
    if (precision != tovuZNTColorPrecisionType8bit && precision != tovuZNTColorPrecisionType16bit)
        return -1;
    return 2 * (type - 1) + (precision - 1);
}

unsigned PixelFormatBytes(int formatIndex) noexcept
{
    // Listed in the order of Format and kept by hand, so a change to a pixel structure has to be
    // repeated here.
    static constexpr unsigned bytes[kFormatCount] = {4, 8, 5, 10, 0, 8, 0, 8, 2, 4, 4, 8, 4, 8, 2, 4};
    return formatIndex >= 0 && formatIndex < kFormatCount ? bytes[formatIndex] : 0;
}

void BuildPixelConverterTable() noexcept
{
    static constexpr Table filled = MakeTable(std::make_index_sequence<kFormatCount * kFormatCount>{});
    g_table = filled;
}

PixelConverter FindPixelConverter(tovuZNTColorSpaceType inType, tovuZNTColorPrecisionType inPrecision,
    tovuZNTColorSpaceType outType, tovuZNTColorPrecisionType outPrecision) noexcept
{
    const int in = PixelFormatIndex(inType, inPrecision), out = PixelFormatIndex(outType, outPrecision);
    if (in < 0 || out < 0)
        return nullptr;
    // Input selects the row and output the column, the same way MakeTable splits its cell numbers.
    return g_table[in * kFormatCount + out];
}

} // namespace ZntColor
