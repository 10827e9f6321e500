// The formatted text object: the persisted content (source text, run lists and
// switches), the display text derived from it and one layout flag word per unit.
//
// Every position is an index of the display text, which differs from the source text
// only where native digits replace ASCII ones (one unit each), so both have one
// length. The object takes no lock of its own; a text object that lays it out takes a
// snapshot, so edits after that never reach the layout.
#pragma once

#include "text/FormattedTextContent.h"

#include <KwCore/ComObject.h>
#include <KwCore/ComPtr.h>
#include <KwCore/Strings.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTAPILib/PersistForwarders.h>
#include <ZNTAPILib/Persistence.h>
#include <ZNTText.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An object of the host attached to a position; neither saved nor copied by value.
struct RunObjectEntry
{
    Kw::ComPtr<IUnknown> object;
    std::uint32_t position = 0;
};

// One range of the host's, kept only in memory.
struct MarkedRange
{
    bool valid = false; // an end was accepted
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    double a = 0.0;
    double b = 0.0;
};

// Code points that a font reported under one range name (a null name is its own group).
struct UnicodeRangeGroup
{
    std::optional<Kw::String> name;
    std::vector<std::uint32_t> codePoints;
};

// What a text object lays out (the formatter's form of the text).
struct FormattedTextSnapshot;

// The library's implementation behind an interface (GetInternalData), or null for an
// object that another maker wrote, whose internal data means nothing here.
template <class Impl, class Interface> Impl* LibraryObjectOf(Interface* object, REFCLSID classId) noexcept
{
    Kw::ComPtr<IPersist> persist;
    CLSID actual{};
    void* data = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IPersist, persist.PutVoid()))
        || FAILED(persist->GetClassID(&actual)) || actual != classId || FAILED(object->GetInternalData(&data)))
        return nullptr;
    return static_cast<Impl*>(data);
}

// IPersistStream through the clone base, under names that IZNTFileItem's Load and Save
// do not hide.
class FormattedTextPersistence : public ZNTClone
{
public:
    HRESULT Load(IStream* stream) final { return PersistLoad(stream); }
    HRESULT Save(IStream* stream, BOOL clearDirty) final { return PersistSave(stream, clearDirty); }
    virtual HRESULT PersistLoad(IStream* stream) = 0;
    virtual HRESULT PersistSave(IStream* stream, BOOL clearDirty) = 0;

protected:
    ~FormattedTextPersistence() = default;
};

class ZNTFormattedText final
    : public Kw::ComObject<ZNTFormattedText, IZNTFormattedTextEx, Kw::Implied<IZNTFormattedText>, ZNTFTMarshaller,
          FileItemForwarder, FormattedTextPersistence>,
      public IZNTUnicodeRangesEnumCallback
{
public:
    ZNTFormattedText();
    ~ZNTFormattedText();

    // IUnknown, for both bases: the range callback is a base but not an interface the
    // object answers.
    HRESULT QueryInterface(REFIID riid, void** object) override { return ComObject::QueryInterface(riid, object); }
    ULONG AddRef() override { return ComObject::AddRef(); }
    ULONG Release() override { return ComObject::Release(); }

    // IZNTFormattedText
    HRESULT InitializeText(BSTR text, IZNTFont* font, IZNTParagraphFormat* format, IZNTTextDraw* drawer) override;
    HRESULT SetText(BSTR text, IZNTFont* font, IZNTParagraphFormat* format, IZNTTextDraw* drawer) override;
    HRESULT SetTextWithFormatting(BSTR text, IZNTTextFormatting* formatting) override;
    HRESULT put_Text(BSTR text) override;
    HRESULT get_Text(BSTR* text) override;
    HRESULT put_BlockProgression(tovuZNTBlockProgression progression) override;
    HRESULT get_BlockProgression(tovuZNTBlockProgression* progression) override;
    HRESULT put_LayoutOptions(LONG options) override;
    HRESULT get_LayoutOptions(LONG* options) override;
    HRESULT SetParagraphFormat(LONG position, IZNTParagraphFormat* format) override;
    HRESULT get_ParagraphFormatRunCount(LONG* count) override;
    HRESULT GetParagraphFormatRun(LONG index, LONG* position, IZNTParagraphFormat** format) override;
    HRESULT SetFont(LONG position, IZNTFont* font) override;
    HRESULT get_FontRunCount(LONG* count) override;
    HRESULT GetFontRun(LONG index, LONG* position, IZNTFont** font) override;
    HRESULT GetEffectiveFontRun(LONG index, LONG* position, IZNTFont** font) override;
    HRESULT SetLocale(LONG position, BSTR language, BSTR country) override;
    HRESULT get_LocaleRunCount(LONG* count) override;
    HRESULT GetLocaleRun(LONG index, LONG* position, BSTR* language, BSTR* country) override;
    HRESULT SetTextDraw(LONG position, IZNTTextDraw* drawer) override;
    HRESULT get_TextDrawRunCount(LONG* count) override;
    HRESULT GetTextDrawRun(LONG index, LONG* position, IZNTTextDraw** drawer) override;
    HRESULT SetSecondaryTextDraw(LONG position, IZNTTextDraw* drawer) override;
    HRESULT get_SecondaryTextDrawRunCount(LONG* count) override;
    HRESULT GetSecondaryTextDrawRun(LONG index, LONG* position, IZNTTextDraw** drawer) override;
    HRESULT SetRunObject(LONG position, IUnknown* object) override;
    HRESULT get_RunObjectCount(LONG* count) override;
    HRESULT GetRunObject(LONG index, LONG* position, IUnknown** object) override;
    HRESULT SetMarkedRange(LONG start, double a, double b) override;
    HRESULT SetMarkedRangeEnd(LONG end) override;
    HRESULT GetMarkedRange(LONG* start, LONG* end, double* a, double* b) override;
    HRESULT SetErrorDecoration(LONG position, VARIANT_BOOL on) override;
    HRESULT get_ErrorDecorationRunCount(LONG* count) override;
    HRESULT GetErrorDecorationRun(LONG index, LONG* position, VARIANT_BOOL* on) override;
    HRESULT ClearErrorDecorations() override;
    HRESULT SetLink(LONG position, VARIANT_BOOL isLink, BSTR target, LONG kind) override;
    HRESULT get_LinkRunCount(LONG* count) override;
    HRESULT GetLinkRun(LONG index, LONG* position, VARIANT_BOOL* isLink, BSTR* target, LONG* kind) override;
    HRESULT SetListLevel(LONG position, LONG level, LONG value2, double value3, LONG value4) override;
    HRESULT get_ListLevelRunCount(LONG* count) override;
    HRESULT GetListLevelRun(
        LONG index, LONG* position, LONG* level, LONG* value2, double* value3, LONG* value4) override;
    HRESULT SetListMarker(LONG position, VARIANT_BOOL isMarker, double offset) override;
    HRESULT get_ListMarkerRunCount(LONG* count) override;
    HRESULT GetListMarkerRun(LONG index, LONG* position, VARIANT_BOOL* isMarker, double* offset) override;
    HRESULT GetTextFormatting(IZNTTextFormatting** formatting) override;
    HRESULT InsertCodePoints(ULONG* codePoints, ULONG* positions, LONG count) override;
    HRESULT RemoveCharacters(ULONG* positions, LONG count, VARIANT_BOOL listEditing) override;
    HRESULT GetParagraphRange(ULONG* start, ULONG* end) override;
    HRESULT EditParagraphRange(ULONG* start, ULONG* end) override;
    HRESULT GetExtent(Kestrum::DRect* extent, double* first, double* second) override;
    HRESULT ApplyFontFallback() override;
    HRESULT get_TextDrawFlags(ULONG* flags) override;
    HRESULT QueryInflateSize(double* size) override;
    HRESULT get_HasContent(VARIANT_BOOL* hasContent) override;
    HRESULT Duplicate(IZNTFormattedText** copy) override;
    HRESULT Scale(double sx, double sy, VARIANT_BOOL scaleTextDraws) override;
    HRESULT get_HasActiveTextDraw(VARIANT_BOOL* active) override;
    HRESULT put_IsDirty(VARIANT_BOOL dirty) override;
    HRESULT get_IsDirty(VARIANT_BOOL* dirty) override;
    HRESULT GetInternalData(void** data) override;
    HRESULT put_FontFallback(VARIANT_BOOL on) override;
    HRESULT get_FontFallback(VARIANT_BOOL* on) override;
    HRESULT put_RendererOption(VARIANT_BOOL on) override;
    HRESULT get_RendererOption(VARIANT_BOOL* on) override;
    HRESULT get_Length(LONG* length) override;
    HRESULT GetTextBuffer(LONG bufferLength, OLECHAR* buffer) override;
    HRESULT QueryLayout(VARIANT_BOOL bottomUp, Kestrum::Transformation2D* transform, VARIANT_BOOL keepFontState,
        LONG capacity, BYTE* buffer, ULONG* glyphCount, VARIANT_BOOL* fits) override;
    HRESULT GetCharFlags(LONG count, ULONG* flags) override;
    HRESULT SetCharFlags(LONG count, ULONG* flags) override;
    HRESULT ResetCharFlags() override;
    HRESULT ReplaceCharacters(BSTR text) override;
    HRESULT put_RenderFlagA(VARIANT_BOOL on) override;
    HRESULT put_RenderFlagB(VARIANT_BOOL on) override;
    HRESULT put_ParagraphBreaksAsSpaces(VARIANT_BOOL on) override;
    HRESULT ResetFontRuns(IZNTFont* font) override;
    HRESULT put_LinksEnabled(VARIANT_BOOL on) override;
    HRESULT get_LinksEnabled(VARIANT_BOOL* on) override;
    HRESULT InsertCodePointsEx(ULONG* codePoints, ULONG* positions, LONG count, VARIANT_BOOL listEditing) override;

    // IZNTUnicodeRangesEnumCallback
    HRESULT OnUnicodeRange(IZNTFont* font, ULONG first, ULONG count, BSTR name, VARIANT_BOOL* goOn) override;

    // IPersistStream; dirty also when a font, format or drawer of the runs is.
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT IsDirty() override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
    HRESULT PersistLoad(IStream* stream) override;
    HRESULT PersistSave(IStream* stream, BOOL clearDirty) override;

    // IZNTFileItem: the recording form, whose fonts travel through the storage.
    HRESULT ItemLoad(IStream* stream) override;
    HRESULT ItemSave(IStream* stream, BOOL clearDirty) override;
    HRESULT LoadReferences(IZNTFileStorage* storage, IStream* stream) override;
    HRESULT SaveReferences(IZNTFileStorage* storage, IStream* stream) override;

    // ---- For the library's own code ----------------------------------------------

    // The display text, its flags (one word per unit) and the persisted content.
    const Kw::String& DisplayText() const noexcept { return m_Text; }
    const std::vector<std::uint32_t>& CharFlagsInt() const noexcept { return m_Content.charFlags; }
    const FormattedTextContent& Content() const noexcept { return m_Content; }
    const std::vector<RunObjectEntry>& RunObjects() const noexcept { return m_RunObjects; }
    const MarkedRange& MarkedRangeInt() const noexcept { return m_MarkedRange; }
    const std::vector<UnicodeRangeGroup>& UnicodeRangeGroups() const noexcept { return m_UnicodeRangeGroups; }
    bool IsCharFlagsCustomized() const noexcept { return m_Content.charFlagsCustomized; }
    // A copy of the texts, flags and runs for layout, which later edits leave alone;
    // the run objects are shared. Throws std::bad_alloc.
    FormattedTextSnapshot Snapshot() const;
    // The same into snapshot, whose lists keep their memory. Throws std::bad_alloc, and may
    // then leave snapshot in part written.
    void SnapshotInto(FormattedTextSnapshot& snapshot) const;

    // The state a new formatted text starts from, as the library's settings give it.
    static void SetFontFallbackDefault(bool on) noexcept;
    static bool FontFallbackDefault() noexcept;
    // The drawer a run draws with: its own, or the built-in one, for which runs and
    // streams hold null.
    static Kw::ComPtr<IZNTTextDraw> EffectiveDrawer(const Kw::ComPtr<IZNTTextDraw>& drawer) noexcept;

    // The position moved off the low unit of a surrogate pair.
    LONG CorrectPosition(LONG position) const noexcept;
    // The start of the paragraph that holds position.
    LONG SnapToParagraphStart(LONG position) const noexcept;
    // Flags from the display text; customised flags are given up.
    HRESULT RecomputeCharFlags();

protected:
    HRESULT NewEmptyInstance(IClone** instance) override;

private:
    void Clear() noexcept;
    HRESULT SetInitialRuns(IZNTFont* font, IZNTParagraphFormat* format, IZNTTextDraw* drawer);
    // The display text from the source text (native digits of the only locale).
    void DeriveDisplayText();
    HRESULT InsertCodePointsInt(const ULONG* codePoints, const ULONG* positions, LONG count);
    HRESULT RemoveCharactersInt(const ULONG* positions, LONG count, bool listEditing);
    // Runs the fallback pass when the switch is on; its answer.
    HRESULT FallBackIfOn();
    HRESULT SaveInt(IStream* stream, BOOL clearDirty, FormattedTextMode mode);
    HRESULT LoadInt(IStream* stream, FormattedTextMode mode);

    // Marker ranges: [start, end) of every on marker run.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> MarkerRanges() const;
    template <class Run>
    void UnifyMarkerRuns(std::vector<Run>& runs, std::uint32_t start, std::uint32_t end, bool forced);
    template <class Run> void UnifyMarkerRunsEverywhere(std::vector<Run>& runs);
    void UnifyTextDrawMarkerRuns(std::vector<TextDrawRun>& runs);
    void UnifyAllMarkerRuns();
    HRESULT CheckPosition(LONG position, bool endAllowed) const noexcept;
    // The ICU name of a locale from its language (below 100 units) and country (below
    // 10); both empty: the default locale. ZNT_E_MALFORMED_ARGUMENT; throws std::bad_alloc.
    static HRESULT LocaleName(BSTR language, BSTR country, std::string& name);

    // List paragraphs: positions are of the display text; flags are read as computed.
    bool IsAtParagraphContentStart(LONG position) const noexcept;
    char16_t FindSiblingMarkerChar(LONG position, LONG level) const noexcept;
    std::int32_t MarkerStyleFor(LONG position, LONG level) const noexcept;
    HRESULT InsertListMarker(LONG position, LONG level, LONG style);
    void RenumberListItems(LONG position);
    HRESULT RemoveMarkerCharacters(LONG position);
    HRESULT IndentListParagraph(LONG position, bool skipBlankFollowers, bool& changed);
    HRESULT OutdentListParagraph(LONG position, bool& changed);
    HRESULT ContinueList(LONG position);
    bool EndListOnEmptyItem(LONG position);
    bool OutdentUnmarkedParagraph(LONG position);
    void RepairListRuns();
    HRESULT ChangeParagraphRange(ULONG* start, ULONG* end, bool indent);
    ListLevelRun* ListLevelRunAt(std::uint32_t position) noexcept;
    bool OnMarkerRunAt(std::uint32_t position) const noexcept;
    bool OffMarkerRunAt(std::uint32_t position) const noexcept;
    bool HasFlag(std::uint32_t position, std::uint32_t flag) const noexcept;

    // Switches the fallback pass off for a scope and restores it on every path.
    class FallbackPause
    {
    public:
        explicit FallbackPause(ZNTFormattedText& text) noexcept
            : m_text(text)
            , m_bSaved(text.m_Content.fontFallback)
        {
            m_text.m_Content.fontFallback = false;
        }
        ~FallbackPause() { m_text.m_Content.fontFallback = m_bSaved; }
        FallbackPause(const FallbackPause&) = delete;
        FallbackPause& operator=(const FallbackPause&) = delete;

    private:
        ZNTFormattedText& m_text;
        bool m_bSaved;
    };

    Kw::String m_Text; // display text
    FormattedTextContent m_Content; // source text, runs, switches, flags
    std::vector<RunObjectEntry> m_RunObjects;
    MarkedRange m_MarkedRange;
    std::vector<UnicodeRangeGroup> m_UnicodeRangeGroups;
    std::unique_ptr<std::string> m_pDigitLocale; // locale name; set only during SetTextWithFormatting's SetText
    bool m_bListEditing = true;
};
