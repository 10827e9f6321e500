// The decoder that succeeded last is tried first, and it keeps that place until
// another one has succeeded more often since (a credit counter), so that images
// of alternating formats do not make the choice thrash.
#include "ImageDecoderRegistry.h"

#include <KwCore/ComPtr.h>
#include <KwCore/Creation.h>
#include <KwCore/Locks.h>
#include <KwCore/Status.h>
#include <TOLQLib/Diagnostics.h>
#include <ZNTErrors.h>
#include <ZNTIdentifiers.h>
#include <ZNTImageCodecs.h>
#include <ZNTPlatform/ComponentRuntime.h>
#include <ZNTPlatform/Guid.h>
#include <ZNTPlatform/Utf8.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace {

// Longer keys are cut to this many UTF-16 units, on registration and on lookup alike, so two keys
// that differ only beyond that point count as equal.
constexpr std::size_t kMaxKeyLength = 259;
constexpr DWORD kInProcessServer = 1;

// One decoder under one key. The constructor's LockServer call is matched by the destructor's, and
// copying is deleted so that the pair stays balanced. classObject may be null; Try then creates
// the decoder from classId.
struct ImageDecoderEntry
{
    CLSID classId{};
    // Kept locked while the entry exists, so that its server stays loaded.
    Kw::ComPtr<IClassFactory> classObject;

    ImageDecoderEntry(const CLSID& id, Kw::ComPtr<IClassFactory> factory)
        : classId(id)
        , classObject(std::move(factory))
    {
        if (classObject)
            classObject->LockServer(TRUE);
    }
    ~ImageDecoderEntry()
    {
        if (classObject)
            classObject->LockServer(FALSE);
    }
    ImageDecoderEntry(const ImageDecoderEntry&) = delete;
    ImageDecoderEntry& operator=(const ImageDecoderEntry&) = delete;
};

// Keys keep their order by UTF-16 code units; equal keys keep their insertion order.
using EntryMap = std::multimap<std::u16string, ImageDecoderEntry>;

// Folds only the ASCII letters A to Z: "JPEG" becomes "jpeg", other characters stay as they are.
// Registration and lookup both pass through here, which is why an exact comparison in the map can
// ignore case.
std::u16string NormalizeKey(std::u16string_view key)
{
    std::u16string result(key.substr(0, kMaxKeyLength));
    for (auto& unit : result)
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
    return result;
}

class ImageDecoderRegistry
{
public:
    // Fills a local map first, so the lock is not held while decoders are created and questioned.
    // m_pLastSuccessful points into the old map, so it has to be cleared in the same locked block
    // that replaces the entries.
    void Initialize()
    {
        EntryMap entries;
        CategoryMgr decoders(CATID_ZNTImageDecoders);
        for (;;) {
            Kw::ComPtr<IZNTImageDecoderType> decoder;
            CLSID classId{};
            if (decoders.CreateNext(kInProcessServer, IID_IZNTImageDecoderType, decoder.PutVoid(), &classId) != S_OK)
                break;
            try {
                AddDecoder(entries, classId, std::move(decoder));
            } catch (...) {
                // The exception may come after some of the decoder's keys are already in the map;
                // removing by class id takes those out too.
                std::erase_if(entries, [&](const auto& entry) { return entry.second.classId == classId; });
                ReportFailedDecoder(classId);
            }
        }
        const std::lock_guard lock(m_Lock);
        m_Entries = std::move(entries);
        m_pLastSuccessful = nullptr;
        m_Credit = 0;
    }

    void Uninitialize()
    {
        // Receives the entries by swap and is destroyed after the inner block has released the
        // lock, so servers are unlocked and class objects released outside it.
        EntryMap entries;
        {
            const std::lock_guard lock(m_Lock);
            entries.swap(m_Entries);
            m_pLastSuccessful = nullptr;
            m_Credit = 0;
        }
    }

    HRESULT Find(const char16_t* typeKey, IStream* stream, ULONGLONG byteCount, IUnknown** decoder)
    {
        if (!Kw::ClearOut(decoder) || !stream)
            return E_POINTER;
        // The image need not begin at position 0 of the stream; this is where each refused attempt
        // returns to.
        ULARGE_INTEGER start{};
        RETURN_IF_FAILED(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &start));
        const std::u16string key = typeKey ? NormalizeKey(typeKey) : std::u16string();

        const ImageDecoderEntry* last = nullptr;
        {
            const std::lock_guard lock(m_Lock);
            // The favourite gets its early turn only when it is registered under the very key
            // asked for: after a success under "png", a request for "jpg" starts with the "jpg"
            // entries.
            if (m_pLastSuccessful && m_pLastSuccessful->first == key)
                last = &m_pLastSuccessful->second;
        }
        // S_OK means accepted, S_FALSE refused with the stream back at start. A failure code means
        // that the stream could not be put back, which ends the search, since the next decoder
        // would read from the wrong place.
        auto attempt = [&](const EntryMap::value_type& entry) -> HRESULT {
            const HRESULT hr = Try(entry, stream, byteCount, decoder);
            if (SUCCEEDED(hr))
                return S_OK;
            RETURN_IF_FAILED(
                stream->Seek(LARGE_INTEGER{static_cast<LONGLONG>(start.QuadPart)}, STREAM_SEEK_SET, nullptr));
            return S_FALSE;
        };
        if (last) {
            const HRESULT hr = attempt(*m_pLastSuccessful);
            if (hr != S_FALSE)
                return hr;
        }
        const auto [first, end] = m_Entries.equal_range(key);
        for (auto it = first; it != end; ++it) {
            const HRESULT hr = attempt(*it);
            if (hr != S_FALSE)
                return hr;
        }
        // The key only sets the order: bytes with a wrong or unknown key still reach the decoders
        // under other keys. Without a typeKey no entry is skipped here.
        for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
            if (typeKey && it->first == key)
                continue;
            const HRESULT hr = attempt(*it);
            if (hr != S_FALSE)
                return hr;
        }
        return ZNT_E_NO_IMAGE_DECODER;
    }

private:
    static void AddDecoder(EntryMap& entries, const CLSID& classId, Kw::ComPtr<IZNTImageDecoderType> decoder)
    {
        char mime[128];
        ULONG mimeLength = 0;
        // The MIME type is optional: on failure, or when it does not fit the buffer, the decoder
        // is registered under its type keys alone.
        if (FAILED(decoder->GetMimeType(sizeof mime, mime, &mimeLength)) || mimeLength > sizeof mime)
            mimeLength = 0;

        auto info = decoder.As<IZNTImageDecoderInfo>();
        BSTR keys = nullptr;
        // A decoder that supplies no type key list gets no entry at all, not even for its MIME
        // type.
        if (!info || FAILED(info->get_TypeKeys(&keys)) || !keys)
            return;
        const std::u16string keyList(keys, SysStringLen(keys));
        SysFreeString(keys);

        BOOL useClassObject = FALSE;
        decoder->get_UseClassObject(&useClassObject);
        decoder.Reset();
        Kw::ComPtr<IClassFactory> classObject;
        // The result is not examined: if no class object comes back, the pointer stays null and
        // the entries fall back on KwCreateInstance.
        if (useClassObject)
            CoGetClassObject(classId, kInProcessServer, nullptr, IID_IClassFactory, classObject.PutVoid());

        // Splits the list at the bars. For "jpg|jpeg" the first bar is at 3, giving "jpg"; begin
        // becomes 4, no further bar is found, and "jpeg" is the last piece.
        for (std::size_t begin = 0;;) {
            const std::size_t bar = keyList.find(u'|', begin);
            const auto piece
                = std::u16string_view(keyList).substr(begin, bar == std::u16string::npos ? bar : bar - begin);
            // An entry can be neither copied nor moved, so it is constructed in place inside the
            // map's node. Each entry holds its own reference and server lock.
            entries.emplace(std::piecewise_construct, std::forward_as_tuple(NormalizeKey(piece)),
                std::forward_as_tuple(classId, classObject));
            if (bar == std::u16string::npos)
                break;
            begin = bar + 1;
        }
        if (mimeLength) {
            std::u16string mimeKey(mime, mime + mimeLength);
            entries.emplace(std::piecewise_construct, std::forward_as_tuple(NormalizeKey(mimeKey)),
                std::forward_as_tuple(classId, classObject));
        }
    }

    static void ReportFailedDecoder(const CLSID& classId)
    {
        // There is no window system here: the message goes where system warnings go.
        char text[4096];
        std::snprintf(text, sizeof text,
            "ZNT Initialization Error: Image decoder with the CLSID: %s\nhas generated exception during "
            "initialization. The decoder will not be used this time.",
            Platform::ToUtf8(Platform::GuidToString(classId)).c_str());
        SystemWarning::Show(Platform::FromUtf8(text), 0, 0);
    }

    // Creates a fresh decoder for each attempt and gives it the byte count before the stream. *out
    // is written only on success and then carries the reference to the caller; a failure may leave
    // the stream anywhere, which Find corrects.
    HRESULT Try(const EntryMap::value_type& entry, IStream* stream, ULONGLONG byteCount, IUnknown** out)
    {
        Kw::ComPtr<IZNTImageDecoderType> type;
        if (entry.second.classObject)
            RETURN_IF_FAILED(
                entry.second.classObject->CreateInstance(nullptr, IID_IZNTImageDecoderType, type.PutVoid()));
        else
            RETURN_IF_FAILED(KwCreateInstance(
                entry.second.classId, nullptr, kInProcessServer, IID_IZNTImageDecoderType, type.PutVoid()));
        auto decoder = type.As<IZNTImageDecoder>();
        if (!decoder)
            return E_NOINTERFACE;
        RETURN_IF_FAILED(decoder->SetDataSize(byteCount));
        RETURN_IF_FAILED(decoder->Initialize(stream));

        *out = type.Detach();
        const std::lock_guard lock(m_Lock);
        // Example: A succeeds twice and has credit 2. One success of B lowers it to 1 and A stays;
        // a second lowers it to 0, so B takes over with credit 1. Entries are compared, not
        // classes, so the same decoder under another key counts as a rival.
        if (m_pLastSuccessful == &entry) {
            ++m_Credit;
        } else if (--m_Credit < 1) {
            m_pLastSuccessful = &entry;
            m_Credit = 1;
        }
        return S_OK;
    }

    KwCriticalSection m_Lock{4000};
    EntryMap m_Entries;
    // Points at an element of m_Entries. Map nodes keep their address, so it stays valid until the
    // map is replaced or emptied, and both of those clear it.
    const EntryMap::value_type* m_pLastSuccessful = nullptr;
    std::int32_t m_Credit = 0;
};

// Never destroyed: it lives as long as the process, beyond every static that
// might still search it, and UninitializeImageDecoders empties it.
ImageDecoderRegistry& Registry()
{
    static auto* const registry = new ImageDecoderRegistry;
    return *registry;
}

} // namespace

void InitializeImageDecoders()
{
    Registry().Initialize();
}

void UninitializeImageDecoders()
{
    Registry().Uninitialize();
}

HRESULT FindImageDecoder(const char16_t* typeKey, IStream* stream, ULONGLONG byteCount, IUnknown** decoder)
{
    return Registry().Find(typeKey, stream, byteCount, decoder);
}
