#include "text/SimpleTextDraw.h"

#include <KwCore/Status.h>
#include <ZNTCanvas.h>

namespace {

// Made when the library loads, like the class objects: a host that counts the library's
// live objects before and after its work sees it in both counts.
ZNTSimpleTextDraw g_Drawer;

} // namespace

IZNTTextDraw* ZNTSimpleTextDraw::GetSimpleTextDraw() noexcept
{
    return &g_Drawer;
}

ULONG ZNTSimpleTextDraw::AddRef()
{
    Kw::LiveObjectCounter().fetch_add(1, std::memory_order_relaxed);
    return 2;
}

ULONG ZNTSimpleTextDraw::Release()
{
    Kw::LiveObjectCounter().fetch_sub(1, std::memory_order_relaxed);
    return 1;
}

HRESULT ZNTSimpleTextDraw::PrepareDraw(IZNTCanvas* canvas)
{
    return canvas ? S_OK : E_POINTER;
}

HRESULT ZNTSimpleTextDraw::Draw(IZNTCanvas* canvas)
{
    if (!canvas)
        return E_POINTER;
    // The fill's answer stays here, as every drawer's may: a cancelled run still ends the
    // draw, through the run terminator.
    canvas->TextObjectDrawCallback(tovuZNTPaintOpFill);
    return S_OK;
}

HRESULT ZNTSimpleTextDraw::get_DrawFlags(ULONG* flags)
{
    RETURN_IF_NULL(flags);
    *flags = 0;
    return S_OK;
}

HRESULT ZNTSimpleTextDraw::QueryInflateFactors(double* scale, double*)
{
    RETURN_IF_NULL(scale);
    *scale = 1.0;
    return S_OK;
}

HRESULT ZNTSimpleTextDraw::Clone(IZNTTextDraw** copy)
{
    RETURN_IF_NULL(copy);
    *copy = this;
    AddRef();
    return S_OK;
}

HRESULT ZNTSimpleTextDraw::Scale(double)
{
    return S_OK;
}

HRESULT ZNTSimpleTextDraw::get_IsActive(VARIANT_BOOL* active)
{
    if (active)
        *active = VARIANT_FALSE;
    return S_FALSE;
}

HRESULT ZNTSimpleTextDraw::putref_Color(IZNTColor*)
{
    return S_OK;
}

HRESULT ZNTSimpleTextDraw::get_Color(IZNTColor** color)
{
    if (color)
        *color = nullptr;
    return E_NOTIMPL;
}
