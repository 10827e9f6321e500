// ZNTAPI: interfaces that objects of many subsystems share: cloning and cancellation.
#pragma once

#include "ZNTComponent.h"
#include "ZNTIdentifiers.h"

// Copies and compares objects of one class.
struct IClone : IUnknown
{
    // A new object of the same class and value; null copy: E_POINTER.
    virtual HRESULT Clone(IClone** copy) = 0;
    // Takes over the value of source, an object of the same class. Null: E_POINTER; an object of
    // another class is refused (E_INVALIDARG, E_FAIL for geometry objects) and nothing changes.
    virtual HRESULT Assign(IClone* source) = 0;
    // S_OK and VARIANT_TRUE when other has the same value, else S_FALSE and VARIANT_FALSE (also
    // for null or another class).
    virtual HRESULT IsEqual(IClone* other, VARIANT_BOOL* equal) = 0;
    // S_OK and VARIANT_TRUE when other is this very object, else S_FALSE and VARIANT_FALSE.
    virtual HRESULT IsIdentical(IClone* other, VARIANT_BOOL* identical) = 0;
};

// Asked by long operations whether they should stop. A host implements it.
struct ICancelTracker : IUnknown
{
    // Asks the operations that poll this tracker to stop.
    virtual HRESULT Cancel() = 0;
    // Clears a request to stop.
    virtual HRESULT Reset() = 0;
    // VARIANT_TRUE once a stop was asked for.
    virtual HRESULT IsCanceled(VARIANT_BOOL* canceled) = 0;
};

// Objects whose long operations can be cancelled hold a tracker set through this.
struct ICancelTrackerSupport : IUnknown
{
    // Holds tracker (or none, for null) with a reference.
    virtual HRESULT putref_CancelTracker(ICancelTracker* tracker) = 0;
    // The tracker held, with a reference, or null.
    virtual HRESULT get_CancelTracker(ICancelTracker** tracker) = 0;
};
