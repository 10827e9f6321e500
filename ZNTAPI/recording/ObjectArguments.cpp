// Object arguments: how each of the twelve shared object types is written into a
// recording and read back, through the caches of the file storage.
//
// An argument is a tag (kind and flags, then the type), then, as the kind and flags
// say: a u16 cache id, a u32 type code, nested arguments, the payload (sized or
// chunked) and, for objects that save through IZNTFileItem, their reference list.
// One table of traits per type says which of these the type carries; the writer and
// the reader below are written once for all of them.
#include "recording/ObjectArguments.h"

#include "recording/CommandStream.h"
#include "recording/FileStorage.h"

#include <KwCore/Strings.h>
#include <ZNTStreams.h>

#include <ZNTBrushes.h>

#include <limits>
#include <optional>
#include <type_traits>

namespace ZNT::Recording {

namespace {

// Everything below picks its branch on this value at compile time. Save and Load treat only
// FileItem specially and send all the others through IPersistStream, so a new form must be checked
// in Save, Load, WritePayload, WriteObjectNew and Read.
enum class PayloadForm
{
    FileItem, // IZNTFileItem::Save / Load, then the reference list
    Persist, // IPersistStream::Save / Load
    Font, // IPersistStream, then the font's variations
    Profile, // the bytes of an ICC profile
    // The u32 size 0 is still written, so the reader has a size to pass over in SkipBody.
    Empty, // size 0: the nested arguments say everything
    // Written through IPersistStream like Persist, but read back as raw bytes, which
    // OpenNestedRecording then opens.
    Recording, // the bytes of a nested recording
};

// What the arguments of one type carry. Flags: those a new object is written with
// (ZNTFObjectFlagSized is added when the size is known), those a reader requires.
template <ZNTFObjectType Type> struct Traits;

template <> struct Traits<ZNTFObjectTypeColor>
{
    using Interface = IZNTColor;
    static constexpr std::uint8_t kFlags = ZNTFObjectFlagTypeCode | ZNTFObjectFlagPayload;
    // The payload flag is left out here, so a colour without a payload is accepted; HasPayload
    // then makes LoadBody and SkipBody read nothing for it.
    static constexpr std::uint8_t kRequired = ZNTFObjectFlagTypeCode;
    static constexpr PayloadForm kPayload = PayloadForm::FileItem;
    static constexpr int kNested = 0;
};
template <> struct Traits<ZNTFObjectTypeBrush>
{
    using Interface = IZNTBrush;
    static constexpr std::uint8_t kFlags = ZNTFObjectFlagTypeCode | ZNTFObjectFlagNested;
    // Nested is not demanded here, yet a brush without it still fails: ReadNested then counts 0
    // nested arguments, which is below the 3 needed.
    static constexpr std::uint8_t kRequired = ZNTFObjectFlagTypeCode;
    static constexpr PayloadForm kPayload = PayloadForm::Persist;
    // Image, colour map and tint colour, in that order. The number must equal the count byte that
    // WriteNested writes.
    static constexpr int kNested = 3;
};
template <> struct Traits<ZNTFObjectTypeImage>
{
    using Interface = IZNTImage;
    // With no payload flag among a type's flags, HasPayload is true whatever the tag says: an
    // image argument is followed by its payload and its reference list.
    static constexpr std::uint8_t kFlags = 0;
    static constexpr std::uint8_t kRequired = 0;
    static constexpr PayloadForm kPayload = PayloadForm::FileItem;
    static constexpr int kNested = 0;
};
template <> struct Traits<ZNTFObjectTypeCompatibleImage>
{
    using Interface = IZNTCompatibleImage;
    static constexpr std::uint8_t kFlags = ZNTFObjectFlagNested | ZNTFObjectFlagSized;
    // Sized is required because the payload is the bare u32 size 0. Without the flag the reader
    // would look for chunks where none were written.
    static constexpr std::uint8_t kRequired = kFlags;
    static constexpr PayloadForm kPayload = PayloadForm::Empty;
    static constexpr int kNested = 3;
};
template <> struct Traits<ZNTFObjectTypeColorMap>
{
    using Interface = IZNTColorMap;
    static constexpr std::uint8_t kFlags = 0;
    static constexpr std::uint8_t kRequired = 0;
    static constexpr PayloadForm kPayload = PayloadForm::FileItem;
    static constexpr int kNested = 0;
};
template <> struct Traits<ZNTFObjectTypePath>
{
    using Interface = IZNTPath;
    static constexpr std::uint8_t kFlags = 0;
    static constexpr std::uint8_t kRequired = 0;
    static constexpr PayloadForm kPayload = PayloadForm::Persist;
    static constexpr int kNested = 0;
};
template <> struct Traits<ZNTFObjectTypeMultiPath>
{
    using Interface = IZNTMultiPath;
    static constexpr std::uint8_t kFlags = 0;
    static constexpr std::uint8_t kRequired = 0;
    static constexpr PayloadForm kPayload = PayloadForm::Persist;
    static constexpr int kNested = 0;
};
template <> struct Traits<ZNTFObjectTypeFormattedText>
{
    using Interface = IZNTFormattedText;
    static constexpr std::uint8_t kFlags = ZNTFObjectFlagPayload;
    // As with colours, the payload flag may be absent on reading, and then neither a payload nor a
    // reference list follows.
    static constexpr std::uint8_t kRequired = 0;
    static constexpr PayloadForm kPayload = PayloadForm::FileItem;
    static constexpr int kNested = 0;
};
template <> struct Traits<ZNTFObjectTypeFont>
{
    using Interface = IZNTFont;
    static constexpr std::uint8_t kFlags = 0;
    static constexpr std::uint8_t kRequired = 0;
    static constexpr PayloadForm kPayload = PayloadForm::Font;
    static constexpr int kNested = 0;
};
template <> struct Traits<ZNTFObjectTypeICCColorSpace>
{
    using Interface = IZNTICCColorSpace;
    static constexpr std::uint8_t kFlags = ZNTFObjectFlagSized;
    // The reader makes the object from the payload bytes through ReadSizedBytes, which begins with
    // the u32 size, so a chunked profile cannot be read and is refused by its flags.
    static constexpr std::uint8_t kRequired = kFlags;
    static constexpr PayloadForm kPayload = PayloadForm::Profile;
    static constexpr int kNested = 0;
};
template <> struct Traits<ZNTFObjectTypeSpotColorSpace>
{
    using Interface = IZNTSpotColorSpace;
    static constexpr std::uint8_t kFlags = ZNTFObjectFlagNested | ZNTFObjectFlagSized;
    static constexpr std::uint8_t kRequired = kFlags;
    static constexpr PayloadForm kPayload = PayloadForm::Empty;
    // Name, library name, alternative colour space, lowest tint, highest tint and CMYK equivalent.
    // The two names are string arguments, not objects, but they count among the 6.
    static constexpr int kNested = 6;
};
template <> struct Traits<ZNTFObjectTypeFile>
{
    using Interface = IZNTFile;
    // Sized from the start, so WriteObjectNew fails when the recording cannot tell its size
    // instead of falling back to chunks, which the reader would not accept for this type.
    static constexpr std::uint8_t kFlags = ZNTFObjectFlagSized;
    static constexpr std::uint8_t kRequired = kFlags;
    static constexpr PayloadForm kPayload = PayloadForm::Recording;
    static constexpr int kNested = 0;
};

// Compatible images, colour spaces and nested recordings never change once recorded.
constexpr bool IsFixed(ZNTFObjectType type) noexcept
{
    // The choice has to be the same on both sides: Write enters these objects with AddOrFindFixed
    // and has no update branch for them, and Read refuses an update that names one of these types.
    return type == ZNTFObjectTypeCompatibleImage || type == ZNTFObjectTypeICCColorSpace
        || type == ZNTFObjectTypeSpotColorSpace || type == ZNTFObjectTypeFile;
}

// Evicted objects of these types may take a new payload, when no one else holds them.
constexpr bool IsReusable(ZNTFObjectType type) noexcept
{
    // Brushes are not among them because a brush is built from its nested image, colour map and
    // tint; loading a new payload into an old brush would leave those three as they were.
    return type == ZNTFObjectTypeColor || type == ZNTFObjectTypeColorMap || type == ZNTFObjectTypePath
        || type == ZNTFObjectTypeMultiPath || type == ZNTFObjectTypeFormattedText || type == ZNTFObjectTypeFont;
}

// The objects an argument carries before its payload.
struct NestedObjects
{
    // Brushes and compatible images fill the first three, spot colour spaces the rest. After a
    // successful ReadNested the image of a brush is not null, since it is read with null refused;
    // the colour map and the colours may be null.
    Kw::ComPtr<IZNTImage> image;
    Kw::ComPtr<IZNTColorMap> colorMap;
    Kw::ComPtr<IZNTColor> color;
    Kw::String name, library;
    Kw::ComPtr<IZNTICCColorSpace> alternative;
    Kw::ComPtr<IZNTColor> tintMin, tintMax, cmykEquivalent;
};

// Restores a counter on every exit.
template <class T> class Restore
{
public:
    // Takes its copy at construction, so it has to stand before the first change of the counter,
    // as it does in Read ahead of the increment of the depth.
    explicit Restore(T& value) noexcept
        : m_Value(value)
        , m_Saved(value)
    { }
    ~Restore() { m_Value = m_Saved; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    // A reference, not a copy: the counter must outlive this object. Read uses it on members of
    // the storage, which outlive the call.
    T& m_Value;
    T m_Saved;
};

// Sizes travel as a u32, so 4294967295 bytes is the largest payload that can be announced; one
// byte more gives STG_E_MEDIUMFULL.
constexpr std::uint64_t kMaxPayload = std::numeric_limits<std::uint32_t>::max();

} // namespace

// The writer and reader of object arguments, with the storage's state.
class ObjectArguments
{
public:
    template <ZNTFObjectType Type> using Interface = typename Traits<Type>::Interface;

    // Dereferences the pointer without a check, so callers first make sure that the cache exists,
    // as Write and Read do. Types count from 1: the colour cache is element 0 of the tuple and the
    // cache of nested recordings (type 12) element 11.
    template <ZNTFObjectType Type> static auto& Cache(ZNTFileStorage& storage) noexcept
    {
        return *std::get<Type - 1>(storage.m_Caches);
    }

    // ---- writing ----------------------------------------------------------------

    template <ZNTFObjectType Type> static HRESULT Write(ZNTFileStorage& storage, Interface<Type>* object) noexcept
    {
        if (!storage.m_pWriter)
            return E_UNEXPECTED;
        RecordWriter& writer = *storage.m_pWriter;
        // A null object needs no cache and takes no entry: the null tag is the whole argument. It
        // is written even before the caches exist, as the check for them comes afterwards.
        if (!object) {
            writer.WriteTag(ZNTFTagNull);
            return writer.Status();
        }
        if (!std::get<Type - 1>(storage.m_Caches))
            return E_UNEXPECTED;
        // Checks that would refuse the object come before the cache enters it, or the
        // reader's cache, which never sees it, would fall out of step.
        if constexpr (Type == ZNTFObjectTypeBrush) {
            // Only brush type 0 can be recorded. It matches the type code 0 that TypeCode gives
            // for a brush, and Read refuses any other code.
            LONG brushType = -1;
            RETURN_IF_FAILED(object->get_BrushType(&brushType));
            if (brushType != 0)
                return E_UNEXPECTED;
            // Both interfaces are needed further down, one for the payload and one for the nested
            // image, colour map and tint. Asking here keeps the refusal ahead of the tag and the
            // cache entry, so the recording can go on without this brush.
            if (!Kw::QueryAs<IPersistStream>(object) || !Kw::QueryAs<IZNTRasterTextureBrushElements>(object))
                return E_NOTIMPL;
        }
        // A path that can still change is written whole each time, without touching the cache, so
        // it takes no id and evicts nothing.
        if (!Cacheable<Type>(object))
            return Latch(writer, WriteObjectNew<Type>(storage, object, false, kNoCacheId));
        ZNTFCacheState state = ZNTFCacheStateNull;
        std::uint16_t id = kNoCacheId;
        auto& cache = Cache<Type>(storage);
        const HRESULT hr = IsFixed(Type) ? cache.AddOrFindFixed(object, storage.m_nScope, &state, &id)
                                         : cache.AddOrFind(object, storage.m_nScope, &state, &id);
        RETURN_IF_FAILED(Latch(writer, hr));
        // The cache did not take the object in. State and id mean nothing then, and the object is
        // written in full as an uncached one.
        if (hr == S_FALSE)
            return Latch(writer, WriteObjectNew<Type>(storage, object, false, kNoCacheId));
        switch (state) {
        case ZNTFCacheStateNew:
            return Latch(writer, WriteObjectNew<Type>(storage, object, true, id));
        case ZNTFCacheStateReference:
            writer.WriteTag(ObjectTag(ZNTFObjectKindReference, Type));
            writer.Write(id);
            return writer.Status();
        case ZNTFCacheStateDirty:
            // Left out at compile time for fixed types, for which the reader accepts no update. A
            // dirty state for one of them would run on to the E_UNEXPECTED below and end the
            // recording.
            if constexpr (!IsFixed(Type))
                return Latch(writer, WriteObjectUpdate<Type>(storage, object, id));
            break;
        case ZNTFCacheStateNull:
            break;
        }
        return Latch(writer, E_UNEXPECTED);
    }

    // A written object that the cache took in must reach the stream, or the reader's
    // caches no longer match: every failure ends the recording.
    static HRESULT Latch(RecordWriter& writer, HRESULT hr) noexcept
    {
        writer.Latch(hr);
        // A step that succeeded still returns the writer's status, because an earlier write may
        // have failed without its caller looking. A caller therefore sees S_OK only while the
        // whole recording is intact.
        return FAILED(hr) ? hr : writer.Status();
    }

    // Tells whether an object may enter its cache. Paths qualify only when immutable and
    // multipaths only when all their paths are; a path that cannot answer the question counts as
    // changeable and is written in full.
    template <ZNTFObjectType Type> static bool Cacheable(Interface<Type>* object) noexcept
    {
        if constexpr (Type == ZNTFObjectTypePath) {
            VARIANT_BOOL immutable = VARIANT_FALSE;
            return SUCCEEDED(object->get_Immutable(&immutable)) && immutable != VARIANT_FALSE;
        } else if constexpr (Type == ZNTFObjectTypeMultiPath) {
            // Compared with S_OK and not tested with SUCCEEDED, because S_FALSE is a success code
            // too and would let a multipath with changeable paths into the cache.
            return object->AreAllPathsImmutable() == S_OK;
        } else {
            return true;
        }
    }

    // The size an object says it saves in, when it can.
    template <ZNTFObjectType Type> static std::optional<std::uint64_t> DeclaredSize(Interface<Type>* object) noexcept
    {
        auto persist = Kw::QueryAs<IPersistStream>(object);
        ULARGE_INTEGER size{};
        if (!persist || FAILED(persist->GetSizeMax(&size)))
            return std::nullopt;
        // A declared size of 0 is still a size: the optional then holds a value and the argument
        // is written sized. Only a missing IPersistStream or a failing GetSizeMax leads to chunks.
        return size.QuadPart;
    }

    // The object's own bytes, through the interface its type saves with.
    template <ZNTFObjectType Type> static HRESULT Save(Interface<Type>* object, IStream* stream) noexcept
    {
        constexpr PayloadForm form = Traits<Type>::kPayload;
        if constexpr (form == PayloadForm::FileItem) {
            auto item = Kw::QueryAs<IZNTFileItem>(object);
            return item ? item->Save(stream, TRUE) : E_NOINTERFACE;
        } else {
            auto persist = Kw::QueryAs<IPersistStream>(object);
            if (!persist)
                return E_NOINTERFACE;
            // TRUE is the fClearDirty argument of IPersistStream: once saved, the object's own
            // dirty flag is reset.
            RETURN_IF_FAILED(persist->Save(stream, TRUE));
            // The variations follow the font's bytes in the same stream without a mark between
            // them, so they belong to the same sized or chunked payload, and Load must read the
            // two parts in this order.
            if constexpr (form == PayloadForm::Font)
                return object->SaveVariations(stream);
            return S_OK;
        }
    }

    // A sized payload: saved into memory first, so that the size written is the true
    // one when the object said less, and padded with zeros when it said more.
    template <class SaveTo>
    static HRESULT WriteSized(RecordWriter& writer, std::uint64_t declared, SaveTo save) noexcept
    {
        std::vector<std::uint8_t> bytes;
        RETURN_IF_FAILED(CollectPayload(save, bytes));
        // Declared 100 and saved 80: the size written is 100, then 80 bytes and 20 zeros. Declared
        // 100 and saved 120, as a font may do with its variations: the size written is 120 and
        // nothing is padded.
        const std::uint64_t size = std::max<std::uint64_t>(declared, bytes.size());
        // Tested before the narrowing to 32 bits, which would otherwise announce a much smaller
        // payload than the one that follows. The tag is already in the stream by now, so the
        // failure ends the recording through Latch.
        if (size > kMaxPayload)
            return STG_E_MEDIUMFULL;
        writer.Write(static_cast<std::uint32_t>(size));
        writer.WriteBytes(bytes.data(), bytes.size());
        SeekPayloadEnd(writer, bytes.size(), size);
        return writer.Status();
    }

    // Pads a sized payload from written bytes to its announced size. Zeros are
    // written, not skipped over: the stream may be one that only grows.
    static void SeekPayloadEnd(RecordWriter& writer, std::uint64_t written, std::uint64_t size) noexcept
    {
        static constexpr std::uint8_t kZeros[4096] = {};
        // With 1000 bytes written of 10000 the loop writes 4096, 4096 and 808 zeros. When written
        // has reached or passed the size, left is 0; the comparison comes first because the
        // unsigned difference would wrap.
        for (std::uint64_t left = size > written ? size - written : 0; left;) {
            const auto now = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof kZeros));
            writer.WriteBytes(kZeros, now);
            left -= now;
        }
    }

    template <ZNTFObjectType Type>
    static HRESULT WriteChunked(ZNTFileStorage& storage, Interface<Type>* object) noexcept
    {
        // The storage has a single command stream for all its chunked payloads. That works because
        // payloads do not overlap: nested arguments are written before the payload begins, and the
        // reference list follows after EndChunks.
        RETURN_IF_FAILED(storage.Command());
        ZNTFCommand& command = *storage.m_ipCommand.Get();
        command.BeginChunks(*storage.m_pWriter);
        RETURN_IF_FAILED(Save<Type>(object, &command));
        // Ends the chunk sequence, which the reader needs in order to find where the payload
        // stops. When Save fails this is not reached, but then the failure is latched and the
        // recording ends.
        return command.EndChunks();
    }

    // The payload and, for file items, the reference list.
    template <ZNTFObjectType Type>
    static HRESULT WritePayload(ZNTFileStorage& storage, Interface<Type>* object, std::optional<std::uint64_t> declared,
        const std::vector<std::uint8_t>& profile) noexcept
    {
        RecordWriter& writer = *storage.m_pWriter;
        constexpr PayloadForm form = Traits<Type>::kPayload;
        if constexpr (form == PayloadForm::Empty) {
            writer.Write(std::uint32_t{0});
        } else if constexpr (form == PayloadForm::Profile) {
            writer.Write(static_cast<std::uint32_t>(profile.size()));
            writer.WriteBytes(profile.data(), profile.size());
        } else if (declared) {
            // The size here is only what the object declared; WriteSized saves into memory and
            // announces the larger of that and the real length.
            RETURN_IF_FAILED(
                WriteSized(writer, *declared, [&](IStream* stream) { return Save<Type>(object, stream); }));
        } else {
            RETURN_IF_FAILED(WriteChunked<Type>(storage, object));
        }
        // Stops before the reference list when the payload did not get through, so that the object
        // is not asked to write references behind a broken payload.
        RETURN_IF_FAILED(writer.Status());
        if constexpr (form == PayloadForm::FileItem) {
            auto item = Kw::QueryAs<IZNTFileItem>(object);
            // The object writes its references by calling back into this storage, so each can go
            // through its own cache like any other argument. The item needs no null check: Save
            // asked for the same interface and would have failed without it.
            RETURN_IF_FAILED(item->SaveReferences(&storage, writer.Stream()));
        }
        return writer.Status();
    }

    template <ZNTFObjectType Type> static HRESULT TypeCode(Interface<Type>* object, std::uint32_t& code) noexcept
    {
        // Only a colour has a code that differs from object to object, namely its colour space
        // type, from which the reader makes the right kind of colour. A brush carries the flag too
        // and writes 0.
        if constexpr (Type == ZNTFObjectTypeColor) {
            tovuZNTColorSpaceType type{};
            RETURN_IF_FAILED(object->get_ColorSpaceType(&type));
            code = static_cast<std::uint32_t>(type);
        } else {
            code = 0;
        }
        return S_OK;
    }

    // The profile bytes of an ICC colour space, from colour management.
    static HRESULT ProfileBytes(
        ZNTFileStorage& storage, IZNTICCColorSpace* space, std::vector<std::uint8_t>& bytes) noexcept
    {
        Kw::ComPtr<IZNTColorManagement> management;
        RETURN_IF_FAILED(storage.m_ipEngine->get_ColorManagement(management.Put()));
        ULONG size = 0;
        // The first call, with no buffer, only asks for the size; the second fills a buffer of
        // that size.
        RETURN_IF_FAILED(management->SaveColorSpaceToMemory(space, 0, nullptr, &size));
        // The function is noexcept, so an exception from resize would end the process; Guard turns
        // it into a failing HRESULT.
        RETURN_IF_FAILED(Kw::Guard([&] {
            bytes.resize(size);
            return S_OK;
        }));
        return management->SaveColorSpaceToMemory(space, size, bytes.data(), &size);
    }

    // Writes the count byte and then the nested arguments, in the very order in which ReadNested
    // reads them. Types without nested arguments write nothing here, not even a count, because
    // their tag lacks the nested flag.
    template <ZNTFObjectType Type> static HRESULT WriteNested(ZNTFileStorage& storage, Interface<Type>* object) noexcept
    {
        RecordWriter& writer = *storage.m_pWriter;
        if constexpr (Type == ZNTFObjectTypeBrush || Type == ZNTFObjectTypeCompatibleImage) {
            // A brush tells what it was made from through its own elements interface.
            using Elements
                = std::conditional_t<Type == ZNTFObjectTypeBrush, IZNTRasterTextureBrushElements, IZNTImageElements>;
            auto elements = Kw::QueryAs<Elements>(object);
            if (!elements)
                return E_NOINTERFACE;
            Kw::ComPtr<IZNTImage> image;
            Kw::ComPtr<IZNTColorMap> colorMap;
            Kw::ComPtr<IZNTColor> tint;
            RETURN_IF_FAILED(elements->get_Image(image.Put()));
            RETURN_IF_FAILED(elements->get_ColorMap(colorMap.Put()));
            RETURN_IF_FAILED(elements->get_TintColor(tint.Put()));
            writer.Write(std::uint8_t{3});
            // The nested objects go through the public write methods and so through their own
            // caches: an image shared by ten brushes can be written once and then referred to by
            // its id. A missing colour map or tint becomes a null tag, which ReadNested accepts
            // for those two.
            RETURN_IF_FAILED(storage.WriteImage(image.Get()));
            RETURN_IF_FAILED(storage.WriteColorMap(colorMap.Get()));
            return storage.WriteColor(tint.Get());
        } else if constexpr (Type == ZNTFObjectTypeSpotColorSpace) {
            Kw::BString name, library;
            Kw::ComPtr<IZNTICCColorSpace> alternative;
            Kw::ComPtr<IZNTColor> tintMin, tintMax;
            RETURN_IF_FAILED(object->get_Name(name.Put()));
            RETURN_IF_FAILED(object->get_LibraryName(library.Put()));
            RETURN_IF_FAILED(object->get_AlternativeColorSpace(alternative.Put()));
            RETURN_IF_FAILED(object->GetTintTransformParams(tintMin.Put(), tintMax.Put()));
            tovuCMYKEquivalent equivalent{};
            VARIANT_BOOL present = VARIANT_FALSE;
            Kw::ComPtr<IZNTCMYKColor> cmyk;
            RETURN_IF_FAILED(object->GetCMYKEquivalent(&equivalent, &present));
            // Without an equivalent cmyk stays null, and the sixth argument is a null tag; the
            // count remains 6 either way. With one, the bare values are wrapped in a colour
            // object, since nested arguments can carry colours but not such a structure.
            if (present != VARIANT_FALSE) {
                Kw::ComPtr<IZNTClassFactory> factory;
                RETURN_IF_FAILED(storage.m_ipEngine->get_ClassFactory(factory.Put()));
                RETURN_IF_FAILED(factory->CreateCMYKColor(cmyk.Put()));
                const Color_CMYKA16 value{
                    equivalent.cyan, equivalent.magenta, equivalent.yellow, equivalent.black, equivalent.alpha, 0, 0};
                RETURN_IF_FAILED(cmyk->put_CMYKA16(&value));
            }
            writer.Write(std::uint8_t{6});
            writer.WriteArgString(name.Get());
            writer.WriteArgString(library.Get());
            RETURN_IF_FAILED(storage.WriteICCColorSpace(alternative.Get()));
            RETURN_IF_FAILED(storage.WriteColor(tintMin.Get()));
            RETURN_IF_FAILED(storage.WriteColor(tintMax.Get()));
            return storage.WriteColor(cmyk.Get());
        } else {
            return S_OK;
        }
    }

    template <ZNTFObjectType Type>
    static HRESULT WriteObjectNew(
        ZNTFileStorage& storage, Interface<Type>* object, bool cached, std::uint16_t id) noexcept
    {
        RecordWriter& writer = *storage.m_pWriter;
        std::optional<std::uint64_t> declared;
        std::vector<std::uint8_t> profile;
        constexpr PayloadForm form = Traits<Type>::kPayload;
        if constexpr (form == PayloadForm::Profile) {
            // Fetched before the tag is written, because the size goes ahead of the bytes and an
            // engine that cannot deliver the profile is noticed before any of the argument is in
            // the stream.
            RETURN_IF_FAILED(ProfileBytes(storage, object, profile));
            if (profile.size() > kMaxPayload)
                return STG_E_MEDIUMFULL;
        } else if constexpr (form != PayloadForm::Empty) {
            declared = DeclaredSize<Type>(object);
            if constexpr (form == PayloadForm::Recording) {
                if (!declared)
                    return E_UNEXPECTED;
            }
        }
        std::uint32_t typeCode = 0;
        RETURN_IF_FAILED(TypeCode<Type>(object, typeCode));
        // Sized tells the reader which form the payload has. A colour that knows its size gets
        // type code, payload and sized; one that does not gets type code and payload only, and its
        // bytes follow in chunks.
        const auto flags = static_cast<std::uint8_t>(Traits<Type>::kFlags | (declared ? ZNTFObjectFlagSized : 0));
        const std::uint8_t kind = cached ? ZNTFObjectKindCached : ZNTFObjectKindUncached;
        writer.WriteTag(ObjectTag(static_cast<std::uint8_t>(flags | kind), Type));
        // The id of a new object is in the stream only in output mode. Otherwise the reader passes
        // kNoCacheId to its cache, so writer and reader must agree on the mode, which
        // ReadObjectCaches takes from the sign of the cache sizes.
        if (cached && storage.m_bOutputMode)
            writer.Write(id);
        if (flags & ZNTFObjectFlagTypeCode)
            writer.Write(typeCode);
        // The order of tag, id, type code, nested arguments, payload and references is the format
        // itself: Read takes them in the same sequence, and there are no marks to recover by if
        // one moves.
        RETURN_IF_FAILED(WriteNested<Type>(storage, object));
        return WritePayload<Type>(storage, object, declared, profile);
    }

    template <ZNTFObjectType Type>
    static HRESULT WriteObjectUpdate(ZNTFileStorage& storage, Interface<Type>* object, std::uint16_t id) noexcept
    {
        RecordWriter& writer = *storage.m_pWriter;
        const std::optional<std::uint64_t> declared = DeclaredSize<Type>(object);
        // An update drops the type code and nested flags, which Read refuses in an update. For a
        // brush this leaves only the payload: its image, colour map and tint are not written
        // again.
        constexpr std::uint8_t kKept = Traits<Type>::kFlags & ZNTFObjectFlagPayload;
        const auto flags = static_cast<std::uint8_t>(kKept | (declared ? ZNTFObjectFlagSized : 0));
        writer.WriteTag(ObjectTag(static_cast<std::uint8_t>(flags | ZNTFObjectKindUpdate), Type));
        // Unlike for a new object, the id is written in every mode, since it is the only thing
        // that says which cached object the payload belongs to.
        writer.Write(id);
        // The empty profile is never used: ICC colour spaces are fixed, so they do not get an
        // update.
        return WritePayload<Type>(storage, object, declared, {});
    }

    // ---- reading ----------------------------------------------------------------

    template <ZNTFObjectType Type>
    static HRESULT Read(
        ZNTFileStorage& storage, bool allowNull, Interface<Type>** object, double containerVersion = -1) noexcept
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!storage.m_pReader)
            return E_UNEXPECTED;
        // Reference lists nest inside reference lists: each keeps its own count.
        const Restore<std::uint32_t> references(storage.m_nReferencesLeft);
        const Restore<int> depth(storage.m_nDepth);
        // The depth counts this object as well. An object read inside another one, in a recording
        // that itself lies inside 2 others, compares 2 + 2 = 4 with the limit. The test comes
        // before any byte is read, so a stream of endless nesting ends in an error and not in a
        // full call stack.
        if (++storage.m_nDepth + storage.m_nNesting > kMaxDepth)
            return E_UNEXPECTED;
        if (!std::get<Type - 1>(storage.m_Caches))
            return E_UNEXPECTED;
        RecordReader& reader = *storage.m_pReader;
        ZNTFArgTag tag;
        RETURN_IF_FAILED(reader.ReadTag(tag));
        // The null tag has no body, so the stream already stands behind the argument. When null is
        // allowed the result is S_OK with a null object, and callers have to test the pointer, not
        // only the HRESULT.
        if (tag == ZNTFTagNull)
            return allowNull ? S_OK : E_UNEXPECTED;
        const std::uint8_t kind = tag.first & kObjectKindMask;
        const std::uint8_t flags = tag.first & ~kObjectKindMask;
        // The second byte alone does not decide: in a scalar or array tag it could equal the
        // number of this type without naming an object. The whole argument is passed over so that
        // the next read starts at a tag.
        if (tag.second != Type || tag.first == ZNTFArgClassScalar || tag.first == ZNTFArgClassArray) {
            RETURN_IF_FAILED(reader.SkipArgument(tag));
            return E_UNEXPECTED;
        }
        auto& cache = Cache<Type>(storage);
        Kw::ComPtr<Interface<Type>> read;
        switch (kind) {
        case ZNTFObjectKindReference: {
            std::uint16_t id = 0;
            RETURN_IF_FAILED(reader.Read(id));
            // The cached object itself is the result, with nothing loaded; an id the cache refuses
            // is returned as its failure.
            RETURN_IF_FAILED(cache.Lookup(id, read.Put(), storage.m_nScope, false));
            *object = read.Detach();
            return S_OK;
        }
        case ZNTFObjectKindUpdate: {
            if (IsFixed(Type) || (flags & (ZNTFObjectFlagTypeCode | ZNTFObjectFlagNested))) {
                RETURN_IF_FAILED(reader.SkipArgument(tag));
                return E_UNEXPECTED;
            }
            std::uint16_t id = 0;
            RETURN_IF_FAILED(reader.Read(id));
            // The payload and the reference list still follow in the stream, so they are passed
            // over even though there is nothing to load them into. The lookup's failure is
            // returned, not the outcome of the skip.
            if (const HRESULT hr = cache.Lookup(id, read.Put(), storage.m_nScope, true); FAILED(hr)) {
                SkipBody<Type>(storage, flags);
                return hr;
            }
            RETURN_IF_FAILED(LoadBody<Type>(storage, flags, read.Get(), true, containerVersion));
            *object = read.Detach();
            return S_OK;
        }
        case ZNTFObjectKindCached:
        case ZNTFObjectKindUncached:
            break;
        default:
            RETURN_IF_FAILED(reader.SkipArgument(tag));
            return E_UNEXPECTED;
        }
        constexpr std::uint8_t kAllowed = Traits<Type>::kFlags | ZNTFObjectFlagSized;
        // For example, a colour with the nested flag is refused as not allowed, and an ICC colour
        // space without sized as lacking a required flag. Sized is allowed for every type, as the
        // writer adds it whenever the size is known.
        if ((flags & ~kAllowed) || (flags & Traits<Type>::kRequired) != Traits<Type>::kRequired) {
            RETURN_IF_FAILED(reader.SkipArgument(tag));
            return E_UNEXPECTED;
        }
        const bool cached = kind == ZNTFObjectKindCached;
        std::uint16_t id = kNoCacheId;
        if (cached && storage.m_bOutputMode)
            RETURN_IF_FAILED(reader.Read(id));
        std::uint32_t typeCode = 0;
        if (flags & ZNTFObjectFlagTypeCode)
            RETURN_IF_FAILED(reader.Read(typeCode));
        NestedObjects nested;
        // Comes before the cache is asked, both because the nested arguments stand before the
        // payload and because a new brush, compatible image or spot colour space is built from
        // them.
        RETURN_IF_FAILED(ReadNested<Type>(storage, flags, nested));
        if constexpr (Type == ZNTFObjectTypeBrush) {
            // Judged only now although the code was read earlier: SkipBody starts at the payload,
            // so the nested arguments have to be behind us first.
            if (typeCode != 0) {
                SkipBody<Type>(storage, flags);
                return E_UNEXPECTED;
            }
        }

        // Stays true for an uncached object. The cache may clear it for one that needs no loading;
        // LoadBody then passes over the payload but still reads the references.
        bool load = true;
        std::vector<std::uint8_t> bytes;
        // Keeps the payload from being consumed twice: once its bytes have been read for making
        // the object, neither the failure path nor the normal end may skip it again.
        bool bytesRead = false;
        // Profiles and nested recordings are made from their payload.
        auto readBytes = [&]() -> HRESULT {
            RETURN_IF_FAILED(ReadSizedBytes(reader, bytes));
            bytesRead = true;
            return S_OK;
        };
        // Called by the cache only if it needs a new object, so a profile or nested recording that
        // is already there is not read and built again.
        auto make = [&](Kw::ComPtr<Interface<Type>>& made) -> HRESULT {
            return AcquireObject<Type>(storage, typeCode, nested, readBytes, bytes, made);
        };
        auto reusable = [&](Interface<Type>* candidate) {
            if constexpr (!IsReusable(Type)) {
                return false;
            } else {
                if (!IsUnshared(candidate))
                    return false;
                // An evicted colour can take the new payload only if it has the colour space type
                // the argument names. An evicted RGB colour therefore does not serve for a spot
                // colour; a new one is made.
                if constexpr (Type == ZNTFObjectTypeColor) {
                    tovuZNTColorSpaceType type{};
                    return SUCCEEDED(candidate->get_ColorSpaceType(&type))
                        && static_cast<std::uint32_t>(type) == typeCode;
                }
                return true;
            }
        };
        HRESULT hr = cached ? cache.Acquire(id, storage.m_nScope, !IsFixed(Type), reusable, make, read, &load)
                            : AcquireUncached<Type>(storage, make, read);
        if (FAILED(hr)) {
            // The object could not be had, but its payload may still lie ahead; skipping it leaves
            // the stream at the next argument. The original failure is what the caller gets.
            if (!bytesRead)
                SkipBody<Type>(storage, flags);
            return hr;
        }
        constexpr PayloadForm form = Traits<Type>::kPayload;
        if constexpr (form == PayloadForm::Profile || form == PayloadForm::Recording) {
            // The bytes are unread when the cache supplied an object without calling make; the
            // payload is then passed over unopened.
            if (!bytesRead)
                RETURN_IF_FAILED(SkipBody<Type>(storage, flags));
        } else if constexpr (form == PayloadForm::Empty) {
            RETURN_IF_FAILED(SkipBody<Type>(storage, flags));
        } else {
            if constexpr (Type == ZNTFObjectTypeFont) {
                // Streams of version 1.0 are read by the font in its compatibility mode. The mode
                // has to be set before LoadBody, since it governs how the font reads its payload.
                const bool legacy = storage.m_Version.major == 1 && storage.m_Version.minor == 0;
                RETURN_IF_FAILED(read->SetStreamCompatibility(legacy ? VARIANT_TRUE : VARIANT_FALSE, containerVersion));
            }
            RETURN_IF_FAILED(LoadBody<Type>(storage, flags, read.Get(), load, containerVersion));
        }
        *object = read.Detach();
        return S_OK;
    }

    template <ZNTFObjectType Type, class Make>
    static HRESULT AcquireUncached(ZNTFileStorage& storage, Make& make, Kw::ComPtr<Interface<Type>>& made) noexcept
    {
        if constexpr (Type == ZNTFObjectTypePath) {
            Kw::ComPtr<IZNTPath>& played = storage.m_ipPlayedPath;
            // Reused only while the storage holds the sole reference. If a caller kept the last
            // path, loading the next one into it would change that caller's path, so a new path is
            // made and remembered in its place.
            if (played && IsUnshared(played.Get())) {
                made = played;
                return S_OK;
            }
            RETURN_IF_FAILED(make(made));
            played = made;
            return S_OK;
        } else {
            return make(made);
        }
    }

    // Without a payload flag, colours and formatted texts carry neither a payload nor
    // a reference list.
    template <ZNTFObjectType Type> static bool HasPayload(std::uint8_t flags) noexcept
    {
        // Types that do not list the payload flag always have a payload, so for them the flags are
        // not asked.
        if constexpr (Traits<Type>::kFlags & ZNTFObjectFlagPayload)
            return flags & ZNTFObjectFlagPayload;
        return true;
    }

    // Passes over the payload and the reference list, keeping the stream aligned for
    // the caller's clean-up.
    template <ZNTFObjectType Type> static HRESULT SkipBody(ZNTFileStorage& storage, std::uint8_t flags) noexcept
    {
        if (!HasPayload<Type>(flags))
            return S_OK;
        RETURN_IF_FAILED(SkipPayload(storage, flags));
        if constexpr (Traits<Type>::kPayload == PayloadForm::FileItem)
            return storage.m_pReader->SkipReferenceList();
        return S_OK;
    }

    static HRESULT SkipPayload(ZNTFileStorage& storage, std::uint8_t flags) noexcept
    {
        RecordReader& reader = *storage.m_pReader;
        // A sized payload of 100 bytes takes 104 in the stream: the u32 size, then the bytes. A
        // chunked one has no total, so the command stream walks it chunk by chunk to its end.
        if (flags & ZNTFObjectFlagSized) {
            std::uint32_t size = 0;
            RETURN_IF_FAILED(reader.Read(size));
            return reader.Skip(size);
        }
        RETURN_IF_FAILED(storage.Command());
        ZNTFCommand& command = *storage.m_ipCommand.Get();
        command.BeginChunks(reader);
        return command.SkipChunks();
    }

    static HRESULT ReadSizedBytes(RecordReader& reader, std::vector<std::uint8_t>& bytes) noexcept
    {
        std::uint32_t size = 0;
        RETURN_IF_FAILED(reader.Read(size));
        // Compared with what is left before anything is allocated: a damaged size of 4000000000
        // with 200 bytes remaining fails here and does not ask for 4 GB of memory.
        if (size > reader.BytesLeft())
            return ZNT_E_INVALID_STREAM_DATA;
        return Kw::Guard([&]() -> HRESULT {
            // Read into a local vector and moved out only when complete, so a failed read leaves
            // the caller's bytes as they were.
            std::vector<std::uint8_t> read(size);
            RETURN_IF_FAILED(reader.ReadBytes(read.data(), read.size()));
            bytes = std::move(read);
            return S_OK;
        });
    }

    // The counterpart of Save: the same interface per type, and for fonts the variations directly
    // behind the font's own bytes.
    template <ZNTFObjectType Type> static HRESULT Load(Interface<Type>* object, IStream* stream) noexcept
    {
        constexpr PayloadForm form = Traits<Type>::kPayload;
        if constexpr (form == PayloadForm::FileItem) {
            auto item = Kw::QueryAs<IZNTFileItem>(object);
            return item ? item->Load(stream) : E_NOINTERFACE;
        } else {
            auto persist = Kw::QueryAs<IPersistStream>(object);
            if (!persist)
                return E_NOINTERFACE;
            RETURN_IF_FAILED(persist->Load(stream));
            if constexpr (form == PayloadForm::Font)
                return object->LoadVariations(stream);
            return S_OK;
        }
    }

    // The payload (loaded into object when load is set) and the reference list, which
    // is always read: it moves the cursors of the caches it names.
    template <ZNTFObjectType Type>
    static HRESULT LoadBody(ZNTFileStorage& storage, std::uint8_t flags, Interface<Type>* object, bool load,
        double containerVersion) noexcept
    {
        if (!HasPayload<Type>(flags))
            return S_OK;
        RecordReader& reader = *storage.m_pReader;
        HRESULT hr = S_OK;
        if (flags & ZNTFObjectFlagSized) {
            if (load) {
                std::uint32_t size = 0;
                Kw::ComPtr<IStream> stream;
                RETURN_IF_FAILED(reader.Read(size));
                // The object gets a stream over its own payload only, so it cannot run into the
                // next argument. The code below relies on the reader having moved over all size
                // bytes, padding included, however few the object used.
                RETURN_IF_FAILED(reader.ReadView(size, stream.Put()));
                hr = Load<Type>(object, stream.Get());
            } else {
                RETURN_IF_FAILED(SkipPayload(storage, flags));
            }
        } else {
            RETURN_IF_FAILED(storage.Command());
            ZNTFCommand& command = *storage.m_ipCommand.Get();
            command.BeginChunks(reader);
            if (load)
                hr = Load<Type>(object, &command);
            // Needed after a load as well: an object may stop before the last chunk, and the
            // reference list begins only after the end of the sequence. A failure here outranks
            // that of the load, since the position in the stream is then lost.
            RETURN_IF_FAILED(command.SkipChunks());
        }
        (void)containerVersion;
        if constexpr (Traits<Type>::kPayload == PayloadForm::FileItem) {
            if (FAILED(hr)) {
                // Keeps the stream aligned after a failed load; the result is not looked at
                // because the load's failure is the one to report.
                reader.SkipReferenceList();
                return hr;
            }
            auto item = Kw::QueryAs<IZNTFileItem>(object);
            return item->LoadReferences(&storage, reader.RawStream());
        }
        return hr;
    }

    // Passes over count whole nested arguments. Unlike the rest of a damaged
    // argument, a failure here is reported: the stream is no longer aligned.
    static HRESULT SkipNested(RecordReader& reader, std::uint32_t count) noexcept
    {
        return reader.SkipArguments(count);
    }

    // The nested arguments the type needs; those beyond are passed over. When fewer
    // are present, the rest of the argument is passed over.
    template <ZNTFObjectType Type>
    static HRESULT ReadNested(ZNTFileStorage& storage, std::uint8_t flags, NestedObjects& nested) noexcept
    {
        RecordReader& reader = *storage.m_pReader;
        // Stays 0 when the nested flag is absent, so a type that needs nested arguments ends in
        // the branch for too few.
        std::uint8_t count = 0;
        if (flags & ZNTFObjectFlagNested)
            RETURN_IF_FAILED(reader.Read(count));
        constexpr int needed = Traits<Type>::kNested;
        if (count < needed) {
            RETURN_IF_FAILED(SkipNested(reader, count));
            // Passing over the payload alone is enough here: only brushes, compatible images and
            // spot colour spaces need nested arguments, and none of them has a reference list.
            SkipPayload(storage, flags);
            return E_UNEXPECTED;
        }
        HRESULT hr = S_OK;
        if constexpr (Type == ZNTFObjectTypeBrush || Type == ZNTFObjectTypeCompatibleImage) {
            // Read is called directly, not through ReadImage and its like, because those count
            // down the references left, and nested arguments are not entries of a reference list.
            // The image may not be null, as AcquireBrush calls a method on it.
            hr = Read<ZNTFObjectTypeImage>(storage, false, nested.image.Put());
            if (SUCCEEDED(hr))
                hr = Read<ZNTFObjectTypeColorMap>(storage, true, nested.colorMap.Put());
            if (SUCCEEDED(hr))
                hr = Read<ZNTFObjectTypeColor>(storage, true, nested.color.Put());
        } else if constexpr (Type == ZNTFObjectTypeSpotColorSpace) {
            std::u16string name, library;
            hr = reader.ReadArgString(name);
            if (SUCCEEDED(hr))
                hr = reader.ReadArgString(library);
            nested.name = std::move(name);
            nested.library = std::move(library);
            if (SUCCEEDED(hr))
                hr = Read<ZNTFObjectTypeICCColorSpace>(storage, true, nested.alternative.Put());
            // The order repeats that of WriteNested. All three are colours, so a swap would go
            // unnoticed by the type check and only show as wrong tints.
            for (auto* color : {&nested.tintMin, &nested.tintMax, &nested.cmykEquivalent})
                if (SUCCEEDED(hr))
                    hr = Read<ZNTFObjectTypeColor>(storage, true, color->Put());
        }
        // A failed nested object fails the record, and the playback stops there.
        RETURN_IF_FAILED(hr);
        // A brush argument with 5 nested arguments has its first 3 read and 2 passed over, which
        // lets a stream carry more than this reader knows.
        RETURN_IF_FAILED(SkipNested(reader, count - static_cast<std::uint8_t>(needed)));
        return S_OK;
    }

    // A new object of the type: made from its type code, its nested objects or its
    // payload bytes (read on demand by readBytes).
    template <ZNTFObjectType Type, class ReadBytes>
    static HRESULT AcquireObject(ZNTFileStorage& storage, std::uint32_t typeCode, NestedObjects& nested,
        ReadBytes& readBytes, std::vector<std::uint8_t>& bytes, Kw::ComPtr<Interface<Type>>& made) noexcept
    {
        Kw::ComPtr<IZNTClassFactory> factory;
        RETURN_IF_FAILED(storage.m_ipEngine->get_ClassFactory(factory.Put()));
        if constexpr (Type == ZNTFObjectTypeColor) {
            return AcquireColor(*factory.Get(), typeCode, made);
        } else if constexpr (Type == ZNTFObjectTypeBrush) {
            return AcquireBrush(nested, made);
        } else if constexpr (Type == ZNTFObjectTypeImage) {
            return AcquireImage(*factory.Get(), made);
        } else if constexpr (Type == ZNTFObjectTypeCompatibleImage) {
            return AcquireCompatibleImage(storage, nested, made);
        } else if constexpr (Type == ZNTFObjectTypeColorMap) {
            return AcquireColorMap(*factory.Get(), made);
        } else if constexpr (Type == ZNTFObjectTypePath) {
            return AcquirePath(*storage.m_ipEngine.Get(), made);
        } else if constexpr (Type == ZNTFObjectTypeMultiPath) {
            return AcquireMultiPath(*storage.m_ipEngine.Get(), made);
        } else if constexpr (Type == ZNTFObjectTypeFormattedText) {
            return AcquireFormattedText(*factory.Get(), made);
        } else if constexpr (Type == ZNTFObjectTypeFont) {
            return AcquireFont(*factory.Get(), made);
        } else if constexpr (Type == ZNTFObjectTypeICCColorSpace) {
            RETURN_IF_FAILED(readBytes());
            return AcquireICCColorSpace(storage, bytes, made);
        } else if constexpr (Type == ZNTFObjectTypeSpotColorSpace) {
            return AcquireSpotColorSpace(storage, nested, made);
        } else {
            RETURN_IF_FAILED(readBytes());
            return AcquireFile(storage, bytes, made);
        }
    }

    static HRESULT AcquireColor(IZNTClassFactory& factory, std::uint32_t typeCode, Kw::ComPtr<IZNTColor>& made) noexcept
    {
        // The code comes from the stream, so its range is tested before the cast to the
        // enumeration.
        if (typeCode < tovuZNTColorSpaceTypeRGB || typeCode > tovuZNTColorSpaceTypeSpot)
            return E_UNEXPECTED;
        return factory.CreateColor(static_cast<tovuZNTColorSpaceType>(typeCode), made.Put());
    }

    // Images, colour maps, texts and fonts are new library objects; paths and
    // multipaths come from the engine, whose pools hold them.
    static HRESULT AcquireImage(IZNTClassFactory& factory, Kw::ComPtr<IZNTImage>& made) noexcept
    {
        return factory.CreateImage(made.Put());
    }
    static HRESULT AcquireColorMap(IZNTClassFactory& factory, Kw::ComPtr<IZNTColorMap>& made) noexcept
    {
        return factory.CreateColorMap(made.Put());
    }
    static HRESULT AcquireFormattedText(IZNTClassFactory& factory, Kw::ComPtr<IZNTFormattedText>& made) noexcept
    {
        return factory.CreateFormattedText(made.Put());
    }
    static HRESULT AcquireFont(IZNTClassFactory& factory, Kw::ComPtr<IZNTFont>& made) noexcept
    {
        return factory.CreateFont(made.Put());
    }
    static HRESULT AcquirePath(IZNTEngine& engine, Kw::ComPtr<IZNTPath>& made) noexcept
    {
        return engine.CreatePath(made.Put());
    }
    static HRESULT AcquireMultiPath(IZNTEngine& engine, Kw::ComPtr<IZNTMultiPath>& made) noexcept
    {
        return engine.CreateMultiPath(made.Put());
    }

    static HRESULT AcquireBrush(NestedObjects& nested, Kw::ComPtr<IZNTBrush>& made) noexcept
    {
        Kw::ComPtr<IZNTTextureBrush> brush;
        // The image is dereferenced unchecked, on the strength of ReadNested having refused a null
        // one. The brush's remaining state comes afterwards, when LoadBody loads the payload into
        // it.
        RETURN_IF_FAILED(nested.image->CreateTextureBrush(nested.colorMap.Get(), nested.color.Get(), brush.Put()));
        made = Kw::ComPtr<IZNTBrush>(brush.Get());
        return S_OK;
    }

    static HRESULT AcquireCompatibleImage(
        ZNTFileStorage& storage, NestedObjects& nested, Kw::ComPtr<IZNTCompatibleImage>& made) noexcept
    {
        // A compatible image belongs to the canvas that is being played to, so it cannot be made
        // while no target is bound, as when a Reading was given a null target.
        if (!storage.m_pTarget)
            return E_UNEXPECTED;
        const HRESULT hr = storage.m_pTarget->CreateCompatibleImage(
            nested.image.Get(), nested.colorMap.Get(), nested.color.Get(), VARIANT_FALSE, made.Put());
        // Every failure of the canvas, and a success that delivers no image, is reported as
        // E_OUTOFMEMORY; the canvas's own code is not passed on.
        return FAILED(hr) || !made ? E_OUTOFMEMORY : S_OK;
    }

    static HRESULT AcquireICCColorSpace(
        ZNTFileStorage& storage, std::vector<std::uint8_t>& bytes, Kw::ComPtr<IZNTICCColorSpace>& made) noexcept
    {
        Kw::ComPtr<IZNTColorManagement> management;
        RETURN_IF_FAILED(storage.m_ipEngine->get_ColorManagement(management.Put()));
        RETURN_IF_FAILED(
            management->LoadColorSpaceFromMemory(static_cast<ULONG>(bytes.size()), bytes.data(), made.Put()));
        return made ? S_OK : E_UNEXPECTED;
    }

    // A registered spot colour space of the name wins over the recorded definition.
    static HRESULT AcquireSpotColorSpace(
        ZNTFileStorage& storage, NestedObjects& nested, Kw::ComPtr<IZNTSpotColorSpace>& made) noexcept
    {
        Kw::ComPtr<IZNTColorManagement> management;
        RETURN_IF_FAILED(storage.m_ipEngine->get_ColorManagement(management.Put()));
        const Kw::BString name(nested.name), library(nested.library);
        // A failing search is not an error; it only means that the space has to be created from
        // the recorded alternative, tints and CMYK equivalent.
        if (SUCCEEDED(management->FindSpotColorSpace(name.Get(), library.Get(), made.Put())) && made)
            return S_OK;
        auto cmyk = Kw::QueryAs<IZNTCMYKColor>(nested.cmykEquivalent.Get());
        RETURN_IF_FAILED(management->CreateSpotColorSpace(name.Get(), library.Get(), nested.alternative.Get(),
            nested.tintMin.Get(), nested.tintMax.Get(), cmyk.Get(), made.Put()));
        return made ? S_OK : E_UNEXPECTED;
    }

    static HRESULT AcquireFile(
        ZNTFileStorage& storage, std::vector<std::uint8_t>& bytes, Kw::ComPtr<IZNTFile>& made) noexcept
    {
        Kw::ComPtr<IStream> stream;
        RETURN_IF_FAILED(CreateZNTMemoryStream(0, stream.Put()));
        RETURN_IF_FAILED(KwStreamWriteBytes(stream.Get(), bytes.data(), bytes.size()));
        LARGE_INTEGER start{};
        // Writing left the position at the end, and the nested recording is read from the start of
        // its stream.
        RETURN_IF_FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr));
        // The depth already counts the argument being read: for a file argument directly in an
        // outermost recording this gives 0 + 1 + 1 = 2. The nested recording carries the value on
        // as its own nesting, so the limit holds across recordings and not for each one anew.
        return OpenNestedRecording(
            storage.m_ipEngine.Get(), stream.Get(), storage.m_nNesting + storage.m_nDepth + 1, made.Put());
    }
};

// Collects only the colour's own bytes, with no tag, type code or reference list; the caller gets
// the colour space type beside them, which is needed to make sense of the bytes. The type is set
// before the payload is collected, so it may be set even when the call fails.
HRESULT ColorPayload(IZNTColor* color, std::vector<std::uint8_t>& payload, tovuZNTColorSpaceType& type) noexcept
{
    RETURN_IF_NULL(color);
    auto item = Kw::QueryAs<IZNTFileItem>(color);
    if (!item)
        return E_NOINTERFACE;
    RETURN_IF_FAILED(color->get_ColorSpaceType(&type));
    return CollectPayload([&](IStream* stream) { return item->Save(stream, FALSE); }, payload);
}

// ---- IZNTFileStorage: one write and one read per type ----------------------------

HRESULT ZNTFileStorage::WriteColor(IZNTColor* color)
{
    return ObjectArguments::Write<ZNTFObjectTypeColor>(*this, color);
}

HRESULT ZNTFileStorage::ReadColor(IZNTColor** color, VARIANT_BOOL allowNull)
{
    // Counts this object off the reference list under way. It happens before Read takes its copy
    // of the counter, so the step lasts, while whatever the lists inside the object do to the
    // counter is undone when Read returns.
    --m_nReferencesLeft;
    return ObjectArguments::Read<ZNTFObjectTypeColor>(*this, allowNull != VARIANT_FALSE, color);
}

HRESULT ZNTFileStorage::WriteBrush(IZNTBrush* brush)
{
    return ObjectArguments::Write<ZNTFObjectTypeBrush>(*this, brush);
}

HRESULT ZNTFileStorage::ReadBrush(IZNTBrush** brush)
{
    --m_nReferencesLeft;
    return ObjectArguments::Read<ZNTFObjectTypeBrush>(*this, false, brush);
}

HRESULT ZNTFileStorage::WriteImage(IZNTImage* image)
{
    return ObjectArguments::Write<ZNTFObjectTypeImage>(*this, image);
}

HRESULT ZNTFileStorage::ReadImage(IZNTImage** image)
{
    --m_nReferencesLeft;
    // A null tag is refused here with E_UNEXPECTED; among the reading methods only those for
    // colours and ICC colour spaces leave that choice to the caller.
    return ObjectArguments::Read<ZNTFObjectTypeImage>(*this, false, image);
}

HRESULT ZNTFileStorage::WriteCompatibleImage(IZNTCompatibleImage* image)
{
    return ObjectArguments::Write<ZNTFObjectTypeCompatibleImage>(*this, image);
}

HRESULT ZNTFileStorage::ReadCompatibleImage(IZNTCompatibleImage** image)
{
    --m_nReferencesLeft;
    return ObjectArguments::Read<ZNTFObjectTypeCompatibleImage>(*this, false, image);
}

HRESULT ZNTFileStorage::WriteColorMap(IZNTColorMap* colorMap)
{
    return ObjectArguments::Write<ZNTFObjectTypeColorMap>(*this, colorMap);
}

HRESULT ZNTFileStorage::ReadColorMap(IZNTColorMap** colorMap)
{
    --m_nReferencesLeft;
    // Null is refused here, unlike for the colour map nested in a brush or compatible image, which
    // ReadNested reads with null allowed.
    return ObjectArguments::Read<ZNTFObjectTypeColorMap>(*this, false, colorMap);
}

HRESULT ZNTFileStorage::WritePath(IZNTPath* path)
{
    return ObjectArguments::Write<ZNTFObjectTypePath>(*this, path);
}

HRESULT ZNTFileStorage::ReadPath(IZNTPath** path)
{
    --m_nReferencesLeft;
    return ObjectArguments::Read<ZNTFObjectTypePath>(*this, false, path);
}

HRESULT ZNTFileStorage::WriteMultiPath(IZNTMultiPath* multiPath)
{
    return ObjectArguments::Write<ZNTFObjectTypeMultiPath>(*this, multiPath);
}

HRESULT ZNTFileStorage::ReadMultiPath(IZNTMultiPath** multiPath)
{
    --m_nReferencesLeft;
    return ObjectArguments::Read<ZNTFObjectTypeMultiPath>(*this, false, multiPath);
}

HRESULT ZNTFileStorage::WriteFormattedText(IZNTFormattedText* text)
{
    // The engine collects the strings of the texts written, for the fonts to embed.
    if (!m_ipEngine)
        return E_UNEXPECTED;
    // The flag falls only after the clearing has succeeded, so a failure is tried again with the
    // next text. Later texts of the same recording add to the collection and do not empty it.
    if (m_bFirstFormattedText) {
        RETURN_IF_FAILED(m_ipEngine->ClearCollectedStrings());
        m_bFirstFormattedText = false;
    }
    RETURN_IF_FAILED(m_ipEngine->put_StringCollectionEnabled(VARIANT_TRUE));
    const HRESULT hr = ObjectArguments::Write<ZNTFObjectTypeFormattedText>(*this, text);
    // Switched off whether or not the text was written, which is why the result is kept and not
    // returned at once. Otherwise the engine would go on collecting strings from texts that are
    // not being recorded.
    m_ipEngine->put_StringCollectionEnabled(VARIANT_FALSE);
    return hr;
}

HRESULT ZNTFileStorage::ReadFormattedText(IZNTFormattedText** text)
{
    --m_nReferencesLeft;
    return ObjectArguments::Read<ZNTFObjectTypeFormattedText>(*this, false, text);
}

HRESULT ZNTFileStorage::WriteFont(IZNTFont* font)
{
    return ObjectArguments::Write<ZNTFObjectTypeFont>(*this, font);
}

HRESULT ZNTFileStorage::ReadFont(IZNTFont** font, double containerVersion)
{
    --m_nReferencesLeft;
    // The container version reaches the font through SetStreamCompatibility, just before its
    // payload is loaded. The font is the only type that makes use of it.
    return ObjectArguments::Read<ZNTFObjectTypeFont>(*this, false, font, containerVersion);
}

HRESULT ZNTFileStorage::WriteICCColorSpace(IZNTICCColorSpace* space)
{
    return ObjectArguments::Write<ZNTFObjectTypeICCColorSpace>(*this, space);
}

HRESULT ZNTFileStorage::ReadICCColorSpace(IZNTICCColorSpace** space, VARIANT_BOOL allowNull)
{
    --m_nReferencesLeft;
    return ObjectArguments::Read<ZNTFObjectTypeICCColorSpace>(*this, allowNull != VARIANT_FALSE, space);
}

HRESULT ZNTFileStorage::WriteSpotColorSpace(IZNTSpotColorSpace* space)
{
    return ObjectArguments::Write<ZNTFObjectTypeSpotColorSpace>(*this, space);
}

HRESULT ZNTFileStorage::ReadSpotColorSpace(IZNTSpotColorSpace** space)
{
    --m_nReferencesLeft;
    return ObjectArguments::Read<ZNTFObjectTypeSpotColorSpace>(*this, false, space);
}

HRESULT ZNTFileStorage::WriteNestedFile(IZNTFile* file) noexcept
{
    // The file is written as a sized payload and belongs to the fixed types, so it is entered with
    // AddOrFindFixed and never updated.
    return ObjectArguments::Write<ZNTFObjectTypeFile>(*this, file);
}

HRESULT ZNTFileStorage::ReadNestedFile(IZNTFile** file) noexcept
{
    --m_nReferencesLeft;
    // Opening the nested recording happens inside this call, when the cache has to make the
    // object; its failure comes back here after the payload has been consumed.
    return ObjectArguments::Read<ZNTFObjectTypeFile>(*this, false, file);
}

} // namespace ZNT::Recording
