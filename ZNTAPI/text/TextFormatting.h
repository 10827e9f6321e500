// Text formatting: the font, paragraph format, drawer, locale, block progression and
// layout options with which a formatted text is set up in one call.
#pragma once

#include <KwCore/ComObject.h>
#include <KwCore/ComPtr.h>
#include <KwCore/Strings.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTAPILib/Persistence.h>
#include <ZNTText.h>

class ZNTTextFormatting final : public Kw::ComObject<ZNTTextFormatting, IZNTTextFormatting, ZNTFTMarshaller, ZNTClone>
{
public:
    // A default font and paragraph format, no drawer, empty locale.
    ZNTTextFormatting();

    // IZNTTextFormatting
    HRESULT put_BlockProgression(tovuZNTBlockProgression progression) override;
    HRESULT get_BlockProgression(tovuZNTBlockProgression* progression) override;
    HRESULT put_LayoutOptions(LONG options) override;
    HRESULT get_LayoutOptions(LONG* options) override;
    HRESULT putref_ParagraphFormat(IZNTParagraphFormat* format) override;
    HRESULT get_ParagraphFormat(IZNTParagraphFormat** format) override;
    HRESULT putref_Font(IZNTFont* font) override;
    HRESULT get_Font(IZNTFont** font) override;
    HRESULT SetLocale(BSTR language, BSTR country) override;
    HRESULT GetLocale(BSTR* language, BSTR* country) override;
    HRESULT putref_TextDraw(IZNTTextDraw* drawer) override;
    HRESULT get_TextDraw(IZNTTextDraw** drawer) override;
    using ZNTClone::Clone; // the IClone slot of the same name
    HRESULT Clone(IZNTTextFormatting** copy) override;

    // IPersistStream
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;

protected:
    HRESULT NewEmptyInstance(IClone** instance) override;

private:
    tovuZNTBlockProgression m_BlockProgression = tovuZNTBlockProgression0;
    LONG m_LayoutOptions = 0; // only the low 16 bits are stored
    Kw::ComPtr<IZNTTextDraw> m_ipTextDraw; // null: the built-in drawer
    Kw::ComPtr<IZNTFont> m_ipFont;
    Kw::ComPtr<IZNTParagraphFormat> m_ipParagraphFormat;
    Kw::String m_Language; // without the terminating zero the stream counts
    Kw::String m_Country;
};
