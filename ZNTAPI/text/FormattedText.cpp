// The formatted text object: construction, reset, flags, the simple switches and its
// two persisted forms.
#include "text/FormattedText.h"

#include "text/ComplexFormatter.h"
#include "text/NativeDigits.h"
#include "text/SimpleTextDraw.h"

#include <KwCore/Status.h>
#include <KwCore/Stream.h>
#include <ZNTFontEngine/FontTypes.h>
#include <ZNTFontEngine/TextLayout.h>
#include <ZNTRecording.h>

#include <unicode/locid.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

// Shared by all formatted texts and read by the constructor, so a change reaches only texts made
// afterwards. Relaxed access is enough because no other data depends on the order.
std::atomic<bool> g_FontFallbackDefault{true};

constexpr std::uint32_t kParagraphStart = CharFlags::ParagraphStart;

bool IsLowSurrogate(char16_t unit)
{
    // The top six bits tell the halves of a pair apart: U+1F600 is D83D DE00, and DE00 masked
    // gives DC00 while D83D gives D800.
    return (unit & 0xFC00) == 0xDC00;
}
bool IsHighSurrogate(char16_t unit)
{
    return (unit & 0xFC00) == 0xD800;
}

// Flags of text under the switches that change them.
HRESULT ComputeCharFlags(const Kw::String& text, std::uint32_t layoutOptions, tovuZNTBlockProgression progression,
    bool paragraphBreaksAsSpaces, std::vector<std::uint32_t>& flags)
{
    const std::size_t n = text.size();
    // The flags take four bytes a unit and their size must stay within 32 bits. The longest text
    // that passes has 0x3FFFFFFF units, so the cast of n below loses nothing.
    if (n * 4 >= 0xFFFFFFFFu)
        return E_OUTOFMEMORY;
    std::vector<std::uint32_t> computed(n);
    if (n == 0) {
        flags = std::move(computed);
        return S_OK;
    }
    Kw::String laidOut;
    const Kw::String* source = &text;
    // Breaks are replaced one for one in a copy, so the flags still line up with the units of
    // text: CR LF between two letters becomes two spaces and the length stays four.
    if (paragraphBreaksAsSpaces) {
        laidOut = text;
        std::replace_if(
            laidOut.begin(), laidOut.end(), [](char16_t c) { return c == 0x2029 || c == u'\n' || c == u'\r'; }, u' ');
        source = &laidOut;
    }
    RETURN_IF_FAILED(ZNTTextLayoutEngine::InitCharFlagsFromText(source->data(), static_cast<std::uint32_t>(n),
        layoutOptions, progression == tovuZNTBlockProgression1 ? 1u : 0u, computed.data()));
    flags = std::move(computed);
    return S_OK;
}

} // namespace

ZNTFormattedText::ZNTFormattedText()
{
    m_Content.fontFallback = FontFallbackDefault();
}

ZNTFormattedText::~ZNTFormattedText() = default;

void ZNTFormattedText::SetFontFallbackDefault(bool on) noexcept
{
    g_FontFallbackDefault.store(on, std::memory_order_relaxed);
}

bool ZNTFormattedText::FontFallbackDefault() noexcept
{
    return g_FontFallbackDefault.load(std::memory_order_relaxed);
}

Kw::ComPtr<IZNTTextDraw> ZNTFormattedText::EffectiveDrawer(const Kw::ComPtr<IZNTTextDraw>& drawer) noexcept
{
    return drawer ? drawer : Kw::ComPtr<IZNTTextDraw>(ZNTSimpleTextDraw::GetSimpleTextDraw());
}

// Keeps what is not persisted with the text (run objects, marked range) and the
// values that describe the whole layout (links switch, progression, options).
void ZNTFormattedText::Clear() noexcept
{
    // Starts from a fresh content and carries four values over, streamVersion among them. Whatever
    // is not copied here, such as fontFallback, takes the initial value of FormattedTextContent.
    FormattedTextContent cleared;
    cleared.linksEnabled = m_Content.linksEnabled;
    cleared.blockProgression = m_Content.blockProgression;
    cleared.layoutOptions = m_Content.layoutOptions;
    cleared.streamVersion = m_Content.streamVersion;
    m_Content = std::move(cleared);
    m_Text.clear();
    m_UnicodeRangeGroups.clear();
    SetDirty();
}

FormattedTextSnapshot ZNTFormattedText::Snapshot() const
{
    return FormattedTextSnapshot{m_Text, m_Content.charFlags, m_Content, m_Content.defaultTextDraw};
}

void ZNTFormattedText::SnapshotInto(FormattedTextSnapshot& snapshot) const
{
    snapshot.text = m_Text;
    snapshot.charFlags = m_Content.charFlags;
    snapshot.content = m_Content;
    snapshot.initialDrawer = m_Content.defaultTextDraw;
}

LONG ZNTFormattedText::CorrectPosition(LONG position) const noexcept
{
    // Position 0 has no unit before it and the end has none after it, so both come back as they
    // are, as do positions out of range. In a text of A and one surrogate pair, position 2 becomes
    // 1, while 1 and 3 stay.
    if (position < 1 || static_cast<std::size_t>(position) >= m_Text.size())
        return position;
    const auto at = static_cast<std::size_t>(position);
    if (IsLowSurrogate(m_Text[at]) && IsHighSurrogate(m_Text[at - 1]))
        return position - 1;
    return position;
}

LONG ZNTFormattedText::SnapToParagraphStart(LONG position) const noexcept
{
    const auto& flags = m_Content.charFlags;
    if (m_Text.empty() || position < 1)
        return position;
    // Indexes at or past the end of the flags are stepped over without being read. For two
    // paragraphs that start at 0 and 3 in a text of 5 units, position 5 goes to 3 and position 2
    // to 0; 0 is the answer even when no flag is set.
    while (position > 0
        && (static_cast<std::size_t>(position) >= flags.size()
            || !(flags[static_cast<std::size_t>(position)] & kParagraphStart)))
        --position;
    return position;
}

HRESULT ZNTFormattedText::RecomputeCharFlags()
{
    return Kw::Guard([&]() -> HRESULT {
        std::vector<std::uint32_t> flags;
        RETURN_IF_FAILED(ComputeCharFlags(
            m_Text, m_Content.layoutOptions, m_Content.blockProgression, m_Content.paragraphBreaksAsSpaces, flags));
        m_Content.charFlags = std::move(flags);
        m_Content.charFlagsCustomized = false;
        return S_OK;
    });
}

// ---- Simple properties -----------------------------------------------------------

HRESULT ZNTFormattedText::get_Text(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = SysAllocStringLen(m_Text.data(), static_cast<UINT>(m_Text.size()));
    // An empty text still gets an allocated string of length 0, so null can only mean that memory
    // ran out. The caller frees the string.
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT ZNTFormattedText::put_BlockProgression(tovuZNTBlockProgression progression)
{
    m_Content.blockProgression = progression;
    SetDirty();
    return S_OK;
}

HRESULT ZNTFormattedText::get_BlockProgression(tovuZNTBlockProgression* progression)
{
    if (!progression)
        return E_POINTER;
    *progression = m_Content.blockProgression;
    return S_OK;
}

HRESULT ZNTFormattedText::put_LayoutOptions(LONG options)
{
    const auto value = static_cast<std::uint32_t>(options);
    // Setting the same value changes nothing, which spares customised flags; a new value
    // recomputes the flags and gives the customised ones up.
    if (value == m_Content.layoutOptions)
        return S_OK;
    m_Content.layoutOptions = value;
    SetDirty();
    return RecomputeCharFlags();
}

HRESULT ZNTFormattedText::get_LayoutOptions(LONG* options)
{
    if (!options)
        return E_POINTER;
    *options = static_cast<LONG>(m_Content.layoutOptions);
    return S_OK;
}

HRESULT ZNTFormattedText::put_IsDirty(VARIANT_BOOL dirty)
{
    SetDirty(dirty != VARIANT_FALSE);
    return S_OK;
}

HRESULT ZNTFormattedText::get_IsDirty(VARIANT_BOOL* dirty)
{
    if (!dirty)
        return E_POINTER;
    // Reports the object's own state only, without the fonts, formats and drawers that IsDirty
    // also asks. S_FALSE is a success code, so SUCCEEDED does not tell clean from dirty.
    const bool isDirty = IsDirtyInt();
    *dirty = Kw::ToVariantBool(isDirty);
    return isDirty ? S_OK : S_FALSE;
}

// The pointer has to be that of ZNTFormattedText itself, since LibraryObjectOf casts the void
// pointer straight back and no base adjustment takes place. No reference is added.
HRESULT ZNTFormattedText::GetInternalData(void** data)
{
    if (!data)
        return E_POINTER;
    *data = this;
    return S_OK;
}

// The switches below are saved with the text, so each change marks it dirty.
namespace {
HRESULT PutSwitch(bool& field, VARIANT_BOOL on, ZNTPersistStreamBase& owner)
{
    // Any nonzero value means on, so 1 works as well as VARIANT_TRUE. Writing the value already
    // held leaves the dirty state alone.
    const bool value = on != VARIANT_FALSE;
    if (field != value) {
        field = value;
        owner.SetDirty();
    }
    return S_OK;
}
HRESULT GetSwitch(bool field, VARIANT_BOOL* on)
{
    if (!on)
        return E_INVALIDARG;
    *on = Kw::ToVariantBool(field);
    return S_OK;
}
} // namespace

HRESULT ZNTFormattedText::put_FontFallback(VARIANT_BOOL on)
{
    return PutSwitch(m_Content.fontFallback, on, *this);
}
HRESULT ZNTFormattedText::get_FontFallback(VARIANT_BOOL* on)
{
    return GetSwitch(m_Content.fontFallback, on);
}
HRESULT ZNTFormattedText::put_RendererOption(VARIANT_BOOL on)
{
    return PutSwitch(m_Content.rendererOption, on, *this);
}
HRESULT ZNTFormattedText::get_RendererOption(VARIANT_BOOL* on)
{
    return GetSwitch(m_Content.rendererOption, on);
}
HRESULT ZNTFormattedText::put_LinksEnabled(VARIANT_BOOL on)
{
    return PutSwitch(m_Content.linksEnabled, on, *this);
}
HRESULT ZNTFormattedText::get_LinksEnabled(VARIANT_BOOL* on)
{
    return GetSwitch(m_Content.linksEnabled, on);
}
HRESULT ZNTFormattedText::put_RenderFlagA(VARIANT_BOOL on)
{
    return PutSwitch(m_Content.renderFlagA, on, *this);
}
HRESULT ZNTFormattedText::put_RenderFlagB(VARIANT_BOOL on)
{
    return PutSwitch(m_Content.renderFlagB, on, *this);
}

HRESULT ZNTFormattedText::put_ParagraphBreaksAsSpaces(VARIANT_BOOL on)
{
    const bool value = on == VARIANT_TRUE;
    if (m_Content.paragraphBreaksAsSpaces == value)
        return S_OK;
    m_Content.paragraphBreaksAsSpaces = value;
    SetDirty();
    // The flags follow the switch; a failure leaves the previous ones, which the
    // next recomputation replaces.
    RecomputeCharFlags();
    return S_OK;
}

HRESULT ZNTFormattedText::get_Length(LONG* length)
{
    if (!length)
        return E_POINTER;
    *length = static_cast<LONG>(m_Text.size());
    return S_OK;
}

HRESULT ZNTFormattedText::GetTextBuffer(LONG bufferLength, OLECHAR* buffer)
{
    // Room for the terminating zero is required: 5 units need a length of 6. The sign is tested
    // first because the cast would turn -1 into a huge number that passes.
    if (bufferLength < 0 || static_cast<std::size_t>(bufferLength) < m_Text.size() + 1)
        return E_INVALIDARG;
    if (!buffer)
        return E_POINTER;
    std::copy(m_Text.begin(), m_Text.end(), buffer);
    buffer[m_Text.size()] = 0;
    return S_OK;
}

HRESULT ZNTFormattedText::SetCharFlags(LONG count, ULONG* flags)
{
    // There is one flag word per unit, so a shorter or longer list is refused and the copy below
    // stays within charFlags.
    if (count < 0 || static_cast<std::size_t>(count) != m_Content.charFlags.size())
        return E_INVALIDARG;
    if (!flags && count > 0)
        return E_POINTER;
    std::copy(flags, flags + count, m_Content.charFlags.begin());
    m_Content.charFlagsCustomized = true;
    SetDirty();
    return S_OK;
}

HRESULT ZNTFormattedText::ResetCharFlags()
{
    // Read before the call, since RecomputeCharFlags clears it. Flags that were computed anyway
    // are derived again on load, so only giving up customised ones is a change worth saving.
    const bool wasCustomized = m_Content.charFlagsCustomized;
    RETURN_IF_FAILED(RecomputeCharFlags());
    if (wasCustomized)
        SetDirty();
    return S_OK;
}

HRESULT ZNTFormattedText::OnUnicodeRange(IZNTFont*, ULONG first, ULONG count, BSTR name, VARIANT_BOOL* goOn)
{
    if (goOn)
        *goOn = VARIANT_TRUE;
    return Kw::Guard([&]() -> HRESULT {
        // A null name stays without a value and an empty string has one, so the two form separate
        // groups.
        std::optional<Kw::String> key;
        if (name)
            key = Kw::String(Kw::ViewOf(name));
        auto group = std::find_if(m_UnicodeRangeGroups.begin(), m_UnicodeRangeGroups.end(),
            [&](const UnicodeRangeGroup& g) { return g.name == key; });
        if (group == m_UnicodeRangeGroups.end()) {
            m_UnicodeRangeGroups.push_back({key, {}});
            // push_back may move the list, which makes the old iterator useless; it is taken anew
            // from the end.
            group = m_UnicodeRangeGroups.end() - 1;
        }
        // A first of 0x41 with a count of 3 adds 0x41, 0x42 and 0x43; code points reported twice
        // are kept twice.
        for (ULONG i = 0; i < count; ++i)
            group->codePoints.push_back(first + i);
        return S_OK;
    });
}

// ---- Persistence ------------------------------------------------------------------

HRESULT ZNTFormattedText::GetClassID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = CLSID_ZNTFormattedText;
    return S_OK;
}

HRESULT ZNTFormattedText::GetSizeMax(ULARGE_INTEGER* size)
{
    if (size)
        size->QuadPart = 0;
    return E_NOTIMPL;
}

HRESULT ZNTFormattedText::IsDirty()
{
    if (IsDirtyInt())
        return S_OK;
    for (const auto& run : m_Content.fontRuns)
        if (run.font && run.font->IsDirty() == S_OK)
            return S_OK;
    for (const auto& run : m_Content.paragraphFormatRuns)
        if (run.format && run.format->IsDirty() == S_OK)
            return S_OK;
    for (const auto& run : m_Content.textDrawRuns) {
        Kw::ComPtr<IPersistStream> persist;
        // A drawer that offers no IPersistStream counts as unchanged, and so does a null one.
        if (run.drawer && SUCCEEDED(run.drawer->QueryInterface(IID_IPersistStream, persist.PutVoid()))
            && persist->IsDirty() == S_OK)
            return S_OK;
    }
    return S_FALSE;
}

HRESULT ZNTFormattedText::SaveInt(IStream* stream, BOOL clearDirty, FormattedTextMode mode)
{
    // Writes the content, which holds the source text; the display text in m_Text is not passed
    // on, and LoadInt derives it again.
    RETURN_IF_FAILED(SaveFormattedText(m_Content, stream, clearDirty, mode));
    if (clearDirty)
        SetDirty(false);
    return S_OK;
}

HRESULT ZNTFormattedText::LoadInt(IStream* stream, FormattedTextMode mode)
{
    return Kw::Guard([&]() -> HRESULT {
        // Works on a copy of the present content, so any failure up to the final moves leaves the
        // object unchanged.
        FormattedTextContent read = m_Content;
        RETURN_IF_FAILED(LoadFormattedText(stream, read, mode));
        // Streams before version 7 stored the display text; it is taken as it stands.
        constexpr double kWithSourceText = 7;
        Kw::String display = read.sourceText;
        // The source text stands for the display text unless SubstituteNativeDigits returns true.
        // A version 6 stream skips the call, a version 7 stream makes it.
        if (read.streamVersion >= kWithSourceText) {
            Kw::String substituted;
            if (SubstituteNativeDigits(read.sourceText, read.localeRuns, nullptr, substituted))
                display = std::move(substituted);
        }
        std::vector<std::uint32_t> flags;
        RETURN_IF_FAILED(
            ComputeCharFlags(display, read.layoutOptions, read.blockProgression, read.paragraphBreaksAsSpaces, flags));
        if (!read.charFlagsCustomized)
            read.charFlags = std::move(flags);
        m_Content = std::move(read);
        m_Text = std::move(display);
        SetDirty();
        return S_OK;
    });
}

HRESULT ZNTFormattedText::PersistLoad(IStream* stream)
{
    return LoadInt(stream, FormattedTextMode::Standard);
}

HRESULT ZNTFormattedText::PersistSave(IStream* stream, BOOL clearDirty)
{
    return SaveInt(stream, clearDirty, FormattedTextMode::Standard);
}

HRESULT ZNTFormattedText::ItemLoad(IStream* stream)
{
    return LoadInt(stream, FormattedTextMode::Recording);
}

HRESULT ZNTFormattedText::ItemSave(IStream* stream, BOOL clearDirty)
{
    return SaveInt(stream, clearDirty, FormattedTextMode::Recording);
}

// The fonts of the recording form, which the recording keeps once in its font cache.
HRESULT ZNTFormattedText::SaveReferences(IZNTFileStorage* storage, IStream* stream)
{
    if (!storage || !stream)
        return E_POINTER;
    RETURN_IF_FAILED(storage->WriteReferenceCount(static_cast<ULONG>(m_Content.fontRuns.size())));
    for (const auto& run : m_Content.fontRuns) {
        if (!run.font)
            return E_FAIL;
        RETURN_IF_FAILED(storage->WriteFont(run.font.Get()));
    }
    return S_OK;
}

HRESULT ZNTFormattedText::LoadReferences(IZNTFileStorage* storage, IStream* stream)
{
    if (!storage || !stream)
        return E_POINTER;
    ULONG count = 0;
    RETURN_IF_FAILED(storage->ReadReferenceCount(&count));
    // ItemLoad has to come first, as the runs and streamVersion used here are its result. More
    // references than runs are allowed: with 3 runs and 5 references, 3 fonts are read and
    // SkipReferences deals with the rest.
    if (count < m_Content.fontRuns.size())
        return E_FAIL;
    return Kw::Guard([&]() -> HRESULT {
        // Collected first and moved into the runs after the last step that can fail, so an error
        // leaves each run with the font it had.
        std::vector<Kw::ComPtr<ZNTFont>> fonts;
        fonts.reserve(m_Content.fontRuns.size());
        for (std::size_t i = 0; i < m_Content.fontRuns.size(); ++i) {
            Kw::ComPtr<IZNTFont> font;
            RETURN_IF_FAILED(storage->ReadFont(font.Put(), m_Content.streamVersion));
            // The runs hold ZNTFont objects, so a font of another class cannot be used and ends
            // the load.
            ZNTFont* const object = LibraryObjectOf<ZNTFont>(font.Get(), CLSID_ZNTFont);
            if (!object)
                return E_FAIL;
            fonts.emplace_back(object);
        }
        RETURN_IF_FAILED(storage->SkipReferences());
        for (std::size_t i = 0; i < fonts.size(); ++i)
            m_Content.fontRuns[i].font = std::move(fonts[i]);
        return S_OK;
    });
}

HRESULT ZNTFormattedText::NewEmptyInstance(IClone** instance)
{
    // The new text comes from the constructor and takes nothing from this object; its fallback
    // switch has the current default.
    if (!Kw::ClearOut(instance))
        return E_POINTER;
    return Kw::CreateObject<ZNTFormattedText>(instance);
}
