/*
 * Keeps the object caches of a recording and writes or rebuilds them through the ZNTF_ObjectCaches
 * record. For writing, BindWriter must come before WriteObjectCaches and WriteReferenceCount,
 * which otherwise return E_UNEXPECTED. For reading, a Reading object puts the current reader and
 * target in place for its lifetime, and ReadReferenceCount and SkipReferences work on that reader.
 * Where the check at the end of a cache record finds a slot empty, all slots are reset.
 */
#include "recording/FileStorage.h"

#include "recording/CommandStream.h"

#include <ZNTStreams.h>

#include <utility>

namespace ZNT::Recording {

namespace {

// Calls f(cache slot, type index) for the twelve caches in type order.
template <class F, std::size_t... I>
void ForEachCache(ZNTFObjectCaches& caches, F&& f, std::index_sequence<I...>) noexcept
{
    (f(std::get<I>(caches), static_cast<int>(I)), ...);
}
// Empty slots are visited too, so callbacks test for null where they need the cache. f must not
// throw, as both overloads are noexcept.
template <class F> void ForEachCache(ZNTFObjectCaches& caches, F&& f) noexcept
{
    ForEachCache(caches, f, std::make_index_sequence<kObjectTypeCount>{});
}

// The argument of one cache in ZNTF_ObjectCaches: tag 01 tt, u32 length 4, i32 size.
constexpr std::uint32_t kCacheArgumentLength = 4;

// One argument of ZNTF_ObjectCaches. With create the cache is made (or emptied) with
// the configured size; otherwise the size written is its number of array entries.
template <class T>
HRESULT InitObjectCache(std::unique_ptr<ZNTFObjectCache<T>>& cache, bool create, int index,
    tovuZNTFCachingType cachingType, bool outputMode, RecordWriter& writer) noexcept
{
    // Without create, an empty slot is written as size 0.
    std::int32_t size = 0;
    if (create) {
        size = (outputMode ? kOutputCacheSizes : kCacheSizes)[index];
        if (cache)
            cache->Clear(true);
        else
            cache.reset(new (std::nothrow) ZNTFObjectCache<T>(cachingType, size, outputMode));
        if (!cache)
            return E_OUTOFMEMORY;
    } else if (cache) {
        size = static_cast<std::int32_t>(cache->ArraySize());
    }
    // Types count from 1 in the stream and slots from 0; ReadObjectCaches matches them the same
    // way.
    writer.WriteTag({ZNTFObjectKindCached, static_cast<std::uint8_t>(index + 1)});
    writer.Write(kCacheArgumentLength);
    // Complemented sizes mark output mode.
    writer.Write(outputMode ? ~size : size);
    return writer.Status();
}

} // namespace

// No reference is taken here, and the three IUnknown methods forward to the owner, so the storage
// has no count of its own and relies on the owner outliving it.
ZNTFileStorage::ZNTFileStorage(IUnknown& owner) noexcept
    : m_Owner(owner)
{ }

ZNTFileStorage::~ZNTFileStorage() = default;

HRESULT ZNTFileStorage::QueryInterface(REFIID riid, void** object)
{
    return m_Owner.QueryInterface(riid, object);
}

ULONG ZNTFileStorage::AddRef()
{
    return m_Owner.AddRef();
}

ULONG ZNTFileStorage::Release()
{
    return m_Owner.Release();
}

// The writer's address is kept, so the writer must live as long as this storage writes through it.
void ZNTFileStorage::BindWriter(
    IZNTEngine* engine, RecordWriter& writer, tovuZNTFCachingType cachingType, bool outputMode) noexcept
{
    m_ipEngine = engine;
    m_pWriter = &writer;
    m_CachingType = cachingType;
    m_bOutputMode = outputMode;
}

void ZNTFileStorage::BindReading(
    IZNTEngine* engine, StreamVersion version, tovuZNTFCachingType cachingType, int nesting) noexcept
{
    m_ipEngine = engine;
    m_Version = version;
    m_CachingType = cachingType;
    m_nNesting = nesting;
}

// The initialisers save the outer reader and target before the body replaces them, so readings can
// nest if they end in reverse order.
ZNTFileStorage::Reading::Reading(ZNTFileStorage& storage, RecordReader& reader, IZNTCanvas2* target) noexcept
    : m_Storage(storage)
    , m_pPrevious(storage.m_pReader)
    , m_pPreviousTarget(storage.m_pTarget)
{
    reader.SetOutputMode(storage.m_bOutputMode);
    storage.m_pReader = &reader;
    storage.m_pTarget = target;
}

ZNTFileStorage::Reading::~Reading()
{
    m_Storage.m_pReader = m_pPrevious;
    m_Storage.m_pTarget = m_pPreviousTarget;
}

HRESULT ZNTFileStorage::Command() noexcept
{
    if (m_ipCommand)
        return S_OK;
    return Kw::Guard([&] {
        m_ipCommand = Kw::MakeObject<ZNTFCommand>();
        return S_OK;
    });
}

bool ZNTFileStorage::HasCaches() const noexcept
{
    return std::apply([](const auto&... cache) { return (static_cast<bool>(cache) && ...); }, m_Caches);
}

HRESULT ZNTFileStorage::WriteObjectCaches(bool create, bool notify) noexcept
{
    if (!m_pWriter)
        return E_UNEXPECTED;
    RecordWriter& writer = *m_pWriter;
    m_nScope = 0;
    if (notify) {
        if (auto segmented = Kw::QueryAs<IZNTStream>(writer.Stream()))
            writer.Latch(segmented->NotifySegmentStart());
    }
    writer.WriteRecordHeader(ZNTF_ObjectCaches, kObjectTypeCount);
    HRESULT hr = S_OK;
    ForEachCache(m_Caches, [&](auto& cache, int index) {
        // After the first failure the remaining slots are passed over.
        if (SUCCEEDED(hr))
            hr = InitObjectCache(cache, create, index, m_CachingType, m_bOutputMode, writer);
    });
    // Without create, one empty slot is enough to get here. The record may be cut short by then,
    // so the failure is latched in the writer as well as returned.
    if (hr == E_OUTOFMEMORY || !HasCaches()) {
        ForEachCache(m_Caches, [](auto& cache, int) { cache.reset(); });
        writer.Latch(E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    return FAILED(hr) ? hr : writer.Status();
}

HRESULT ZNTFileStorage::ReadObjectCaches(RecordReader& reader, std::uint8_t argumentCount) noexcept
{
    for (std::uint8_t i = 0; i < argumentCount; ++i) {
        ZNTFArgTag tag;
        RETURN_IF_FAILED(reader.ReadTag(tag));
        // The foreign argument is passed before the error is returned, so the reader stands behind
        // it.
        if (tag.first != ZNTFObjectKindCached) {
            RETURN_IF_FAILED(reader.SkipArgument(tag));
            return E_UNEXPECTED;
        }
        std::uint32_t length = 0;
        std::int32_t value = 0;
        RETURN_IF_FAILED(reader.Read(length));
        if (length < kCacheArgumentLength)
            return E_UNEXPECTED;
        RETURN_IF_FAILED(reader.Read(value));
        // Writers write 4 bytes; the rest of a longer value is passed over.
        RETURN_IF_FAILED(reader.Skip(length - kCacheArgumentLength));
        // Complemented sizes mark output mode; the last argument's sign wins.
        m_bOutputMode = value < 0;
        // The complement undoes itself: -101 gives 100 and -1 gives 0. A size of 0 can thus carry
        // the output mark, which a plain minus sign could not give it.
        const std::int32_t size = value < 0 ? ~value : value;
        HRESULT hr = S_OK;
        ForEachCache(m_Caches, [&](auto& cache, int index) {
            using Cache = typename std::decay_t<decltype(cache)>::element_type;
            // A cache that exists is kept, so a repeated type creates nothing, and neither does a
            // number that matches no slot.
            if (index + 1 != tag.second || cache)
                return;
            cache.reset(new (std::nothrow) Cache(m_CachingType, size, m_bOutputMode));
            if (!cache)
                hr = E_OUTOFMEMORY;
        });
        RETURN_IF_FAILED(hr);
    }
    reader.SetOutputMode(m_bOutputMode);
    if (!HasCaches()) {
        ForEachCache(m_Caches, [](auto& cache, int) { cache.reset(); });
        return E_INVALIDARG;
    }
    return S_OK;
}

void ZNTFileStorage::ResetForPlayback(LONG releaseMask) noexcept
{
    ForEachCache(m_Caches, [&](auto& cache, int index) {
        if (!cache)
            return;
        // Compatible images belong to the canvas they were realised for, which the
        // next playback need not share: they are always realised anew.
        const bool realised = index + 1 == ZNTFObjectTypeCompatibleImage;
        // Bit 0 of the mask stands for type 1: a mask of 5 releases types 1 and 3.
        const bool keep = !cache->IsLimited() && !cache->IsOutputMode() && !realised && !(releaseMask & (1L << index));
        cache->Clear(!keep);
    });
    m_nReferencesLeft = 0;
}

// The slots keep their emptied caches, so HasCaches gives the same answer afterwards.
void ZNTFileStorage::ReleaseObjects() noexcept
{
    ForEachCache(m_Caches, [](auto& cache, int) {
        if (cache)
            cache->Clear(true);
    });
}

// The first failure ends the work: later caches are not asked to release their part.
HRESULT ZNTFileStorage::ReleaseScope(std::uint32_t scope) noexcept
{
    HRESULT hr = S_OK;
    ForEachCache(m_Caches, [&](auto& cache, int) {
        if (cache && SUCCEEDED(hr))
            hr = cache->ReleaseScope(scope);
    });
    return hr;
}

HRESULT ZNTFileStorage::WriteReferenceCount(ULONG count)
{
    if (!m_pWriter)
        return E_UNEXPECTED;
    m_pWriter->Write(static_cast<std::uint32_t>(count));
    return m_pWriter->Status();
}

// A count is accepted if the bytes left could hold it: 10 bytes allow at most 5 arguments. The
// product is taken in 64 bits, where 2^31 arguments cannot wrap to 0.
HRESULT ZNTFileStorage::ReadReferenceCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    if (!m_pReader)
        return E_UNEXPECTED;
    std::uint32_t read = 0;
    RETURN_IF_FAILED(m_pReader->Read(read));
    // Every argument takes at least its two tag bytes.
    if (std::uint64_t{read} * 2 > m_pReader->BytesLeft())
        return ZNT_E_INVALID_STREAM_DATA;
    m_nReferencesLeft = read;
    *count = read;
    return S_OK;
}

HRESULT ZNTFileStorage::SkipReferences()
{
    if (!m_pReader)
        return E_UNEXPECTED;
    // A reader that read more than the list held has wrapped the count: nothing left.
    if (m_nReferencesLeft > m_pReader->BytesLeft() / 2)
        m_nReferencesLeft = 0;
    bool skipped = false;
    while (m_nReferencesLeft != 0) {
        // Counted down before the read, so an argument that fails is not counted again.
        --m_nReferencesLeft;
        ZNTFArgTag tag;
        RETURN_IF_FAILED(m_pReader->ReadTag(tag));
        RETURN_IF_FAILED(m_pReader->SkipArgument(tag));
        skipped = true;
    }
    // The count is left at 2^32 - 1. Unless about 8 GiB remain, that exceeds half the bytes left,
    // so a further call takes it as wrapped and skips nothing.
    if (skipped)
        m_nReferencesLeft = ~std::uint32_t{0};
    return S_OK;
}

} // namespace ZNT::Recording
