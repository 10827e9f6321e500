// The font-fallback pass: every character is drawn with a font that has a glyph for it.
//
// The text is walked by script block and font run. A character stays in its run's own
// font where that font covers it; otherwise another font is found, by the system's
// fallback when the text's switch is on and by the engine's link fonts of the script
// when it is off. The pass builds a new list of font runs: each run drawn with a
// fallback font keeps the font that was set as its requested font, and the run's own
// font comes back as soon as it covers the text again. When no fallback font was
// needed the runs stay as they were.
#include "text/FormattedText.h"

#include <KwCore/Status.h>
#include <TOLQLib/Diagnostics.h>
#include <ZNTAPILib/DebugPrint.h>
#include <ZNTFontEngine/FontEngine.h>
#include <ZNTFontEngine/TextLayout.h>
#include <ZNTFontFallback/FontFallback.h>

#include <unicode/locid.h>

#include <string>

namespace {

constexpr std::uint32_t kInitialBlockRoom = 20;
constexpr std::uint32_t kAllLinkFonts = 0xFFFFFFFFu;
constexpr char32_t kSymbolBase = 0xF000;
// Characters that need no glyph: no-glyph marks, joiners and the terminator, unless
// forced visible, and controls.
constexpr std::uint32_t kNoGlyphFlags = 0x80001880u;

bool NeedsNoGlyph(char32_t c, std::uint32_t flags)
{
    if ((flags & kNoGlyphFlags) && !(flags & CharFlags::ForceVisible))
        return true;
    if (flags & CharFlags::Control)
        return true;
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
}

std::string Utf8(const std::u16string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && (text[i + 1] & 0xFC00) == 0xDC00)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | c >> 6));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            bytes.push_back(static_cast<char>(0xE0 | c >> 12));
            bytes.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | c >> 18));
            bytes.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return bytes;
}

HRESULT CloneFont(ZNTFont& font, Kw::ComPtr<ZNTFont>& copy)
{
    Kw::ComPtr<IZNTFont> clone;
    RETURN_IF_FAILED(font.Clone(clone.Put()));
    copy = static_cast<ZNTFont*>(clone.Get());
    return S_OK;
}

// The walk over one font run.
class FallbackWalk
{
public:
    FallbackWalk(const FormattedTextContent& content, std::vector<FontRun>& records)
        : m_content(content)
        , m_records(records)
    { }

    // Binds the walk to the run's font: its realised font becomes "own".
    HRESULT StartRun(const FontRun& run)
    {
        if (!run.font)
            return E_FAIL;
        m_pRun = &run;
        RETURN_IF_FAILED(run.font->Realize(nullptr));
        MappedFont mapped;
        if (FAILED(run.font->MapUnderTransform(Kestrum::Transformation2D(), &mapped)))
            return ZNT_E_FONT_NOT_AVAILABLE;
        m_own = ZntFont::FontRef(mapped.GetRealizedFont());
        if (!m_own)
            return E_FAIL;
        m_bOwnSymbol = mapped.IsSymbol();
        m_bSymbolSwitch = m_bOwnSymbol;
        tovuZNTFontEncoding encoding = tovuZNTFontEncodingUnicode;
        run.font->get_Encoding(&encoding);
        m_encoding = encoding;
        m_current = m_own;
        m_last = nullptr;
        return S_OK;
    }

    // A new script block inside the run starts from the run's own font.
    void StartBlock()
    {
        m_last = m_current;
        m_current = m_own;
    }

    HRESULT Character(char32_t c, std::uint32_t position, std::uint32_t flags, std::uint32_t script)
    {
        const bool currentIsOwn = m_current == m_own;
        const bool lastIsOwn = m_last == m_own;
        if (NeedsNoGlyph(c, flags)) {
            if (currentIsOwn && !lastIsOwn)
                return AppendRequested(position);
            return S_OK;
        }
        if (!currentIsOwn && !lastIsOwn && Covers(m_own, c))
            return AppendRequested(position);
        if (m_current && Covers(m_current, c)) {
            if (currentIsOwn && !lastIsOwn)
                return AppendRequested(position);
            return S_OK;
        }

        const ZntFont::FontRef before = m_current;
        m_current = nullptr;
        bool found = false;
        if (m_content.fontFallback) {
            RETURN_IF_FAILED(SearchSystem(c, position, found));
        } else {
            RETURN_IF_FAILED(SearchLinkFonts(c, position, script, found));
            if (!found)
                RETURN_IF_FAILED(SearchLinkFonts(c, position, kAllLinkFonts, found));
        }
        if (found) {
            m_last = m_current;
            m_bChanged = true;
            return S_OK;
        }
        if (m_last == m_own) {
            m_current = before;
            return S_OK;
        }
        // The first character of a run that no font covers still starts the run, so
        // the host's font is never lost.
        if (m_last && m_last == m_current)
            return S_OK;
        return AppendRequested(position);
    }

    bool Changed() const noexcept { return m_bChanged; }

private:
    bool Covers(const ZntFont::FontRef& font, char32_t c) const
    {
        const std::uint32_t index = font->GetEncodingIndexFromEncoding(m_encoding);
        const char32_t code = font->IsSymbol() && m_bSymbolSwitch ? kSymbolBase + c : c;
        return font->MapCharToGlyph(code, index) != 0;
    }

    // The run's own font again from position on.
    HRESULT AppendRequested(std::uint32_t position)
    {
        FontRun record{{}, {}, position};
        RETURN_IF_FAILED(CloneFont(*m_pRun->font, record.font));
        if (m_pRun->requested)
            RETURN_IF_FAILED(CloneFont(*m_pRun->requested, record.requested));
        m_records.push_back(std::move(record));
        m_current = m_own;
        m_last = m_own;
        m_bSymbolSwitch = m_bOwnSymbol;
        return S_OK;
    }

    // The font the run asked for, which a fallback record keeps as its requested font.
    HRESULT CloneRequested(Kw::ComPtr<ZNTFont>& requested)
    {
        return CloneFont(m_pRun->requested ? *m_pRun->requested : *m_pRun->font, requested);
    }

    HRESULT SearchLinkFonts(char32_t c, std::uint32_t position, std::uint32_t script, bool& found)
    {
        const std::uint32_t count = ZNTFontEngine::GetLinkFontCount(script);
        for (std::uint32_t i = 0; i < count; ++i) {
            ZNTCacheFontDescriptor* candidate = ZNTFontEngine::GetLinkFont(script, i);
            if (!candidate || candidate->MapCharToGlyph(c, candidate->GetEncodingIndexFromEncoding(m_encoding)) == 0)
                continue;
            const ZntFont::FontRef font(candidate);
            if (font != m_last) {
                FontRun record{{}, {}, position};
                RETURN_IF_FAILED(CloneFont(*m_pRun->font, record.font));
                RETURN_IF_FAILED(record.font->Descriptor().CopyBaseDescriptor(*candidate));
                record.font->Descriptor().SetRealizedFontRefSafe(candidate);
                RETURN_IF_FAILED(CloneRequested(record.requested));
                m_records.push_back(std::move(record));
            }
            m_current = font;
            found = true;
            return S_OK;
        }
        return S_OK;
    }

    HRESULT SearchSystem(char32_t c, std::uint32_t position, bool& found)
    {
        ZNTFont& runFont = *m_pRun->font;
        Kw::BString family;
        if (FAILED(runFont.get_FamilyName(family.Put())))
            return S_OK;
        LONG bold = 0, italic = 0;
        runFont.GetBoldItalic(&bold, &italic);
        ZntFallback::FallbackFace face;
        std::u16string family16(family.View());
        if (!ZntFallback::FindFallbackFace(
                family16.c_str(), bold == 1 ? 700 : 400, italic == 1, LocaleTagAt(position).c_str(), c, &face))
            return S_OK;

        Kw::ComPtr<ZNTFont> fallback;
        RETURN_IF_FAILED(CloneFont(runFont, fallback));
        const Kw::BString name(face.familyName);
        if (FAILED(fallback->ChangeFontName(name.Get())))
            return S_OK;
        fallback->ChangeAttributes(face.weight > 699 ? tovuZNTTrooleanTrue : tovuZNTTrooleanFalse,
            face.italic ? tovuZNTTrooleanTrue : tovuZNTTrooleanFalse);
        fallback->Realize(nullptr);
        MappedFont mapped;
        if (FAILED(fallback->MapUnderTransform(Kestrum::Transformation2D(), &mapped)) || !mapped.GetRealizedFont())
            return S_OK;
        const ZntFont::FontRef font(mapped.GetRealizedFont());
        // The same fallback font as the character before: it goes on in its record.
        if (font == m_last) {
            m_current = font;
            return S_OK;
        }
        FontRun record{std::move(fallback), {}, position};
        RETURN_IF_FAILED(CloneRequested(record.requested));
        m_records.push_back(std::move(record));
        m_current = font;
        m_bSymbolSwitch = mapped.IsSymbol();
        found = true;
        return S_OK;
    }

    // "language-country" of the locale run that covers position.
    std::string LocaleTagAt(std::uint32_t position) const
    {
        const LocaleRun* covering = nullptr;
        for (const auto& run : m_content.localeRuns)
            if (run.position <= position)
                covering = &run;
        if (!covering)
            return {};
        const icu::Locale locale(covering->name.c_str());
        return std::string(locale.getLanguage()) + "-" + locale.getCountry();
    }

    const FormattedTextContent& m_content;
    std::vector<FontRun>& m_records;
    const FontRun* m_pRun = nullptr;
    ZntFont::FontRef m_own;
    ZntFont::FontRef m_current;
    ZntFont::FontRef m_last;
    bool m_bOwnSymbol = false;
    bool m_bSymbolSwitch = false;
    std::uint32_t m_encoding = tovuZNTFontEncodingUnicode;
    bool m_bChanged = false;
};

std::u16string FamilyAndStyle(ZNTFont& font)
{
    return font.Descriptor().GetFamilyName() + u", " + font.Descriptor().GetStyleName();
}

// One line per new run, from the old run at the same index.
void LogFallback(const std::vector<FontRun>& before, const std::vector<FontRun>& after)
{
    const auto write = [](const std::string& line) {
        OutputDebugPrintf("%s", line.c_str());
        if (EventLog::IsEnabled())
            EventLog::Write(EventLog::EventType::Warning, line);
    };
    write("Font Fallback/Repair BEGIN\n");
    for (std::size_t i = 0; i < after.size(); ++i) {
        const FontRun& old = before[std::min(i, before.size() - 1)];
        write("Font Fallback: " + Utf8(FamilyAndStyle(*old.font)) + " =====> " + Utf8(FamilyAndStyle(*after[i].font))
            + "  pos=" + std::to_string(after[i].position) + "\n");
    }
    write("Font Fallback/Repair END\n");
}

} // namespace

HRESULT ZNTFormattedText::ApplyFontFallback()
{
    if (m_Text.empty() || m_Content.fontRuns.empty())
        return S_OK;
    return Kw::Guard([&]() -> HRESULT {
        const auto length = static_cast<std::uint32_t>(m_Text.size());
        std::vector<ScriptBlock> blocks(kInitialBlockRoom);
        std::vector<std::uint32_t> flags = m_Content.charFlags;
        std::uint32_t count = 0;
        HRESULT hr = ZNTTextLayoutEngine::InitScriptRunsAndLineBreaksFromText(m_Text.data(), length,
            static_cast<std::uint32_t>(blocks.size()), nullptr, m_Content.blockProgression, flags.data(), blocks.data(),
            &count);
        if (hr == S_FALSE) {
            blocks.resize(count);
            hr = ZNTTextLayoutEngine::InitScriptRunsAndLineBreaksFromText(
                m_Text.data(), length, count, nullptr, m_Content.blockProgression, flags.data(), blocks.data(), &count);
            if (hr != S_OK)
                return FAILED(hr) ? hr : E_FAIL;
        }
        RETURN_IF_FAILED(hr);
        blocks.resize(count);

        std::vector<FontRun> records;
        FallbackWalk walk(m_Content, records);
        const auto& runs = m_Content.fontRuns;
        std::size_t block = 0;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const std::uint32_t runEnd = r + 1 < runs.size() ? runs[r + 1].position : length;
            if (runs[r].position >= runEnd)
                continue;
            RETURN_IF_FAILED(walk.StartRun(runs[r]));
            while (block < blocks.size() && blocks[block].end <= runs[r].position)
                ++block;
            for (std::uint32_t at = runs[r].position; at < runEnd;) {
                while (block < blocks.size() && blocks[block].end <= at) {
                    ++block;
                    walk.StartBlock();
                }
                const std::uint32_t script = block < blocks.size() ? blocks[block].script : 0;
                char32_t c = m_Text[at];
                std::uint32_t units = 1;
                if ((c & 0xFC00) == 0xD800 && at + 1 < length && (m_Text[at + 1] & 0xFC00) == 0xDC00) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (m_Text[at + 1] - 0xDC00);
                    units = 2;
                }
                RETURN_IF_FAILED(walk.Character(c, at, m_Content.charFlags[at], script));
                at += units;
            }
        }
        if (!walk.Changed())
            return S_OK;
        LogFallback(runs, records);
        m_Content.fontRuns = std::move(records);
        SetDirty();
        return S_OK;
    });
}
