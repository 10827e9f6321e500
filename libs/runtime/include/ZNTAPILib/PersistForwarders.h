// IPersistStream and IZNTFileItem share the signatures of Load and Save but not their
// layouts: an object that offers both derives from these forwarders and implements
// each form under its own name.
#pragma once

#include <ZNTColor.h>
#include <ZNTComponent.h>

struct PersistStreamForwarder : IPersistStream
{
    HRESULT Load(IStream* stream) final { return PersistLoad(stream); }
    HRESULT Save(IStream* stream, BOOL clearDirty) final { return PersistSave(stream, clearDirty); }
    virtual HRESULT PersistLoad(IStream* stream) = 0;
    virtual HRESULT PersistSave(IStream* stream, BOOL clearDirty) = 0;

protected:
    ~PersistStreamForwarder() = default;
};

struct FileItemForwarder : IZNTFileItem
{
    HRESULT Load(IStream* stream) final { return ItemLoad(stream); }
    HRESULT Save(IStream* stream, BOOL clearDirty) final { return ItemSave(stream, clearDirty); }
    virtual HRESULT ItemLoad(IStream* stream) = 0;
    virtual HRESULT ItemSave(IStream* stream, BOOL clearDirty) = 0;

protected:
    ~FileItemForwarder() = default;
};

// Each forwarder answers for the interface it forwards.
template <> struct InterfaceId<PersistStreamForwarder>
{
    static constexpr IID value = InterfaceId<IPersistStream>::value;
};
template <> struct InterfaceId<FileItemForwarder>
{
    static constexpr IID value = InterfaceId<IZNTFileItem>::value;
};
