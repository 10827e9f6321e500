// The catalogue: fontconfig's scalable faces plus the process's temporary
// installs, each a ZNTCacheFontDescriptor that lives while the catalogue lists
// it (and as long as anyone holds it after that).
#include "Catalogue.h"

#include <ZNTErrors.h>

#include FT_MULTIPLE_MASTERS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_IDS_H
#include <hb-ot.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

namespace ZntFont {

namespace {

// Start and Stop change this pointer under g_StartLock. Start stores it only after the first scan
// has succeeded, so Get hands out either null or a catalogue that is already filled.
Catalogue* g_pCatalogue = nullptr;
std::mutex g_StartLock;

// Fontconfig has its own weight scale, so its 80 (regular) becomes 400 and its 200 (bold) becomes
// 700. Substitute converts the other way before it queries fontconfig.
int WeightFromFontconfig(int fcWeight)
{
    return static_cast<int>(std::lround(FcWeightToOpenTypeDouble(fcWeight)));
}

// Keeps the printable ASCII characters except the PostScript delimiters and the percent sign, so
// "Noto Sans (UI)" becomes "NotoSansUI". The result is never empty: if nothing is left of raw,
// fallback is cleaned instead, and after that the name is "Font".
std::u16string CleanPostScriptName(const std::u16string& raw, const std::u16string& fallback)
{
    std::u16string name;
    for (const char16_t c : raw) {
        const bool printable = c > 0x20 && c < 0x7F;
        const bool special = c == u'[' || c == u']' || c == u'(' || c == u')' || c == u'{' || c == u'}' || c == u'<'
            || c == u'>' || c == u'/' || c == u'%';
        if (printable && !special)
            name.push_back(c);
    }
    // The inner call gets an empty fallback, so the recursion goes one level deep at most. A
    // family name written wholly in Arabic letters, for example, leaves nothing here either and
    // ends as "Font".
    if (name.empty() && !fallback.empty() && fallback != raw)
        return CleanPostScriptName(fallback, u"");
    if (name.empty())
        name = u"Font";
    // Only ASCII is left at this point, so the cut cannot split a surrogate pair.
    if (name.size() > 120)
        name.resize(120);
    return name;
}

// Microsoft and Apple Unicode entries hold big-endian UTF-16, so the bytes 00 41 give "A". Other
// platforms are widened byte by byte, which is exact for ASCII text.
std::u16string SfntNameUtf16(const FT_SfntName& entry)
{
    std::u16string text;
    if (entry.platform_id == TT_PLATFORM_MICROSOFT || entry.platform_id == TT_PLATFORM_APPLE_UNICODE) {
        // Testing i + 1 keeps the read inside the entry when string_len is odd; the last lone byte
        // is ignored. entry.string has no terminator, so the length is the only bound.
        for (FT_UInt i = 0; i + 1 < entry.string_len; i += 2)
            text.push_back(static_cast<char16_t>(entry.string[i] << 8 | entry.string[i + 1]));
    } else {
        for (FT_UInt i = 0; i < entry.string_len; ++i)
            text.push_back(static_cast<char16_t>(entry.string[i]));
    }
    return text;
}

} // namespace

// Gives an empty string for null and for malformed UTF-8, so a caller cannot tell these from empty
// text.
std::u16string FromUtf8(const char* text)
{
    std::u16string out;
    if (!text)
        return out;
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The first pass only measures. It reports a buffer overflow by design, which is why status is
    // reset before the second pass; ICU functions return at once when they are handed a failed
    // status.
    u_strFromUTF8(nullptr, 0, &length, text, -1, &status);
    out.resize(length);
    status = U_ZERO_ERROR;
    // The buffer has exactly length units and no room ICU knows of for a terminator. That yields a
    // warning, which U_FAILURE does not count as an error.
    u_strFromUTF8(out.data(), length, nullptr, text, -1, &status);
    if (U_FAILURE(status))
        out.clear();
    return out;
}

// Measures and then converts, as FromUtf8 does. An unpaired surrogate makes ICU fail and the
// result empty; Substitute then leaves the family out of its query.
std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    out.resize(length);
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        out.clear();
    return out;
}

// The key form of the family index: spaces dropped and A to Z lowered, so "Noto Sans" and
// "notosans" share the key "notosans". Letters outside ASCII stay as they are and must match
// exactly.
std::u16string FoldedName(const std::u16string& name)
{
    std::u16string folded;
    folded.reserve(name.size());
    for (const char16_t c : name)
        if (c != u' ')
            folded.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
    return folded;
}

// Gives the same answer as comparing two FoldedName results, but without building strings. The two
// foldings have to change together, or InFamily and FamilyFaces would disagree about the same
// name.
bool SameName(const std::u16string& a, const std::u16string& b)
{
    std::size_t i = 0, j = 0;
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    while (true) {
        while (i < a.size() && a[i] == u' ')
            ++i;
        while (j < b.size() && b[j] == u' ')
            ++j;
        // Spaces were skipped just before, so trailing ones do not count: "Noto Sans " against
        // "notosans" reaches both ends together and matches, while "Noto" against "Noto Sans" ends
        // on one side only and does not.
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (fold(a[i]) != fold(b[j]))
            return false;
        ++i, ++j;
    }
}

Catalogue* Catalogue::Get()
{
    return g_pCatalogue;
}

// Starts are not counted: a second call returns S_OK and changes nothing, and a single Stop ends
// the catalogue however often Start was called.
HRESULT Catalogue::Start()
{
    const std::lock_guard lock(g_StartLock);
    if (g_pCatalogue)
        return S_OK;
    auto* catalogue = new Catalogue;
    HRESULT hr = FT_Init_FreeType(&catalogue->m_Library) == 0 ? S_OK : E_FAIL;
    if (SUCCEEDED(hr))
        hr = catalogue->Rescan();
    // The half-built catalogue was never published, so it can be deleted here and a later Start
    // begins afresh.
    if (FAILED(hr)) {
        delete catalogue;
        return hr;
    }
    g_pCatalogue = catalogue;
    return S_OK;
}

void Catalogue::Stop()
{
    const std::lock_guard lock(g_StartLock);
    delete std::exchange(g_pCatalogue, nullptr);
}

// The order matters: every FT_Face, listed or retired, has to be closed before FT_Done_FreeType,
// which tears down the library the faces belong to.
Catalogue::~Catalogue()
{
    Clear();
    for (auto& record : m_Retired)
        Destroy(*record);
    m_Retired.clear();
    if (m_pConfig)
        FcConfigDestroy(m_pConfig);
    if (m_Library)
        FT_Done_FreeType(m_Library);
    ForgetShapingPlan();
    hb_buffer_destroy(m_pShapingBuffer);
}

// Drops everything derived from the faces first and the faces last. The caches are keyed by
// descriptor or record address, so an entry that outlived its face could later be found under a
// reused address.
void Catalogue::Clear()
{
    m_Glyphs.Forget(nullptr);
    ForgetShapingPlan();
    for (auto& [key, font] : m_ShapingFonts)
        hb_font_destroy(font);
    m_ShapingFonts.clear();
    m_Metrics.clear();
    m_Instances.clear();
    m_LinkFonts.clear();
    for (auto& record : m_Faces)
        Destroy(*record);
    m_Faces.clear();
    FamiliesChanged();
}

// Detaches the descriptor before giving up the catalogue's reference, because Release may free it.
// A descriptor somebody still holds stays readable, but it is marked invalid and has a null
// m_pFace, so Find, and with it OpenAt and ShapingFont, return null for it.
void Catalogue::Destroy(FaceRecord& record)
{
    ForgetShapingPlan();
    record.descriptor->m_Valid = false;
    record.descriptor->m_pFace = nullptr;
    record.descriptor->Release();
    if (record.charset)
        FcCharSetDestroy(record.charset);
    if (record.hbFace)
        hb_face_destroy(record.hbFace);
    if (record.face)
        FT_Done_Face(record.face);
    record = FaceRecord{};
}

// Frees retired faces once nobody outside holds their descriptor. Instance takes a reference on
// its base, so an instance that is still alive keeps the retired face as well.
void Catalogue::SweepRetired()
{
    for (auto it = m_Retired.begin(); it != m_Retired.end();) {
        // Only the catalogue's own reference is left.
        if ((*it)->descriptor->m_RefCount.load() == 1) {
            ForgetShapingPlan();
            // The cached entries have to go before Destroy: Find matches them to the record
            // through m_pFace, and Destroy sets that to null. The kept plan goes first because it
            // refers to one of these fonts by address.
            for (auto font = m_ShapingFonts.begin(); font != m_ShapingFonts.end();)
                font = Find(font->first) == it->get() ? (hb_font_destroy(font->second), m_ShapingFonts.erase(font))
                                                      : std::next(font);
            std::erase_if(m_Metrics, [&](const auto& entry) { return Find(entry.first) == it->get(); });
            Destroy(**it);
            it = m_Retired.erase(it);
        } else {
            ++it;
        }
    }
}

// An empty list returns to the system fonts; any other list replaces them. m_Lock is still held
// when Rescan takes it again, so it has to be a lock that the same thread can enter twice.
HRESULT Catalogue::SetFolders(const std::vector<std::string>& folders)
{
    const std::lock_guard lock(m_Lock);
    m_Folders = folders;
    return Rescan();
}

// Rebuilds the list from fontconfig and then repeats the temporary installs. Descriptors from
// before the scan are detached by Clear, so a holder has to look its font up again.
HRESULT Catalogue::Rescan()
{
    const std::lock_guard lock(m_Lock);
    FcConfig* config = nullptr;
    if (m_Folders.empty()) {
        config = FcInitLoadConfigAndFonts();
    } else {
        // A bare configuration: only the given folders, no system rules.
        config = FcConfigCreate();
        if (config)
            for (const auto& folder : m_Folders)
                FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.c_str()));
    }
    // The new configuration is obtained before anything old is dropped, so a failure here leaves
    // the current faces and caches in use.
    if (!config)
        return E_FAIL;

    // Taken out of the member so that the installs can be repeated from their saved paths once the
    // new list stands, starting from an empty m_Temporary.
    std::vector<TemporaryInstall> temporary = std::move(m_Temporary);
    m_Temporary.clear();
    Clear();
    if (m_pConfig)
        FcConfigDestroy(m_pConfig);
    m_pConfig = config;

    // An empty pattern matches every font. FcFontList returns just the properties named in the
    // object set, so a property that MakeRecord is to read must be listed here, or it will look
    // absent for each font.
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_STYLELANG, FC_FILE, FC_INDEX,
        FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_OUTLINE, FC_SCALABLE, FC_CHARSET, FC_POSTSCRIPT_NAME, FC_FONTFORMAT, nullptr);
    FcFontSet* set = FcFontList(m_pConfig, all, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    if (set) {
        for (int i = 0; i < set->nfont; ++i)
            if (auto record = MakeRecord(set->fonts[i], false))
                m_Faces.push_back(std::move(record));
        // The set can go because the records keep nothing that points into it: strings were
        // converted or copied, and the charset has a reference of its own.
        FcFontSetDestroy(set);
    }
    FamiliesChanged();
    // A stable order: by file and face index, whatever order the cache gives.
    std::stable_sort(m_Faces.begin(), m_Faces.end(), [](const auto& a, const auto& b) {
        // Sorting moves the unique_ptrs and not the records, so the m_pFace pointers stay right. A
        // fixed order also makes the last resort of Substitute, the first face, the same from run
        // to run.
        const auto& da = *a->descriptor;
        const auto& db = *b->descriptor;
        return da.m_FilePath != db.m_FilePath ? da.m_FilePath < db.m_FilePath : da.m_FaceIndex < db.m_FaceIndex;
    });

    // Temporary installs outlive a rescan.
    for (auto& install : temporary) {
        // A file installed three times has count 3 and goes through Install three times. The
        // reference handed back each time is dropped at once, and an install that fails now does
        // not fail the rescan.
        for (std::uint32_t n = 0; n < install.count; ++n) {
            ZNTCacheFontDescriptor* font = nullptr;
            if (SUCCEEDED(Install(install.file, install.metrics, install.ownsFile, &font, nullptr)))
                font->Release();
        }
    }
    return S_OK;
}

// Builds a record from fontconfig's data alone, without opening the font, which keeps a scan of
// many files cheap. Open adds what only the file can tell, through ReadFaceDetails. Returns null
// for a pattern the catalogue does not list.
std::unique_ptr<FaceRecord> Catalogue::MakeRecord(FcPattern* pattern, bool temporary)
{
    FcChar8* file = nullptr;
    int index = 0;
    FcBool scalable = FcFalse, outline = FcFalse;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch)
        return nullptr;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    FcPatternGetBool(pattern, FC_SCALABLE, 0, &scalable);
    FcPatternGetBool(pattern, FC_OUTLINE, 0, &outline);
    // Named instances of variable fonts come from the face itself.
    if (!scalable || !outline || (index >> 16) != 0)
        return nullptr;
    FcChar8* format = nullptr;
    FcPatternGetString(pattern, FC_FONTFORMAT, 0, &format);
    const std::string formatName = format ? reinterpret_cast<const char*>(format) : "";
    // Only these three formats go on, so m_FontType below needs no case for an unknown one.
    if (formatName != "TrueType" && formatName != "CFF" && formatName != "Type 1")
        return nullptr;

    auto record = std::make_unique<FaceRecord>();
    auto* font = new ZNTCacheFontDescriptor;
    // The record takes the reference the descriptor was created with, and Destroy gives it back.
    // The descriptor points back at the record by plain address, so the record has to stay where
    // it is on the heap.
    record->descriptor = font;
    font->m_pFace = record.get();
    font->m_FilePath = reinterpret_cast<const char*>(file);
    font->m_FaceIndex = static_cast<std::uint32_t>(index);
    font->m_Temporary = temporary;

    // English names first: fontconfig pairs each name with its language.
    const auto collect = [&](const char* object, const char* languageObject, std::vector<std::u16string>& names) {
        FcChar8* value = nullptr;
        std::vector<std::u16string> english, others;
        for (int n = 0; FcPatternGetString(pattern, object, n, &value) == FcResultMatch; ++n) {
            FcChar8* language = nullptr;
            // The nth language belongs to the nth name. A name with no language counts as English,
            // and the prefix test accepts "en" as well as "en-us".
            const bool isEnglish = FcPatternGetString(pattern, languageObject, n, &language) != FcResultMatch
                || std::string(reinterpret_cast<const char*>(language)).rfind("en", 0) == 0;
            (isEnglish ? english : others).push_back(FromUtf8(reinterpret_cast<const char*>(value)));
        }
        names = std::move(english);
        names.insert(names.end(), others.begin(), others.end());
    };
    collect(FC_FAMILY, FC_FAMILYLANG, record->families);
    collect(FC_STYLE, FC_STYLELANG, record->styles);
    if (record->families.empty())
        return nullptr;
    if (record->styles.empty())
        record->styles.push_back(u"Regular");
    // The legacy family is the longest English name ("Noto Sans Arabic Medium"),
    // the typographic one the shortest.
    font->m_FamilyName = record->families.front();
    font->m_StyleName = record->styles.front();

    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
    FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
    FcPatternGetInteger(pattern, FC_WIDTH, 0, &width);
    font->m_Weight = WeightFromFontconfig(weight);
    font->m_Italic = slant != FC_SLANT_ROMAN;
    // Maps fontconfig's width to the nine OpenType width classes, each limit being one of
    // fontconfig's named widths: 75 gives 3, 100 (normal) gives 5, and 101 already gives 6.
    font->m_Stretch = width <= 50 ? 1
        : width <= 63             ? 2
        : width <= 75             ? 3
        : width <= 87             ? 4
        : width <= 100            ? 5
        : width <= 113            ? 6
        : width <= 125            ? 7
        : width <= 150            ? 8
                                  : 9;
    FcChar8* postScript = nullptr;
    if (FcPatternGetString(pattern, FC_POSTSCRIPT_NAME, 0, &postScript) == FcResultMatch)
        font->m_PostScriptName = FromUtf8(reinterpret_cast<const char*>(postScript));
    // m_PostScriptName may still be empty here if fontconfig had none; the family name then takes
    // its place.
    font->m_PostScriptName = CleanPostScriptName(font->m_PostScriptName, font->m_FamilyName);
    FcCharSet* charset = nullptr;
    // The pattern owns the charset it returns. FcCharSetCopy adds a reference, so the charset
    // outlives the font set until Destroy drops it.
    if (FcPatternGetCharSet(pattern, FC_CHARSET, 0, &charset) == FcResultMatch)
        record->charset = FcCharSetCopy(charset);
    font->m_FontType = formatName == "CFF" ? FontSourceType::OpenTypeCFF
        : formatName == "Type 1"           ? FontSourceType::Type1
                                           : FontSourceType::TrueType;
    std::error_code error;
    // The overload with an error code does not throw, so a file that vanished since fontconfig
    // cached it cannot abort the scan.
    font->m_FileSize = std::filesystem::file_size(font->m_FilePath, error);
    if (font->m_FontType == FontSourceType::Type1) {
        // Debian's Type 1 fonts mostly come with .afm only.
        for (const char* extension : {".pfm", ".afm"}) {
            auto path = std::filesystem::path(font->m_FilePath).replace_extension(extension);
            if (std::filesystem::exists(path, error)) {
                font->m_MetricsPath = path.string();
                font->m_MetricsSize = std::filesystem::file_size(path, error);
                break;
            }
        }
    }
    return record;
}

// Goes through the base face, since an instance has no record of its own. Null for a null font and
// for one whose face the catalogue has let go.
FaceRecord* Catalogue::Find(const ZNTCacheFontDescriptor* font) const
{
    if (!font)
        return nullptr;
    return static_cast<FaceRecord*>(font->GetBaseFace()->m_pFace);
}

// Compares the path as text, so it has to be spelled just as fontconfig reported it; another path
// to the same file does not match.
FaceRecord* Catalogue::FindFile(const std::string& file, std::uint32_t index) const
{
    for (const auto& record : m_Faces)
        if (record->descriptor->m_FilePath == file && record->descriptor->m_FaceIndex == index)
            return record.get();
    return nullptr;
}

// Returns the open face or opens it now, closing another if the limit is reached. The record keeps
// ownership, and since a later Open may close this very face, a caller should not store the
// pointer across calls.
FT_Face Catalogue::Open(FaceRecord& record)
{
    record.lastUse = ++m_UseClock;
    // A failed open is remembered, so a broken file is not tried again on each request. A rescan
    // makes new records and with them a new attempt.
    if (record.face || record.openFailed)
        return record.face;
    // Bound the open faces: close the least recently used one.
    std::size_t open = 0;
    FaceRecord* oldest = nullptr;
    for (const auto& other : m_Faces) {
        if (!other->face)
            continue;
        ++open;
        // The clock rises by one per call, so the smallest lastUse marks the face unused for
        // longest. The record being opened has no face yet and was skipped above, so it cannot be
        // chosen.
        if (!oldest || other->lastUse < oldest->lastUse)
            oldest = other.get();
    }
    if (open >= kMaxOpenFaces && oldest) {
        // The shaping fonts of the closing face, those of its instances included, must go with it.
        // ShapingFont would otherwise return a cached font still tied to the old HarfBuzz face
        // after the file is opened again.
        ForgetShapingPlan();
        for (auto it = m_ShapingFonts.begin(); it != m_ShapingFonts.end();) {
            if (Find(it->first) == oldest) {
                hb_font_destroy(it->second);
                it = m_ShapingFonts.erase(it);
            } else {
                ++it;
            }
        }
        hb_face_destroy(std::exchange(oldest->hbFace, nullptr));
        FT_Done_Face(std::exchange(oldest->face, nullptr));
    }

    auto& font = *record.descriptor;
    if (FT_New_Face(m_Library, font.m_FilePath.c_str(), font.m_FaceIndex, &record.face) != 0) {
        record.face = nullptr;
        record.openFailed = true;
        font.m_Valid = false;
        return nullptr;
    }
    // Adds the kerning and metrics kept beside a Type 1 font. The result is not checked, so an
    // unreadable metrics file does not stop the font itself from being used.
    if (!font.m_MetricsPath.empty())
        FT_Attach_File(record.face, font.m_MetricsPath.c_str());
    hb_blob_t* blob = hb_blob_create_from_file(font.m_FilePath.c_str());
    record.hbFace = hb_face_create(blob, font.m_FaceIndex);
    // The HarfBuzz face holds its own reference to the blob; this drops only the local one.
    hb_blob_destroy(blob);
    ReadFaceDetails(record);
    return record.face;
}

// Runs on every real open, so again for a face that was closed to make room. Whatever it appends
// to must therefore be cleared first or checked for duplicates, as is done for the axes, families
// and styles.
void Catalogue::ReadFaceDetails(FaceRecord& record)
{
    FT_Face face = record.face;
    auto& font = *record.descriptor;
    // The names set below are keys of the family index, so the index has to be rebuilt before the
    // next lookup.
    FamiliesChanged();
    font.m_FaceCount = static_cast<std::uint32_t>(std::max<FT_Long>(1, face->num_faces));
    font.m_GlyphCount = static_cast<std::uint32_t>(face->num_glyphs);
    // The fallback keeps the value from being zero; ShapingFont uses it as its scale.
    font.m_UnitsPerEm = face->units_per_EM ? face->units_per_EM : 1000;
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->platform_id == TT_PLATFORM_MICROSOFT
            && face->charmaps[i]->encoding_id == TT_MS_ID_SYMBOL_CS)
            font.m_Symbol = true;
    // Plain TrueType becomes TrueTypeLayout when the font has substitution or positioning tables.
    // On a reopen the type is no longer TrueType, so the test is skipped and the result stays.
    if (font.m_FontType == FontSourceType::TrueType && record.hbFace
        && (hb_ot_layout_has_substitution(record.hbFace) || hb_ot_layout_has_positioning(record.hbFace)))
        font.m_FontType = FontSourceType::TrueTypeLayout;

    // Names from the font itself: legacy (1, 2) and typographic (16, 17), English.
    std::u16string names[4];
    const FT_UInt ids[4] = {TT_NAME_ID_FONT_FAMILY, TT_NAME_ID_FONT_SUBFAMILY, TT_NAME_ID_TYPOGRAPHIC_FAMILY,
        TT_NAME_ID_TYPOGRAPHIC_SUBFAMILY};
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName entry;
        if (FT_Get_Sfnt_Name(face, i, &entry) != 0)
            continue;
        const bool english = (entry.platform_id == TT_PLATFORM_MICROSOFT && entry.language_id == 0x409)
            || (entry.platform_id == TT_PLATFORM_MACINTOSH && entry.language_id == 0);
        // The first English entry fills a slot, and a Microsoft one replaces it whatever came
        // before. A Macintosh name is thus used only where the font has no Microsoft name with
        // that id.
        for (int n = 0; n < 4; ++n)
            if (entry.name_id == ids[n] && english && (names[n].empty() || entry.platform_id == TT_PLATFORM_MICROSOFT))
                names[n] = SfntNameUtf16(entry);
    }
    if (!names[0].empty()) {
        font.m_FamilyName = names[0];
        if (std::find(record.families.begin(), record.families.end(), names[0]) == record.families.end())
            record.families.push_back(names[0]);
    } else if (face->family_name) {
        font.m_FamilyName = FromUtf8(face->family_name);
    }
    if (!names[1].empty())
        font.m_StyleName = names[1];
    // Most styles of a large family have both kinds: legacy "Noto Sans Arabic Medium" with
    // typographic "Noto Sans Arabic". A font without the typographic names takes the legacy ones,
    // so the preferred names can be used without a further test.
    font.m_PreferredFamilyName = names[2].empty() ? font.m_FamilyName : names[2];
    font.m_PreferredStyleName = names[3].empty() ? font.m_StyleName : names[3];
    if (!names[3].empty() && std::find(record.styles.begin(), record.styles.end(), names[3]) == record.styles.end())
        record.styles.push_back(names[3]);

    FT_MM_Var* variations = nullptr;
    if ((face->face_flags & FT_FACE_FLAG_MULTIPLE_MASTERS) && FT_Get_MM_Var(face, &variations) == 0) {
        // These are the descriptor's lists, not the catalogue's map of instances. They are emptied
        // because a reopen fills them again.
        font.m_Axes.clear();
        font.m_Instances.clear();
        for (FT_UInt a = 0; a < variations->num_axis; ++a) {
            const FT_Var_Axis& axis = variations->axis[a];
            VariationAxis info;
            info.tag = static_cast<std::uint32_t>(axis.tag);
            info.name = FromUtf8(axis.name);
            // FreeType gives axis values in 16.16 fixed point: 26214400 / 65536 is 400. A double
            // holds each such quotient exactly, which lets Instance compare coordinates with ==.
            info.minimum = axis.minimum / 65536.0;
            info.defaultValue = axis.def / 65536.0;
            info.maximum = axis.maximum / 65536.0;
            FT_UInt flags = 0;
            if (FT_Get_Var_Axis_Flags(variations, a, &flags) == 0)
                info.flags = flags;
            font.m_Axes.push_back(std::move(info));
        }
        for (FT_UInt n = 0; n < variations->num_namedstyles; ++n) {
            const FT_Var_Named_Style& style = variations->namedstyle[n];
            NamedInstance instance;
            for (FT_UInt a = 0; a < variations->num_axis; ++a)
                instance.coordinates.push_back(style.coords[a] / 65536.0);
            // A named style carries only name ids, so its texts are looked up in the name table.
            // Where no entry matches, the PostScript name stays empty and Instance builds one from
            // the coordinates.
            for (FT_UInt i = 0; i < count; ++i) {
                FT_SfntName entry;
                if (FT_Get_Sfnt_Name(face, i, &entry) != 0 || entry.platform_id != TT_PLATFORM_MICROSOFT
                    || entry.language_id != 0x409)
                    continue;
                if (entry.name_id == style.strid)
                    instance.styleName = SfntNameUtf16(entry);
                if (entry.name_id == style.psid)
                    instance.postScriptName = SfntNameUtf16(entry);
            }
            font.m_Instances.push_back(std::move(instance));
        }
        FT_Done_MM_Var(m_Library, variations);
    }
    // Without a name from FreeType the one taken from fontconfig in MakeRecord stays.
    if (const char* postScript = FT_Get_Postscript_Name(face))
        font.m_PostScriptName = CleanPostScriptName(FromUtf8(postScript), font.m_FamilyName);
}

// Opens the face and sets it to the design of this font. A base and all its instances share one
// FT_Face, so the result shows this design only until OpenAt is called for another of them.
FT_Face Catalogue::OpenAt(const ZNTCacheFontDescriptor* font)
{
    FaceRecord* record = Find(font);
    if (!record)
        return nullptr;
    FT_Face face = Open(*record);
    if (!face || !(face->face_flags & FT_FACE_FLAG_MULTIPLE_MASTERS))
        return face;
    // The default instance by its own values: an empty list does not reset every face.
    std::vector<FT_Fixed> fixed;
    const auto& coordinates = font->GetCoordinates();
    for (std::size_t a = 0; a < record->descriptor->m_Axes.size(); ++a) {
        // Axes without a given coordinate take their default. With axes at defaults 400 and 100,
        // the list {700} is applied as {700, 100}, and 700 is passed as 45875200 in 16.16.
        const double value = a < coordinates.size() ? coordinates[a] : record->descriptor->m_Axes[a].defaultValue;
        fixed.push_back(static_cast<FT_Fixed>(std::lround(value * 65536.0)));
    }
    if (!fixed.empty())
        FT_Set_Var_Design_Coordinates(face, static_cast<FT_UInt>(fixed.size()), fixed.data());
    return face;
}

// One HarfBuzz font per descriptor, so unlike the shared FT_Face each instance keeps its own
// coordinates. The map owns the font; callers borrow it until its face is closed or the catalogue
// is cleared.
hb_font_t* Catalogue::ShapingFont(const ZNTCacheFontDescriptor* font)
{
    FaceRecord* record = Find(font);
    // Open comes before the cache lookup even when a font is cached: it marks the face as recently
    // used, so a font in steady use is not the next one closed.
    if (!record || !Open(*record) || !record->hbFace)
        return nullptr;
    if (auto it = m_ShapingFonts.find(font); it != m_ShapingFonts.end())
        return it->second;
    hb_font_t* shaping = hb_font_create(record->hbFace);
    const int upem = static_cast<int>(record->descriptor->m_UnitsPerEm);
    // With the scale equal to the units per em, shaping results come out in font units.
    hb_font_set_scale(shaping, upem, upem);
    hb_ot_font_set_funcs(shaping);
    const auto& coordinates = font->GetCoordinates();
    if (!coordinates.empty()) {
        std::vector<float> values(coordinates.begin(), coordinates.end());
        hb_font_set_var_coords_design(shaping, values.data(), static_cast<unsigned>(values.size()));
    }
    m_ShapingFonts.emplace(font, shaping);
    return shaping;
}

// The one buffer is shared, so a shaping result has to be read out before the next call, which
// empties the buffer but keeps its memory.
hb_buffer_t* Catalogue::ShapingBuffer()
{
    // A buffer of its own per shaping allocated its arrays anew each time.
    if (!m_pShapingBuffer)
        m_pShapingBuffer = hb_buffer_create();
    hb_buffer_clear_contents(m_pShapingBuffer);
    return m_pShapingBuffer;
}

// Keeps the last plan, as runs in the same font with the same script, language, direction and
// features tend to follow one another. The buffer's segment properties must be set before the
// call. The catalogue owns the plan; null means that none could be made or kept.
hb_shape_plan_t* Catalogue::ShapingPlan(
    hb_font_t* font, hb_buffer_t* buffer, const hb_feature_t* features, unsigned count)
{
    hb_segment_properties_t props;
    hb_buffer_get_segment_properties(buffer, &props);
    KeptPlan& kept = m_KeptPlan;
    const auto sameFeature = [](const hb_feature_t& a, const hb_feature_t& b) {
        return a.tag == b.tag && a.value == b.value && a.start == b.start && a.end == b.end;
    };
    // The font is compared by address alone. That holds because the code here forgets the plan
    // before it destroys a shaping font, and because ShapingFont sets the coordinates once, when
    // it creates the font.
    if (kept.plan && kept.font == font && hb_segment_properties_equal(&kept.props, &props) && kept.count == count
        && std::equal(features, features + count, kept.features, sameFeature))
        return kept.plan;
    ForgetShapingPlan();
    // The features are copied into a fixed array for the next comparison, so a longer list gets no
    // plan here.
    if (count > std::size(kept.features))
        return nullptr;
    unsigned coordinateCount = 0;
    const int* coordinates = hb_font_get_var_coords_normalized(font, &coordinateCount);
    hb_shape_plan_t* plan = hb_shape_plan_create_cached2(
        hb_font_get_face(font), &props, features, count, coordinates, coordinateCount, nullptr);
    // HarfBuzz reports failure with its shared empty plan rather than null; keeping that would
    // make later calls reuse a plan that shapes nothing.
    if (!plan || plan == hb_shape_plan_get_empty())
        return nullptr;
    kept.plan = plan;
    kept.font = font;
    kept.props = props;
    std::copy(features, features + count, kept.features);
    kept.count = count;
    return plan;
}

// May be called at any time and repeatedly, since destroying a null plan does nothing.
void Catalogue::ForgetShapingPlan()
{
    hb_shape_plan_destroy(std::exchange(m_KeptPlan.plan, nullptr));
    m_KeptPlan.font = nullptr;
}

// Filled on the first request for a font and then reused, when face is no longer looked at. Pass
// the face OpenAt returned for the same font, because the shared FT_Face may otherwise be set to
// another instance.
const ZNTFontMetrics& Catalogue::Metrics(const ZNTCacheFontDescriptor* font, FT_Face face)
{
    const auto [entry, added] = m_Metrics.try_emplace(font);
    if (added)
        FillMetrics(face, *font, entry->second);
    return entry->second;
}

// Tests the same names that FamilyFaces indexes: legacy, preferred and listed families. A source
// of names added to one has to be added to the other.
bool Catalogue::InFamily(const std::u16string& family, const FaceRecord* record) const
{
    // The record's own names, as the family index folds them: every mapping of a held font
    // asks, and folding the name into a new string for the index cost more than the rest.
    const auto& d = *record->descriptor;
    const auto named = [&](const std::u16string& name) { return name == family || SameName(name, family); };
    return named(d.m_FamilyName) || named(d.m_PreferredFamilyName)
        || std::any_of(record->families.begin(), record->families.end(), named);
}

// Copies the list, so the caller can keep it while faces are opened; the pointer from FamilyFaces
// ends with the next rebuild of the index.
std::vector<FaceRecord*> Catalogue::Family(const std::u16string& family) const
{
    const std::vector<FaceRecord*>* faces = FamilyFaces(family);
    return faces ? *faces : std::vector<FaceRecord*>{};
}

const std::vector<FaceRecord*>* Catalogue::FamilyFaces(const std::u16string& family) const
{
    // The index is rebuilt on demand, so many name changes in a row cost one rebuild. Although the
    // method is const it writes to the index here, so it needs the same locking as a change.
    if (m_bFamilyIndexStale) {
        m_FamilyIndex.clear();
        std::vector<std::u16string> names;
        for (const auto& record : m_Faces) {
            const auto& d = *record->descriptor;
            names = {FoldedName(d.m_FamilyName), FoldedName(d.m_PreferredFamilyName)};
            for (const auto& name : record->families)
                names.push_back(FoldedName(name));
            // A face often has the same name in several places: three spellings of "Noto Sans"
            // fold to one key, and without this step the face would be listed three times under
            // it.
            std::sort(names.begin(), names.end());
            names.erase(std::unique(names.begin(), names.end()), names.end());
            for (auto& name : names)
                m_FamilyIndex[std::move(name)].push_back(record.get());
        }
        m_bFamilyIndexStale = false;
    }
    const auto found = m_FamilyIndex.find(FoldedName(family));
    return found == m_FamilyIndex.end() ? nullptr : &found->second;
}

// Asks fontconfig for the closest faces and takes the first one the catalogue lists. Null is
// returned only when the catalogue has no faces at all.
FaceRecord* Catalogue::Substitute(const std::u16string& family, int weight, bool italic, const char* language)
{
    FcPattern* pattern = FcPatternCreate();
    const std::string name = ToUtf8(family);
    if (!name.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (language && *language)
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    FcConfigSubstitute(m_pConfig, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(m_pConfig, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    FaceRecord* found = nullptr;
    // The sorted list can hold fonts that MakeRecord turned away, such as bitmap formats, so the
    // search goes on until one is found in m_Faces.
    for (int i = 0; sorted && !found && i < sorted->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
        // The mask removes the named instance, so a match on 0x20001 leads to face 1, the record
        // under which the variable font is listed.
        found = FindFile(reinterpret_cast<const char*>(file), static_cast<std::uint32_t>(index & 0xFFFF));
    }
    if (sorted)
        FcFontSetDestroy(sorted);
    if (!found && !m_Faces.empty())
        found = m_Faces.front().get();
    return found;
}

// Equal coordinates on the same face give the same descriptor each time, which lets the metrics
// and shaping fonts be cached by its address. instanceName matters only when the instance is first
// made.
FontRef Catalogue::Instance(
    FaceRecord& record, const std::vector<double>& coordinates, const std::u16string& instanceName)
{
    ZNTCacheFontDescriptor* base = record.descriptor;
    bool atDefault = true;
    // A list that names only default values stands for the base, so with a default of 400, {400}
    // returns the base itself and {700} gets an instance.
    for (std::size_t a = 0; a < coordinates.size() && a < base->m_Axes.size(); ++a)
        atDefault = atDefault && coordinates[a] == base->m_Axes[a].defaultValue;
    if (coordinates.empty() || atDefault)
        return FontRef(base);
    InstanceKey key{&record, coordinates};
    if (auto it = m_Instances.find(key); it != m_Instances.end())
        return it->second;
    auto* instance = new ZNTCacheFontDescriptor;
    *static_cast<ZNTFontDescriptorBase*>(instance) = *base;
    instance->m_FilePath = base->m_FilePath;
    instance->m_MetricsPath = base->m_MetricsPath;
    instance->m_FileSize = base->m_FileSize;
    instance->m_FaceIndex = base->m_FaceIndex;
    instance->m_FaceCount = base->m_FaceCount;
    instance->m_FontType = base->m_FontType;
    instance->m_Italic = base->m_Italic;
    instance->m_Stretch = base->m_Stretch;
    instance->m_Symbol = base->m_Symbol;
    instance->m_Temporary = base->m_Temporary;
    instance->m_GlyphCount = base->m_GlyphCount;
    instance->m_UnitsPerEm = base->m_UnitsPerEm;
    instance->m_Axes = base->m_Axes;
    instance->m_Instances = base->m_Instances;
    instance->m_Coordinates = coordinates;
    // The instance points at its base and holds it alive. Its own m_pFace is not set, as Find
    // reaches the record through the base.
    base->AddRef();
    instance->m_pBase = base;
    // Name the instance: a named one by its own names, any other by its coordinates.
    std::u16string postScript;
    for (const auto& named : base->m_Instances) {
        if (named.coordinates == coordinates) {
            instance->m_StyleName = named.styleName;
            postScript = named.postScriptName;
        }
    }
    // A name asked for by the caller wins over the font's own style name, but the PostScript name
    // found above is kept.
    if (!instanceName.empty())
        instance->m_StyleName = instanceName;
    if (postScript.empty()) {
        postScript = base->m_PostScriptName;
        // Adds each axis as its tag, highest byte first, and the rounded value: "DemoVF" at wght
        // 650.4 and wdth 90 becomes "DemoVF_wght650_wdth90".
        for (std::size_t a = 0; a < base->m_Axes.size() && a < coordinates.size(); ++a) {
            const std::uint32_t tag = base->m_Axes[a].tag;
            postScript += u'_';
            for (int shift = 24; shift >= 0; shift -= 8)
                postScript += static_cast<char16_t>((tag >> shift) & 0xFF);
            for (const char c : std::to_string(std::lround(coordinates[a])))
                postScript += static_cast<char16_t>(c);
        }
    }
    instance->m_PostScriptName = CleanPostScriptName(postScript, base->m_FamilyName);
    const auto named = std::find_if(base->m_Axes.begin(), base->m_Axes.end(),
        [](const VariationAxis& axis) { return axis.tag == FT_MAKE_TAG('w', 'g', 'h', 't'); });
    // Coordinates are in axis order, so the position of the weight axis is also the position of
    // its value. A font without that axis keeps the weight copied from its base.
    if (named != base->m_Axes.end())
        instance->m_Weight = static_cast<int>(std::lround(coordinates[named - base->m_Axes.begin()]));
    FontRef ref = FontRef::Adopt(instance);
    m_Instances.emplace(std::move(key), ref);
    return ref;
}

// Lists the fallback faces for a script, best match first, and caches the list. The pointers carry
// no reference, so m_LinkFonts must be emptied whenever a listed face goes away, as Clear does
// before destroying the faces.
const std::vector<ZNTCacheFontDescriptor*>& Catalogue::LinkFonts(std::uint32_t script)
{
    if (auto it = m_LinkFonts.find(script); it != m_LinkFonts.end())
        return it->second;
    std::vector<ZNTCacheFontDescriptor*> fonts;
    // A character that stands for the script; all faces for script 0xFFFFFFFF.
    UChar32 sample = -1;
    if (script != 0xFFFFFFFFu) {
        UChar buffer[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uscript_getSampleString(static_cast<UScriptCode>(script), buffer, 8, &status);
        // U16_GET joins a surrogate pair, so scripts outside the basic plane are tested with their
        // real code point.
        if (U_SUCCESS(status) && length > 0)
            U16_GET(buffer, 0, 0, length, sample);
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(m_pConfig, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(m_pConfig, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    for (int i = 0; sorted && i < sorted->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
        FaceRecord* record = FindFile(reinterpret_cast<const char*>(file), static_cast<std::uint32_t>(index));
        if (!record || std::find(fonts.begin(), fonts.end(), record->descriptor) != fonts.end())
            continue;
        // One character decides for the whole script. A face whose coverage is unknown is left out
        // as soon as there is a sample to test.
        if (sample >= 0 && !(record->charset && FcCharSetHasChar(record->charset, static_cast<FcChar32>(sample))))
            continue;
        fonts.push_back(record->descriptor);
    }
    if (sorted)
        FcFontSetDestroy(sorted);
    // Temporary installs are not in fontconfig's sorted list of the system fonts.
    for (const auto& install : m_Temporary)
        for (FaceRecord* record : install.records)
            if (std::find(fonts.begin(), fonts.end(), record->descriptor) == fonts.end()
                && (sample < 0
                    || (record->charset && FcCharSetHasChar(record->charset, static_cast<FcChar32>(sample)))))
                fonts.push_back(record->descriptor);
    return m_LinkFonts.emplace(script, std::move(fonts)).first->second;
}

} // namespace ZntFont
