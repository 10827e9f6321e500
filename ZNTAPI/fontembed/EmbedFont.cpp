/*
 * Gathers the glyphs drawn with each realized font, then writes that font, whole or cut down to
 * those glyphs, in the output format chosen. AppendGlyphs keeps one collector per realized font in
 * m_Collectors. Embed and GetFontName find it again by the same realized font pointer, so a font
 * must be appended before it can be embedded or named. The overloads taking an IZNTFont map it
 * first and pass a MappedFont or its collector to the inner overloads. The font type and embed
 * mode are read afresh by the calls that use them, so both should stay unchanged from the first
 * append to Embed.
 */
#include "fontembed/EmbedFont.h"

#include "fontembed/CFFont.h"
#include "fontembed/OTFont.h"
#include "fontembed/SVGFont.h"
#include "fontembed/SfntSource.h"
#include "fontembed/TTFont.h"
#include "fontembed/TTFontInstance.h"
#include "fontembed/Type0.h"
#include "fontembed/Type1.h"
#include "fontembed/Type42.h"
#include "fontembed/WOFF.h"
#include "text/Font.h"
#include "text/FontNames.h"

#include <ZNTFontEngine/FontEngine.h>

#include <KwCore/Status.h>

#include <algorithm>
#include <fstream>
#include <limits>

namespace {

using ZntEmbed::CFontInfoCollector;

// The permission words of the font engine that forbid embedding.
constexpr std::uint16_t kRestrictedLicence = 0x0001;
constexpr std::uint16_t kBitmapOnly = 0x0100;

// Texts are counted up to this many units; a longer one counts as empty.
constexpr std::size_t kLongestText = std::size_t(1) << 31;

// The plain OpenType type does not count here. For sfnt and Type 42 outputs CheckConversion
// therefore admits it for full embedding only, and the WOFF subset case writes it whole.
bool IsTrueTypeSource(std::int32_t source)
{
    return source == tovuZNTFontTypeTrueType || source == tovuZNTFontTypeOpenTypeTrueType;
}

// Reaches the engine's font object through GetInternalData and maps it by its descriptor. A call
// that succeeds but yields no data counts as a failure, since the pointer is dereferenced next.
HRESULT MapInterfaceFont(IZNTFont* font, MappedFont& mapped)
{
    void* data = nullptr;
    RETURN_IF_FAILED(font->GetInternalData(&data));
    if (!data)
        return E_FAIL;
    // At the identity transform the font keeps its own size and width.
    const ZNTFontDescriptor& descriptor = static_cast<const ZNTFont*>(data)->Descriptor();
    // MapFont signals failure by its own constant, not by an HRESULT, so the result is translated
    // here.
    if (ZNTFontEngine::MapFont(descriptor, descriptor.m_Size, descriptor.m_Width, &mapped) == ZNTFontEngine::kNotMapped)
        return ZNT_E_FONT_NOT_AVAILABLE;
    return S_OK;
}

// One file of a Type 1 source: its size as the engine keeps it, little-endian, then
// its bytes. A file that is gone, or no longer has that size, writes nothing.
HRESULT WriteSizedFile(Pixoria::BufferingDataWriter& writer, const std::string& path, std::uint64_t size)
{
    std::ifstream file(path, std::ios::binary);
    if (path.empty() || !file)
        return ZNT_E_FONT_FILE_NOT_FOUND;
    // The size prefix has four bytes, so a larger size is refused before the buffer is allocated.
    if (size > std::numeric_limits<std::uint32_t>::max())
        return E_FAIL;
    std::vector<char> bytes(size);
    // Both tests together demand an exact length. With a size of 10, a 9-byte file fails the read,
    // and an 11-byte file fails because peek still finds a byte.
    if (!file.read(bytes.data(), std::streamsize(size)) || file.peek() != std::ifstream::traits_type::eof())
        return E_FAIL;
    // A size of 0x00012345 gives the bytes 45 23 01 00, whatever the byte order of the machine.
    const std::uint8_t prefix[4]
        = {std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16), std::uint8_t(size >> 24)};
    RETURN_IF_FAILED(writer.WriteBytes(prefix, sizeof prefix));
    return writer.WriteBytes(bytes.data(), bytes.size());
}

} // namespace

HRESULT ZNTEmbedFont::get_FontType(tovuZNTFontType* type)
{
    if (!type)
        return E_POINTER;
    *type = m_FontType;
    return S_OK;
}

HRESULT ZNTEmbedFont::put_FontType(tovuZNTFontType type)
{
    // Any value is stored unchecked; an output that cannot be made is refused by CheckConversion
    // once Embed runs.
    m_FontType = type;
    return S_OK;
}

HRESULT ZNTEmbedFont::get_EmbedType(tovuZNTFontEmbedType* type)
{
    if (!type)
        return E_POINTER;
    *type = m_EmbedType;
    return S_OK;
}

HRESULT ZNTEmbedFont::put_EmbedType(tovuZNTFontEmbedType type)
{
    // A change after the first append does not rebuild collectors. One created in full mode holds
    // no appended glyphs, and a later switch to subset mode adds only what is appended from then
    // on.
    m_EmbedType = type;
    return S_OK;
}

HRESULT ZNTEmbedFont::AppendText(IZNTFormattedText*)
{
    return E_NOTIMPL;
}

HRESULT ZNTEmbedFont::AppendGlyphs(
    IZNTFont* font, const WCHAR* text, unsigned int* glyphIds, LONG glyphCount, LONG* clusters)
{
    if (!font)
        return E_POINTER;
    if (glyphCount < 0)
        return E_INVALIDARG;
    return Kw::Guard([&]() -> HRESULT {
        MappedFont mapped;
        RETURN_IF_FAILED(MapInterfaceFont(font, mapped));
        std::size_t length = 0;
        // A null text is allowed: the length stays 0 and the glyph ids are still passed on.
        // Otherwise the text must end in a zero unit, as the caller gives no length.
        if (text) {
            while (length < kLongestText && text[length])
                ++length;
            if (length == kLongestText)
                length = 0;
        }
        return AppendGlyphs(&mapped, text, text, length, glyphIds, std::size_t(glyphCount), clusters, false);
    });
}

HRESULT ZNTEmbedFont::AppendGlyphs(const MappedFont* font, const char16_t* text, const char16_t* chars,
    std::size_t charCount, const unsigned int* glyphIds, std::size_t glyphCount, const LONG* clusters,
    bool detectComposite)
{
    if (!font)
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        CFontInfoCollector* collector = GetFontInfo(font->GetRealizedFont());
        // Subset mode goes on at each call, as every run may bring new glyphs. Full mode goes on
        // only while the font has no collector, so its second append returns S_OK at once. In any
        // other mode nothing is recorded.
        if (m_EmbedType != tovuZNTFontEmbedTypeSubset && (m_EmbedType != tovuZNTFontEmbedTypeFull || collector))
            return S_OK;
        // A new collector stays local until it is initialized and filled. If either step fails it
        // is destroyed here, and m_Collectors never holds a half-made entry.
        std::unique_ptr<CFontInfoCollector> created;
        if (!collector) {
            created = std::make_unique<CFontInfoCollector>();
            if (!created->Initialize(font, false, true))
                return E_FAIL;
            collector = created.get();
        }
        if (m_EmbedType == tovuZNTFontEmbedTypeSubset)
            RETURN_IF_FAILED(
                collector->Append(text, chars, charCount, glyphIds, glyphCount, clusters, detectComposite, true));
        // The list owns the collectors through pointers, so those handed out by GetFontInfo stay
        // valid when it grows.
        if (created)
            m_Collectors.push_back(std::move(created));
        return S_OK;
    });
}

HRESULT ZNTEmbedFont::Embed(IZNTFont* font, IStream* stream)
{
    if (!font || !stream)
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        MappedFont mapped;
        RETURN_IF_FAILED(MapInterfaceFont(font, mapped));
        auto writer = Pixoria::BufferingDataWriter::Create(stream);
        if (!writer)
            return E_FAIL;
        RETURN_IF_FAILED(writer->StartWriteBuffer(nullptr, nullptr, 0));
        const HRESULT embedded = Embed(writer.get(), GetFontInfo(mapped.GetRealizedFont()));
        // The buffer is ended even when embedding failed, which is why the result is kept and
        // tested only afterwards. The embedding error takes precedence over one from ending the
        // buffer.
        const HRESULT ended = writer->EndWriteBuffer();
        RETURN_IF_FAILED(embedded);
        RETURN_IF_FAILED(ended);
        // Returning the kept result rather than S_OK preserves a success code other than S_OK.
        return embedded;
    });
}

HRESULT ZNTEmbedFont::Embed(Pixoria::BufferingDataWriter* writer, CFontInfoCollector* collector)
{
    if (!collector)
        return ZNT_E_NOTHING_TO_EMBED;
    if (!writer)
        return E_POINTER;
    const MappedFont& font = collector->GetMappedFont();
    const auto source = static_cast<std::int32_t>(font.GetRealizedFont()->GetFontType());
    // "Same as source" is resolved here, so the conversion check and the writers below see a
    // concrete type.
    const std::int32_t output = m_FontType == tovuZNTFontTypeSameAsSource ? source : m_FontType;
    RETURN_IF_FAILED(CheckConversion(source, output, m_EmbedType));
    // Any mode but full takes the subset path. The tests below compare with S_OK exactly, so
    // another success code neither flushes nor marks the collector as embedded.
    HRESULT hr = m_EmbedType == tovuZNTFontEmbedTypeFull ? EmbedFullFont(font, output, *writer)
                                                         : EmbedSubSetFont(*collector, output, *writer);
    // Only bytes that reached the stream make the font embedded.
    if (hr == S_OK)
        hr = writer->Flush();
    if (hr == S_OK)
        collector->SetFontEmbededToStream(true);
    return hr;
}

// Decides by types and mode alone, before a byte is written. An OpenType source with TrueType
// output passes in full mode but not in subset mode. Passing does not promise a writer: CFF output
// in full mode can pass here and still get E_NOTIMPL from EmbedFullFont.
HRESULT ZNTEmbedFont::CheckConversion(std::int32_t source, std::int32_t output, std::int32_t mode)
{
    const bool allowed = [&] {
        switch (output) {
        case tovuZNTFontTypeTrueType:
        case tovuZNTFontTypeOpenType:
        case tovuZNTFontTypeOpenTypeTrueType:
        case tovuZNTFontTypeType42:
            return IsTrueTypeSource(source) || (source == tovuZNTFontTypeOpenType && mode == tovuZNTFontEmbedTypeFull);
        case tovuZNTFontTypeType1:
        case tovuZNTFontTypeCFF:
        case tovuZNTFontTypeOpenTypeCFF:
        case tovuZNTFontTypeSVG:
            // This test and the WOFF one rely on the numeric order of the enum, so renumbering or
            // inserting a type changes which sources pass.
            return source >= tovuZNTFontTypeTrueType && source <= tovuZNTFontTypeType1;
        case tovuZNTFontTypeWOFF:
            return source >= tovuZNTFontTypeTrueType && source <= tovuZNTFontTypeOpenTypeTrueType;
        default:
            return false;
        }
    }();
    return allowed ? S_OK : ZNT_E_FONT_CONVERSION_NOT_SUPPORTED;
}

HRESULT ZNTEmbedFont::EmbedFullFont(const MappedFont& font, std::int32_t output, Pixoria::BufferingDataWriter& writer)
{
    const auto source = static_cast<std::int32_t>(font.GetRealizedFont()->GetFontType());
    const ZntEmbed::EngineSfntSource sfnt(font);
    switch (output) {
    // The three sfnt outputs share one path that copies the source file as it is; the type asked
    // for does not alter the bytes.
    case tovuZNTFontTypeTrueType:
    case tovuZNTFontTypeOpenType:
    case tovuZNTFontTypeOpenTypeTrueType: {
        std::vector<std::uint8_t> file;
        RETURN_IF_FAILED(sfnt.ReadTable(ZntEmbed::kWholeFile, file));
        if (FAILED(writer.WriteBytes(file.data(), file.size())))
            return E_FAIL;
        return writer.Flush();
    }
    case tovuZNTFontTypeType1:
        // A Type 1 program cannot be made from a whole sfnt: refused before any byte.
        if (source != tovuZNTFontTypeType1)
            return ZNT_E_FONT_CONVERSION_NOT_SUPPORTED;
        // The font file comes first, then the PFM, each behind its own size, so a reader can split
        // them. Files of 5 and 3 bytes give 4 + 5 + 4 + 3 = 16 bytes. If the PFM fails, the first
        // file has already gone to the writer.
        RETURN_IF_FAILED(
            WriteSizedFile(writer, font.GetRealizedFont()->GetFilePath(), font.GetRealizedFont()->GetFontFileSize()));
        RETURN_IF_FAILED(
            WriteSizedFile(writer, font.GetRealizedFont()->GetPFMPath(), font.GetRealizedFont()->GetPFMFileSize()));
        return writer.Flush();
    case tovuZNTFontTypeWOFF: {
        ZntEmbed::WOFF woff(sfnt, &writer);
        RETURN_IF_FAILED(woff.WriteWholeFont());
        return writer.Flush();
    }
    default:
        return E_NOTIMPL;
    }
}

HRESULT ZNTEmbedFont::EmbedSubSetFont(
    CFontInfoCollector& collector, std::int32_t output, Pixoria::BufferingDataWriter& writer)
{
    const MappedFont& font = collector.GetMappedFont();
    const auto source = static_cast<std::int32_t>(font.GetRealizedFont()->GetFontType());
    const bool variable = font.GetRealizedFont()->IsVariable();
    const ZntEmbed::EngineSfntSource sfnt(font);
    switch (output) {
    case tovuZNTFontTypeTrueType:
    case tovuZNTFontTypeOpenTypeTrueType: {
        // A variable font goes through TTFontInstance, which works from the collector; the static
        // path below reads the source tables and takes only the glyph ids.
        if (variable) {
            ZntEmbed::TTFontInstance instance(collector, &writer);
            instance.SetOmitCmap(collector.IsFontComposite());
            RETURN_IF_FAILED(instance.WriteInstanceFont());
            m_StreamSize = static_cast<std::int64_t>(instance.BytesWritten());
            return S_OK;
        }
        ZntEmbed::TTFont subset(sfnt, &writer);
        subset.SetOmitCmap(collector.IsFontComposite());
        // The first failing step ends the chain, so nothing reaches WriteSubsetFont unless the
        // glyph set, the loca table and the glyph data are ready. BytesWritten is read after the
        // write, when the count is final.
        RETURN_IF_FAILED(subset.CollectGlyphs(collector.GlyphIds(), false));
        RETURN_IF_FAILED(subset.BuildLocaTable());
        RETURN_IF_FAILED(subset.ReadGlyphData());
        RETURN_IF_FAILED(subset.WriteSubsetFont());
        m_StreamSize = static_cast<std::int64_t>(subset.BytesWritten());
        return S_OK;
    }
    case tovuZNTFontTypeCFF: {
        ZntEmbed::CFFont cff(collector, &writer);
        return collector.IsFontComposite() ? cff.WriteCIDFont() : cff.WriteFont();
    }
    case tovuZNTFontTypeOpenTypeCFF: {
        // Within this case the name font means the CEFont and hides the mapped font above.
        ZntEmbed::CEFont font(collector, &writer);
        return font.WriteFont(false, collector.IsFontComposite());
    }
    case tovuZNTFontTypeType1: {
        // Type0Font serves composite fonts for both Type 1 and Type 42, so it is told which output
        // is wanted.
        if (collector.IsFontComposite())
            return ZntEmbed::Type0Font(writer, collector).WriteType0Font(output);
        ZntEmbed::Type1Font type1(writer, collector);
        RETURN_IF_FAILED(type1.WriteType1Font());
        // For Type 1 the stored size is the length of the clear text portion, not the number of
        // bytes written as in the TrueType case.
        m_StreamSize = static_cast<std::int64_t>(type1.ClearTextLength());
        return S_OK;
    }
    case tovuZNTFontTypeType42: {
        if (collector.IsFontComposite())
            return ZntEmbed::Type0Font(writer, collector).WriteType0Font(output);
        // The instance is built in memory and wrapped as a source, so that Type42 reads its tables
        // and not those of the variable font. The source is a local that lives until WriteFont
        // returns.
        if (variable) {
            std::vector<std::uint8_t> instance;
            RETURN_IF_FAILED(ZntEmbed::TTFontInstance(collector, &writer).WriteInstanceSfnt(instance));
            const ZntEmbed::MemorySfntSource instanceSource(std::move(instance));
            return ZntEmbed::Type42(instanceSource, &writer, collector).WriteFont();
        }
        ZntEmbed::Type42 type42(sfnt, &writer, collector);
        return type42.WriteFont();
    }
    case tovuZNTFontTypeSVG:
        return ZntEmbed::WriteSVGFont(&writer, &collector);
    case tovuZNTFontTypeWOFF: {
        ZntEmbed::WOFF woff(sfnt, &writer);
        // Plain OpenType is written whole even in subset mode. This test comes before the variable
        // one, so a variable font of that type is written whole too.
        if (source == tovuZNTFontTypeOpenType)
            return woff.WriteWholeFont();
        if (!IsTrueTypeSource(source))
            return ZNT_E_FONT_CONVERSION_NOT_SUPPORTED;
        if (variable) {
            // The instance holds only the collected glyphs already.
            std::vector<std::uint8_t> instance;
            RETURN_IF_FAILED(ZntEmbed::TTFontInstance(collector, &writer).WriteInstanceSfnt(instance));
            const ZntEmbed::MemorySfntSource instanceSource(std::move(instance));
            return ZntEmbed::WOFF(instanceSource, &writer).WriteWholeFont();
        }
        return woff.WriteSubsetFont(collector.GlyphIds());
    }
    default:
        return E_NOTIMPL;
    }
}

// Destroys the collectors, so pointers obtained from GetFontInfo must not be used afterwards. The
// font type and embed mode are kept.
HRESULT ZNTEmbedFont::Reset()
{
    m_Collectors.clear();
    return S_OK;
}

HRESULT ZNTEmbedFont::GetFontName(IZNTFont* font, BSTR* name)
{
    // ClearOut stands first so that the out name is already cleared when the font turns out to be
    // null or a later step fails.
    if (!Kw::ClearOut(name) || !font)
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        MappedFont mapped;
        RETURN_IF_FAILED(MapInterfaceFont(font, mapped));
        std::u16string text;
        bool found = false;
        RETURN_IF_FAILED(GetFontName(&mapped, &text, &found));
        // A font without a known name is no error: the caller gets S_OK and no string, so it must
        // test the name as well as the result.
        if (!found)
            return S_OK;
        *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *name ? S_OK : E_OUTOFMEMORY;
    });
}

// The name follows the embed mode: the family name for full embedding, the composite name for a
// composite subset, else the PostScript name. With no collector, or a null PostScript name, the
// result is S_OK with found left false.
HRESULT ZNTEmbedFont::GetFontName(const MappedFont* font, std::u16string* name, bool* found)
{
    if (!font || !name || !found)
        return E_POINTER;
    name->clear();
    *found = false;
    const CFontInfoCollector* collector = GetFontInfo(font->GetRealizedFont());
    if (!collector)
        return S_OK;
    if (m_EmbedType == tovuZNTFontEmbedTypeFull) {
        *name = font->GetRealizedFont()->GetFamilyName();
    } else if (collector->IsFontComposite()) {
        GetCompositeFontName(&collector->GetMappedFont(), *name);
    } else if (const char16_t* postscript = collector->GetPostscriptName()) {
        *name = postscript;
    } else {
        return S_OK;
    }
    *found = true;
    return S_OK;
}

// Hands out the object itself without adding a reference, so the pointer is good only while the
// caller holds the interface.
HRESULT ZNTEmbedFont::GetInternalData(LONG** data)
{
    RETURN_IF_NULL(data);
    *data = reinterpret_cast<LONG*>(this);
    return S_OK;
}

// The font must not be null. AppendGlyphs and Embed do not call this test, so the caller has to
// ask before embedding.
bool ZNTEmbedFont::IsEmbeddingAllowed(const MappedFont* font)
{
    const std::uint16_t permission = font->GetFontMetric().embeddingWord;
    return permission != kRestrictedLicence && permission != kBitmapOnly;
}

bool ZNTEmbedFont::IsFontValidForEmbeddingType(const MappedFont* font, tovuZNTFontType type)
{
    switch (type) {
    case tovuZNTFontTypeType1:
    case tovuZNTFontTypeCFF:
    case tovuZNTFontTypeOpenTypeCFF:
    case tovuZNTFontTypeSVG:
    case tovuZNTFontTypeWOFF:
        return true;
    case tovuZNTFontTypeTrueType:
    case tovuZNTFontTypeOpenType:
    case tovuZNTFontTypeOpenTypeTrueType:
    case tovuZNTFontTypeType42: {
        const ZntEmbed::EngineSfntSource source(*font);
        // A variable font needs its variation tables; Type 42 needs the tables below as well.
        if (font->GetRealizedFont()->IsVariable()) {
            // Readable axes are enough for the sfnt outputs of a variable font; Type 42 falls
            // through to the table test.
            if (FAILED(ZntEmbed::TTFontInstance::ReadVariationAxes(*font)))
                return false;
            if (type != tovuZNTFontTypeType42)
                return true;
        }
        // One failing table is enough to refuse the font. Tags are always four characters, hence
        // the trailing space in "cvt ": without it tag[3] would be the terminating zero and the
        // tag would not match.
        for (const char* tag : {"cvt ", "fpgm", "head", "hhea", "hmtx", "maxp", "prep", "OS/2"}) {
            std::uint32_t size = 0;
            if (FAILED(source.GetSize(ZntEmbed::MakeTag(tag[0], tag[1], tag[2], tag[3]), &size)))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// Compares realized fonts by address, not by content. The list keeps ownership, and null means
// that nothing was appended for the font.
CFontInfoCollector* ZNTEmbedFont::GetFontInfo(const ZNTCacheFontDescriptor* realized) const
{
    const auto at = std::find_if(m_Collectors.begin(), m_Collectors.end(),
        [&](const auto& collector) { return collector->GetMappedFont().GetRealizedFont() == realized; });
    return at == m_Collectors.end() ? nullptr : at->get();
}

HRESULT CreateEmbedFontObject(IUnknown* outer, REFIID riid, void** object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return Kw::Guard([&]() -> HRESULT {
        // The smart pointer holds the creation reference and QueryInterface adds the caller's own.
        // If riid is not supported, releasing the first one on return frees the object.
        Kw::ComPtr<IZNTEmbedFont> embedder;
        RETURN_IF_FAILED(Kw::CreateObject<ZNTEmbedFont>(embedder.Put()));
        return embedder->QueryInterface(riid, object);
    });
}
