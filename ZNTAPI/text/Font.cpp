/*
 * Implements the font object over a descriptor, which says what font is wanted, and a set of
 * character attributes. Plain getters and setters work on these two, and changes to names, mapping
 * option, encoding or variations also drop the realized font. Questions about the actual font go
 * to the font engine, either through a temporary mapping from MapAtIdentity or through
 * RealizedFont, which realizes the font first and can thereby rewrite the descriptor. The name
 * getters and the mappings hold m_NamesLock shared, while the family and style setters and Realize
 * take it exclusively to write.
 */
#include "text/Font.h"

#include <KwCore/Status.h>
#include <ZNTFontEngine/FontEngine.h>

#include <cmath>
#include <mutex>

namespace {

// The caller owns the BSTR and frees it with SysFreeString. An empty text gives an empty string,
// not null, so null stays free to mean "no answer" or failure.
HRESULT ToBstr(const std::u16string& text, BSTR* out)
{
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A null BSTR is an empty string by COM convention. The stored length is used, so zero units
// inside the text survive.
std::u16string FromBstr(BSTR text)
{
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

// Carries the null check for the plain getters, which pass their pointer on untested.
template <class T> HRESULT Get(T value, T* out)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

// The status repeats the value: a flag that is off gives S_FALSE, which is a success. Callers must
// test with SUCCEEDED and not compare with S_OK.
HRESULT GetFlag(bool value, VARIANT_BOOL* out)
{
    if (!out)
        return E_POINTER;
    *out = Kw::ToVariantBool(value);
    return value ? S_OK : S_FALSE;
}

// A substitute gets a status of its own instead of an error, so that callers can use the result
// and still tell the difference.
HRESULT MappingStatus(int answer)
{
    return answer == ZNTFontEngine::kNotMapped  ? ZNT_E_FONT_NOT_AVAILABLE
        : answer == ZNTFontEngine::kSubstituted ? ZNT_S_FONT_SUBSTITUTED
                                                : S_OK;
}

// The first character goes into the top byte: "wght" gives 0x77676874. Shorter texts are filled up
// with spaces, so "ab" gives 0x61622020, and characters after the fourth are ignored.
std::uint32_t PackTag(const std::u16string& text)
{
    std::uint32_t tag = 0;
    for (std::size_t i = 0; i < 4; ++i)
        tag = tag << 8 | (i < text.size() ? static_cast<std::uint8_t>(text[i]) : static_cast<std::uint8_t>(' '));
    return tag;
}

// Reverses PackTag but keeps the filling spaces, so the result always has four characters.
std::u16string TagText(std::uint32_t tag)
{
    std::u16string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.push_back(static_cast<char16_t>((tag >> shift) & 0xFF));
    return text;
}

} // namespace

// Takes the names lock itself, shared, so it must not be called by a thread that already holds the
// lock.
int ZNTFont::MapAtIdentity(MappedFont& out) const
{
    // The identity leaves Width and Size as they are.
    const std::shared_lock names(m_NamesLock);
    return ZNTFontEngine::MapFont(m_Descriptor, m_Descriptor.m_Size, m_Descriptor.m_Width, &out);
}

// The translation plays no part. Scaling by 2 across and 3 down turns width 10 and size 10 into 20
// and 30, while a rotation by 90 degrees (a = 0, b = 1, c = -1, d = 0) leaves both as they are.
HRESULT ZNTFont::MapUnderTransform(const Kestrum::Transformation2D& t, MappedFont* out) const
{
    if (!out)
        return E_POINTER;
    const double width = m_Descriptor.m_Width * std::hypot(t.a, t.c);
    const double size = m_Descriptor.m_Size * std::hypot(t.b, t.d);
    const std::shared_lock names(m_NamesLock);
    return MappingStatus(ZNTFontEngine::MapFont(m_Descriptor, size, width, out));
}

// Realizes again on each call, so it follows the descriptor as it is now. The reference handed out
// keeps the font alive even if the descriptor drops it meanwhile. A substitute is a success here,
// and callers still test for null.
HRESULT ZNTFont::RealizedFont(ZntFont::FontRef& font)
{
    RETURN_IF_FAILED(Realize(nullptr));
    font = m_Descriptor.GetRealizedFont();
    return S_OK;
}

// ---- Names ----------------------------------------------------------------------

HRESULT ZNTFont::get_FamilyName(BSTR* name)
{
    if (!Kw::ClearOut(name))
        return E_POINTER;
    // Held until the BSTR is built, so that a setter on another thread can't change the name
    // during the copy.
    const std::shared_lock names(m_NamesLock);
    return ToBstr(m_Descriptor.GetFamilyName(), name);
}

// Null is refused here, whereas put_StyleName takes it as an empty style.
HRESULT ZNTFont::put_FamilyName(BSTR name)
{
    if (!name)
        return E_POINTER;
    return Kw::Guard([&] {
        // Converted before the lock is taken, which keeps this allocation out of the locked part.
        std::u16string family = FromBstr(name);
        const std::unique_lock names(m_NamesLock);
        // Setting the same name again keeps the realized font and does not mark the object dirty.
        if (family == m_Descriptor.GetFamilyName())
            return S_OK;
        m_Descriptor.SetFamilyName(std::move(family));
        // The realized font was found under the old name and has to go with it.
        DropRealized();
        SetDirty();
        return S_OK;
    });
}

HRESULT ZNTFont::get_PreferredFamilyName(BSTR* name)
{
    if (!Kw::ClearOut(name))
        return E_POINTER;
    const std::shared_lock names(m_NamesLock);
    return ToBstr(m_Descriptor.GetPreferredFamilyName(), name);
}

HRESULT ZNTFont::get_StyleName(BSTR* name)
{
    if (!Kw::ClearOut(name))
        return E_POINTER;
    const std::shared_lock names(m_NamesLock);
    return ToBstr(m_Descriptor.GetStyleName(), name);
}

HRESULT ZNTFont::put_StyleName(BSTR name)
{
    return Kw::Guard([&] {
        std::u16string style = FromBstr(name);
        const std::unique_lock names(m_NamesLock);
        // As with the family, an unchanged style leaves the realized font and the dirty state
        // alone.
        if (style == m_Descriptor.GetStyleName())
            return S_OK;
        m_Descriptor.SetStyleName(std::move(style));
        DropRealized();
        SetDirty();
        return S_OK;
    });
}

HRESULT ZNTFont::get_PreferredStyleName(BSTR* name)
{
    if (!Kw::ClearOut(name))
        return E_POINTER;
    const std::shared_lock names(m_NamesLock);
    return ToBstr(m_Descriptor.GetPreferredStyleName(), name);
}

// Common body of the four localized getters, which differ just in the engine function passed as
// query. The names come from the font actually mapped, so a substitute answers with its own.
HRESULT ZNTFont::LocalizedName(
    USHORT language, BSTR* name, HRESULT (*query)(const MappedFont*, std::uint16_t, std::u16string&)) const
{
    if (!Kw::ClearOut(name))
        return E_POINTER;
    MappedFont mapped;
    if (MapAtIdentity(mapped) == ZNTFontEngine::kNotMapped)
        return ZNT_E_FONT_NOT_AVAILABLE;
    return Kw::Guard([&]() -> HRESULT {
        std::u16string text;
        RETURN_IF_FAILED(query(&mapped, language, text));
        // No name in that language is not an error: the caller gets S_FALSE and a null name.
        if (text.empty())
            return S_FALSE;
        return ToBstr(text, name);
    });
}

HRESULT ZNTFont::GetLocalizedFamilyName(USHORT language, BSTR* name)
{
    return LocalizedName(language, name, &ZNTFontEngine::GetLocalizedFontFamilyName);
}

HRESULT ZNTFont::GetLocalizedPreferredFamilyName(USHORT language, BSTR* name)
{
    return LocalizedName(language, name, &ZNTFontEngine::GetLocalizedPreferredFontFamilyName);
}

HRESULT ZNTFont::GetLocalizedStyleName(USHORT language, BSTR* name)
{
    return LocalizedName(language, name, &ZNTFontEngine::GetLocalizedFontStyleName);
}

HRESULT ZNTFont::GetLocalizedPreferredStyleName(USHORT language, BSTR* name)
{
    return LocalizedName(language, name, &ZNTFontEngine::GetLocalizedPreferredFontStyleName);
}

// ---- Sizes and switches -------------------------------------------------------------

HRESULT ZNTFont::put_SizeKeepAspect(double newSize)
{
    // Both values are read before either is written, since put_Size would destroy the old ratio.
    // Size 10 and width 8 with a new size of 15 give width 8 * 15 / 10 = 12.
    double width = 0, size = 0;
    RETURN_IF_FAILED(get_Width(&width));
    RETURN_IF_FAILED(get_Size(&size));
    // A zero size has no aspect to keep: the width follows the new size.
    const double newWidth = size != 0.0 ? width * newSize / size : newSize;
    RETURN_IF_FAILED(put_Size(newSize));
    return put_Width(newWidth);
}

HRESULT ZNTFont::get_Size(double* size)
{
    return Get(m_Descriptor.m_Size, size);
}

// Does not drop the realized font, as the names do: size and width are handed to the engine
// separately with each mapping.
HRESULT ZNTFont::put_Size(double size)
{
    return SetValue(m_Descriptor.m_Size, size);
}

HRESULT ZNTFont::get_Width(double* width)
{
    return Get(m_Descriptor.m_Width, width);
}

HRESULT ZNTFont::put_Width(double width)
{
    return SetValue(m_Descriptor.m_Width, width);
}

HRESULT ZNTFont::get_MappingOption(ULONG* option)
{
    return Get<ULONG>(m_Descriptor.m_MappingOption, option);
}

// Drops the realized font even when the option stays the same, unlike put_Encoding, which returns
// early.
HRESULT ZNTFont::put_MappingOption(ULONG option)
{
    DropRealized();
    return SetValue<std::uint32_t>(m_Descriptor.m_MappingOption, option);
}

HRESULT ZNTFont::get_Encoding(tovuZNTFontEncoding* encoding)
{
    return Get(static_cast<tovuZNTFontEncoding>(m_Descriptor.m_Encoding), encoding);
}

HRESULT ZNTFont::put_Encoding(tovuZNTFontEncoding encoding)
{
    // Checked before DropRealized, so that repeating the current encoding costs no new search for
    // the font.
    if (m_Descriptor.m_Encoding == encoding)
        return S_OK;
    DropRealized();
    return SetValue<std::uint32_t>(m_Descriptor.m_Encoding, encoding);
}

HRESULT ZNTFont::get_RenderOption(ULONG* option)
{
    return Get<ULONG>(m_Descriptor.m_RenderOption, option);
}

HRESULT ZNTFont::put_RenderOption(ULONG option)
{
    return SetValue<std::uint32_t>(m_Descriptor.m_RenderOption, option);
}

// ZNTComplexFormatter writes capitals for bit 0x4 and derives the state of the mapped font from
// bits 0x1 and 0x2. Bits are stored unchecked.
HRESULT ZNTFont::put_GlyphStateFlags(ULONG flags)
{
    return SetValue<std::uint32_t>(m_Attributes.GlyphStateFlags, flags);
}

HRESULT ZNTFont::get_GlyphStateFlags(ULONG* flags)
{
    return Get<ULONG>(m_Attributes.GlyphStateFlags, flags);
}

HRESULT ZNTFont::put_CharacterValue1(double value)
{
    // NaN needs its own test because every ordered comparison with it is false. The limit itself
    // is refused: -1.0 fails, -0.5 passes.
    if (value <= -1.0 || std::isnan(value))
        return ZNT_E_VALUE_OUT_OF_RANGE;
    return SetValue(m_Attributes.CharacterValue1, value);
}

HRESULT ZNTFont::get_CharacterValue1(double* value)
{
    return Get(m_Attributes.CharacterValue1, value);
}

HRESULT ZNTFont::put_CharacterValue2(double value)
{
    return SetValue(m_Attributes.CharacterValue2, value);
}

HRESULT ZNTFont::get_CharacterValue2(double* value)
{
    return Get(m_Attributes.CharacterValue2, value);
}

HRESULT ZNTFont::put_CharacterOffset(double offset)
{
    return SetValue(m_Attributes.CharacterOffset, offset);
}

HRESULT ZNTFont::get_CharacterOffset(double* offset)
{
    return Get(m_Attributes.CharacterOffset, offset);
}

HRESULT ZNTFont::get_CharacterValue3(double* value)
{
    return Get(m_Attributes.CharacterValue3, value);
}

HRESULT ZNTFont::put_CharacterValue3(double value)
{
    return SetValue(m_Attributes.CharacterValue3, value);
}

HRESULT ZNTFont::get_Underline(VARIANT_BOOL* underline)
{
    return GetFlag(m_Descriptor.m_Underline, underline);
}

HRESULT ZNTFont::put_Underline(VARIANT_BOOL underline)
{
    // VARIANT_TRUE is -1, so the test is against zero, which accepts a plain 1 as well.
    return SetValue(m_Descriptor.m_Underline, underline != 0);
}

HRESULT ZNTFont::get_Strikethrough(VARIANT_BOOL* strikethrough)
{
    return GetFlag(m_Descriptor.m_Strikethrough, strikethrough);
}

HRESULT ZNTFont::put_Strikethrough(VARIANT_BOOL strikethrough)
{
    return SetValue(m_Descriptor.m_Strikethrough, strikethrough != 0);
}

HRESULT ZNTFont::get_CharacterOption1(VARIANT_BOOL* option)
{
    return GetFlag(m_Attributes.CharacterOption1 != 0, option);
}

HRESULT ZNTFont::put_CharacterOption1(VARIANT_BOOL option)
{
    // The attribute is a byte and always receives 0 or 1, never a cut-down VARIANT_TRUE.
    return SetValue<std::uint8_t>(m_Attributes.CharacterOption1, option != 0);
}

HRESULT ZNTFont::get_CharacterOption2(VARIANT_BOOL* option)
{
    return GetFlag(m_Attributes.CharacterOption2 != 0, option);
}

HRESULT ZNTFont::put_CharacterOption2(VARIANT_BOOL option)
{
    return SetValue<std::uint8_t>(m_Attributes.CharacterOption2, option != 0);
}

HRESULT ZNTFont::get_CaseConversion(ULONG* conversion)
{
    return Get<ULONG>(m_Attributes.CaseConversion, conversion);
}

// The formatter reads 2 as upper case and 1 as lower case. Other values are stored as given and
// convert nothing there.
HRESULT ZNTFont::put_CaseConversion(ULONG conversion)
{
    return SetValue<std::uint32_t>(m_Attributes.CaseConversion, conversion);
}

HRESULT ZNTFont::get_CharacterMode(ULONG* mode)
{
    return Get<ULONG>(m_Attributes.CharacterMode, mode);
}

HRESULT ZNTFont::put_CharacterMode(ULONG mode)
{
    return SetValue<std::uint32_t>(m_Attributes.CharacterMode, mode);
}

// ---- What the engine answers ------------------------------------------------------

HRESULT ZNTFont::GetFontData(ULONG tableTag, ULONG offset, void* buffer, ULONG* size)
{
    MappedFont mapped;
    // Only a missing font is an error here. A substitute passes, and unlike in GetFontMetrics the
    // status does not tell that the data comes from another font.
    if (MapAtIdentity(mapped) == ZNTFontEngine::kNotMapped)
        return ZNT_E_FONT_NOT_AVAILABLE;
    return ZNTFontEngine::GetFontData(&mapped, tableTag, offset, buffer, size);
}

HRESULT ZNTFont::GetFontMetrics(ZNTFontMetrics* metrics)
{
    if (!metrics)
        return E_POINTER;
    MappedFont mapped;
    const int answer = MapAtIdentity(mapped);
    if (answer == ZNTFontEngine::kNotMapped)
        return ZNT_E_FONT_NOT_AVAILABLE;
    *metrics = mapped.GetFontMetric();
    // The metrics are filled in for a substitute too; the status tells the caller whose they are.
    return MappingStatus(answer);
}

HRESULT ZNTFont::Clone(IZNTFont** copy)
{
    if (!Kw::ClearOut(copy))
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        // The smart pointer owns the new font until Detach, so a failed Assign frees it and leaves
        // *copy null.
        auto font = Kw::MakeObject<ZNTFont>();
        RETURN_IF_FAILED(font->m_Descriptor.Assign(m_Descriptor));
        // The copy keeps the default stream layout.
        font->m_Descriptor.SetStreamCompatibility(false, -1.0);
        font->m_Attributes = m_Attributes;
        *copy = font.Detach();
        return S_OK;
    });
}

// Zero is allowed, negative factors are not. The character offset follows the vertical factor:
// with sy = 3 an offset of 4 becomes 12.
HRESULT ZNTFont::ScaleSizes(double sx, double sy)
{
    if (sx < 0 || sy < 0)
        return E_INVALIDARG;
    m_Descriptor.ScaleSizes(sx, sy);
    m_Attributes.CharacterOffset *= sy;
    SetDirty();
    return S_OK;
}

// Looks the font up and keeps it in the descriptor. An exact match gives S_OK, a substitute
// S_FALSE, and no font an error with *exact already set to false.
HRESULT ZNTFont::Realize(VARIANT_BOOL* exact)
{
    if (exact)
        *exact = VARIANT_FALSE;
    MappedFont mapped;
    const int answer = MapAtIdentity(mapped);
    if (answer == ZNTFontEngine::kNotMapped)
        return ZNT_E_FONT_NOT_AVAILABLE;
    // A substitute keeps the names asked for, so that a saved text names the
    // font its author chose, not the one this machine has.
    NoteChange();
    if (answer != ZNTFontEngine::kSubstituted) {
        // Taken only now because MapAtIdentity needs the same lock shared and has released it by
        // this point; one thread can't hold both.
        const std::unique_lock names(m_NamesLock);
        RETURN_IF_FAILED(m_Descriptor.CopyBaseDescriptor(*mapped.GetRealizedFont()));
    }
    // Done for a substitute as well, so that RealizedFont has a font to hand out in that case.
    m_Descriptor.SetRealizedFontRefSafe(mapped.GetRealizedFont());
    if (exact)
        *exact = Kw::ToVariantBool(answer != ZNTFontEngine::kSubstituted);
    return answer == ZNTFontEngine::kSubstituted ? S_FALSE : S_OK;
}

HRESULT ZNTFont::ReleaseRealizedFont()
{
    DropRealized();
    return S_OK;
}

HRESULT ZNTFont::GetKerningAmount(LONG count, ULONG* characters, double* amounts)
{
    MappedFont mapped;
    if (MapAtIdentity(mapped) == ZNTFontEngine::kNotMapped)
        return ZNT_E_FONT_NOT_AVAILABLE;
    return ZNTFontEngine::GetKerningAmount(&mapped, count, characters, amounts);
}

// Asks the engine for the bold or italic relative of the realized font and, if that is another
// font, makes the descriptor describe it. Without one the object stays as realized and the call
// still succeeds.
HRESULT ZNTFont::ChangeAttributes(tovuZNTTroolean bold, tovuZNTTroolean italic)
{
    ZntFont::FontRef font;
    RETURN_IF_FAILED(RealizedFont(font));
    if (!font)
        return S_OK;
    ZNTCacheFontDescriptor* variant = nullptr;
    RETURN_IF_FAILED(ZNTFontEngine::ChangeAttributes(font.Get(), bold, italic, &variant));
    // The reference returned in variant is taken over here, so that none of the exits below has to
    // release it.
    const auto held = ZntFont::FontRef::Adopt(variant);
    // The same font back means nothing to change, so the object is not marked dirty.
    if (!held || held == font)
        return S_OK;
    RETURN_IF_FAILED(m_Descriptor.CopyBaseDescriptor(*held.Get()));
    m_Descriptor.SetRealizedFontRefSafe(held.Get());
    SetDirty();
    return S_OK;
}

// Either pointer may be null if the caller needs just one answer. Both outputs are zeroed first,
// so they are defined even when no font is found.
HRESULT ZNTFont::GetBoldItalic(LONG* bold, LONG* italic)
{
    if (bold)
        *bold = 0;
    if (italic)
        *italic = 0;
    MappedFont mapped;
    const int answer = MapAtIdentity(mapped);
    if (answer == ZNTFontEngine::kNotMapped)
        return ZNT_E_FONT_NOT_AVAILABLE;
    // This is the style of the font found, not of the one asked for: with a substitute it can
    // differ from the descriptor's style name.
    const std::uint16_t style = mapped.GetFontMetric().styleWord;
    if (bold)
        *bold = (style & ZNTFontMetrics::kStyleBold) ? 1 : 0;
    if (italic)
        *italic = (style & ZNTFontMetrics::kStyleItalic) ? 1 : 0;
    return MappingStatus(answer);
}

// Unlike put_FamilyName, which just stores the name, this starts from the realized font and lets
// the engine find its counterpart in the other family. An empty or null name changes nothing and
// succeeds.
HRESULT ZNTFont::ChangeFontName(BSTR name)
{
    if (!name || SysStringLen(name) == 0)
        return S_OK;
    ZntFont::FontRef font;
    RETURN_IF_FAILED(RealizedFont(font));
    if (!font)
        return S_OK;
    // The guard covers the conversion of the name, which allocates.
    return Kw::Guard([&]() -> HRESULT {
        ZNTCacheFontDescriptor* other = nullptr;
        const std::u16string family = FromBstr(name);
        RETURN_IF_FAILED(ZNTFontEngine::ChangeFontName(font.Get(), family.c_str(), &other));
        const auto held = ZntFont::FontRef::Adopt(other);
        if (!held || held == font)
            return S_OK;
        RETURN_IF_FAILED(m_Descriptor.CopyBaseDescriptor(*held.Get()));
        m_Descriptor.SetRealizedFontRefSafe(held.Get());
        SetDirty();
        return S_OK;
    });
}

HRESULT ZNTFont::ClearVariations()
{
    // Read before the variations are cleared, as afterwards the size no longer tells whether there
    // was anything to lose.
    if (m_Descriptor.GetVarSize() != 0)
        SetDirty();
    m_Descriptor.ClearVariations();
    DropRealized();
    return S_OK;
}

// Hands out the object itself as a ZNTFont pointer, without adding a reference. The caller must
// hold its own reference for as long as it uses it.
HRESULT ZNTFont::GetInternalData(void** data)
{
    if (!data)
        return E_POINTER;
    *data = this;
    return S_OK;
}

HRESULT ZNTFont::get_FilePath(BSTR* path)
{
    if (!Kw::ClearOut(path))
        return E_POINTER;
    // Although a getter, this realizes the font and so may rewrite the descriptor from the one
    // found.
    ZntFont::FontRef font;
    RETURN_IF_FAILED(RealizedFont(font));
    // No path is reported as success with a null string, so callers have to test the pointer as
    // well as the status.
    if (!font || font->GetFilePath().empty())
        return S_OK;
    return ToBstr(std::u16string(font->GetFilePath().begin(), font->GetFilePath().end()), path);
}

HRESULT ZNTFont::get_PFMPath(BSTR* path)
{
    if (!Kw::ClearOut(path))
        return E_POINTER;
    ZntFont::FontRef font;
    RETURN_IF_FAILED(RealizedFont(font));
    if (!font || font->GetPFMPath().empty())
        return S_OK;
    return ToBstr(std::u16string(font->GetPFMPath().begin(), font->GetPFMPath().end()), path);
}

HRESULT ZNTFont::EnumUnicodeRanges(IZNTUnicodeRangesEnumCallback* callback)
{
    if (!callback)
        return E_POINTER;
    MappedFont mapped;
    if (MapAtIdentity(mapped) == ZNTFontEngine::kNotMapped)
        return ZNT_E_FONT_NOT_AVAILABLE;
    // The engine takes a plain function and a void pointer, so the lambda can capture nothing and
    // gets its data through this struct. It lives on the stack, which requires the enumeration to
    // be finished when the call returns.
    struct Context
    {
        ZNTFont* font;
        IZNTUnicodeRangesEnumCallback* callback;
    } context{this, callback};
    return ZNTFontEngine::EnumFontUnicodeRanges(
        &mapped,
        [](char32_t first, std::uint32_t count, const char16_t* name, void* c) {
            auto& ctx = *static_cast<Context*>(c);
            // Belongs to this function and is freed right after the call, so a callback that wants
            // to keep the name must copy it.
            BSTR text = SysAllocString(name);
            // Starts as true, so a callback that never touches the flag gets all ranges. A failed
            // result or VARIANT_FALSE is passed to the engine as false.
            VARIANT_BOOL goOn = VARIANT_TRUE;
            const HRESULT hr = ctx.callback->OnUnicodeRange(ctx.font, first, count, text, &goOn);
            SysFreeString(text);
            return SUCCEEDED(hr) && goOn != VARIANT_FALSE;
        },
        &context);
}

HRESULT ZNTFont::get_FontMenuName(BSTR* name)
{
    if (!Kw::ClearOut(name))
        return E_POINTER;
    ZntFont::FontRef font;
    RETURN_IF_FAILED(RealizedFont(font));
    return font ? ToBstr(font->GetMenuName(), name) : S_OK;
}

// ---- Variations -------------------------------------------------------------------

HRESULT ZNTFont::get_IsVariableFont(VARIANT_BOOL* variable)
{
    if (!variable)
        return E_POINTER;
    *variable = VARIANT_FALSE;
    ZntFont::FontRef font;
    RETURN_IF_FAILED(RealizedFont(font));
    *variable = Kw::ToVariantBool(font && font->IsVariable());
    return S_OK;
}

// Counts the axes the font offers; how many coordinates are set on this object is a separate
// number. A font without axes gives 0 and success.
HRESULT ZNTFont::get_VariationAxisCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    ZntFont::FontRef font;
    RETURN_IF_FAILED(RealizedFont(font));
    *count = font ? static_cast<ULONG>(font->GetAxes().size()) : 0;
    return S_OK;
}

// Each output may be null. For a font that is not variable the call succeeds whatever the index,
// leaving null strings and -1 in the three values.
HRESULT ZNTFont::GetVariationAxisInfo(LONG index, BSTR* tag, BSTR* name, ZNTVariationAxisInfo* info)
{
    if (tag)
        *tag = nullptr;
    if (name)
        *name = nullptr;
    if (info)
        *info = {-1.0, -1.0, -1.0, VARIANT_FALSE};
    ZntFont::FontRef font;
    RETURN_IF_FAILED(RealizedFont(font));
    if (!font || !font->IsVariable())
        return S_OK;
    const auto& axes = font->GetAxes();
    // The sign is tested first, since a negative index would turn into a huge one in the cast.
    if (index < 0 || static_cast<std::size_t>(index) >= axes.size())
        return E_INVALIDARG;
    const auto& axis = axes[static_cast<std::size_t>(index)];
    if (tag)
        RETURN_IF_FAILED(ToBstr(TagText(axis.tag), tag));
    if (name)
        RETURN_IF_FAILED(ToBstr(axis.name, name));
    if (info)
        *info = {axis.minimum, axis.defaultValue, axis.maximum, Kw::ToVariantBool(axis.flags & 1)};
    return S_OK;
}

// Counts the coordinates stored in the descriptor, so it needs no mapping and can differ from the
// axis count.
HRESULT ZNTFont::get_VariationCoordinateCount(ULONG* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = static_cast<ULONG>(m_Descriptor.GetVarSize());
    return S_OK;
}

HRESULT ZNTFont::SetVariationCoordinates(LONG count, double* values)
{
    if (count == 0)
        return E_INVALIDARG;
    if (count < 0)
        return E_INVALIDARG;
    if (!values)
        return E_POINTER;
    return Kw::Guard([&] {
        // Each coordinate is addressed by its axis index, with a tag of 0.
        // SetVariationCoordinateByTag does the reverse and passes index -1 with the packed tag.
        for (LONG i = 0; i < count; ++i)
            m_Descriptor.SetVar({i, 0, values[i]});
        DropRealized();
        SetDirty();
        return S_OK;
    });
}

HRESULT ZNTFont::SetVariationCoordinate(ULONG axis, double value)
{
    // Larger values would turn negative in the cast below: 0xFFFFFFFF would become -1, the index
    // that marks a coordinate given by tag.
    if (axis > 0x7FFFFFFFu)
        return E_INVALIDARG;
    return Kw::Guard([&] {
        m_Descriptor.SetVar({static_cast<std::int32_t>(axis), 0, value});
        DropRealized();
        SetDirty();
        return S_OK;
    });
}

HRESULT ZNTFont::SetVariationCoordinateByTag(BSTR tag, double value)
{
    // A missing tag changes nothing and is answered with S_FALSE rather than an error.
    if (!tag)
        return S_FALSE;
    return Kw::Guard([&] {
        m_Descriptor.SetVar({-1, PackTag(FromBstr(tag)), value});
        DropRealized();
        SetDirty();
        return S_OK;
    });
}

// The count must be exactly the number stored, so callers ask get_VariationCoordinateCount first.
// A smaller buffer is refused, not partly filled.
HRESULT ZNTFont::GetVariationCoordinates(LONG count, double* values)
{
    if (count < 0 || !values || static_cast<std::size_t>(count) != m_Descriptor.GetVarSize())
        return E_INVALIDARG;
    for (LONG i = 0; i < count; ++i)
        values[i] = m_Descriptor.GetVar(static_cast<std::size_t>(i)).value;
    return S_OK;
}

HRESULT ZNTFont::GetVariationCoordinate(LONG index, double* value)
{
    if (index < 0 || !value || static_cast<std::size_t>(index) >= m_Descriptor.GetVarSize())
        return E_INVALIDARG;
    *value = m_Descriptor.GetVar(static_cast<std::size_t>(index)).value;
    return S_OK;
}

HRESULT ZNTFont::get_NamedInstanceCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    ZntFont::FontRef font;
    // Realizing comes first because the instances belong to the font found, not to the descriptor.
    RETURN_IF_FAILED(RealizedFont(font));
    *count = font && font->IsVariable() ? static_cast<ULONG>(font->GetNamedInstances().size()) : 0;
    return S_OK;
}

// The coordinate buffer is required even when just the name is wanted. For a font that is not
// variable the call succeeds and leaves the buffer untouched.
HRESULT ZNTFont::GetNamedInstanceInfo(LONG index, BSTR* name, LONG coordinateCount, double* coordinates)
{
    if (name)
        *name = nullptr;
    ZntFont::FontRef font;
    RETURN_IF_FAILED(RealizedFont(font));
    if (!font || !font->IsVariable())
        return S_OK;
    const auto& instances = font->GetNamedInstances();
    // Fewer coordinates than axes may be asked for, never more: with 3 axes, a count of 2 gives
    // the first two and 4 is an error.
    if (index < 0 || static_cast<std::size_t>(index) >= instances.size() || coordinateCount < 1
        || static_cast<std::size_t>(coordinateCount) > font->GetAxes().size() || !coordinates)
        return E_INVALIDARG;
    const auto& instance = instances[static_cast<std::size_t>(index)];
    if (name)
        RETURN_IF_FAILED(ToBstr(instance.styleName, name));
    // An instance that lists fewer coordinates than asked for is filled up with 0.0, so the whole
    // buffer is always written.
    for (LONG i = 0; i < coordinateCount; ++i)
        coordinates[i] = static_cast<std::size_t>(i) < instance.coordinates.size() ? instance.coordinates[i] : 0.0;
    return S_OK;
}

// Replaces all variations with the default of each axis. A font that is not variable ends up with
// none.
HRESULT ZNTFont::SetDefaultVariation()
{
    // Cleared before the font is realized, so that the mapping below is not made with the old
    // coordinates.
    m_Descriptor.ClearVariations();
    DropRealized();
    SetDirty();
    ZntFont::FontRef font;
    RETURN_IF_FAILED(RealizedFont(font));
    if (!font || !font->IsVariable())
        return S_OK;
    return Kw::Guard([&] {
        // Stored by tag, with index -1, so that each value names its axis whatever the order of
        // the axes.
        for (const auto& axis : font->GetAxes())
            m_Descriptor.AddVar({-1, axis.tag, axis.defaultValue});
        return S_OK;
    });
}

HRESULT ZNTFont::put_InstanceName(BSTR name)
{
    if (!name || SysStringLen(name) == 0)
        return E_INVALIDARG;
    return Kw::Guard([&] {
        // Coordinates set before would compete with the named instance, so choosing a name
        // discards them.
        m_Descriptor.ClearVariations();
        m_Descriptor.SetInstanceName(FromBstr(name));
        DropRealized();
        SetDirty();
        return S_OK;
    });
}

HRESULT ZNTFont::get_InstanceName(BSTR* name)
{
    if (!name)
        return E_INVALIDARG;
    *name = nullptr;
    // Without an instance name the result is an empty string, not null.
    return ToBstr(m_Descriptor.GetInstanceName(), name);
}

HRESULT ZNTFont::ClearInstance()
{
    // Tested before both are cleared, so that a font with neither coordinates nor a name stays
    // clean in the dirty sense.
    if (m_Descriptor.GetVarSize() != 0 || !m_Descriptor.GetInstanceName().empty())
        SetDirty();
    m_Descriptor.ClearVariations();
    m_Descriptor.SetInstanceName({});
    return S_OK;
}

// Sets how the font is treated in a stream and is no part of its value: nothing is marked dirty,
// and Clone does not carry the settings over.
HRESULT ZNTFont::SetStreamCompatibility(VARIANT_BOOL legacy, double containerVersion)
{
    m_bLegacy = legacy != VARIANT_FALSE;
    m_ContainerVersion = containerVersion;
    return S_OK;
}

HRESULT ZNTFont::GetClassID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = CLSID_ZNTFont;
    return S_OK;
}

// The new font has default values and takes nothing from this one; Clone is the call that copies.
HRESULT ZNTFont::NewEmptyInstance(IClone** instance)
{
    if (!Kw::ClearOut(instance))
        return E_POINTER;
    return Kw::CreateObject<ZNTFont>(instance);
}
