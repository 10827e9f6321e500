// ZNTFontEngine: a font description mapped to a realised font at a size.
//
// Two sizes meet here. The description's Size and Width are text units: the
// layout works in them, with unhinted design advances, so that line breaks do
// not change with the zoom. The mapped size is what the caller passed to
// MapFont (the description's size under the device transform): glyph bitmaps
// are rendered at it.
#pragma once

#include <ZNTFontEngine/FontDescriptor.h>

class MappedFont
{
public:
    MappedFont() = default;
    MappedFont(const MappedFont& other) = default;
    MappedFont& operator=(const MappedFont& other) = default;

    bool IsMapped() const noexcept { return static_cast<bool>(m_Font); }
    // The realised font; the mapped font keeps a reference.
    ZNTCacheFontDescriptor* GetRealizedFont() const noexcept { return m_Font.Get(); }
    // True when the engine mapped another family than the one asked for.
    bool IsSubstituted() const noexcept { return m_Substituted; }
    const ZNTFontMetrics& GetFontMetric() const noexcept { return m_Metrics; }
    double GetUnitsPerEm() const noexcept { return m_Metrics.unitsPerEm; }

    // Text units.
    double GetSize() const noexcept { return m_Size; }
    double GetWidth() const noexcept { return m_Width; }
    double GetAscent() const noexcept { return m_Metrics.ascent * m_ScaleY; }
    double GetDescent() const noexcept { return m_Metrics.descent * m_ScaleY; } // negative
    double GetLineGap() const noexcept { return m_Metrics.lineGap * m_ScaleY; }
    double GetMaxAdvanceWidth() const noexcept { return m_Metrics.maxAdvanceWidth * m_ScaleX; }
    double GetRealUnderlineSize() const noexcept { return m_Metrics.underlineThickness * m_ScaleY; }
    double GetRealStrikethroughSize() const noexcept { return m_Metrics.strikethroughThickness * m_ScaleY; }
    double GetUnderlinePosition() const noexcept { return m_Metrics.underlinePosition * m_ScaleY; }
    double GetStrikethroughPosition() const noexcept { return m_Metrics.strikethroughPosition * m_ScaleY; }
    // Height over width of the em square (Size / Width).
    double GetVerticalSizeFactor() const noexcept { return m_Width != 0.0 ? m_Size / m_Width : 1.0; }
    bool HasUnderline() const noexcept { return m_Underline; }
    bool HasStrikethrough() const noexcept { return m_Strikethrough; }

    // Outline units are font design units (× 64 in the 26.6 points of a
    // GlyphGeometry, which the caller divides by 64): x text units per design
    // unit, y likewise, and the vertical offset of the outline origin.
    double GetOutlineScaleX() const noexcept { return m_ScaleX; }
    double GetOutlineScaleY() const noexcept { return m_ScaleY; }
    double GetOutlineOffset() const noexcept { return m_Raise; }
    // Bitmap units are device pixels of the mapped size: text units per pixel.
    double GetBitmapScaleX() const noexcept { return m_PixelWidth > 0 ? m_Width / m_PixelWidth : 0.0; }
    double GetBitmapScaleY() const noexcept { return m_PixelSize > 0 ? m_Size / m_PixelSize : 0.0; }
    // The mapped em size in pixels (rounded); their product bounds bitmap caching.
    std::uint32_t GetPixelWidth() const noexcept { return m_PixelWidth; }
    std::uint32_t GetPixelHeight() const noexcept { return m_PixelSize; }

    // The code point's glyph in this font (symbol lookup when the symbol switch is on).
    std::uint32_t MapCharToGlyph(char32_t code) const noexcept;
    bool IsSymbol() const noexcept { return m_SymbolSwitch; }

    // Rendering: option word 0 forbids hinting; mode 0, 1 monochrome, 2 grey,
    // 3 grey lightly hinted. UpdateFlags makes changes of both take effect.
    std::uint32_t m_OptionWord = 1;
    std::uint32_t m_RenderingMode = 3;
    void UpdateFlags() noexcept { m_AppliedOption = m_OptionWord, m_AppliedMode = m_RenderingMode; }
    std::uint32_t GetAppliedRenderingMode() const noexcept { return m_AppliedMode; }
    std::uint32_t GetAppliedOptionWord() const noexcept { return m_AppliedOption; }

    // Glyph state: 1 superscript, 2 subscript, plus 4 small capitals. The
    // state scales and raises the glyphs; the state flag is set while a state
    // other than 0 is in force.
    void SwitchToState(std::uint32_t state, bool keepFlag) noexcept;
    std::uint32_t GetState() const noexcept { return m_State; }
    bool GetStateFlag() const noexcept { return m_StateFlag; }
    void ClearStateFlag() noexcept { m_StateFlag = false; }
    // Size factor of the current state (1 without a state); small capitals
    // scale only the units whose source was lower case, by GetSmallCapsScale.
    double GetStateScale() const noexcept { return m_StateScale; }
    double GetSmallCapsScale() const noexcept
    {
        if (!(m_State & 4))
            return 1.0;
        return m_Metrics.xHeight > 0 && m_Metrics.capHeight > 0
            ? static_cast<double>(m_Metrics.xHeight) / m_Metrics.capHeight
            : 0.75;
    }

    // The variation coordinates the font is shaped and drawn at (design units, one per axis).
    const std::vector<double>& GetCoordinates() const noexcept { return m_Coordinates; }

private:
    friend class ZNTFontEngine;
    void ApplyState() noexcept;

    ZntFont::FontRef m_Font;
    ZNTFontMetrics m_Metrics;
    bool m_Substituted = false;
    bool m_Underline = false;
    bool m_Strikethrough = false;
    bool m_SymbolSwitch = false;
    double m_Size = 0.0;
    double m_Width = 0.0;
    std::uint32_t m_PixelSize = 0;
    std::uint32_t m_PixelWidth = 0;
    double m_ScaleX = 0.0;
    double m_ScaleY = 0.0;
    double m_Raise = 0.0;
    double m_BaseScaleX = 0.0;
    double m_BaseScaleY = 0.0;
    std::uint32_t m_State = 0;
    bool m_StateFlag = false;
    double m_StateScale = 1.0;
    std::uint32_t m_AppliedOption = 1;
    std::uint32_t m_AppliedMode = 3;
    std::vector<double> m_Coordinates;
};
