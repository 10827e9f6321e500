// ZNTAPI: the library's streams and the functions that make them.
//
// Every stream here is a writable, seekable IStream. All of them answer a read past
// the end with S_FALSE and the count actually read, refuse a seek before position 0,
// and offer Clone (the same bytes, a position of its own), Stat, CopyTo and SetSize.
// Clones may be used from different threads at the same time. Each function below clears
// *stream first and answers E_POINTER for a null one; sizes are bytes.
#pragma once

#include "ZNTComponent.h"
#include "ZNTIdentifiers.h"

// The library's own stream interface, offered by every stream made here.
struct IZNTStream : IStream
{
    // Writable memory for the bytes [offset, offset + size) of the stream. The stream
    // grows to reach offset + size when it is shorter. The pointer stays valid until
    // the stream's size changes or the stream goes. E_NOTIMPL where the bytes do not
    // lie in memory: a file stream, and a caching stream whose bytes are (or by this
    // growth would be) in its file.
    virtual HRESULT GetDataPointer(ULONGLONG offset, ULONGLONG size, BYTE** data) = 0;
    // Tells the stream that a new output segment starts at its current position.
    // Streams that store all bytes in one piece answer S_OK and do nothing.
    virtual HRESULT NotifySegmentStart() = 0;
};

// Direct access to the bytes of a stream that keeps them in one piece of memory.
struct IZNTMemoryStreamAccess : IUnknown
{
    // The first byte; null while the stream is empty. Valid until the size changes.
    // E_NOTIMPL while the bytes lie in a file.
    virtual HRESULT get_DataPointer(BYTE** data) = 0;
    // The number of bytes the stream holds.
    virtual HRESULT get_Size(ULONGLONG* size) = 0;
};

// A stream that may keep its bytes in a file.
struct IZNTTemporaryFileStream : IUnknown
{
    // The path of the file (UTF-16), or S_FALSE with a null text while the bytes are
    // in memory or the file has no name (it is unlinked at once).
    virtual HRESULT get_FileName(BSTR* name) = 0;
};

// Modes of CreateZNTFileStream.
enum tovuZNTFileStreamMode : DWORD
{
    tovuZNTFileStreamModeCreate = 1, // create or truncate the file, read and write
    tovuZNTFileStreamModeRead = 4, // open an existing file for reading only
};

// A growable stream in memory whose size starts at initialSize zero bytes.
// initialSize below 0 is E_INVALIDARG.
ZNT_API HRESULT CreateZNTMemoryStream(LONGLONG initialSize, IStream** stream);

// A stream over size bytes of the caller's memory, which must outlive the stream; null
// memory with a non-zero size is E_POINTER.
// readOnly refuses writes (STG_E_ACCESSDENIED); a writable stream over caller memory
// cannot grow past size (STG_E_MEDIUMFULL).
ZNT_API HRESULT CreateZNTMemoryStreamOnMemory(BYTE* memory, ULONGLONG size, bool readOnly, IStream** stream);

// A stream on a file; path is UTF-16 and becomes UTF-8 whatever the locale.
// bufferHint and sizeHint are hints only (0 lets the stream choose). detail receives
// the system's error number when the file cannot be opened (0 otherwise); the status
// is then the error as an HRESULT. Another mode or a negative hint is E_INVALIDARG; a
// null path E_POINTER.
ZNT_API HRESULT CreateZNTFileStream(
    const WCHAR* path, DWORD mode, LONGLONG sizeHint, LONGLONG bufferHint, IStream** stream, ULONG* detail);

// An empty stream for intermediate bytes. It always stays in memory and offers
// IZNTMemoryStreamAccess at any size. sizeHint bytes (at most 64 MiB) are reserved at once;
// growthHint and limitHint are not used, but a negative one is E_INVALIDARG. inMemory, when
// given, receives true on success; detail receives 0.
ZNT_API HRESULT CreateTemporaryZNTStream(
    ULONGLONG sizeHint, LONGLONG growthHint, LONGLONG limitHint, IStream** stream, bool* inMemory, ULONG* detail);

// An empty stream that keeps its bytes in memory up to memoryLimit bytes and moves
// them to an unlinked temporary file when it grows past it. initialCapacity is the
// memory reserved at once (at most 64 MiB). growthStep is not used: memory grows
// geometrically.
ZNT_API HRESULT CreateCachingZNTStream(
    ULONGLONG initialCapacity, ULONGLONG memoryLimit, ULONGLONG growthStep, IStream** stream);
