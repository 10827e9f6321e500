// The building blocks of Compact Font Format (CFF 1.0) programs: INDEX structures,
// DICT operands and the standard-string names of Windows-1252 characters.
// Multi-byte values are big-endian.
#pragma once

#include <ZNTBase.h>

#include <Pixoria/DataWriter.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ZntEmbed {

// An INDEX: a count, the offsets of its items (from 1) and their data.
//
// The offset size asked for at the start is the least one written: an INDEX whose
// data outgrow it is written with offsets wide enough (up to 4 bytes), because the
// CharStrings of a few thousand glyphs soon pass 64 KiB.
class CFFIndex
{
public:
    // Starts an empty INDEX; E_FAIL for an offset size other than 1 to 4.
    HRESULT Start(std::uint8_t offSize);
    bool IsStarted() const noexcept { return m_OffSize != 0; }
    // Appends one item; E_FAIL when not started or past the 32-bit offsets.
    HRESULT AddItem(std::span<const std::uint8_t> item);
    HRESULT AddItem(std::string_view item)
    {
        return AddItem(std::span(reinterpret_cast<const std::uint8_t*>(item.data()), item.size()));
    }

    std::size_t Count() const noexcept { return m_Ends.size(); }
    // The offset size written: the asked one, or wider when the data need it.
    std::uint8_t OffSize() const noexcept;
    // Bytes written: 0 when not started, 2 when empty.
    std::size_t Size() const noexcept;
    // The written form appended to out.
    void AppendTo(std::vector<std::uint8_t>& out) const;
    HRESULT WriteTo(Pixoria::BufferingDataWriter& writer) const;

private:
    std::uint8_t m_OffSize = 0;
    std::vector<std::uint32_t> m_Ends; // the offset after each item, from 1
    std::vector<std::uint8_t> m_Data;
};

// DICT operands and operators, appended to a DICT's bytes.
void AppendDictInteger(std::vector<std::uint8_t>& dict, std::int32_t value);
// The value as "%G" prints it (in the "C" locale), in nibbles.
void AppendDictReal(std::vector<std::uint8_t>& dict, double value);
// Operators: one byte, or 12 and the second byte for the escaped ones.
void AppendDictOperator(std::vector<std::uint8_t>& dict, std::uint16_t op);
std::size_t DictIntegerLength(std::int32_t value) noexcept;

// Escaped DICT operators are 12 followed by their second byte; they are kept here
// as 0x0C00 plus that byte.
namespace CFFOperator {
inline constexpr std::uint16_t kFontBBox = 5;
inline constexpr std::uint16_t kCharset = 15;
inline constexpr std::uint16_t kCharStrings = 17;
inline constexpr std::uint16_t kPrivate = 18;
inline constexpr std::uint16_t kDefaultWidthX = 20;
inline constexpr std::uint16_t kNominalWidthX = 21;
inline constexpr std::uint16_t kFontMatrix = 0x0C00 | 7;
inline constexpr std::uint16_t kBaseFontName = 0x0C00 | 22;
inline constexpr std::uint16_t kROS = 0x0C00 | 30;
inline constexpr std::uint16_t kCIDFontVersion = 0x0C00 | 31;
inline constexpr std::uint16_t kCIDCount = 0x0C00 | 34;
inline constexpr std::uint16_t kFDArray = 0x0C00 | 36;
inline constexpr std::uint16_t kFDSelect = 0x0C00 | 37;
} // namespace CFFOperator

// The first string id after the 391 standard strings.
inline constexpr std::uint16_t kFirstCustomSID = 391;

// The standard-string id of the glyph name of a Windows-1252 character; 0 for
// characters without one (controls, unassigned codes and all above 255).
std::uint16_t CharsetSID(char16_t character) noexcept;

// The CFF header: major 1, minor 0, header size 4, absolute offset size 1.
inline constexpr std::uint8_t kCFFHeader[4] = {1, 0, 4, 1};

} // namespace ZntEmbed
