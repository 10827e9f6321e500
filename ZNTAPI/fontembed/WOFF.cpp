/*
 * Packs an sfnt into a WOFF and unpacks it again. Both public writers first build a complete sfnt
 * in memory, either a glyph subset or the source face, and pass it to Deliver. Deliver encodes it,
 * sends it once through the decoder when the encoder reports stale checksums, and writes the
 * result as Base64. Encoder and decoder are static and share no state; they hand over their output
 * vector only on success.
 */
#include "WOFF.h"

#include <KwCore/Status.h>

#include <zlib.h>

#include <algorithm>
#include <bit>

namespace ZntEmbed {
namespace {

constexpr std::uint32_t kSignature = MakeTag('w', 'O', 'F', 'F');
// The head adjustment is this constant minus the 32-bit sum of the whole sfnt, taken with the
// adjustment itself as zero.
constexpr std::uint32_t kChecksumMagic = 0xB1B0AFBA;
constexpr std::size_t kWoffHeaderSize = 44;
constexpr std::size_t kWoffEntrySize = 20;
constexpr std::size_t kSfntHeaderSize = 12;
constexpr std::size_t kSfntRecordSize = 16;
constexpr std::size_t kHeadAdjustment = 8;
constexpr std::size_t kHeadMinimum = 54;
// A decoded sfnt larger than this is taken for a hostile header.
constexpr std::uint64_t kLargestSfnt = 1ull << 30;

std::uint32_t SumWords(std::span<const std::uint8_t> bytes)
{
    return TTFont::CalcTableChecksum(bytes.data(), bytes.size());
}

// The checksum of a table as an sfnt reader computes it: zero-padded to four bytes,
// and for 'head' with checkSumAdjustment taken as zero.
std::uint32_t TableChecksum(std::uint32_t tag, std::span<const std::uint8_t> table)
{
    std::uint32_t sum = SumWords(table);
    // The adjustment is one aligned word of the sum, so subtracting it modulo 2^32 equals summing
    // with zero in its place.
    if (tag == kTagHead && table.size() >= kHeadMinimum)
        sum -= ReadU32(table.data() + kHeadAdjustment);
    return sum;
}

void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void PadTo4(std::vector<std::uint8_t>& out)
{
    out.resize(Pad4(out.size()), 0);
}

// A table that goes into the WOFF. outputIndex is its place in the tag-ordered directory and
// survives the sort by offset.
struct Kept
{
    std::uint32_t tag, checksum, offset, length;
    std::size_t outputIndex;
};

} // namespace

HRESULT WOFF::EncodeFromSfnt(std::span<const std::uint8_t> sfnt, std::vector<std::uint8_t>& woff, bool& checksumsWrong)
{
    return Kw::Guard([&]() -> HRESULT {
        checksumsWrong = false;
        if (sfnt.size() < kSfntHeaderSize)
            return E_FAIL;
        const std::uint32_t count = ReadU16(sfnt.data() + 4);
        const std::size_t directoryEnd = kSfntHeaderSize + kSfntRecordSize * count;
        if (directoryEnd > sfnt.size())
            return E_FAIL;

        bool wrong = false;
        std::vector<Kept> kept;
        std::uint32_t checksumSum = 0;
        std::uint32_t previousTag = 0;
        std::span<const std::uint8_t> head;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = sfnt.data() + kSfntHeaderSize + kSfntRecordSize * i;
            const std::uint32_t tag = ReadU32(p), offset = ReadU32(p + 8), length = ReadU32(p + 12);
            // Strictly ascending, so a repeated tag is refused too.
            if (i > 0 && tag <= previousTag)
                return E_FAIL;
            previousTag = tag;
            // Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 and pass.
            if (std::uint64_t(offset) + length > sfnt.size())
                return E_FAIL;
            const auto table = sfnt.subspan(offset, length);
            const std::uint32_t checksum = TableChecksum(tag, table);
            wrong |= checksum != ReadU32(p + 4);
            checksumSum += checksum;
            if (tag == kTagHead)
                head = table;
            // A signature covers the bytes of the file it was made for, so DSIG is left out. Its
            // checksum still counts in checksumSum, because the stored adjustment belongs to the
            // sfnt as given.
            if (tag != kTagDsig)
                kept.push_back({tag, checksum, offset, length, kept.size()});
        }
        if (head.size() >= kHeadMinimum) {
            // The table sums, with head's adjustment as zero, plus the header and directory words
            // make up the sum of the file.
            const std::uint32_t sum = checksumSum + SumWords(sfnt.first(directoryEnd));
            wrong |= kChecksumMagic - sum != ReadU32(head.data() + kHeadAdjustment);
        }

        std::uint64_t totalSfntSize = kSfntHeaderSize + kSfntRecordSize * kept.size();
        for (const Kept& table : kept)
            totalSfntSize += Pad4(table.length);
        // Tables that share bytes can add up to more than the file holds and are refused. The file
        // size is rounded up because the last table may lack its padding.
        if (totalSfntSize > Pad4(sfnt.size()))
            return E_FAIL;

        std::vector<std::uint8_t> out(kWoffHeaderSize + kWoffEntrySize * kept.size(), 0);
        std::vector<Kept> byOffset = kept;
        // Table data keep the order they have in the sfnt, while the directory stays in tag order
        // through outputIndex.
        std::stable_sort(
            byOffset.begin(), byOffset.end(), [](const Kept& a, const Kept& b) { return a.offset < b.offset; });
        std::vector<std::uint8_t> compressed;
        for (const Kept& table : byOffset) {
            const auto data = sfnt.subspan(table.offset, table.length);
            uLongf size = compressBound(table.length);
            compressed.resize(Pad4(size));
            if (compress2(compressed.data(), &size, data.data(), data.size(), Z_BEST_COMPRESSION) != Z_OK)
                return E_FAIL;
            // A table that zlib does not make smaller is stored raw with both lengths equal, which
            // is how the decoder recognises it. An empty table always goes this way.
            const bool shrunk = size < table.length;
            std::uint8_t* entry = out.data() + kWoffHeaderSize + kWoffEntrySize * table.outputIndex;
            // The entry is filled in before Append, which may move the storage of out and leave
            // the pointer dangling. The current size is the table's offset, a multiple of four
            // because header, entries and padded tables all are.
            PutU32(entry, table.tag);
            PutU32(entry + 4, static_cast<std::uint32_t>(out.size()));
            PutU32(entry + 8, shrunk ? static_cast<std::uint32_t>(size) : table.length);
            PutU32(entry + 12, table.length);
            PutU32(entry + 16, table.checksum);
            Append(out, shrunk ? std::span<const std::uint8_t>(compressed.data(), size) : data);
            PadTo4(out);
        }

        // Taken only now that out has stopped growing. Header fields not set here stay zero.
        std::uint8_t* header = out.data();
        PutU32(header, kSignature);
        PutU32(header + 4, ReadU32(sfnt.data()));
        PutU32(header + 8, static_cast<std::uint32_t>(out.size()));
        PutU16(header + 12, static_cast<std::uint32_t>(kept.size()));
        PutU32(header + 16, static_cast<std::uint32_t>(totalSfntSize));
        woff = std::move(out);
        checksumsWrong = wrong;
        return S_OK;
    });
}

HRESULT WOFF::DecodeToSfnt(std::span<const std::uint8_t> woff, std::vector<std::uint8_t>& sfnt)
{
    return Kw::Guard([&]() -> HRESULT {
        if (woff.size() < kWoffHeaderSize || ReadU32(woff.data()) != kSignature)
            return E_FAIL;
        const std::uint32_t count = ReadU16(woff.data() + 12);
        const std::uint32_t totalSfntSize = ReadU32(woff.data() + 16);
        if (kWoffHeaderSize + kWoffEntrySize * std::uint64_t(count) > woff.size())
            return E_FAIL;

        struct Entry
        {
            std::uint32_t tag, offset, compLength, origLength, checksum;
            std::size_t index;
        };
        std::vector<Entry> entries;
        std::uint64_t needed = kSfntHeaderSize + kSfntRecordSize * std::uint64_t(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = woff.data() + kWoffHeaderSize + kWoffEntrySize * i;
            const Entry entry{ReadU32(p), ReadU32(p + 4), ReadU32(p + 8), ReadU32(p + 12), ReadU32(p + 16), i};
            if (std::uint64_t(entry.offset) + entry.compLength > woff.size() || entry.compLength > entry.origLength)
                return E_FAIL;
            needed += Pad4(entry.origLength);
            entries.push_back(entry);
        }
        // The size is checked before it is allocated. Since the padded tables fit into it, each
        // write below stays inside out; any surplus remains zero.
        if (needed > totalSfntSize || totalSfntSize > kLargestSfnt)
            return E_FAIL;
        std::stable_sort(
            entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.offset < b.offset; });

        std::vector<std::uint8_t> out(totalSfntSize, 0);
        // The binary search fields of the sfnt header: 10 tables give selector 3, range 128 and
        // shift 160 - 128 = 32. No tables give zeros.
        const std::uint32_t selector = count ? std::bit_width(count) - 1 : 0;
        const std::uint32_t searchRange = count ? 16u << selector : 0;
        PutU32(out.data(), ReadU32(woff.data() + 4));
        PutU16(out.data() + 4, count);
        PutU16(out.data() + 6, searchRange);
        PutU16(out.data() + 8, selector);
        PutU16(out.data() + 10, 16 * count - searchRange);

        std::size_t at = kSfntHeaderSize + kSfntRecordSize * count;
        std::uint32_t checksumSum = 0;
        std::uint8_t* headData = nullptr;
        std::uint32_t headLength = 0;
        for (const Entry& entry : entries) {
            std::uint8_t* record = out.data() + kSfntHeaderSize + kSfntRecordSize * entry.index;
            PutU32(record, entry.tag);
            // The encoder stored the checksum it computed, not the one it read, so a round trip
            // also mends wrong table checksums.
            PutU32(record + 4, entry.checksum);
            PutU32(record + 8, static_cast<std::uint32_t>(at));
            PutU32(record + 12, entry.origLength);
            const std::uint8_t* data = woff.data() + entry.offset;
            if (entry.compLength < entry.origLength) {
                uLongf size = entry.origLength;
                // zlib may write at most origLength bytes here; a shorter result is a failure as
                // well.
                if (uncompress(out.data() + at, &size, data, entry.compLength) != Z_OK || size != entry.origLength)
                    return E_FAIL;
            } else {
                std::copy_n(data, entry.origLength, out.data() + at);
            }
            checksumSum += entry.checksum;
            if (entry.tag == kTagHead) {
                headData = out.data() + at;
                headLength = entry.origLength;
            }
            at += Pad4(entry.origLength);
        }
        // Done last, because the sum needs the finished directory. headData is still valid, as out
        // is not resized after its allocation.
        if (headData && headLength >= kHeadMinimum) {
            const std::uint32_t sum = checksumSum + SumWords({out.data(), kSfntHeaderSize + kSfntRecordSize * count});
            PutU32(headData + kHeadAdjustment, kChecksumMagic - sum);
        }
        sfnt = std::move(out);
        return S_OK;
    });
}

HRESULT WOFF::Deliver(std::span<const std::uint8_t> sfnt)
{
    return Kw::Guard([&]() -> HRESULT {
        std::vector<std::uint8_t> woff;
        bool checksumsWrong = false;
        if (FAILED(EncodeFromSfnt(sfnt, woff, checksumsWrong)))
            return E_FAIL;
        // Decoding gives an sfnt with matching checksums and adjustment, and encoding that
        // replaces the first WOFF. The flag of the second pass is not looked at.
        if (checksumsWrong) {
            std::vector<std::uint8_t> mended;
            if (FAILED(DecodeToSfnt(woff, mended)) || FAILED(EncodeFromSfnt(mended, woff, checksumsWrong)))
                return E_FAIL;
        }
        if (!m_pOutput)
            return E_POINTER;
        Pixoria::Base64Encoder encoder(0, nullptr);
        RETURN_IF_FAILED(m_pOutput->StartWriteBuffer(nullptr, &encoder, 0));
        const HRESULT written = m_pOutput->WriteBytes(woff.data(), woff.size());
        // The buffer is ended even when the write failed; the write's error is then the one
        // answered.
        const HRESULT ended = m_pOutput->EndWriteBuffer();
        RETURN_IF_FAILED(written);
        return ended;
    });
}

HRESULT WOFF::WriteSubsetFont(std::span<const std::uint32_t> glyphs)
{
    RETURN_IF_FAILED(CollectGlyphs(glyphs, false));
    RETURN_IF_FAILED(BuildLocaTable());
    RETURN_IF_FAILED(ReadGlyphData());

    SetOmitCmap(false);
    std::vector<std::uint8_t> sfnt;
    RETURN_IF_FAILED(WriteToMemory([this] { return TTFont::WriteSubsetFont(); }, sfnt));
    return Deliver(sfnt);
}

HRESULT WOFF::ReadWholeFace(std::vector<std::uint8_t>& sfnt) const
{
    std::vector<std::uint8_t> file;
    RETURN_IF_FAILED(m_Source.ReadTable(kWholeFile, file));
    // A file with a single face is already the sfnt wanted and goes on unchanged.
    if (m_Source.FaceCount() <= 1) {
        sfnt = std::move(file);
        return S_OK;
    }
    // A collection face: its own sfnt, with the table offsets made relative to it.
    std::uint32_t directory = 0;
    RETURN_IF_FAILED(FindDirectoryOffset(m_Source, &directory));
    if (std::uint64_t(directory) + kSfntHeaderSize > file.size())
        return E_FAIL;
    const std::uint32_t count = ReadU16(file.data() + directory + 4);
    const std::uint64_t directoryEnd = kSfntHeaderSize + kSfntRecordSize * std::uint64_t(count);
    if (directory + directoryEnd > file.size())
        return E_FAIL;
    // Header and directory come first, so with 10 tables the first table lands at 12 + 160 = 172.
    std::vector<std::uint8_t> out(file.begin() + directory, file.begin() + directory + directoryEnd);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* record = out.data() + kSfntHeaderSize + kSfntRecordSize * i;
        const std::uint32_t offset = ReadU32(record + 8), length = ReadU32(record + 12);
        if (std::uint64_t(offset) + length > file.size())
            return E_FAIL;
        // The new offset is set before the data are appended, since record may dangle afterwards.
        // The changed directory can leave the head adjustment stale, which the encoder's check in
        // Deliver notices.
        PutU32(record + 8, static_cast<std::uint32_t>(out.size()));
        Append(out, std::span<const std::uint8_t>(file).subspan(offset, length));
        PadTo4(out);
    }
    sfnt = std::move(out);
    return S_OK;
}

HRESULT WOFF::WriteWholeFont()
{
    return Kw::Guard([&]() -> HRESULT {
        std::vector<std::uint8_t> sfnt;
        RETURN_IF_FAILED(ReadWholeFace(sfnt));
        return Deliver(sfnt);
    });
}

} // namespace ZntEmbed
