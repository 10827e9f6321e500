// ZNTFontEngine: font descriptions and realised fonts.
//
// A ZNTFontDescriptor is what a host asks for (names, sizes, encoding, variation
// settings). The engine realises it as a ZNTCacheFontDescriptor: one counted
// object per installed face and per variation instance of it, owned by the
// catalogue, so that callers may compare realised fonts by pointer.
#pragma once

#include <ZNTFontEngine/FontTypes.h>

#include <ZNTComponent.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class ZNTCacheFontDescriptor;

namespace ZntFont {

class Catalogue;

// A counted reference to a realised font. It owns one reference.
class FontRef
{
public:
    FontRef() noexcept = default;
    FontRef(std::nullptr_t) noexcept { }
    explicit FontRef(ZNTCacheFontDescriptor* font) noexcept; // adds a reference
    FontRef(const FontRef& other) noexcept;
    FontRef(FontRef&& other) noexcept;
    FontRef& operator=(FontRef other) noexcept;
    ~FontRef();

    // Takes over a reference that the caller owned.
    static FontRef Adopt(ZNTCacheFontDescriptor* font) noexcept;
    ZNTCacheFontDescriptor* Get() const noexcept { return m_p; }
    ZNTCacheFontDescriptor* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    // Hands the reference to the caller.
    ZNTCacheFontDescriptor* Detach() noexcept;
    friend bool operator==(const FontRef& a, const FontRef& b) { return a.m_p == b.m_p; }

private:
    ZNTCacheFontDescriptor* m_p = nullptr;
};

// One variation setting: an axis by index (-1 when given by tag only) or tag, and its value.
struct VariationEntry
{
    std::int32_t axisIndex = -1;
    std::uint32_t tag = 0; // first character most significant; 0 when given by index only
    double value = 0.0;
};

struct VariationAxis
{
    std::uint32_t tag = 0;
    std::u16string name;
    double minimum = 0.0;
    double defaultValue = 0.0;
    double maximum = 0.0;
    std::uint32_t flags = 0; // bit 0: hidden
};

struct NamedInstance
{
    std::u16string styleName;
    std::u16string postScriptName; // may be empty
    std::vector<double> coordinates; // one per axis
};

} // namespace ZntFont

// The names and sizes of a font.
class ZNTFontDescriptorBase
{
public:
    const std::u16string& GetFamilyName() const noexcept { return m_FamilyName; }
    const std::u16string& GetStyleName() const noexcept { return m_StyleName; }
    // The typographic family and style (name ids 16 and 17), else the legacy ones.
    const std::u16string& GetPreferredFamilyName() const noexcept { return m_PreferredFamilyName; }
    const std::u16string& GetPreferredStyleName() const noexcept { return m_PreferredStyleName; }
    void SetFamilyName(std::u16string name) { m_FamilyName = std::move(name); }
    void SetStyleName(std::u16string name) { m_StyleName = std::move(name); }

    double m_Size = 16.0; // em height in the units of the caller
    double m_Width = 16.0; // horizontal em size
    std::uint32_t m_MappingOption = 0;
    std::uint32_t m_Encoding = 2; // 2 Unicode, 1 symbol
    std::uint32_t m_RenderOption = 1;
    bool m_Underline = false;
    bool m_Strikethrough = false;

protected:
    std::u16string m_FamilyName = u"Arial";
    std::u16string m_StyleName = u"Regular";
    std::u16string m_PreferredFamilyName;
    std::u16string m_PreferredStyleName;
};

// The realised-font slot of a description: thread-safe set and get.
class FontBase
{
public:
    FontBase() = default;
    FontBase(const FontBase& other);
    FontBase& operator=(const FontBase& other);

    // Keeps its own reference to font (null clears the slot).
    void SetRealizedFontRefSafe(ZNTCacheFontDescriptor* font);
    // A reference for the caller to release; null when not realised.
    ZNTCacheFontDescriptor* GetRealizedFontRefSafe() const;
    ZntFont::FontRef GetRealizedFont() const;

private:
    mutable std::mutex m_Lock;
    ZntFont::FontRef m_Realized;
};

// A host's font request.
class ZNTFontDescriptor : public ZNTFontDescriptorBase, public FontBase
{
public:
    // A copy of everything, the realised font included. E_OUTOFMEMORY on failure.
    HRESULT Assign(const ZNTFontDescriptor& from) noexcept;
    // Takes the names and encoding of another description (typically a realised
    // font); sizes, decorations and variation settings stay.
    HRESULT CopyBaseDescriptor(const ZNTFontDescriptorBase& from) noexcept;
    void ScaleSizes(double sx, double sy) noexcept;

    // Variation settings, in the order they were set.
    std::size_t GetVarSize() const noexcept { return m_Variations.size(); }
    const ZntFont::VariationEntry& GetVar(std::size_t index) const { return m_Variations[index]; }
    void AddVar(const ZntFont::VariationEntry& entry) { m_Variations.push_back(entry); }
    // Sets the entry of an axis index, or of a tag when axisIndex is -1.
    void SetVar(const ZntFont::VariationEntry& entry);
    void ClearVariations() noexcept { m_Variations.clear(); }
    const std::u16string& GetInstanceName() const noexcept { return m_InstanceName; }
    void SetInstanceName(std::u16string name) { m_InstanceName = std::move(name); }
    bool m_IsVariable = false;
    std::uint16_t m_VariationVersion = 2;

    // The layout that the stream operations read and write: legacy mode and the
    // version of the container (-1 current).
    void SetStreamCompatibility(bool legacy, double containerVersion) noexcept
    {
        m_Legacy = legacy;
        m_ContainerVersion = containerVersion;
    }
    // The stream holds: u16 version (2; 1 in the older form), family and style as
    // u32 count and UTF-16 units, f64 Size, f64 Width, u32 MappingOption,
    // Encoding, RenderOption, u8 Underline, Strikethrough; version 2 adds u8
    // is-variable, the instance name, u32 entry count and per entry i32 axis
    // index, u32 tag, f64 value. Little-endian.
    HRESULT WriteToStream(IStream* stream) const;
    // Reads into locals and changes the description only on success;
    // ZNT_E_INVALID_STREAM_DATA for bad counts, a short read or a wrong version.
    HRESULT ReadFromStream(IStream* stream, bool olderDescriptor);
    // The exact number of bytes WriteToStream writes.
    std::uint64_t SizeInStream() const noexcept;

private:
    std::vector<ZntFont::VariationEntry> m_Variations;
    std::u16string m_InstanceName;
    bool m_Legacy = false;
    double m_ContainerVersion = -1.0;
};

// The source type that font embedding reads.
enum class FontSourceType : std::uint32_t
{
    None = 0,
    TrueType = 1, // 'glyf' outlines
    OpenTypeCFF = 2, // 'CFF ' or 'CFF2' outlines
    TrueTypeLayout = 3, // 'glyf' with GSUB or GPOS
    Type1 = 4,
};

// A realised font: one installed face (or a variation instance of one). Counted;
// owned by the catalogue while it lists the face.
class ZNTCacheFontDescriptor : public ZNTFontDescriptorBase
{
public:
    void AddRef() const noexcept { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() const noexcept;

    // False once the face was removed from the catalogue or failed to open.
    bool ValidateIsValid() const noexcept { return m_Valid.load(); }

    const std::string& GetFilePath() const noexcept { return m_FilePath; }
    // The metrics file of a Type 1 font (.pfm, else .afm); empty otherwise.
    const std::string& GetPFMPath() const noexcept { return m_MetricsPath; }
    std::uint64_t GetFontFileSize() const noexcept { return m_FileSize; }
    std::uint64_t GetPFMFileSize() const noexcept { return m_MetricsSize; }
    std::uint32_t GetFaceIndex() const noexcept { return m_FaceIndex; }
    std::uint32_t GetFaceCount() const noexcept { return m_FaceCount; }
    FontSourceType GetFontType() const noexcept { return m_FontType; }
    // Printable ASCII without blanks or [](){}<>/%, never empty, distinct per instance.
    const std::u16string& GetPostScriptName() const noexcept { return m_PostScriptName; }
    const std::u16string& GetMenuName() const noexcept { return m_FamilyName; }
    int GetWeight() const noexcept { return m_Weight; }
    int GetStretch() const noexcept { return m_Stretch; } // 1..9, 5 normal
    bool IsItalic() const noexcept { return m_Italic; }
    bool IsSymbol() const noexcept { return m_Symbol; }
    bool IsTemporary() const noexcept { return m_Temporary; }

    bool IsVariable() const noexcept { return !m_Axes.empty(); }
    const std::vector<ZntFont::VariationAxis>& GetAxes() const noexcept { return m_Axes; }
    const std::vector<ZntFont::NamedInstance>& GetNamedInstances() const noexcept { return m_Instances; }
    // The design coordinates of this instance; empty for the default instance.
    const std::vector<double>& GetCoordinates() const noexcept { return m_Coordinates; }
    // The face this instance was made from; this object for a face.
    const ZNTCacheFontDescriptor* GetBaseFace() const noexcept { return m_pBase ? m_pBase : this; }

    // 2 for the Unicode encoding, 1 for the symbol encoding (a (3,0) cmap where
    // code c is looked up as U+F000 + c), 0 when the face has neither.
    std::uint32_t GetEncodingIndexFromEncoding(std::uint32_t encoding) const noexcept;
    // The glyph of a code point, 0 when the face has none.
    std::uint32_t MapCharToGlyph(char32_t code, std::uint32_t encodingIndex = 2) const noexcept;
    // Advance width, left side bearing and bounds of a glyph in font units at
    // the given variation (null for this font's own coordinates).
    struct GlyphMetrics
    {
        std::int32_t advanceWidth = 0;
        std::int32_t advanceHeight = 0;
        std::int32_t leftSideBearing = 0;
        std::int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    };
    HRESULT GetGlyphMetrics(std::uint32_t glyph, GlyphMetrics* metrics) const;
    std::uint32_t GetGlyphCount() const noexcept { return m_GlyphCount; }
    std::uint16_t GetUnitsPerEm() const noexcept { return m_UnitsPerEm; }

private:
    friend class ZntFont::Catalogue;
    ZNTCacheFontDescriptor() = default;
    ~ZNTCacheFontDescriptor() = default;

    mutable std::atomic<std::uint32_t> m_RefCount{1};
    std::atomic<bool> m_Valid{true};
    std::string m_FilePath;
    std::string m_MetricsPath;
    std::uint64_t m_FileSize = 0;
    std::uint64_t m_MetricsSize = 0;
    std::uint32_t m_FaceIndex = 0;
    std::uint32_t m_FaceCount = 1;
    FontSourceType m_FontType = FontSourceType::None;
    std::u16string m_PostScriptName;
    int m_Weight = 400;
    int m_Stretch = 5;
    bool m_Italic = false;
    bool m_Symbol = false;
    bool m_Temporary = false;
    std::uint32_t m_GlyphCount = 0;
    std::uint16_t m_UnitsPerEm = 1000;
    std::vector<ZntFont::VariationAxis> m_Axes;
    std::vector<ZntFont::NamedInstance> m_Instances;
    std::vector<double> m_Coordinates;
    const ZNTCacheFontDescriptor* m_pBase = nullptr; // counted while set
    void* m_pFace = nullptr; // the catalogue's face record
};
