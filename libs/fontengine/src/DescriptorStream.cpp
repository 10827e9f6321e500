// The descriptor's own stream layout (see FontDescriptor.h).
#include "StreamIO.h"

#include <ZNTFontEngine/FontDescriptor.h>

#include <KwCore/Status.h>

#include <cmath>

namespace {

// Writes a font descriptor to a stream field by field, reads it back and computes its size in
// bytes. The three methods spell out the same field order and widths, so a change to one needs the
// same change in the others. A legacy descriptor stops after the strikethrough byte; the current
// layout goes on with the variable-font fields. Reading collects everything in locals and touches
// the descriptor only once all checks have passed.
constexpr std::uint16_t kCurrentVersion = 2;
constexpr std::uint16_t kOlderVersion = 1;
// Font names are short; anything longer is not a descriptor.
constexpr std::uint32_t kMaxNameUnits = 4096;
// More entries than any font has axes, twice over.
constexpr std::uint32_t kMaxVariationEntries = 1024;

// Four bytes beside the units themselves, two bytes each: "Arial" takes 4 + 10 = 14.
std::uint64_t StringSize(const std::u16string& text)
{
    return 4 + text.size() * sizeof(char16_t);
}

} // namespace

HRESULT ZNTFontDescriptor::WriteToStream(IStream* stream) const
{
    if (!stream)
        return E_POINTER;
    ZntFont::StreamWriter out(stream);
    out.Value(m_Legacy ? kOlderVersion : kCurrentVersion);
    out.String(m_FamilyName);
    out.String(m_StyleName);
    out.Value(m_Size);
    out.Value(m_Width);
    out.Value(m_MappingOption);
    out.Value(m_Encoding);
    out.Value(m_RenderOption);
    out.Value(static_cast<std::uint8_t>(m_Underline));
    out.Value(static_cast<std::uint8_t>(m_Strikethrough));
    // The older layout ends here, so variation settings of a legacy descriptor are not written.
    if (m_Legacy)
        return out.Status();
    out.Value(static_cast<std::uint8_t>(m_IsVariable));
    out.String(m_InstanceName);
    out.Value(static_cast<std::uint32_t>(m_Variations.size()));
    for (const auto& entry : m_Variations) {
        out.Value(entry.axisIndex);
        out.Value(entry.tag);
        out.Value(entry.value);
    }
    return out.Status();
}

// A legacy descriptor named "Arial" and "Bold" takes 2 + 14 + 12 + 30 = 58 bytes. The current
// layout adds 25 for an empty instance name and one variation entry.
std::uint64_t ZNTFontDescriptor::SizeInStream() const noexcept
{
    std::uint64_t size = 2 + StringSize(m_FamilyName) + StringSize(m_StyleName) + 8 + 8 + 4 + 4 + 4 + 1 + 1;
    if (!m_Legacy)
        size += 1 + StringSize(m_InstanceName) + 4 + m_Variations.size() * (4 + 4 + 8);
    return size;
}

HRESULT ZNTFontDescriptor::ReadFromStream(IStream* stream, bool olderDescriptor)
{
    if (!stream)
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        ZntFont::StreamReader in(stream);
        std::uint16_t version = 0;
        RETURN_IF_FAILED(in.Value(version));
        const bool older = olderDescriptor || m_Legacy;
        // The version must be exactly the expected one; there is no fallback from one layout to
        // the other.
        if (version != (older ? kOlderVersion : kCurrentVersion))
            return ZNT_E_INVALID_STREAM_DATA;

        std::u16string family, style, instance;
        double size = 0, width = 0;
        std::uint32_t mapping = 0, encoding = 0, render = 0;
        std::uint8_t underline = 0, strike = 0, variable = 0;
        // Results of the single reads are not looked at here; in.Status() is asked once after the
        // last field.
        in.String(family, kMaxNameUnits);
        in.String(style, kMaxNameUnits);
        in.Value(size);
        in.Value(width);
        in.Value(mapping);
        in.Value(encoding);
        in.Value(render);
        in.Value(underline);
        in.Value(strike);
        std::vector<ZntFont::VariationEntry> entries;
        if (!older) {
            in.Value(variable);
            in.String(instance, kMaxNameUnits);
            std::uint32_t count = 0;
            // Checked before the resize, so a damaged count cannot ask for a huge allocation.
            if (SUCCEEDED(in.Value(count)) && count > kMaxVariationEntries)
                return ZNT_E_INVALID_STREAM_DATA;
            entries.resize(count);
            for (auto& entry : entries) {
                in.Value(entry.axisIndex);
                in.Value(entry.tag);
                in.Value(entry.value);
                // A failed read is left to the status check below, so that its own error is
                // returned.
                if (SUCCEEDED(in.Status()) && !std::isfinite(entry.value))
                    return ZNT_E_INVALID_STREAM_DATA;
            }
        }
        RETURN_IF_FAILED(in.Status());
        if (!std::isfinite(size) || !std::isfinite(width))
            return ZNT_E_INVALID_STREAM_DATA;

        // Nothing above changed a member, so a failed read leaves the descriptor as it was. From
        // the older layout, the variable-font locals still hold their defaults and reset those
        // members.
        m_FamilyName = std::move(family);
        m_StyleName = std::move(style);
        // The preferred names are not in the stream and would otherwise still describe the
        // previous font.
        m_PreferredFamilyName.clear();
        m_PreferredStyleName.clear();
        m_Size = size;
        m_Width = width;
        m_MappingOption = mapping;
        m_Encoding = encoding;
        m_RenderOption = render;
        m_Underline = underline != 0;
        m_Strikethrough = strike != 0;
        m_IsVariable = variable != 0;
        m_InstanceName = std::move(instance);
        m_Variations = std::move(entries);
        // The realized font belonged to the old values, so the descriptor has to be mapped again.
        SetRealizedFontRefSafe(nullptr);
        return S_OK;
    });
}
