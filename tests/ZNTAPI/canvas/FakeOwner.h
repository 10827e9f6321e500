// A stand-in canvas for strokes and fills: it counts the references they take on it
// and makes RGB colours.
#pragma once

#include "FakeColor.h"

#include <canvas/DrawProperties.h>

namespace CanvasTest {

class FakeOwner final : public ZNT::DrawPropertiesOwner
{
public:
    FakeOwner()
        : m_Identity(Kw::MakeObject<Counter>())
    { }

    IUnknown* OwnerIdentity() noexcept override { return m_Identity.Get(); }
    HRESULT CreateRGBColor(IZNTRGBColor** color) noexcept override
    {
        *color = new FakeColor(0);
        return S_OK;
    }
    // References held on the owner besides the fixture's own.
    ULONG HeldReferences() const
    {
        const ULONG count = m_Identity->AddRef() - 1;
        m_Identity->Release();
        return count - 1;
    }

private:
    class Counter final : public Kw::ComObject<Counter, IUnknown>
    { };
    Kw::ComPtr<Counter> m_Identity;
};

} // namespace CanvasTest
