// The persisted content of a formatted text: its source text, the run lists and the
// switches, and the one stream format (version 15) in which it is saved and read.
//
// The reader accepts every version up to 15 and fills what older versions lack with
// the values the content held before. It refuses streams that would break what every
// user of the runs relies on: positions that do not rise or lie beyond the text, a
// flag count other than the text length, and a non-empty text without a font,
// paragraph, locale or drawer run. Counts are bounded by the bytes left before
// anything is allocated, and the content changes only when the whole stream was read.
#pragma once

#include "text/Font.h"
#include "text/ParagraphFormat.h"

#include <KwCore/ComPtr.h>
#include <KwCore/Strings.h>
#include <ZNTText.h>

#include <cstdint>
#include <string>
#include <vector>

// A run applies from its position to the next run's position or the end of the text.
struct FontRun
{
    Kw::ComPtr<ZNTFont> font; // the font in use
    Kw::ComPtr<ZNTFont> requested; // the font that was set, when fallback drew the run with another
    std::uint32_t position = 0;
};

struct ParagraphFormatRun
{
    Kw::ComPtr<ZNTParagraphFormat> format;
    std::uint32_t position = 0;
};

struct LocaleRun
{
    std::string name; // the full locale identifier: language, script, country, variant
    std::uint32_t position = 0;
};

struct TextDrawRun
{
    Kw::ComPtr<IZNTTextDraw> drawer; // null: the built-in drawer
    std::uint32_t position = 0;
};

struct ErrorDecorationRun
{
    bool on = false;
    std::uint32_t position = 0;
};

struct LinkRun
{
    bool isLink = false;
    Kw::String target;
    std::uint32_t kind = 0;
    std::uint32_t position = 0;
};

struct ListLevelRun
{
    std::int32_t level = -1;
    std::int32_t value2 = -1;
    double value3 = 0.0;
    std::int32_t value4 = 0;
    std::uint32_t position = 0;
};

struct ListMarkerRun
{
    bool isMarker = false;
    double offset = 0.0;
    std::uint32_t position = 0;
};

struct FormattedTextContent
{
    static constexpr std::int16_t kVersion = 15;

    Kw::String sourceText;
    std::uint32_t layoutOptions = 0; // only the low 16 bits are stored
    bool charFlagsCustomized = false;
    std::vector<std::uint32_t> charFlags; // stored only when customised: one word per unit
    std::vector<FontRun> fontRuns;
    std::vector<ParagraphFormatRun> paragraphFormatRuns;
    std::vector<LocaleRun> localeRuns;
    std::vector<TextDrawRun> textDrawRuns;
    Kw::ComPtr<IZNTTextDraw> defaultTextDraw; // null: the built-in drawer
    std::vector<TextDrawRun> secondaryTextDrawRuns;
    tovuZNTBlockProgression blockProgression = tovuZNTBlockProgression0;
    bool fontFallback = true;
    bool rendererOption = true;
    bool paragraphBreaksAsSpaces = false;
    bool renderFlagA = false;
    bool renderFlagB = false;
    std::vector<ErrorDecorationRun> errorDecorationRuns;
    bool linksEnabled = false;
    std::vector<LinkRun> linkRuns;
    std::vector<ListLevelRun> listLevelRuns;
    std::vector<ListMarkerRun> listMarkerRuns;
    double streamVersion = kVersion; // the version the content was read from
};

// The two forms of the stream: fonts inline (a stream of its own), or only the font
// positions, the fonts travelling as references of a recording.
enum class FormattedTextMode
{
    Standard,
    Recording,
};

// Writes the content; E_FAIL for a run without its object (the stream then holds what
// was written up to it; in the recording form font runs need no font). clearDirty goes
// to the objects saved.
HRESULT SaveFormattedText(const FormattedTextContent& content, IStream* stream, BOOL clearDirty,
    FormattedTextMode mode = FormattedTextMode::Standard);

// Reads a stored content into content, which keeps the switches that older versions
// lack. ZNT_E_INVALID_STREAM_DATA for damaged or inconsistent bytes,
// ZNT_E_UNSUPPORTED_VERSION above 15; on failure content is unchanged. In the
// recording form the font runs come without fonts.
HRESULT LoadFormattedText(
    IStream* stream, FormattedTextContent& content, FormattedTextMode mode = FormattedTextMode::Standard);
