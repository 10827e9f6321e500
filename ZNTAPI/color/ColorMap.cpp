// A list of colour replacements: "from" and "to" colours of one type and size, kept
// as duplicates so that later changes of the caller's colours do not reach the map.
#include "ColorCommon.h"
#include "ColorObjects.h"
#include "ObjectStreams.h"

#include <KwCore/ComObject.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTAPILib/PersistForwarders.h>

#include <ZNTRecording.h>
#include <memory>

namespace ZntColor {

// IPersistStream and IZNTColorMap both have IsDirty, and IPersistStream and
// IZNTFileItem both have Load and Save; each reaches the class under its own name
// (the file item through the runtime's shared forwarder).
struct MapPersistForwarder : IPersistStream
{
    // PersistIsDirty looks at the map's own flag and then at its colours, while MapIsDirty reports
    // the flag alone, so the two interfaces can give different answers for the same map.
    HRESULT IsDirty() final { return PersistIsDirty(); }
    // Through IPersistStream the colours are part of the stream, hence true. ItemLoad and ItemSave
    // pass false, because there the colours travel as references.
    HRESULT Load(IStream* stream) final { return LoadImpl(stream, true); }
    HRESULT Save(IStream* stream, BOOL clearDirty) final { return SaveImpl(stream, clearDirty != FALSE, true); }
    virtual HRESULT PersistIsDirty() = 0;
    virtual HRESULT LoadImpl(IStream* stream, bool withColors) = 0;
    virtual HRESULT SaveImpl(IStream* stream, bool clearDirty, bool withColors) = 0;

protected:
    // Protected and not virtual: nobody can delete a map through this interface, so its lifetime
    // stays with the reference count.
    ~MapPersistForwarder() = default;
};

struct MapForwarder : IZNTColorMap
{
    HRESULT IsDirty() final { return MapIsDirty(); }
    virtual HRESULT MapIsDirty() = 0;

protected:
    ~MapForwarder() = default;
};

} // namespace ZntColor

// The forwarder carries the identifier of the interface it stands in for, so a query for
// IPersistStream finds it. The specialization has to come before the class that lists the
// forwarder as a base.
template <> struct InterfaceId<ZntColor::MapPersistForwarder>
{
    static constexpr IID value = InterfaceId<IPersistStream>::value;
};
template <> struct InterfaceId<ZntColor::MapForwarder>
{
    static constexpr IID value = InterfaceId<IZNTColorMap>::value;
};

namespace ZntColor {
namespace {

// Eight bytes for this size value itself plus four for the pair count. The 64-bit type matters,
// since SaveImpl writes the constant at its own width.
constexpr std::uint64_t kHeaderSize = 12;
// Colours of the file-item form come later, as references: the count alone is read.
constexpr std::uint32_t kMaxReferencedPairs = 1u << 20;

struct ArrayDeleter
{
    // Destroying an array of VT_UNKNOWN also releases each interface pointer in it, so dropping an
    // ArrayPtr gives up its colours too. Null elements are allowed.
    void operator()(SAFEARRAY* array) const noexcept { SafeArrayDestroy(array); }
};
using ArrayPtr = std::unique_ptr<SAFEARRAY, ArrayDeleter>;

// A one-dimensional array of pointer-sized elements, or null.
bool IsColorVector(SAFEARRAY* array) noexcept
{
    // Elements reads the data as a plain run of pointers, which only holds for one dimension and
    // this element size. The element type is not looked at here; SetColors tests it separately.
    return array && SafeArrayGetDim(array) == 1 && SafeArrayGetElemsize(array) == sizeof(void*);
}

ULONG CountOf(SAFEARRAY* array) noexcept
{
    // These start values describe an empty range, so an array whose bounds cannot be read counts
    // as 0. Bounds 1 to 3 give 3 - 1 + 1 = 3.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    return upper >= lower ? static_cast<ULONG>(upper - lower + 1) : 0;
}

IUnknown** Elements(SAFEARRAY* array) noexcept
{
    // The data begins at the lower bound, so callers index from 0 whatever that bound is. The
    // pointers are borrowed: no reference is added.
    return static_cast<IUnknown**>(array->pvData);
}

ArrayPtr NewVector(ULONG count)
{
    // The new elements are null, so an array that is only partly filled can still be destroyed.
    // Failure throws, so calls belong inside Kw::Guard.
    ArrayPtr array(SafeArrayCreateVector(VT_UNKNOWN, 0, count));
    if (!array)
        throw std::bad_alloc();
    return array;
}

// The type and size that all colours of one copy must share. Negative bytes mean that no colour
// has been seen yet; the first one fills it in.
struct Reference
{
    tovuZNTColorSpaceType type{};
    LONG bytes = -1;
};

// Checks one colour against the reference and stores its duplicate.
HRESULT CopyColor(IUnknown* element, Reference& reference, IUnknown*& slot)
{
    if (!element)
        return E_INVALIDARG;
    auto color = Kw::QueryAs<IZNTColor>(element);
    if (!color)
        return E_INVALIDARG;
    tovuZNTColorSpaceType type{};
    LONG channels = 0;
    tovuZNTColorPrecisionType precision{};
    // With a null buffer the call only serves to learn the type, channel count and precision.
    RETURN_IF_FAILED(color->QueryBuffer(nullptr, &type, &channels, &precision));
    // The precision value serves as the bytes per channel: 4 channels at a precision of 2 make 8
    // bytes.
    const LONG bytes = channels * precision;
    if (reference.bytes < 0)
        reference = {type, bytes};
    else if (type != reference.type || bytes != reference.bytes)
        return E_INVALIDARG;
    Kw::ComPtr<IZNTColor> copy;
    if (FAILED(color->Duplicate(copy.Put())))
        return E_INVALIDARG;
    // The slot takes over the reference, which the array releases when it is destroyed.
    slot = copy.Detach();
    return S_OK;
}

// Leaves both results null or both filled with the same count. A null or empty source succeeds
// with null results, so an empty map can be copied. Results are reset first and must therefore not
// be the sources.
HRESULT CopyColorArrays(SAFEARRAY* from, SAFEARRAY* to, ArrayPtr& newFrom, ArrayPtr& newTo)
{
    newFrom.reset();
    newTo.reset();
    if (!from)
        return S_OK;
    if (!IsColorVector(from) || !IsColorVector(to))
        return E_INVALIDARG;
    const ULONG count = CountOf(from);
    if (count == 0)
        return S_OK;
    if (CountOf(to) < count)
        return E_INVALIDARG;
    return Kw::Guard([&]() -> HRESULT {
        ArrayPtr a = NewVector(count), b = NewVector(count);
        // One reference serves both loops, so the first "from" colour also fixes what the "to"
        // colours must be.
        Reference reference;
        for (ULONG i = 0; i < count; ++i)
            RETURN_IF_FAILED(CopyColor(Elements(from)[i], reference, Elements(a.get())[i]));
        for (ULONG i = 0; i < count; ++i)
            RETURN_IF_FAILED(CopyColor(Elements(to)[i], reference, Elements(b.get())[i]));
        // Reached only when every colour was copied; an earlier return destroys the partial arrays
        // and leaves the results null.
        newFrom = std::move(a);
        newTo = std::move(b);
        return S_OK;
    });
}

class ZNTColorMap final
    : public Kw::ComObject<ZNTColorMap, MapForwarder, MapPersistForwarder, FileItemForwarder, ZNTFTMarshaller>
{
public:
    HRESULT QueryOtherInterface(REFIID riid, void** object)
    {
        // IPersist is only a base of IPersistStream and not in the class's own list, so it is
        // answered here by way of that forwarder.
        if (riid != IID_IPersist)
            return E_NOINTERFACE;
        *object = static_cast<IPersist*>(static_cast<MapPersistForwarder*>(this));
        AddRef();
        return S_OK;
    }

    HRESULT SetColors(SAFEARRAY* fromColors, SAFEARRAY* toColors) override
    {
        if (!fromColors || !toColors)
            return E_POINTER;
        VARTYPE fromType = VT_EMPTY, toType = VT_EMPTY;
        if (!IsColorVector(fromColors) || !IsColorVector(toColors) || CountOf(fromColors) != CountOf(toColors)
            || FAILED(SafeArrayGetVartype(fromColors, &fromType)) || FAILED(SafeArrayGetVartype(toColors, &toType))
            || fromType != VT_UNKNOWN || toType != VT_UNKNOWN)
            return E_INVALIDARG;
        // Arguments refused above leave the map as it was. From here on the old colours are gone,
        // so a colour that fails to copy leaves the map empty and dirty.
        m_from.reset();
        m_to.reset();
        m_dirty = true;
        return CopyColorArrays(fromColors, toColors, m_from, m_to);
    }

    // Hands out fresh duplicates in arrays the caller must destroy. An empty map succeeds with two
    // null arrays; a map whose elements are still null after ItemLoad fails with E_INVALIDARG.
    HRESULT GetColors(SAFEARRAY** fromColors, SAFEARRAY** toColors) override
    {
        if (!fromColors || !toColors)
            return E_POINTER;
        *fromColors = *toColors = nullptr;
        ArrayPtr from, to;
        RETURN_IF_FAILED(CopyColorArrays(m_from.get(), m_to.get(), from, to));
        *fromColors = from.release();
        *toColors = to.release();
        return S_OK;
    }

    HRESULT MapIsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT ClearDirty() override
    {
        m_dirty = false;
        return S_OK;
    }
    HRESULT IsEmpty(VARIANT_BOOL* empty) override
    {
        // The answer goes out twice, as the return code and through the pointer, which may be
        // null.
        const bool isEmpty = !m_from || CountOf(m_from.get()) == 0;
        if (empty)
            *empty = Kw::ToVariantBool(isEmpty);
        return isEmpty ? S_OK : S_FALSE;
    }
    HRESULT Duplicate(IZNTColorMap** copy) override
    {
        if (!copy)
            return E_POINTER;
        *copy = nullptr;
        return Kw::Guard([&]() -> HRESULT {
            // The copy starts out dirty, whatever the state of this map.
            auto map = Kw::MakeObject<ZNTColorMap>();
            RETURN_IF_FAILED(CopyColorArrays(m_from.get(), m_to.get(), map->m_from, map->m_to));
            *copy = static_cast<MapForwarder*>(map.Detach());
            return S_OK;
        });
    }

    // ---- persistence ----

    HRESULT GetClassID(CLSID* classId) override
    {
        if (!classId)
            return E_POINTER;
        *classId = CLSID_ZNTColorMap;
        return S_OK;
    }
    HRESULT PersistIsDirty() override
    {
        if (m_dirty)
            return S_OK;
        // A colour can change without the map noticing, so each one that can be persisted is asked
        // as well.
        for (SAFEARRAY* array : {m_from.get(), m_to.get()})
            if (array)
                for (ULONG i = 0; i < CountOf(array); ++i)
                    if (auto persist = Kw::QueryAs<IPersistStream>(Elements(array)[i]);
                        persist && persist->IsDirty() == S_OK)
                        return S_OK;
        return S_FALSE;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (!size)
            return E_POINTER;
        size->QuadPart = m_from ? kHeaderSize : 0;
        return S_OK;
    }

    // Writes the header size, the pair count and, if asked, all "from" colours followed by all
    // "to" colours. Two pairs give 12, 2, from 0, from 1, to 0, to 1. The size covers the header
    // alone, with or without colours.
    HRESULT SaveImpl(IStream* stream, bool clearDirty, bool withColors) override
    {
        StreamWriter writer(stream);
        // Null arrays give a count of 0, which keeps the loops below from touching them.
        const ULONG count = m_from ? CountOf(m_from.get()) : 0;
        RETURN_IF_FAILED(writer.WriteValue(kHeaderSize));
        RETURN_IF_FAILED(writer.WriteValue(static_cast<std::uint32_t>(count)));
        if (withColors)
            for (SAFEARRAY* array : {m_from.get(), m_to.get()})
                for (ULONG i = 0; i < count; ++i)
                    RETURN_IF_FAILED(ZntColor::SaveObject(Elements(array)[i], stream, clearDirty));
        // Only after every write succeeded, so a failed save leaves the map dirty.
        if (clearDirty)
            m_dirty = false;
        return S_OK;
    }

    HRESULT LoadImpl(IStream* stream, bool withColors) override
    {
        // The old colours go before anything is read, so a failed load leaves an empty map.
        m_from.reset();
        m_to.reset();
        m_dirty = true;
        StreamReader reader(stream);
        std::uint64_t size = 0;
        std::uint32_t count = 0;
        RETURN_IF_FAILED(reader.ReadValue(size));
        if (size < kHeaderSize)
            return ZNT_E_INVALID_STREAM_DATA;
        RETURN_IF_FAILED(reader.ReadValue(count));
        if (count == 0)
            return S_OK;
        // The count comes from the stream and is tested before it sizes an allocation. Three pairs
        // with colours need at least 2 * 3 * 16 = 96 remaining bytes; the 64-bit product cannot
        // overflow.
        std::uint64_t left = 0;
        RETURN_IF_FAILED(reader.Remaining(left));
        // Every colour takes at least its 16-byte class identifier.
        if (withColors ? 2 * std::uint64_t{count} * sizeof(GUID) > left : count > kMaxReferencedPairs)
            return ZNT_E_INVALID_STREAM_DATA;
        return Kw::Guard([&]() -> HRESULT {
            // Filled as locals and moved into the map only when complete. Without colours the
            // elements stay null until LoadReferences fills them.
            ArrayPtr from = NewVector(count), to = NewVector(count);
            if (withColors)
                for (SAFEARRAY* array : {from.get(), to.get()})
                    for (std::uint32_t i = 0; i < count; ++i)
                        RETURN_IF_FAILED(
                            ZntColor::LoadObject(stream, IID_IUnknown, reinterpret_cast<void**>(&Elements(array)[i])));
            m_from = std::move(from);
            m_to = std::move(to);
            return S_OK;
        });
    }

    HRESULT ItemLoad(IStream* stream) override { return LoadImpl(stream, false); }
    HRESULT ItemSave(IStream* stream, BOOL clearDirty) override { return SaveImpl(stream, clearDirty != FALSE, false); }
    // Inside a recording the colours travel through the recording's colour cache:
    // all from colours, then all to colours.
    HRESULT LoadReferences(IZNTFileStorage* storage, IStream* stream) override
    {
        // Relies on ItemLoad having run first, since the arrays it created tell how many colours
        // to expect.
        if (!storage || !stream)
            return E_POINTER;
        if (!m_from != !m_to)
            return E_INVALIDARG;
        const ULONG count = m_from ? CountOf(m_from.get()) : 0;
        ULONG references = 0;
        RETURN_IF_FAILED(storage->ReadReferenceCount(&references));
        // Each pair has two references, so 3 pairs must find 6. The product is formed in 64 bits
        // so that it cannot wrap.
        if (references != 2ull * count)
            return E_FAIL;
        for (SAFEARRAY* array : {m_from.get(), m_to.get()}) {
            for (ULONG i = 0; array && i < count; ++i) {
                Kw::ComPtr<IZNTColor> color;
                RETURN_IF_FAILED(storage->ReadColor(color.Put(), VARIANT_TRUE));
                // Taken by reference so that the new colour lands in the array. Any colour already
                // there is released first, or its reference would leak.
                IUnknown*& element = Elements(array)[i];
                if (element)
                    element->Release();
                element = color ? static_cast<IUnknown*>(color.Detach()) : nullptr;
            }
        }
        m_dirty = true;
        return storage->SkipReferences();
    }
    HRESULT SaveReferences(IZNTFileStorage* storage, IStream* stream) override
    {
        if (!storage || !stream)
            return E_POINTER;
        const ULONG count = m_from && m_to ? CountOf(m_from.get()) : 0;
        // Written even for an empty map, as 0, because LoadReferences reads a count in every case.
        RETURN_IF_FAILED(storage->WriteReferenceCount(2 * count));
        for (SAFEARRAY* array : {m_from.get(), m_to.get()})
            for (ULONG i = 0; i < count; ++i)
                RETURN_IF_FAILED(storage->WriteColor(Kw::QueryAs<IZNTColor>(Elements(array)[i]).Get()));
        return S_OK;
    }

private:
    // Both null or both of the same length; the methods that replace them keep this pairing, and
    // code that indexes one by the other's count depends on it.
    ArrayPtr m_from, m_to;
    bool m_dirty = true;
};

} // namespace

HRESULT CreateColorMap(REFIID riid, void** object) noexcept
{
    // The temporary owner drops its reference at the end of the statement, so the caller's
    // reference from QueryInterface is the one that remains. If the interface is refused, the map
    // is destroyed here.
    return Kw::Guard([&] { return Kw::MakeObject<ZNTColorMap>()->QueryInterface(riid, object); });
}

} // namespace ZntColor
