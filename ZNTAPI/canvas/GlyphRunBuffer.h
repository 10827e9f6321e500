#pragma once
// The glyph masks of a run of text on their way to the device, handed over together when the
// run ends, so that the device composes a whole run in one call. A mask is borrowed when its
// owner keeps it until the run is drawn (the glyph cache does while it is told when it may
// drop one); else it is copied at 8 bits a pixel.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ZNT {

// An 8-bit glyph mask in device pixels: height rows of width bytes, pitch bytes apart, its top
// left pixel at (x, y).
struct GlyphMask
{
    int x = 0, y = 0;
    int width = 0, height = 0;
    const std::uint8_t* bits = nullptr;
    int pitch = 0;
};

class GlyphRunBuffer
{
public:
    // Adds a mask with its top left pixel at (x, y): 8-bit coverage, or one bit a pixel
    // (high bit first) when oneBit. 8-bit rows are borrowed, not copied, when the caller keeps
    // them until the next Clear. False when memory is short (the buffer is as before).
    bool Add(int x, int y, int width, int height, const std::uint8_t* bits, int pitch, bool oneBit,
        bool borrowed = false) noexcept
    {
        if (!borrowed || oneBit || m_Masks.size() == m_Masks.capacity())
            return AddCopyOrGrow(x, y, width, height, bits, pitch, oneBit, borrowed);
        if (bits && width > 0 && height > 0)
            m_Masks.push_back({x, y, width, height, bits, pitch});
        return true;
    }
    bool Empty() const noexcept { return m_Masks.empty(); }
    // The masks added since the last Clear, in order; valid until the next Add or Clear.
    std::span<const GlyphMask> Masks() noexcept;
    void Clear() noexcept;

private:
    bool AddCopyOrGrow(
        int x, int y, int width, int height, const std::uint8_t* bits, int pitch, bool oneBit, bool borrowed) noexcept;

    struct Copy
    {
        std::size_t mask; // in m_Masks
        std::size_t offset; // of its first byte in m_Bytes
    };
    std::vector<GlyphMask> m_Masks; // bits of copies are set by Masks
    std::vector<Copy> m_Copies;
    std::vector<std::uint8_t> m_Bytes;
};

} // namespace ZNT
