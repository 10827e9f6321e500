// Outside bytes as a font: installed for this process from a stream, a few glyphs
// recorded, and the font embedded in every output type, as a subset and whole.
#include "FuzzHost.h"

#include <ZNTFontEmbed.h>
#include <ZNTText.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Engine();
    // Kept across inputs, as is a null from a failed creation, which makes each later input return
    // here.
    static const auto lifetime = fuzz::Create<IZNTGraphicsLifetime>(CLSID_ZNTGraphicsLifetime);
    if (!lifetime)
        return 0;
    fuzz::ComPtr<IZNTFont> font;
    VARIANT_BOOL known = VARIANT_FALSE;
    if (FAILED(lifetime->InstallFontForTemporalUseFromStreams(
            fuzz::Input(data, size).Get(), nullptr, VARIANT_FALSE, font.Put(), &known)))
        return 0;

    static const tovuZNTFontType kTypes[] = {tovuZNTFontTypeSameAsSource, tovuZNTFontTypeTrueType,
        tovuZNTFontTypeOpenType, tovuZNTFontTypeType1, tovuZNTFontTypeCFF, tovuZNTFontTypeOpenTypeCFF,
        tovuZNTFontTypeSVG, tovuZNTFontTypeType42, tovuZNTFontTypeWOFF};
    // Nine font types times two extents give up to 18 embeddings per input, each with a new
    // embedder so that no glyphs carry over from the one before.
    for (const auto type : kTypes)
        for (const auto embedType : {tovuZNTFontEmbedTypeSubset, tovuZNTFontEmbedTypeFull}) {
            const auto embedder = fuzz::Create<IZNTEmbedFont>(CLSID_ZNTEmbedFont);
            if (!embedder)
                return 0;
            embedder->put_FontType(type);
            embedder->put_EmbedType(embedType);
            // One index for each of the five characters passed below: four low ones and 0xFFFF,
            // the largest 16-bit value. Declared inside the loop, so each pass starts from the
            // same numbers.
            unsigned int glyphs[] = {0, 1, 2, 3, 0xFFFF};
            if (SUCCEEDED(embedder->AppendGlyphs(font.Get(), u"Ag\u00E9\u4E00 ", glyphs, 5, nullptr)))
                embedder->Embed(font.Get(), fuzz::Output().Get());
        }
    // Undoes the installation only when the call did not report the font as already known, so that
    // fonts do not pile up from input to input.
    if (!known)
        lifetime->UninstallFontForTemporalUse(font.Get());
    return 0;
}
