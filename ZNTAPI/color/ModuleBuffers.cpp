// What both modules do before their engines see the pixels: spot tints become
// colours of the alternative model, and a gamma table replaces the engine for two
// RGB matrix profiles with the same colorants.
#include "ChannelConversions.h"
#include "ModuleBase.h"

#include <cstring>

namespace ZntColor {
namespace {

// The two end colours a spot tint is mixed between. The pointers are borrowed: GetAltColorParams
// gets them from the space's tint colours, and nothing here frees them. Either buffer holds
// channels 16-bit words with alpha last.
struct TintColors
{
    const std::uint16_t* min = nullptr;
    const std::uint16_t* max = nullptr;
    tovuZNTColorSpaceType type = tovuZNTColorSpaceTypeRGB;
    LONG channels = 0; // colour channels plus alpha
};

// Accepts a spot space only and needs both tints present. The model and channel count are taken
// from the minimum tint and the maximum is checked against them. The upper limit of 5 channels is
// CMYK's four plus alpha.
HRESULT GetAltColorParams(ZNTColorSpace* space, TintColors& tints)
{
    if (!space || space->GetKind() != ZNTColorSpace::Kind::Spot) {
        ZNT_COLOR_ASSERT("pSpaceIn->GetColorSpace() == ZNTColorSpace::colorSpaceSpot");
        return E_INVALIDARG;
    }
    auto* spot = static_cast<ZNTSpotColorSpace*>(space);
    if (!spot->TintMin() || !spot->TintMax())
        return E_FAIL;
    void* min = nullptr;
    void* max = nullptr;
    LONG maxChannels = 0;
    tovuZNTColorSpaceType maxType{};
    RETURN_IF_FAILED(spot->TintMin()->QueryBuffer(&min, &tints.type, &tints.channels, nullptr));
    RETURN_IF_FAILED(spot->TintMax()->QueryBuffer(&max, &maxType, &maxChannels, nullptr));
    // Both tints must be of one model: their channels are mixed one by one.
    if (maxType != tints.type || maxChannels != tints.channels || tints.channels < 1 || tints.channels > 5)
        return E_FAIL;
    tints.min = static_cast<const std::uint16_t*>(min);
    tints.max = static_cast<const std::uint16_t*>(max);
    return S_OK;
}

// Input pixels are pairs of tint and alpha, 2 bytes each at 8 bits and 4 bytes at 16. The output
// takes K words per pixel, so out must have room for count * K words.
void InterpolateSpot(const TintColors& tints, const void* in, tovuZNTColorPrecisionType precision, std::uint16_t* out,
    ULONG count) noexcept
{
    const LONG K = tints.channels;
    for (ULONG i = 0; i < count; ++i, out += K) {
        std::uint32_t tint, alpha, full;
        if (precision == tovuZNTColorPrecisionType8bit) {
            const auto* pixel = static_cast<const std::uint8_t*>(in) + 2 * i;
            tint = pixel[0], alpha = Widen(pixel[1]), full = 255;
        } else {
            std::uint16_t pixel[2];
            // Copied rather than read through a 16-bit pointer, because the caller's buffer need
            // not be aligned.
            std::memcpy(pixel, static_cast<const std::uint8_t*>(in) + 4 * i, sizeof pixel);
            tint = pixel[0], alpha = pixel[1], full = 65535;
        }
        // Linear mix with full as the divisor, rounded down. An 8-bit tint of 51 between 65535 and
        // 0 gives 65535 * 204 / 255 = 52428. The result lies between the two end values, so the
        // cast to 16 bits loses nothing. The last channel is left for alpha.
        for (LONG k = 0; k + 1 < K; ++k)
            out[k] = static_cast<std::uint16_t>(
                (std::uint64_t{tints.min[k]} * (full - tint) + std::uint64_t{tints.max[k]} * tint) / full);
        out[K - 1] = static_cast<std::uint16_t>(alpha);
    }
}

} // namespace

// For spot input, in points into scratch on return, so the caller owns scratch and must keep it
// until the pixels are converted. S_OK means the gamma table has already written out.
HRESULT PrepareModuleInput(ZNTColorTransformation& transformation, const void*& in, tovuZNTColorSpaceType& inType,
    tovuZNTColorPrecisionType& inPrecision, std::vector<std::uint16_t>& scratch, void* out,
    tovuZNTColorSpaceType outType, tovuZNTColorPrecisionType outPrecision, ULONG count) noexcept
{
    if (inType == tovuZNTColorSpaceTypeSpot) {
        if (inPrecision != tovuZNTColorPrecisionType8bit && inPrecision != tovuZNTColorPrecisionType16bit) {
            ZNT_COLOR_ASSERT("precisionIn == tovuZNTColorPrecisionType8bit || precisionIn == "
                             "tovuZNTColorPrecisionType16bit");
            return E_INVALIDARG;
        }
        TintColors tints;
        RETURN_IF_FAILED(GetAltColorParams(transformation.key.in, tints));
        // The allocation can throw and this function is noexcept, so it runs inside the guard.
        RETURN_IF_FAILED(Kw::Guard([&] {
            scratch.resize(std::size_t{count} * static_cast<std::size_t>(tints.channels));
            return S_OK;
        }));
        InterpolateSpot(tints, in, inPrecision, scratch.data(), count);
        in = scratch.data();
        inType = tints.type;
        inPrecision = tovuZNTColorPrecisionType16bit;
    }
    // Tested after the spot step, so a table also serves expanded tints. Three columns share the
    // vector: 12288 entries make 4096 rows.
    if (!transformation.gammaTable.empty())
        return DoBufferTransformGammaCorrection(in, inType, inPrecision, out, outType, outPrecision, count,
            transformation.gammaTable.data(), static_cast<int>(transformation.gammaTable.size() / 3));
    return S_FALSE;
}

HRESULT DoBufferTransformGammaCorrection(const void* in, tovuZNTColorSpaceType inType,
    tovuZNTColorPrecisionType inPrecision, void* out, tovuZNTColorSpaceType outType,
    tovuZNTColorPrecisionType outPrecision, ULONG count, const std::uint16_t* table, int tableSize) noexcept
{
    // HSV and HSL pass this test too, as NativeType counts them as RGB; they are converted before
    // and after the table step.
    if (NativeType(inType) != tovuZNTColorSpaceTypeRGB || NativeType(outType) != tovuZNTColorSpaceTypeRGB
        || tableSize < 1) {
        ZNT_COLOR_ASSERT("This function is for RGB conversion only.");
        return E_INVALIDARG;
    }
    return Kw::Guard([&]() -> HRESULT {
        std::vector<std::uint8_t> rgbIn, rgbOut;
        // The precision's value serves as the number of bytes per channel, and 4 counts three
        // colours and alpha.
        const std::size_t inBytes = std::size_t{count} * 4 * inPrecision;
        const std::size_t outBytes = std::size_t{count} * 4 * outPrecision;
        if (inType != tovuZNTColorSpaceTypeRGB) {
            rgbIn.resize(inBytes);
            RETURN_IF_FAILED(DoBufferTransformCopy(
                in, inType, inPrecision, rgbIn.data(), tovuZNTColorSpaceTypeRGB, inPrecision, count));
            in = rgbIn.data();
        }
        void* target = out;
        if (outType != tovuZNTColorSpaceTypeRGB) {
            rgbOut.resize(outBytes);
            target = rgbOut.data();
        }
        // Maps 0..65535 onto rows 0..tableSize - 1. With 4096 rows, 32768 lands at about 2047.53:
        // row 2047, and 0.53 of the way to row 2048.
        const double scale = (tableSize - 1) / 65535.0;
        const auto* source = static_cast<const std::uint8_t*>(in);
        auto* destination = static_cast<std::uint8_t*>(target);
        // Channels in memory: blue, green, red, alpha; the table's columns are red,
        // green, blue. Each pixel is read whole first, and wider output runs from the
        // end, so in place works.
        constexpr int kColumnOf[3] = {2, 1, 0};
        // From 8 to 16 bits in place, pixel 0 would write bytes 0 to 7 and destroy pixel 1 at
        // bytes 4 to 7 before it was read.
        const bool backwards = outPrecision > inPrecision;
        for (ULONG step = 0; step < count; ++step) {
            const ULONG i = backwards ? count - 1 - step : step;
            std::uint16_t pixel[4];
            if (inPrecision == tovuZNTColorPrecisionType8bit)
                for (int c = 0; c < 4; ++c)
                    pixel[c] = Widen(source[4 * i + c]);
            else
                std::memcpy(pixel, source + 8 * i, 8);
            std::uint16_t result[4];
            for (int c = 0; c < 3; ++c) {
                const int column = kColumnOf[c];
                const double p = pixel[c] * scale;
                const int index = static_cast<int>(p);
                const double lo = table[3 * index + column];
                // The last row has no successor, so it stands in for its own neighbour and nothing
                // is read past the table.
                const double hi = index + 1 == tableSize ? lo : table[3 * (index + 1) + column];
                // Adding 0.5 before the cast rounds to nearest. The formula also holds for a
                // falling curve, where hi is below lo.
                result[c] = static_cast<std::uint16_t>(static_cast<std::int64_t>((hi - lo) * (p - index) + lo + 0.5));
            }
            // Alpha bypasses the table and changes only in precision.
            result[3] = pixel[3];
            if (outPrecision == tovuZNTColorPrecisionType8bit) {
                for (int c = 0; c < 4; ++c)
                    destination[4 * i + c] = Narrow(result[c]);
            } else {
                std::memcpy(destination + 8 * i, result, 8);
            }
        }
        if (outType != tovuZNTColorSpaceTypeRGB)
            return DoBufferTransformCopy(
                rgbOut.data(), tovuZNTColorSpaceTypeRGB, outPrecision, out, outType, outPrecision, count);
        return S_OK;
    });
}

} // namespace ZntColor
