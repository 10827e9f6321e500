// The two stream forms of a colour space: the module-base stream, which carries the
// whole profile or spot definition, and the descriptor, which names a space by its
// identity and finds it again among the spaces colour management knows.
#include "ColorManagement.h"
#include "ObjectStreams.h"

#include <ZNTFrame.h>
#include <ZNTPlatform/ComponentRuntime.h>

#include <cstring>

namespace ZntColor {
namespace {

// Kind bytes of the two forms, stored in streams. The sets are separate, so a descriptor cannot be
// read as a module-base stream or the reverse.
constexpr std::uint8_t kStreamSpot = 1, kStreamIcc = 2;
constexpr std::uint8_t kDescriptorIcc = 0x73, kDescriptorSpot = 0x22;
constexpr std::uint32_t kMinimumProfile = 132;

// Both tint colours must exist and be process colours that fit the alternative space.
HRESULT CheckTints(IZNTColor* low, IZNTColor* high, IZNTICCColorSpace* alternative)
{
    if (!low || !high || !alternative)
        return ZNT_E_INVALID_STREAM_DATA;
    tovuZNTColorSpaceType spaceType{}, lowType{}, highType{};
    RETURN_IF_FAILED(alternative->get_ColorSpaceType(&spaceType));
    RETURN_IF_FAILED(low->get_ColorSpaceType(&lowType));
    RETURN_IF_FAILED(high->get_ColorSpaceType(&highType));
    // Testing one tint for spot is enough, because the two types must also be equal.
    if (lowType == tovuZNTColorSpaceTypeSpot || lowType != highType || !TypesFit(spaceType, lowType))
        return ZNT_E_INVALID_STREAM_DATA;
    return S_OK;
}

// Collects the parts of a spot while they are read. If a step fails they are released with it, and
// no half-filled space has come into being.
struct SpotDefinition
{
    tovuCMYKEquivalent cmyk{};
    Kw::ComPtr<IZNTColor> low, high;
    Kw::ComPtr<IZNTICCColorSpace> alternative;
};

// The order, CMYK equivalent, low tint, high tint, alternative space, is the format, and
// ReadSpotDefinition must follow it. The flag chooses between a compact record and a full stream
// for the alternative. Nothing in the stream tells which was used, so reader and writer must pass
// the same value.
HRESULT WriteSpotDefinition(StreamWriter& writer, ZNTSpotColorSpace& spot, bool alternativeAsRecord, int nesting)
{
    RETURN_IF_FAILED(writer.WriteValue(spot.CMYKEquivalent()));
    RETURN_IF_FAILED(ZntColor::SaveObject(spot.TintMin(), writer.Stream(), true));
    RETURN_IF_FAILED(ZntColor::SaveObject(spot.TintMax(), writer.Stream(), true));
    ZNTICCColorSpace* alternative = spot.AlternativeSpace();
    if (alternativeAsRecord)
        return SaveColorSpace(writer.Stream(), alternative ? alternative->Interface() : nullptr, nesting + 1);
    if (!alternative)
        return E_FAIL;
    return SaveColorSpaceStream(alternative, writer.Stream(), nesting + 1);
}

HRESULT ReadSpotDefinition(StreamReader& reader, SpotDefinition& definition, bool alternativeAsRecord, int nesting)
{
    RETURN_IF_FAILED(reader.ReadValue(definition.cmyk));
    RETURN_IF_FAILED(ZntColor::LoadObject(reader.Stream(), IID_IZNTColor, definition.low.PutVoid()));
    RETURN_IF_FAILED(ZntColor::LoadObject(reader.Stream(), IID_IZNTColor, definition.high.PutVoid()));
    Kw::ComPtr<IZNTColorSpace> alternative;
    if (alternativeAsRecord)
        RETURN_IF_FAILED(LoadColorSpace(reader.Stream(), true, alternative.Put(), nesting + 1));
    else
        RETURN_IF_FAILED(LoadColorSpaceStream(reader.Stream(), alternative, nesting + 1));
    // A none record and a spot space both end up null here, so only an ICC space is accepted as
    // the alternative.
    definition.alternative = Kw::QueryAs<IZNTICCColorSpace>(alternative.Get());
    if (!definition.alternative) {
        ZNT_COLOR_ASSERT("LoadColorSpace failed.");
        return ZNT_E_INVALID_STREAM_DATA;
    }
    return CheckTints(definition.low.Get(), definition.high.Get(), definition.alternative.Get());
}

// Builds the space but does not register it; that is left to the caller. Adopt takes over the
// reference the new object starts with.
Kw::ComPtr<ZNTSpotColorSpace> MakeSpot(
    const std::u16string& name, const std::u16string& library, SpotDefinition& definition)
{
    auto spot = Kw::ComPtr<ZNTSpotColorSpace>::Adopt(new ZNTSpotColorSpace);
    spot->SetName(name);
    spot->SetLibraryName(library);
    spot->SetCMYKEquivalent(definition.cmyk);
    spot->SetTintColors(definition.low, definition.high);
    spot->SetAlternativeColorSpace(definition.alternative);
    return spot;
}

// A spot's definition goes once per string-collecting engine of the calling thread.
bool IsFirstCollection(const std::u16string& name)
{
    // Every failure answers false, which leaves the definition out of the descriptor. A reader
    // must then know the spot by name or fall back to a substitute.
    Kw::ComPtr<IZNTEngine> engine;
    if (FAILED(CoCreateInstance(CLSID_ZNTEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IZNTEngine, engine.PutVoid()))
        || !engine)
        return false;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (FAILED(engine->get_StringCollectionEnabled(&enabled)) || enabled == VARIANT_FALSE)
        return false;
    BSTR text = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    // Starts as true, so an engine that does not set it counts as having the string already.
    // Asking also collects the name, so a second question for the same spot would answer false.
    VARIANT_BOOL already = VARIANT_TRUE;
    const HRESULT hr = text ? engine->CollectString(text, &already) : E_OUTOFMEMORY;
    SysFreeString(text);
    return SUCCEEDED(hr) && already == VARIANT_FALSE;
}

} // namespace

// Writes what follows the spot tag; SaveColorSpace has already written the tag itself.
HRESULT SaveSpotRecordBody(IStream* stream, ZNTSpotColorSpace& spot, int nesting) noexcept
{
    StreamWriter writer(stream);
    RETURN_IF_FAILED(writer.WriteString(spot.Name()));
    RETURN_IF_FAILED(writer.WriteString(spot.LibraryName()));
    return Kw::Guard([&] { return WriteSpotDefinition(writer, spot, true, nesting); });
}

// Finds the spot of the record, or registers the definition it carries.
HRESULT LoadSpotRecordBody(IStream* stream, Kw::ComPtr<IZNTColorSpace>& result, int nesting) noexcept
{
    return Kw::Guard([&]() -> HRESULT {
        StreamReader reader(stream);
        std::u16string name, library;
        RETURN_IF_FAILED(reader.ReadString(name));
        RETURN_IF_FAILED(reader.ReadString(library));
        SpotDefinition definition;
        // Read in full even if the spot turns out to be known, because the stream must end up
        // behind the record. It also comes before the mutex is taken, so stream reading does not
        // hold up other threads.
        RETURN_IF_FAILED(ReadSpotDefinition(reader, definition, true, nesting));
        auto& management = ZNTColorManagement::Instance();
        // One lock covers search and registration, so two threads loading the same new spot cannot
        // both register it.
        const ColorLock lock(ColorMutex());
        // A spot already known wins, and the definition from the stream is dropped.
        if (ZNTSpotColorSpace* known = management.FindSpot(name, &library)) {
            result = Kw::ComPtr<IZNTColorSpace>(known->Interface());
            return S_OK;
        }
        // A spot is found again by its name, so one without a name is not registered.
        if (name.empty())
            return ZNT_E_INVALID_STREAM_DATA;
        auto spot = MakeSpot(name, library, definition);
        RETURN_IF_FAILED(management.RegisterSpot(spot.Get()));
        result = Kw::ComPtr<IZNTColorSpace>(spot->Interface());
        return S_OK;
    });
}

// Layout: a 16-bit version, a kind byte, then the profile, or the names and definition of a spot.
HRESULT SaveColorSpaceStream(ZNTColorSpace* space, IStream* stream, int nesting) noexcept
{
    if (!space || !stream)
        return E_POINTER;
    if (nesting > kMaxRecordNesting)
        return E_FAIL;
    return Kw::Guard([&]() -> HRESULT {
        StreamWriter writer(stream);
        RETURN_IF_FAILED(writer.WriteValue(std::int16_t{2}));
        if (space->GetKind() == ZNTColorSpace::Kind::ICC) {
            std::vector<std::uint8_t> bytes;
            RETURN_IF_FAILED(ReadProfileBytes(*static_cast<ZNTICCColorSpace*>(space), bytes));
            RETURN_IF_FAILED(writer.WriteValue(kStreamIcc));
            // No length is written in front. A profile begins with its own size as a big-endian
            // word, and LoadColorSpaceStream takes the length from there.
            return writer.Write(bytes.data(), bytes.size());
        }
        auto& spot = *static_cast<ZNTSpotColorSpace*>(space);
        RETURN_IF_FAILED(writer.WriteValue(kStreamSpot));
        RETURN_IF_FAILED(writer.WriteString(spot.Name()));
        RETURN_IF_FAILED(writer.WriteString(spot.LibraryName()));
        return WriteSpotDefinition(writer, spot, true, nesting);
    });
}

HRESULT LoadColorSpaceStream(IStream* stream, Kw::ComPtr<IZNTColorSpace>& result, int nesting) noexcept
{
    result.Reset();
    if (!stream)
        return E_POINTER;
    if (nesting > kMaxRecordNesting)
        return ZNT_E_INVALID_STREAM_DATA;
    return Kw::Guard([&]() -> HRESULT {
        StreamReader reader(stream);
        std::int16_t version = 0;
        std::uint8_t kind = 0;
        RETURN_IF_FAILED(reader.ReadValue(version));
        // Only newer versions are refused; older ones are read with the same layout.
        if (version > 2)
            return ZNT_E_UNSUPPORTED_VERSION;
        RETURN_IF_FAILED(reader.ReadValue(kind));
        if (kind == kStreamIcc) {
            std::uint8_t sizeBytes[4];
            RETURN_IF_FAILED(reader.Read(sizeBytes, 4));
            const std::uint32_t size = BigEndian32(sizeBytes);
            // Besides rejecting stubs, this minimum keeps size - 4 below from wrapping around.
            if (size < kMinimumProfile)
                return ZNT_E_INVALID_COLOR_PROFILE;
            std::uint64_t left = 0;
            RETURN_IF_FAILED(reader.Remaining(left));
            // The size includes the four bytes already read. Bytes 00 00 0C 48 mean 3144, so 3140
            // more must be left in the stream.
            if (size - 4 > left)
                return ZNT_E_INVALID_STREAM_DATA;
            std::vector<std::uint8_t> bytes(size);
            // The size word is part of the profile, so it is put back in front before the rest is
            // read behind it.
            std::memcpy(bytes.data(), sizeBytes, 4);
            RETURN_IF_FAILED(reader.Read(bytes.data() + 4, size - 4));
            Kw::ComPtr<ZNTICCColorSpace> space;
            RETURN_IF_FAILED(LoadColorSpaceFromBytes(std::move(bytes), space));
            result = Kw::ComPtr<IZNTColorSpace>(space->Interface());
            return S_OK;
        }
        if (kind == kStreamSpot) {
            std::u16string name, library;
            RETURN_IF_FAILED(reader.ReadString(name));
            RETURN_IF_FAILED(reader.ReadString(library));
            SpotDefinition definition;
            RETURN_IF_FAILED(ReadSpotDefinition(reader, definition, true, nesting));
            // Unlike LoadSpotRecordBody, this neither looks for a known spot nor registers the new
            // one: the caller gets a separate object.
            auto spot = MakeSpot(name, library, definition);
            result = Kw::ComPtr<IZNTColorSpace>(spot->Interface());
            return S_OK;
        }
        ZNT_COLOR_ASSERT("Invalid color space.");
        return E_NOTIMPL;
    });
}

// ---- descriptors ------------------------------------------------------------------------

HRESULT ZNTColorManagement::SaveColorSpaceDescriptorToStream(IZNTColorSpace* space, IStream* stream)
{
    // A null space and a space of another library both come out null here and give E_POINTER.
    ZNTColorSpace* object = ZNTColorSpace::FromInterface(space);
    if (!object || !stream)
        return E_POINTER;
    RETURN_IF_FAILED(CheckInitialized());
    return Kw::Guard([&]() -> HRESULT {
        // The engine is asked before the colour-management mutex is taken.
        const bool withDefinition = object->GetKind() == ZNTColorSpace::Kind::Spot && IsFirstCollection(object->Name());
        // Held to the end, so the names, tints and alternative written belong to one state of the
        // spot.
        const ColorLock lock(ColorMutex());
        StreamWriter writer(stream);
        RETURN_IF_FAILED(writer.WriteValue(std::uint16_t{3}));
        if (object->GetKind() == ZNTColorSpace::Kind::ICC) {
            // Only the identity is stored, not the profile. With a description of 100 bytes the
            // descriptor takes 2 + 1 + 128 + 4 + 100 + 12 = 247 bytes.
            const ZNTColorSpaceID& id = static_cast<ZNTICCColorSpace*>(object)->identity;
            RETURN_IF_FAILED(writer.WriteValue(kDescriptorIcc));
            RETURN_IF_FAILED(writer.Write(id.header.data(), id.header.size()));
            RETURN_IF_FAILED(writer.WriteValue(static_cast<std::uint32_t>(id.description.size())));
            RETURN_IF_FAILED(writer.Write(id.description.data(), id.description.size()));
            return writer.Write(id.calibration.data(), id.calibration.size());
        }
        auto& spot = *static_cast<ZNTSpotColorSpace*>(object);
        RETURN_IF_FAILED(writer.WriteValue(kDescriptorSpot));
        RETURN_IF_FAILED(writer.WriteString(spot.Name()));
        RETURN_IF_FAILED(writer.WriteString(spot.LibraryName()));
        // This byte tells the reader whether a definition follows; it exists from version 3 on.
        RETURN_IF_FAILED(writer.WriteValue(static_cast<std::uint8_t>(withDefinition ? 1 : 0)));
        if (!withDefinition)
            return S_OK;
        RETURN_IF_FAILED(writer.WriteValue(spot.CMYKEquivalent()));
        RETURN_IF_FAILED(ZntColor::SaveObject(spot.TintMin(), stream, true));
        RETURN_IF_FAILED(ZntColor::SaveObject(spot.TintMax(), stream, true));
        ZNTICCColorSpace* alternative = spot.AlternativeSpace();
        if (!alternative)
            return E_FAIL;
        // The alternative goes as a full module-base stream here, not as a record, and the loader
        // reads it back with LoadColorSpaceFromStream.
        return SaveColorSpaceStream(alternative, stream);
    });
}

// An ICC descriptor resolves to the known profile or the default of its type. A spot resolves in
// this order: the placeholder by its reserved name, a known spot, the definition carried along,
// and last the placeholder as a substitute. Without substitution an unknown space fails with
// ZNT_E_COLOR_SPACE_NOT_FOUND.
HRESULT ZNTColorManagement::LoadColorSpaceDescriptorFromStream(
    IStream* stream, VARIANT_BOOL substitute, IZNTColorSpace** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (!stream)
        return E_POINTER;
    RETURN_IF_FAILED(CheckInitialized());
    return Kw::Guard([&]() -> HRESULT {
        StreamReader reader(stream);
        std::int16_t version = 0;
        std::uint8_t kind = 0;
        RETURN_IF_FAILED(reader.ReadValue(version));
        if (version > 3)
            return ZNT_E_UNSUPPORTED_VERSION;
        RETURN_IF_FAILED(reader.ReadValue(kind));
        if (kind == kDescriptorIcc) {
            ZNTColorSpaceID id;
            std::uint32_t length = 0;
            RETURN_IF_FAILED(reader.Read(id.header.data(), id.header.size()));
            RETURN_IF_FAILED(reader.ReadValue(length));
            std::uint64_t left = 0;
            RETURN_IF_FAILED(reader.Remaining(left));
            // Added in 64 bits: a length of 0xFFFFFFFF plus 12 would wrap to 11 in 32 bits and
            // pass the test.
            if (std::uint64_t{length} + id.calibration.size() > left)
                return ZNT_E_INVALID_STREAM_DATA;
            id.description.resize(length);
            RETURN_IF_FAILED(reader.Read(id.description.data(), length));
            RETURN_IF_FAILED(reader.Read(id.calibration.data(), id.calibration.size()));
            // The lock must cover both the search and AddRef. The last release runs under the same
            // mutex, so the space found cannot be deleted before it is counted.
            const ColorLock lock(ColorMutex());
            if (ZNTICCColorSpace* known = FindColorSpace(id)) {
                *result = known->Interface();
                known->AddRef();
                return S_OK;
            }
            if (substitute == VARIANT_FALSE) {
                ZNT_COLOR_ASSERT("Cannot find color space.");
                return ZNT_E_COLOR_SPACE_NOT_FOUND;
            }
            tovuZNTColorSpaceType type;
            // Bytes 16 to 19 of an ICC header carry the signature of its colour space, so the type
            // is known even when the profile is not. A signature with no matching type is an error
            // despite substitution.
            if (!LCMSColorSpaceType2ZNTType(BigEndian32(id.header.data() + 16), type))
                return ZNT_E_INVALID_COLOR_SPACE;
            return QueryEmbeddedColorSpace(type, result);
        }
        std::u16string name, library;
        RETURN_IF_FAILED(reader.ReadString(name));
        RETURN_IF_FAILED(reader.ReadString(library));
        std::uint8_t hasDefinition = 0;
        // Descriptors up to version 2 lack this byte; the flag stays 0 and the spot must be found
        // by name.
        if (version > 2)
            RETURN_IF_FAILED(reader.ReadValue(hasDefinition));
        SpotDefinition definition;
        const bool defined = hasDefinition == 1;
        // The objects are loaded before the mutex is taken and even if the spot proves to be
        // known, so the stream always ends behind the descriptor.
        if (defined) {
            RETURN_IF_FAILED(reader.ReadValue(definition.cmyk));
            RETURN_IF_FAILED(ZntColor::LoadObject(stream, IID_IZNTColor, definition.low.PutVoid()));
            RETURN_IF_FAILED(ZntColor::LoadObject(stream, IID_IZNTColor, definition.high.PutVoid()));
            Kw::ComPtr<IZNTColorSpace> alternative;
            RETURN_IF_FAILED(LoadColorSpaceFromStream(stream, alternative.Put()));
            definition.alternative = Kw::QueryAs<IZNTICCColorSpace>(alternative.Get());
            RETURN_IF_FAILED(CheckTints(definition.low.Get(), definition.high.Get(), definition.alternative.Get()));
        }
        const ColorLock lock(ColorMutex());
        // Matched by name alone, whatever library name was stored, and before the search for known
        // spots.
        if (name == u"UNKNOWNCS" && m_placeholder) {
            *result = m_placeholder->Interface();
            m_placeholder->AddRef();
            return S_OK;
        }
        if (ZNTSpotColorSpace* known = FindSpot(name, &library)) {
            *result = known->Interface();
            known->AddRef();
            return S_OK;
        }
        if (defined && !name.empty()) {
            auto spot = MakeSpot(name, library, definition);
            // Registered before it is handed out, so a failure releases the new spot and the
            // result stays null. On success Detach passes the local reference to the caller.
            RETURN_IF_FAILED(RegisterSpot(spot.Get()));
            *result = spot.Detach()->Interface();
            return S_OK;
        }
        // The last resort, for a spot that is neither known nor defined in the stream.
        if (substitute != VARIANT_FALSE && m_placeholder) {
            *result = m_placeholder->Interface();
            m_placeholder->AddRef();
            return S_OK;
        }
        ZNT_COLOR_ASSERT("Spot color space can not be found.");
        return ZNT_E_COLOR_SPACE_NOT_FOUND;
    });
}

} // namespace ZntColor
