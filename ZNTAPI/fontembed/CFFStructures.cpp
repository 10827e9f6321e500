/*
 * Turns the small pieces of a CFF program into bytes: INDEX structures, DICT numbers and
 * operators, and standard string ids for characters. An INDEX has to be started before it takes
 * items; it keeps their bytes in one block with the end offsets beside it, and settles the offset
 * width when its size or bytes are asked for. Size and output share that choice, so a caller can
 * compute a layout from sizes before writing anything. The DICT functions keep no state and append
 * to the caller's vector, where operands come before their operator.
 */
#include "CFFStructures.h"

#include <KwCore/Status.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace ZntEmbed {
namespace {

// The smallest one-byte integer is -107 + 139 = 32, so lead bytes below 32 are free for these
// markers.
constexpr std::uint8_t kEscape = 12;
constexpr std::uint8_t kRealStart = 30;
constexpr std::uint8_t kShortInt = 28;
constexpr std::uint8_t kLongInt = 29;

// Nibbles of a real operand.
constexpr std::uint8_t kPoint = 0xA;
constexpr std::uint8_t kExponent = 0xB;
// One nibble stands for both the exponent letter and its minus sign.
constexpr std::uint8_t kNegativeExponent = 0xC;
constexpr std::uint8_t kMinus = 0xE;
constexpr std::uint8_t kEnd = 0xF;

// Standard strings of the glyph names of Windows-1252 128 to 255.
constexpr std::array<std::uint8_t, 128> kHighSIDs = {
    0, 0, 117, 101, 118, 121, 112, 113, 126, 122, 192, 107, 142, 0, 0, 0, //
    0, 65, 8, 105, 119, 116, 111, 137, 127, 153, 221, 108, 148, 0, 0, 198, //
    0, 96, 97, 98, 103, 100, 160, 102, 131, 170, 139, 106, 151, 14, 165, 128, //
    161, 156, 164, 169, 125, 152, 115, 114, 133, 150, 143, 120, 158, 155, 163, 123, //
    174, 171, 172, 176, 173, 175, 138, 177, 181, 178, 179, 180, 185, 182, 183, 184, //
    154, 186, 190, 187, 188, 191, 189, 168, 141, 196, 193, 194, 195, 197, 157, 149, //
    203, 200, 201, 205, 202, 204, 144, 206, 210, 207, 208, 209, 214, 211, 212, 213, //
    167, 215, 219, 216, 217, 220, 218, 159, 147, 225, 222, 223, 224, 226, 162, 227, //
};

std::size_t OffsetBytesFor(std::uint32_t offset) noexcept
{
    if (offset <= 0xFF)
        return 1;
    if (offset <= 0xFFFF)
        return 2;
    if (offset <= 0xFFFFFF)
        return 3;
    return 4;
}

void AppendOffset(std::vector<std::uint8_t>& out, std::uint32_t offset, std::uint8_t size)
{
    // High byte first: size 2 shifts by 8, then by 0. Bytes above the given size are dropped, so
    // the size must suit the largest offset.
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(offset >> shift));
}

} // namespace

HRESULT CFFIndex::Start(std::uint8_t offSize)
{
    if (offSize < 1 || offSize > 4)
        return E_FAIL;
    m_OffSize = offSize;
    // A restart discards earlier items, which lets a layout loop refill the same INDEX each round.
    m_Ends.clear();
    m_Data.clear();
    return S_OK;
}

HRESULT CFFIndex::AddItem(std::span<const std::uint8_t> item)
{
    if (!m_OffSize)
        return E_FAIL;
    // Offsets count from 1 and must fit 32 bits.
    if (item.size() >= std::numeric_limits<std::uint32_t>::max() - m_Data.size())
        return E_FAIL;
    return Kw::Guard([&]() -> HRESULT {
        m_Data.insert(m_Data.end(), item.begin(), item.end());
        // The end is one past the item's last byte, counted from 1: items of 3 and 5 bytes give 4
        // and 9. An empty item repeats the offset before it.
        m_Ends.push_back(static_cast<std::uint32_t>(m_Data.size() + 1));
        return S_OK;
    });
}

std::uint8_t CFFIndex::OffSize() const noexcept
{
    // The last offset, data size plus 1, is the largest and decides the width: 254 data bytes
    // still fit one-byte offsets, 255 need two.
    return static_cast<std::uint8_t>(
        std::max<std::size_t>(m_OffSize, OffsetBytesFor(std::uint32_t(m_Data.size() + 1))));
}

std::size_t CFFIndex::Size() const noexcept
{
    if (!m_OffSize)
        return 0;
    if (m_Ends.empty())
        return 2;
    // Two count bytes, one for the offset size, and one offset more than there are items: items of
    // 3 and 5 bytes take 3 + 3 + 8 = 14.
    return 3 + OffSize() * (m_Ends.size() + 1) + m_Data.size();
}

void CFFIndex::AppendTo(std::vector<std::uint8_t>& out) const
{
    if (!m_OffSize)
        return;
    out.reserve(out.size() + Size());
    out.push_back(std::uint8_t(m_Ends.size() >> 8));
    out.push_back(std::uint8_t(m_Ends.size()));
    if (m_Ends.empty())
        return;
    const std::uint8_t size = OffSize();
    out.push_back(size);
    // Each item starts where the one before ends, so the first needs this extra offset.
    AppendOffset(out, 1, size);
    for (const std::uint32_t end : m_Ends)
        AppendOffset(out, end, size);
    out.insert(out.end(), m_Data.begin(), m_Data.end());
}

HRESULT CFFIndex::WriteTo(Pixoria::BufferingDataWriter& writer) const
{
    return Kw::Guard([&]() -> HRESULT {
        std::vector<std::uint8_t> bytes;
        AppendTo(bytes);
        return writer.WriteBytes(bytes.data(), bytes.size());
    });
}

std::size_t DictIntegerLength(std::int32_t value) noexcept
{
    // These ranges must stay in step with those of AppendDictInteger.
    if (value >= -107 && value <= 107)
        return 1;
    if (value >= -1131 && value <= 1131)
        return 2;
    if (value >= -32768 && value <= 32767)
        return 3;
    return 5;
}

void AppendDictInteger(std::vector<std::uint8_t>& dict, std::int32_t value)
{
    if (value >= -107 && value <= 107) {
        dict.push_back(std::uint8_t(value + 139));
    } else if (value >= 108 && value <= 1131) {
        // 1000 leaves 892, written as 250 and 124; -1000 leaves the same 892 but is written as 254
        // and 124.
        dict.push_back(std::uint8_t((value - 108) / 256 + 247));
        dict.push_back(std::uint8_t((value - 108) % 256));
    } else if (value >= -1131 && value <= -108) {
        dict.push_back(std::uint8_t((-value - 108) / 256 + 251));
        dict.push_back(std::uint8_t((-value - 108) % 256));
    } else if (value >= -32768 && value <= 32767) {
        dict.push_back(kShortInt);
        dict.push_back(std::uint8_t(std::uint16_t(value) >> 8));
        dict.push_back(std::uint8_t(value));
    } else {
        const auto u = static_cast<std::uint32_t>(value);
        dict.insert(dict.end(),
            {kLongInt, std::uint8_t(u >> 24), std::uint8_t(u >> 16), std::uint8_t(u >> 8), std::uint8_t(u)});
    }
}

void AppendDictReal(std::vector<std::uint8_t>& dict, double value)
{
    // to_chars in the general form with 6 digits prints what "%G" prints, whatever the locale.
    char text[32];
    // 0.001 gives the nibbles 0 A 0 0 1, which with the end nibble become the bytes 0A 00 1F.
    const auto printed = std::to_chars(std::begin(text), std::end(text), value, std::chars_format::general, 6);
    std::vector<std::uint8_t> nibbles;
    for (const char* p = text; p != printed.ptr; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            nibbles.push_back(std::uint8_t(c - '0'));
        } else if (c == '.') {
            nibbles.push_back(kPoint);
        } else if (c == 'e' || c == 'E') {
            // The minus is skipped along with the letter, or it would add a nibble of its own. A
            // plus sign matches no branch and is left out.
            if (p + 1 != printed.ptr && p[1] == '-') {
                nibbles.push_back(kNegativeExponent);
                ++p;
            } else {
                nibbles.push_back(kExponent);
            }
        } else if (c == '-') {
            nibbles.push_back(kMinus);
        }
    }
    // The end nibble fills a half-used last byte; a full last byte is followed by a byte of two.
    if (nibbles.size() % 2)
        nibbles.push_back(kEnd);
    else
        nibbles.insert(nibbles.end(), {kEnd, kEnd});
    dict.push_back(kRealStart);
    for (std::size_t i = 0; i + 1 < nibbles.size(); i += 2)
        dict.push_back(std::uint8_t(nibbles[i] << 4 | nibbles[i + 1]));
}

void AppendDictOperator(std::vector<std::uint8_t>& dict, std::uint16_t op)
{
    // 0x0C07 becomes 12 and 7; the cast below drops the high byte.
    if (op > 0xFF)
        dict.push_back(kEscape);
    dict.push_back(std::uint8_t(op));
}

std::uint16_t CharsetSID(char16_t character) noexcept
{
    if (character < 32 || character == 127 || character > 255)
        return 0;
    if (character <= 38)
        return character - 31;
    // Ids follow the ASCII order with a distance of 31 ('A', 65, is 34), except for the straight
    // quote and the grave accent, whose places in that order belong to the curly quotes.
    if (character == 39)
        return 104;
    if (character <= 95)
        return character - 31;
    if (character == 96)
        return 124;
    if (character <= 126)
        return character - 31;
    // The first test leaves 128 to 255 here, so the index stays within the table.
    return kHighSIDs[character - 128];
}

} // namespace ZntEmbed
