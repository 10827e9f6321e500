/*
 * Turns a variable TrueType font into a static one that holds the outlines the font engine gives
 * for the mapped font. WriteInstanceFont lets the base class choose the glyphs and read their
 * source data, then PrepareInstanceTables enumerates the outlines, encodes them as simple glyphs
 * and rebuilds the tables that depend on them, and WriteInstanceTables writes the file without the
 * variation tables. m_InstanceGlyphs, m_InstanceLocations and the base's m_Locations all follow
 * m_GlyphSet by position, so one missing entry would assign data to the wrong glyph. A rebuilt
 * 'head', 'hhea' or 'maxp' left empty means that the source's table is copied.
 */
#include "TTFontInstance.h"

#include <KwCore/Status.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZntEmbed {
namespace {

constexpr std::uint32_t kTagFvar = MakeTag('f', 'v', 'a', 'r');
constexpr std::uint32_t kTagGvar = MakeTag('g', 'v', 'a', 'r');
constexpr std::uint32_t kTagHhea = MakeTag('h', 'h', 'e', 'a');
constexpr std::uint32_t kTagHmtx = MakeTag('h', 'm', 't', 'x');

// Simple-glyph point flags.
constexpr std::uint8_t kOnCurve = 0x01;
// The short bits mean a delta of one unsigned byte. The bit for "same or positive" then gives its
// sign; without the short bit it means a delta of 0 that takes no bytes at all.
constexpr std::uint8_t kXShort = 0x02;
constexpr std::uint8_t kYShort = 0x04;
constexpr std::uint8_t kXSameOrPositive = 0x10;
constexpr std::uint8_t kYSameOrPositive = 0x20;

constexpr std::size_t kGlyphHeaderSize = 10;
// These are byte offsets into 'hhea', 'head' and 'maxp', except for the last one, which is the
// size of a version 1.0 'maxp'.
constexpr std::size_t kHheaMetricCount = 34;
constexpr std::size_t kHheaAdvanceWidthMax = 10;
constexpr std::size_t kHeadLocaFormat = 50;
constexpr std::size_t kMaxpPoints = 6;
constexpr std::size_t kMaxpContours = 8;
constexpr std::size_t kMaxpVersion1Size = 32;
// The largest glyf size that short 'loca' offsets (halved, 16 bits) can address.
constexpr std::uint64_t kShortLocaLimit = 2 * 0xFFFFull;

// Takes 64 bits, so a 32-bit value reaches the comparison unchanged.
bool FitsInt16(std::int64_t v)
{
    return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
}

// The flag bits and the bytes of one coordinate delta.
std::uint8_t DeltaFlags(std::int32_t delta, std::uint8_t shortBit, std::uint8_t sameOrPositiveBit)
{
    // The cases here and in AppendDelta must stay the same, since a reader learns from the flags
    // how many bytes to take. For x, a delta of 5 gives 0x12 and the byte 5, -5 gives 0x02 and the
    // byte 5, 300 gives 0 and the two bytes 01 2C, and 0 gives 0x10 and no byte.
    if (delta == 0)
        return sameOrPositiveBit;
    if (delta >= -255 && delta <= 255)
        return std::uint8_t(shortBit | (delta > 0 ? sameOrPositiveBit : 0));
    return 0;
}

// Expects a delta that fits 16 bits; EncodeGlyph checks this before it calls.
void AppendDelta(std::vector<std::uint8_t>& out, std::int32_t delta)
{
    if (delta == 0)
        return;
    if (delta >= -255 && delta <= 255)
        out.push_back(std::uint8_t(std::abs(delta)));
    else
        AppendU16(out, std::uint16_t(std::int16_t(delta)));
}

} // namespace

// TTFont keeps a reference to m_EngineSource, so the base that holds it must be constructed before
// TTFont and destroyed after it.
TTFontInstance::TTFontInstance(const CFontInfoCollector& collector, Pixoria::BufferingDataWriter* writer)
    : EngineSourceHolder(collector.GetMappedFont())
    , TTFont(m_EngineSource, writer)
    , m_Collector(collector)
{ }

// The variation tables describe changes to outlines and metrics that are now fixed, and a
// signature would no longer match the changed bytes. 'GDEF' and 'GPOS' can carry or refer to
// variation data as well.
const std::vector<std::uint32_t>& TTFontInstance::DroppedTables()
{
    static const std::vector<std::uint32_t> tables{kTagFvar, kTagGvar, MakeTag('c', 'v', 'a', 'r'),
        MakeTag('a', 'v', 'a', 'r'), MakeTag('H', 'V', 'A', 'R'), MakeTag('V', 'V', 'A', 'R'),
        MakeTag('M', 'V', 'A', 'R'), kTagDsig, MakeTag('G', 'D', 'E', 'F'), MakeTag('G', 'P', 'O', 'S'),
        MakeTag('S', 'T', 'A', 'T'), MakeTag('g', 'a', 's', 'p'), MakeTag('m', 'e', 't', 'a')};
    return tables;
}

// Tests only that both tables are there; the sizes are not used and no axis is read. A font with
// axes but without 'gvar' is refused too.
HRESULT TTFontInstance::ReadVariationAxes(const MappedFont& font)
{
    const EngineSfntSource source(font);
    std::uint32_t size = 0;
    if (FAILED(source.GetSize(kTagFvar, &size)) || FAILED(source.GetSize(kTagGvar, &size)))
        return ZNT_E_FONT_DATA_UNAVAILABLE;
    return S_OK;
}

// Clears what an earlier run left in the base class, so the method can be called more than once.
HRESULT TTFontInstance::WriteInstanceFont()
{
    RETURN_IF_FAILED(ReadVariationAxes());
    m_Loca.clear();
    m_Glyf.clear();
    m_Locations.clear();
    m_GlyphSet.clear();
    // The engine's outlines come decomposed: components need not join the set.
    RETURN_IF_FAILED(CollectGlyphs(m_Collector.GlyphIds(), true));
    // The 'loca' made here is not written. The call is needed for the source locations, the glyph
    // count and the offset format that later steps use.
    RETURN_IF_FAILED(BuildLocaTable());
    // The source glyphs are read for their instructions; the outlines come from the engine.
    RETURN_IF_FAILED(ReadGlyphData());
    RETURN_IF_FAILED(PrepareInstanceTables());
    return WriteInstanceTables();
}

// WriteInstanceTables sets the byte count to 0 before its first write, so at the end it must equal
// the size of the buffer. A difference means that some bytes did not arrive as they were handed
// over.
HRESULT TTFontInstance::WriteInstanceSfnt(std::vector<std::uint8_t>& sfnt)
{
    RETURN_IF_FAILED(WriteToMemory([this] { return WriteInstanceFont(); }, sfnt));
    return sfnt.size() == m_BytesWritten ? S_OK : E_FAIL;
}

// Called by the engine with this object as context. It copies the outline into a record of its own
// and can report failure in two ways: by the flag, or by adding no record. CollectInstanceGlyphs
// checks for both, which is why a missing or bitmap image can return without setting the flag.
bool TTFontInstance::OnInstanceGlyph(
    const MappedFont*, const GlyphImage* image, const ZntFont::Matrix&, unsigned, FontEngineUnlock*, void* context)
{
    auto& self = *static_cast<TTFontInstance*>(context);
    if (!image || image->isBitmap || !image->freetypeGlyph)
        return false;
    const GlyphGeometry& outline = image->outline;
    if (outline.pointCount < 0 || outline.contourCount < 0 || (outline.pointCount > 0 && outline.contourCount == 0)) {
        self.m_EnumerationFailed = true;
        return false;
    }
    try {
        InstanceGlyph glyph;
        glyph.advanceWidth = image->metrics.advanceWidth;
        const auto points = static_cast<std::size_t>(outline.pointCount);
        glyph.x.reserve(points);
        glyph.y.reserve(points);
        // Points are rounded where they are, so that the deltas between them add up
        // to the rounded position of each point.
        for (std::size_t i = 0; i < points; ++i) {
            // Coordinates come in 1/64 units, and halves are rounded up: 96 gives 1.5 and becomes
            // 2, -96 gives -1.5 and becomes -1.
            glyph.x.push_back(static_cast<std::int32_t>(std::floor(outline.points[2 * i] / 64.0 + 0.5)));
            glyph.y.push_back(static_cast<std::int32_t>(std::floor(outline.points[2 * i + 1] / 64.0 + 0.5)));
            glyph.onCurve.push_back(outline.tags[i] & kOnCurve);
        }
        // Starting at -1 lets the first contour end at point 0. Each end must lie above the one
        // before and name an existing point, so a contour has at least one point.
        std::int32_t previousEnd = -1;
        for (std::int16_t c = 0; c < outline.contourCount; ++c) {
            const std::int32_t end = outline.contourEnds[c];
            if (end <= previousEnd || end >= outline.pointCount) {
                self.m_EnumerationFailed = true;
                return false;
            }
            glyph.contourEnds.push_back(static_cast<std::uint16_t>(end));
            previousEnd = end;
        }
        if (points) {
            // The box covers all points, control points included. Once its corners fit 16 bits, so
            // does every coordinate of the glyph.
            const auto [xMin, xMax] = std::minmax_element(glyph.x.begin(), glyph.x.end());
            const auto [yMin, yMax] = std::minmax_element(glyph.y.begin(), glyph.y.end());
            if (!FitsInt16(*xMin) || !FitsInt16(*xMax) || !FitsInt16(*yMin) || !FitsInt16(*yMax)) {
                self.m_EnumerationFailed = true;
                return false;
            }
            glyph.xMin = std::int16_t(*xMin);
            glyph.xMax = std::int16_t(*xMax);
            glyph.yMin = std::int16_t(*yMin);
            glyph.yMax = std::int16_t(*yMax);
        }
        self.m_InstanceGlyphs.push_back(std::move(glyph));
        return true;
    } catch (...) {
        // Exceptions, such as a failed allocation, stop here so that they do not run through the
        // engine's code.
        self.m_EnumerationFailed = true;
        return false;
    }
}

// Asks for one glyph at a time, so that each record can be matched to its id at once. The records
// must have been emptied before, as PrepareInstanceTables does.
HRESULT TTFontInstance::CollectInstanceGlyphs()
{
    m_EnumerationFailed = false;
    for (const std::uint32_t glyph : m_GlyphSet) {
        const std::size_t before = m_InstanceGlyphs.size();
        RETURN_IF_FAILED(ZNTFontEngine::EnumGlyphs(&m_Collector.GetMappedFont(), &glyph, 1, ZntFont::Matrix::Identity(),
            ZNTFontEngine::kDesignOutline, 0, &OnInstanceGlyph, this));
        // Records follow the set by position: a glyph without one would shift every later glyph.
        if (m_EnumerationFailed || m_InstanceGlyphs.size() != before + 1)
            return E_FAIL;
    }
    return S_OK;
}

// Gives the hinting program of the source glyph, or nothing when it cannot be located. The span
// points into m_Glyf and is valid only as long as that stays unchanged. A composite source has a
// negative count and never matches.
std::span<const std::uint8_t> TTFontInstance::SourceInstructions(std::size_t index, std::size_t contourCount) const
{
    const std::span<const std::uint8_t> source(m_Glyf.data() + m_SourceStarts[index], m_Locations[index].length);
    // Only a simple source glyph of as many contours has its instruction length where ours has.
    if (source.size() < kGlyphHeaderSize || std::int16_t(ReadU16(source.data())) != std::int64_t(contourCount))
        return {};
    // The end points, 2 bytes each, follow the header. With 2 contours the length stands at 10 + 4
    // = 14 and the instructions start at 16.
    const std::size_t lengthAt = kGlyphHeaderSize + 2 * contourCount;
    if (source.size() < lengthAt + 2)
        return {};
    const std::size_t length = ReadU16(source.data() + lengthAt);
    if (source.size() - lengthAt - 2 < length)
        return {};
    return source.subspan(lengthAt + 2, length);
}

// Appends one glyph to m_InstanceGlyf and its place to m_InstanceLocations. It must be called for
// each index in ascending order, because the location is found by position later. A failure can
// leave half a glyph behind, so the caller has to give up the whole build.
HRESULT TTFontInstance::EncodeGlyph(std::size_t index)
{
    const InstanceGlyph& glyph = m_InstanceGlyphs[index];
    std::vector<std::uint8_t>& out = m_InstanceGlyf;
    const std::size_t start = out.size();
    if (start > std::numeric_limits<std::uint32_t>::max())
        return E_FAIL;
    // A glyph without points, such as a space, takes no bytes, but it still needs its location
    // entry.
    if (glyph.x.empty()) {
        m_InstanceLocations.push_back({static_cast<std::uint32_t>(start), 0});
        return S_OK;
    }
    const std::size_t contours = glyph.contourEnds.size();
    if (contours > std::size_t(std::numeric_limits<std::int16_t>::max()))
        return E_NOTIMPL;
    AppendU16(out, std::uint32_t(contours));
    AppendU16(out, std::uint16_t(glyph.xMin));
    AppendU16(out, std::uint16_t(glyph.yMin));
    AppendU16(out, std::uint16_t(glyph.xMax));
    AppendU16(out, std::uint16_t(glyph.yMax));
    for (const std::uint16_t end : glyph.contourEnds)
        AppendU16(out, end);
    const std::span<const std::uint8_t> instructions = SourceInstructions(index, contours);
    AppendU16(out, std::uint32_t(instructions.size()));
    out.insert(out.end(), instructions.begin(), instructions.end());

    const std::size_t points = glyph.x.size();
    // The deltas are kept because the format wants all flags first, then all x values, then all y
    // values. The first point counts from 0.
    std::vector<std::int32_t> dx(points), dy(points);
    for (std::size_t i = 0; i < points; ++i) {
        dx[i] = glyph.x[i] - (i ? glyph.x[i - 1] : 0);
        dy[i] = glyph.y[i] - (i ? glyph.y[i - 1] : 0);
        // Two positions that fit can still lie too far apart: from -30000 to 30000 is 60000.
        if (!FitsInt16(dx[i]) || !FitsInt16(dy[i]))
            return E_FAIL;
        out.push_back(std::uint8_t((glyph.onCurve[i] ? kOnCurve : 0) | DeltaFlags(dx[i], kXShort, kXSameOrPositive)
            | DeltaFlags(dy[i], kYShort, kYSameOrPositive)));
    }
    for (const std::int32_t delta : dx)
        AppendDelta(out, delta);
    for (const std::int32_t delta : dy)
        AppendDelta(out, delta);
    // Short offsets are stored halved, so each glyph must start at an even byte. A glyph of 27
    // bytes is recorded with 28.
    if ((out.size() - start) % 2)
        out.push_back(0);
    m_InstanceLocations.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(out.size() - start)});
    return S_OK;
}

// Unpacks the source metrics into one advance and one bearing per glyph, replaces those of the
// collected glyphs and packs them again. Glyphs outside the set keep their source values.
HRESULT TTFontInstance::BuildMetrics()
{
    std::vector<std::uint8_t> hhea;
    RETURN_IF_FAILED(m_Source.ReadTable(kTagHhea, hhea));
    if (hhea.size() < kHheaMetricCount + 2)
        return E_FAIL;
    const std::uint32_t longMetrics = ReadU16(hhea.data() + kHheaMetricCount);
    std::vector<std::uint8_t> hmtx;
    RETURN_IF_FAILED(m_Source.ReadTable(kTagHmtx, hmtx));
    const std::uint32_t glyphs = m_GlyphCount;
    // A count of 0 would make longMetrics - 1 wrap below, and a count above the glyphs would do so
    // for glyphs - longMetrics. Passing also means that the font has at least one glyph, so id 0
    // is a valid index.
    if (longMetrics == 0 || longMetrics > glyphs
        || hmtx.size() < 4 * std::size_t(longMetrics) + 2 * std::size_t(glyphs - longMetrics))
        return E_FAIL;

    std::vector<std::uint16_t> advances(glyphs);
    std::vector<std::int16_t> bearings(glyphs);
    for (std::uint32_t g = 0; g < glyphs; ++g) {
        const bool isLong = g < longMetrics;
        // Long metrics take 4 bytes, later glyphs only a 2-byte bearing. With 10 glyphs and 4 long
        // metrics, glyph 6 takes the advance at byte 12 and the bearing at 16 + 2 * 2 = 20.
        advances[g] = ReadU16(hmtx.data() + 4 * (isLong ? g : longMetrics - 1));
        bearings[g]
            = std::int16_t(ReadU16(hmtx.data() + (isLong ? 4 * g + 2 : 4 * longMetrics + 2 * (g - longMetrics))));
    }
    for (std::size_t k = 0; k < m_GlyphSet.size(); ++k) {
        const InstanceGlyph& glyph = m_InstanceGlyphs[k];
        if (glyph.advanceWidth < 0 || glyph.advanceWidth > std::numeric_limits<std::uint16_t>::max())
            return E_FAIL;
        advances[m_GlyphSet[k]] = std::uint16_t(glyph.advanceWidth);
        bearings[m_GlyphSet[k]] = glyph.xMin;
    }
    // Ids from the last long metric on share its advance: each collected id gets one of its own.
    const std::uint32_t newLongMetrics = std::max(longMetrics, m_GlyphSet.empty() ? 0 : m_GlyphSet.back() + 1);
    m_InstanceHmtx.clear();
    m_InstanceHmtx.reserve(4 * std::size_t(newLongMetrics) + 2 * std::size_t(glyphs - newLongMetrics));
    std::uint16_t widest = 0;
    for (std::uint32_t g = 0; g < glyphs; ++g) {
        if (g < newLongMetrics) {
            AppendU16(m_InstanceHmtx, advances[g]);
            // Looking at the long metrics is enough, as the glyphs after them repeat the last
            // advance.
            widest = std::max(widest, advances[g]);
        }
        AppendU16(m_InstanceHmtx, std::uint16_t(bearings[g]));
    }

    m_InstanceHhea.clear();
    // An unchanged 'hhea' is not kept, and the source's bytes are then copied.
    if (newLongMetrics != longMetrics || widest != ReadU16(hhea.data() + kHheaAdvanceWidthMax)) {
        PutU16(hhea.data() + kHheaMetricCount, newLongMetrics);
        PutU16(hhea.data() + kHheaAdvanceWidthMax, widest);
        m_InstanceHhea = std::move(hhea);
    }
    return S_OK;
}

// Needs all glyphs encoded, since the size of the new glyph data decides the offset format. Long
// offsets stay long; short ones become long above 131070 bytes.
HRESULT TTFontInstance::BuildInstanceLoca()
{
    const bool sourceShort = m_IndexToLocFormat == 0;
    const bool longOffsets = !sourceShort || m_InstanceGlyf.size() > kShortLocaLimit;
    if (m_InstanceGlyf.size() > std::numeric_limits<std::uint32_t>::max())
        return E_FAIL;
    m_InstanceLoca.clear();
    m_InstanceLoca.reserve((longOffsets ? 4 : 2) * (std::size_t(m_GlyphCount) + 1));
    std::uint32_t running = 0;
    std::size_t next = 0;
    // Runs one past the last glyph to write the closing offset. With 5 glyphs, the set {0, 3} and
    // lengths 20 and 8, the offsets are 0, 20, 20, 20, 28, 28, and the short format stores their
    // halves.
    for (std::uint32_t glyph = 0; glyph <= m_GlyphCount; ++glyph) {
        if (longOffsets)
            AppendU32(m_InstanceLoca, running);
        else
            AppendU16(m_InstanceLoca, running / 2);
        if (next < m_GlyphSet.size() && m_GlyphSet[next] == glyph)
            running += m_InstanceLocations[next++].length;
    }
    m_InstanceHead.clear();
    // The format field in 'head' has to agree with 'loca', so 'head' is replaced only when the
    // format changed.
    if (longOffsets && sourceShort) {
        RETURN_IF_FAILED(m_Source.ReadTable(kTagHead, m_InstanceHead));
        if (m_InstanceHead.size() < kHeadLocaFormat + 2)
            return E_FAIL;
        PutU16(m_InstanceHead.data() + kHeadLocaFormat, 1);
    }
    return S_OK;
}

// A composite source glyph is now a simple one with all its points, so it can exceed the source's
// limits for simple glyphs. The limits are only raised, never lowered.
HRESULT TTFontInstance::BuildMaxp()
{
    m_InstanceMaxp.clear();
    std::vector<std::uint8_t> maxp;
    RETURN_IF_FAILED(m_Source.ReadTable(kTagMaxp, maxp));
    // Version 0.5 (CFF fonts) has no point counts.
    if (maxp.size() < kMaxpVersion1Size || ReadU32(maxp.data()) != 0x00010000)
        return S_OK;
    std::size_t points = 0, contours = 0;
    for (const InstanceGlyph& glyph : m_InstanceGlyphs) {
        points = std::max(points, glyph.x.size());
        contours = std::max(contours, glyph.contourEnds.size());
    }
    const std::size_t sourcePoints = ReadU16(maxp.data() + kMaxpPoints);
    const std::size_t sourceContours = ReadU16(maxp.data() + kMaxpContours);
    if (points <= sourcePoints && contours <= sourceContours)
        return S_OK;
    PutU16(maxp.data() + kMaxpPoints, std::uint32_t(std::max(points, sourcePoints)));
    PutU16(maxp.data() + kMaxpContours, std::uint32_t(std::max(contours, sourceContours)));
    m_InstanceMaxp = std::move(maxp);
    return S_OK;
}

// The order matters: the outlines are collected first, encoding needs them and the source starts,
// and the metrics and offsets need the finished glyphs.
HRESULT TTFontInstance::PrepareInstanceTables()
{
    return Kw::Guard([&]() -> HRESULT {
        m_InstanceGlyphs.clear();
        m_InstanceGlyf.clear();
        m_InstanceLocations.clear();
        m_InstanceLoca.clear();
        m_InstanceHmtx.clear();
        m_DroppedTables = DroppedTables();
        RETURN_IF_FAILED(CollectInstanceGlyphs());
        // The source glyphs lie one after another in the glyph data, in set order.
        m_SourceStarts.assign(1, 0);
        // Running sums of the source lengths: 12, 0 and 30 give 0, 12, 12 and 42.
        // SourceInstructions uses them to find a glyph in m_Glyf.
        for (const GlyphLocation& location : m_Locations)
            m_SourceStarts.push_back(m_SourceStarts.back() + location.length);
        for (std::size_t k = 0; k < m_InstanceGlyphs.size(); ++k)
            RETURN_IF_FAILED(EncodeGlyph(k));
        RETURN_IF_FAILED(BuildMetrics());
        RETURN_IF_FAILED(BuildInstanceLoca());
        return BuildMaxp();
    });
}

// Null tells WriteTables to copy the source's table. The pointers lead to members, so the tables
// must not be rebuilt while they are being written.
const std::vector<std::uint8_t>* TTFontInstance::InstanceTable(std::uint32_t tag) const
{
    switch (tag) {
    case kTagLoca:
        return &m_InstanceLoca;
    case kTagGlyf:
        return &m_InstanceGlyf;
    case kTagHmtx:
        return &m_InstanceHmtx;
    case kTagHead:
        return m_InstanceHead.empty() ? nullptr : &m_InstanceHead;
    case kTagHhea:
        return m_InstanceHhea.empty() ? nullptr : &m_InstanceHhea;
    case kTagMaxp:
        return m_InstanceMaxp.empty() ? nullptr : &m_InstanceMaxp;
    default:
        return nullptr;
    }
}

HRESULT TTFontInstance::WriteInstanceTables()
{
    return Kw::Guard([&]() -> HRESULT {
        m_BytesWritten = 0;
        std::uint8_t header[kOffsetTableSize];
        std::vector<TableRecord> records;
        RETURN_IF_FAILED(ReadDirectory(header, records));
        std::erase_if(records, [&](const TableRecord& record) {
            return (m_OmitCmap && record.tag == kTagCmap)
                || std::find(m_DroppedTables.begin(), m_DroppedTables.end(), record.tag) != m_DroppedTables.end();
        });
        const auto count = static_cast<std::uint32_t>(records.size());
        // Sets the version for TrueType outlines whatever the source had there.
        PutU32(header, 0x00010000);
        PutU16(header + 4, count);
        // Computed in every case, so the fields fit the records that remain.
        PutSearchFields(header, count);
        return WriteTables(header, records, [this](std::uint32_t tag) { return InstanceTable(tag); });
    });
}

} // namespace ZntEmbed
