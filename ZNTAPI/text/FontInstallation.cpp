#include "text/FontInstallation.h"

#include "text/Font.h"

#include <KwCore/Status.h>
#include <ZNTFontEngine/FontEngine.h>

namespace {

// A font object whose description and realisation are the installed font.
HRESULT AdoptInstalled(ZNTCacheFontDescriptor* installed, IZNTFont** font)
{
    const auto held = ZntFont::FontRef::Adopt(installed);
    return Kw::Guard([&]() -> HRESULT {
        auto object = Kw::MakeObject<ZNTFont>();
        RETURN_IF_FAILED(object->Descriptor().CopyBaseDescriptor(*held.Get()));
        object->Descriptor().SetRealizedFontRefSafe(held.Get());
        *font = object.Detach();
        return S_OK;
    });
}

} // namespace

HRESULT InstallTemporaryFont(BSTR fontFile, BSTR secondFile, IZNTFont** font)
{
    if (!Kw::ClearOut(font))
        return E_POINTER;
    ZNTCacheFontDescriptor* installed = nullptr;
    RETURN_IF_FAILED(ZNTFontEngine::InstallFontForTemporalUse(fontFile, secondFile, false, &installed));
    return AdoptInstalled(installed, font);
}

HRESULT InstallTemporaryFontFromStreams(
    IStream* fontStream, IStream* secondStream, VARIANT_BOOL flag, IZNTFont** font, VARIANT_BOOL* alreadyInstalled)
{
    if (alreadyInstalled)
        *alreadyInstalled = VARIANT_FALSE;
    if (!Kw::ClearOut(font))
        return E_POINTER;
    ZNTCacheFontDescriptor* installed = nullptr;
    bool already = false;
    RETURN_IF_FAILED(ZNTFontEngine::InstallFontForTemporalUseFromStreams(
        fontStream, secondStream, flag != VARIANT_FALSE, &installed, &already));
    RETURN_IF_FAILED(AdoptInstalled(installed, font));
    if (alreadyInstalled)
        *alreadyInstalled = Kw::ToVariantBool(already);
    return S_OK;
}

HRESULT UninstallTemporaryFont(IZNTFont* font)
{
    if (!font)
        return E_POINTER;
    void* data = nullptr;
    RETURN_IF_FAILED(font->GetInternalData(&data));
    auto* object = static_cast<ZNTFont*>(data);
    const ZntFont::FontRef realized = object->Descriptor().GetRealizedFont();
    if (!realized)
        return S_OK;
    RETURN_IF_FAILED(font->ClearVariations());
    // A font that was never installed here has nothing to give back.
    const HRESULT hr = ZNTFontEngine::UninstallFontForTemporalUse(realized.Get());
    return hr == E_INVALIDARG ? S_OK : hr;
}

HRESULT CreateFontObject(IZNTFont** font)
{
    return Kw::CreateObject<ZNTFont>(font);
}
