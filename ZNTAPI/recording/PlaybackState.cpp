/*
 * Keeps a stack of stream offsets, each paired with a caller's value, beside the fields that steer
 * a playback. Restoring reads the top entry without removing it, so one push can serve several
 * restores before its pop.
 */
#include "recording/PlaybackState.h"

#include <KwCore/Status.h>
#include <KwCore/Stream.h>

namespace ZNT::Recording {

using Kestrum::Transformation2D;

HRESULT PlaybackState::PushStreamPosition(IStream& stream, ULONGLONG value) noexcept
{
    std::uint64_t position = 0;
    RETURN_IF_FAILED(KwStreamCurPos(&stream, &position));
    // push_back can throw when memory runs out, and an exception leaving this noexcept method
    // would end the process.
    return Kw::Guard([&] {
        m_PositionStack.push_back({position, value});
        return S_OK;
    });
}

HRESULT PlaybackState::PopStreamPosition() noexcept
{
    // An empty stack still yields S_OK, since pop_back on an empty vector is undefined.
    if (!m_PositionStack.empty())
        m_PositionStack.pop_back();
    return S_OK;
}

HRESULT PlaybackState::RestoreStreamPosition(IStream& stream, ULONGLONG* value) noexcept
{
    RETURN_IF_NULL(value);
    if (m_PositionStack.empty())
        return E_UNEXPECTED;
    *value = m_PositionStack.back().value;
    LARGE_INTEGER move{};
    move.QuadPart = static_cast<LONGLONG>(m_PositionStack.back().position);
    // The value is already written, even if this seek fails.
    return stream.Seek(move, STREAM_SEEK_SET, nullptr);
}

HRESULT PlaybackState::SetBaseTransformOffset(const Kestrum::DPoint* offset) noexcept
{
    RETURN_IF_NULL(offset);
    // Replaces both bases instead of accumulating: offset (10, 20) gives a translation by (-10,
    // -20).
    pageBase = patternBase = Transformation2D::Translation(-offset->x, -offset->y);
    return S_OK;
}

HRESULT PlaybackState::ResetBaseTransforms() noexcept
{
    pageBase = patternBase = Transformation2D::Identity();
    return S_OK;
}

HRESULT PlaybackState::QueryStoredRect(Kestrum::DRect* rect) const noexcept
{
    RETURN_IF_NULL(rect);
    *rect = recordBounds;
    return S_OK;
}

HRESULT PlaybackState::put_IgnoreTargetTransforms(VARIANT_BOOL ignore) noexcept
{
    // Any nonzero input counts as true, so putting 1 reads back as VARIANT_TRUE, -1.
    ignoreTargetTransforms = ignore != VARIANT_FALSE;
    return S_OK;
}

HRESULT PlaybackState::get_IgnoreTargetTransforms(VARIANT_BOOL* ignore) const noexcept
{
    RETURN_IF_NULL(ignore);
    *ignore = ignoreTargetTransforms ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

} // namespace ZNT::Recording
