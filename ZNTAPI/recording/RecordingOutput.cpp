// Output mode: a recording canvas made for an output target records in segments.
//
// Each flush finishes the recording since the page start, hands it to the target as
// a complete recorded file, and records the next segment over it, from a fresh
// object-cache record; the next page start writes the whole state again, so every
// segment plays on its own. Inside a segment, a clipping-state bracket of mode 3 is
// a scope: when it closes with nothing drawn inside, the stream is cut back to
// where the bracket began, so that the target never receives empty groups.
#include "canvas/Descriptors.h"
#include "recording/RecordedFile.h"
#include "recording/RecordingCanvas.h"

namespace ZNT::Recording {

HRESULT ZNTFileCanvas::FlushAll(SHORT wait, SHORT convert)
{
    RETURN_IF_FAILED(Gate());
    return FlushRect(nullptr, wait, convert);
}

HRESULT ZNTFileCanvas::FlushRect(RECT*, SHORT, SHORT)
{
    if (m_PageState != PageState::Recording)
        return STG_E_INVALIDFUNCTION;
    if (!m_pOutputTarget)
        return S_FALSE;
    // The first flush hands the target the handler it was given.
    if (m_pOutputHandler) {
        RETURN_IF_FAILED(m_pOutputTarget->AttachOutput(m_pOutputHandler.Get()));
        m_pOutputHandler.Reset();
    }
    Kw::ComPtr<IZNTFile> segment;
    const HRESULT finished = FinishRecording(segment.Put());
    const HRESULT written = SUCCEEDED(finished) ? m_pOutputTarget->WriteSegment(segment.Get()) : finished;
    const HRESULT started = StartSegment();
    return FAILED(written) ? written : started;
}

HRESULT ZNTFileCanvas::StartSegment() noexcept
{
    RETURN_IF_FAILED(SeekTo(m_nRecordAreaStart));
    RETURN_IF_FAILED(m_Storage.WriteObjectCaches(true, true));
    RETURN_IF_FAILED(m_Writer.Status());
    RETURN_IF_FAILED(Position(m_nPlayStart));
    m_PageState = PageState::AwaitingPage;
    m_Bounds = Kestrum::DRect::Empty();
    m_ipRecordedClearColor.Reset();
    // The next segment is recorded over the bytes the player read.
    m_ipPlayer.Reset();
    m_Written = {};
    m_bLayerEffectsWritten = false;
    // Scopes opened in the segment that went out lie in its stream: they are kept.
    for (ZNTFClipStateEntry& entry : m_ClipStateStack)
        entry.scope = false;
    m_bScopeHasDrawing = true;
    return S_OK;
}

void ZNTFileCanvas::MarkDrawing() noexcept
{
    if (!m_bInClippingDraw)
        m_bScopeHasDrawing = true;
}

HRESULT ZNTFileCanvas::RollBackScope(const ZNTFClipStateEntry& entry) noexcept
{
    RETURN_IF_FAILED(SeekTo(entry.position));
    ULARGE_INTEGER size{};
    size.QuadPart = entry.position;
    RETURN_IF_FAILED(m_ipStream->SetSize(size));
    // The records cut away may have said state, and sent objects, that the stream
    // now lacks.
    m_Written = {};
    RETURN_IF_FAILED(m_Storage.ReleaseScope(entry.scopeNumber));
    m_nRolledBackBracket = static_cast<LONG>(GetHandleGeneratorValue()) - 1;
    return S_FALSE;
}

HRESULT ZNTFileCanvas::putref_OutputHandler(IUnknown* handler)
{
    m_pOutputHandler = handler;
    if (!m_pOutputTarget)
        return S_OK;
    const HRESULT hr = handler ? S_OK : m_pOutputTarget->DetachOutput();
    // The target may have handed a handler of its own back through this call meanwhile.
    if (auto* descriptor = ZNT::ZNTCanvasDescriptorBase::FromInterface(CanvasDescriptor()))
        descriptor->ReplaceOutputHandler(m_pOutputHandler.Get());
    return hr;
}

HRESULT ZNTFileCanvas::BeginOutput(std::intptr_t value)
{
    if (!m_pOutputTarget)
        return E_FAIL;
    return m_pOutputTarget->BeginOutput(this, value);
}

HRESULT ZNTFileCanvas::EndOutput()
{
    if (!m_pOutputTarget)
        return E_FAIL;
    const HRESULT hr = m_pOutputTarget->EndOutput();
    if (SUCCEEDED(hr))
        m_pOutputHandler.Reset();
    return hr;
}

} // namespace ZNT::Recording
