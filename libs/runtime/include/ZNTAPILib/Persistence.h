// Persistence and cloning bases.
//
// ZNTPersistStreamBase gives IPersistStream its changed flag; the class writes
// GetClassID, Load and Save. ZNTClone adds IClone on top, done through the object's
// own persisted form: Clone saves into memory and loads a new empty instance, Assign
// loads what the source saved, IsEqual compares the saved bytes, and IsIdentical
// compares identities. A class with a faster or different comparison overrides it.
//
// With Kw::ComObject list ZNTClone (it answers IClone, IPersistStream and IPersist)
// or ZNTPersistStreamBase alone (IPersistStream and IPersist).
#pragma once

#include <ZNTComponent.h>
#include <ZNTRuntime.h>

#include <atomic>

class ZNTPersistStreamBase : public IPersistStream
{
public:
    bool FindOwnInterface(REFIID riid, void** object) noexcept;

    // S_OK while the changed flag is set, else S_FALSE.
    HRESULT IsDirty() override;
    // E_NOTIMPL unless the class knows its size.
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    void SetDirty(bool dirty = true) noexcept { m_bDirty.store(dirty, std::memory_order_relaxed); }
    bool IsDirtyInt() const noexcept { return m_bDirty.load(std::memory_order_relaxed); }

protected:
    ZNTPersistStreamBase() = default;
    ~ZNTPersistStreamBase() = default;

private:
    std::atomic<bool> m_bDirty{true}; // a new object has not been saved
};

class ZNTClone : public ZNTPersistStreamBase, public IClone
{
public:
    bool FindOwnInterface(REFIID riid, void** object) noexcept;

    HRESULT Clone(IClone** copy) override;
    HRESULT Assign(IClone* source) override;
    HRESULT IsEqual(IClone* other, VARIANT_BOOL* equal) override;
    HRESULT IsIdentical(IClone* other, VARIANT_BOOL* identical) override;

protected:
    ZNTClone() = default;
    ~ZNTClone() = default;

    // A new object of this class in its initial state, with one reference. The default
    // creates the class of GetClassID through the component runtime; a class without a
    // class object overrides it.
    virtual HRESULT NewEmptyInstance(IClone** instance);

    // Saves this object's persisted form into a new memory stream positioned at 0.
    HRESULT SaveToMemory(IStream** stream);
};
