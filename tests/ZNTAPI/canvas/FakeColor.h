// A stand-in RGB colour for tests of objects that only hold, duplicate and compare
// colours: it keeps a packed 8-bit value and counts its references.
#pragma once

#include <KwCore/ComObject.h>
#include <ZNTColor.h>

namespace CanvasTest {

// Conversion, 16-bit channels, buffers and device colours answer E_NOTIMPL, so a tested object
// that starts to depend on them gets a failure code and not a made-up value.
class FakeColor final : public Kw::ComObject<FakeColor, IZNTRGBColor>
{
public:
    explicit FakeColor(tovuRGBA8 value = 0xFF000000u)
        : m_Value(value)
    { }

    // Adopt takes over the reference made by new, so the returned pointer is the sole holder at
    // first. Tests that compare reference counts build on that.
    static Kw::ComPtr<IZNTColor> Make(tovuRGBA8 value)
    {
        return Kw::ComPtr<IZNTColor>::Adopt(static_cast<IZNTRGBColor*>(new FakeColor(value)));
    }
    // The downcast is unchecked: color must be non-null and really implement IZNTRGBColor.
    static tovuRGBA8 ValueOf(IZNTColor* color)
    {
        tovuRGBA8 value = 0;
        static_cast<IZNTRGBColor*>(color)->get_RGBA8(&value);
        return value;
    }

    HRESULT QueryOtherInterface(REFIID riid, void** object)
    {
        // Adds the intermediate colour interface to what the base class answers. On refusal the
        // out pointer is left untouched.
        if (riid != IID_IZNTColor)
            return E_NOINTERFACE;
        *object = static_cast<IZNTColor*>(this);
        // The caller receives its own reference and has to release it.
        AddRef();
        return S_OK;
    }

    HRESULT get_ColorSpaceType(tovuZNTColorSpaceType* type) override
    {
        *type = tovuZNTColorSpaceTypeRGB;
        return S_OK;
    }
    HRESULT putref_ColorSpace(IZNTColorSpace*) override { return S_OK; }
    // Success with a null space means a caller has to test the pointer as well as the result.
    HRESULT get_ColorSpace(IZNTColorSpace** space) override
    {
        *space = nullptr;
        return S_OK;
    }
    HRESULT ApplyColorManagementPolicy(IZNTColorManagementPolicy*) override { return E_NOTIMPL; }
    HRESULT put_Alpha8(BYTE alpha) override
    {
        // Alpha sits in the top byte: 0x80 put on 0xFF102030 gives 0x80102030. The cast before the
        // shift keeps the arithmetic unsigned, as a BYTE would otherwise be promoted to int and
        // could reach its sign bit.
        m_Value = (m_Value & 0x00FFFFFFu) | (tovuRGBA8(alpha) << 24);
        return S_OK;
    }
    HRESULT get_Alpha8(BYTE* alpha) override
    {
        *alpha = BYTE(m_Value >> 24);
        return S_OK;
    }
    HRESULT put_Alpha16(unsigned short) override { return E_NOTIMPL; }
    HRESULT get_Alpha16(unsigned short*) override { return E_NOTIMPL; }
    // The copy is a separate object with one reference owned by the caller, so later changes to
    // either colour do not reach the other.
    HRESULT Duplicate(IZNTColor** duplicate) override
    {
        *duplicate = static_cast<IZNTRGBColor*>(new FakeColor(m_Value));
        return S_OK;
    }
    HRESULT GetDeviceColor(IZNTCanvas2*, LONG, BYTE*, LONG*) override { return E_NOTIMPL; }
    HRESULT IsDeviceColorEqual(IZNTColor*, IZNTCanvas2*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT QueryBuffer(void**, tovuZNTColorSpaceType*, LONG*, tovuZNTColorPrecisionType*) override
    {
        return E_NOTIMPL;
    }
    HRESULT UpdateFromBuffer() override { return E_NOTIMPL; }
    HRESULT ConvertTo(tovuZNTColorSpaceType, IZNTColor**) override { return E_NOTIMPL; }
    HRESULT ConvertToColorSpace(IZNTColorSpace*, tovuZNTColorRenderingIntent, VARIANT_BOOL, tovuZNTColorConversionRule,
        tovuZNTColorTransformQuality, IZNTColor**) override
    {
        return E_NOTIMPL;
    }
    HRESULT put_RGBA8(tovuRGBA8 color) override
    {
        m_Value = color;
        return S_OK;
    }
    HRESULT get_RGBA8(tovuRGBA8* color) override
    {
        *color = m_Value;
        return S_OK;
    }
    HRESULT put_RGBA16(tovuRGBA16) override { return E_NOTIMPL; }
    HRESULT get_RGBA16(tovuRGBA16*) override { return E_NOTIMPL; }

private:
    tovuRGBA8 m_Value;
};

} // namespace CanvasTest
