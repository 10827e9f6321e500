// ZNTAPI: recordings. A recording canvas (a canvas descriptor of the recording type)
// writes every drawing call into a recorded stream; IZNTEngine::SaveFile finishes it
// into an IZNTFile, IZNTEngine::LoadFile opens a stored stream as one, and
// IZNTFileHelper::Paint (or IZNTCanvas2::ZNTFilePaint) plays it onto any canvas.
#pragma once

#include "ZNTCanvas.h"
#include "ZNTIdentifiers.h"

struct IZNTBrush;
struct IZNTColorMap;
struct IZNTCompatibleImage;
struct IZNTFont;
struct IZNTFormattedText;
struct IZNTICCColorSpace;
struct IZNTImage;
struct IZNTSpotColorSpace;

// A finished or opened recording. Its other interfaces: IZNTFileHelper, IZNTFileStorage and
// IPersistStream (Save copies the recorded bytes).
struct IZNTFile : IUnknown
{
    // An independent reader (its own stream position) on the same bytes.
    // E_UNEXPECTED while the recording is still being made.
    virtual HRESULT CreateReader(IZNTFile** reader) = 0;
    // The implementing object, for the library's own use; no reference.
    virtual HRESULT GetInternalData(LONG** object) = 0;

protected:
    ~IZNTFile() = default;
};

// Playback of a recording and what its players share. Null pointers are E_POINTER.
// Recorded files answer it, and so do recording canvases: while one records, Paint answers
// E_UNEXPECTED (the recording has no end yet), get_ClearColor S_FALSE and null before its
// page started, QueryBounds gives the bounds drawn so far and the stream positions are
// those of the stream being written; finished, it plays as the file SaveFile hands out.
struct IZNTFileHelper : IUnknown
{
    // Plays the recording onto target, its page mapped onto rect (the target's world units).
    // direct 0 saves the target's state, fills rect with the recorded clear colour, plays
    // inside a clipping-state bracket and restores the state afterwards; any other value plays
    // straight into the target's present state and transformations. releaseMask is not used
    // by this library's recordings. E_UNEXPECTED while the recording is already playing;
    // ZNT_E_CANCELED when the target's drawing is cancelled; a damaged record fails the
    // call (ZNT_E_INVALID_RECORDED_FILE, ZNT_E_INVALID_STREAM_DATA, ...).
    virtual HRESULT Paint(IZNTCanvas2* target, Kestrum::DRect* rect, SHORT direct, LONG releaseMask) = 0;
    // The descriptor of the recording canvas (its page size and colour setup).
    virtual HRESULT get_Descriptor(IZNTCanvasDescriptor** descriptor) = 0;
    // The colour the recorded page was cleared with.
    virtual HRESULT get_ClearColor(IZNTColor** color) = 0;
    // The union of the bounds of all drawing records, page units.
    virtual HRESULT QueryBounds(Kestrum::DRect* bounds) = 0;
    // A stack of the recorded stream's positions for nested readers: Push keeps the present
    // position with a value of the caller; Pop drops the top (S_OK when empty); Restore seeks
    // back to the top position without popping it and answers its value, E_UNEXPECTED when
    // the stack is empty.
    virtual HRESULT PushStreamPosition(ULONGLONG value) = 0;
    virtual HRESULT PopStreamPosition() = 0;
    virtual HRESULT RestoreStreamPosition(ULONGLONG* value) = 0;
    // The base of recorded page and pattern transformations: a translation by -offset, or
    // identity. Paint sets the base itself when it starts, so a base set before Paint has no
    // effect on it; only a change during playback counts.
    virtual HRESULT SetBaseTransformOffset(Kestrum::DPoint* offset) = 0;
    virtual HRESULT ResetBaseTransforms() = 0;
    // The bounds of the record being played, page units; empty outside a playback.
    virtual HRESULT QueryStoredRect(Kestrum::DRect* rect) = 0;
    // In a Paint with direct 0: VARIANT_TRUE makes recorded page and pattern transformations
    // replace the mapping onto rect instead of following it. False at first.
    virtual HRESULT put_IgnoreTargetTransforms(VARIANT_BOOL ignore) = 0;
    virtual HRESULT get_IgnoreTargetTransforms(VARIANT_BOOL* ignore) = 0;

protected:
    ~IZNTFileHelper() = default;
};

// How records and the objects inside them put shared objects into a recording and
// take them out again. Each write asks the recording's cache of that type whether the
// object is new (written whole), known (a 16-bit reference) or changed since it was
// recorded (sent again under its id); each read turns the argument back into an
// object, with a reference for the caller.
//
// An object that refers to others (IZNTFileItem) writes them as a reference list in
// SaveReferences: WriteReferenceCount(n), then exactly n writes. Its LoadReferences
// calls ReadReferenceCount, at most n reads, then SkipReferences, which passes over
// what it left unread.
//
// Change is judged by the object's dirty flag (IPersistStream::IsDirty), which a
// write clears: an object that changes between writes serves one live recording at
// a time, and a host's own save of it hides a change from the recording.
//
// A null object is written as a null argument. Reads refuse a null argument with
// E_UNEXPECTED, except where allowNull says otherwise. Writes answer E_UNEXPECTED outside a
// recording's write, reads outside a playback; a failing stream fails them.
struct IZNTFileStorage : IUnknown
{
    // The number of references that follow.
    virtual HRESULT WriteReferenceCount(ULONG count) = 0;
    // ZNT_E_INVALID_STREAM_DATA for a count that the bytes left cannot hold.
    virtual HRESULT ReadReferenceCount(ULONG* count) = 0;
    // Passes over the references of the list that were not read.
    virtual HRESULT SkipReferences() = 0;
    virtual HRESULT WriteColor(IZNTColor* color) = 0;
    virtual HRESULT ReadColor(IZNTColor** color, VARIANT_BOOL allowNull) = 0;
    // Texture brushes only; another brush is E_UNEXPECTED.
    virtual HRESULT WriteBrush(IZNTBrush* brush) = 0;
    virtual HRESULT ReadBrush(IZNTBrush** brush) = 0;
    virtual HRESULT WriteImage(IZNTImage* image) = 0;
    virtual HRESULT ReadImage(IZNTImage** image) = 0;
    // A compatible image travels as what it was realised from and is realised anew
    // for the canvas that plays the recording.
    virtual HRESULT WriteCompatibleImage(IZNTCompatibleImage* image) = 0;
    virtual HRESULT ReadCompatibleImage(IZNTCompatibleImage** image) = 0;
    virtual HRESULT WriteColorMap(IZNTColorMap* colorMap) = 0;
    virtual HRESULT ReadColorMap(IZNTColorMap** colorMap) = 0;
    // Paths (and multipaths of immutable paths) are cached only when immutable; a
    // mutable one is written whole every time.
    virtual HRESULT WritePath(IZNTPath* path) = 0;
    virtual HRESULT ReadPath(IZNTPath** path) = 0;
    virtual HRESULT WriteMultiPath(IZNTMultiPath* multiPath) = 0;
    virtual HRESULT ReadMultiPath(IZNTMultiPath** multiPath) = 0;
    virtual HRESULT WriteFormattedText(IZNTFormattedText* text) = 0;
    virtual HRESULT ReadFormattedText(IZNTFormattedText** text) = 0;
    virtual HRESULT WriteFont(IZNTFont* font) = 0;
    // containerVersion: the stream version of the object whose list is read.
    virtual HRESULT ReadFont(IZNTFont** font, double containerVersion) = 0;
    virtual HRESULT WriteICCColorSpace(IZNTICCColorSpace* space) = 0;
    virtual HRESULT ReadICCColorSpace(IZNTICCColorSpace** space, VARIANT_BOOL allowNull) = 0;
    // A spot space travels as its definition; a registered space of the same name
    // and library wins over it on reading.
    virtual HRESULT WriteSpotColorSpace(IZNTSpotColorSpace* space) = 0;
    virtual HRESULT ReadSpotColorSpace(IZNTSpotColorSpace** space) = 0;

protected:
    ~IZNTFileStorage() = default;
};

// A host's receiver of a recording canvas's output segments. A segment is valid
// only during WriteSegment; the next one overwrites it. A host implements it; the canvas
// passes on the host's failures.
struct IZNTFileEncoder : IUnknown
{
    // At the first flush: the handler given to IZNTOutputCanvas::putref_OutputHandler.
    virtual HRESULT AttachOutput(IUnknown* handler) = 0;
    // When the canvas's output handler is set to null.
    virtual HRESULT DetachOutput() = 0;
    // At each flush: the recording since the page start, a complete recorded file that plays
    // on its own.
    virtual HRESULT WriteSegment(IZNTFile* segment) = 0;
    // From IZNTOutputCanvas::BeginOutput with the canvas and the host's value, and EndOutput; after a
    // successful EndOutput the canvas drops a handler that was never attached.
    virtual HRESULT BeginOutput(IZNTCanvas2* canvas, std::intptr_t value) = 0;
    virtual HRESULT EndOutput() = 0;

protected:
    ~IZNTFileEncoder() = default;
};

// The same interface under its other name.
using IZNTRecordingEncoder = IZNTFileEncoder;
