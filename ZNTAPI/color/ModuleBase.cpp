/*
 * Loads, identifies and saves ICC profiles, and holds the base of the colour management modules
 * with the helpers that need no particular engine. Loading from memory or a file first reads the
 * identity from the raw bytes, then opens the profile with lcms2, copies out its properties,
 * closes it and fills a new space. CreateColorTransformation makes a transformation without engine
 * data; a module later attaches its handle through AdoptEngineTransform. The space keeps either
 * its bytes or its file name, and ReadProfileBytes relies on that to get the profile back for
 * saving.
 */
#include "ModuleBase.h"

#include "ColorManagement.h"
#include "ObjectStreams.h"
#include "PixelConverterTable.h"

#include <lcms2.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace ZntColor {
namespace {

constexpr std::uint32_t kProfileSignature = 0x61637370; // "acsp"
constexpr std::uint32_t kDescriptionTag = 0x64657363; // "desc"
constexpr std::uint32_t kCalibrationTag = 0x63616C74; // "calt"
// The 128-byte ICC header plus the 4-byte tag count; the tag table starts right after it.
constexpr std::size_t kHeaderAndCount = 132;

// The profile description as UTF-16; lcms2's wide characters are 32 bits here.
std::u16string Description(cmsHPROFILE profile)
{
    // Zero filled, so the loop below ends at once and the text is empty when the profile gives no
    // description.
    wchar_t buffer[260] = {};
    cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", buffer, 260);
    std::u16string text;
    for (const wchar_t* c = buffer; *c; ++c) {
        const auto code = static_cast<char32_t>(*c);
        // Characters beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600 after the
        // subtraction, which gives 0xD83D and 0xDE00.
        if (code >= 0x10000) {
            text += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            text += static_cast<char16_t>(code);
        }
    }
    return text;
}

// Plain copies of what is needed from a profile, so that the lcms2 handle can be closed before a
// space is filled.
struct ProfileInformation
{
    std::u16string description;
    std::uint32_t dataSpace = 0;
    bool matrix = false;
    // Four XYZ triplets in the order red, green, blue, media white.
    std::array<double, 12> colorants{};
    std::uint32_t profileClass = 0;
};

ProfileInformation LCMSReadColorSpaceInformation(cmsHPROFILE profile)
{
    ProfileInformation info;
    info.description = Description(profile);
    info.dataSpace = cmsGetColorSpace(profile);
    // A matrix profile is an RGB one; grey and CMYK profiles may carry RGB tags too.
    info.matrix = cmsGetPCS(profile) == cmsSigXYZData && info.dataSpace == cmsSigRgbData;
    // One missing tag is enough to make this a non-matrix profile, the white point included.
    for (const cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag,
             cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag, cmsSigMediaWhitePointTag})
        info.matrix = info.matrix && cmsIsTag(profile, tag);
    if (info.matrix) {
        const cmsTagSignature tags[4]
            = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag, cmsSigMediaWhitePointTag};
        // Tag i fills places 3i to 3i + 2, so blue goes to 6, 7 and 8 and white to 9, 10 and 11. A
        // tag that can't be read leaves its zeros.
        for (int i = 0; i < 4; ++i)
            if (const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[i]))) {
                info.colorants[3 * i] = xyz->X;
                info.colorants[3 * i + 1] = xyz->Y;
                info.colorants[3 * i + 2] = xyz->Z;
            }
    }
    info.profileClass = cmsGetDeviceClass(profile);
    return info;
}

HRESULT ApplyInformation(ZNTICCColorSpace& space, const ProfileInformation& info)
{
    tovuZNTColorSpaceType type;
    // Checked before the first assignment, so a profile with an unsupported colour model leaves
    // the space untouched.
    if (!LCMSColorSpaceType2ZNTType(info.dataSpace, type))
        return ZNT_E_INVALID_COLOR_PROFILE;
    space.SetName(info.description);
    space.SetLibraryName(info.description);
    space.m_type = type;
    space.matrixProfile = info.matrix;
    space.colorants = info.colorants;
    space.deviceClass = LCMSProfileClass2ZNTDeviceClass(info.profileClass);
    return S_OK;
}

// Reads the tag table and the two identity tags from any byte source.
template <class ReadAt>
HRESULT ReadIdentity(const std::uint8_t* header, std::uint64_t available, ReadAt&& readAt, ZNTColorSpaceID& id)
{
    // The ICC signature stands at byte 36 of the header. The caller must supply at least 132 bytes
    // of header.
    if (BigEndian32(header + 36) != kProfileSignature) {
        ZNT_COLOR_ASSERT("Invalid color profile file.");
        return ZNT_E_INVALID_COLOR_PROFILE;
    }
    // The size the profile declares for itself is the limit for the offsets below. It may be
    // smaller than the source, but not larger.
    const std::uint64_t profileSize = BigEndian32(header);
    if (profileSize > available || profileSize < kHeaderAndCount) {
        ZNT_COLOR_ASSERT("Invalid color profile file.");
        return ZNT_E_INVALID_COLOR_PROFILE;
    }
    std::memcpy(id.header.data(), header, 128);
    id.description.clear();
    id.calibration = {};
    const std::uint64_t tagCount = BigEndian32(header + 128);
    // Each table entry takes 12 bytes, so 10 tags need 132 + 120 = 252 bytes. Checking this first
    // also keeps a false count from causing a huge allocation; in 64 bits the product can't
    // overflow.
    if (kHeaderAndCount + 12 * tagCount > profileSize)
        return ZNT_E_INVALID_COLOR_PROFILE;
    std::vector<std::uint8_t> table(12 * tagCount);
    if (!readAt(kHeaderAndCount, table.data(), table.size()))
        return ZNT_E_INVALID_COLOR_PROFILE;
    int found = 0;
    // Stops early once two identity tags were read. A missing tag is no error: its part of the
    // identity stays empty or zero.
    for (std::uint64_t i = 0; i < tagCount && found < 2; ++i) {
        const std::uint8_t* entry = table.data() + 12 * i;
        const std::uint32_t signature = BigEndian32(entry);
        const std::uint64_t offset = BigEndian32(entry + 4), size = BigEndian32(entry + 8);
        if (signature == kDescriptionTag) {
            // Both values come from 32-bit fields but are added in 64 bits, so the sum can't wrap
            // round and slip past the check.
            if (offset + size > profileSize)
                return ZNT_E_INVALID_COLOR_PROFILE;
            // The tag is kept as raw bytes, type signature included, and isn't decoded here.
            id.description.resize(size);
            if (!readAt(offset, id.description.data(), size))
                return ZNT_E_INVALID_COLOR_PROFILE;
            ++found;
        } else if (signature == kCalibrationTag) {
            // The tag data begins with 8 bytes of type signature and reserved space, followed by
            // the 12-byte date and time; hence at least 20 bytes, and a read from offset + 8.
            if (offset + size > profileSize || size < 20)
                return ZNT_E_INVALID_COLOR_PROFILE;
            if (!readAt(offset + 8, id.calibration.data(), 12))
                return ZNT_E_INVALID_COLOR_PROFILE;
            ++found;
        }
    }
    return S_OK;
}

// Owns a read-only descriptor and closes it on destruction. It can't be copied, because two owners
// would close the same descriptor.
class File
{
public:
    explicit File(const std::u16string& path) noexcept
        : m_fd(::open(ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC))
    { }
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool IsOpen() const noexcept { return m_fd >= 0; }
    // Succeeds only when all the bytes were read. A count of zero succeeds without a read.
    bool ReadAt(std::uint64_t offset, void* buffer, std::uint64_t count) const noexcept
    {
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        while (count > 0) {
            // pread may deliver less than asked for, hence the loop; 0 means the end of the file.
            // It takes its own offset, so the lseek in Size doesn't disturb it.
            const ssize_t read = ::pread(m_fd, bytes, count, static_cast<off_t>(offset));
            if (read <= 0)
                return false;
            bytes += read;
            offset += static_cast<std::uint64_t>(read);
            count -= static_cast<std::uint64_t>(read);
        }
        return true;
    }
    std::uint64_t Size() const noexcept
    {
        // A failed seek returns -1 and is reported as size 0, which makes ReadIdentity refuse the
        // profile.
        const off_t end = ::lseek(m_fd, 0, SEEK_END);
        return end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }

private:
    int m_fd;
};

} // namespace

// ---- module base --------------------------------------------------------------------

ZNTColorManagementModuleBase::ZNTColorManagementModuleBase(std::u16string name, ULONG id) noexcept
    : m_name(std::move(name))
    , m_id(id)
{
    // Paired with the decrement in the destructor, so a living module counts as a live object.
    Kw::LiveObjectCounter().fetch_add(1, std::memory_order_relaxed);
}

ZNTColorManagementModuleBase::~ZNTColorManagementModuleBase()
{
    Kw::LiveObjectCounter().fetch_sub(1, std::memory_order_relaxed);
}

HRESULT ZNTColorManagementModuleBase::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Interfaces of the derived module come first. The reference is added here, so
    // FindOwnInterface must not add one itself.
    if (FindOwnInterface(riid, object)) {
        AddRef();
        return S_OK;
    }
    if (riid != IID_IUnknown && riid != IID_IZNTColorManagementModule)
        return E_NOINTERFACE;
    *object = static_cast<IZNTColorManagementModule*>(this);
    AddRef();
    return S_OK;
}

ULONG ZNTColorManagementModuleBase::AddRef()
{
    return m_refCount.Increment();
}

ULONG ZNTColorManagementModuleBase::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    const ULONG count = m_refCount.Decrement();
    if (count == 0)
        delete this;
    return count;
}

HRESULT ZNTColorManagementModuleBase::get_ID(ULONG* id)
{
    if (!id)
        return E_POINTER;
    *id = m_id;
    return S_OK;
}

// Closes a profile handle that another module opened, so that this module can open its own. A
// handle that is already this module's stays open.
void ZNTColorManagementModuleBase::TakeOverSpace(ZNTICCColorSpace& space) noexcept
{
    if (space.profileHandle && space.profileOwner.Get() != this)
        space.CloseProfileHandle();
}

HRESULT ZNTColorManagementModuleBase::AdoptEngineTransform(ZNTColorTransformation& t, void* transform) noexcept
{
    // A null handle means the engine failed; the transformation is left as it was.
    if (!transform)
        return E_FAIL;
    t.engineTransform = transform;
    t.passThrough = false;
    // This reference keeps the module alive as long as its handle exists, and tells DropEngineData
    // and the destructor whom to ask to free it.
    t.builder = Kw::ComPtr<ZNTColorManagementModuleBase>(this);
    return S_OK;
}

// ---- engine-independent operations --------------------------------------------------

HRESULT DoBufferTransformCopy(const void* in, tovuZNTColorSpaceType inType, tovuZNTColorPrecisionType inPrecision,
    void* out, tovuZNTColorSpaceType outType, tovuZNTColorPrecisionType outPrecision, ULONG count) noexcept
{
    // Only pairs of type and precision with a converter are supported; for others nothing is
    // written to the output.
    const PixelConverter converter = FindPixelConverter(inType, inPrecision, outType, outPrecision);
    if (!converter) {
        ZNT_COLOR_ASSERT("Not implemented color conversion.");
        return E_NOTIMPL;
    }
    // The converter takes the destination first, the reverse of this function's own order.
    converter(out, in, count);
    return S_OK;
}

HRESULT CreateColorTransformation(ZNTColorSpace* in, ZNTColorSpace* out, tovuZNTColorRenderingIntent intent,
    bool blackPointCompensation, bool ruleByColorModel, tovuZNTColorTransformQuality quality,
    Kw::ComPtr<ZNTColorTransformation>& result) noexcept
{
    result.Reset();
    if (!in || !out)
        return E_POINTER;
    // A spot output can only be reached from a spot space of the same name. A spot input with a
    // process output is allowed.
    if (out->GetKind() == ZNTColorSpace::Kind::Spot
        && (in->GetKind() != ZNTColorSpace::Kind::Spot || in->Name() != out->Name())) {
        ZNT_COLOR_ASSERT("Incompatible color spaces.");
        return E_INVALIDARG;
    }
    return Kw::Guard([&] {
        // No module is asked here, so success doesn't yet mean that the spaces can be converted;
        // that shows on first use.
        auto transformation = Kw::MakeObject<ZNTColorTransformation>();
        transformation->SetColorSpaceIn(in);
        transformation->SetColorSpaceOut(out);
        transformation->key.intent = static_cast<std::uint8_t>(intent);
        transformation->key.quality = static_cast<std::uint8_t>(quality);
        // The flags are part of the key, so transformations that differ only in these options
        // don't compare equal. Both options together give 1 | 2 = 3.
        transformation->key.flags = static_cast<std::uint8_t>(
            (blackPointCompensation ? kBlackPointCompensation : 0) | (ruleByColorModel ? kRuleByColorModel : 0));
        result = std::move(transformation);
        return S_OK;
    });
}

HRESULT InitializeProfileIDFromMem(const std::uint8_t* data, std::uint64_t length, ZNTColorSpaceID& id) noexcept
{
    if (!data || length < kHeaderAndCount)
        return ZNT_E_INVALID_COLOR_PROFILE;
    return Kw::Guard([&] {
        const auto readAt = [&](std::uint64_t offset, void* buffer, std::uint64_t count) {
            // Written with a subtraction, so that a large offset plus count can't overflow.
            if (offset > length || count > length - offset)
                return false;
            // An empty table or tag may come with a null buffer, which must not reach memcpy.
            if (count)
                std::memcpy(buffer, data + offset, count);
            return true;
        };
        return ReadIdentity(data, length, readAt, id);
    });
}

HRESULT InitializeProfileIDFromFile(const std::u16string& path, ZNTColorSpaceID& id) noexcept
{
    const File file(path);
    if (!file.IsOpen())
        return E_ACCESSDENIED;
    std::uint8_t header[kHeaderAndCount];
    if (!file.ReadAt(0, header, sizeof header)) {
        ZNT_COLOR_ASSERT("ReadFile failed.");
        return ZNT_E_INVALID_COLOR_PROFILE;
    }
    return Kw::Guard([&] {
        const auto readAt = [&](std::uint64_t offset, void* buffer, std::uint64_t count) {
            return file.ReadAt(offset, buffer, count);
        };
        // The real file size is passed as the limit, so a profile that declares more bytes than
        // the file holds is refused.
        return ReadIdentity(header, file.Size(), readAt, id);
    });
}

HRESULT LoadColorSpaceFromBytes(std::vector<std::uint8_t> bytes, Kw::ComPtr<ZNTICCColorSpace>& result) noexcept
{
    result.Reset();
    // The length is tested first because the other two conditions read the header.
    if (bytes.size() < kHeaderAndCount || BigEndian32(bytes.data()) > bytes.size()
        || BigEndian32(bytes.data() + 36) != kProfileSignature) {
        ZNT_COLOR_ASSERT("Invalid color profile file.");
        return ZNT_E_INVALID_COLOR_PROFILE;
    }
    return Kw::Guard([&]() -> HRESULT {
        // Drops whatever follows the declared end: 3200 bytes with a declared size of 3144 are cut
        // to 3144. The identity, lcms2 and the space then all work on the same range.
        bytes.resize(BigEndian32(bytes.data()));
        auto space = Kw::ComPtr<ZNTICCColorSpace>::Adopt(new ZNTICCColorSpace);
        RETURN_IF_FAILED(InitializeProfileIDFromMem(bytes.data(), bytes.size(), space->identity));
        cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        if (!profile) {
            ZNT_COLOR_ASSERT("cmsOpenProfileFromMem failed.");
            return ZNT_E_INVALID_COLOR_PROFILE;
        }
        const ProfileInformation info = LCMSReadColorSpaceInformation(profile);
        cmsCloseProfile(profile);
        RETURN_IF_FAILED(ApplyInformation(*space, info));
        // A space with bytes in memory is recognised by this vector not being empty; see
        // ReadProfileBytes.
        space->memory = std::move(bytes);
        result = std::move(space);
        return S_OK;
    });
}

HRESULT LoadColorSpaceFromFile(const std::u16string& path, Kw::ComPtr<ZNTICCColorSpace>& result) noexcept
{
    result.Reset();
    return Kw::Guard([&]() -> HRESULT {
        // Tested up front so that a file that can't be opened gives E_FAIL, and not the
        // E_ACCESSDENIED of InitializeProfileIDFromFile.
        if (!File(path).IsOpen())
            return E_FAIL;
        auto space = Kw::ComPtr<ZNTICCColorSpace>::Adopt(new ZNTICCColorSpace);
        RETURN_IF_FAILED(InitializeProfileIDFromFile(path, space->identity));
        cmsHPROFILE profile = cmsOpenProfileFromFile(ToUtf8(path).c_str(), "r");
        if (!profile) {
            ZNT_COLOR_ASSERT("cmsOpenProfileFromFile failed.");
            return ZNT_E_INVALID_COLOR_PROFILE;
        }
        const ProfileInformation info = LCMSReadColorSpaceInformation(profile);
        cmsCloseProfile(profile);
        // The alias of the default sRGB profile is refused from files (not from memory).
        if (info.description.empty() || info.description == u"sRGB IEC61966-2-1 noBPC")
            return E_FAIL;
        RETURN_IF_FAILED(ApplyInformation(*space, info));
        // Only the name is kept, not the contents, so the file must still be there when the bytes
        // are wanted later.
        space->fileName = path;
        result = std::move(space);
        return S_OK;
    });
}

HRESULT ReadProfileBytes(const ZNTICCColorSpace& space, std::vector<std::uint8_t>& bytes) noexcept
{
    return Kw::Guard([&]() -> HRESULT {
        const std::uint32_t size = space.identity.ProfileSize();
        // Bytes in memory take precedence; the file is opened only for a space that has none.
        if (!space.memory.empty()) {
            bytes.assign(space.memory.begin(), space.memory.begin() + std::min<std::size_t>(size, space.memory.size()));
            return S_OK;
        }
        const File file(space.fileName);
        if (!file.IsOpen()) {
            ZNT_COLOR_ASSERT("Failed to create file.");
            return E_ACCESSDENIED;
        }
        // The file may have changed since it was loaded; one shorter than the size in the stored
        // header is refused.
        if (file.Size() < size)
            return E_FAIL;
        bytes.resize(size);
        return file.ReadAt(0, bytes.data(), size) ? S_OK : E_FAIL;
    });
}

HRESULT SaveColorSpaceToNewFile(const ZNTICCColorSpace& space, const std::u16string& path) noexcept
{
    std::vector<std::uint8_t> bytes;
    // The source is read in full before the new file is created, so a failure to read leaves no
    // empty file behind.
    RETURN_IF_FAILED(ReadProfileBytes(space, bytes));
    // O_EXCL makes the call fail when the path already exists, so an existing file is never
    // overwritten.
    const int file = ::open(ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) {
        ZNT_COLOR_ASSERT("Failed to create file.");
        return E_FAIL;
    }
    std::size_t done = 0;
    // write may accept only part of the data, so it continues from done until everything is out or
    // a call makes no progress.
    while (done < bytes.size()) {
        const ssize_t written = ::write(file, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    ::close(file);
    if (done != bytes.size()) {
        ZNT_COLOR_ASSERT("WriteFile failed.");
        return E_ACCESSDENIED;
    }
    return S_OK;
}

// Returns false for a model without a counterpart, such as YCbCr, and leaves type unset; callers
// must test the result before using it.
bool LCMSColorSpaceType2ZNTType(std::uint32_t signature, tovuZNTColorSpaceType& type) noexcept
{
    switch (signature) {
    case cmsSigRgbData:
        type = tovuZNTColorSpaceTypeRGB;
        return true;
    case cmsSigCmykData:
        type = tovuZNTColorSpaceTypeCMYK;
        return true;
    case cmsSigHsvData:
        type = tovuZNTColorSpaceTypeHSV;
        return true;
    case cmsSigHlsData:
        type = tovuZNTColorSpaceTypeHSL;
        return true;
    case cmsSigGrayData:
        type = tovuZNTColorSpaceTypeGray;
        return true;
    case cmsSigLabData:
        type = tovuZNTColorSpaceTypeLAB;
        return true;
    case cmsSigXYZData:
        type = tovuZNTColorSpaceTypeXYZ;
        return true;
    default:
        return false;
    }
}

tovuZNTColorSpaceDeviceClass LCMSProfileClass2ZNTDeviceClass(std::uint32_t profileClass) noexcept
{
    switch (profileClass) {
    case cmsSigInputClass:
        return tovuZNTColorSpaceDeviceClassInput;
    case cmsSigDisplayClass:
        return tovuZNTColorSpaceDeviceClassDisplay;
    case cmsSigOutputClass:
        return tovuZNTColorSpaceDeviceClassOutput;
    case cmsSigLinkClass:
        return tovuZNTColorSpaceDeviceClassLink;
    case cmsSigAbstractClass:
        return tovuZNTColorSpaceDeviceClassAbstract;
    case cmsSigColorSpaceClass:
        return tovuZNTColorSpaceDeviceClassColorSpace;
    case cmsSigNamedColorClass:
        return tovuZNTColorSpaceDeviceClassNamedColor;
    default:
        // An unknown class is reported but doesn't stop the load; the profile is treated as a
        // display profile.
        ZNT_COLOR_ASSERT("Unknown color profile class.");
        return tovuZNTColorSpaceDeviceClassDisplay;
    }
}

unsigned GetColorChannelCount(tovuZNTColorSpaceType type) noexcept
{
    switch (type) {
    case tovuZNTColorSpaceTypeCMYK:
        return 4;
    case tovuZNTColorSpaceTypeGray:
        return 1;
    // Spot has no fixed number of channels here, so callers must handle 0 before using it as a
    // size or a divisor.
    case tovuZNTColorSpaceTypeSpot:
        return 0;
    // Covers the three-channel models RGB, HSV, HSL, LAB and XYZ.
    default:
        return 3;
    }
}

// HSV and HSL are mapped to RGB, the model they are another notation of; the other types come back
// unchanged.
tovuZNTColorSpaceType NativeType(tovuZNTColorSpaceType type) noexcept
{
    return type == tovuZNTColorSpaceTypeHSV || type == tovuZNTColorSpaceTypeHSL ? tovuZNTColorSpaceTypeRGB : type;
}

} // namespace ZntColor
