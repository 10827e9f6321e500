// The built-in text drawer: fills the pending glyphs of a run with the canvas's fill.
//
// There is one, a static object that lives with the library; reference counting
// never frees it. Streams recognise it by ISimpleTextDrawInt and never carry it.
#pragma once

#include <KwCore/ComObject.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTText.h>

class ZNTSimpleTextDraw final
    : public Kw::ComObject<ZNTSimpleTextDraw, IZNTTextDraw, ZNTFTMarshaller, ISimpleTextDrawInt>
{
public:
    // The drawer, without a reference added: the same pointer every time.
    static IZNTTextDraw* GetSimpleTextDraw() noexcept;

    // The object is static: the count only tracks the library's live objects.
    ULONG AddRef() override;
    ULONG Release() override;

    // IZNTTextDraw
    HRESULT PrepareDraw(IZNTCanvas* canvas) override;
    HRESULT Draw(IZNTCanvas* canvas) override;
    HRESULT get_DrawFlags(ULONG* flags) override;
    HRESULT QueryInflateFactors(double* scale, double* offset) override;
    HRESULT Clone(IZNTTextDraw** copy) override;
    HRESULT Scale(double factor) override;
    HRESULT get_IsActive(VARIANT_BOOL* active) override;
    HRESULT putref_Color(IZNTColor* color) override;
    HRESULT get_Color(IZNTColor** color) override;
};
