// ZNTAPI: the interfaces of the component frame: object identity, process
// singletons, the graphics lifetime, the library class factory and the engine.
//
// A host reaches the library through DllGetClassObject: the engine class object hands
// every thread its own engine, and the lifetime class object starts and stops the
// process-wide services. Every method answers a status; out-pointers are cleared
// first and a null out-pointer is E_POINTER unless a method says it is optional.
#pragma once

#include "ZNTComponent.h"
#include "ZNTErrors.h"
#include "ZNTIdentifiers.h"

// Interfaces of the other subsystems that the frame's slots name.
struct IZNTPath;
struct IZNTMultiPath;
struct IZNTMultiPoint;
struct IZNTCanvasDescriptor;
struct IZNTCanvas2;
struct IZNTFile;
struct IZNTColorManagement;
struct IZNTColor;
struct IZNTRGBColor;
struct IZNTCMYKColor;
struct IZNTHSVColor;
struct IZNTHSLColor;
struct IZNTGrayColor;
struct IZNTLABColor;
struct IZNTXYZColor;
struct IZNTColorMap;
struct IZNTFont;
struct IZNTParagraphFormat;
struct IZNTFormattedText;
struct IZNTTextFormatting;
struct IZNTImage;

// 1 RGB, 2 CMYK, 3 HSV, 4 HSL, 5 grey, 6 LAB, 7 XYZ, 8 spot; declared with its members
// by the colour interfaces.
enum tovuZNTColorSpaceType : std::int32_t;

// The library's own engine object, reached through IZNTEngine::GetInternalEngine.
class ZNTEngine;

extern "C" {
// The class objects of the library's 35 classes. An unknown class answers
// CLASS_E_CLASSNOTAVAILABLE and leaves *object untouched.
ZNT_API HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** object);
// Always S_FALSE: the library leaves the process only with its host. Drops the calling
// thread's engine when nobody holds it any more.
ZNT_API HRESULT DllCanUnloadNow();
// Write and remove the registration of every class (class keys, ProgIDs, categories).
// SELFREG_E_CLASS when a class cannot be written or removed.
ZNT_API HRESULT tovuDllRegisterServer();
ZNT_API HRESULT tovuDllUnregisterServer();
// S_OK without doing anything; registration is tovuDllRegisterServer's.
ZNT_API HRESULT DllRegisterServer();
ZNT_API HRESULT DllUnregisterServer();
}

// The class identifier and registered ProgID of an object.
struct IClassID : IUnknown
{
    // The identifier of the object's class, by which its class object is found.
    virtual HRESULT GetCLSID(CLSID* classId) = 0;
    // The ProgID that the registration holds for the class (a new BSTR for the caller);
    // fails with the registry's status when the class is not registered.
    virtual HRESULT get_ProgID(BSTR* progId) = 0;
};

// The inner, non-delegating identity of an aggregatable object. Its IUnknown is a
// separate sub-object whose three methods forward here; that is what an outer object
// receives when it aggregates.
struct ITOVUInternalUnknown
{
    // The object's own interfaces, never the outer object's; E_NOINTERFACE for others.
    virtual HRESULT InternalQueryInterface(REFIID riid, void** object) = 0;
    // The object's own reference count; the new count is for diagnostics only.
    virtual ULONG InternalAddRef() = 0;
    virtual ULONG InternalRelease() = 0;
    // The class's name ("ZNTEngine"); static text.
    virtual const WCHAR* GetClassNameW() = 0;
    // Ends the object; called once, after FinalRelease, when the last reference goes.
    virtual void Destroy() = 0;
    // As IClassID::GetCLSID.
    virtual HRESULT GetCLSID(CLSID* classId) = 0;
    // Runs when the last reference goes, before the object is destroyed.
    virtual void FinalRelease() = 0;

protected:
    ~ITOVUInternalUnknown() = default;
};

// Offered by a class object that keeps one instance per thread.
struct ISingleton : IUnknown
{
    // Drops the calling thread's instance when nobody but the class object holds it.
    // Always S_OK.
    virtual HRESULT ReleaseThreadInstance() = 0;
};

// The module's live-object counter, as the process singletons report it.
struct IZNTDbgGetLockCount : IUnknown
{
    // The objects of the library alive at this moment, of every class.
    virtual HRESULT GetLockCount(ULONG* count) = 0;
};

// Any object registered with IZNTGraphicsLifetime::RegisterShutdownListener; it is
// called through this slot without QueryInterface, so its first method after those of
// IUnknown must be OnShutdown. The result is ignored.
struct IZNTShutdownListener : IUnknown
{
    // The library is about to stop its services; they still run during the call, though
    // IsInitialized already answers S_FALSE.
    virtual HRESULT OnShutdown() = 0;
};

// The process-wide start and stop of the library's services. The library starts on
// first demand; after Shutdown it cannot start again in the same process.
struct IZNTGraphicsLifetime : IUnknown
{
    // Adds a reference to listener; it is called once, at Shutdown, in registration order.
    // ZNT_E_NOT_INITIALIZED once Shutdown has begun.
    virtual HRESULT RegisterShutdownListener(IUnknown* listener) = 0;
    // The library's colour management; ZNT_E_NOT_INITIALIZED unless the library runs.
    virtual HRESULT get_ColorManagement(IZNTColorManagement** colorManagement) = 0;
    // Rescans the installed fonts. ZNT_E_NOT_INITIALIZED unless the library runs.
    virtual HRESULT UpdateFontCache() = 0;
    // Installs a font file (and its companion metrics file, may be null) for this process
    // only; font is its first face, and installing a file again counts one more
    // installation. An empty path is E_INVALIDARG, a missing file or companion
    // ZNT_E_FONT_FILE_NOT_FOUND, a file without a readable face ZNT_E_FONT_NOT_AVAILABLE.
    // ZNT_E_NOT_INITIALIZED unless the library runs, as for the two slots below.
    virtual HRESULT InstallFontForTemporalUse(BSTR fontFile, BSTR secondFile, IZNTFont** font) = 0;
    // The same from streams, read to their end and kept in temporary files that go with
    // the font. Bytes equal to those of a temporary font installed before count as one more
    // installation of it, and alreadyInstalled (optional) says so. flag is accepted and
    // ignored.
    virtual HRESULT InstallFontForTemporalUseFromStreams(
        IStream* fontStream, IStream* secondStream, VARIANT_BOOL flag, IZNTFont** font, VARIANT_BOOL* alreadyInstalled)
        = 0;
    // Undoes one installation; the font leaves the catalogue when the last is undone, and
    // objects that already use it keep drawing. S_OK, changing nothing, for a font that was
    // not installed here.
    virtual HRESULT UninstallFontForTemporalUse(IZNTFont* font) = 0;
    // S_OK and VARIANT_TRUE while started and not shut down, else S_FALSE and
    // VARIANT_FALSE. initialized is optional.
    virtual HRESULT IsInitialized(VARIANT_BOOL* initialized) = 0;
    // Null on this platform: the library keeps no outside helper component.
    virtual HRESULT get_AuxiliaryComponent(IUnknown** component) = 0;
    // Notifies the listeners and stops every service; a second call does nothing. S_OK.
    virtual HRESULT Shutdown() = 0;
};

// The library's factory of everyday objects. Every creator answers
// ZNT_E_NOT_INITIALIZED before start-up and after shut-down, except the stream creators.
struct IZNTClassFactory : IUnknown
{
    // A new colour of the given model in its default colour space; a type outside 1 to 8
    // is E_FAIL.
    virtual HRESULT CreateColor(tovuZNTColorSpaceType type, IZNTColor** color) = 0;
    // The same for one model each.
    virtual HRESULT CreateRGBColor(IZNTRGBColor** color) = 0;
    virtual HRESULT CreateCMYKColor(IZNTCMYKColor** color) = 0;
    virtual HRESULT CreateHSVColor(IZNTHSVColor** color) = 0;
    virtual HRESULT CreateHSLColor(IZNTHSLColor** color) = 0;
    virtual HRESULT CreateGrayColor(IZNTGrayColor** color) = 0;
    virtual HRESULT CreateLABColor(IZNTLABColor** color) = 0;
    virtual HRESULT CreateXYZColor(IZNTXYZColor** color) = 0;
    // New objects of their class in their initial state.
    virtual HRESULT CreateColorMap(IZNTColorMap** colorMap) = 0;
    virtual HRESULT CreateFont(IZNTFont** font) = 0;
    virtual HRESULT CreateParagraphFormat(IZNTParagraphFormat** format) = 0;
    virtual HRESULT CreateFormattedText(IZNTFormattedText** text) = 0;
    virtual HRESULT CreateTextFormatting(IZNTTextFormatting** formatting) = 0;
    virtual HRESULT CreateImage(IZNTImage** image) = 0;
    // The calling thread's engine.
    virtual HRESULT CreateEngine(IZNTEngine** engine) = 0;
    // A stream over the caller's memory, which must outlive it; readOnly refuses writes.
    // A null memory with a size above 0 is E_POINTER.
    virtual HRESULT CreateZNTMemoryStreamOnMemory(BYTE* memory, ULONGLONG size, VARIANT_BOOL readOnly, IStream** stream)
        = 0;
    // A growable memory stream of initialSize zero bytes; a negative size is E_INVALIDARG.
    virtual HRESULT CreateZNTMemoryStream(LONGLONG initialSize, IStream** stream) = 0;
    // A stream on a file: mode 4 reads, 1 creates or truncates, any other is E_INVALIDARG.
    // The hints are checked (negative ones are E_INVALIDARG) but not used. A file that
    // cannot be opened answers the system's error as HRESULT_FROM_ERRNO, and detail
    // (optional) receives its number.
    virtual HRESULT CreateZNTFileStream(
        LPCWSTR path, ULONG mode, LONGLONG sizeHint, LONGLONG bufferHint, IStream** stream, ULONG* detail)
        = 0;
    // An empty stream for scratch data, always held in memory (inMemory VARIANT_TRUE,
    // detail 0); sizeHint bytes are reserved, the other two hints are checked (negative
    // ones are E_INVALIDARG) but not used. inMemory and detail are optional.
    virtual HRESULT CreateTemporaryZNTStream(ULONGLONG sizeHint, LONGLONG growthHint, LONGLONG limitHint,
        IStream** stream, VARIANT_BOOL* inMemory, ULONG* detail)
        = 0;
};

// Creation of any registered class, through the component runtime.
struct IZNTClassFactoryUnk : IUnknown
{
    // A new object of any class the component runtime knows, unaggregated; the class
    // object's status when it cannot be found or made, ZNT_E_NOT_INITIALIZED unless the
    // library runs.
    virtual HRESULT CreateInstance(REFCLSID classId, REFIID riid, void** object) = 0;
    // No XML document service exists on this platform: REGDB_E_CLASSNOTREG once started.
    virtual HRESULT CreateXMLDOMDocument(void** document) = 0;
};

// The per-thread root of all drawing work. Every thread has its own engine; objects
// created by an engine hold it, and its lock serialises their drawing.
struct IZNTEngine : IUnknown
{
    // New empty geometry objects of this engine.
    virtual HRESULT CreatePath(IZNTPath** path) = 0;
    virtual HRESULT CreateMultiPath(IZNTMultiPath** multiPath) = 0;
    virtual HRESULT CreateMultiPoint(IZNTMultiPoint** multiPoint) = 0;
    // A raster, recording or information canvas, as the descriptor says; another type is
    // ZNT_E_UNSUPPORTED_CANVAS_TYPE. Starts the library when needed; E_FAIL after its
    // shut-down.
    virtual HRESULT CreateCanvas(IZNTCanvasDescriptor* descriptor, IZNTCanvas2** canvas) = 0;
    // Opens a recorded stream for playback; the recording's status when its bytes are not
    // a recording this library reads.
    virtual HRESULT LoadFile(IStream* stream, IZNTFile** file) = 0;
    // Finishes a recording canvas into a recorded file; the recording ends there, and a
    // second call hands out another reader of the same recording. E_INVALIDARG for a
    // canvas that does not record, STG_E_INVALIDFUNCTION before its SetFirstTile.
    virtual HRESULT SaveFile(IZNTCanvas2* recordingCanvas, IZNTFile** file) = 0;
    // E_NOTIMPL.
    virtual HRESULT Reserved() = 0;
    // S_OK when memory of the path-element heap was given back, else S_FALSE.
    virtual HRESULT CompactMemory() = 0;
    // S_OK when the path-element heap was emptied; S_FALSE while elements are in use
    // (the heap is then emptied once the last goes).
    virtual HRESULT ReleaseMemory() = 0;
    // S_OK and VARIANT_TRUE when other is this engine, else S_FALSE and VARIANT_FALSE.
    virtual HRESULT IsSameEngine(IZNTEngine* other, VARIANT_BOOL* same) = 0;
    // Starts the library when needed; E_FAIL after its shut-down.
    virtual HRESULT get_ColorManagement(IZNTColorManagement** colorManagement) = 0;
    // The engine's recursive lock, which every drawing operation of its canvases takes.
    // Lock waits; with a cancel tracker set on the engine the wait ends with
    // ZNT_E_CANCELED when it is cancelled.
    virtual HRESULT Lock() = 0;
    // S_OK and VARIANT_TRUE when taken, S_FALSE and VARIANT_FALSE while another thread
    // holds it.
    virtual HRESULT TryLock(VARIANT_BOOL* locked) = 0;
    // Gives back one Lock or successful TryLock of the calling thread. S_OK.
    virtual HRESULT Unlock() = 0;
    // Starts the library when needed; E_FAIL after its shut-down.
    virtual HRESULT get_ClassFactory(IZNTClassFactory** factory) = 0;
    // The engine object itself, without a reference; for the library's own use.
    virtual HRESULT GetInternalEngine(ZNTEngine** engine) = 0;
    // Whether CollectString records; off by default. enabled is optional.
    virtual HRESULT get_StringCollectionEnabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT put_StringCollectionEnabled(VARIANT_BOOL enabled) = 0;
    // While collection is on, records text once; alreadyCollected tells whether it was
    // there (compared unit by unit, case-sensitive). Null alreadyCollected is E_INVALIDARG.
    // While collection is off, S_OK with VARIANT_FALSE and nothing recorded.
    virtual HRESULT CollectString(BSTR text, VARIANT_BOOL* alreadyCollected) = 0;
    // Forgets every collected string. S_OK.
    virtual HRESULT ClearCollectedStrings() = 0;
    // A switch kept for clients: stored only; it has no effect on drawing. On by default.
    virtual HRESULT put_EngineFlag(VARIANT_BOOL flag) = 0;
    virtual HRESULT get_EngineFlag(VARIANT_BOOL* flag) = 0;

    // Finishes a recording canvas straight into a stream: SaveFile, then the recorded
    // file's IPersistStream::Save.
    template <class File = IZNTFile> HRESULT SaveFile(IZNTCanvas2* recordingCanvas, IStream* target)
    {
        if (!recordingCanvas || !target)
            return E_POINTER;
        File* file = nullptr;
        HRESULT hr = SaveFile(recordingCanvas, &file);
        if (FAILED(hr))
            return hr;
        IPersistStream* persist = nullptr;
        hr = file->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
        if (SUCCEEDED(hr)) {
            hr = persist->Save(target, TRUE);
            persist->Release();
        }
        file->Release();
        return hr;
    }
};
