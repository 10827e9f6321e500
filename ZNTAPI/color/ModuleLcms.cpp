// The colour-management module on lcms2, in lcms2's default context.
//
// Transforms are built for 16-bit pixels and switched to each buffer's formats, so
// one transform serves 8- and 16-bit buffers. lcms2's own formatters already widen
// and narrow CMYK channels as the formats require and skip the alpha channel, which
// is copied here.
#include "ChannelConversions.h"
#include "ColorManagement.h"
#include "ModuleBase.h"

#include <lcms2.h>

#include <cstring>
#include <filesystem>

namespace ZntColor {
namespace {

// Describes one pixel of a buffer to lcms2. Zero means no format exists, and TransformBufferImpl
// tests for it. A spot type has none, so callers pass the type of the alternative space.
// EXTRA_SH(1) makes lcms2 step over the alpha channel in each format.
cmsUInt32Number ColorType2LCMSType(tovuZNTColorSpaceType type, tovuZNTColorPrecisionType precision) noexcept
{
    if (precision != tovuZNTColorPrecisionType8bit && precision != tovuZNTColorPrecisionType16bit) {
        ZNT_COLOR_ASSERT("Invalid color precision type.");
        ZNT_COLOR_ASSERT("Unsupported color space type.");
        return 0;
    }
    const cmsUInt32Number bytes = BYTES_SH(precision == tovuZNTColorPrecisionType8bit ? 1 : 2);
    switch (type) {
    case tovuZNTColorSpaceTypeRGB:
        // The two swap flags together describe blue, green, red, alpha in memory. With DOSWAP
        // alone lcms2 would expect alpha first.
        return COLORSPACE_SH(PT_RGB) | EXTRA_SH(1) | CHANNELS_SH(3) | DOSWAP_SH(1) | SWAPFIRST_SH(1) | bytes;
    case tovuZNTColorSpaceTypeCMYK:
        return COLORSPACE_SH(PT_CMYK) | EXTRA_SH(1) | CHANNELS_SH(4) | bytes;
    case tovuZNTColorSpaceTypeGray:
        return COLORSPACE_SH(PT_GRAY) | EXTRA_SH(1) | CHANNELS_SH(1) | bytes;
    case tovuZNTColorSpaceTypeLAB:
        return COLORSPACE_SH(PT_Lab) | EXTRA_SH(1) | CHANNELS_SH(3) | bytes;
    case tovuZNTColorSpaceTypeXYZ:
        return COLORSPACE_SH(PT_XYZ) | EXTRA_SH(1) | CHANNELS_SH(3) | bytes;
    case tovuZNTColorSpaceTypeHSV:
        // Only the 16-bit form exists; 8 bits falls out to the assertion and returns 0. HSL below
        // is treated alike.
        if (precision == tovuZNTColorPrecisionType16bit)
            return COLORSPACE_SH(PT_HSV) | EXTRA_SH(1) | CHANNELS_SH(3) | bytes;
        break;
    case tovuZNTColorSpaceTypeHSL:
        if (precision == tovuZNTColorPrecisionType16bit)
            return COLORSPACE_SH(PT_HLS) | EXTRA_SH(1) | CHANNELS_SH(3) | bytes;
        break;
    default:
        break;
    }
    ZNT_COLOR_ASSERT("Unsupported color space type.");
    return 0;
}

// The space the engine works on: a spot's alternative space.
ZNTICCColorSpace* EffectiveSpace(ZNTColorSpace* space) noexcept
{
    if (!space)
        return nullptr;
    // The alternative space is handed on unchecked; ReloadColorTransformationImpl tests the result
    // for null before it uses it.
    if (space->GetKind() == ZNTColorSpace::Kind::Spot)
        return static_cast<ZNTSpotColorSpace*>(space)->AlternativeSpace();
    return static_cast<ZNTICCColorSpace*>(space);
}

// Output channel chOut of each pixel := input channel chIn, with its precision change.
void CopyAlpha(const std::uint8_t* in, unsigned inStride, tovuZNTColorPrecisionType inPrecision, unsigned chIn,
    std::uint8_t* out, unsigned outStride, tovuZNTColorPrecisionType outPrecision, unsigned chOut, ULONG count)
{
    for (ULONG i = 0; i < count; ++i) {
        // chIn is the channel's index and the precision its size in bytes. For 16-bit RGB the
        // alpha of pixel 2 lies at 2 * 8 + 3 * 2 = 22.
        const std::uint8_t* source = in + std::size_t{i} * inStride + chIn * inPrecision;
        std::uint8_t* target = out + std::size_t{i} * outStride + chOut * outPrecision;
        std::uint16_t alpha;
        if (inPrecision == tovuZNTColorPrecisionType8bit)
            alpha = Widen(*source);
        else
            std::memcpy(&alpha, source, 2);
        if (outPrecision == tovuZNTColorPrecisionType8bit)
            *target = inPrecision == tovuZNTColorPrecisionType8bit ? *source : Narrow(alpha);
        else
            std::memcpy(target, &alpha, 2);
    }
}

// Tests half-open ranges, so buffers that only touch do not meet: 100..140 and 140..180 give
// false. An empty range meets nothing. Addresses are compared as integers because ordering
// pointers into unrelated buffers is not defined by the language.
bool RangesMeet(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) noexcept
{
    const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    return x < y + bBytes && y < x + aBytes;
}

// Keeps no state of its own beyond the base class. An opened profile is stored in its colour space
// with profileOwner, and the result of a build is stored in the transformation with builder, so
// both record which module made them.
class ZNTColorManagementModuleLCMS final : public ZNTColorManagementModuleBase
{
public:
    explicit ZNTColorManagementModuleLCMS(std::u16string name) noexcept
        : ZNTColorManagementModuleBase(std::move(name), kModuleLcms)
    { }

    void CloseColorSpaceHandle(void* handle) noexcept override { cmsCloseProfile(handle); }

    // Can be called repeatedly: a space whose handle this module already opened is left alone.
    // Bytes in memory take precedence over the file name.
    HRESULT ReloadColorSpace(ZNTColorSpace* space) noexcept override
    {
        if (!space)
            return E_POINTER;
        if (space->GetKind() == ZNTColorSpace::Kind::Spot)
            return S_OK;
        auto& icc = *static_cast<ZNTICCColorSpace*>(space);
        if (icc.profileHandle && icc.profileOwner.Get() == this)
            return S_OK;
        // Must come before the new handle is stored, or a handle opened by another module would be
        // overwritten without being closed.
        TakeOverSpace(icc);
        cmsHPROFILE profile = nullptr;
        if (!icc.memory.empty()) {
            profile = cmsOpenProfileFromMem(icc.memory.data(), static_cast<cmsUInt32Number>(icc.memory.size()));
            if (!profile) {
                ZNT_COLOR_ASSERT("cmsOpenProfileFromMem failed.");
                return E_FAIL;
            }
        } else {
            profile = cmsOpenProfileFromFile(ToUtf8(icc.fileName).c_str(), "r");
            if (!profile) {
                ZNT_COLOR_ASSERT("cmsOpenProfileFromFile failed.");
                return E_FAIL;
            }
            // A file can change after the space was created, so its identity is computed again and
            // compared. Bytes held in memory need no such check. On a mismatch, or when the
            // identity cannot be read, the fresh handle is closed here because the space does not
            // own it yet.
            ZNTColorSpaceID now;
            const HRESULT hr = InitializeProfileIDFromFile(icc.fileName, now);
            if (FAILED(hr) || !(now == icc.identity)) {
                cmsCloseProfile(profile);
                if (SUCCEEDED(hr))
                    ZNT_COLOR_ASSERT("Somebody modified the color profile.");
                return FAILED(hr) ? hr : E_FAIL;
            }
        }
        // Handle and owner are set together and only after every check. The owner tells a later
        // call whether the handle belongs to this module.
        icc.profileHandle = profile;
        icc.profileOwner = Kw::ComPtr<ZNTColorManagementModuleBase>(this);
        return S_OK;
    }

    // Clears whatever a build may have left, whether transform, table or pass-through mark, so
    // that ReloadColorTransformationImpl can start afresh.
    void DeleteTransformHandle(ZNTColorTransformation* transformation) noexcept override
    {
        if (transformation->engineTransform)
            cmsDeleteTransform(transformation->engineTransform);
        transformation->engineTransform = nullptr;
        transformation->passThrough = false;
        transformation->builder.Reset();
        transformation->gammaTable.clear();
        // Clearing alone would keep the capacity, which is 24576 bytes for a table made by
        // BuildGammaTable.
        transformation->gammaTable.shrink_to_fit();
    }

    void EnumerateColorProfiles(const ProfileSink& sink) override
    {
        namespace fs = std::filesystem;
        for (const std::u16string& folder : ZNTColorManagement::Instance().ProfileFolders()) {
            const auto report = [&](const fs::path& directory, int kind) {
                // With an error code in place of exceptions, a folder that is missing or cannot be
                // opened simply reports nothing and the search goes on. Subfolders are not
                // entered, and files are reported whatever their extension.
                std::error_code error;
                for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
                    if (!it->is_directory(error))
                        sink(ToUtf16(it->path().string()), kind);
            };
            report(fs::path(ToUtf8(folder)), 0);
            // The first pass skips this subfolder as a directory, so its files are reported once,
            // with their own kind.
            report(fs::path(ToUtf8(folder)) / "SpotColorLibraries", 8);
        }
    }

    // Tries the cheapest answer first: pass-through, then a gamma table, then an lcms2 transform.
    // The order matters, since each later step assumes that the earlier ones did not apply.
    HRESULT ReloadColorTransformationImpl(ZNTColorTransformation* t) noexcept override
    {
        if (t->HasEngineData())
            return S_OK;
        ZNTICCColorSpace* in = EffectiveSpace(t->key.in);
        ZNTICCColorSpace* out = EffectiveSpace(t->key.out);
        if (!in || !out)
            return E_FAIL;
        // Both profiles are opened before any decision, so a profile that cannot be opened fails
        // even a conversion that would have passed through.
        RETURN_IF_FAILED(ReloadColorSpace(in));
        RETURN_IF_FAILED(ReloadColorSpace(out));

        // Taken from the key and not from in and out, which already stand for the alternative
        // spaces and would hide that a spot is involved.
        const tovuZNTColorSpaceType inType = t->key.in->Type(), outType = t->key.out->Type();
        const bool spot = inType == tovuZNTColorSpaceTypeSpot || outType == tovuZNTColorSpaceTypeSpot;
        const auto quality = static_cast<tovuZNTColorTransformQuality>(t->key.quality);
        // A spot is excepted because its tints still have to be turned into colours, even when no
        // colour matching is wanted.
        if (quality == tovuZNTColorTransformQualityNone && !spot)
            return PassThrough(*t);
        if (TypesFit(inType, outType)) {
            // The same space on both sides needs no engine. With the colour-model rule set,
            // fitting types are enough, even if the profiles differ.
            if (!spot && (in == out || (t->key.flags & kRuleByColorModel)))
                return PassThrough(*t);
            // Two spot spaces are matched by name, so separate objects for the same ink also pass
            // through.
            if (spot && inType == outType && t->key.in->Name() == t->key.out->Name())
                return PassThrough(*t);
        }
        if (!in->profileHandle || !out->profileHandle) {
            ZNT_COLOR_ASSERT("hProfileIn && hProfileOut");
            return E_FAIL;
        }
        // With identical colorants the two matrices cancel out and only the tone curves differ, so
        // each channel can be looked up by itself. The comparison is byte for byte: colorants that
        // differ in the last digit go to the engine. Quality, intent and black point compensation
        // play no part on this path.
        if (in->matrixProfile && out->matrixProfile
            && std::memcmp(in->colorants.data(), out->colorants.data(), sizeof in->colorants) == 0)
            return BuildGammaTable(*t, in->profileHandle, out->profileHandle);

        // Any quality other than draft and best leaves the precalculation at lcms2's default.
        cmsUInt32Number flags = 0;
        if (quality == tovuZNTColorTransformQualityDraft)
            flags = cmsFLAGS_LOWRESPRECALC;
        else if (quality == tovuZNTColorTransformQualityBest)
            flags = cmsFLAGS_HIGHRESPRECALC;
        if (t->key.flags & kBlackPointCompensation)
            flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
        // The optimised pipeline is too coarse for PCS input.
        if (in->Type() == tovuZNTColorSpaceTypeLAB || in->Type() == tovuZNTColorSpaceTypeXYZ)
            flags |= cmsFLAGS_NOOPTIMIZE;
        // Values 0 to 3 are the ICC intents and pass unchanged; a larger one, such as 7, becomes
        // relative colorimetric.
        const cmsUInt32Number intent = t->key.intent <= 3 ? t->key.intent : INTENT_RELATIVE_COLORIMETRIC;
        // Uses the types of the effective spaces, which for a spot is the model its tints are
        // expanded into. The 16-bit formats are needed because cmsChangeBuffersFormat refuses a
        // transform that was created with fewer bits.
        cmsHTRANSFORM transform
            = cmsCreateTransform(in->profileHandle, ColorType2LCMSType(in->Type(), tovuZNTColorPrecisionType16bit),
                out->profileHandle, ColorType2LCMSType(out->Type(), tovuZNTColorPrecisionType16bit), intent, flags);
        return AdoptEngineTransform(*t, transform);
    }

    // Runs in stages: spot and gamma work in PrepareModuleInput, HSV or HSL input to RGB, the
    // engine, alpha, and RGB back to HSV or HSL. Each stage updates in or target, so the next one
    // need not know whether a scratch buffer was used.
    HRESULT TransformBufferImpl(ZNTColorTransformation* t, const void* in, tovuZNTColorSpaceType inType,
        tovuZNTColorPrecisionType inPrecision, void* out, tovuZNTColorSpaceType outType,
        tovuZNTColorPrecisionType outPrecision, ULONG count) noexcept override
    {
        return Kw::Guard([&]() -> HRESULT {
            std::vector<std::uint16_t> spotScratch;
            const HRESULT prepared
                = PrepareModuleInput(*t, in, inType, inPrecision, spotScratch, out, outType, outPrecision, count);
            // Anything but S_FALSE is final: either an error, or S_OK because the gamma table has
            // already filled out.
            if (prepared != S_FALSE)
                return prepared;
            // A transformation marked pass-through holds no engine transform, so it ends here with
            // E_FAIL and never reaches lcms2.
            if (!t->engineTransform)
                return E_FAIL;

            const tovuZNTColorSpaceType nativeIn = NativeType(inType), nativeOut = NativeType(outType);
            const unsigned chIn = GetColorChannelCount(nativeIn), chOut = GetColorChannelCount(nativeOut);
            // Alpha adds one channel to each pixel, so 16-bit CMYK has a stride of (4 + 1) * 2 =
            // 10 bytes.
            const unsigned inStride = (chIn + 1) * inPrecision, outStride = (chOut + 1) * outPrecision;
            std::vector<std::uint8_t> inScratch, outScratch;
            if (nativeIn != inType) {
                inScratch.resize(std::size_t{count} * inStride);
                RETURN_IF_FAILED(
                    DoBufferTransformCopy(in, inType, inPrecision, inScratch.data(), nativeIn, inPrecision, count));
                in = inScratch.data();
            }
            void* target = out;
            if (nativeOut != outType) {
                outScratch.resize(std::size_t{count} * outStride);
                target = outScratch.data();
            }
            const cmsUInt32Number inFormat = ColorType2LCMSType(nativeIn, inPrecision);
            const cmsUInt32Number outFormat = ColorType2LCMSType(nativeOut, outPrecision);
            // This alters the transform itself and the formats stay until the next change. They
            // are therefore set on every call, and two conversions must not use one transformation
            // at the same time.
            if (!inFormat || !outFormat || !cmsChangeBuffersFormat(t->engineTransform, inFormat, outFormat))
                return E_FAIL;

            const auto* source = static_cast<const std::uint8_t*>(in);
            auto* destination = static_cast<std::uint8_t*>(target);
            // Tested on the buffers the engine will really use. If HSV or HSL went through a
            // scratch vector, that side no longer overlaps the caller's memory.
            if (RangesMeet(source, std::size_t{count} * inStride, destination, std::size_t{count} * outStride)) {
                // Through a scratch chunk, from the end when the output is wider, so
                // no pixel is overwritten before it is read.
                constexpr ULONG kChunk = 256;
                // Ten bytes is the widest pixel, 16-bit CMYK with alpha.
                std::uint8_t scratch[kChunk * 10];
                // Rounds up so that a partial chunk counts: 600 pixels give 3 chunks, the last
                // with 88.
                const ULONG chunks = (count + kChunk - 1) / kChunk;
                for (ULONG step = 0; step < chunks; ++step) {
                    // Take 8-bit to 16-bit RGB in place. Chunk 1 writes bytes 2048 to 4095, where
                    // the input of chunks 2 and 3 lies, so those must have been read already.
                    const ULONG chunk = outStride > inStride ? chunks - 1 - step : step;
                    const ULONG first = chunk * kChunk, pixels = std::min(kChunk, count - first);
                    const std::uint8_t* chunkIn = source + std::size_t{first} * inStride;
                    cmsDoTransform(t->engineTransform, chunkIn, scratch, pixels);
                    // Has to run before the move below, which may overwrite the alpha values in
                    // chunkIn. The engine leaves the alpha bytes of scratch unset, so this also
                    // completes the pixels.
                    CopyAlpha(chunkIn, inStride, inPrecision, chIn, scratch, outStride, outPrecision, chOut, pixels);
                    std::memmove(
                        destination + std::size_t{first} * outStride, scratch, std::size_t{pixels} * outStride);
                }
            } else {
                cmsDoTransform(t->engineTransform, source, destination, count);
                CopyAlpha(source, inStride, inPrecision, chIn, destination, outStride, outPrecision, chOut, count);
            }
            // The engine wrote RGB into outScratch, so the caller's buffer is filled only by this
            // conversion.
            if (nativeOut != outType)
                return DoBufferTransformCopy(
                    outScratch.data(), nativeOut, outPrecision, out, outType, outPrecision, count);
            return S_OK;
        });
    }

private:
    // Records the decision without making a transform or a table; DeleteTransformHandle undoes
    // both settings.
    HRESULT PassThrough(ZNTColorTransformation& t) noexcept
    {
        t.passThrough = true;
        t.builder = Kw::ComPtr<ZNTColorManagementModuleBase>(this);
        return S_OK;
    }

    // Samples one combined curve per channel into rows of red, green and blue. Entry i of a column
    // sits at 3 * i + column, so green in row 1000 is element 3001.
    // DoBufferTransformGammaCorrection relies on this layout.
    HRESULT BuildGammaTable(ZNTColorTransformation& t, cmsHPROFILE in, cmsHPROFILE out) noexcept
    {
        constexpr int kEntries = 4096;
        return Kw::Guard([&]() -> HRESULT {
            std::vector<std::uint16_t> table(3 * kEntries);
            // This order fixes the table's columns and must agree with kColumnOf in the gamma
            // correction.
            const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
            for (int column = 0; column < 3; ++column) {
                // cmsReadTag returns curves that belong to the profile, so they are not freed
                // here, unlike the joined curve.
                const auto* inCurve = static_cast<const cmsToneCurve*>(cmsReadTag(in, curves[column]));
                const auto* outCurve = static_cast<const cmsToneCurve*>(cmsReadTag(out, curves[column]));
                // Joining applies the input curve and then the inverse of the output curve, which
                // leads from one encoding through linear light to the other. A missing curve gives
                // null and takes the same error exit as a failed join.
                cmsToneCurve* joined
                    = inCurve && outCurve ? cmsJoinToneCurve(nullptr, inCurve, outCurve, kEntries) : nullptr;
                if (!joined)
                    return E_OUTOFMEMORY;
                const cmsUInt16Number* values = cmsGetToneCurveEstimatedTable(joined);
                const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(joined);
                // The values belong to the joined curve and must be copied before it is freed.
                // Zeros are written if they cannot be used, so the curve is freed on a single path
                // before the error is returned.
                for (int i = 0; i < kEntries; ++i)
                    table[3 * i + column] = values && entries == kEntries ? values[i] : 0;
                cmsFreeToneCurve(joined);
                if (!values || entries != kEntries)
                    return E_OUTOFMEMORY;
            }
            // Moved in only once all three columns are complete, so a failure half way leaves the
            // transformation as it was.
            t.gammaTable = std::move(table);
            t.builder = Kw::ComPtr<ZNTColorManagementModuleBase>(this);
            return S_OK;
        });
    }
};

} // namespace

Kw::ComPtr<ZNTColorManagementModuleBase> CreateLcmsModule(std::u16string name)
{
    return Kw::ComPtr<ZNTColorManagementModuleBase>::Adopt(new ZNTColorManagementModuleLCMS(std::move(name)));
}

} // namespace ZntColor
