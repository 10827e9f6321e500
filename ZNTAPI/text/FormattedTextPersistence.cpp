// The formatted-text stream: an open record, the versioned payload, and a closing
// record that measures the payload.
#include "text/FormattedTextContent.h"

#include <KwCore/Status.h>
#include <KwCore/Stream.h>

#include <algorithm>
#include <iterator>

namespace {

// Written three times in a stream: before the open marker, after it, and after the payload length.
// The loader checks each copy as a lower bound only, so a value above 8 passes and does not move
// the read position.
constexpr std::uint64_t kHeaderSize = 8;
// Together with the 32-bit record id that follows, the marker makes an 8-byte tag, which is the 8
// counted in kMinFontRun and kMinParagraphRun.
constexpr std::uint8_t kMarker[4] = {0xFF, 0xFF, 0xFF, 0x00};
constexpr std::uint32_t kOpenRecord = 12;
constexpr std::uint32_t kCloseRecord = 13;
constexpr std::uint32_t kFontRecord = 8;
constexpr std::uint32_t kParagraphFormatRecord = 9;
// Mask applied on saving, so only the low 16 bits of the layout options reach the stream:
// 0x00030001 is stored as 0x00000001. The loader takes the stored value as it is.
constexpr std::uint32_t kStoredLayoutOptions = 0xFFFF;

// The fewest bytes a stored run can take, which bounds a run count by the bytes left.
constexpr std::uint64_t kPosition = 4;
// 4 + 8 = 12 bytes. The font body comes on top, so this is a lower bound rather than the real size
// of a run. A minimum set too high would reject valid streams.
constexpr std::uint64_t kMinFontRun = kPosition + 8; // position, marker and record id
constexpr std::uint64_t kMinParagraphRun = 4 + 8 + ZNTParagraphFormat::kStoredSize;
constexpr std::uint64_t kMinLocaleRun = 4 + 4;
constexpr std::uint64_t kMinTextDrawRun = 4 + 16; // position and the class identifier
constexpr std::uint64_t kErrorDecorationRun = 5;
// A run that is not a link ends after position, isLink and kind, so the unit count and the target
// are left out of this minimum.
constexpr std::uint64_t kMinLinkRun = 9;
constexpr std::uint64_t kListLevelRun = 24;
constexpr std::uint64_t kListMarkerRun = 13;

// The version from which each part of the stream is present.
constexpr int kWithSwitches = 2;
// Versions 7, 10 and 13 have no constant here; ReadPayload treats them like the version just
// below.
constexpr int kWithErrorDecorations = 3;
constexpr int kWithRequestedFonts = 4;
constexpr int kWithParagraphBreaksAsSpaces = 5;
constexpr int kWithSecondaryTextDraws = 6;
constexpr int kWithVariations = 8;
constexpr int kWithRenderFlagA = 9;
constexpr int kWithLinks = 11;
constexpr int kWithRenderFlagB = 12;
constexpr int kWithLists = 14;
// The highest gate. Saving emits all parts without asking for a version, so
// FormattedTextContent::kVersion must not fall below this value, or loading would skip parts that
// were written and misread what follows.
constexpr int kWithDefaultTextDraw = 15;

// ---- Writing ------------------------------------------------------------------

HRESULT WriteMarker(Kw::StreamWriter& out, std::uint32_t record)
{
    RETURN_IF_FAILED(out.WriteBytes(kMarker, sizeof kMarker));
    return out.Write(record);
}

// The order is marker, font body, variations, and ReadFont relies on it. The variations are a
// separate block because streams before version 8 lack them.
HRESULT WriteFont(Kw::StreamWriter& out, ZNTFont* font, BOOL clearDirty)
{
    RETURN_IF_FAILED(WriteMarker(out, kFontRecord));
    RETURN_IF_FAILED(font->Save(out.Stream(), clearDirty));
    return font->SaveVariations(out.Stream());
}

// The built-in drawer is what every reader supplies for a null record.
HRESULT WriteTextDraw(IStream* stream, IZNTTextDraw* drawer, BOOL clearDirty)
{
    Kw::ComPtr<ISimpleTextDrawInt> simple;
    // A null drawer and the built-in one therefore produce the same bytes, and a loaded stream
    // cannot tell which of the two was set.
    if (drawer && SUCCEEDED(drawer->QueryInterface(IID_ISimpleTextDrawInt, simple.PutVoid())))
        drawer = nullptr;
    return SaveObject(drawer, stream, clearDirty);
}

// Counts take 32 bits on the stream whatever the width of size_t, to match the std::uint32_t that
// the reading side expects.
template <class Run> HRESULT WriteCount(Kw::StreamWriter& out, const std::vector<Run>& runs)
{
    return out.Write(static_cast<std::uint32_t>(runs.size()));
}

// Positions go through the writer while the drawers save straight to the underlying stream. The
// two interleave correctly only as long as the writer holds no bytes back.
HRESULT WriteTextDrawRuns(Kw::StreamWriter& out, const std::vector<TextDrawRun>& runs, BOOL clearDirty)
{
    RETURN_IF_FAILED(WriteCount(out, runs));
    for (const auto& run : runs) {
        RETURN_IF_FAILED(out.Write(run.position));
        RETURN_IF_FAILED(WriteTextDraw(out.Stream(), run.drawer.Get(), clearDirty));
    }
    return S_OK;
}

// ---- Reading ------------------------------------------------------------------

// Scalars are read through a reader made for each read, so the bytes left stay
// right after the objects in between have read their own streams.
template <Kw::StreamScalar T> HRESULT Read(IStream* stream, T& value)
{
    return Kw::StreamReader(stream).Read(value);
}

// Any nonzero byte counts as true. If the read fails, value keeps what it had, which matters for
// switches that start from the caller's settings.
HRESULT ReadFlag(IStream* stream, bool& value)
{
    std::uint8_t byte = 0;
    RETURN_IF_FAILED(Read(stream, byte));
    value = byte != 0;
    return S_OK;
}

// Checks the count before the caller loops or stores anything. With 80 bytes left and a minimum of
// 8 per locale run, at most 10 runs can be real, so a count of 11 cannot be honest.
HRESULT ReadCount(IStream* stream, std::uint64_t minRunBytes, std::uint32_t& count)
{
    Kw::StreamReader in(stream);
    RETURN_IF_FAILED(in.Read(count));
    return in.CheckCount(count, minRunBytes);
}

// Stops the load early when reader and stream have drifted apart. All 8 bytes are consumed before
// the comparison and are not put back on a mismatch, so a caller cannot probe for one record and
// then try another.
HRESULT ReadMarker(IStream* stream, std::uint32_t expectedRecord)
{
    Kw::StreamReader in(stream);
    std::uint8_t marker[4] = {};
    std::uint32_t record = 0;
    RETURN_IF_FAILED(in.ReadBytes(marker, sizeof marker));
    RETURN_IF_FAILED(in.Read(record));
    if (!std::equal(std::begin(marker), std::end(marker), std::begin(kMarker)) || record != expectedRecord)
        return ZNT_E_INVALID_STREAM_DATA;
    return S_OK;
}

// The result is handed over only after the whole font has loaded, so a failure leaves the caller's
// pointer as it was.
HRESULT ReadFont(IStream* stream, int version, Kw::ComPtr<ZNTFont>& font)
{
    RETURN_IF_FAILED(ReadMarker(stream, kFontRecord));
    auto loaded = Kw::MakeObject<ZNTFont>();
    RETURN_IF_FAILED(loaded->Load(stream));
    // Before version 8 the next field follows the font body directly; reading variations there
    // would swallow the requested-font flag or the next run.
    if (version >= kWithVariations)
        RETURN_IF_FAILED(loaded->LoadVariations(stream));
    font = std::move(loaded);
    return S_OK;
}

// Serves both the main and the secondary runs. A failure midway leaves the vector partly filled,
// which is harmless because LoadFormattedText reads into a copy that it then drops.
HRESULT ReadTextDrawRuns(IStream* stream, std::vector<TextDrawRun>& runs)
{
    std::uint32_t count = 0;
    RETURN_IF_FAILED(ReadCount(stream, kMinTextDrawRun, count));
    runs.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        TextDrawRun run;
        RETURN_IF_FAILED(Read(stream, run.position));
        RETURN_IF_FAILED(LoadObject(stream, IID_IZNTTextDraw, run.drawer.PutVoid()));
        runs.push_back(std::move(run));
    }
    return S_OK;
}

// Positions rise strictly and stay within the text; the end itself is legal, for the
// runs that an empty text or an edit at the end leaves.
template <class Run> bool PositionsAreSound(const std::vector<Run>& runs, std::size_t length)
{
    // For a text of length 5, positions 0, 3, 5 pass, while 0, 3, 3 fails on the repeat and 0, 6
    // fails on the range. An empty vector passes, and the first position is not required to be 0.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].position > length)
            return false;
        if (i > 0 && runs[i].position <= runs[i - 1].position)
            return false;
    }
    return true;
}

// Holds the checks that span several parts and so have to wait until the whole payload is read.
// Fonts are not examined, since runs loaded in Recording mode carry none.
HRESULT CheckConsistency(const FormattedTextContent& c)
{
    const std::size_t length = c.sourceText.size();
    // Customized flags need one entry per UTF-16 unit of the text. Without customization the
    // vector was already cleared by ReadPayload.
    if (c.charFlagsCustomized && c.charFlags.size() != length)
        return ZNT_E_INVALID_STREAM_DATA;
    const bool sound = PositionsAreSound(c.fontRuns, length) && PositionsAreSound(c.paragraphFormatRuns, length)
        && PositionsAreSound(c.localeRuns, length) && PositionsAreSound(c.textDrawRuns, length)
        && PositionsAreSound(c.secondaryTextDrawRuns, length) && PositionsAreSound(c.errorDecorationRuns, length)
        && PositionsAreSound(c.linkRuns, length) && PositionsAreSound(c.listLevelRuns, length)
        && PositionsAreSound(c.listMarkerRuns, length);
    if (!sound)
        return ZNT_E_INVALID_STREAM_DATA;
    // Nonempty text needs at least one run of each of these four kinds. The other kinds may be
    // empty, as they are after loading a version 1 stream.
    if (length > 0
        && (c.fontRuns.empty() || c.paragraphFormatRuns.empty() || c.localeRuns.empty() || c.textDrawRuns.empty()))
        return ZNT_E_INVALID_STREAM_DATA;
    return S_OK;
}

// The parts carry no tags or lengths of their own beyond a few markers, so the reads must follow
// the order of the writes in SaveFormattedText exactly; one field too many or too few shifts
// everything after it. Since c starts as a copy of the caller's content, run lists are cleared
// even when the version lacks them, while missing switches keep their current values.
HRESULT ReadPayload(IStream* stream, int version, FormattedTextMode mode, FormattedTextContent& c)
{
    std::uint32_t count = 0;
    {
        Kw::StreamReader in(stream);
        RETURN_IF_FAILED(in.Read(count));
        std::vector<std::uint16_t> units;
        RETURN_IF_FAILED(in.ReadArray(units, count));
        c.sourceText.assign(units.begin(), units.end());
        RETURN_IF_FAILED(in.Read(c.layoutOptions));
    }
    RETURN_IF_FAILED(ReadFlag(stream, c.charFlagsCustomized));
    c.charFlags.clear();
    if (c.charFlagsCustomized) {
        Kw::StreamReader in(stream);
        // The flags have their own count, which is compared with the text length later, in
        // CheckConsistency.
        RETURN_IF_FAILED(in.Read(count));
        RETURN_IF_FAILED(in.ReadArray(c.charFlags, count));
    }

    // The stream does not record the mode, so the caller must pass the one used for saving. In
    // Recording mode a font run is just its position, and the loaded runs have null fonts.
    const bool fontsInline = mode == FormattedTextMode::Standard;
    // The minimum depends on the mode: 40 remaining bytes could hold 10 Recording runs but no more
    // than 3 Standard ones.
    RETURN_IF_FAILED(ReadCount(stream, fontsInline ? kMinFontRun : kPosition, count));
    c.fontRuns.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        FontRun run;
        RETURN_IF_FAILED(Read(stream, run.position));
        if (!fontsInline) {
            c.fontRuns.push_back(std::move(run));
            continue;
        }
        RETURN_IF_FAILED(ReadFont(stream, version, run.font));
        // The flag is a full 32-bit value, unlike the one-byte switches further on. When it is
        // zero no second font follows and run.requested stays null.
        if (version >= kWithRequestedFonts) {
            std::uint32_t hasRequested = 0;
            RETURN_IF_FAILED(Read(stream, hasRequested));
            if (hasRequested)
                RETURN_IF_FAILED(ReadFont(stream, version, run.requested));
        }
        c.fontRuns.push_back(std::move(run));
    }

    RETURN_IF_FAILED(ReadCount(stream, kMinParagraphRun, count));
    c.paragraphFormatRuns.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        ParagraphFormatRun run;
        RETURN_IF_FAILED(Read(stream, run.position));
        RETURN_IF_FAILED(ReadMarker(stream, kParagraphFormatRecord));
        // A new object per run, so no two loaded runs share a format even if they did when saved.
        run.format = Kw::MakeObject<ZNTParagraphFormat>();
        RETURN_IF_FAILED(run.format->Load(stream));
        c.paragraphFormatRuns.push_back(std::move(run));
    }

    // A locale name is a byte count followed by that many bytes, with no terminator. A zero length
    // is valid, which is why the minimum is just position plus count.
    RETURN_IF_FAILED(ReadCount(stream, kMinLocaleRun, count));
    c.localeRuns.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        LocaleRun run;
        Kw::StreamReader in(stream);
        std::uint32_t nameLength = 0;
        RETURN_IF_FAILED(in.Read(run.position));
        RETURN_IF_FAILED(in.Read(nameLength));
        std::vector<std::uint8_t> name;
        RETURN_IF_FAILED(in.ReadArray(name, nameLength));
        run.name.assign(name.begin(), name.end());
        c.localeRuns.push_back(std::move(run));
    }

    RETURN_IF_FAILED(ReadTextDrawRuns(stream, c.textDrawRuns));
    // The default drawer sits between the two run lists on the stream. The gates follow stream
    // order, not version order, so this version 15 field comes ahead of the version 6 runs and the
    // version 2 switches.
    if (version >= kWithDefaultTextDraw)
        RETURN_IF_FAILED(LoadObject(stream, IID_IZNTTextDraw, c.defaultTextDraw.PutVoid()));
    c.secondaryTextDrawRuns.clear();
    if (version >= kWithSecondaryTextDraws)
        RETURN_IF_FAILED(ReadTextDrawRuns(stream, c.secondaryTextDrawRuns));

    RETURN_IF_FAILED(Read(stream, c.blockProgression));
    if (version >= kWithSwitches) {
        RETURN_IF_FAILED(ReadFlag(stream, c.fontFallback));
        RETURN_IF_FAILED(ReadFlag(stream, c.rendererOption));
    }
    if (version >= kWithParagraphBreaksAsSpaces)
        RETURN_IF_FAILED(ReadFlag(stream, c.paragraphBreaksAsSpaces));
    if (version >= kWithRenderFlagA)
        RETURN_IF_FAILED(ReadFlag(stream, c.renderFlagA));
    if (version >= kWithRenderFlagB)
        RETURN_IF_FAILED(ReadFlag(stream, c.renderFlagB));

    // One reader can serve the rest of the payload, because from here on there are only scalars
    // and arrays and no object that reads the stream by itself.
    Kw::StreamReader in(stream);
    c.errorDecorationRuns.clear();
    if (version >= kWithErrorDecorations) {
        RETURN_IF_FAILED(in.Read(count));
        RETURN_IF_FAILED(in.CheckCount(count, kErrorDecorationRun));
        for (std::uint32_t i = 0; i < count; ++i) {
            ErrorDecorationRun run;
            RETURN_IF_FAILED(in.Read(run.position));
            RETURN_IF_FAILED(in.Read(run.on));
            c.errorDecorationRuns.push_back(run);
        }
    }
    c.linkRuns.clear();
    if (version >= kWithLinks) {
        RETURN_IF_FAILED(in.Read(c.linksEnabled));
        RETURN_IF_FAILED(in.Read(count));
        RETURN_IF_FAILED(in.CheckCount(count, kMinLinkRun));
        for (std::uint32_t i = 0; i < count; ++i) {
            LinkRun run;
            RETURN_IF_FAILED(in.Read(run.position));
            RETURN_IF_FAILED(in.Read(run.isLink));
            RETURN_IF_FAILED(in.Read(run.kind));
            if (run.isLink) {
                std::uint32_t units = 0;
                RETURN_IF_FAILED(in.Read(units));
                // The unit count includes the terminator, so 1 means an empty target, and in that
                // case no units follow. A count of 0 is accepted the same way.
                if (units > 1) {
                    std::vector<std::uint16_t> target;
                    RETURN_IF_FAILED(in.ReadArray(target, units));
                    // The last unit is taken as the terminator and dropped, and an earlier zero
                    // cuts the target short. The units a, b, 0 give "ab"; a, 0, b, 0 give "a".
                    const auto end = std::find(target.begin(), target.end() - 1, std::uint16_t{0});
                    run.target.assign(target.begin(), end);
                }
            }
            c.linkRuns.push_back(std::move(run));
        }
    }
    c.listLevelRuns.clear();
    c.listMarkerRuns.clear();
    // Both list parts arrived with the same version, so one gate covers them, but each has its own
    // count.
    if (version >= kWithLists) {
        RETURN_IF_FAILED(in.Read(count));
        RETURN_IF_FAILED(in.CheckCount(count, kListLevelRun));
        for (std::uint32_t i = 0; i < count; ++i) {
            ListLevelRun run;
            RETURN_IF_FAILED(in.Read(run.position));
            RETURN_IF_FAILED(in.Read(run.level));
            RETURN_IF_FAILED(in.Read(run.value2));
            RETURN_IF_FAILED(in.Read(run.value3));
            RETURN_IF_FAILED(in.Read(run.value4));
            c.listLevelRuns.push_back(run);
        }
        RETURN_IF_FAILED(in.Read(count));
        RETURN_IF_FAILED(in.CheckCount(count, kListMarkerRun));
        for (std::uint32_t i = 0; i < count; ++i) {
            ListMarkerRun run;
            RETURN_IF_FAILED(in.Read(run.position));
            RETURN_IF_FAILED(in.Read(run.isMarker));
            RETURN_IF_FAILED(in.Read(run.offset));
            c.listMarkerRuns.push_back(run);
        }
    }
    return S_OK;
}

} // namespace

// Writes strictly front to back without seeking: the payload length goes into the closing record,
// so nothing earlier has to be patched. The output always has the current version, whatever
// version the content was loaded from. On failure the bytes already written stay in the stream.
HRESULT SaveFormattedText(const FormattedTextContent& c, IStream* stream, BOOL clearDirty, FormattedTextMode mode)
{
    if (!stream)
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        // Checked before the first write, so an oversized text leaves the stream untouched.
        if (c.sourceText.size() > 0x7FFFFFFF)
            return E_INVALIDARG;
        Kw::StreamWriter out(stream);
        RETURN_IF_FAILED(out.Write(kHeaderSize));
        RETURN_IF_FAILED(WriteMarker(out, kOpenRecord));
        RETURN_IF_FAILED(out.Write(kHeaderSize));
        ULONGLONG start = 0;
        // Taken after the 24 bytes of header (8 + 8 + 8), so those are not part of the measured
        // payload. Because only the difference from this position is used, the content may begin
        // anywhere in a larger stream.
        RETURN_IF_FAILED(KwStreamCurPos(stream, &start));

        // The loader reads the version back as a 16-bit signed value, so the type of kVersion must
        // stay two bytes wide.
        RETURN_IF_FAILED(out.Write(FormattedTextContent::kVersion));
        RETURN_IF_FAILED(out.Write(static_cast<std::uint32_t>(c.sourceText.size())));
        for (const char16_t unit : c.sourceText)
            RETURN_IF_FAILED(out.Write(static_cast<std::uint16_t>(unit)));
        RETURN_IF_FAILED(out.Write(c.layoutOptions & kStoredLayoutOptions));
        RETURN_IF_FAILED(out.Write(c.charFlagsCustomized));
        if (c.charFlagsCustomized) {
            RETURN_IF_FAILED(WriteCount(out, c.charFlags));
            for (const std::uint32_t flags : c.charFlags)
                RETURN_IF_FAILED(out.Write(flags));
        }

        RETURN_IF_FAILED(WriteCount(out, c.fontRuns));
        for (const auto& run : c.fontRuns) {
            // Fonts are left out entirely, so runs with a null font are acceptable in this mode.
            if (mode == FormattedTextMode::Recording) {
                RETURN_IF_FAILED(out.Write(run.position));
                continue;
            }
            // The format has no way to express a missing font: ReadFont expects a font record
            // right after the position. The count is already on the stream by now, so this failure
            // leaves a truncated payload.
            if (!run.font)
                return E_FAIL;
            RETURN_IF_FAILED(out.Write(run.position));
            RETURN_IF_FAILED(WriteFont(out, run.font.Get(), clearDirty));
            RETURN_IF_FAILED(out.Write(std::uint32_t{run.requested ? 1u : 0u}));
            if (run.requested)
                RETURN_IF_FAILED(WriteFont(out, run.requested.Get(), clearDirty));
        }

        RETURN_IF_FAILED(WriteCount(out, c.paragraphFormatRuns));
        for (const auto& run : c.paragraphFormatRuns) {
            if (!run.format)
                return E_FAIL;
            RETURN_IF_FAILED(out.Write(run.position));
            RETURN_IF_FAILED(WriteMarker(out, kParagraphFormatRecord));
            RETURN_IF_FAILED(run.format->Save(stream, clearDirty));
        }

        RETURN_IF_FAILED(WriteCount(out, c.localeRuns));
        for (const auto& run : c.localeRuns) {
            RETURN_IF_FAILED(out.Write(run.position));
            RETURN_IF_FAILED(out.Write(static_cast<std::uint32_t>(run.name.size())));
            RETURN_IF_FAILED(out.WriteBytes(run.name.data(), run.name.size()));
        }

        RETURN_IF_FAILED(WriteTextDrawRuns(out, c.textDrawRuns, clearDirty));
        // Must stay between the two run lists, where ReadPayload looks for it.
        RETURN_IF_FAILED(WriteTextDraw(stream, c.defaultTextDraw.Get(), clearDirty));
        RETURN_IF_FAILED(WriteTextDrawRuns(out, c.secondaryTextDrawRuns, clearDirty));

        RETURN_IF_FAILED(out.Write(c.blockProgression));
        RETURN_IF_FAILED(out.Write(c.fontFallback));
        RETURN_IF_FAILED(out.Write(c.rendererOption));
        RETURN_IF_FAILED(out.Write(c.paragraphBreaksAsSpaces));
        RETURN_IF_FAILED(out.Write(c.renderFlagA));
        RETURN_IF_FAILED(out.Write(c.renderFlagB));

        RETURN_IF_FAILED(WriteCount(out, c.errorDecorationRuns));
        for (const auto& run : c.errorDecorationRuns) {
            RETURN_IF_FAILED(out.Write(run.position));
            RETURN_IF_FAILED(out.Write(run.on));
        }
        RETURN_IF_FAILED(out.Write(c.linksEnabled));
        RETURN_IF_FAILED(WriteCount(out, c.linkRuns));
        for (const auto& run : c.linkRuns) {
            RETURN_IF_FAILED(out.Write(run.position));
            RETURN_IF_FAILED(out.Write(run.isLink));
            RETURN_IF_FAILED(out.Write(run.kind));
            if (!run.isLink)
                continue;
            // The count covers the terminator: "ab" is stored as 3, then a, b and 0.
            RETURN_IF_FAILED(out.Write(static_cast<std::uint32_t>(run.target.size() + 1)));
            // An empty target writes the count 1 and nothing else. The reader skips the units for
            // that count, so writing a terminator here would make it read as the start of the next
            // run.
            if (run.target.empty())
                continue;
            for (const char16_t unit : run.target)
                RETURN_IF_FAILED(out.Write(static_cast<std::uint16_t>(unit)));
            RETURN_IF_FAILED(out.Write(std::uint16_t{0}));
        }
        RETURN_IF_FAILED(WriteCount(out, c.listLevelRuns));
        for (const auto& run : c.listLevelRuns) {
            RETURN_IF_FAILED(out.Write(run.position));
            RETURN_IF_FAILED(out.Write(run.level));
            RETURN_IF_FAILED(out.Write(run.value2));
            RETURN_IF_FAILED(out.Write(run.value3));
            RETURN_IF_FAILED(out.Write(run.value4));
        }
        RETURN_IF_FAILED(WriteCount(out, c.listMarkerRuns));
        for (const auto& run : c.listMarkerRuns) {
            RETURN_IF_FAILED(out.Write(run.position));
            RETURN_IF_FAILED(out.Write(run.isMarker));
            RETURN_IF_FAILED(out.Write(run.offset));
        }

        ULONGLONG end = 0;
        // Read before the closing marker, so the length runs from the version field to the last
        // list marker run. With start at 24 and end at 1024, 1000 is stored.
        RETURN_IF_FAILED(KwStreamCurPos(stream, &end));
        RETURN_IF_FAILED(WriteMarker(out, kCloseRecord));
        RETURN_IF_FAILED(out.Write(static_cast<std::uint64_t>(end - start)));
        return out.Write(kHeaderSize);
    });
}

// Reads the same layout in the same order and, on success, leaves the stream just past the closing
// record. The content is replaced as a whole or not at all.
HRESULT LoadFormattedText(IStream* stream, FormattedTextContent& content, FormattedTextMode mode)
{
    if (!stream)
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        std::uint64_t size = 0;
        RETURN_IF_FAILED(Read(stream, size));
        if (size < kHeaderSize)
            return ZNT_E_INVALID_STREAM_DATA;
        RETURN_IF_FAILED(ReadMarker(stream, kOpenRecord));
        RETURN_IF_FAILED(Read(stream, size));
        if (size < kHeaderSize)
            return ZNT_E_INVALID_STREAM_DATA;
        ULONGLONG start = 0;
        RETURN_IF_FAILED(KwStreamCurPos(stream, &start));
        std::int16_t version = 0;
        RETURN_IF_FAILED(Read(stream, version));
        // Newer versions have to be refused, because unknown parts have no length by which they
        // could be skipped. Zero and negative values fail the same test.
        if (version < 1 || version > FormattedTextContent::kVersion)
            return ZNT_E_UNSUPPORTED_VERSION;

        // Into a copy: older streams keep the current switches, and a failure keeps all.
        FormattedTextContent read = content;
        read.streamVersion = version;
        RETURN_IF_FAILED(ReadPayload(stream, version, mode, read));

        ULONGLONG end = 0;
        RETURN_IF_FAILED(KwStreamCurPos(stream, &end));
        // If the payload was misread, the position is most likely wrong and this marker check
        // fails before the length is even compared.
        RETURN_IF_FAILED(ReadMarker(stream, kCloseRecord));
        std::uint64_t payload = 0;
        RETURN_IF_FAILED(Read(stream, payload));
        RETURN_IF_FAILED(Read(stream, size));
        // The stored length must equal the bytes actually consumed, which catches a font, format
        // or drawer that read more or less than it had saved.
        if (size < kHeaderSize || payload != end - start)
            return ZNT_E_INVALID_STREAM_DATA;
        // The last step that can reject the stream, placed ahead of the move so that inconsistent
        // runs never reach the caller.
        RETURN_IF_FAILED(CheckConsistency(read));
        content = std::move(read);
        return S_OK;
    });
}
