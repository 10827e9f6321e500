/*
 * Implements the RGB, HSV, HSL, CMYK, grey, LAB and XYZ colour objects on one template and creates
 * them by type or class id; spot colours are passed on to CreateSpotColorObject. Each object holds
 * a 16-bit value and a colour space, and a transformation from that space turns the value into
 * device bytes or into another colour object. The last device result is cached in the object, so a
 * change to the value or the space has to end in Changed, which empties the cache and marks the
 * object dirty. Class differences come in through the traits and through hooks chosen at compile
 * time. Loading commits only after the whole stream has been read and checked.
 */
#include "ChannelConversions.h"
#include "ColorObjectBase.h"
#include <ZNTRecording.h>

namespace ZntColor {
namespace {

// Both version words of a stream are tested for equality with this number, so raising it makes
// streams saved with the earlier one fail with ZNT_E_UNSUPPORTED_VERSION.
constexpr std::uint16_t kVersion = 2;

// How RealizeColor reaches the template behind an interface.
constexpr IID kRealizerId{0x6A0E7F14, 0x2C55, 0x5B0D, {0x8E, 0x41, 0x1F, 0x93, 0x0B, 0x7C, 0x52, 0xD8}};
// Has no IUnknown and no count of its own: a pointer to it is good only while the caller holds a
// reference on the colour.
struct Realizer
{
    virtual HRESULT RealizeFor(const DeviceTarget& target, LONG bufferSize, BYTE* buffer, LONG* byteCount) = 0;

protected:
    // Protected and not virtual, so a colour can't be deleted through a Realizer pointer; its
    // lifetime stays with the reference count.
    ~Realizer() = default;
};

// The test runs one way. Space RGB with model HSV passes through rgbView, but space HSV with model
// RGB fails, because rgbView looks at the model alone.
bool SpaceFitsModel(tovuZNTColorSpaceType space, tovuZNTColorSpaceType model) noexcept
{
    const bool rgbView = model == tovuZNTColorSpaceTypeHSV || model == tovuZNTColorSpaceTypeHSL;
    return space == model || (rgbView && space == tovuZNTColorSpaceTypeRGB);
}

HRESULT SpaceTypeOf(IZNTColorSpace* space, tovuZNTColorSpaceType& type) noexcept
{
    return space->get_ColorSpaceType(&type);
}

// The colour template. Self supplies its traits and typed slots:
//   Value, kType, kChannels, kClassId, kClassName, Interface, kDefault,
//   PolicySpace (a getter of IZNTColorManagementPolicy, or null for LAB and XYZ),
//   Normalize (value := stored form), Validate (loaded value acceptable),
//   BeforeUpdate (class work of UpdateFromBuffer), extra persisted words.
template <class Self, class Traits>
class ZNTColorBase
    : public Kw::ComObject<Self, typename Traits::Interface, ColorPersistence, FileItemForwarder, ZNTFTMarshaller>,
      public Realizer
{
    using Object
        = Kw::ComObject<Self, typename Traits::Interface, ColorPersistence, FileItemForwarder, ZNTFTMarshaller>;

public:
    using Value = typename Traits::Value;
    static constexpr tovuZNTColorSpaceType N = Traits::kType;

    // Self's members don't exist yet while this runs, so no hook is called here; a class with
    // derived state, such as HueColor, fills it in its own constructor. A failed query isn't
    // reported, and the conversions test m_space for null before they use it.
    ZNTColorBase() noexcept
    {
        m_color = Traits::kDefault;
        ZNTColorManagement::Instance().QueryEmbeddedColorSpace(N, m_space.Put());
    }

    // The plain put and get of the native value that most colour interfaces have.
    HRESULT StoreValue(const Value& color) noexcept
    {
        m_color = color;
        Changed();
        return S_OK;
    }
    HRESULT LoadValue(Value* color) const noexcept
    {
        if (!color)
            return E_POINTER;
        *color = m_color;
        return S_OK;
    }

    // Canvases ask for the realiser at every paint: it is answered before the list of
    // interfaces is walked. Not an interface: handed out without a reference, to a caller
    // that holds one.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        // The cast to Realizer* has to come before the conversion to void*: Realizer is a second
        // base with its own address, and RealizeColor casts the void* straight back to Realizer*.
        if (object && riid == kRealizerId) {
            *object = static_cast<Realizer*>(this);
            return S_OK;
        }
        return Object::QueryInterface(riid, object);
    }

    // Answers the base interfaces of Traits::Interface, with one pointer for both ids. That holds
    // only while IZNTColor, and for the hue classes IZNTRGBColor, lie at the start of
    // Traits::Interface. Unlike the realiser above, this pointer is handed out with a reference.
    HRESULT QueryOtherInterface(REFIID riid, void** object)
    {
        if (riid == IID_IZNTColor || (Traits::kRgbView && riid == IID_IZNTRGBColor)) {
            *object = static_cast<typename Traits::Interface*>(this);
            static_cast<IUnknown*>(*object)->AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    // ---- IZNTColor ----

    HRESULT get_ColorSpaceType(tovuZNTColorSpaceType* type) override
    {
        if (!type)
            return E_POINTER;
        *type = N;
        return S_OK;
    }

    // Refuses a space of the wrong model before touching m_space, so a failed call leaves the
    // colour and its cached device bytes as they were.
    HRESULT putref_ColorSpace(IZNTColorSpace* space) override
    {
        if (!space)
            return E_POINTER;
        tovuZNTColorSpaceType type{};
        RETURN_IF_FAILED(SpaceTypeOf(space, type));
        if (!SpaceFitsModel(type, N))
            return E_INVALIDARG;
        m_space = Kw::ComPtr<IZNTColorSpace>(space);
        Changed();
        return S_OK;
    }

    HRESULT get_ColorSpace(IZNTColorSpace** space) override { return m_space.CopyTo(space); }

    // Takes the space from the policy getter named in the traits; HSV and HSL name the RGB getter.
    // LAB and XYZ name none and go back to the embedded space for their type. A getter that
    // succeeds with a null space ends in E_POINTER from putref_ColorSpace, and the old space
    // stays.
    HRESULT ApplyColorManagementPolicy(IZNTColorManagementPolicy* policy) override
    {
        if (!policy)
            return E_POINTER;
        Kw::ComPtr<IZNTColorSpace> space;
        if constexpr (Traits::kPolicySpace != nullptr)
            RETURN_IF_FAILED((policy->*Traits::kPolicySpace)(space.Put()));
        else
            RETURN_IF_FAILED(ZNTColorManagement::Instance().QueryEmbeddedColorSpace(N, space.Put()));
        return putref_ColorSpace(space.Get());
    }

    HRESULT put_Alpha8(BYTE alpha) override { return put_Alpha16(Widen(alpha)); }
    HRESULT get_Alpha8(BYTE* alpha) override
    {
        if (!alpha)
            return E_POINTER;
        *alpha = Narrow(m_color.alpha);
        return S_OK;
    }
    HRESULT put_Alpha16(unsigned short alpha) override
    {
        m_color.alpha = alpha;
        // Lets the hue classes carry the new alpha into their RGB view without recomputing red,
        // green and blue from the hue form.
        static_cast<Self*>(this)->AlphaChanged(alpha);
        Changed();
        return S_OK;
    }
    HRESULT get_Alpha16(unsigned short* alpha) override
    {
        if (!alpha)
            return E_POINTER;
        *alpha = m_color.alpha;
        return S_OK;
    }

    HRESULT Duplicate(IZNTColor** duplicate) override
    {
        if (!duplicate)
            return E_POINTER;
        *duplicate = nullptr;
        return Kw::Guard([&] {
            auto copy = Kw::MakeObject<Self>();
            // The new object isn't visible to any other thread yet, so CopyToImpl can write its
            // cache without taking the copy's lock.
            static_cast<Self*>(this)->CopyToImpl(*copy);
            *duplicate = static_cast<typename Traits::Interface*>(copy.Detach());
            return S_OK;
        });
    }

    // Asks the canvas for its target on each call. RealizeColor serves callers that already hold a
    // DeviceTarget and skips this query; both end in Realize and share its cache.
    HRESULT GetDeviceColor(IZNTCanvas2* canvas, LONG bufferSize, BYTE* buffer, LONG* byteCount) override
    {
        if (!canvas || !byteCount)
            return E_POINTER;
        DeviceTarget target;
        RETURN_IF_FAILED(QueryDeviceTarget(canvas, target));
        return Realize(target, bufferSize, buffer, byteCount);
    }

    // Three outcomes: S_OK for equal, S_FALSE for different, a failure code when either colour
    // can't be realised. The flag is optional and is cleared first, so it reads VARIANT_FALSE on
    // each path but the equal one.
    HRESULT IsDeviceColorEqual(IZNTColor* other, IZNTCanvas2* canvas, VARIANT_BOOL* equal) override
    {
        if (equal)
            *equal = VARIANT_FALSE;
        if (!other || !canvas)
            return E_POINTER;
        BYTE mine[32], theirs[32];
        LONG mineCount = 0, theirCount = 0;
        RETURN_IF_FAILED(GetDeviceColor(canvas, sizeof mine, mine, &mineCount));
        RETURN_IF_FAILED(other->GetDeviceColor(canvas, sizeof theirs, theirs, &theirCount));
        // The count comes from another object, so it is clamped to the size of the arrays. The
        // template's own results need at most six channels.
        if (std::memcmp(mine, theirs, static_cast<std::size_t>(std::clamp<LONG>(theirCount, 0, 32))) != 0)
            return S_FALSE;
        if (equal)
            *equal = VARIANT_TRUE;
        return S_OK;
    }

    // Hands out the address of m_color itself, not a copy, valid as long as the object lives. A
    // caller that writes through it must call UpdateFromBuffer afterwards, or the cache keeps
    // serving bytes of the old value. Each out parameter may be null.
    HRESULT QueryBuffer(
        void** buffer, tovuZNTColorSpaceType* type, LONG* channelCount, tovuZNTColorPrecisionType* precision) override
    {
        if (buffer)
            *buffer = &m_color;
        if (type)
            *type = N;
        if (channelCount)
            *channelCount = Traits::kChannels;
        if (precision)
            *precision = tovuZNTColorPrecisionType16bit;
        return S_OK;
    }

    HRESULT UpdateFromBuffer() override
    {
        // The hook runs before Changed so that the stored form is consistent again when the cache
        // is emptied: CMYK zeroes the masked inks, HSV and HSL rebuild their RGB view.
        static_cast<Self*>(this)->BeforeUpdate();
        Changed();
        return S_OK;
    }

    // Converts to the embedded space of the wanted type with fixed settings: relative
    // colorimetric, black point compensation on, rule by colour model. The type is passed on as
    // the model because the space alone wouldn't tell it: an HSV colour may carry an RGB space.
    HRESULT ConvertTo(tovuZNTColorSpaceType type, IZNTColor** result) override
    {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        auto& management = ZNTColorManagement::Instance();
        Kw::ComPtr<IZNTColorSpace> target;
        RETURN_IF_FAILED(management.QueryEmbeddedColorSpace(type, target.Put()));
        if (!target || !m_space)
            return E_POINTER;
        return ConvertInto(target.Get(), type, tovuZNTColorRenderingIntentRelativeColorimetric, true,
            tovuZNTColorConversionRuleByColorModel, tovuZNTColorTransformQualityNone, result);
    }

    HRESULT ConvertToColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent,
        VARIANT_BOOL blackPointCompensation, tovuZNTColorConversionRule rule, tovuZNTColorTransformQuality quality,
        IZNTColor** result) override
    {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        if (!space)
            return E_POINTER;
        tovuZNTColorSpaceType type{};
        RETURN_IF_FAILED(SpaceTypeOf(space, type));
        // Keeps the colour's own model when the space fits it. If TypesFit accepts an RGB space
        // for an HSV colour, model stays HSV and the result is an HSV colour in that RGB space;
        // otherwise the model is the type of the space, for instance CMYK. Spot is left out, so a
        // spot space gives a spot colour unless N is that type.
        const bool rgbFamily = TypesFit(type, N) && type != tovuZNTColorSpaceTypeSpot;
        const tovuZNTColorSpaceType model = type == N || rgbFamily ? N : type;
        if (!m_space)
            return E_POINTER;
        return ConvertInto(space, model, intent, blackPointCompensation != VARIANT_FALSE, rule, quality, result);
    }

    // ---- IPersistStream ----

    HRESULT GetClassID(CLSID* classId) override
    {
        if (!classId)
            return E_POINTER;
        *classId = Traits::kClassId;
        return S_OK;
    }
    HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (size)
            size->QuadPart = 0;
        return E_NOTIMPL;
    }

    // Stream order: a class version word for the classes whose traits ask for it, the base version
    // word, the value, the colour space, then the hook's extra words. PersistLoad reads in the
    // same order, so the two must change together.
    HRESULT PersistSave(IStream* stream, BOOL clearDirty) override
    {
        if (!stream)
            return E_POINTER;
        StreamWriter writer(stream);
        if constexpr (Traits::kClassVersionWord)
            RETURN_IF_FAILED(writer.WriteValue(kVersion));
        // clearDirty is passed as false because SaveExtra can still fail after this; the flag is
        // cleared further down, once everything is written.
        RETURN_IF_FAILED(SaveImpl(stream, false, true));
        RETURN_IF_FAILED(static_cast<Self*>(this)->SaveExtra(writer));
        if (clearDirty)
            m_dirty = false;
        return S_OK;
    }

    HRESULT PersistLoad(IStream* stream) override
    {
        if (!stream)
            return E_POINTER;
        StreamReader reader(stream);
        if constexpr (Traits::kClassVersionWord) {
            std::uint16_t version = 0;
            RETURN_IF_FAILED(reader.ReadValue(version));
            if (version != kVersion)
                return ZNT_E_UNSUPPORTED_VERSION;
        }
        // Value and space are read into locals, so a short or unsound stream returns before Commit
        // and leaves the colour unchanged.
        Value value{};
        Kw::ComPtr<IZNTColorSpace> space;
        RETURN_IF_FAILED(ReadBase(stream, true, value, space));
        RETURN_IF_FAILED(static_cast<Self*>(this)->LoadExtra(reader, value));
        // A colour just loaded from its stream matches what is stored, hence clean.
        Commit(value, space, true);
        return S_OK;
    }

    // ---- IZNTFileItem ----

    HRESULT ItemSave(IStream* stream, BOOL clearDirty) override
    {
        if (!stream)
            return E_POINTER;
        // Writes version and value without the colour space or the extra words; in a recording the
        // space goes through SaveReferences instead.
        return SaveImpl(stream, clearDirty != FALSE, false);
    }

    HRESULT ItemLoad(IStream* stream) override
    {
        if (!stream)
            return E_POINTER;
        Value value{};
        Kw::ComPtr<IZNTColorSpace> space;
        RETURN_IF_FAILED(ReadBase(stream, false, value, space));
        // Keeps the present space, since the item data holds none, and leaves the object dirty.
        Commit(value, m_space, false);
        // The item data has no RGB words for HSV and HSL, so their RGB view is recomputed from the
        // value here.
        static_cast<Self*>(this)->BeforeUpdate();
        return S_OK;
    }

    // Inside a recording the colour space travels through the recording's cache of
    // ICC spaces: a list of one, null when the space is no ICC space.
    HRESULT LoadReferences(IZNTFileStorage* storage, IStream* stream) override
    {
        if (!storage || !stream)
            return E_POINTER;
        ULONG count = 0;
        RETURN_IF_FAILED(storage->ReadReferenceCount(&count));
        // SaveReferences writes a count of 1 even when the space is null, so another count means
        // the data isn't from this layout.
        if (count != 1)
            return E_FAIL;
        Kw::ComPtr<IZNTICCColorSpace> space;
        RETURN_IF_FAILED(storage->ReadICCColorSpace(space.Put(), VARIANT_TRUE));
        // A null entry leaves the current space in place. A space that isn't null still passes the
        // model test in putref_ColorSpace, so a CMYK profile on an RGB colour fails the load.
        if (space)
            RETURN_IF_FAILED(putref_ColorSpace(space.Get()));
        return storage->SkipReferences();
    }
    HRESULT SaveReferences(IZNTFileStorage* storage, IStream* stream) override
    {
        if (!storage || !stream)
            return E_POINTER;
        RETURN_IF_FAILED(storage->WriteReferenceCount(1));
        auto space = Kw::QueryAs<IZNTICCColorSpace>(m_space.Get());
        return storage->WriteICCColorSpace(space.Get());
    }

    // ---- within the library ----

    // The class's own IClone::IsEqual: same class, same space object, same bytes.
    HRESULT IsEqualTo(IUnknown* other, VARIANT_BOOL* equal) override
    {
        if (equal)
            *equal = VARIANT_FALSE;
        auto color = Kw::QueryAs<IZNTColor>(other);
        tovuZNTColorSpaceType type{};
        // The type test must come before the byte comparison below: sizeof m_color bytes are read
        // from the other colour's buffer, which only makes sense when both hold the same kind of
        // value.
        if (!color || FAILED(color->get_ColorSpaceType(&type)) || type != N)
            return S_FALSE;
        Kw::ComPtr<IZNTColorSpace> space;
        color->get_ColorSpace(space.Put());
        // Compares object identities, so two separate space objects with the same contents count
        // as different.
        if (ZNTColorSpace::Identity(space.Get()).Get() != ZNTColorSpace::Identity(m_space.Get()).Get())
            return S_FALSE;
        void* buffer = nullptr;
        color->QueryBuffer(&buffer, nullptr, nullptr, nullptr);
        // Covers m_color alone. The RGB view of HSV and HSL takes no part, so two such colours
        // with the same hue form are equal even when their RGB words differ.
        if (!buffer || std::memcmp(buffer, &m_color, sizeof m_color) != 0)
            return S_FALSE;
        if (equal)
            *equal = VARIANT_TRUE;
        return S_OK;
    }

    HRESULT RealizeFor(const DeviceTarget& target, LONG bufferSize, BYTE* buffer, LONG* byteCount) override
    {
        return Realize(target, bufferSize, buffer, byteCount);
    }

    // Produces the device bytes for one target. byteCount always receives the full size on
    // success, while the copy is cut to the capacity: with a result of 12 bytes and room for 8, 8
    // bytes are copied and byteCount says 12. A null buffer asks for the size alone, yet still
    // runs the transformation on a miss and fills the cache.
    HRESULT Realize(const DeviceTarget& target, LONG bufferSize, BYTE* buffer, LONG* byteCount)
    {
        if (!byteCount)
            return E_POINTER;
        const std::size_t capacity = bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 0;
        {
            // The lock is dropped again before the transformation is created. Two threads may
            // therefore both miss and compute the same result; the later one simply replaces the
            // entry.
            const std::lock_guard lock(m_mutex);
            // A channelCount of 0 marks an empty entry, so it is tested before the target is
            // compared. The precision value serves as the number of bytes per channel in the
            // product below.
            if (m_cache.channelCount && SameTarget(m_cache.target, target)) {
                *byteCount = m_cache.channelCount * target.precision;
                if (buffer)
                    std::memcpy(buffer, m_cache.bytes, std::min<std::size_t>(capacity, *byteCount));
                return S_OK;
            }
        }
        // From here on a failure leaves zeros in the caller's buffer instead of whatever it held
        // before.
        if (buffer && capacity)
            std::memset(buffer, 0, capacity);
        Kw::ComPtr<ZNTColorTransformation> transformation;
        // A failure here keeps the entry of the previous target, which is still right for that
        // target.
        RETURN_IF_FAILED(ZNTColorManagement::Instance().CreateTransformation(m_space.Get(), target.space.Get(),
            target.intent, target.blackPointCompensation, target.rule, target.quality, transformation));
        const std::lock_guard lock(m_mutex);
        // Emptied before the transform writes into it: if TransformBuffer fails, channelCount is 0
        // and the half-written bytes can't be taken for a hit. The target is stored only after
        // success.
        m_cache = RealisedColor{};
        RETURN_IF_FAILED(transformation->TransformBuffer(reinterpret_cast<LONG*>(&m_color), N,
            tovuZNTColorPrecisionType16bit, reinterpret_cast<LONG*>(m_cache.bytes), target.model, target.precision, 1));
        m_cache.target = target;
        if (target.model == tovuZNTColorSpaceTypeRGB) {
            // The cache has one entry, so alternating between two targets recomputes each time.
            m_cache.channelCount = 4;
        } else if (target.model == tovuZNTColorSpaceTypeCMYK) {
            // Six channels: four inks, alpha and a selector in the last place, index 5. At 8 bits
            // that is byte 5; at 16 bits it is bytes 10 and 11, low byte first, with the high byte
            // 0.
            m_cache.channelCount = 6;
            const std::uint8_t selector = static_cast<Self*>(this)->InkSelector();
            if (target.precision == tovuZNTColorPrecisionType8bit)
                m_cache.bytes[5] = selector;
            else
                m_cache.bytes[10] = selector, m_cache.bytes[11] = 0;
        }
        *byteCount = m_cache.channelCount * target.precision;
        if (buffer)
            std::memcpy(buffer, m_cache.bytes, std::min<std::size_t>(capacity, *byteCount));
        return S_OK;
    }

    // The value the transformation reads. Code that writes it has to call Changed afterwards.
    Value m_color{};

protected:
    // Class hooks with their common behaviour.
    void AlphaChanged(std::uint16_t) noexcept { }
    // The hooks aren't virtual: the template calls them through a cast to Self, and a member of
    // the same name in Self hides the one here. A misspelt hook still compiles, and the default
    // below runs in its place.
    void BeforeUpdate() noexcept { }
    // Used when a colour that isn't CMYK is realised for a CMYK target: all four ink bits set
    // under the 0xF0 marker.
    std::uint8_t InkSelector() const noexcept { return 0xFF; }
    HRESULT SaveExtra(StreamWriter&) noexcept { return S_OK; }
    HRESULT LoadExtra(StreamReader&, const Value&) noexcept { return S_OK; }
    HRESULT Validate(Value&) const noexcept { return S_OK; }
    void CopyExtra(Self&) const noexcept { }

    void Changed() noexcept
    {
        m_dirty = true;
        const std::lock_guard lock(m_mutex);
        m_cache = RealisedColor{};
    }

    // The cached device bytes stay valid in the copy because value and space are copied with them.
    // The dirty flag isn't copied, so a copy starts dirty like any new object.
    void CopyToImpl(Self& target)
    {
        target.m_color = m_color;
        target.m_space = m_space;
        {
            const std::lock_guard lock(m_mutex);
            target.m_cache = m_cache;
        }
        static_cast<const Self*>(this)->CopyExtra(target);
    }

    HRESULT SaveImpl(IStream* stream, bool clearDirty, bool withColorSpace)
    {
        StreamWriter writer(stream);
        RETURN_IF_FAILED(writer.WriteValue(kVersion));
        RETURN_IF_FAILED(writer.WriteValue(m_color));
        if (withColorSpace)
            RETURN_IF_FAILED(SaveColorSpace(stream, m_space.Get()));
        if (clearDirty)
            m_dirty = false;
        return S_OK;
    }

    // Reads into locals; nothing changes unless all was read and is sound.
    HRESULT ReadBase(IStream* stream, bool withColorSpace, Value& value, Kw::ComPtr<IZNTColorSpace>& space)
    {
        StreamReader reader(stream);
        std::uint16_t version = 0;
        RETURN_IF_FAILED(reader.ReadValue(version));
        if (version != kVersion)
            return ZNT_E_UNSUPPORTED_VERSION;
        RETURN_IF_FAILED(reader.ReadValue(value));
        // Validate gets the value by reference and may repair it as well as refuse it: CMYK
        // normalises the mask and inks, HSV and HSL reject values out of range.
        RETURN_IF_FAILED(static_cast<const Self*>(this)->Validate(value));
        if (withColorSpace) {
            RETURN_IF_FAILED(LoadColorSpace(stream, true, space.Put()));
            tovuZNTColorSpaceType type{};
            // A null space is accepted and leaves the colour without one; the two conversion
            // methods then return E_POINTER until a space is set.
            if (space && (FAILED(space->get_ColorSpaceType(&type)) || !SpaceFitsModel(type, N)))
                return ZNT_E_INVALID_STREAM_DATA;
        }
        return S_OK;
    }

    // Changed sets the dirty flag, so the clean case has to reset it afterwards, not before.
    void Commit(const Value& value, const Kw::ComPtr<IZNTColorSpace>& space, bool clean)
    {
        m_color = value;
        m_space = space;
        Changed();
        if (clean)
            m_dirty = false;
    }

    Kw::ComPtr<IZNTColorSpace> m_space;
    bool m_dirty = true;

private:
    // Compares the plain fields first, since they cost nothing and usually settle a mismatch
    // before any interface is touched.
    static bool SameTarget(const DeviceTarget& a, const DeviceTarget& b) noexcept
    {
        if (a.model != b.model || a.intent != b.intent || a.blackPointCompensation != b.blackPointCompensation
            || a.precision != b.precision || a.quality != b.quality || a.rule != b.rule)
            return false;
        // One interface pointer is one object; only different pointers need the identities
        // (each a query and a release under the colour lock).
        return a.space.Get() == b.space.Get()
            || ZNTColorSpace::Identity(a.space.Get()).Get() == ZNTColorSpace::Identity(b.space.Get()).Get();
    }

    // Builds a new colour of the given model, gives it the target space and only then lets the
    // transformation write its value. The callers have set *result to null, so a failure returns
    // null and the half-made colour is released with its pointer.
    HRESULT ConvertInto(IZNTColorSpace* space, tovuZNTColorSpaceType model, tovuZNTColorRenderingIntent intent,
        bool compensation, tovuZNTColorConversionRule rule, tovuZNTColorTransformQuality quality, IZNTColor** result)
    {
        Kw::ComPtr<ZNTColorTransformation> transformation;
        RETURN_IF_FAILED(ZNTColorManagement::Instance().CreateTransformation(
            m_space.Get(), space, intent, compensation, rule, quality, transformation));
        Kw::ComPtr<IZNTColor> color;
        RETURN_IF_FAILED(CreateColorObject(model, color.Put()));
        color->putref_ColorSpace(space);
        RETURN_IF_FAILED(transformation->TransformColor(static_cast<typename Traits::Interface*>(this), color.Get()));
        *result = color.Detach();
        return S_OK;
    }

    // Guards m_cache. Recursive, because Realize holds it across TransformBuffer and the identity
    // queries, and a call coming back into this object on the same thread must not deadlock.
    mutable std::recursive_mutex m_mutex;
    RealisedColor m_cache;
};

using PolicyGetter = HRESULT (IZNTColorManagementPolicy::*)(IZNTColorSpace**);

// ---- RGB ------------------------------------------------------------------------------

struct RgbTraits
{
    using Value = tovuRGBA16;
    using Interface = IZNTRGBColor;
    static constexpr tovuZNTColorSpaceType kType = tovuZNTColorSpaceTypeRGB;
    static constexpr LONG kChannels = 4;
    static constexpr const CLSID& kClassId = CLSID_ZNTRGBColor;
    static constexpr tovuRGBA16 kDefault{0, 0, 0, 65535};
    static constexpr PolicyGetter kPolicySpace = &IZNTColorManagementPolicy::get_RGBColorSpace;
    static constexpr bool kClassVersionWord = false;
    static constexpr bool kRgbView = false;
};

tovuRGBA16 Expand(tovuRGBA8 color) noexcept
{
    return tovuRGBA16{
        Widen(color & 0xFF), Widen((color >> 8) & 0xFF), Widen((color >> 16) & 0xFF), Widen((color >> 24) & 0xFF)};
}

// Blue goes to bits 0 to 7, green to 8 to 15, red to 16 to 23 and alpha to 24 to 31. Each narrowed
// byte becomes a tovuRGBA8 before it is shifted.
tovuRGBA8 Pack(const tovuRGBA16& color) noexcept
{
    return tovuRGBA8{Narrow(color.blue)} | tovuRGBA8{Narrow(color.green)} << 8 | tovuRGBA8{Narrow(color.red)} << 16
        | tovuRGBA8{Narrow(color.alpha)} << 24;
}

class ZNTRGBColor final : public ZNTColorBase<ZNTRGBColor, RgbTraits>
{
public:
    HRESULT put_RGBA8(tovuRGBA8 color) override { return Set(Expand(color)); }
    HRESULT get_RGBA8(tovuRGBA8* color) override
    {
        if (!color)
            return E_POINTER;
        *color = Pack(m_color);
        return S_OK;
    }
    HRESULT put_RGBA16(tovuRGBA16 color) override { return Set(color); }
    HRESULT get_RGBA16(tovuRGBA16* color) override { return LoadValue(color); }

private:
    friend class ZNTColorBase<ZNTRGBColor, RgbTraits>;
    HRESULT Set(const tovuRGBA16& color) noexcept
    {
        m_color = color;
        Changed();
        return S_OK;
    }
};

// ---- HSV and HSL: the value, and an RGB view for the RGB slots -------------------------

template <class Value> struct HueModel;
// The upper limits are inclusive, and the default of HsvTraits sits exactly on all three of them.
// Alpha isn't tested.
template <> struct HueModel<tovuHSVA>
{
    static tovuHSVA FromRgb(const tovuRGBA16& rgb) noexcept { return RGBA16ToHSVA(rgb); }
    static tovuRGBA16 ToRgb(const tovuHSVA& value) noexcept { return HSVAToRGBA16(value); }
    static bool InRange(const tovuHSVA& v) noexcept
    {
        return v.hue <= 60000 && v.saturation <= 10000 && v.value <= 10000;
    }
};
template <> struct HueModel<tovuHSLA>
{
    static tovuHSLA FromRgb(const tovuRGBA16& rgb) noexcept { return RGBA16ToHSLA(rgb); }
    static tovuRGBA16 ToRgb(const tovuHSLA& value) noexcept { return HSLAToRGBA16(value); }
    static bool InRange(const tovuHSLA& v) noexcept
    {
        return v.hue <= 60000 && v.saturation <= 10000 && v.lightness <= 10000;
    }
};

struct HsvTraits
{
    using Value = tovuHSVA;
    using Interface = IZNTHSVColor;
    static constexpr tovuZNTColorSpaceType kType = tovuZNTColorSpaceTypeHSV;
    static constexpr LONG kChannels = 4;
    static constexpr const CLSID& kClassId = CLSID_ZNTHSVColor;
    static constexpr tovuHSVA kDefault{60000, 10000, 10000, 65535};
    static constexpr PolicyGetter kPolicySpace = &IZNTColorManagementPolicy::get_RGBColorSpace;
    static constexpr bool kClassVersionWord = true;
    static constexpr bool kRgbView = true;
};

struct HslTraits
{
    using Value = tovuHSLA;
    using Interface = IZNTHSLColor;
    static constexpr tovuZNTColorSpaceType kType = tovuZNTColorSpaceTypeHSL;
    static constexpr LONG kChannels = 4;
    static constexpr const CLSID& kClassId = CLSID_ZNTHSLColor;
    static constexpr tovuHSLA kDefault{60000, 10000, 10000, 65535};
    static constexpr PolicyGetter kPolicySpace = &IZNTColorManagementPolicy::get_RGBColorSpace;
    static constexpr bool kClassVersionWord = true;
    static constexpr bool kRgbView = true;
};

// Keeps two forms of one colour: m_color in the hue model, which is what gets transformed, and
// m_rgb, which answers the RGB slots. Each setter writes both, so an RGB value that was put is
// read back word for word instead of going through the hue form and its rounding.
template <class Self, class Traits> class HueColor : public ZNTColorBase<Self, Traits>
{
    using Base = ZNTColorBase<Self, Traits>;
    using Value = typename Traits::Value;
    using Model = HueModel<Value>;

public:
    // The base constructor has already stored the default in m_color when this runs.
    HueColor() noexcept { m_rgb = Model::ToRgb(this->m_color); }

    HRESULT put_RGBA8(tovuRGBA8 color) override { return SetRgb(Expand(color)); }
    HRESULT get_RGBA8(tovuRGBA8* color) override
    {
        if (!color)
            return E_POINTER;
        *color = Pack(m_rgb);
        return S_OK;
    }
    HRESULT put_RGBA16(tovuRGBA16 color) override { return SetRgb(color); }
    HRESULT get_RGBA16(tovuRGBA16* color) override
    {
        if (!color)
            return E_POINTER;
        *color = m_rgb;
        return S_OK;
    }

    // Out-of-range input returns E_INVALIDARG before either form is changed.
    HRESULT SetValue(const Value& value) noexcept
    {
        if (!Model::InRange(value))
            return E_INVALIDARG;
        this->m_color = value;
        m_rgb = Model::ToRgb(value);
        this->Changed();
        return S_OK;
    }
    HRESULT GetValue(Value* value) const noexcept
    {
        if (!value)
            return E_POINTER;
        *value = this->m_color;
        return S_OK;
    }

    void AlphaChanged(std::uint16_t alpha) noexcept { m_rgb.alpha = alpha; }
    void BeforeUpdate() noexcept { m_rgb = Model::ToRgb(this->m_color); }
    HRESULT Validate(Value& value) const noexcept { return Model::InRange(value) ? S_OK : ZNT_E_INVALID_STREAM_DATA; }
    // The RGB words are saved too, so a reload gives back the exact RGB value and not one
    // recomputed from the hue form.
    HRESULT SaveExtra(StreamWriter& writer) noexcept { return writer.WriteValue(m_rgb); }
    // Reads into m_loadedRgb, not m_rgb, so that a failed read leaves the current RGB view alone.
    HRESULT LoadExtra(StreamReader& reader, const Value&) noexcept { return reader.ReadValue(m_loadedRgb); }
    void CopyExtra(Self& target) const noexcept { target.m_rgb = m_rgb; }

    HRESULT PersistLoad(IStream* stream) override
    {
        RETURN_IF_FAILED(Base::PersistLoad(stream));
        // Reached only when the base has read and committed everything, so both forms change
        // together.
        m_rgb = m_loadedRgb;
        return S_OK;
    }

    tovuRGBA16 m_rgb{};

private:
    HRESULT SetRgb(const tovuRGBA16& rgb) noexcept
    {
        m_rgb = rgb;
        this->m_color = Model::FromRgb(rgb);
        this->Changed();
        return S_OK;
    }

    tovuRGBA16 m_loadedRgb{};
};

class ZNTHSVColor final : public HueColor<ZNTHSVColor, HsvTraits>
{
public:
    HRESULT put_HSVA16(tovuHSVA color) override { return SetValue(color); }
    HRESULT get_HSVA16(tovuHSVA* color) override { return GetValue(color); }
};

class ZNTHSLColor final : public HueColor<ZNTHSLColor, HslTraits>
{
public:
    HRESULT put_HSLA16(tovuHSLA color) override { return SetValue(color); }
    HRESULT get_HSLA16(tovuHSLA* color) override { return GetValue(color); }
};

// ---- CMYK -------------------------------------------------------------------------------

struct CmykTraits
{
    using Value = Color_CMYKA16;
    using Interface = IZNTCMYKColor;
    static constexpr tovuZNTColorSpaceType kType = tovuZNTColorSpaceTypeCMYK;
    // Four inks and alpha. The ink mask is in the value too but isn't counted here, while a device
    // result for CMYK has a sixth channel for it.
    static constexpr LONG kChannels = 5;
    static constexpr const CLSID& kClassId = CLSID_ZNTCMYKColor;
    static constexpr Color_CMYKA16 kDefault{0, 0, 0, 65535, 65535, 0xFF, 0};
    static constexpr PolicyGetter kPolicySpace = &IZNTColorManagementPolicy::get_CMYKColorSpace;
    static constexpr bool kClassVersionWord = true;
    static constexpr bool kRgbView = false;
};

// The lower four bits choose the inks, cyan highest; the upper four are the marker that ApplyMask
// puts on each stored mask.
enum InkBits : std::uint8_t
{
    kCyanBit = 8,
    kMagentaBit = 4,
    kYellowBit = 2,
    kBlackBit = 1,
    kMaskMarker = 0xF0
};

// Inks whose bit is clear hold 0; the stored mask keeps its upper four bits set.
void ApplyMask(Color_CMYKA16& color) noexcept
{
    color.channelMask |= kMaskMarker;
    // IsEqualTo compares raw bytes, so a stray value here would make equal colours differ.
    color.reserved = 0;
    if (!(color.channelMask & kCyanBit))
        color.cyan = 0;
    if (!(color.channelMask & kMagentaBit))
        color.magenta = 0;
    if (!(color.channelMask & kYellowBit))
        color.yellow = 0;
    if (!(color.channelMask & kBlackBit))
        color.black = 0;
}

class ZNTCMYKColor final : public ZNTColorBase<ZNTCMYKColor, CmykTraits>
{
public:
    HRESULT put_CMYKA8(const Color_CMYKA8* color) override
    {
        if (!color)
            return E_POINTER;
        return SetInks({Widen(color->cyan), Widen(color->magenta), Widen(color->yellow), Widen(color->black),
            Widen(color->alpha), 0, 0});
    }
    HRESULT get_CMYKA8(Color_CMYKA8* color) override
    {
        if (!color)
            return E_POINTER;
        *color = {Narrow(m_color.cyan), Narrow(m_color.magenta), Narrow(m_color.yellow), Narrow(m_color.black),
            Narrow(m_color.alpha)};
        return S_OK;
    }
    HRESULT put_CMYKA16(const Color_CMYKA16* color) override
    {
        if (!color)
            return E_POINTER;
        return SetInks(*color);
    }
    HRESULT get_CMYKA16(Color_CMYKA16* color) override
    {
        if (!color)
            return E_POINTER;
        // Copies the inks and alpha only; the caller's channelMask and reserved fields keep what
        // they held.
        color->cyan = m_color.cyan, color->magenta = m_color.magenta, color->yellow = m_color.yellow;
        color->black = m_color.black, color->alpha = m_color.alpha;
        return S_OK;
    }
    // A mask of 5 is stored as 0xF5: the bits for magenta (4) and black (1) are set, so cyan and
    // yellow become 0. The cleared inks are lost: a later mask of 15 doesn't bring them back, they
    // must be put again.
    HRESULT put_ChannelMask(LONG mask) override
    {
        m_color.channelMask = static_cast<std::uint8_t>(mask & 0xFF);
        ApplyMask(m_color);
        Changed();
        return S_OK;
    }
    HRESULT get_ChannelMask(LONG* mask) override
    {
        if (!mask)
            return E_POINTER;
        *mask = m_color.channelMask & 15;
        return S_OK;
    }

    // A caller may have written any mask or ink through QueryBuffer, so the rule is applied again
    // here.
    void BeforeUpdate() noexcept { ApplyMask(m_color); }
    std::uint8_t InkSelector() const noexcept { return m_color.channelMask; }
    // A loaded mask below 0xF0 would reach canvases as a spot channel index.
    HRESULT Validate(Color_CMYKA16& value) const noexcept
    {
        // Repairs instead of refusing: a loaded mask of 0x05 becomes 0xF5, and cyan and yellow are
        // zeroed.
        ApplyMask(value);
        return S_OK;
    }

private:
    // The mask belongs to the object and survives new inks, so the one passed in is ignored. With
    // a stored mask of 0xF7 the cyan bit is clear, and any cyan passed in is stored as 0.
    HRESULT SetInks(const Color_CMYKA16& inks) noexcept
    {
        const std::uint8_t mask = m_color.channelMask;
        m_color = inks;
        m_color.channelMask = mask;
        ApplyMask(m_color);
        Changed();
        return S_OK;
    }
};

// ---- grey, LAB, XYZ ---------------------------------------------------------------------

struct GrayTraits
{
    using Value = tovuGrayA16;
    using Interface = IZNTGrayColor;
    static constexpr tovuZNTColorSpaceType kType = tovuZNTColorSpaceTypeGray;
    static constexpr LONG kChannels = 2;
    static constexpr const CLSID& kClassId = CLSID_ZNTGrayColor;
    static constexpr tovuGrayA16 kDefault{65535, 65535};
    static constexpr PolicyGetter kPolicySpace = &IZNTColorManagementPolicy::get_GrayColorSpace;
    static constexpr bool kClassVersionWord = false;
    static constexpr bool kRgbView = false;
};

class ZNTGrayColor final : public ZNTColorBase<ZNTGrayColor, GrayTraits>
{
public:
    HRESULT put_GrayA8(tovuGrayA8 color) override
    {
        // Grey is in the low byte and alpha in the one above it: 0x80FF gives grey from 0xFF and
        // alpha from 0x80.
        m_color = {Widen(color & 0xFF), Widen(color >> 8)};
        Changed();
        return S_OK;
    }
    HRESULT get_GrayA8(tovuGrayA8* color) override
    {
        if (!color)
            return E_POINTER;
        *color = static_cast<tovuGrayA8>(Narrow(m_color.gray) | Narrow(m_color.alpha) << 8);
        return S_OK;
    }
    HRESULT put_GrayA16(tovuGrayA16 color) override { return this->StoreValue(color); }
    HRESULT get_GrayA16(tovuGrayA16* color) override { return this->LoadValue(color); }
};

struct LabTraits
{
    using Value = tovuLABAlpha16;
    using Interface = IZNTLABColor;
    static constexpr tovuZNTColorSpaceType kType = tovuZNTColorSpaceTypeLAB;
    static constexpr LONG kChannels = 4;
    static constexpr const CLSID& kClassId = CLSID_ZNTLABColor;
    static constexpr tovuLABAlpha16 kDefault{65535, 0, 0, 65535};
    static constexpr PolicyGetter kPolicySpace = nullptr;
    static constexpr bool kClassVersionWord = false;
    static constexpr bool kRgbView = false;
};

class ZNTLABColor final : public ZNTColorBase<ZNTLABColor, LabTraits>
{
public:
    HRESULT put_LABA16(tovuLABAlpha16 color) override { return this->StoreValue(color); }
    HRESULT get_LABA16(tovuLABAlpha16* color) override { return this->LoadValue(color); }
};

struct XyzTraits
{
    using Value = tovuXYZA16;
    using Interface = IZNTXYZColor;
    static constexpr tovuZNTColorSpaceType kType = tovuZNTColorSpaceTypeXYZ;
    static constexpr LONG kChannels = 4;
    static constexpr const CLSID& kClassId = CLSID_ZNTXYZColor;
    static constexpr tovuXYZA16 kDefault{0, 0, 0, 65535};
    static constexpr PolicyGetter kPolicySpace = nullptr;
    static constexpr bool kClassVersionWord = false;
    static constexpr bool kRgbView = false;
};

class ZNTXYZColor final : public ZNTColorBase<ZNTXYZColor, XyzTraits>
{
public:
    HRESULT put_XYZA16(tovuXYZA16 color) override { return this->StoreValue(color); }
    HRESULT get_XYZA16(tovuXYZA16* color) override { return this->LoadValue(color); }
};

// QueryInterface takes the caller's reference and the local pointer drops its own on return, so an
// object that doesn't support riid is destroyed here.
template <class T> HRESULT Make(REFIID riid, void** object) noexcept
{
    return Kw::Guard([&] {
        auto color = Kw::MakeObject<T>();
        return color->QueryInterface(riid, object);
    });
}

} // namespace

// Declared outside the unnamed namespace, since a name inside it couldn't link to a definition
// elsewhere.
HRESULT CreateSpotColorObject(REFIID riid, void** object) noexcept;

// The caller's pointer is null after any failure below, and an unknown type gives E_FAIL.
// ConvertInto relies on this to make its result, so a new colour type needs a case here as well as
// in CreateColorByClassId.
HRESULT CreateColorObject(tovuZNTColorSpaceType type, IZNTColor** color) noexcept
{
    if (!color)
        return E_POINTER;
    *color = nullptr;
    void** out = reinterpret_cast<void**>(color);
    switch (type) {
    case tovuZNTColorSpaceTypeRGB:
        return Make<ZNTRGBColor>(IID_IZNTColor, out);
    case tovuZNTColorSpaceTypeCMYK:
        return Make<ZNTCMYKColor>(IID_IZNTColor, out);
    case tovuZNTColorSpaceTypeHSV:
        return Make<ZNTHSVColor>(IID_IZNTColor, out);
    case tovuZNTColorSpaceTypeHSL:
        return Make<ZNTHSLColor>(IID_IZNTColor, out);
    case tovuZNTColorSpaceTypeGray:
        return Make<ZNTGrayColor>(IID_IZNTColor, out);
    case tovuZNTColorSpaceTypeLAB:
        return Make<ZNTLABColor>(IID_IZNTColor, out);
    case tovuZNTColorSpaceTypeXYZ:
        return Make<ZNTXYZColor>(IID_IZNTColor, out);
    case tovuZNTColorSpaceTypeSpot:
        return CreateSpotColorObject(IID_IZNTColor, out);
    default:
        return E_FAIL;
    }
}

// Unlike CreateColorObject it lets the caller choose the interface, and an unknown class id gives
// the standard COM code for a class that isn't available.
HRESULT CreateColorByClassId(REFCLSID classId, REFIID riid, void** object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (classId == CLSID_ZNTRGBColor)
        return Make<ZNTRGBColor>(riid, object);
    if (classId == CLSID_ZNTCMYKColor)
        return Make<ZNTCMYKColor>(riid, object);
    if (classId == CLSID_ZNTHSVColor)
        return Make<ZNTHSVColor>(riid, object);
    if (classId == CLSID_ZNTHSLColor)
        return Make<ZNTHSLColor>(riid, object);
    if (classId == CLSID_ZNTGrayColor)
        return Make<ZNTGrayColor>(riid, object);
    if (classId == CLSID_ZNTLABColor)
        return Make<ZNTLABColor>(riid, object);
    if (classId == CLSID_ZNTXYZColor)
        return Make<ZNTXYZColor>(riid, object);
    if (classId == CLSID_ZNTSpotColor)
        return CreateSpotColorObject(riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Realises a colour for a target that is already known. A colour that doesn't answer kRealizerId
// gives E_NOTIMPL, so the caller can fall back on GetDeviceColor.
HRESULT RealizeColor(
    IZNTColor* color, const DeviceTarget& target, LONG bufferSize, BYTE* buffer, LONG* byteCount) noexcept
{
    if (!color || !byteCount)
        return E_POINTER;
    void* realizer = nullptr;
    if (FAILED(color->QueryInterface(kRealizerId, &realizer)) || !realizer)
        return E_NOTIMPL;
    // There is no Release on the realiser because QueryInterface gave it out without a reference;
    // the caller's reference on color keeps it alive during the call.
    return Kw::Guard(
        [&] { return static_cast<Realizer*>(realizer)->RealizeFor(target, bufferSize, buffer, byteCount); });
}

} // namespace ZntColor
