// The colour-space record inside colours and policies. It must read back as the very
// object that was saved, since colours compare their spaces by identity: a default
// space goes by its type, an ICC space by its profile bytes (loading them again finds
// the registered space), and a spot by its full definition.
#include "ColorManagement.h"
#include "ColorObjects.h"
#include "ObjectStreams.h"
#include "Policy.h"

namespace ZntColor {
namespace {

// The first byte of each record, stored in streams, so the numbers must not change. None and
// placeholder stand alone, default is followed by a type byte, profile by a 32-bit size and the
// bytes, and spot by its names and definition.
enum RecordTag : std::uint8_t
{
    kRecordNone = 0,
    kRecordDefault = 1,
    kRecordProfile = 2,
    kRecordSpot = 3,
    kRecordPlaceholder = 4,
};

// Records nest through the tint colours of spots; a stream cannot make it endless.
thread_local int t_recordDepth = 0;

// Counts the loads in progress on this thread. The destructor keeps the count right on every
// return and on exceptions.
struct DepthGuard
{
    DepthGuard() noexcept { ++t_recordDepth; }
    ~DepthGuard() { --t_recordDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// Compares the objects behind the interfaces, not the interface pointers. If the default cannot be
// obtained the answer is false, and the caller stores the profile in full.
bool IsDefaultSpace(IZNTColorSpace* space, tovuZNTColorSpaceType type)
{
    Kw::ComPtr<IZNTColorSpace> fallback;
    if (FAILED(ZNTColorManagement::Instance().QueryEmbeddedColorSpace(type, fallback.Put())))
        return false;
    return ZNTColorSpace::FromInterface(fallback.Get()) == ZNTColorSpace::FromInterface(space);
}

} // namespace

// Writes the class identifier and then the object's own data; a null object is GUID_NULL alone. An
// object that cannot be persisted is refused before anything is written.
HRESULT SaveObject(IUnknown* object, IStream* stream, bool clearDirty) noexcept
{
    StreamWriter writer(stream);
    if (!object)
        return writer.WriteValue(GUID_NULL);
    auto persist = Kw::QueryAs<IPersistStream>(object);
    if (!persist)
        return E_INVALIDARG;
    CLSID classId{};
    RETURN_IF_FAILED(persist->GetClassID(&classId));
    RETURN_IF_FAILED(writer.WriteValue(classId));
    return persist->Save(stream, clearDirty ? TRUE : FALSE);
}

HRESULT LoadObject(IStream* stream, REFIID riid, void** object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    StreamReader reader(stream);
    CLSID classId{};
    RETURN_IF_FAILED(reader.ReadValue(classId));
    // A stored null loads as success with a null pointer, so callers must test the pointer as well
    // as the result.
    if (classId == GUID_NULL)
        return S_OK;
    Kw::ComPtr<IPersistStream> persist;
    // A stream can name only the policy class or a class that CreateColorByClassId makes; the
    // component runtime is not asked.
    if (classId == CLSID_ZNTColorManagementPolicy) {
        Kw::ComPtr<IZNTColorManagementPolicy> policy;
        RETURN_IF_FAILED(CreatePolicy(policy.Put()));
        persist = Kw::QueryAs<IPersistStream>(policy.Get());
    } else {
        RETURN_IF_FAILED(CreateColorByClassId(classId, IID_IPersistStream, persist.PutVoid()));
    }
    if (!persist)
        return ZNT_E_INVALID_STREAM_DATA;
    RETURN_IF_FAILED(persist->Load(stream));
    return persist->QueryInterface(riid, object);
}

// Tries the shortest form first: the placeholder before a full spot, and the default of a type
// before profile bytes. A space that is not this library's own object is refused.
HRESULT SaveColorSpace(IStream* stream, IZNTColorSpace* space, int nesting) noexcept
{
    StreamWriter writer(stream);
    if (!space)
        return writer.WriteValue(std::uint8_t{kRecordNone});
    ZNTColorSpace* object = ZNTColorSpace::FromInterface(space);
    if (!object)
        return E_INVALIDARG;
    if (nesting > kMaxRecordNesting)
        return E_FAIL;
    return Kw::Guard([&]() -> HRESULT {
        const tovuZNTColorSpaceType type = object->Type();
        if (object->GetKind() == ZNTColorSpace::Kind::Spot) {
            auto& management = ZNTColorManagement::Instance();
            if (object == static_cast<ZNTColorSpace*>(management.Placeholder().Get()))
                return writer.WriteValue(std::uint8_t{kRecordPlaceholder});
            RETURN_IF_FAILED(writer.WriteValue(std::uint8_t{kRecordSpot}));
            return SaveSpotRecordBody(stream, *static_cast<ZNTSpotColorSpace*>(object), nesting);
        }
        if (IsDefaultSpace(space, type)) {
            RETURN_IF_FAILED(writer.WriteValue(std::uint8_t{kRecordDefault}));
            return writer.WriteValue(static_cast<std::uint8_t>(type));
        }
        // The bytes are fetched before the tag is written, so a profile that cannot be read leaves
        // no partial record. The mutex covers only the fetch, not the writes to the caller's
        // stream.
        std::vector<std::uint8_t> bytes;
        {
            const ColorLock lock(ColorMutex());
            RETURN_IF_FAILED(ReadProfileBytes(*static_cast<ZNTICCColorSpace*>(object), bytes));
        }
        RETURN_IF_FAILED(writer.WriteValue(std::uint8_t{kRecordProfile}));
        RETURN_IF_FAILED(writer.WriteValue(static_cast<std::uint32_t>(bytes.size())));
        return writer.Write(bytes.data(), bytes.size());
    });
}

HRESULT LoadColorSpace(IStream* stream, bool, IZNTColorSpace** space, int nesting) noexcept
{
    if (!space)
        return E_POINTER;
    *space = nullptr;
    const DepthGuard depth;
    // The nesting argument follows only the chain of alternative spaces, since LoadObject does not
    // pass it on; the thread's count also covers records inside tint colours. Along the chain both
    // grow: an outer spot started at nesting 0 gives 1 + 0 = 1 and its alternative 2 + 1 = 3,
    // which is why the limit is doubled.
    if (t_recordDepth + nesting > 2 * kMaxRecordNesting)
        return ZNT_E_INVALID_STREAM_DATA;
    return Kw::Guard([&]() -> HRESULT {
        auto& management = ZNTColorManagement::Instance();
        StreamReader reader(stream);
        std::uint8_t tag = 0;
        RETURN_IF_FAILED(reader.ReadValue(tag));
        switch (tag) {
        case kRecordNone:
            return S_OK;
        case kRecordDefault: {
            std::uint8_t type = 0;
            RETURN_IF_FAILED(reader.ReadValue(type));
            // The byte comes from the stream, so its range is checked before it becomes an
            // enumerator.
            if (type < tovuZNTColorSpaceTypeRGB || type > tovuZNTColorSpaceTypeXYZ)
                return ZNT_E_INVALID_STREAM_DATA;
            return management.QueryEmbeddedColorSpace(static_cast<tovuZNTColorSpaceType>(type), space);
        }
        case kRecordProfile: {
            std::uint32_t size = 0;
            RETURN_IF_FAILED(reader.ReadValue(size));
            std::uint64_t left = 0;
            RETURN_IF_FAILED(reader.Remaining(left));
            // Checked before the buffer is allocated: a stored size of 0xFFFFFFFF in a short
            // stream fails here instead of asking for 4 GiB.
            if (size > left)
                return ZNT_E_INVALID_STREAM_DATA;
            std::vector<std::uint8_t> bytes(size);
            RETURN_IF_FAILED(reader.Read(bytes.data(), size));
            Kw::ComPtr<IZNTICCColorSpace> icc;
            RETURN_IF_FAILED(management.LoadColorSpaceFromMemory(size, bytes.data(), icc.Put()));
            *space = icc.Detach();
            return S_OK;
        }
        case kRecordSpot: {
            // Loaded into a local first, so the caller's pointer stays null if the definition
            // fails.
            Kw::ComPtr<IZNTColorSpace> spot;
            RETURN_IF_FAILED(LoadSpotRecordBody(stream, spot, nesting));
            *space = spot.Detach();
            return S_OK;
        }
        case kRecordPlaceholder:
            return management.QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeSpot, space);
        default:
            return ZNT_E_INVALID_STREAM_DATA;
        }
    });
}

} // namespace ZntColor
