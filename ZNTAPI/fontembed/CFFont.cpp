/*
 * Builds whole CFF programs in memory from the glyphs a collector has recorded and hands them to a
 * writer, in two forms: name-keyed, where the charset gives each glyph a string id, and CID-keyed,
 * where it gives the source glyph id. Both build the parts that hold no offsets first, then
 * rebuild the Top DICT in rounds until the offsets inside it agree with the layout that its own
 * length produces. The INDEX members, charset and private DICT are working state that each build
 * fills anew. Strings must be added before the string INDEX is built, and charset and charstrings
 * must follow the same glyph order.
 */
#include "CFFont.h"

#include "T2CharString.h"

#include <KwCore/Status.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <unordered_map>

namespace ZntEmbed {
namespace {

using namespace CFFOperator;

// Format 0 spends two bytes on each glyph, format 1 three bytes on each run of consecutive ids.
constexpr std::uint8_t kCharsetFormat0 = 0;
constexpr std::uint8_t kCharsetFormat1 = 1;
// A charset range covers its first glyph and up to 255 more.
constexpr std::uint32_t kMostInRange = 256;
// Offsets in a DICT depend on the DICT's own length; a few rounds settle them.
constexpr int kLayoutRounds = 8;
// Glyph 0 counts towards this limit, which is also the most a 16-bit INDEX count can hold.
constexpr std::size_t kMostGlyphs = 0xFFFF;

// Widens char by char, which is right for ASCII alone; the callers pass names generated here.
std::u16string Ascii(std::string_view text)
{
    return {text.begin(), text.end()};
}

// The low bytes of the units, as CFF stores its strings.
std::string LowBytes(const char16_t* text, std::size_t count)
{
    // One byte for each unit, whatever its value: U+00E9 becomes E9 and U+0141 becomes 41. A count
    // of 0 reads nothing, so a missing name can be passed as an empty view.
    std::string bytes(count, '\0');
    std::transform(text, text + count, bytes.begin(), [](char16_t c) { return char(c & 0xFF); });
    return bytes;
}

// "uni" and four upper-case digits a unit; empty for surrogates, which have no such name.
std::u16string UnicodeName(std::u16string_view chars)
{
    if (chars.empty())
        return {};
    // The characters "fi" give "uni00660069". One surrogate anywhere rejects the whole name, and
    // the caller then falls back to another.
    std::string name = "uni";
    for (const char16_t c : chars) {
        if (c >= 0xD800 && c <= 0xDFFF)
            return {};
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04X", unsigned(c));
        name += digits;
    }
    return Ascii(name);
}

} // namespace

// Reduces the records to one entry a glyph id, in the order the ids first appear. That order
// becomes the glyph order of the program.
std::vector<CFFont::Glyph> CFFont::DistinctGlyphs(const CFontInfoCollector& collector)
{
    std::vector<Glyph> glyphs;
    // Maps a glyph id to its position in the vector; positions stay valid when the vector grows,
    // unlike pointers to its elements.
    std::unordered_map<std::uint32_t, std::size_t> at;
    for (const CGMap& record : collector.Records()) {
        // Glyph 0 is left out because BuildCharStrings puts it in front itself.
        if (record.gid == 0)
            continue;
        const auto [found, added] = at.try_emplace(record.gid, glyphs.size());
        if (added) {
            glyphs.push_back({record.gid, record.chars});
            continue;
        }
        Glyph& glyph = glyphs[found->second];
        // A single character makes a better name than none or several, so it replaces those: "fi"
        // followed by U+FB01 ends as U+FB01. Once a glyph has a single character, later records
        // leave it alone.
        if (glyph.chars.size() != 1 && record.chars.size() == 1)
            glyph.chars = record.chars;
    }
    return glyphs;
}

// With both widths 0, a charstring that states its width states it in full, as nothing is added to
// it. The result is four bytes: 139 20 139 21.
std::vector<std::uint8_t> CFFont::ZeroWidthsPrivateDict()
{
    std::vector<std::uint8_t> dict;
    AppendDictInteger(dict, 0);
    AppendDictOperator(dict, kDefaultWidthX);
    AppendDictInteger(dict, 0);
    AppendDictOperator(dict, kNominalWidthX);
    return dict;
}

// Resets the list, the id counter and the INDEX together, since an id is valid only while all
// three describe the same build.
HRESULT CFFont::StartStrings(std::uint8_t offSize)
{
    m_Strings.Clear();
    m_StringCount = 0;
    if (!m_Strings.Initialize())
        return E_OUTOFMEMORY;
    return m_StringIndex.Start(offSize);
}

// Hands out ids from 391 upwards, in the order of the calls. Equal texts are not merged: each call
// takes a new id.
HRESULT CFFont::AddString(std::u16string_view text, std::uint16_t* sid)
{
    // The last id that fits is 65535, which leaves room for 65145 strings.
    if (kFirstCustomSID + m_StringCount > std::numeric_limits<std::uint16_t>::max())
        return E_FAIL;
    // The counter moves only after the append succeeds, so a failure uses up no id.
    if (!m_Strings.Append(text.data(), text.size()))
        return E_OUTOFMEMORY;
    *sid = static_cast<std::uint16_t>(kFirstCustomSID + m_StringCount++);
    return S_OK;
}

HRESULT CFFont::BuildStringIndex()
{
    // The walk starts at the first string, so that item n, counted from 0, is the string with id
    // 391 + n. The INDEX is not restarted here: a second call without StartStrings would add the
    // strings again.
    for (const auto* node = m_Strings.First(); node; node = Kestrum::FontEmbedList::Next(node)) {
        const auto& text = Kestrum::FontEmbedList::Text(node);
        RETURN_IF_FAILED(m_StringIndex.AddItem(LowBytes(text.Data(), text.Length())));
    }
    return S_OK;
}

HRESULT CFFont::BuildNameIndex()
{
    const char16_t* name = m_Collector.GetPostscriptName();
    // A missing name still yields one item, an empty one, so the name INDEX keeps its single
    // entry.
    const std::u16string_view text = name ? std::u16string_view(name) : std::u16string_view();
    RETURN_IF_FAILED(m_NameIndex.Start(1));
    return m_NameIndex.AddItem(LowBytes(text.data(), text.size()));
}

HRESULT CFFont::BuildCharStrings(std::span<const Glyph> glyphs)
{
    if (glyphs.size() + 1 > kMostGlyphs)
        return E_FAIL;
    // Glyph 0 goes first, which makes charstring i + 1 that of glyphs[i]; the charsets rely on
    // this shift.
    std::vector<std::uint32_t> ids{0};
    for (const Glyph& glyph : glyphs)
        ids.push_back(glyph.gid);
    // Two bytes is only the starting width; the INDEX widens its offsets as the data grow.
    RETURN_IF_FAILED(m_CharStringsIndex.Start(2));
    // The qualifier is needed because this member hides the free function of the same name.
    return ZntEmbed::BuildCharStrings(m_Collector.GetMappedFont(), ids, m_CharStringsIndex);
}

// Writes the ids of glyph 1 onwards. A CFF charset has no entry for glyph 0, so nothing is written
// for it.
HRESULT CFFont::BuildNamedCharset(std::span<const Glyph> glyphs, GlyphNaming naming)
{
    m_Charset.clear();
    if (naming == GlyphNaming::Unicode) {
        m_Charset.push_back(kCharsetFormat1);
        std::uint16_t first = 0;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            char name[16];
            // Only the first unit goes into the name, so it takes 7 characters; a glyph without
            // characters becomes "uni0000".
            std::snprintf(name, sizeof name, "uni%04x", unsigned(glyphs[i].chars.empty() ? 0 : glyphs[i].chars[0]));
            std::uint16_t sid = 0;
            RETURN_IF_FAILED(AddString(Ascii(name), &sid));
            if (i == 0)
                first = sid;
        }
        // The names were added in glyph order: consecutive ids, cut into ranges of 256.
        for (std::size_t done = 0; done < glyphs.size(); done += kMostInRange) {
            // 600 glyphs give ranges of 256, 256 and 88, stored as 255, 255 and 87 because the
            // first glyph is not counted. This holds only while no other string is added between
            // the names.
            const std::size_t count = std::min<std::size_t>(kMostInRange, glyphs.size() - done);
            const auto sid = static_cast<std::uint16_t>(first + done);
            m_Charset.insert(m_Charset.end(), {std::uint8_t(sid >> 8), std::uint8_t(sid), std::uint8_t(count - 1)});
        }
        return S_OK;
    }
    m_Charset.push_back(kCharsetFormat0);
    // Each standard id and each generated name may serve one glyph; these sets record which are
    // taken.
    std::set<std::uint16_t> usedSIDs;
    std::set<std::u16string> usedNames;
    for (const Glyph& glyph : glyphs) {
        std::uint16_t sid = glyph.chars.empty() ? 0 : CharsetSID(glyph.chars[0]);
        // The insertion comes last so that a glyph with several characters does not claim an id it
        // won't use. Of three glyphs for 'A', the first gets id 34, the second "uni0041" and the
        // third "gid" with its number.
        const bool standardFits = sid != 0 && glyph.chars.size() == 1 && usedSIDs.insert(sid).second;
        if (!standardFits) {
            std::u16string name = UnicodeName(glyph.chars);
            if (name.empty() || !usedNames.insert(name).second) {
                // Glyph ids are distinct here, so this name cannot collide with that of another
                // glyph.
                name = Ascii("gid" + std::to_string(glyph.gid));
                usedNames.insert(name);
            }
            RETURN_IF_FAILED(AddString(name, &sid));
        }
        m_Charset.push_back(std::uint8_t(sid >> 8));
        m_Charset.push_back(std::uint8_t(sid));
    }
    return S_OK;
}

void CFFont::ScaledFontBox(double box[4]) const
{
    const MappedFont& font = m_Collector.GetMappedFont();
    const ZNTFontMetrics& metrics = font.GetFontMetric();
    // Brings font units to 1000 per em, matching the 0.001 font matrix: at 2048 units per em, 1434
    // becomes about 700.2.
    const double scale = 1000.0 / font.GetUnitsPerEm();
    box[0] = metrics.boxXMin * scale;
    box[1] = metrics.boxYMin * scale;
    box[2] = metrics.boxXMax * scale;
    box[3] = metrics.boxYMax * scale;
}

// Leaves the finished bytes in program and writes nothing out, so the caller decides what follows
// them. The program is filled only once the layout has settled.
HRESULT CFFont::BuildNameKeyedProgram(std::span<const Glyph> glyphs, GlyphNaming naming,
    std::span<const std::uint8_t> privateDict, std::vector<std::uint8_t>& program)
{
    return Kw::Guard([&]() -> HRESULT {
        RETURN_IF_FAILED(StartStrings(naming == GlyphNaming::Unicode ? 2 : 1));
        const char16_t* name = m_Collector.GetPostscriptName();
        std::uint16_t nameSID = 0;
        // The font name is the first string and so gets id 391. It is stored twice, here for the
        // Top DICT and in the name INDEX.
        RETURN_IF_FAILED(AddString(name ? std::u16string_view(name) : std::u16string_view(), &nameSID));
        RETURN_IF_FAILED(BuildNameIndex());
        RETURN_IF_FAILED(BuildNamedCharset(glyphs, naming));
        // The charset step above adds glyph names to the list, so the string INDEX can't be built
        // earlier.
        RETURN_IF_FAILED(BuildStringIndex());
        // Stays empty, but its two count bytes must be present, as readers expect this INDEX after
        // the strings.
        RETURN_IF_FAILED(m_GlobalSubrIndex.Start(1));
        RETURN_IF_FAILED(BuildCharStrings(glyphs));
        m_PrivateDict.assign(privateDict.begin(), privateDict.end());

        double box[4];
        ScaledFontBox(box);
        std::int32_t charsetOffset = 0, charStringsOffset = 0, privateOffset = 0;
        std::vector<std::uint8_t> topDict;
        // A number's length depends on its value, so writing an offset can move what it points to.
        // Say the first round, with zeros, measures 120, 500 and 9000: these take 7 bytes instead
        // of 3, so the second round measures 124, 504 and 9004. The third writes those at the same
        // length and finds them confirmed.
        for (int round = 0;; ++round) {
            if (round == kLayoutRounds)
                return E_FAIL;
            topDict.clear();
            AppendDictInteger(topDict, nameSID);
            AppendDictOperator(topDict, kBaseFontName);
            for (const double value : box)
                AppendDictInteger(topDict, static_cast<std::int32_t>(std::trunc(value)));
            AppendDictOperator(topDict, kFontBBox);
            AppendDictReal(topDict, 0.001);
            AppendDictInteger(topDict, 0);
            AppendDictInteger(topDict, 0);
            AppendDictReal(topDict, 0.001);
            AppendDictInteger(topDict, 0);
            AppendDictInteger(topDict, 0);
            AppendDictOperator(topDict, kFontMatrix);
            AppendDictInteger(topDict, charsetOffset);
            AppendDictOperator(topDict, kCharset);
            AppendDictInteger(topDict, charStringsOffset);
            AppendDictOperator(topDict, kCharStrings);
            // Private takes two operands, the size first and then the offset.
            AppendDictInteger(topDict, static_cast<std::int32_t>(m_PrivateDict.size()));
            AppendDictInteger(topDict, privateOffset);
            AppendDictOperator(topDict, kPrivate);
            RETURN_IF_FAILED(m_TopDictIndex.Start(1));
            RETURN_IF_FAILED(m_TopDictIndex.AddItem(topDict));

            const std::size_t charset = sizeof kCFFHeader + m_NameIndex.Size() + m_TopDictIndex.Size()
                + m_StringIndex.Size() + m_GlobalSubrIndex.Size();
            const std::size_t charStrings = charset + m_Charset.size();
            const std::size_t privateAt = charStrings + m_CharStringsIndex.Size();
            // DICT integers are signed 32-bit, so the end of the program is checked before the
            // casts below narrow the offsets.
            if (privateAt + m_PrivateDict.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
                return E_FAIL;
            // Leaves only when the DICT just built already holds the measured offsets, so
            // m_TopDictIndex can be written as it stands.
            if (std::int32_t(charset) == charsetOffset && std::int32_t(charStrings) == charStringsOffset
                && std::int32_t(privateAt) == privateOffset)
                break;
            charsetOffset = std::int32_t(charset);
            charStringsOffset = std::int32_t(charStrings);
            privateOffset = std::int32_t(privateAt);
        }

        // The parts must be appended in the order in which their sizes were summed above, or the
        // offsets would point elsewhere.
        program.assign(std::begin(kCFFHeader), std::end(kCFFHeader));
        m_NameIndex.AppendTo(program);
        m_TopDictIndex.AppendTo(program);
        m_StringIndex.AppendTo(program);
        m_GlobalSubrIndex.AppendTo(program);
        program.insert(program.end(), m_Charset.begin(), m_Charset.end());
        m_CharStringsIndex.AppendTo(program);
        program.insert(program.end(), m_PrivateDict.begin(), m_PrivateDict.end());
        return S_OK;
    });
}

HRESULT CFFont::Output(const std::vector<std::uint8_t>& program, std::string_view trailer)
{
    // Tested after the program is built, so a missing writer shows up only at this point.
    if (!m_pWriter)
        return E_POINTER;
    RETURN_IF_FAILED(m_pWriter->WriteBytes(program.data(), program.size()));
    return m_pWriter->WriteText(trailer);
}

HRESULT CFFont::WriteFont()
{
    return Kw::Guard([&]() -> HRESULT {
        const std::vector<Glyph> glyphs = DistinctGlyphs(m_Collector);
        std::vector<std::uint8_t> program;
        // Standard naming prefers the predefined ids, which keeps the string INDEX short for
        // common characters.
        RETURN_IF_FAILED(BuildNameKeyedProgram(glyphs, GlyphNaming::Standard, ZeroWidthsPrivateDict(), program));
        return Output(program, "\r\n");
    });
}

HRESULT CFFont::WriteCIDFont()
{
    return Kw::Guard([&]() -> HRESULT {
        const std::vector<Glyph> glyphs = DistinctGlyphs(m_Collector);
        RETURN_IF_FAILED(StartStrings(1));
        std::uint16_t registry = 0, ordering = 0, nameSID = 0;
        // The order of these calls fixes the ids: 391, 392 and 393 for registry, ordering and font
        // name.
        RETURN_IF_FAILED(AddString(u"Adobe", &registry));
        RETURN_IF_FAILED(AddString(u"Identity-H", &ordering));
        const char16_t* name = m_Collector.GetPostscriptName();
        RETURN_IF_FAILED(AddString(name ? std::u16string_view(name) : std::u16string_view(), &nameSID));
        RETURN_IF_FAILED(BuildNameIndex());
        // Can come this early because a CID charset holds numbers and adds no strings.
        RETURN_IF_FAILED(BuildStringIndex());
        RETURN_IF_FAILED(m_GlobalSubrIndex.Start(1));

        // Glyph i + 1 has the CID of the i-th glyph's source id.
        std::uint32_t highestCID = 0;
        m_Charset.assign({kCharsetFormat1});
        for (const Glyph& glyph : glyphs) {
            // A CID takes two bytes in the charset, so a larger glyph id can't be expressed.
            if (glyph.gid > std::numeric_limits<std::uint16_t>::max())
                return E_FAIL;
            // Each glyph is a range of its own with no followers, so the ids need neither order
            // nor neighbours: 300 is written as 1, 44, 0.
            m_Charset.insert(m_Charset.end(), {std::uint8_t(glyph.gid >> 8), std::uint8_t(glyph.gid), 0});
            highestCID = std::max(highestCID, glyph.gid);
        }
        RETURN_IF_FAILED(BuildCharStrings(glyphs));
        // One past the last glyph index, glyph 0 included. BuildCharStrings has already refused
        // more than 65534 glyphs, so the cast loses nothing.
        m_FDSelectSentinel = static_cast<std::uint16_t>(glyphs.size() + 1);
        // Eight bytes with a single range, whose end is the sentinel. The size is fixed, so this
        // part needs no rebuilding in the rounds.
        const std::uint8_t fdSelect[] = {m_FDSelectFormat, std::uint8_t(m_FDSelectRanges >> 8),
            std::uint8_t(m_FDSelectRanges), std::uint8_t(m_FDSelectFirst >> 8), std::uint8_t(m_FDSelectFirst),
            m_FDSelectFd, std::uint8_t(m_FDSelectSentinel >> 8), std::uint8_t(m_FDSelectSentinel)};
        m_PrivateDict = ZeroWidthsPrivateDict();

        double box[4];
        ScaledFontBox(box);
        std::int32_t charsetOffset = 0, fdSelectOffset = 0, charStringsOffset = 0, fdArrayOffset = 0, privateOffset = 0;
        // Same rounds as in the name-keyed form, now with five offsets, one of which sits outside
        // the Top DICT.
        for (int round = 0;; ++round) {
            if (round == kLayoutRounds)
                return E_FAIL;
            std::vector<std::uint8_t> topDict;
            AppendDictInteger(topDict, registry);
            AppendDictInteger(topDict, ordering);
            AppendDictInteger(topDict, 0);
            AppendDictOperator(topDict, kROS);
            AppendDictInteger(topDict, nameSID);
            AppendDictOperator(topDict, kBaseFontName);
            for (const double value : box)
                AppendDictReal(topDict, value);
            AppendDictOperator(topDict, kFontBBox);
            AppendDictInteger(topDict, 1);
            AppendDictOperator(topDict, kCIDFontVersion);
            // CIDs count from 0, so the count is the highest plus 1; without glyphs it is 1.
            AppendDictInteger(topDict, static_cast<std::int32_t>(highestCID + 1));
            AppendDictOperator(topDict, kCIDCount);
            AppendDictInteger(topDict, charsetOffset);
            AppendDictOperator(topDict, kCharset);
            AppendDictInteger(topDict, fdSelectOffset);
            AppendDictOperator(topDict, kFDSelect);
            AppendDictInteger(topDict, charStringsOffset);
            AppendDictOperator(topDict, kCharStrings);
            AppendDictInteger(topDict, fdArrayOffset);
            AppendDictOperator(topDict, kFDArray);
            RETURN_IF_FAILED(m_TopDictIndex.Start(1));
            RETURN_IF_FAILED(m_TopDictIndex.AddItem(topDict));

            // The private DICT is reached through this font DICT. Its length changes with the
            // offset it holds, so it is rebuilt each round along with the Top DICT.
            std::vector<std::uint8_t> fontDict;
            AppendDictInteger(fontDict, static_cast<std::int32_t>(m_PrivateDict.size()));
            AppendDictInteger(fontDict, privateOffset);
            AppendDictOperator(fontDict, kPrivate);
            RETURN_IF_FAILED(m_FDArrayIndex.Start(1));
            RETURN_IF_FAILED(m_FDArrayIndex.AddItem(fontDict));

            const std::size_t charset = sizeof kCFFHeader + m_NameIndex.Size() + m_TopDictIndex.Size()
                + m_StringIndex.Size() + m_GlobalSubrIndex.Size();
            const std::size_t fdSelectAt = charset + m_Charset.size();
            const std::size_t charStrings = fdSelectAt + sizeof fdSelect;
            const std::size_t fdArray = charStrings + m_CharStringsIndex.Size();
            const std::size_t privateAt = fdArray + m_FDArrayIndex.Size();
            if (privateAt + m_PrivateDict.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
                return E_FAIL;
            if (std::int32_t(charset) == charsetOffset && std::int32_t(fdSelectAt) == fdSelectOffset
                && std::int32_t(charStrings) == charStringsOffset && std::int32_t(fdArray) == fdArrayOffset
                && std::int32_t(privateAt) == privateOffset)
                break;
            charsetOffset = std::int32_t(charset);
            fdSelectOffset = std::int32_t(fdSelectAt);
            charStringsOffset = std::int32_t(charStrings);
            fdArrayOffset = std::int32_t(fdArray);
            privateOffset = std::int32_t(privateAt);
        }
        // Kept once the rounds agree, so an unsettled value is never stored.
        m_FDArrayOffset = static_cast<std::uint32_t>(fdArrayOffset);

        std::vector<std::uint8_t> program(std::begin(kCFFHeader), std::end(kCFFHeader));
        m_NameIndex.AppendTo(program);
        m_TopDictIndex.AppendTo(program);
        m_StringIndex.AppendTo(program);
        m_GlobalSubrIndex.AppendTo(program);
        program.insert(program.end(), m_Charset.begin(), m_Charset.end());
        program.insert(program.end(), std::begin(fdSelect), std::end(fdSelect));
        m_CharStringsIndex.AppendTo(program);
        m_FDArrayIndex.AppendTo(program);
        program.insert(program.end(), m_PrivateDict.begin(), m_PrivateDict.end());
        // The trailer is a single line feed here, while WriteFont ends with a carriage return and
        // line feed.
        return Output(program, "\n");
    });
}

} // namespace ZntEmbed
