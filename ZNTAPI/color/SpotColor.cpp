// A tint of a named ink. Where the output has no channel for the ink it is painted
// as its CMYK equivalent or as its alternative colour, a process colour mixed from
// the spot space's two tint colours.
#include "ChannelConversions.h"
#include "ColorObjectBase.h"

#include <ZNTRecording.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZntColor {
namespace {

// LoadImpl accepts exactly this number, so raising it makes streams saved before the change fail
// with ZNT_E_UNSUPPORTED_VERSION unless the loader learns to read both.
constexpr std::uint16_t kVersion = 2;

// Holds a tint and an alpha in m_value and the ink in m_space. Device output and conversions to
// other models go through m_alternative, a process colour mixed on first use by
// ComputeAlternativeColor and kept until Changed drops it. Whatever alters the tint or the space
// must therefore call Changed, or the colour goes on painting with the old mix.
class ZNTSpotColor final
    : public Kw::ComObject<ZNTSpotColor, IZNTSpotColor, ColorPersistence, FileItemForwarder, ZNTFTMarshaller>
{
public:
    // Starts with the embedded spot space. If that can't be had, m_space stays null, and get_Name
    // and everything that needs the alternative colour return E_FAIL until a space is set or
    // loaded.
    ZNTSpotColor() noexcept
    {
        Kw::ComPtr<IZNTColorSpace> placeholder;
        if (SUCCEEDED(
                ZNTColorManagement::Instance().QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeSpot, placeholder.Put())))
            m_space = Kw::QueryAs<IZNTSpotColorSpace>(placeholder.Get());
    }

    HRESULT QueryOtherInterface(REFIID riid, void** object)
    {
        // IZNTSpotColor derives from IZNTColor, so the same pointer serves for both. The added
        // reference belongs to the caller.
        if (riid == IID_IZNTColor) {
            *object = static_cast<IZNTSpotColor*>(this);
            static_cast<IUnknown*>(*object)->AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    HRESULT get_ColorSpaceType(tovuZNTColorSpaceType* type) override
    {
        if (!type)
            return E_POINTER;
        *type = tovuZNTColorSpaceTypeSpot;
        return S_OK;
    }

    HRESULT putref_ColorSpace(IZNTColorSpace* space) override
    {
        if (!space)
            return E_POINTER;
        tovuZNTColorSpaceType type{};
        RETURN_IF_FAILED(space->get_ColorSpaceType(&type));
        if (type != tovuZNTColorSpaceTypeSpot)
            return E_INVALIDARG;
        // The cached alternative was mixed from the old space's tint colours, so it has to go
        // along with that space.
        m_space = Kw::QueryAs<IZNTSpotColorSpace>(space);
        Changed();
        return S_OK;
    }

    HRESULT get_ColorSpace(IZNTColorSpace** space) override { return m_space.CopyTo(space); }

    // A policy has no effect on a spot colour; the pointer is merely checked.
    HRESULT ApplyColorManagementPolicy(IZNTColorManagementPolicy* policy) override { return policy ? S_OK : E_POINTER; }

    HRESULT put_Alpha8(BYTE alpha) override { return put_Alpha16(Widen(alpha)); }
    HRESULT get_Alpha8(BYTE* alpha) override
    {
        if (!alpha)
            return E_POINTER;
        *alpha = Narrow(m_value.alpha);
        return S_OK;
    }
    HRESULT put_Alpha16(unsigned short alpha) override
    {
        m_value.alpha = alpha;
        m_dirty = true;
        // Alpha doesn't change the mix, so the cached alternative is kept and just given the new
        // alpha, where a tint change throws it away.
        const std::lock_guard lock(m_mutex);
        if (m_alternative)
            m_alternative->put_Alpha16(alpha);
        return S_OK;
    }
    HRESULT get_Alpha16(unsigned short* alpha) override
    {
        if (!alpha)
            return E_POINTER;
        *alpha = m_value.alpha;
        return S_OK;
    }

    // The duplicate builds its own alternative colour, so alpha changes never cross.
    HRESULT Duplicate(IZNTColor** duplicate) override
    {
        if (!duplicate)
            return E_POINTER;
        *duplicate = nullptr;
        return Kw::Guard([&] {
            // The copy shares the colour space object but starts without a cached alternative and
            // mixes one when it is first needed.
            auto copy = Kw::MakeObject<ZNTSpotColor>();
            copy->m_space = m_space;
            copy->m_value = m_value;
            *duplicate = static_cast<IZNTSpotColor*>(copy.Detach());
            return S_OK;
        });
    }

    // Painted as its CMYK equivalent where the canvas asks for that, else as its
    // alternative colour. (Spot channels of a raster canvas are the raster canvas's to
    // hand out; without one the colour falls back the same way.)
    HRESULT GetDeviceColor(IZNTCanvas2* canvas, LONG bufferSize, BYTE* buffer, LONG* byteCount) override
    {
        if (!canvas || !byteCount)
            return E_POINTER;
        DeviceTarget target;
        RETURN_IF_FAILED(QueryDeviceTarget(canvas, target));
        bool spotChannels = false;
        ULONG extendedOption = 0;
        RETURN_IF_FAILED(QuerySpotOptions(canvas, spotChannels, extendedOption));
        tovuCMYKEquivalent equivalent{};
        // The equivalent is used only when the target is CMYK, the option is 1, a space is set and
        // that space answers exactly S_OK. Any other answer, S_FALSE included, drops through to
        // the alternative colour below.
        if (target.model == tovuZNTColorSpaceTypeCMYK && extendedOption == 1 && m_space
            && m_space->GetCMYKEquivalent(&equivalent, nullptr) == S_OK) {
            // The equivalent describes the full ink, so each component is scaled by the tint and
            // rounded. A tint of 32768 turns a cyan of 40000 into 20000, and a tint of 0 leaves no
            // ink at all.
            const double t = m_value.tint / 65535.0;
            const auto scaled = [t](std::uint16_t ink) {
                return static_cast<std::uint16_t>(static_cast<std::int64_t>(ink * t + 0.5));
            };
            const std::uint16_t words[6] = {scaled(equivalent.cyan), scaled(equivalent.magenta),
                scaled(equivalent.yellow), scaled(equivalent.black), m_value.alpha, 0x00FF};
            BYTE bytes[12];
            LONG count = 12;
            // In 8-bit form the four inks and alpha are narrowed and the sixth byte is set
            // directly, which gives 6 bytes. The 16-bit form copies all six words, which gives 12.
            if (target.precision == tovuZNTColorPrecisionType8bit) {
                for (int i = 0; i < 5; ++i)
                    bytes[i] = Narrow(words[i]);
                bytes[5] = 0xFF;
                count = 6;
            } else {
                std::memcpy(bytes, words, sizeof words);
            }
            *byteCount = count;
            // The byte count always reports the full size here, even without a buffer, so a caller
            // can ask for the size first. A buffer that is too small gets just the leading bytes.
            if (buffer && bufferSize > 0)
                std::memcpy(buffer, bytes, static_cast<std::size_t>(std::min<LONG>(bufferSize, count)));
            return S_OK;
        }
        Kw::ComPtr<IZNTColor> alternative;
        RETURN_IF_FAILED(ComputeAlternativeColor(alternative));
        return alternative->GetDeviceColor(canvas, bufferSize, buffer, byteCount);
    }

    // Compares what would be painted, not the objects: first the ink name, tint and alpha, then
    // the two alternative colours on the given canvas. Two spaces that share a name but mix
    // differently can so still be told apart.
    HRESULT IsDeviceColorEqual(IZNTColor* other, IZNTCanvas2* canvas, VARIANT_BOOL* equal) override
    {
        if (equal)
            *equal = VARIANT_FALSE;
        auto spot = Kw::QueryAs<IZNTSpotColor>(other);
        if (!spot)
            return S_FALSE;
        BSTR mine = nullptr, theirs = nullptr;
        get_Name(&mine);
        spot->get_Name(&theirs);
        // Both names are copied into strings of their own before the BSTRs are freed.
        const std::u16string a = FromBstr(mine), b = FromBstr(theirs);
        SysFreeString(mine);
        SysFreeString(theirs);
        const auto lower = [](std::u16string text) {
            // Folds only the letters A to Z. "INK a" matches "Ink A", but accented letters that
            // differ in case count as different names.
            for (auto& unit : text)
                if (unit >= u'A' && unit <= u'Z')
                    unit = static_cast<char16_t>(unit - u'A' + u'a');
            return text;
        };
        BYTE tintA = 0, tintB = 0, alphaA = 0, alphaB = 0;
        // Tint and alpha are compared at 8 bits, so 16-bit values that narrow to the same byte
        // pass as equal. IsEqualTo compares all 16 bits.
        get_Tint8(&tintA);
        spot->get_Tint8(&tintB);
        get_Alpha8(&alphaA);
        spot->get_Alpha8(&alphaB);
        if (lower(a) != lower(b) || tintA != tintB || alphaA != alphaB)
            return S_FALSE;
        Kw::ComPtr<IZNTColor> myAlternative, theirAlternative;
        RETURN_IF_FAILED(get_AlternativeColor(myAlternative.Put()));
        RETURN_IF_FAILED(spot->get_AlternativeColor(theirAlternative.Put()));
        return myAlternative->IsDeviceColorEqual(theirAlternative.Get(), canvas, equal);
    }

    // Gives out the address of m_value itself, which stays valid only as long as this object. The
    // two channels are tint and alpha. After writing through the pointer a caller has to call
    // UpdateFromBuffer, because such writes reach neither the dirty flag nor the cached
    // alternative.
    HRESULT QueryBuffer(
        void** buffer, tovuZNTColorSpaceType* type, LONG* channelCount, tovuZNTColorPrecisionType* precision) override
    {
        if (buffer)
            *buffer = &m_value;
        if (type)
            *type = tovuZNTColorSpaceTypeSpot;
        if (channelCount)
            *channelCount = 2;
        if (precision)
            *precision = tovuZNTColorPrecisionType16bit;
        return S_OK;
    }

    HRESULT UpdateFromBuffer() override
    {
        Changed();
        return S_OK;
    }

    HRESULT ConvertTo(tovuZNTColorSpaceType type, IZNTColor** result) override
    {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        // A spot colour needs no conversion to its own model, so the caller gets a duplicate with
        // the ink intact. Any other model is reached from the alternative colour, and the ink name
        // is lost on the way.
        if (type == tovuZNTColorSpaceTypeSpot)
            return Duplicate(result);
        Kw::ComPtr<IZNTColor> alternative;
        RETURN_IF_FAILED(ComputeAlternativeColor(alternative));
        return alternative->ConvertTo(type, result);
    }

    HRESULT ConvertToColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent, VARIANT_BOOL compensation,
        tovuZNTColorConversionRule rule, tovuZNTColorTransformQuality quality, IZNTColor** result) override
    {
        if (!space || !result)
            return E_POINTER;
        *result = nullptr;
        tovuZNTColorSpaceType type{};
        RETURN_IF_FAILED(space->get_ColorSpaceType(&type));
        if (type == tovuZNTColorSpaceTypeSpot) {
            // There is no conversion from one ink to another: a spot target has to be the very
            // space object this colour uses, even if another space carries the same name.
            if (ZNTColorSpace::Identity(space).Get() != ZNTColorSpace::Identity(m_space.Get()).Get())
                return E_INVALIDARG;
            return Duplicate(result);
        }
        Kw::ComPtr<IZNTColor> alternative;
        RETURN_IF_FAILED(ComputeAlternativeColor(alternative));
        return alternative->ConvertToColorSpace(space, intent, compensation, rule, quality, result);
    }

    // A space always answers, or the colour has none.
    HRESULT get_Name(BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = nullptr;
        if (!m_space)
            return E_FAIL;
        return m_space->get_Name(name);
    }

    HRESULT put_Tint8(BYTE tint) override { return put_Tint16(Widen(tint)); }
    HRESULT get_Tint8(BYTE* tint) override
    {
        if (!tint)
            return E_POINTER;
        *tint = Narrow(m_value.tint);
        return S_OK;
    }
    HRESULT put_Tint16(unsigned short tint) override
    {
        m_value.tint = tint;
        // The tint decides the mix, so the cached alternative has to be dropped, not patched as it
        // is for alpha.
        Changed();
        return S_OK;
    }
    HRESULT get_Tint16(unsigned short* tint) override
    {
        if (!tint)
            return E_POINTER;
        *tint = m_value.tint;
        return S_OK;
    }

    HRESULT get_AlternativeColor(IZNTColor** color) override
    {
        if (!color)
            return E_POINTER;
        *color = nullptr;
        Kw::ComPtr<IZNTColor> alternative;
        RETURN_IF_FAILED(ComputeAlternativeColor(alternative));
        // The caller gets a duplicate because the computed colour is the cached one. Handing that
        // out would let outside edits change how this colour paints.
        return alternative->Duplicate(color);
    }

    // ---- persistence ----

    HRESULT GetClassID(CLSID* classId) override
    {
        if (!classId)
            return E_POINTER;
        *classId = CLSID_ZNTSpotColor;
        return S_OK;
    }
    HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (size)
            size->QuadPart = 0;
        return E_NOTIMPL;
    }
    // The Persist pair stores the colour space in the stream. The Item pair leaves it out, since
    // within a recording SaveReferences and LoadReferences carry it, and ItemLoad keeps whatever
    // space is already set.
    HRESULT PersistSave(IStream* stream, BOOL clearDirty) override { return SaveImpl(stream, clearDirty, true); }
    HRESULT PersistLoad(IStream* stream) override { return LoadImpl(stream, true); }
    HRESULT ItemSave(IStream* stream, BOOL clearDirty) override { return SaveImpl(stream, clearDirty, false); }
    HRESULT ItemLoad(IStream* stream) override { return LoadImpl(stream, false); }
    // Inside a recording the spot colour space travels through the recording's cache
    // of spot spaces: a list of one.
    HRESULT LoadReferences(IZNTFileStorage* storage, IStream* stream) override
    {
        if (!storage || !stream)
            return E_POINTER;
        ULONG count = 0;
        RETURN_IF_FAILED(storage->ReadReferenceCount(&count));
        // SaveReferences always writes a count of one, so any other count is refused before a
        // space is read.
        if (count != 1)
            return E_FAIL;
        Kw::ComPtr<IZNTSpotColorSpace> space;
        RETURN_IF_FAILED(storage->ReadSpotColorSpace(space.Put()));
        // Setting the space through putref_ColorSpace repeats the type check and drops the
        // alternative mixed from the former space.
        RETURN_IF_FAILED(putref_ColorSpace(space.Get()));
        return storage->SkipReferences();
    }
    HRESULT SaveReferences(IZNTFileStorage* storage, IStream* stream) override
    {
        if (!storage || !stream)
            return E_POINTER;
        RETURN_IF_FAILED(storage->WriteReferenceCount(1));
        return storage->WriteSpotColorSpace(m_space.Get());
    }

    // Strict equality: the same space object and the same 16-bit tint and alpha. A mismatch
    // returns S_FALSE with the flag false, so both the return value and the flag carry the answer.
    HRESULT IsEqualTo(IUnknown* other, VARIANT_BOOL* equal) override
    {
        if (equal)
            *equal = VARIANT_FALSE;
        auto spot = Kw::QueryAs<IZNTSpotColor>(other);
        if (!spot)
            return S_FALSE;
        Kw::ComPtr<IZNTColorSpace> space;
        spot->get_ColorSpace(space.Put());
        unsigned short tint = 0, alpha = 0;
        spot->get_Tint16(&tint);
        spot->get_Alpha16(&alpha);
        if (ZNTColorSpace::Identity(space.Get()).Get() != ZNTColorSpace::Identity(m_space.Get()).Get()
            || tint != m_value.tint || alpha != m_value.alpha)
            return S_FALSE;
        if (equal)
            *equal = VARIANT_TRUE;
        return S_OK;
    }

private:
    // Marks the colour as unsaved and drops the cached mix. LoadImpl relies on the second effect
    // and has to undo the first.
    void Changed() noexcept
    {
        m_dirty = true;
        const std::lock_guard lock(m_mutex);
        m_alternative.Reset();
    }

    // Returns the cached mix or makes it from the space's two tint colours. The colour handed out
    // is the cached object itself, not a copy, so callers within the class must not alter it.
    HRESULT ComputeAlternativeColor(Kw::ComPtr<IZNTColor>& out)
    {
        // The lock covers the whole computation, so a second thread waits and then finds the
        // finished colour instead of mixing its own.
        const std::lock_guard lock(m_mutex);
        if (m_alternative) {
            out = m_alternative;
            return S_OK;
        }
        if (!m_space)
            return E_FAIL;
        Kw::ComPtr<IZNTColor> low, high;
        RETURN_IF_FAILED(m_space->GetTintTransformParams(low.Put(), high.Put()));
        // Both ends get this colour's alpha. Where alpha is among the mixed channels, the
        // difference is then zero and it comes through unchanged at any tint.
        low->put_Alpha16(m_value.alpha);
        high->put_Alpha16(m_value.alpha);
        Kw::ComPtr<IZNTICCColorSpace> alternativeSpace;
        RETURN_IF_FAILED(m_space->get_AlternativeColorSpace(alternativeSpace.Put()));
        void* lowBuffer = nullptr;
        void* highBuffer = nullptr;
        tovuZNTColorSpaceType model{}, highModel{};
        LONG channels = 0, highChannels = 0;
        RETURN_IF_FAILED(low->QueryBuffer(&lowBuffer, &model, &channels, nullptr));
        RETURN_IF_FAILED(high->QueryBuffer(&highBuffer, &highModel, &highChannels, nullptr));
        // Channels are mixed by position, so both ends must share a model and a channel count.
        // More than five channels would run past the end of the mixed array.
        if (model == tovuZNTColorSpaceTypeSpot || model != highModel || channels != highChannels || channels > 5)
            return E_FAIL;
        // Tint 0 gives the first colour and 65535 the second, with a straight line between them.
        const double t = m_value.tint / 65535.0;
        std::uint16_t mixed[5] = {};
        for (LONG i = 0; i < channels; ++i) {
            const int from = static_cast<const std::uint16_t*>(lowBuffer)[i];
            const int to = static_cast<const std::uint16_t*>(highBuffer)[i];
            // The difference is taken as int because it may be negative. From 60000 to 10000 at
            // tint 32768 the sum is about 34999.6, which rounds to 35000. Adding the start value
            // before the truncation keeps the sum positive, so adding 0.5 rounds correctly.
            mixed[i] = static_cast<std::uint16_t>(static_cast<std::int64_t>((to - from) * t + from + 0.5));
        }
        Kw::ComPtr<IZNTColor> color;
        RETURN_IF_FAILED(CreateColorObject(model, color.Put()));
        if (alternativeSpace)
            color->putref_ColorSpace(alternativeSpace.Get());
        void* target = nullptr;
        RETURN_IF_FAILED(color->QueryBuffer(&target, nullptr, nullptr, nullptr));
        std::memcpy(target, mixed, static_cast<std::size_t>(channels) * 2);
        // The values were written straight into the new colour's buffer, so it has to be told
        // before anyone uses it.
        RETURN_IF_FAILED(color->UpdateFromBuffer());
        // The cache is filled only after every step has succeeded, so a failure leaves it empty
        // and the next call tries again.
        m_alternative = color;
        out = std::move(color);
        return S_OK;
    }

    // Writes the version, then tint and alpha, then the space if asked for. LoadImpl reads in the
    // same order with the same flag, so the two must change together.
    HRESULT SaveImpl(IStream* stream, BOOL clearDirty, bool withColorSpace)
    {
        if (!stream)
            return E_POINTER;
        StreamWriter writer(stream);
        RETURN_IF_FAILED(writer.WriteValue(kVersion));
        RETURN_IF_FAILED(writer.WriteValue(m_value));
        if (withColorSpace)
            RETURN_IF_FAILED(SaveColorSpace(stream, m_space.Get()));
        // The flag is cleared only after all writes have succeeded, so a failed save still leaves
        // the colour dirty.
        if (clearDirty)
            m_dirty = false;
        return S_OK;
    }

    // Everything is read into locals and checked first, so a stream that fails partway leaves the
    // colour as it was.
    HRESULT LoadImpl(IStream* stream, bool withColorSpace)
    {
        if (!stream)
            return E_POINTER;
        StreamReader reader(stream);
        std::uint16_t version = 0;
        tovuSpotA16 value{};
        RETURN_IF_FAILED(reader.ReadValue(version));
        if (version != kVersion)
            return ZNT_E_UNSUPPORTED_VERSION;
        RETURN_IF_FAILED(reader.ReadValue(value));
        Kw::ComPtr<IZNTSpotColorSpace> space = m_space;
        if (withColorSpace) {
            Kw::ComPtr<IZNTColorSpace> loaded;
            RETURN_IF_FAILED(LoadColorSpace(stream, true, loaded.Put()));
            space = Kw::QueryAs<IZNTSpotColorSpace>(loaded.Get());
            // A stream without a space is accepted and leaves the colour with none. A space that
            // is present but isn't a spot space makes the stream invalid.
            if (loaded && !space)
                return ZNT_E_INVALID_STREAM_DATA;
        }
        m_value = value;
        m_space = space;
        Changed();
        // This has to follow Changed, which sets the flag, or a freshly loaded colour would report
        // itself as unsaved.
        m_dirty = false;
        return S_OK;
    }

    Kw::ComPtr<IZNTSpotColorSpace> m_space;
    // Null means that the mix has to be computed before its next use.
    Kw::ComPtr<IZNTColor> m_alternative;
    std::recursive_mutex m_mutex;
    // A new colour starts at full tint and full alpha and counts as unsaved.
    tovuSpotA16 m_value{65535, 65535};
    bool m_dirty = true;
};

} // namespace

HRESULT CreateSpotColorObject(REFIID riid, void** object) noexcept
{
    return Kw::Guard([&] {
        // The local pointer keeps its own reference while the interface is queried. If the query
        // fails, that reference is the last one and the new object goes away with it.
        auto color = Kw::MakeObject<ZNTSpotColor>();
        return color->QueryInterface(riid, object);
    });
}

} // namespace ZntColor
