/*
 * Copies, assigns and compares objects by way of their persisted form: an object is saved into a
 * memory stream, and the bytes are loaded into another object or compared with those of another
 * stream. Clone, Assign and IsEqual all rely on SaveIntoMemory, which hands back a rewound stream,
 * and ReadAll turns such streams into byte vectors for the comparison. What is copied or counts as
 * equal is therefore what Save writes.
 */
#include "ZNTAPILib/Persistence.h"

#include "KwCore/ComPtr.h"
#include "KwCore/Status.h"

#include <ZNTPlatform/ComponentRuntime.h>
#include <ZNTStreams.h>

#include <cstring>
#include <vector>

namespace {

// The bytes of a stream from 0 to its end.
HRESULT ReadAll(IStream* stream, std::vector<BYTE>& bytes)
{
    STATSTG statistics{};
    RETURN_IF_FAILED(stream->Stat(&statistics, STATFLAG_NONAME));
    RETURN_IF_FAILED(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr));
    bytes.resize(static_cast<std::size_t>(statistics.cbSize.QuadPart));
    ULONG got = 0;
    RETURN_IF_FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got));
    // A short read may still come back with a success code, so the count decides whether the
    // stream gave all its bytes.
    return got == bytes.size() ? S_OK : ZNT_E_INVALID_STREAM_DATA;
}

HRESULT SaveIntoMemory(IPersistStream* object, IStream** stream)
{
    Kw::ComPtr<IStream> memory;
    RETURN_IF_FAILED(CreateZNTMemoryStream(0, memory.Put()));
    RETURN_IF_FAILED(object->Save(memory.Get(), FALSE));
    // Save leaves the position behind the last byte; without the rewind a following Load would
    // start at the end.
    RETURN_IF_FAILED(memory->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr));
    *stream = memory.Detach();
    return S_OK;
}

} // namespace

bool ZNTPersistStreamBase::FindOwnInterface(REFIID riid, void** object) noexcept
{
    if (riid != IID_IPersistStream && riid != IID_IPersist)
        return false;
    *object = static_cast<IPersistStream*>(this);
    return true;
}

HRESULT ZNTPersistStreamBase::IsDirty()
{
    return IsDirtyInt() ? S_OK : S_FALSE;
}

HRESULT ZNTPersistStreamBase::GetSizeMax(ULARGE_INTEGER* size)
{
    // The 0 goes with E_NOTIMPL, so a caller must go by the result and not by the number.
    if (size)
        size->QuadPart = 0;
    return E_NOTIMPL;
}

bool ZNTClone::FindOwnInterface(REFIID riid, void** object) noexcept
{
    if (riid == IID_IClone) {
        *object = static_cast<IClone*>(this);
        return true;
    }
    return ZNTPersistStreamBase::FindOwnInterface(riid, object);
}

HRESULT ZNTClone::NewEmptyInstance(IClone** instance)
{
    // The new object comes from the class ID this object reports, so that class has to be
    // creatable through CoCreateInstance.
    CLSID classId{};
    RETURN_IF_FAILED(GetClassID(&classId));
    return CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IClone, reinterpret_cast<void**>(instance));
}

HRESULT ZNTClone::SaveToMemory(IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    return SaveIntoMemory(static_cast<IPersistStream*>(this), stream);
}

HRESULT ZNTClone::Clone(IClone** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    return Kw::Guard([&] {
        // The caller gets fresh only after Load has succeeded; an earlier return leaves *copy
        // null.
        Kw::ComPtr<IClone> fresh;
        RETURN_IF_FAILED(NewEmptyInstance(fresh.Put()));
        const auto persist = Kw::QueryAs<IPersistStream>(fresh.Get());
        if (!persist)
            return E_NOINTERFACE;
        Kw::ComPtr<IStream> bytes;
        RETURN_IF_FAILED(SaveToMemory(bytes.Put()));
        RETURN_IF_FAILED(persist->Load(bytes.Get()));
        *copy = fresh.Detach();
        return S_OK;
    });
}

HRESULT ZNTClone::Assign(IClone* source)
{
    if (!source)
        return E_POINTER;
    return Kw::Guard([&] {
        const auto persist = Kw::QueryAs<IPersistStream>(source);
        if (!persist)
            return E_INVALIDARG;
        // Load expects the layout written by this class, so a source of another class is refused
        // before anything is saved or loaded.
        CLSID mine{};
        CLSID theirs{};
        RETURN_IF_FAILED(GetClassID(&mine));
        RETURN_IF_FAILED(persist->GetClassID(&theirs));
        if (mine != theirs)
            return E_INVALIDARG;
        Kw::ComPtr<IStream> bytes;
        RETURN_IF_FAILED(SaveIntoMemory(persist.Get(), bytes.Put()));
        return Load(bytes.Get());
    });
}

HRESULT ZNTClone::IsEqual(IClone* other, VARIANT_BOOL* equal)
{
    if (equal)
        *equal = VARIANT_FALSE;
    return Kw::Guard([&] {
        const auto persist = Kw::QueryAs<IPersistStream>(other);
        // An object without persistence, or of another class, counts as unequal and not as an
        // error.
        if (!persist)
            return S_FALSE;
        CLSID mine{};
        CLSID theirs{};
        RETURN_IF_FAILED(GetClassID(&mine));
        RETURN_IF_FAILED(persist->GetClassID(&theirs));
        if (mine != theirs)
            return S_FALSE;
        Kw::ComPtr<IStream> ownBytes;
        Kw::ComPtr<IStream> otherBytes;
        RETURN_IF_FAILED(SaveToMemory(ownBytes.Put()));
        RETURN_IF_FAILED(SaveIntoMemory(persist.Get(), otherBytes.Put()));
        std::vector<BYTE> a;
        std::vector<BYTE> b;
        RETURN_IF_FAILED(ReadAll(ownBytes.Get(), a));
        RETURN_IF_FAILED(ReadAll(otherBytes.Get(), b));
        if (a != b)
            return S_FALSE;
        if (equal)
            *equal = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT ZNTClone::IsIdentical(IClone* other, VARIANT_BOOL* identical)
{
    if (identical)
        *identical = VARIANT_FALSE;
    // COM gives an object one IUnknown pointer, whichever interface is asked for it, so comparing
    // these two compares the objects themselves.
    const auto otherIdentity = Kw::QueryAs<IUnknown>(other);
    const auto ownIdentity = Kw::QueryAs<IUnknown>(static_cast<IClone*>(this));
    if (!otherIdentity || otherIdentity != ownIdentity)
        return S_FALSE;
    if (identical)
        *identical = VARIANT_TRUE;
    return S_OK;
}
