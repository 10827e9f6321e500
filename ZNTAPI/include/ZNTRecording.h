// ZNTAPI: recordings. A recording canvas (a canvas descriptor of the recording type)
// writes every drawing call into a recorded stream; IZNTEngine::SaveFile finishes it
// into an IZNTFile, IZNTEngine::LoadFile opens a stored stream as one, and
// IZNTFileHelper::Paint (or IZNTCanvas2::ZNTFilePaint) plays it onto any canvas.
#pragma once

#include "ZNTCanvas.h"
#include "ZNTIdentifiers.h"

// A finished or opened recording.
struct IZNTFile : IUnknown
{
    // An independent reader (its own stream position) on the same bytes.
    // E_UNEXPECTED while the recording is still being made.
    virtual HRESULT CreateReader(IZNTFile** reader) = 0;
    // The implementing object, for the library's own use.
    virtual HRESULT GetInternalData(LONG** object) = 0;

protected:
    ~IZNTFile() = default;
};

// Playback of a recording and what its players share.
struct IZNTFileHelper : IUnknown
{
    // Plays the recording onto target, its page mapped onto rect (target units).
    // direct 0 saves and restores the target's state around the playback; any other
    // value plays straight into the target's present state. releaseMask is not used
    // by this library's recordings.
    virtual HRESULT Paint(IZNTCanvas2* target, Kestrum::DRect* rect, SHORT direct, LONG releaseMask) = 0;
    virtual HRESULT get_Descriptor(IZNTCanvasDescriptor** descriptor) = 0;
    // The colour the recorded page was cleared with.
    virtual HRESULT get_ClearColor(IZNTColor** color) = 0;
    // The union of the bounds of all drawing records, page units.
    virtual HRESULT QueryBounds(Kestrum::DRect* bounds) = 0;
    virtual HRESULT PushStreamPosition(ULONGLONG value) = 0;
    virtual HRESULT PopStreamPosition() = 0;
    virtual HRESULT RestoreStreamPosition(ULONGLONG* value) = 0;
    virtual HRESULT SetBaseTransformOffset(Kestrum::DPoint* offset) = 0;
    virtual HRESULT ResetBaseTransforms() = 0;
    // The bounds of the record being played.
    virtual HRESULT QueryStoredRect(Kestrum::DRect* rect) = 0;
    virtual HRESULT put_IgnoreTargetTransforms(VARIANT_BOOL ignore) = 0;
    virtual HRESULT get_IgnoreTargetTransforms(VARIANT_BOOL* ignore) = 0;

protected:
    ~IZNTFileHelper() = default;
};

// A host's receiver of a recording canvas's output segments. A segment is valid
// only during WriteSegment; the next one overwrites it.
struct IZNTFileEncoder : IUnknown
{
    virtual HRESULT AttachOutput(IUnknown* handler) = 0;
    virtual HRESULT DetachOutput() = 0;
    virtual HRESULT WriteSegment(IZNTFile* segment) = 0;
    virtual HRESULT BeginOutput(IZNTCanvas2* canvas, std::intptr_t value) = 0;
    virtual HRESULT EndOutput() = 0;

protected:
    ~IZNTFileEncoder() = default;
};

// The same interface under its other name.
using IZNTRecordingEncoder = IZNTFileEncoder;
