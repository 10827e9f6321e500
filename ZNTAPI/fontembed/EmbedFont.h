// The font embedder: one glyph collection per realised font, and the choice of the
// writer that turns a collection into the asked output type.
#pragma once

#include "fontembed/EmbedFontClass.h"
#include "fontembed/FontInfoCollector.h"

#include <ZNTFontEmbed.h>

#include <KwCore/ComObject.h>
#include <Pixoria/DataWriter.h>
#include <ZNTAPILib/FTMarshaller.h>

#include <memory>
#include <string>
#include <vector>

class ZNTEmbedFont final : public Kw::ComObject<ZNTEmbedFont, IZNTEmbedFont, ZNTFTMarshaller>
{
public:
    HRESULT get_FontType(tovuZNTFontType* type) override;
    HRESULT put_FontType(tovuZNTFontType type) override;
    HRESULT get_EmbedType(tovuZNTFontEmbedType* type) override;
    HRESULT put_EmbedType(tovuZNTFontEmbedType type) override;
    HRESULT AppendText(IZNTFormattedText* text) override;
    HRESULT AppendGlyphs(
        IZNTFont* font, const WCHAR* text, unsigned int* glyphIds, LONG glyphCount, LONG* clusters) override;
    HRESULT Embed(IZNTFont* font, IStream* stream) override;
    HRESULT Reset() override;
    HRESULT GetFontName(IZNTFont* font, BSTR* name) override;
    HRESULT GetInternalData(LONG** data) override;

    // The class operations, for library code that holds mapped fonts and writers.
    HRESULT AppendGlyphs(const MappedFont* font, const char16_t* text, const char16_t* chars, std::size_t charCount,
        const unsigned int* glyphIds, std::size_t glyphCount, const LONG* clusters, bool detectComposite);
    HRESULT Embed(Pixoria::BufferingDataWriter* writer, ZntEmbed::CFontInfoCollector* collector);
    // Null when nothing was recorded for the font.
    HRESULT GetFontName(const MappedFont* font, std::u16string* name, bool* found);
    static bool IsEmbeddingAllowed(const MappedFont* font);
    static bool IsFontValidForEmbeddingType(const MappedFont* font, tovuZNTFontType type);
    std::int64_t GetStreamSize() const noexcept { return m_StreamSize; }
    void SetStreamSize(std::int64_t size) noexcept { m_StreamSize = size; }

    static HRESULT CheckConversion(std::int32_t source, std::int32_t output, std::int32_t mode);

private:
    ZntEmbed::CFontInfoCollector* GetFontInfo(const ZNTCacheFontDescriptor* realized) const;
    HRESULT EmbedFullFont(const MappedFont& font, std::int32_t output, Pixoria::BufferingDataWriter& writer);
    HRESULT EmbedSubSetFont(
        ZntEmbed::CFontInfoCollector& collector, std::int32_t output, Pixoria::BufferingDataWriter& writer);

    tovuZNTFontType m_FontType = tovuZNTFontTypeSameAsSource;
    tovuZNTFontEmbedType m_EmbedType = tovuZNTFontEmbedTypeFull;
    std::int64_t m_StreamSize = 0;
    std::vector<std::unique_ptr<ZntEmbed::CFontInfoCollector>> m_Collectors; // in order of first use
};
