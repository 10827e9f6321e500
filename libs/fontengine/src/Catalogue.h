// The engine's state: the catalogue of faces, their FreeType and HarfBuzz
// handles, variation instances, temporary installs and link-font lists, all
// under the one engine lock.
#pragma once

#include "GlyphCache.h"

#include <ZNTFontEngine/FontEngine.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZntFont {

std::u16string FromUtf8(const char* text);
std::string ToUtf8(const std::u16string& text);
// Case-insensitive ASCII comparison, blanks ignored ("DejaVuSans" = "dejavu sans").
bool SameName(const std::u16string& a, const std::u16string& b);
// The form in which SameName compares: blanks dropped, ASCII letters lower case.
std::u16string FoldedName(const std::u16string& name);

// The metrics record of a face at its current coordinates.
void FillMetrics(FT_Face face, const ZNTCacheFontDescriptor& font, ZNTFontMetrics& metrics);

// One installed face (collection member) as the catalogue keeps it.
struct FaceRecord
{
    ZNTCacheFontDescriptor* descriptor = nullptr; // one reference, the catalogue's
    std::vector<std::u16string> families; // every family name fontconfig lists, English first
    std::vector<std::u16string> styles;
    FcCharSet* charset = nullptr; // owned
    FT_Face face = nullptr; // opened on first use
    hb_face_t* hbFace = nullptr;
    bool openFailed = false;
    std::uint64_t lastUse = 0;
};

class Catalogue
{
public:
    static Catalogue* Get(); // null before start or after stop
    static HRESULT Start();
    static void Stop();

    std::recursive_mutex& Lock() { return m_Lock; }

    HRESULT Rescan();
    HRESULT SetFolders(const std::vector<std::string>& folders);

    const std::vector<std::unique_ptr<FaceRecord>>& Faces() const { return m_Faces; }
    FaceRecord* Find(const ZNTCacheFontDescriptor* font) const; // the face of a face or instance
    FaceRecord* FindFile(const std::string& file, std::uint32_t index) const;
    // Opens FreeType and HarfBuzz for the face; null when the file does not open.
    FT_Face Open(FaceRecord& record);
    // The face set to the font's coordinates (the default for a face).
    FT_Face OpenAt(const ZNTCacheFontDescriptor* font);
    // HarfBuzz font at design-unit scale and the font's coordinates; the catalogue owns it.
    hb_font_t* ShapingFont(const ZNTCacheFontDescriptor* font);
    // The buffer that shaping fills, emptied for each use; under the engine lock.
    hb_buffer_t* ShapingBuffer();
    // HarfBuzz's plan for shaping the buffer's segment with font and features (null when
    // HarfBuzz has none); the catalogue owns it. Under the engine lock.
    hb_shape_plan_t* ShapingPlan(hb_font_t* font, hb_buffer_t* buffer, const hb_feature_t* features, unsigned count);
    // The metrics record of a face or instance, read once from face (opened at its coordinates).
    const ZNTFontMetrics& Metrics(const ZNTCacheFontDescriptor* font, FT_Face face);

    // The faces of a family (any of its names), in catalogue order.
    std::vector<FaceRecord*> Family(const std::u16string& family) const;
    // Whether record is a face of the family, without a copy of the family's list.
    bool InFamily(const std::u16string& family, const FaceRecord* record) const;
    // fontconfig's best face for family, weight and slant; null without fonts.
    FaceRecord* Substitute(const std::u16string& family, int weight, bool italic, const char* language = nullptr);
    // The instance of a variable face at the given coordinates (interned; default: the face itself).
    ZntFont::FontRef Instance(
        FaceRecord& record, const std::vector<double>& coordinates, const std::u16string& instanceName);

    // Temporary installs.
    HRESULT Install(const std::string& file, const std::string& metrics, bool fromStream, ZNTCacheFontDescriptor** out,
        bool* alreadyInstalled);
    HRESULT Uninstall(const ZNTCacheFontDescriptor* font);

    const std::vector<ZNTCacheFontDescriptor*>& LinkFonts(std::uint32_t script);

    FT_Library Library() const { return m_Library; }
    GlyphCache& Glyphs() { return m_Glyphs; }
    FcConfig* Config() const { return m_pConfig; }

    // Grows with every change of the faces of any catalogue (see ZNTFontEngine::GetCatalogueGeneration).
    static std::uint64_t Generation() noexcept { return s_Generation.load(std::memory_order_acquire); }

private:
    Catalogue() = default;
    ~Catalogue();
    std::unique_ptr<FaceRecord> MakeRecord(FcPattern* pattern, bool temporary);
    void ReadFaceDetails(FaceRecord& record);
    void Clear();
    // Frees a record's handles and gives back the catalogue's reference.
    void Destroy(FaceRecord& record);
    // Frees the uninstalled faces that no mapping holds any more.
    void SweepRetired();
    // The family index no longer holds: faces came or went, or a face read its own names.
    // Mappings made before may no longer be what a mapping would give now.
    void FamiliesChanged()
    {
        m_bFamilyIndexStale = true;
        s_Generation.fetch_add(1, std::memory_order_release);
    }
    // The faces of a family by folded name, the index rebuilt first when it is stale; null
    // for a family without faces.
    const std::vector<FaceRecord*>* FamilyFaces(const std::u16string& family) const;

    std::recursive_mutex m_Lock;
    FT_Library m_Library = nullptr;
    FcConfig* m_pConfig = nullptr;
    std::vector<std::string> m_Folders;
    std::vector<std::unique_ptr<FaceRecord>> m_Faces;
    struct InstanceKey
    {
        const FaceRecord* record;
        std::vector<double> coordinates;
        bool operator<(const InstanceKey& o) const
        {
            return record != o.record ? record < o.record : coordinates < o.coordinates;
        }
    };
    std::map<InstanceKey, ZntFont::FontRef> m_Instances;
    std::map<const ZNTCacheFontDescriptor*, hb_font_t*> m_ShapingFonts;
    // Every mapping of a font hands out its metrics; reading them from the sfnt tables cost
    // as much as the rest of the mapping.
    std::map<const ZNTCacheFontDescriptor*, ZNTFontMetrics> m_Metrics;
    hb_buffer_t* m_pShapingBuffer = nullptr;
    // The last plan and what it was made for: texts come by the thousand in one font,
    // direction, script, language and set of features, and asking the face for its plan
    // cost as much as the rest of a short word's handling outside shaping. A plan knows
    // its face only by address, so it is let go before any shaping font or face is.
    struct KeptPlan
    {
        hb_shape_plan_t* plan = nullptr;
        hb_font_t* font = nullptr;
        hb_segment_properties_t props{};
        hb_feature_t features[3]{};
        unsigned count = 0;
    } m_KeptPlan;
    void ForgetShapingPlan();
    struct TemporaryInstall
    {
        std::string file;
        std::string metrics;
        bool ownsFile = false; // a copy of a stream, removed with the install
        std::uint32_t count = 0;
        std::vector<FaceRecord*> records;
    };
    std::vector<TemporaryInstall> m_Temporary;
    // Uninstalled faces still mapped somewhere: out of the catalogue, usable by their holders.
    std::vector<std::unique_ptr<FaceRecord>> m_Retired;
    std::map<std::uint32_t, std::vector<ZNTCacheFontDescriptor*>> m_LinkFonts;
    std::uint64_t m_UseClock = 0;
    // Faces by folded family name (any of their names), in catalogue order; rebuilt on the
    // first look-up after a change, since every mapping of a font looks its family up.
    mutable std::unordered_map<std::u16string, std::vector<FaceRecord*>> m_FamilyIndex;
    mutable bool m_bFamilyIndexStale = true;
    // One count for all catalogues, so that a catalogue made anew never repeats a value.
    static inline std::atomic<std::uint64_t> s_Generation{1};
    // 16 MiB of rendered glyphs.
    GlyphCache m_Glyphs{16u << 20};
    static constexpr std::size_t kMaxOpenFaces = 64;
};

} // namespace ZntFont
