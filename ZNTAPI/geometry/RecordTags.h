// The tags of the stored forms: a record that a reader must recognise is preceded by
// the marker FF FF FF 00 and a u32 kind. Rectangles are four doubles.
#pragma once

#include <Kestrum/Geometry.h>
#include <KwCore/Status.h>
#include <KwCore/Stream.h>

#include <cstring>

namespace ZNT {

inline constexpr std::uint8_t kRecordMarker[4] = {0xFF, 0xFF, 0xFF, 0x00};

enum RecordKind : std::uint32_t
{
    kRecordPath = 1,
    kRecordMultiPath = 2,
    kRecordMultiPoint = 3,
    kRecordBlob = 4,
    kRecordNull = 5,
    kRecordMultiPoint2 = 14,
};

// A wrong marker is invalid data; the kind is the caller's to judge.
inline HRESULT ReadTag(Kw::StreamReader& in, std::uint32_t& kind) noexcept
{
    kind = 0;
    std::uint8_t marker[4];
    RETURN_IF_FAILED(in.ReadBytes(marker, sizeof marker));
    RETURN_HR_IF(ZNT_E_INVALID_STREAM_DATA, std::memcmp(marker, kRecordMarker, sizeof marker) != 0);
    return in.Read(kind);
}

inline HRESULT WriteTag(Kw::StreamWriter& out, std::uint32_t kind) noexcept
{
    RETURN_IF_FAILED(out.WriteBytes(kRecordMarker, sizeof kRecordMarker));
    return out.Write(kind);
}

inline HRESULT ReadRect(Kw::StreamReader& in, Kestrum::DRect& rect) noexcept
{
    RETURN_IF_FAILED(in.Read(rect.xmin));
    RETURN_IF_FAILED(in.Read(rect.ymin));
    RETURN_IF_FAILED(in.Read(rect.xmax));
    return in.Read(rect.ymax);
}

inline HRESULT WriteRect(Kw::StreamWriter& out, const Kestrum::DRect& rect) noexcept
{
    RETURN_IF_FAILED(out.Write(rect.xmin));
    RETURN_IF_FAILED(out.Write(rect.ymin));
    RETURN_IF_FAILED(out.Write(rect.xmax));
    return out.Write(rect.ymax);
}

} // namespace ZNT
