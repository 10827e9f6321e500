/*
 * Bundles references to a font, a paragraph format and a text drawer with a locale, a block
 * progression and layout options, and copies or stores them as one unit. The putref setters share
 * the caller's objects, while Clone asks each part for a copy of its own. Save writes a version,
 * the three objects, the locale and the plain values, and Load reads them in that same order into
 * locals before it replaces anything. A null drawer stands for the built-in one, both in memory
 * and in the stream.
 */
#include "text/TextFormatting.h"

#include "text/Font.h"
#include "text/ParagraphFormat.h"

#include <KwCore/Status.h>
#include <KwCore/Stream.h>

#include <algorithm>

namespace {

// The version Save writes. Load also takes lower numbers, whose records end before the layout
// options.
constexpr std::uint16_t kVersion = 2;
constexpr std::uint32_t kStoredLayoutOptions = 0xFFFF;

// A locale text as stored: its units and a terminating zero, counted together.
HRESULT WriteLocaleText(Kw::StreamWriter& out, const Kw::String& text)
{
    // The count includes the terminator and has to fit 32 bits: a length of 0xFFFFFFFF would wrap
    // to a count of 0.
    if (text.size() >= 0xFFFFFFFFu)
        return E_INVALIDARG;
    // A text of two units is stored as the count 3, the two units and a zero. An empty text is the
    // count 1 and a zero.
    RETURN_IF_FAILED(out.Write(static_cast<std::uint32_t>(text.size() + 1)));
    for (const char16_t unit : text)
        RETURN_IF_FAILED(out.Write(static_cast<std::uint16_t>(unit)));
    return out.Write(std::uint16_t{0});
}

// The last unit counted is the terminator whatever it holds; the text ends at the first zero.
HRESULT ReadLocaleText(Kw::StreamReader& in, Kw::String& text)
{
    std::uint32_t count = 0;
    RETURN_IF_FAILED(in.Read(count));
    std::vector<std::uint16_t> units;
    RETURN_IF_FAILED(in.ReadArray(units, count));
    // Guarantees that the search below finds a zero: three units 'e', 'n', 'x' are read as "en". A
    // count of 0 leaves nothing to overwrite and gives an empty text.
    if (!units.empty())
        units.back() = 0;
    const auto end = std::find(units.begin(), units.end(), std::uint16_t{0});
    text.assign(units.begin(), end);
    return S_OK;
}

} // namespace

// Both parts exist from the start, but putref_Font and putref_ParagraphFormat can set them to null
// later, so other methods still have to test them.
ZNTTextFormatting::ZNTTextFormatting()
    : m_ipFont(Kw::MakeObject<ZNTFont>())
    , m_ipParagraphFormat(Kw::MakeObject<ZNTParagraphFormat>())
{ }

HRESULT ZNTTextFormatting::put_BlockProgression(tovuZNTBlockProgression progression)
{
    m_BlockProgression = progression;
    SetDirty();
    return S_OK;
}

HRESULT ZNTTextFormatting::get_BlockProgression(tovuZNTBlockProgression* progression)
{
    if (!progression)
        return E_POINTER;
    *progression = m_BlockProgression;
    return S_OK;
}

HRESULT ZNTTextFormatting::put_LayoutOptions(LONG options)
{
    // All bits are kept in memory and returned by the getter; the cut to 16 bits happens only in
    // Save.
    m_LayoutOptions = options;
    SetDirty();
    return S_OK;
}

HRESULT ZNTTextFormatting::get_LayoutOptions(LONG* options)
{
    if (!options)
        return E_POINTER;
    *options = m_LayoutOptions;
    return S_OK;
}

HRESULT ZNTTextFormatting::putref_ParagraphFormat(IZNTParagraphFormat* format)
{
    // Shares the caller's object instead of copying it, so changes the caller makes to it later
    // show here too.
    m_ipParagraphFormat = format;
    SetDirty();
    return S_OK;
}

HRESULT ZNTTextFormatting::get_ParagraphFormat(IZNTParagraphFormat** format)
{
    if (!Kw::ClearOut(format))
        return E_POINTER;
    return m_ipParagraphFormat.CopyTo(format);
}

HRESULT ZNTTextFormatting::putref_Font(IZNTFont* font)
{
    m_ipFont = font;
    SetDirty();
    return S_OK;
}

HRESULT ZNTTextFormatting::get_Font(IZNTFont** font)
{
    if (!Kw::ClearOut(font))
        return E_POINTER;
    return m_ipFont.CopyTo(font);
}

HRESULT ZNTTextFormatting::SetLocale(BSTR language, BSTR country)
{
    // Cleared and marked dirty before the copies, since even a failed call changes the locale.
    m_Language.clear();
    m_Country.clear();
    SetDirty();
    try {
        m_Language = Kw::ViewOf(language);
        m_Country = Kw::ViewOf(country);
    } catch (const std::bad_alloc&) {
        // Clears both again, so that a new language is never left beside a missing country.
        m_Language.clear();
        m_Country.clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ZNTTextFormatting::GetLocale(BSTR* language, BSTR* country)
{
    if (!Kw::ClearOut(language) || !Kw::ClearOut(country))
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        // Both strings are made before either is handed over. If the second allocation throws, the
        // first is freed and the caller's outputs stay null.
        Kw::BString languageText(m_Language);
        Kw::BString countryText(m_Country);
        *language = languageText.Detach();
        *country = countryText.Detach();
        return S_OK;
    });
}

HRESULT ZNTTextFormatting::putref_TextDraw(IZNTTextDraw* drawer)
{
    m_ipTextDraw = drawer;
    SetDirty();
    return S_OK;
}

HRESULT ZNTTextFormatting::get_TextDraw(IZNTTextDraw** drawer)
{
    if (!Kw::ClearOut(drawer))
        return E_POINTER;
    return m_ipTextDraw.CopyTo(drawer);
}

HRESULT ZNTTextFormatting::Clone(IZNTTextFormatting** copy)
{
    if (!Kw::ClearOut(copy))
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        // The new object already has a default font and paragraph format. A part that is null here
        // is skipped, so the clone keeps its default. On a failure the half-made clone is released
        // and the output stays null.
        auto clone = Kw::MakeObject<ZNTTextFormatting>();
        if (m_ipFont)
            RETURN_IF_FAILED(m_ipFont->Clone(clone->m_ipFont.Put()));
        if (m_ipParagraphFormat)
            RETURN_IF_FAILED(m_ipParagraphFormat->Clone(clone->m_ipParagraphFormat.Put()));
        // The built-in drawer answers Clone with itself, so that one stays shared.
        if (m_ipTextDraw)
            RETURN_IF_FAILED(m_ipTextDraw->Clone(clone->m_ipTextDraw.Put()));
        clone->m_BlockProgression = m_BlockProgression;
        clone->m_LayoutOptions = m_LayoutOptions;
        clone->m_Language = m_Language;
        clone->m_Country = m_Country;
        *copy = clone.Detach();
        return S_OK;
    });
}

HRESULT ZNTTextFormatting::GetClassID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = CLSID_ZNTTextFormatting;
    return S_OK;
}

HRESULT ZNTTextFormatting::Save(IStream* stream, BOOL clearDirty)
{
    if (!stream)
        return E_POINTER;
    // The built-in drawer is the default every reader supplies, so it is never written.
    IUnknown* drawer = m_ipTextDraw.Get();
    Kw::ComPtr<ISimpleTextDrawInt> simple;
    if (drawer && SUCCEEDED(drawer->QueryInterface(IID_ISimpleTextDrawInt, simple.PutVoid())))
        drawer = nullptr;

    Kw::StreamWriter out(stream);
    RETURN_IF_FAILED(out.Write(kVersion));
    RETURN_IF_FAILED(SaveObject(m_ipFont.Get(), stream, clearDirty));
    RETURN_IF_FAILED(SaveObject(m_ipParagraphFormat.Get(), stream, clearDirty));
    // A null drawer still goes through SaveObject, because Load expects three objects in a row.
    RETURN_IF_FAILED(SaveObject(drawer, stream, clearDirty));
    // Country comes before language, the reverse of SetLocale's parameters; Load relies on this
    // order.
    RETURN_IF_FAILED(WriteLocaleText(out, m_Country));
    RETURN_IF_FAILED(WriteLocaleText(out, m_Language));
    RETURN_IF_FAILED(out.Write(m_BlockProgression));
    // Options of -1 are stored as 0xFFFF and come back as 65535.
    RETURN_IF_FAILED(out.Write(static_cast<std::uint32_t>(m_LayoutOptions) & kStoredLayoutOptions));
    if (clearDirty)
        SetDirty(false);
    return S_OK;
}

HRESULT ZNTTextFormatting::Load(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    // Allocations for the strings may throw; the guard turns that into a result code before it can
    // cross the COM boundary.
    return Kw::Guard([&]() -> HRESULT {
        Kw::StreamReader in(stream);
        std::uint16_t version = 0;
        RETURN_IF_FAILED(in.Read(version));
        if (version > kVersion)
            return ZNT_E_UNSUPPORTED_VERSION;

        // Into locals: the object changes only when the whole record was read.
        Kw::ComPtr<IZNTFont> font;
        Kw::ComPtr<IZNTParagraphFormat> format;
        Kw::ComPtr<IZNTTextDraw> drawer;
        RETURN_IF_FAILED(LoadObject(stream, IID_IZNTFont, font.PutVoid()));
        RETURN_IF_FAILED(LoadObject(stream, IID_IZNTParagraphFormat, format.PutVoid()));
        RETURN_IF_FAILED(LoadObject(stream, IID_IZNTTextDraw, drawer.PutVoid()));
        // The objects moved the stream: what is left is asked for again.
        Kw::StreamReader rest(stream);
        Kw::String country, language;
        RETURN_IF_FAILED(ReadLocaleText(rest, country));
        RETURN_IF_FAILED(ReadLocaleText(rest, language));
        tovuZNTBlockProgression progression = tovuZNTBlockProgression0;
        RETURN_IF_FAILED(rest.Read(progression));
        std::uint32_t options = 0;
        // Older records have no options field. Reading one anyway would take bytes that belong to
        // whatever follows in the stream, so the options stay 0.
        if (version == kVersion)
            RETURN_IF_FAILED(rest.Read(options));

        m_ipFont = font;
        m_ipParagraphFormat = format;
        m_ipTextDraw = drawer;
        m_Country = std::move(country);
        m_Language = std::move(language);
        m_BlockProgression = progression;
        m_LayoutOptions = static_cast<LONG>(options);
        SetDirty();
        return S_OK;
    });
}

HRESULT ZNTTextFormatting::NewEmptyInstance(IClone** instance)
{
    if (!Kw::ClearOut(instance))
        return E_POINTER;
    return Kw::CreateObject<ZNTTextFormatting>(instance);
}
