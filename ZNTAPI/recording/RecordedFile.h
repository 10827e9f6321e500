// A finished or opened recording, and its playback onto a canvas.
//
// The file holds its own clone of the stream and knows where its recording starts
// and how long it is; every playback reads through a RecordReader bounded by that
// length, so a recording nested in a larger stream never reads into its parent.
#pragma once

#include "recording/FileStorage.h"
#include "recording/PlaybackState.h"
#include "recording/RecordReader.h"

#include <KwCore/ComObject.h>
#include <ZNTRecording.h>

#include <optional>

namespace ZNT::Recording {

class ZNTFile final : public Kw::ComObject<ZNTFile, IZNTFile, IZNTFileHelper, IPersistStream, Kw::Implied<IPersist>>
{
public:
    // Reads the head of the recording at the stream's position: magic, version,
    // descriptor block, record-area length and bounds, the object-cache record and
    // the page start. *file is null on any failure. nesting: the recordings this one
    // lies inside; beyond kMaxDepth, E_UNEXPECTED.
    static HRESULT Open(IZNTEngine* engine, IStream* stream, IZNTFile** file, int nesting = 0) noexcept;
    // IZNTEngine::LoadFile: opens a clone of the host's stream at its position, or,
    // for a stream that cannot be cloned, a copy of the whole stream from its start.
    static HRESULT Load(IZNTEngine* engine, IStream* stream, IZNTFile** file) noexcept;
    // The reader a recording canvas plays its finished recording through: it reads the
    // canvas's own stream from its position and keeps its playback in state, which
    // belongs to the canvas and must outlive the reader.
    static HRESULT OpenPlayer(
        IZNTEngine* engine, IStream* stream, PlaybackState& state, Kw::ComPtr<ZNTFile>& player) noexcept;

    // While it lives, the next normal playback of file maps the recorded page with the
    // orientation given instead of the target's: a nested recording is mapped as the
    // page of the recording around it was oriented, whatever the target's own page is,
    // and the target keeps its bottom-up flag, by which it draws images and text.
    class PageOrientation
    {
    public:
        PageOrientation(ZNTFile& file, bool bottomUp) noexcept;
        ~PageOrientation();
        PageOrientation(const PageOrientation&) = delete;
        PageOrientation& operator=(const PageOrientation&) = delete;

    private:
        ZNTFile& m_File;
        std::optional<bool> m_Previous;
    };

    // IZNTFile
    HRESULT CreateReader(IZNTFile** reader) override;
    HRESULT GetInternalData(LONG** object) override;

    // IZNTFileHelper
    HRESULT Paint(IZNTCanvas2* target, Kestrum::DRect* rect, SHORT direct, LONG releaseMask) override;
    HRESULT get_Descriptor(IZNTCanvasDescriptor** descriptor) override;
    HRESULT get_ClearColor(IZNTColor** color) override;
    HRESULT QueryBounds(Kestrum::DRect* bounds) override;
    HRESULT PushStreamPosition(ULONGLONG value) override;
    HRESULT PopStreamPosition() override;
    HRESULT RestoreStreamPosition(ULONGLONG* value) override;
    HRESULT SetBaseTransformOffset(Kestrum::DPoint* offset) override;
    HRESULT ResetBaseTransforms() override;
    HRESULT QueryStoredRect(Kestrum::DRect* rect) override;
    HRESULT put_IgnoreTargetTransforms(VARIANT_BOOL ignore) override;
    HRESULT get_IgnoreTargetTransforms(VARIANT_BOOL* ignore) override;

    // IPersistStream
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT IsDirty() override { return S_FALSE; }
    // Recordings are opened through IZNTEngine::LoadFile.
    HRESULT Load(IStream*) override { return S_FALSE; }
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    // IZNTFileStorage, embedded.
    HRESULT QueryOtherInterface(REFIID riid, void** object) noexcept;

private:
    friend class Playback;

    ZNTFile() noexcept;
    static HRESULT OpenObject(IZNTEngine* engine, IStream* stream, int nesting, Kw::ComPtr<ZNTFile>& made) noexcept;

    Kw::ComPtr<IZNTEngine> m_ipEngine;
    Kw::ComPtr<IStream> m_ipStream;
    ZNTFileStorage m_Storage;
    Kw::ComPtr<IZNTCanvasDescriptor> m_ipDescriptor;
    Kw::ComPtr<IZNTColor> m_ipClearColor;
    StreamVersion m_Version;
    std::uint64_t m_nStart = 0; // stream position of the magic
    std::uint64_t m_nTotalLength = 0; // from the magic to the end of the end record
    std::uint64_t m_nPlayStart = 0; // stream position of the page-start record
    Kestrum::DRect m_Bounds;
    PlaybackState m_OwnState;
    PlaybackState* m_pState = &m_OwnState; // the canvas's, for a recording canvas's player
    // The clipping-state bracket a normal playback opens on its target (-1 before),
    // and the target id of recorded bracket 0, the first above it.
    LONG m_nTargetBracketId = -1;
    LONG m_nBracketBase = 0;
    // Direct mode: recorded active rectangles are device rectangles of the target.
    bool m_bKeepActiveRect = false;
    // The canvas id of the previous normal playback's target (0: none yet).
    std::uint64_t m_nLastTargetId = 0;
    bool m_bPlaying = false;
    // Set by a PageOrientation: the orientation of the page the next playback maps.
    std::optional<bool> m_PageBottomUp;
};

// The page-transformation family's mapping of one rectangle onto another: all six
// values 0 when either is empty or from has no width or height.
Kestrum::Transformation2D RectToRectTransform(const Kestrum::DRect& from, const Kestrum::DRect& to) noexcept;

} // namespace ZNT::Recording
