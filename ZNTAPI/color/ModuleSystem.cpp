// The colour-management module on the system colour service: profiles opened as
// system profiles, transforms built in proof, normal or best mode, pixels handed
// over as 16-byte colour records in chunks.
#include "ChannelConversions.h"
#include "ColorManagement.h"
#include "ModuleBase.h"

#include <ColorSystem.h>

#include <array>
#include <cstring>

namespace ZntColor {
namespace {

// A full chunk is 4095 records of 16 bytes, 65520 bytes, so one call to the engine stays below 64
// KB of records.
constexpr ULONG kRecordsPerChunk = 65535 / sizeof(COLOR); // 4095

// Zero is free to mean "no such type" because the COLORTYPE values returned here are all nonzero;
// TransformBufferImpl tests for it before it touches a pixel. HSV, HSL and spot end in the default
// branch, so they have to be turned into another model first.
COLORTYPE ColorSpaceType2ICMColorType(tovuZNTColorSpaceType type) noexcept
{
    switch (type) {
    case tovuZNTColorSpaceTypeRGB:
        return COLOR_RGB;
    case tovuZNTColorSpaceTypeCMYK:
        return COLOR_CMYK;
    case tovuZNTColorSpaceTypeGray:
        return COLOR_GRAY;
    case tovuZNTColorSpaceTypeLAB:
        return COLOR_Lab;
    case tovuZNTColorSpaceTypeXYZ:
        return COLOR_XYZ;
    default:
        ZNT_COLOR_ASSERT("Unsupported color space type.");
        return 0;
    }
}

// A spot colour has no profile of its own here, so the profile work is done on its alternative
// space. The result can be null, and the caller has to check it before opening a profile.
ZNTICCColorSpace* EffectiveSpace(ZNTColorSpace* space) noexcept
{
    if (!space)
        return nullptr;
    if (space->GetKind() == ZNTColorSpace::Kind::Spot)
        return static_cast<ZNTSpotColorSpace*>(space)->AlternativeSpace();
    return static_cast<ZNTICCColorSpace*>(space);
}

// The index counts channels, not bytes. Eight-bit values are widened, so the records always carry
// 16-bit channels whatever the buffer holds. The word is copied bytewise because the pixel pointer
// need not be aligned for 16-bit access.
std::uint16_t ReadChannel(const std::uint8_t* pixel, unsigned index, tovuZNTColorPrecisionType precision) noexcept
{
    if (precision == tovuZNTColorPrecisionType8bit)
        return Widen(pixel[index]);
    std::uint16_t word;
    std::memcpy(&word, pixel + 2 * index, 2);
    return word;
}

void WriteChannel(std::uint8_t* pixel, unsigned index, tovuZNTColorPrecisionType precision, std::uint16_t value)
{
    if (precision == tovuZNTColorPrecisionType8bit)
        pixel[index] = Narrow(value);
    else
        std::memcpy(pixel + 2 * index, &value, 2);
}

class ZNTColorManagementModuleGDI final : public ZNTColorManagementModuleBase
{
public:
    ZNTColorManagementModuleGDI(std::u16string name, ULONG id) noexcept
        : ZNTColorManagementModuleBase(std::move(name), id)
    { }

    void CloseColorSpaceHandle(void* handle) noexcept override { CloseColorProfile(handle); }

    // Opens the profile of a space once and keeps the handle in the space itself. A spot succeeds
    // without opening anything; callers that need its profile pass the alternative space instead.
    HRESULT ReloadColorSpace(ZNTColorSpace* space) noexcept override
    {
        if (!space)
            return E_POINTER;
        if (space->GetKind() == ZNTColorSpace::Kind::Spot)
            return S_OK;
        auto& icc = *static_cast<ZNTICCColorSpace*>(space);
        // A handle counts as present only if this module opened it. One that belongs to another
        // module goes through TakeOverSpace and is replaced by a handle opened here.
        if (icc.profileHandle && icc.profileOwner.Get() == this)
            return S_OK;
        TakeOverSpace(icc);
        PROFILE record{};
        // Profile bytes in memory take precedence over the file name. The record merely points
        // into the space's own storage, so that storage must not change before OpenColorProfileW
        // returns; both sizes are in bytes.
        if (!icc.memory.empty()) {
            record = {PROFILE_MEMBUFFER, icc.memory.data(), static_cast<DWORD>(icc.memory.size())};
        } else {
            record = {PROFILE_FILENAME, icc.fileName.data(), static_cast<DWORD>(icc.fileName.size() * sizeof(WCHAR))};
        }
        HPROFILE profile = OpenColorProfileW(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
        if (!profile) {
            ZNT_COLOR_ASSERT("OpenColorProfile failed.");
            return E_FAIL;
        }
        // Handle and owner are set together, and only after a successful open, because the early
        // return above trusts the pair.
        icc.profileHandle = profile;
        icc.profileOwner = Kw::ComPtr<ZNTColorManagementModuleBase>(this);
        return S_OK;
    }

    // Clears everything a reload can leave in the transformation: engine handle, pass-through
    // mark, builder reference and gamma table. Leaving one of them behind would mix old state into
    // the next build.
    void DeleteTransformHandle(ZNTColorTransformation* transformation) noexcept override
    {
        if (transformation->engineTransform)
            DeleteColorTransform(transformation->engineTransform);
        transformation->engineTransform = nullptr;
        transformation->passThrough = false;
        transformation->builder.Reset();
        transformation->gammaTable.clear();
        transformation->gammaTable.shrink_to_fit();
    }

    // The filter takes one data colour space at a time, so RGB and CMYK are asked for in separate
    // passes, and each profile is reported with the type of its pass. The sink receives the full
    // path.
    void EnumerateColorProfiles(const ProfileSink& sink) override
    {
        const struct
        {
            DWORD signature;
            int type;
        } passes[] = {
            {0x52474220 /* "RGB " */, tovuZNTColorSpaceTypeRGB}, {0x434D594B /* "CMYK" */, tovuZNTColorSpaceTypeCMYK}};
        for (const auto& pass : passes) {
            ENUMTYPEW filter{};
            filter.dwSize = sizeof filter;
            filter.dwVersion = ENUM_TYPE_VERSION;
            filter.dwFields = ET_DATACOLORSPACE;
            filter.dwDataColorSpace = pass.signature;
            DWORD size = 0, count = 0;
            // This first call passes no buffer and serves only to learn the size in bytes, so its
            // return value is not used; a size of zero means there is nothing to list.
            EnumColorProfilesW(nullptr, &filter, nullptr, &size, &count);
            // No profile of one data space says nothing about the other.
            if (size == 0)
                continue;
            std::vector<BYTE> names(size);
            if (!EnumColorProfilesW(nullptr, &filter, names.data(), &size, &count))
                continue;
            DWORD directorySize = 0;
            GetColorDirectoryW(nullptr, nullptr, &directorySize);
            if (directorySize == 0)
                continue;
            std::u16string directory(directorySize / sizeof(WCHAR), u'\0');
            GetColorDirectoryW(nullptr, directory.data(), &directorySize);
            // The buffer includes the terminating zero. Without this cut the zero would sit in the
            // middle of the path once the slash and file name are appended.
            directory.resize(std::char_traits<char16_t>::length(directory.c_str()));

            const auto* name = reinterpret_cast<const char16_t*>(names.data());
            const auto* end = name + size / sizeof(WCHAR);
            // The names lie one after another, each ended by a zero, with an empty name closing
            // the list. The count, the end of the buffer and the empty name each stop the walk.
            for (DWORD i = 0; i < count && name < end && *name; ++i) {
                const std::u16string entry(name);
                name += entry.size() + 1;
                // These extensions belong to Windows Color System model files, which are not
                // device profiles to choose from. The match is case-sensitive and looks anywhere
                // in the name.
                if (entry.find(u".cdmp") != entry.npos || entry.find(u".gmmp") != entry.npos
                    || entry.find(u".camp") != entry.npos)
                    continue;
                sink(directory + u"/" + entry, pass.type);
            }
        }
    }

    HRESULT ReloadColorTransformationImpl(ZNTColorTransformation* t) noexcept override
    {
        if (t->HasEngineData())
            return S_OK;
        // Profiles come from the effective spaces, but the types below are read from the key, so a
        // spot is still recognised as one after its alternative has been substituted.
        ZNTICCColorSpace* in = EffectiveSpace(t->key.in);
        ZNTICCColorSpace* out = EffectiveSpace(t->key.out);
        if (!in || !out)
            return E_FAIL;
        // Both profiles are opened before any pass-through decision, so a profile that cannot be
        // opened fails the reload even where no engine transform would be needed.
        RETURN_IF_FAILED(ReloadColorSpace(in));
        RETURN_IF_FAILED(ReloadColorSpace(out));

        const tovuZNTColorSpaceType inType = t->key.in->Type(), outType = t->key.out->Type();
        const bool spot = inType == tovuZNTColorSpaceTypeSpot || outType == tovuZNTColorSpaceTypeSpot;
        const auto quality = static_cast<tovuZNTColorTransformQuality>(t->key.quality);
        // With quality none the pixels are merely re-formatted, except for spots, which still need
        // the engine to get from or to their alternative space.
        if (quality == tovuZNTColorTransformQualityNone && !spot)
            return PassThrough(*t);
        // Any quality other than none, draft and best keeps the normal mode. A spot with quality
        // none also lands here.
        DWORD mode = NORMAL_MODE;
        if (quality == tovuZNTColorTransformQualityDraft)
            mode = PROOF_MODE | FAST_TRANSLATE;
        else if (quality == tovuZNTColorTransformQualityBest)
            mode = BEST_MODE;
        // When the types fit, equal effective spaces need no engine, nor do different ones if the
        // rule compares colour models alone. Spots are kept out of that first test because two
        // different inks may share one alternative space; they pass through only when type and
        // name both agree.
        if (TypesFit(inType, outType)) {
            if (!spot && (in == out || (t->key.flags & kRuleByColorModel)))
                return PassThrough(*t);
            if (spot && inType == outType && t->key.in->Name() == t->key.out->Name())
                return PassThrough(*t);
        }
        if (!in->profileHandle || !out->profileHandle) {
            ZNT_COLOR_ASSERT("hProfileIn && hProfileOut");
            return E_FAIL;
        }
        DWORD intents[2];
        // Intents 0 to 3 are the ICC rendering intents; anything else, such as 7, becomes 1,
        // relative colorimetric. Both profiles get the same intent.
        intents[0] = intents[1] = t->key.intent <= 3 ? t->key.intent : 1;
        HPROFILE profiles[2] = {in->profileHandle, out->profileHandle};
        HTRANSFORM transform = CreateMultiProfileTransform(profiles, 2, intents, 2, mode, INDEX_DONT_CARE);
        return AdoptEngineTransform(*t, transform);
    }

    HRESULT TransformBufferImpl(ZNTColorTransformation* t, const void* in, tovuZNTColorSpaceType inType,
        tovuZNTColorPrecisionType inPrecision, void* out, tovuZNTColorSpaceType outType,
        tovuZNTColorPrecisionType outPrecision, ULONG count) noexcept override
    {
        // The vectors below can throw while this method is noexcept, so the whole body runs inside
        // the guard.
        return Kw::Guard([&]() -> HRESULT {
            std::vector<std::uint16_t> spotScratch;
            const HRESULT prepared
                = PrepareModuleInput(*t, in, inType, inPrecision, spotScratch, out, outType, outPrecision, count);
            // S_FALSE means that the pixels still have to go through the engine; any other result,
            // success or failure, is final.
            if (prepared != S_FALSE)
                return prepared;
            if (!t->engineTransform)
                return E_FAIL;

            const tovuZNTColorSpaceType nativeIn = NativeType(inType), nativeOut = NativeType(outType);
            const COLORTYPE inColor = ColorSpaceType2ICMColorType(nativeIn);
            const COLORTYPE outColor = ColorSpaceType2ICMColorType(nativeOut);
            if (!inColor || !outColor)
                return E_FAIL;
            const unsigned chIn = GetColorChannelCount(nativeIn), chOut = GetColorChannelCount(nativeOut);
            // Each pixel has one alpha channel after its colour channels, and the precision value
            // serves as the bytes per channel. 16-bit RGB gives (3 + 1) x 2 = 8 bytes, 8-bit CMYK
            // (4 + 1) x 1 = 5.
            const unsigned inStride = (chIn + 1) * inPrecision, outStride = (chOut + 1) * outPrecision;

            std::vector<std::uint8_t> inScratch, outScratch;
            // A type the engine does not take is first converted into its native type at the same
            // precision. The caller's buffer is not altered by this step.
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

            std::vector<COLOR> inRecords(std::min(count, kRecordsPerChunk)), outRecords(inRecords.size());
            std::vector<std::uint16_t> alphas(inRecords.size());
            const auto* source = static_cast<const std::uint8_t*>(in);
            auto* destination = static_cast<std::uint8_t*>(target);
            // Rounds up: 10000 pixels give 3 chunks of 4095, 4095 and 1810. A count of zero gives
            // no chunks and the loop is skipped.
            const ULONG chunks = (count + kRecordsPerChunk - 1) / kRecordsPerChunk;
            for (ULONG step = 0; step < chunks; ++step) {
                // From the end when the output is wider, so in place never overwrites
                // pixels not yet read; each chunk is read whole before it is written.
                const ULONG chunk = inStride < outStride ? chunks - 1 - step : step;
                const ULONG first = chunk * kRecordsPerChunk, n = std::min(kRecordsPerChunk, count - first);
                for (ULONG i = 0; i < n; ++i) {
                    const std::uint8_t* pixel = source + std::size_t{first + i} * inStride;
                    COLOR& record = inRecords[i];
                    record = COLOR{};
                    for (unsigned c = 0; c < chIn; ++c)
                        record.channel[c] = ReadChannel(pixel, c, inPrecision);
                    // Pixels store blue first while the engine's RGB record starts with red, so
                    // channels 0 and 2 change places here and back again after the translation.
                    if (inColor == COLOR_RGB)
                        std::swap(record.channel[0], record.channel[2]);
                    // Alpha has no place in the colour records; it waits in this array and is
                    // written back beside the translated channels of the same pixel.
                    alphas[i] = ReadChannel(pixel, chIn, inPrecision);
                }
                if (!TranslateColors(t->engineTransform, inRecords.data(), n, inColor, outRecords.data(), outColor))
                    return E_FAIL;
                for (ULONG i = 0; i < n; ++i) {
                    std::uint8_t* pixel = destination + std::size_t{first + i} * outStride;
                    COLOR& record = outRecords[i];
                    if (outColor == COLOR_RGB)
                        std::swap(record.channel[0], record.channel[2]);
                    for (unsigned c = 0; c < chOut; ++c)
                        WriteChannel(pixel, c, outPrecision, record.channel[c]);
                    WriteChannel(pixel, chOut, outPrecision, alphas[i]);
                }
            }
            // The engine wrote the native type into scratch memory; this last step brings it into
            // the type the caller asked for.
            if (nativeOut != outType)
                return DoBufferTransformCopy(
                    outScratch.data(), nativeOut, outPrecision, out, outType, outPrecision, count);
            return S_OK;
        });
    }

private:
    // Marks the transformation as needing no engine handle. The builder reference to this module
    // lasts until DeleteTransformHandle resets it.
    HRESULT PassThrough(ZNTColorTransformation& t) noexcept
    {
        t.passThrough = true;
        t.builder = Kw::ComPtr<ZNTColorManagementModuleBase>(this);
        return S_OK;
    }
};

} // namespace

Kw::ComPtr<ZNTColorManagementModuleBase> CreateSystemModule(std::u16string name, ULONG id)
{
    return Kw::ComPtr<ZNTColorManagementModuleBase>::Adopt(new ZNTColorManagementModuleGDI(std::move(name), id));
}

} // namespace ZntColor
