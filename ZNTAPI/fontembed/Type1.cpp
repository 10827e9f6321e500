#include "Type1.h"

#include <ZNTErrors.h>

#include <ZNTFontEngine/FontEngine.h>

#include <KwCore/Status.h>

#include <map>
#include <string_view>

namespace ZntEmbed {
namespace {

constexpr double kEm = 1000.0;
constexpr std::uint32_t kNotDef = 0;
constexpr std::uint8_t kLeadBytes[4] = {};

// The glyphs of the CharStrings dictionary, drawn from their outlines through one
// walk of the font engine.
struct OutlineGlyphs
{
    T1CharString& charString;
    double scale;
    HRESULT status = S_OK;
};

bool WriteOutlineGlyph(const MappedFont*, const GlyphImage* image, const ZntFont::Matrix&, unsigned,
    FontEngineUnlock* unlock, void* context)
{
    auto& glyphs = *static_cast<OutlineGlyphs*>(context);
    // The writer may reach a host's stream, which may call back into the library.
    if (unlock)
        unlock->Unlock();
    glyphs.status = glyphs.charString.WriteOutlineGlyph(image->glyph, *image, glyphs.scale);
    return SUCCEEDED(glyphs.status);
}

HRESULT EnumOutlines(
    const MappedFont& font, std::span<const std::uint32_t> glyphs, T1CharString& charString, double scale)
{
    if (glyphs.empty())
        return S_OK;
    OutlineGlyphs context{charString, scale};
    const ZntFont::Matrix identity;
    const HRESULT hr = ZNTFontEngine::EnumGlyphs(
        &font, glyphs.data(), glyphs.size(), identity, ZNTFontEngine::kDesignOutline, 0, WriteOutlineGlyph, &context);
    RETURN_IF_FAILED(context.status);
    return hr;
}

// The plain data of a Type 1 source handed to visit(id, bytes): the charstrings of
// the glyphs or, without glyphs, the subroutines by number (numbers may have gaps).
template <class Visit>
HRESULT EnumGlyphsData(const MappedFont& font, std::span<const std::uint32_t> glyphs, Visit&& visit)
{
    std::vector<std::uint8_t> plain;
    if (!glyphs.empty()) {
        for (const std::uint32_t glyph : glyphs) {
            RETURN_IF_FAILED(ZNTFontEngine::GetT1CharString(&font, glyph, plain));
            RETURN_IF_FAILED(visit(glyph, plain));
        }
        return S_OK;
    }
    std::uint32_t count = 0;
    RETURN_IF_FAILED(ZNTFontEngine::GetT1SubrCount(&font, &count));
    for (std::uint32_t index = 0; index < count; ++index) {
        const HRESULT found = ZNTFontEngine::GetT1Subr(&font, index, plain);
        RETURN_IF_FAILED(found);
        if (found == S_OK)
            RETURN_IF_FAILED(visit(index, plain));
    }
    return S_OK;
}

// A Private list: "<name> [" then "%d " per value, then the closing text.
HRESULT WriteList(Pixoria::BufferingDataWriter& writer, std::string_view name, const std::vector<std::int32_t>& values,
    std::string_view close)
{
    RETURN_IF_FAILED(writer.WriteFormat("/%.*s [", static_cast<int>(name.size()), name.data()));
    for (const std::int32_t value : values)
        RETURN_IF_FAILED(writer.WriteFormat("%d ", value));
    return writer.WriteText(close);
}

constexpr std::string_view kPrivateProcedures = "/RD {string currentfile exch readstring pop} executeonly def\n"
                                                "/ND {noaccess def} executeonly def\n"
                                                "/NP {noaccess put} executeonly def\n";

} // namespace

HRESULT Type1Font::WriteType1Font(const Type0Descendant* descendant)
{
    return Kw::Guard([&]() -> HRESULT {
        const MappedFont& font = m_Collector.GetMappedFont();
        const ZNTCacheFontDescriptor* realized = font.GetRealizedFont();
        if (!realized || realized->GetUnitsPerEm() == 0)
            return E_FAIL;
        m_Scale = kEm / realized->GetUnitsPerEm();
        m_bCopyCharStrings = realized->GetFontType() == FontSourceType::Type1 && realized->GetUnitsPerEm() == kEm;
        const char16_t* collectorName = m_Collector.GetPostscriptName();
        const std::u16string name = descendant ? descendant->name : std::u16string(collectorName ? collectorName : u"");
        if (name.empty())
            return E_FAIL;

        RETURN_IF_FAILED(WriteClearText(name, descendant));
        const HRESULT encrypted = WriteEncryptedPart();
        m_pHex.reset();
        m_pEexec.reset();
        RETURN_IF_FAILED(encrypted);
        return WriteTrailer();
    });
}

HRESULT Type1Font::WriteClearText(const std::u16string& name, const Type0Descendant* descendant)
{
    const ZNTFontMetrics& metrics = m_Collector.GetMappedFont().GetFontMetric();
    const auto box = [&](double value) { return static_cast<int>(value * m_Scale); };

    RETURN_IF_FAILED(m_Writer.WriteText("\r\n"));
    const std::uint64_t start = m_Writer.Position();
    RETURN_IF_FAILED(m_Writer.WriteFormatWide(u"%%!FontType1-1.0 : %s \r\n", name.c_str()));
    RETURN_IF_FAILED(m_Writer.WriteText("12 dict begin\r\n/FontInfo 2 dict dup begin\r\n"));
    RETURN_IF_FAILED(m_Writer.WriteFormat("/version (%s) readonly def\r\n", kLibraryVersion));
    RETURN_IF_FAILED(m_Writer.WriteText("end readonly def\r\n"));
    RETURN_IF_FAILED(m_Writer.WriteFormatWide(u"/FontName /%s  def\r\n", name.c_str()));
    RETURN_IF_FAILED(m_Writer.WriteText("/PaintType 0 def\r\n/FontType 1 def\r\n"
                                        "/FontMatrix [0.001 0 0 0.001 0 0] def\r\n"));
    RETURN_IF_FAILED(m_Writer.WriteFormat("/FontBBox {%d %d %d %d} readonly def\r\n", box(metrics.boxXMin),
        box(metrics.boxYMin), box(metrics.boxXMax), box(metrics.boxYMax)));
    RETURN_IF_FAILED(m_Writer.WriteText("/Encoding 256 array\r\n0 1 255 {1 index exch /.notdef put} for\r\n"));
    for (const auto& [code, glyph] : EncodingOf(m_Collector, descendant))
        RETURN_IF_FAILED(m_Writer.WriteFormat("dup %u /%u put\r\n", code, glyph));
    RETURN_IF_FAILED(m_Writer.WriteText("readonly def\r\ncurrentdict end\r\ncurrentfile eexec\r\n"));
    m_ClearTextLength = m_Writer.Position() - start;
    return S_OK;
}

HRESULT Type1Font::WriteEncryptedPart()
{
    m_pHex.reset();
    m_pEexec = std::make_unique<Pixoria::EexecCompressor>();
    m_pHex = std::make_unique<Pixoria::ASCIIHexDataEncoder>(64);
    if (FAILED(m_Writer.StartWriteBuffer(m_pEexec.get(), m_pHex.get(), 0)))
        return ZNT_E_FONT_ENCODING_FAILED;
    T1CharString charString(&m_Writer);
    const HRESULT written = [&]() -> HRESULT {
        RETURN_IF_FAILED(m_Writer.WriteBytes(kLeadBytes, sizeof kLeadBytes));
        RETURN_IF_FAILED(m_bCopyCharStrings ? WriteType1Private(charString) : WriteOutlinePrivate(charString));
        RETURN_IF_FAILED(WriteCharStrings(charString));
        RETURN_IF_FAILED(m_Writer.WriteText("end\nend\nreadonly put\nnoaccess put\n"
                                            "dup /FontName get exch definefont pop\n"
                                            "mark currentfile closefile\n"));
        return m_Writer.Flush();
    }();
    // The section is closed on every route, so that what follows is clear text.
    const HRESULT ended = m_Writer.EndWriteBuffer();
    RETURN_IF_FAILED(written);
    return ended;
}

HRESULT Type1Font::WriteOutlinePrivate(T1CharString& charString)
{
    RETURN_IF_FAILED(m_Writer.WriteText("dup /Private 10 dict dup begin\n"));
    RETURN_IF_FAILED(m_Writer.WriteText(kPrivateProcedures));
    RETURN_IF_FAILED(m_Writer.WriteText("/BlueValues [ ] def\n/StemSnapH [ ] def\n/StemSnapV [ ] def\n"
                                        "/MinFeature {16 16} def\n"
                                        // The fixed entry every Private dictionary carries.
                                        "/password 5839 def\n"
                                        "/OtherBlues [ ] def\n"
                                        "/Subrs 5 array \n"));

    // The standard subroutines of the format: flex (0 to 2), a plain return (3) and
    // hint replacement (4).
    struct Subr
    {
        std::initializer_list<double> numbers;
        std::initializer_list<std::string_view> operators;
    };
    const Subr subrs[] = {
        {{3, 0}, {"callothersubr", "pop", "pop", "setcurrentpoint", "return"}},
        {{0, 1}, {"callothersubr", "return"}},
        {{0, 2}, {"callothersubr", "return"}},
        {{}, {"return"}},
        {{1, 3}, {"callothersubr", "pop", "callsubr", "return"}},
    };
    for (std::uint32_t index = 0; index < std::size(subrs); ++index) {
        RETURN_IF_FAILED(charString.Encrypt());
        for (const double number : subrs[index].numbers)
            RETURN_IF_FAILED(charString.EncodeNumber(number));
        for (const std::string_view name : subrs[index].operators)
            RETURN_IF_FAILED(charString.EncodeOperator(name));
        RETURN_IF_FAILED(charString.WriteBuiltSubr(index, index == 0 ? "NP\n" : " NP\n"));
    }
    return m_Writer.WriteText("ND\n");
}

HRESULT Type1Font::WriteType1Private(T1CharString& charString)
{
    const MappedFont& font = m_Collector.GetMappedFont();
    Type1HintInfo hints;
    RETURN_IF_FAILED(ZNTFontEngine::GetType1FontHintInfo(&font, &hints));

    RETURN_IF_FAILED(m_Writer.WriteText("dup /Private 20 dict dup begin\n"));
    RETURN_IF_FAILED(m_Writer.WriteText(kPrivateProcedures));
    RETURN_IF_FAILED(WriteList(m_Writer, "BlueValues", hints.blueValues, "]ND\n"));
    RETURN_IF_FAILED(WriteList(m_Writer, "OtherBlues", hints.otherBlues, "]ND\n"));
    RETURN_IF_FAILED(WriteList(m_Writer, "FamilyBlues", hints.familyBlues, "] def\n"));
    RETURN_IF_FAILED(WriteList(m_Writer, "FamilyOtherBlues", hints.familyOtherBlues, "] def\n"));
    RETURN_IF_FAILED(WriteList(m_Writer, "StemSnapH", hints.stemSnapH, "] def\n"));
    RETURN_IF_FAILED(WriteList(m_Writer, "StemSnapV", hints.stemSnapV, "] def\n"));
    // The engine keeps the blue scale as a 16.16 value of a thousand times the scale.
    RETURN_IF_FAILED(m_Writer.WriteFormat("/BlueScale %.6g def\n", hints.blueScale / 65536.0 / 1000.0));
    RETURN_IF_FAILED(m_Writer.WriteFormat("/ExpansionFactor %.6g def\n", hints.expansionFactor));
    RETURN_IF_FAILED(m_Writer.WriteFormat("/BlueShift %d def\n/BlueFuzz  %d def\n", hints.blueShift, hints.blueFuzz));
    // A standard stem of 0 is no stem: left out, as the font left it.
    if (hints.stdHW > 0)
        RETURN_IF_FAILED(m_Writer.WriteFormat("/StdHW [%u] def\n", static_cast<std::uint16_t>(hints.stdHW)));
    if (hints.stdVW > 0)
        RETURN_IF_FAILED(m_Writer.WriteFormat("/StdVW [%u] def\n", static_cast<std::uint16_t>(hints.stdVW)));
    RETURN_IF_FAILED(m_Writer.WriteFormat("/LanguageGroup %d def\n", hints.languageGroup));
    RETURN_IF_FAILED(m_Writer.WriteText(hints.forceBold ? "/ForceBold true def\n" : "/ForceBold false def\n"));
    RETURN_IF_FAILED(m_Writer.WriteText(hints.roundStemUp ? "/RndStemUp true def\n" : "/RndStemUp false def\n"));
    RETURN_IF_FAILED(m_Writer.WriteText("/MinFeature {16 16}ND\n/password 5839 def\n"));

    std::uint32_t count = 0;
    RETURN_IF_FAILED(ZNTFontEngine::GetT1SubrCount(&font, &count));
    RETURN_IF_FAILED(m_Writer.WriteFormat("/Subrs %u array \n", count));
    RETURN_IF_FAILED(EnumGlyphsData(font, {}, [&](std::uint32_t index, std::span<const std::uint8_t> plain) {
        return charString.WriteSubr(index, plain, " NP\n");
    }));
    return m_Writer.WriteText("ND\n");
}

HRESULT Type1Font::WriteCharStrings(T1CharString& charString)
{
    const MappedFont& font = m_Collector.GetMappedFont();
    std::vector<std::uint32_t> glyphs = DistinctGlyphs(m_Collector);
    glyphs.insert(glyphs.begin(), kNotDef);
    RETURN_IF_FAILED(m_Writer.WriteFormat("2 index /CharStrings %zu dict dup begin\n", glyphs.size()));
    if (!m_bCopyCharStrings)
        return EnumOutlines(font, glyphs, charString, m_Scale);

    // A seac may hide in a subroutine that the glyph calls.
    std::map<std::uint32_t, std::vector<std::uint8_t>> subroutines;
    RETURN_IF_FAILED(EnumGlyphsData(font, {}, [&](std::uint32_t index, std::span<const std::uint8_t> plain) {
        subroutines[index].assign(plain.begin(), plain.end());
        return S_OK;
    }));
    const SubroutineLookup lookup = [&](std::uint32_t index) {
        const auto at = subroutines.find(index);
        return at == subroutines.end() ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(at->second);
    };
    return EnumGlyphsData(font, glyphs, [&](std::uint32_t glyph, std::span<const std::uint8_t> plain) {
        if (UsesSeac(plain, lookup))
            return EnumOutlines(font, std::span(&glyph, 1), charString, m_Scale);
        return charString.WriteType1Glyph(glyph, plain);
    });
}

HRESULT Type1Font::WriteTrailer()
{
    // 512 zeros: a line of 41, eleven of 40 and one of 31.
    constexpr std::size_t kZeros = 512, kFirstLine = 41, kLine = 40;
    std::string trailer;
    for (std::size_t i = 1; i <= kZeros; ++i) {
        trailer += '0';
        if (i >= kFirstLine && i < kZeros && (i - kFirstLine) % kLine == 0)
            trailer += "\r\n";
    }
    trailer += "\r\ncleartomark\n\r\n";
    return m_Writer.WriteText(trailer);
}

} // namespace ZntEmbed
