/*
 * Builds a smaller TrueType file from a source font by keeping the data of the chosen glyphs and
 * giving the others zero length. CollectGlyphs fixes the sorted glyph set, BuildLocaTable finds
 * the source locations of those glyphs and rewrites the offsets, ReadGlyphData gathers their
 * bytes, and WriteSubsetFont puts out the result. They have to run in this order, since each works
 * on members that the earlier ones filled. m_GlyphSet and m_Locations run in parallel, entry by
 * entry. WriteSubsetFontWithGlyphDirectory needs none of those steps. Output passes through Write,
 * which hands it to the virtual WriteData and counts the bytes.
 */
#include "TTFont.h"

#include <ZNTStreams.h>

#include <KwCore/ComPtr.h>
#include <KwCore/Status.h>

#include <algorithm>
#include <bit>
#include <limits>

namespace ZntEmbed {
namespace {

// Component flags of composite glyphs.
constexpr std::uint16_t kArgumentsAreWords = 0x0001;
// The three scale flags are tested in this order and the first one set decides how many bytes of
// scale data follow: 2, 4 or 8.
constexpr std::uint16_t kHaveScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHaveXYScale = 0x0040;
constexpr std::uint16_t kHaveTwoByTwo = 0x0080;

// The contour count and the four bounding box values, 16 bits each.
constexpr std::size_t kGlyphHeaderSize = 10;

} // namespace

// The range is 16 times the largest power of two that is not above count. For 9 tables bit_width
// gives 4, so the selector is 3, the range 128 and the shift 144 - 128 = 16. A count of 0 has no
// such power and gets three zeros.
void TTFont::PutSearchFields(std::uint8_t* header, std::uint32_t count) noexcept
{
    const std::uint32_t selector = count ? std::bit_width(count) - 1 : 0;
    const std::uint32_t range = 16u << selector;
    PutU16(header + 6, count ? range : 0);
    PutU16(header + 8, selector);
    PutU16(header + 10, count ? 16 * count - range : 0);
}

// The output vector is replaced at the very end, so a failure leaves the caller's records as they
// were; the header may already be filled by then.
HRESULT TTFont::ReadDirectory(std::uint8_t (&header)[kOffsetTableSize], std::vector<TableRecord>& records) const
{
    std::uint32_t directory = 0;
    RETURN_IF_FAILED(FindDirectoryOffset(m_Source, &directory));
    std::uint32_t fileSize = 0;
    RETURN_IF_FAILED(m_Source.GetSize(kWholeFile, &fileSize));
    RETURN_IF_FAILED(m_Source.ReadRange(kWholeFile, directory, sizeof header, header));
    const std::uint32_t count = ReadU16(header + 4);
    std::vector<std::uint8_t> directoryBytes(kTableRecordSize * count);
    RETURN_IF_FAILED(m_Source.ReadRange(
        kWholeFile, std::uint64_t(directory) + kOffsetTableSize, directoryBytes.size(), directoryBytes.data()));
    std::vector<TableRecord> result;
    result.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = directoryBytes.data() + kTableRecordSize * i;
        const TableRecord record{ReadU32(p), ReadU32(p + 4), ReadU32(p + 8), ReadU32(p + 12)};
        // The sum is taken in 64 bits: in 32 bits a large offset plus a length could wrap to a
        // small number and pass the test.
        if (std::uint64_t(record.offset) + record.length > fileSize)
            return E_FAIL;
        result.push_back(record);
    }
    records = std::move(result);
    return S_OK;
}

// Adds the data up as big-endian 32-bit words, modulo 2^32. A tail of one to three bytes counts as
// if zeros followed it: a tail of 01 02 adds 0x01020000. The sum is therefore the same with or
// without the zero padding of the table.
std::uint32_t TTFont::CalcTableChecksum(const std::uint8_t* data, std::size_t length) noexcept
{
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4)
        sum += ReadU32(data + i);
    if (i < length) {
        std::uint8_t last[4] = {};
        std::copy(data + i, data + length, last);
        sum += ReadU32(last);
    }
    return sum;
}

// The default passes the bytes on unchanged and ignores the whole-table flag, which is there for
// overriding classes.
HRESULT TTFont::WriteData(Pixoria::BufferingDataWriter& writer, const void* data, std::size_t count, bool)
{
    return writer.WriteBytes(data, count);
}

// The single path to the writer. The byte count grows only after WriteData succeeded, and it
// counts the bytes handed in here, not what an override makes of them.
HRESULT TTFont::Write(const void* data, std::size_t count, bool wholeTable)
{
    if (!m_pWriter)
        return E_POINTER;
    RETURN_IF_FAILED(WriteData(*m_pWriter, data, count, wholeTable));
    m_BytesWritten += count;
    return S_OK;
}

// The callers pass the distance to the next multiple of 4, which is 0 to 3, so the four zeros
// suffice. A larger count would read past them.
HRESULT TTFont::WritePadding(std::uint64_t count)
{
    static constexpr std::uint8_t kZeros[4] = {};
    return count ? Write(kZeros, static_cast<std::size_t>(count), false) : S_OK;
}

// Reads the 16-bit glyph count at offset 4 of 'maxp'. The other methods use the member as the
// bound for glyph ids, so it has to be read before them.
HRESULT TTFont::ReadGlyphCount()
{
    std::uint8_t count[2];
    RETURN_IF_FAILED(m_Source.ReadRange(kTagMaxp, 4, 2, count));
    m_GlyphCount = ReadU16(count);
    return S_OK;
}

// Starts the set with glyph 0, then sorts it and removes duplicates, because the binary searches
// and the walk in BuildLocaTable depend on ascending, unique ids. With noClosure the source's
// glyph data are not looked at, and the check for component cycles does not run either.
HRESULT TTFont::CollectGlyphs(std::span<const std::uint32_t> glyphs, bool noClosure)
{
    return Kw::Guard([&]() -> HRESULT {
        RETURN_IF_FAILED(ReadGlyphCount());
        std::vector<std::uint32_t> set{0};
        for (const std::uint32_t glyph : glyphs)
            if (glyph < m_GlyphCount)
                set.push_back(glyph);
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        m_GlyphSet = std::move(set);
        if (noClosure)
            return S_OK;
        HRESULT hr = S_OK;
        // Each pass appends new ids at the end, so the set must be sorted again before the next
        // pass searches it. With glyph 5 made of 3 and 7, {0, 5} grows to {0, 5, 3, 7} and is
        // sorted to {0, 3, 5, 7}; the next pass then looks into 3 and 7. The loop ends, as
        // ReadComponents accepts only ids below the glyph count and no id is added twice.
        while ((hr = AddCompositeComponents()) == S_OK)
            std::sort(m_GlyphSet.begin(), m_GlyphSet.end());
        RETURN_IF_FAILED(hr);
        return CheckNoComponentCycle();
    });
}

// Walks the component records, whose length depends on their flags. The list is cleared first, so
// a simple or empty glyph leaves it empty and callers can loop over it without looking at S_FALSE.
// After E_FAIL it may hold the components found so far.
HRESULT TTFont::ReadComponents(std::span<const std::uint8_t> glyph, std::vector<std::uint32_t>& components) const
{
    components.clear();
    if (glyph.empty())
        return S_FALSE;
    if (glyph.size() < kGlyphHeaderSize)
        return E_FAIL;
    // A negative contour count marks a composite glyph; zero or more means a simple one.
    if (static_cast<std::int16_t>(ReadU16(glyph.data())) >= 0)
        return S_FALSE;
    std::size_t at = kGlyphHeaderSize;
    std::uint16_t flags = 0;
    do {
        // The position never passes the end of the glyph, because each step is checked before it
        // is taken. The unsigned subtraction therefore cannot wrap.
        if (glyph.size() - at < 4)
            return E_FAIL;
        flags = ReadU16(glyph.data() + at);
        const std::uint16_t component = ReadU16(glyph.data() + at + 2);
        if (component >= m_GlyphCount)
            return E_FAIL;
        components.push_back(component);
        // Flags and glyph id take 4 bytes, the two arguments 4 as words or 2 as bytes, and then
        // comes the scale. Flags of 0x0029 (words, scale, more) give 4 + 4 + 2 = 10.
        std::size_t skip = 4 + ((flags & kArgumentsAreWords) ? 4 : 2);
        if (flags & kHaveScale)
            skip += 2;
        else if (flags & kHaveXYScale)
            skip += 4;
        else if (flags & kHaveTwoByTwo)
            skip += 8;
        if (glyph.size() - at < skip)
            return E_FAIL;
        at += skip;
    } while (flags & kMoreComponents);
    return S_OK;
}

// Looks at the whole current set, not just at the ids that the last pass added. The set must be
// sorted on entry. New ids are gathered apart, since the binary search needs the set unchanged
// during the loop.
HRESULT TTFont::AddCompositeComponents()
{
    RETURN_IF_FAILED(ReadLocaTable());
    std::vector<std::uint32_t> added;
    std::vector<std::uint8_t> glyph;
    std::vector<std::uint32_t> components;
    for (const GlyphLocation& location : m_Locations) {
        if (location.length == 0)
            continue;
        glyph.resize(location.length);
        RETURN_IF_FAILED(m_Source.ReadRange(kTagGlyf, location.offset, location.length, glyph.data()));
        RETURN_IF_FAILED(ReadComponents(glyph, components));
        for (const std::uint32_t component : components)
            if (!std::binary_search(m_GlyphSet.begin(), m_GlyphSet.end(), component)
                && std::find(added.begin(), added.end(), component) == added.end())
                added.push_back(component);
    }
    // From here m_Locations has fewer entries than the set if anything was added, and the set is
    // no longer in order. The caller sorts, and the next ReadLocaTable brings the locations back
    // in step.
    m_GlyphSet.insert(m_GlyphSet.end(), added.begin(), added.end());
    return added.empty() ? S_FALSE : S_OK;
}

// A composite that reaches itself through its components has no outline, and a
// reader that follows it may never return: such a source is refused.
HRESULT TTFont::CheckNoComponentCycle()
{
    RETURN_IF_FAILED(ReadLocaTable());
    const std::size_t count = m_GlyphSet.size();
    std::vector<std::vector<std::size_t>> edges(count);
    std::vector<std::uint8_t> glyph;
    std::vector<std::uint32_t> components;
    for (std::size_t i = 0; i < count; ++i) {
        const GlyphLocation& location = m_Locations[i];
        if (location.length == 0)
            continue;
        glyph.resize(location.length);
        RETURN_IF_FAILED(m_Source.ReadRange(kTagGlyf, location.offset, location.length, glyph.data()));
        RETURN_IF_FAILED(ReadComponents(glyph, components));
        for (const std::uint32_t component : components) {
            // The closure has already put every component into the set, so lower_bound lands on
            // the component itself. Edges hold positions in the set instead of glyph ids, which
            // keeps the state array as small as the set.
            const auto at = std::lower_bound(m_GlyphSet.begin(), m_GlyphSet.end(), component);
            edges[i].push_back(static_cast<std::size_t>(at - m_GlyphSet.begin()));
        }
    }
    enum : std::uint8_t
    {
        kUnseen,
        kOnPath,
        kDone
    };
    std::vector<std::uint8_t> state(count, kUnseen);
    // A depth-first walk with its own stack, so that a long chain of components does not use up
    // the call stack.
    std::vector<std::pair<std::size_t, std::size_t>> stack; // node, next edge
    for (std::size_t root = 0; root < count; ++root) {
        if (state[root] != kUnseen)
            continue;
        stack.push_back({root, 0});
        state[root] = kOnPath;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next == edges[node].size()) {
                state[node] = kDone;
                stack.pop_back();
                continue;
            }
            // The edge counter moves on before the push below: push_back may move the stack's
            // storage, and node and next are references into it.
            const std::size_t child = edges[node][next++];
            // Only a node on the current path closes a cycle. If 5 uses 3 and 7, and 7 uses 3 as
            // well, then 3 is already done when 7 reaches it, and that is allowed. If 3 used 5,
            // then 5 would still be on the path and the font is refused.
            if (state[child] == kOnPath)
                return E_FAIL;
            if (state[child] == kUnseen) {
                state[child] = kOnPath;
                stack.push_back({child, 0});
            }
        }
    }
    return S_OK;
}

// Reads everything afresh from the source, so it also undoes an earlier rewrite by BuildLocaTable.
// It has to run again whenever the set changes, because m_Locations follows the set by position.
HRESULT TTFont::ReadLocaTable()
{
    std::uint8_t format[2];
    RETURN_IF_FAILED(m_Source.ReadRange(kTagHead, 50, 2, format));
    m_IndexToLocFormat = static_cast<std::int16_t>(ReadU16(format));
    RETURN_IF_FAILED(ReadGlyphCount());
    RETURN_IF_FAILED(m_Source.ReadTable(kTagLoca, m_Loca));
    std::uint32_t glyfSize = 0;
    RETURN_IF_FAILED(m_Source.GetSize(kTagGlyf, &glyfSize));

    const bool shortOffsets = m_IndexToLocFormat == 0;
    const std::size_t entrySize = shortOffsets ? 2 : 4;
    // A glyph's end is the start of the next one, so the table needs one entry more than there are
    // glyphs.
    if (m_Loca.size() / entrySize < std::size_t(m_GlyphCount) + 1)
        return E_FAIL;
    // Short entries hold half the offset: a stored 16 means byte 32.
    const auto entry = [&](std::uint32_t glyph) -> std::uint32_t {
        const std::uint8_t* p = m_Loca.data() + entrySize * glyph;
        return shortOffsets ? 2u * ReadU16(p) : ReadU32(p);
    };
    std::vector<GlyphLocation> locations;
    locations.reserve(m_GlyphSet.size());
    for (const std::uint32_t glyph : m_GlyphSet) {
        const std::uint32_t start = entry(glyph);
        const std::uint32_t end = entry(glyph + 1);
        if (end < start || end > glyfSize)
            return E_FAIL;
        locations.push_back({start, end - start});
    }
    m_Locations = std::move(locations);
    return S_OK;
}

// Works in place on the table just read. A glyph in the set moves the running offset on by its
// length; any other glyph starts where the next one starts and so is empty. The offsets match the
// order in which ReadGlyphData packs the glyphs.
HRESULT TTFont::BuildLocaTable()
{
    return Kw::Guard([&]() -> HRESULT {
        RETURN_IF_FAILED(ReadLocaTable());
        const bool shortOffsets = m_IndexToLocFormat == 0;
        const std::size_t entrySize = shortOffsets ? 2 : 4;
        const std::size_t entries = m_Loca.size() / entrySize;
        std::uint32_t running = 0;
        std::size_t next = 0;
        // All entries are rewritten, including the one after the last glyph and any surplus ones,
        // which get the final offset. Halving loses nothing, because lengths from short offsets
        // are even.
        for (std::size_t glyph = 0; glyph < entries; ++glyph) {
            std::uint8_t* p = m_Loca.data() + entrySize * glyph;
            if (shortOffsets)
                PutU16(p, running / 2);
            else
                PutU32(p, running);
            if (next < m_GlyphSet.size() && m_GlyphSet[next] == glyph)
                running += m_Locations[next++].length;
        }
        return S_OK;
    });
}

// Packs the chosen glyphs without gaps, in set order, using the source offsets that ReadLocaTable
// stored. m_Glyf is replaced only when every read succeeded.
HRESULT TTFont::ReadGlyphData()
{
    return Kw::Guard([&]() -> HRESULT {
        std::uint64_t total = 0;
        for (const GlyphLocation& location : m_Locations)
            total += location.length;
        std::vector<std::uint8_t> glyf(total);
        std::uint8_t* at = glyf.data();
        for (const GlyphLocation& location : m_Locations) {
            RETURN_IF_FAILED(m_Source.ReadRange(kTagGlyf, location.offset, location.length, at));
            at += location.length;
        }
        m_Glyf = std::move(glyf);
        return S_OK;
    });
}

// Tables are dropped from the record list before anything is written, because the number of
// records decides where the first table starts.
HRESULT TTFont::WriteSubsetFont()
{
    return Kw::Guard([&]() -> HRESULT {
        m_BytesWritten = 0;
        std::uint8_t header[kOffsetTableSize];
        std::vector<TableRecord> records;
        RETURN_IF_FAILED(ReadDirectory(header, records));
        const std::uint32_t sourceCount = ReadU16(header + 4);
        if (m_OmitCmap)
            std::erase_if(records, [](const TableRecord& record) { return record.tag == kTagCmap; });
        const auto count = static_cast<std::uint32_t>(records.size());
        PutU16(header + 4, count);
        // With an unchanged table count the source's own search fields stay.
        if (count != sourceCount)
            PutSearchFields(header, count);
        return WriteTables(header, records, [this](std::uint32_t tag) -> const std::vector<std::uint8_t>* {
            return tag == kTagLoca ? &m_Loca : tag == kTagGlyf ? &m_Glyf : nullptr;
        });
    });
}

// Goes over the records twice with the same lookup: first to write the offsets, then the data. The
// lookup must give the same tables both times, or the data will not lie where the records say.
HRESULT TTFont::WriteTables(
    const std::uint8_t (&header)[kOffsetTableSize], std::vector<TableRecord>& records, const RebuiltTable& rebuilt)
{
    constexpr std::size_t kHeadAdjustment = 8;
    RETURN_IF_FAILED(Write(header, sizeof header, false));
    std::uint64_t running = kOffsetTableSize + kTableRecordSize * std::uint64_t(records.size());
    for (TableRecord& record : records) {
        if (const std::vector<std::uint8_t>* table = rebuilt(record.tag)) {
            record.checksum = CalcTableChecksum(table->data(), table->size());
            // The adjustment is one aligned word, so taking it off the sum gives the same result
            // as summing with zero in its place.
            if (record.tag == kTagHead && table->size() >= kHeadAdjustment + 4)
                record.checksum -= ReadU32(table->data() + kHeadAdjustment);
            record.length = static_cast<std::uint32_t>(table->size());
        }
        std::uint8_t out[kTableRecordSize];
        PutU32(out, record.tag);
        PutU32(out + 4, record.checksum);
        PutU32(out + 8, static_cast<std::uint32_t>(running));
        PutU32(out + 12, record.length);
        RETURN_IF_FAILED(Write(out, sizeof out, false));
        running += Pad4(record.length);
        // Checked after each table, so the offset cast for the next record cannot lose bits.
        if (running > std::numeric_limits<std::uint32_t>::max())
            return E_FAIL;
    }
    std::vector<std::uint8_t> copied;
    for (const TableRecord& record : records) {
        const std::uint8_t* data = nullptr;
        if (const std::vector<std::uint8_t>* table = rebuilt(record.tag)) {
            data = table->data();
        } else {
            copied.resize(record.length);
            RETURN_IF_FAILED(m_Source.ReadRange(kWholeFile, record.offset, record.length, copied.data()));
            data = copied.data();
        }
        RETURN_IF_FAILED(Write(data, record.length, true));
        RETURN_IF_FAILED(WritePadding(Pad4(record.length) - record.length));
    }
    return m_pWriter->Flush();
}

// The callback has to write through this object, since only its writer is redirected. BytesWritten
// is not put back afterwards and goes on from whatever the callback left.
HRESULT TTFont::WriteToMemory(const std::function<HRESULT()>& write, std::vector<std::uint8_t>& bytes)
{
    return Kw::Guard([&]() -> HRESULT {
        Kw::ComPtr<IStream> ipStream;
        if (FAILED(CreateTemporaryZNTStream(4096, 0x10000, 0x10000, ipStream.Put(), nullptr, nullptr)))
            return E_FAIL;
        auto memoryWriter = Pixoria::BufferingDataWriter::Create(ipStream.Get());
        if (!memoryWriter)
            return E_FAIL;
        RETURN_IF_FAILED(memoryWriter->StartWriteBuffer(nullptr, nullptr, 0));
        Pixoria::BufferingDataWriter* const output = m_pWriter;
        // Restores the writer on early returns and exceptions too. It is declared after
        // memoryWriter and so destroyed before it, which means m_pWriter never points to a
        // destroyed writer.
        struct RestoreWriter
        {
            TTFont& font;
            Pixoria::BufferingDataWriter* writer;
            ~RestoreWriter() { font.SetWriter(writer); }
        } restore{*this, output};
        SetWriter(memoryWriter.get());
        RETURN_IF_FAILED(write());
        // The buffer is ended and flushed before the stream's memory is looked at, so that bytes
        // still held by the writer are included.
        RETURN_IF_FAILED(memoryWriter->EndWriteBuffer());
        RETURN_IF_FAILED(memoryWriter->Flush());

        Kw::ComPtr<IZNTMemoryStreamAccess> ipAccess;
        RETURN_IF_FAILED(ipStream.As(&ipAccess));
        BYTE* data = nullptr;
        ULONGLONG size = 0;
        RETURN_IF_FAILED(ipAccess->get_DataPointer(&data));
        RETURN_IF_FAILED(ipAccess->get_Size(&size));
        if (!data && size != 0)
            return E_FAIL;
        bytes.assign(data, data + size);
        return S_OK;
    });
}

const std::vector<TTFont::TableListEntry>& TTFont::Type42Tables()
{
    // Built on the first call and kept for the whole run, so a span over it stays valid.
    static const std::vector<TableListEntry> tables{{MakeTag('c', 'v', 't', ' '), true},
        {MakeTag('f', 'p', 'g', 'm'), true}, {kTagHead, true}, {MakeTag('h', 'h', 'e', 'a'), true},
        {MakeTag('h', 'm', 't', 'x'), true}, {kTagMaxp, true}, {MakeTag('p', 'r', 'e', 'p'), true},
        {MakeTag('O', 'S', '/', '2'), true}, {MakeTag('g', 'd', 'i', 'r'), false}};
    return tables;
}

// Takes the first four header bytes from the source and computes the rest. It does not use the
// glyph set.
HRESULT TTFont::WriteSubsetFontWithGlyphDirectory(std::span<const TableListEntry> tables)
{
    return Kw::Guard([&]() -> HRESULT {
        m_BytesWritten = 0;
        std::uint32_t directory = 0;
        RETURN_IF_FAILED(FindDirectoryOffset(m_Source, &directory));
        std::uint8_t header[kOffsetTableSize];
        RETURN_IF_FAILED(m_Source.ReadRange(kWholeFile, directory, sizeof header, header));

        // Every table is read before anything is written: what a record says is what follows.
        std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> present;
        bool hasGlyphDirectory = false;
        for (const TableListEntry& entry : tables) {
            if (!entry.fromSource) {
                hasGlyphDirectory = true;
                continue;
            }
            std::vector<std::uint8_t> data;
            // Any failure to read a table counts as the table being absent.
            if (SUCCEEDED(m_Source.ReadTable(entry.tag, data)))
                present.emplace_back(entry.tag, std::move(data));
        }
        // The count of the records written, so that a missing table leaves no hole.
        const auto count = static_cast<std::uint32_t>(present.size() + (hasGlyphDirectory ? 1 : 0));
        PutSearchFields(header, count);
        PutU16(header + 4, count);
        RETURN_IF_FAILED(Write(header, sizeof header, false));

        std::uint64_t running = kOffsetTableSize + kTableRecordSize * std::uint64_t(count);
        for (auto& [tag, data] : present) {
            const std::size_t length = data.size();
            // The data are padded in memory, so one write covers table and padding, while the
            // record keeps the unpadded length. A table of 10 bytes is written as 12 with a length
            // of 10.
            data.resize(Pad4(length), 0);
            std::uint32_t checksum = CalcTableChecksum(data.data(), data.size());
            if (tag == kTagHead && data.size() >= 12)
                checksum -= ReadU32(data.data() + 8);
            std::uint8_t record[kTableRecordSize];
            PutU32(record, tag);
            PutU32(record + 4, checksum);
            PutU32(record + 8, static_cast<std::uint32_t>(running));
            PutU32(record + 12, static_cast<std::uint32_t>(length));
            RETURN_IF_FAILED(Write(record, sizeof record, false));
            running += data.size();
        }
        if (hasGlyphDirectory) {
            // The bytes after the tag are zero: checksum, offset and length. It adds no data, so
            // the offsets of the other tables are not affected.
            std::uint8_t record[kTableRecordSize] = {'g', 'd', 'i', 'r'};
            RETURN_IF_FAILED(Write(record, sizeof record, false));
        }
        for (const auto& [tag, data] : present)
            RETURN_IF_FAILED(Write(data.data(), data.size(), true));
        return m_pWriter->Flush();
    });
}

} // namespace ZntEmbed
