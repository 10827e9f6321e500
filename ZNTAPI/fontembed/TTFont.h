// A TrueType subset: the source sfnt with every glyph that was not asked for (and
// is no component of one that was) emptied. Glyph ids stay as they are, so text
// laid out against the source font stays valid; every other table is copied.
//
// Source data is not trusted: a 'loca' that is too short or runs backwards, a glyph
// that leaves 'glyf', a component record that leaves its glyph or names a glyph the
// font does not have, components that refer back to themselves, and a directory or
// table that leaves the file all give E_FAIL.
#pragma once

#include "SfntSource.h"

#include <Pixoria/DataWriter.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace ZntEmbed {

class TTFont
{
public:
    TTFont(const SfntSource& source, Pixoria::BufferingDataWriter* writer)
        : m_Source(source)
        , m_pWriter(writer)
    { }
    virtual ~TTFont() = default;
    TTFont(const TTFont&) = delete;
    TTFont& operator=(const TTFont&) = delete;

    // Writes bytes of the output; wholeTable tells whether they are one whole table.
    virtual HRESULT WriteData(
        Pixoria::BufferingDataWriter& writer, const void* data, std::size_t count, bool wholeTable);

    // The set: glyph 0, the given ids that the font has (others are left out), and
    // unless noClosure the components of composite glyphs, transitively.
    HRESULT CollectGlyphs(std::span<const std::uint32_t> glyphs, bool noClosure);
    // One pass of the closure: S_OK when the set grew, S_FALSE when it did not.
    HRESULT AddCompositeComponents();
    // The source 'loca', and the glyph locations of the current set.
    HRESULT ReadLocaTable();
    // Rewrites 'loca' in place so that glyphs outside the set are empty.
    HRESULT BuildLocaTable();
    HRESULT ReadGlyphData();
    // The subset sfnt: the source's directory with 'loca' and 'glyf' rebuilt in their
    // places, and without 'cmap' when it is omitted. Flushes the writer.
    HRESULT WriteSubsetFont();

    // A record of a table list: its tag, and whether its data come from the source
    // (an entry that does not is written as an empty record after the others).
    struct TableListEntry
    {
        std::uint32_t tag;
        bool fromSource;
    };
    // The tables of a Type 42 font, without 'loca' and 'glyf', and an empty 'gdir'.
    static const std::vector<TableListEntry>& Type42Tables();
    // The listed tables in list order, each read from the source; tables the source
    // lacks get no record. Flushes the writer.
    HRESULT WriteSubsetFontWithGlyphDirectory(std::span<const TableListEntry> tables);

    static std::uint32_t CalcTableChecksum(const std::uint8_t* data, std::size_t length) noexcept;

    void SetOmitCmap(bool omit) noexcept { m_OmitCmap = omit; }
    std::span<const std::uint32_t> GlyphSet() const noexcept { return m_GlyphSet; }
    std::uint64_t BytesWritten() const noexcept { return m_BytesWritten; }
    void SetWriter(Pixoria::BufferingDataWriter* writer) noexcept { m_pWriter = writer; }
    // Runs write with the writer turned to a buffer in memory, gives back the bytes it
    // wrote and turns the writer back, whatever write answers.
    HRESULT WriteToMemory(const std::function<HRESULT()>& write, std::vector<std::uint8_t>& bytes);

protected:
    struct GlyphLocation
    {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct TableRecord
    {
        std::uint32_t tag, checksum, offset, length;
    };
    static constexpr std::size_t kOffsetTableSize = 12;
    static constexpr std::size_t kTableRecordSize = 16;

    // The face's 12-byte offset table and its table records, each checked to lie in the file.
    HRESULT ReadDirectory(std::uint8_t (&header)[kOffsetTableSize], std::vector<TableRecord>& records) const;
    // searchRange, entrySelector and rangeShift of a directory of count tables.
    static void PutSearchFields(std::uint8_t* header, std::uint32_t count) noexcept;
    // The bytes that replace a source table in the output, or null to copy the source's.
    using RebuiltTable = std::function<const std::vector<std::uint8_t>*(std::uint32_t tag)>;
    // Writes the offset table, then the records and the data of the tables in record
    // order, each padded to 4 bytes, and flushes. A rebuilt table's record gets its
    // length and checksum ('head' counting its adjustment as 0); the others keep theirs.
    HRESULT WriteTables(
        const std::uint8_t (&header)[kOffsetTableSize], std::vector<TableRecord>& records, const RebuiltTable& rebuilt);

    HRESULT ReadGlyphCount();
    HRESULT Write(const void* data, std::size_t count, bool wholeTable);
    HRESULT WritePadding(std::uint64_t count);
    // Components of a composite glyph; S_FALSE for a simple or empty glyph.
    HRESULT ReadComponents(std::span<const std::uint8_t> glyph, std::vector<std::uint32_t>& components) const;
    HRESULT CheckNoComponentCycle();

    const SfntSource& m_Source;
    Pixoria::BufferingDataWriter* m_pWriter;
    std::vector<std::uint8_t> m_Loca;
    std::vector<std::uint8_t> m_Glyf;
    std::vector<GlyphLocation> m_Locations; // one per entry of the set, in set order
    std::vector<std::uint32_t> m_GlyphSet; // ascending, each id once
    bool m_OmitCmap = false;
    std::uint64_t m_BytesWritten = 0;
    std::int16_t m_IndexToLocFormat = 0; // 0 short offsets, else long
    std::uint16_t m_GlyphCount = 0;
};

} // namespace ZntEmbed
