#include "Type0.h"

#include "SfntSource.h"
#include "TTFontInstance.h"
#include "Type1.h"
#include "Type42.h"
#include "text/FontNames.h"

#include <ZNTFontEmbed.h>

#include <KwCore/Status.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace ZntEmbed {

std::vector<Type0Descendant> Type0Font::BuildDescendants(const CFontInfoCollector& collector)
{
    const char16_t* name = collector.GetPostscriptName();
    const std::u16string base = name ? name : u"";
    std::vector<Type0Descendant> descendants;
    for (const CGMap& record : collector.Records()) {
        const auto index = static_cast<std::uint16_t>((record.gid >> 8) & 0xFF);
        auto at = std::find_if(descendants.begin(), descendants.end(),
            [&](const Type0Descendant& descendant) { return descendant.index == index; });
        if (at == descendants.end()) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "_%04X", unsigned(index));
            descendants.push_back({base + std::u16string(suffix, suffix + std::strlen(suffix)), {}, index});
            at = descendants.end() - 1;
        }
        if (std::find(at->glyphIds.begin(), at->glyphIds.end(), record.gid) == at->glyphIds.end())
            at->glyphIds.push_back(record.gid);
    }
    return descendants;
}

HRESULT Type0Font::WriteType0Font(std::int32_t output)
{
    if (output != tovuZNTFontTypeType1 && output != tovuZNTFontTypeType42)
        return E_INVALIDARG;
    return Kw::Guard([&]() -> HRESULT {
        const std::vector<Type0Descendant> descendants = BuildDescendants(m_Collector);
        const MappedFont& font = m_Collector.GetMappedFont();
        const EngineSfntSource engineSource(font);
        // A variable font's descendants take their glyphs from one instance of all of them.
        std::optional<MemorySfntSource> instanceSource;
        if (output == tovuZNTFontTypeType42 && font.GetRealizedFont() && font.GetRealizedFont()->IsVariable()) {
            std::vector<std::uint8_t> instance;
            RETURN_IF_FAILED(TTFontInstance(m_Collector, &m_Writer).WriteInstanceSfnt(instance));
            instanceSource.emplace(std::move(instance));
        }
        const SfntSource& sfnt = instanceSource ? static_cast<const SfntSource&>(*instanceSource) : engineSource;
        for (const Type0Descendant& descendant : descendants) {
            if (output == tovuZNTFontTypeType1) {
                Type1Font type1(m_Writer, m_Collector);
                RETURN_IF_FAILED(type1.WriteType1Font(&descendant));
            } else {
                Type42 type42(sfnt, &m_Writer, m_Collector);
                RETURN_IF_FAILED(type42.WriteFont(&descendant));
            }
        }

        RETURN_IF_FAILED(m_Writer.WriteText("\r\n11 dict begin\r\n/FontType 0 def\r\n/WMode 0 def\r\n"
                                            "/FMapType 2 def\r\n/FontMatrix [1 0 0 1 0 0] def\r\n"
                                            "/Encoding 256 array def\r\n"
                                            "0 1 255 {Encoding exch dup put} for\r\n"
                                            "/FDepVector 256 array def\r\n"
                                            "0 1 255 { FDepVector exch /NotDefFont findfont put } for\r\n"));
        for (const Type0Descendant& descendant : descendants)
            RETURN_IF_FAILED(m_Writer.WriteFormatWide(
                u"FDepVector %d /%s findfont put\r\n", int(descendant.index), descendant.name.c_str()));
        std::u16string composite;
        GetCompositeFontName(&m_Collector.GetMappedFont(), composite);
        RETURN_IF_FAILED(m_Writer.WriteFormatWide(u"currentdict end /%s exch definefont pop\r\n", composite.c_str()));
        return m_Writer.WriteText("\r\n");
    });
}

} // namespace ZntEmbed
