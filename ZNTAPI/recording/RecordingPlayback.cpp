// The recording canvas answers IZNTFileHelper as the recorded file does. While it
// records, the slots show the recording so far; once it is finished it plays like any
// recorded file, through a reader of its own stream that shares its playback state.
#include "recording/RecordedFile.h"
#include "recording/RecordingCanvas.h"

namespace ZNT::Recording {

HRESULT ZNTFileCanvas::Paint(IZNTCanvas2* target, Kestrum::DRect* rect, SHORT direct, LONG releaseMask)
{
    RETURN_IF_NULL(target);
    RETURN_IF_NULL(rect);
    // Until the end record is written the stream has no end to play to.
    if (m_PageState != PageState::Finished)
        return E_UNEXPECTED;
    if (!m_ipPlayer) {
        Kw::ComPtr<IZNTEngine> engine;
        RETURN_IF_FAILED(get_ZNTEngine(engine.Put()));
        RETURN_IF_FAILED(SeekTo(m_nStart));
        RETURN_IF_FAILED(ZNTFile::OpenPlayer(engine.Get(), m_ipStream.Get(), m_PlaybackState, m_ipPlayer));
    }
    return m_ipPlayer->Paint(target, rect, direct, releaseMask);
}

HRESULT ZNTFileCanvas::get_Descriptor(IZNTCanvasDescriptor** descriptor)
{
    return ZNTCanvas::get_Descriptor(descriptor);
}

HRESULT ZNTFileCanvas::get_ClearColor(IZNTColor** color)
{
    RETURN_IF_NULL(color);
    RETURN_IF_FAILED(m_ipRecordedClearColor.CopyTo(color));
    return *color ? S_OK : S_FALSE;
}

HRESULT ZNTFileCanvas::QueryBounds(Kestrum::DRect* bounds)
{
    RETURN_IF_NULL(bounds);
    *bounds = m_Bounds;
    return S_OK;
}

HRESULT ZNTFileCanvas::PushStreamPosition(ULONGLONG value)
{
    return m_PlaybackState.PushStreamPosition(*m_ipStream.Get(), value);
}

HRESULT ZNTFileCanvas::PopStreamPosition()
{
    return m_PlaybackState.PopStreamPosition();
}

HRESULT ZNTFileCanvas::RestoreStreamPosition(ULONGLONG* value)
{
    return m_PlaybackState.RestoreStreamPosition(*m_ipStream.Get(), value);
}

HRESULT ZNTFileCanvas::SetBaseTransformOffset(Kestrum::DPoint* offset)
{
    return m_PlaybackState.SetBaseTransformOffset(offset);
}

HRESULT ZNTFileCanvas::ResetBaseTransforms()
{
    return m_PlaybackState.ResetBaseTransforms();
}

HRESULT ZNTFileCanvas::QueryStoredRect(Kestrum::DRect* rect)
{
    return m_PlaybackState.QueryStoredRect(rect);
}

HRESULT ZNTFileCanvas::put_IgnoreTargetTransforms(VARIANT_BOOL ignore)
{
    return m_PlaybackState.put_IgnoreTargetTransforms(ignore);
}

HRESULT ZNTFileCanvas::get_IgnoreTargetTransforms(VARIANT_BOOL* ignore)
{
    return m_PlaybackState.get_IgnoreTargetTransforms(ignore);
}

} // namespace ZNT::Recording
