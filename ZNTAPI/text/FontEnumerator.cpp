#include "text/FontEnumerator.h"

#include "text/Font.h"

#include <ZNTFontEngine/FontEngine.h>

HRESULT ZNTFontEnumerator::EnumFonts(IZNTFontEnumCallback* callback, IZNTFont* scratch)
{
    if (!callback || !scratch)
        return E_POINTER;
    void* data = nullptr;
    if (FAILED(scratch->GetInternalData(&data)) || !data)
        return E_INVALIDARG;
    struct Context
    {
        IZNTFontEnumCallback* callback;
        IZNTFont* scratch;
        ZNTFont* font;
    } context{callback, scratch, static_cast<ZNTFont*>(data)};
    ZNTFontEngine::EnumerateFonts(
        [](ZNTCacheFontDescriptor* engineFont, void* c) {
            auto& ctx = *static_cast<Context*>(c);
            const ZntFont::FontRef held(engineFont);
            if (!held->ValidateIsValid())
                return true;
            ctx.font->Descriptor().SetRealizedFontRefSafe(nullptr);
            if (FAILED(ctx.font->Descriptor().CopyBaseDescriptor(*held.Get())))
                return false;
            VARIANT_BOOL goOn = VARIANT_TRUE;
            const HRESULT hr = ctx.callback->OnFont(ctx.scratch, &goOn);
            return SUCCEEDED(hr) && goOn != VARIANT_FALSE;
        },
        &context);
    return S_OK;
}
