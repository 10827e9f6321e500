// The stored form of a multipath and its dirty state.
//
//   u64 header size 48, u64 member count, 4 doubles bounds, then per member the
//   tag of kind 1 and the member path's own stream, or for an absent member the
//   tag of kind 5 and a u64 8.
//
// The multipath's awareness is not stored: loaded members take the awareness of the
// multipath that loads them.
#include "geometry/RecordTags.h"
#include "geometry/ZNTMultiPath.h"

namespace ZNT {

using Kestrum::DRect;

namespace {

constexpr std::uint64_t kHeaderSize = 48;
constexpr std::uint64_t kNullSize = 8;
// The least a member record takes: a tag and an absent member's size.
constexpr std::uint64_t kSmallestMember = 16;

} // namespace

HRESULT ZNTMultiPath::GetClassID(CLSID* classId)
{
    RETURN_IF_NULL(classId);
    *classId = CLSID_ZNTMultiPath;
    return S_OK;
}

HRESULT ZNTMultiPath::IsDirty()
{
    if (AreAllPathsImmutable() != S_OK || m_bDirty)
        return S_OK;
    for (const Entry& entry : m_Paths) {
        if (entry.changed)
            return S_OK;
        auto persist = Kw::QueryAs<IPersistStream>(entry.path.Get());
        if (persist && persist->IsDirty() != S_FALSE)
            return S_OK;
    }
    return S_FALSE;
}

HRESULT ZNTMultiPath::GetSizeMax(ULARGE_INTEGER* size)
{
    RETURN_IF_NULL(size);
    std::uint64_t total = kHeaderSize;
    for (const Entry& entry : m_Paths) {
        auto persist = Kw::QueryAs<IPersistStream>(entry.path.Get());
        ULARGE_INTEGER member{};
        if (persist)
            persist->GetSizeMax(&member);
        total += persist ? 8 + member.QuadPart : 24;
    }
    size->QuadPart = total;
    return S_OK;
}

HRESULT ZNTMultiPath::Save(IStream* stream, BOOL clearDirty)
{
    RETURN_IF_NULL(stream);
    DRect bounds;
    QueryBounds(&bounds);
    Kw::StreamWriter out(stream);
    RETURN_IF_FAILED(out.Write(kHeaderSize));
    RETURN_IF_FAILED(out.Write(std::uint64_t{m_Paths.size()}));
    RETURN_IF_FAILED(WriteRect(out, bounds));
    for (Entry& entry : m_Paths) {
        HRESULT hr = S_OK;
        if (auto persist = Kw::QueryAs<IPersistStream>(entry.path.Get())) {
            hr = WriteTag(out, kRecordPath);
            if (SUCCEEDED(hr))
                hr = persist->Save(stream, clearDirty);
        } else {
            hr = WriteTag(out, kRecordNull);
            if (SUCCEEDED(hr))
                hr = out.Write(kNullSize);
        }
        RETURN_IF_FAILED(hr);
        // Clean only what reached the stream whole.
        if (clearDirty)
            entry.changed = false;
    }
    if (clearDirty)
        m_bDirty = false;
    return S_OK;
}

HRESULT ZNTMultiPath::Load(IStream* stream)
{
    RETURN_IF_NULL(stream);
    SetEmpty();
    // Loading leaves the dirty mark set, whatever it read.
    m_bDirty = true;
    return Kw::Guard([&]() -> HRESULT {
        std::uint64_t size = 0, count = 0;
        DRect bounds;
        {
            Kw::StreamReader in(stream);
            RETURN_IF_FAILED(in.Read(size));
            RETURN_HR_IF(ZNT_E_INVALID_STREAM_DATA, size < kHeaderSize);
            RETURN_IF_FAILED(in.Read(count));
            RETURN_IF_FAILED(ReadRect(in, bounds));
            RETURN_HR_IF(E_OUTOFMEMORY, count > 0x7FFFFFFF);
            RETURN_IF_FAILED(in.CheckCount(count, kSmallestMember));
        }
        std::deque<Entry> entries;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint32_t kind = 0;
            Kw::StreamReader in(stream);
            RETURN_IF_FAILED(ReadTag(in, kind));
            Entry& entry = entries.emplace_back();
            if (kind == kRecordPath) {
                RETURN_IF_FAILED(Engine().CreatePath(entry.path.Put()));
                auto persist = Kw::QueryAs<IPersistStream>(entry.path.Get());
                RETURN_HR_IF(E_UNEXPECTED, !persist);
                RETURN_IF_FAILED(persist->Load(stream));
                Align(entry.path.Get());
            } else if (kind == kRecordNull) {
                std::uint64_t nullSize = 0;
                RETURN_IF_FAILED(in.Read(nullSize));
                RETURN_HR_IF(ZNT_E_INVALID_STREAM_DATA, nullSize < kNullSize);
            } else {
                return ZNT_E_INVALID_STREAM_DATA;
            }
        }
        RETURN_IF_FAILED(InsertEntries(0, entries));
        SetCachedBounds(&bounds);
        return S_OK;
    });
}

} // namespace ZNT
