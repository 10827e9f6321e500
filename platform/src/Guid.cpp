// Identifiers as text, and fresh random identifiers.
#include <ZNTComponent.h>
#include <ZNTPlatform/Guid.h>

#include <sys/random.h>

#include <cstring>

namespace {

constexpr char16_t kHex[] = u"0123456789ABCDEF";
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
constexpr std::size_t kGuidTextLength = 38;

// The value of one hexadecimal digit in either letter case, or -1, which GuidFromString tests for
// after reading a pair.
int HexValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    return -1;
}

// The bytes of the identifier in the order of its text.
void TextBytes(const GUID& guid, std::uint8_t (&bytes)[16])
{
    // Text shows the numeric fields with the highest byte first, whatever their order in memory:
    // Data1 0x12345678 gives 12 34 56 78. Data4 is already a byte sequence and is copied as it
    // stands.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(guid.Data1 >> (24 - 8 * i));
    bytes[4] = static_cast<std::uint8_t>(guid.Data2 >> 8);
    bytes[5] = static_cast<std::uint8_t>(guid.Data2);
    bytes[6] = static_cast<std::uint8_t>(guid.Data3 >> 8);
    bytes[7] = static_cast<std::uint8_t>(guid.Data3);
    std::memcpy(bytes + 8, guid.Data4, 8);
}

bool IsDashPosition(std::size_t position)
{
    return position == 9 || position == 14 || position == 19 || position == 24;
}

} // namespace

namespace Platform {

std::u16string GuidToString(const GUID& guid)
{
    std::uint8_t bytes[16];
    TextBytes(guid, bytes);
    std::u16string text;
    text.reserve(kGuidTextLength);
    text += u'{';
    for (int i = 0; i < 16; ++i) {
        // A dash goes before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += u'-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0xF];
    }
    text += u'}';
    return text;
}

bool GuidFromString(std::u16string_view text, GUID* guid)
{
    // The exact length is checked first, so the loop below can read text[i + 1] without leaving
    // the text. *guid is written only after the whole text has been accepted.
    if (!guid || text.size() != kGuidTextLength || text.front() != u'{' || text.back() != u'}')
        return false;
    std::uint8_t bytes[16];
    int count = 0;
    for (std::size_t i = 1; i + 1 < text.size();) {
        if (IsDashPosition(i)) {
            if (text[i] != u'-')
                return false;
            ++i;
            continue;
        }
        // Digits are read in pairs. Each group has an even number of digits, so a pair does not
        // straddle a dash in well-formed text; if one does, HexValue rejects it.
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0 || count == 16)
            return false;
        bytes[count++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    if (count != 16)
        return false;
    guid->Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16
        | static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    guid->Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid->Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid->Data4, bytes + 8, 8);
    return true;
}

} // namespace Platform

extern "C" {

int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity)
{
    // Needs room for 38 units and the NUL. A smaller buffer is left untouched and 0 is returned;
    // success returns 39.
    if (!text || capacity < static_cast<int>(kGuidTextLength + 1))
        return 0;
    const std::u16string formatted = Platform::GuidToString(guid);
    std::memcpy(text, formatted.data(), kGuidTextLength * sizeof(char16_t));
    text[kGuidTextLength] = 0;
    return static_cast<int>(kGuidTextLength + 1);
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* classId)
{
    if (!text || !classId)
        return E_POINTER;
    std::size_t length = 0;
    // Stops after 39 units: that is already too long for GuidFromString, so the rest of a long
    // text need not be read.
    while (text[length] != 0 && length <= kGuidTextLength)
        ++length;
    if (!Platform::GuidFromString({text, length}, classId)) {
        *classId = GUID_NULL;
        return E_INVALIDARG;
    }
    return S_OK;
}

// A random identifier (version 4, variant 1).
HRESULT CoCreateGuid(GUID* guid)
{
    if (!guid)
        return E_POINTER;
    std::uint8_t bytes[16];
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked, so the loop continues from where it stopped.
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0)
            return HRESULT_FROM_ERRNO(errno);
        filled += static_cast<std::size_t>(got);
    }
    // The upper four bits become the version and the lower four stay random: 0xAB turns into 0x4B.
    // In the next byte changed, the top two bits become 10, so 0xFF turns into 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    guid->Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16
        | static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    guid->Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid->Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid->Data4, bytes + 8, 8);
    return S_OK;
}

} // extern "C"
