// Start, stop, the catalogue walk and the mapping of descriptions to faces.
#include "Catalogue.h"

#include <ZNTFontEngine/FontEngine.h>

#include <KwCore/Status.h>
#include <ZNTFontFallback/FontFallback.h>

#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

using namespace ZntFont;

namespace {

struct StyleRequest
{
    // A style name without any known word, such as "Book", keeps these defaults.
    int weight = 400;
    bool italic = false;
};

// Weight and slant that a style name asks for ("Bold Italic", "SemiBold", "Book").
StyleRequest ParseStyle(const std::u16string& style)
{
    // Only ASCII characters are kept, less spaces, hyphens and underscores, so "Semi-Bold Italic"
    // becomes "semibolditalic" and gives weight 600 with italic set.
    std::string lower;
    for (const char16_t c : style)
        if (c < 0x80 && c != u' ' && c != u'-' && c != u'_')
            lower.push_back(static_cast<char>(std::tolower(static_cast<int>(c))));
    StyleRequest request;
    const auto has = [&](const char* word) { return lower.find(word) != std::string::npos; };
    request.italic = has("italic") || has("oblique");
    // The first hit wins, so a longer word must stand before a word it contains: with "bold" ahead
    // of "semibold", a SemiBold style would give 700 instead of 600.
    const struct
    {
        const char* word;
        int weight;
    } weights[] = {{"thin", 100}, {"hairline", 100}, {"extralight", 200}, {"ultralight", 200}, {"semilight", 350},
        {"light", 300}, {"medium", 500}, {"semibold", 600}, {"demibold", 600}, {"extrabold", 800}, {"ultrabold", 800},
        {"bold", 700}, {"black", 900}, {"heavy", 900}};
    for (const auto& entry : weights) {
        if (has(entry.word)) {
            request.weight = entry.weight;
            break;
        }
    }
    return request;
}

// The face's own names first; fontconfig's further names (other languages,
// and for variable fonts styles of other instances) only when none matches.
FaceRecord* ByStyle(const std::vector<FaceRecord*>& faces, const std::u16string& style)
{
    // Of the same face in several formats, a Type 1 copy without its metrics
    // file comes last: it cannot be embedded whole.
    FaceRecord* bare = nullptr;
    for (FaceRecord* record : faces) {
        const auto& font = *record->descriptor;
        if (!SameName(font.GetStyleName(), style) && !SameName(font.GetPreferredStyleName(), style))
            continue;
        if (font.GetFontType() == FontSourceType::Type1 && font.GetPFMPath().empty()) {
            bare = bare ? bare : record;
            continue;
        }
        return record;
    }
    // Even a bare copy matches by the face's own name, so it goes before a match by the further
    // names below.
    if (bare)
        return bare;
    for (FaceRecord* record : faces)
        if (!record->descriptor->IsVariable()
            && std::any_of(record->styles.begin(), record->styles.end(),
                [&](const std::u16string& name) { return SameName(name, style); }))
            return record;
    return nullptr;
}

// The face of a list nearest to a weight and slant.
FaceRecord* Nearest(const std::vector<FaceRecord*>& faces, int weight, bool italic)
{
    FaceRecord* best = nullptr;
    int bestScore = 0;
    for (FaceRecord* record : faces) {
        const auto& font = *record->descriptor;
        // Lower is nearer. A wrong slant costs 10000 and so outweighs ordinary differences in
        // weight, and each step of stretch away from 5 costs as much as 50 units of weight. For
        // 700 upright at stretch 5, an upright 600 face scores 100 and an italic 700 face scores
        // 10000.
        const int score = std::abs(font.GetWeight() - weight) + (font.IsItalic() != italic ? 10000 : 0)
            + std::abs(font.GetStretch() - 5) * 50;
        // Strictly less, so the first face of the list wins a tie. An empty list gives null.
        if (!best || score < bestScore)
            best = record, bestScore = score;
    }
    return best;
}

// The design coordinates a description asks for on a face, clamped to the axes.
std::vector<double> Coordinates(const ZNTCacheFontDescriptor& face, const ZNTFontDescriptor& descriptor)
{
    const auto& axes = face.GetAxes();
    if (axes.empty())
        return {};
    std::vector<double> values;
    for (const auto& axis : axes)
        values.push_back(axis.defaultValue);
    // Stays false while only the axis defaults are in place. The result is then empty, which tells
    // MapFont that the description asked for nothing and that a matched style's coordinates may be
    // used.
    bool any = false;
    if (!descriptor.GetInstanceName().empty()) {
        for (const auto& named : face.GetNamedInstances()) {
            // An instance counts only if it has one value for each axis, because the loop below
            // writes into these values by axis number.
            if (SameName(named.styleName, descriptor.GetInstanceName()) && named.coordinates.size() == axes.size()) {
                values = named.coordinates;
                any = true;
            }
        }
    }
    // Single axis values are laid over the instance or the defaults in their stored order, so a
    // later entry for the same axis wins.
    for (std::size_t i = 0; i < descriptor.GetVarSize(); ++i) {
        const auto& entry = descriptor.GetVar(i);
        // The value axes.size() means "not found". An index that is negative or beyond the face's
        // axes falls through to the search by tag, where the first axis with that tag is taken.
        std::size_t axis = axes.size();
        if (entry.axisIndex >= 0 && static_cast<std::size_t>(entry.axisIndex) < axes.size())
            axis = static_cast<std::size_t>(entry.axisIndex);
        else
            for (std::size_t a = 0; a < axes.size() && axis == axes.size(); ++a)
                if (axes[a].tag == entry.tag)
                    axis = a;
        // NaN and infinity are passed over here, since clamping cannot bring a NaN into range. A
        // finite value is clamped: 1000 on an axis from 100 to 900 becomes 900.
        if (axis == axes.size() || !std::isfinite(entry.value))
            continue;
        values[axis] = std::clamp(entry.value, axes[axis].minimum, axes[axis].maximum);
        any = true;
    }
    return any ? values : std::vector<double>{};
}

} // namespace

HRESULT ZNTFontEngine::InitializeTOVUFontEngine()
{
    return Kw::Guard([] { return Catalogue::Start(); });
}

void ZNTFontEngine::UninitializeTOVUFontEngine()
{
    ZntFallback::ClearFallbackCache();
    Catalogue::Stop();
}

bool ZNTFontEngine::IsInitialized()
{
    return Catalogue::Get() != nullptr;
}

// The flag has no effect: each call on a started engine asks for a rescan.
HRESULT ZNTFontEngine::UpdateFontCache(bool /*force*/)
{
    Catalogue* catalogue = Catalogue::Get();
    if (!catalogue)
        return ZNT_E_NOT_INITIALIZED;
    ZntFallback::ClearFallbackCache();
    return Kw::Guard([&] { return catalogue->Rescan(); });
}

HRESULT ZNTFontEngine::SetFontFolders(const std::vector<std::string>& folders)
{
    Catalogue* catalogue = Catalogue::Get();
    if (!catalogue)
        return ZNT_E_NOT_INITIALIZED;
    ZntFallback::ClearFallbackCache();
    return Kw::Guard([&] { return catalogue->SetFolders(folders); });
}

std::uint64_t ZNTFontEngine::GetCatalogueGeneration() noexcept
{
    return Catalogue::Generation();
}

int ZNTFontEngine::MapFont(const ZNTFontDescriptor& descriptor, double size, double width, MappedFont* out)
{
    Catalogue* catalogue = Catalogue::Get();
    if (!out || !catalogue)
        return kNotMapped;
    try {
        // Kept until the result is complete, because the record pointers and the FT_Face used
        // below belong to the catalogue.
        const std::lock_guard lock(catalogue->Lock());
        FaceRecord* record = nullptr;
        bool substituted = false;
        std::vector<double> styleInstance;
        ZntFont::FontRef held = descriptor.GetRealizedFont();
        // A held font short-cuts the search only while it is valid and the catalogue still finds
        // it; otherwise the names are looked up afresh.
        if (held && held->ValidateIsValid() && catalogue->Find(held.Get())) {
            record = catalogue->Find(held.Get());
            // A held substitute is still one: the description names another family.
            substituted = !catalogue->InFamily(descriptor.GetFamilyName(), record);
        }
        if (!record) {
            const StyleRequest style = ParseStyle(descriptor.GetStyleName());
            const auto family = catalogue->Family(descriptor.GetFamilyName());
            for (FaceRecord* face : family)
                catalogue->Open(*face); // the face's own names decide
            record = ByStyle(family, descriptor.GetStyleName());
            // A style of a variable face: its named instance.
            for (std::size_t f = 0; !record && f < family.size(); ++f) {
                for (const auto& named : family[f]->descriptor->GetNamedInstances()) {
                    if (SameName(named.styleName, descriptor.GetStyleName())) {
                        record = family[f];
                        // Remembered for the call to Instance below. This is a true match, so
                        // substituted stays false.
                        styleInstance = named.coordinates;
                        break;
                    }
                }
            }
            // The family exists but not the style, so even a face of the right family counts as a
            // substitute.
            if (!record && !family.empty()) {
                record = Nearest(family, style.weight, style.italic);
                substituted = true;
            }
            // Only an empty family gets this far, since Nearest returns a face for any list that
            // has one.
            if (!record && SameName(descriptor.GetFamilyName(), u"Arial")) {
                for (const char16_t* alias : {u"Liberation Sans", u"DejaVu Sans"}) {
                    const auto faces = catalogue->Family(alias);
                    // The first alias with any face wins; the later one is then looked up but not
                    // used.
                    if (!record && !faces.empty())
                        record = Nearest(faces, style.weight, style.italic);
                }
                substituted = record != nullptr;
            }
            if (!record) {
                record = catalogue->Substitute(descriptor.GetFamilyName(), style.weight, style.italic);
                substituted = true;
            }
        }
        // Faces that came from an alias or from Substitute have not been opened by this method
        // yet.
        if (!record || !catalogue->Open(*record))
            return kNotMapped;

        ZntFont::FontRef font;
        // A held font that led to this record is reused as it is, with its own coordinates; any
        // other case needs an instance for the coordinates worked out here.
        if (held && catalogue->Find(held.Get()) == record && held->ValidateIsValid())
            font = held;
        else {
            std::vector<double> coordinates = Coordinates(*record->descriptor, descriptor);
            // Coordinates that the description asks for itself take precedence over those of the
            // matched style.
            if (coordinates.empty())
                coordinates = styleInstance;
            font = catalogue->Instance(*record, coordinates, descriptor.GetInstanceName());
        }
        FT_Face face = catalogue->OpenAt(font.Get());
        if (!face)
            return kNotMapped;

        // Filled aside and moved to out as the last step, so the caller's object is unchanged when
        // mapping fails.
        MappedFont mapped;
        mapped.m_Font = font;
        mapped.m_Substituted = substituted;
        mapped.m_Size = descriptor.m_Size;
        mapped.m_Width = descriptor.m_Width;
        mapped.m_Underline = descriptor.m_Underline;
        mapped.m_Strikethrough = descriptor.m_Strikethrough;
        // The sign is dropped and the value rounded, then limited to 16 bits: -12.5 gives 13 and
        // 70000 gives 65535.
        mapped.m_PixelSize = static_cast<std::uint32_t>(std::clamp(std::lround(std::abs(size)), 0L, 0xFFFFL));
        mapped.m_PixelWidth = static_cast<std::uint32_t>(std::clamp(std::lround(std::abs(width)), 0L, 0xFFFFL));
        mapped.m_Coordinates = font->GetCoordinates();
        mapped.m_SymbolSwitch = font->IsSymbol() && descriptor.m_Encoding == 1;
        mapped.m_Metrics = catalogue->Metrics(font.Get(), face);
        const double upem = mapped.m_Metrics.unitsPerEm;
        // Factors from design units to the description's own size, not to the size and width
        // passed in: an m_Size of 12 on an em of 2048 units gives 12 / 2048, about 0.00586.
        mapped.m_BaseScaleX = mapped.m_ScaleX = descriptor.m_Width / upem;
        mapped.m_BaseScaleY = mapped.m_ScaleY = descriptor.m_Size / upem;
        *out = std::move(mapped);
        return substituted ? kSubstituted : kMapped;
    } catch (...) {
        return kNotMapped;
    }
}

HRESULT ZNTFontEngine::EnumerateFonts(FontEnumCallback callback, void* context)
{
    Catalogue* catalogue = Catalogue::Get();
    if (!callback)
        return E_POINTER;
    if (!catalogue)
        return ZNT_E_NOT_INITIALIZED;
    return Kw::Guard([&]() -> HRESULT {
        // Collect under the lock, call back without it: a callback may map fonts.
        std::vector<ZntFont::FontRef> fonts;
        {
            // Each FontRef in the list holds a count on its font, so the pointers stay good after
            // this lock is released, whatever a callback does to the catalogue.
            const std::lock_guard lock(catalogue->Lock());
            for (const auto& record : catalogue->Faces()) {
                fonts.emplace_back(record->descriptor);
                // A face that does not open is still reported itself, only without its named
                // instances.
                if (!catalogue->Open(*record))
                    continue;
                const auto& named = record->descriptor->GetNamedInstances();
                for (const auto& instance : named)
                    fonts.push_back(catalogue->Instance(*record, instance.coordinates, instance.styleName));
            }
        }
        // A callback that returns false ends the walk, and the result is still S_OK.
        for (const auto& font : fonts)
            if (!callback(font.Get(), context))
                break;
        return S_OK;
    });
}

// For bold and italic, 1 asks for the attribute, 0 asks for its absence and any other value keeps
// what the font has. S_FALSE with a null variant means that no face fits.
HRESULT ZNTFontEngine::ChangeAttributes(
    ZNTCacheFontDescriptor* font, int bold, int italic, ZNTCacheFontDescriptor** variant)
{
    if (!variant)
        return E_POINTER;
    *variant = nullptr;
    Catalogue* catalogue = Catalogue::Get();
    if (!font)
        return E_POINTER;
    if (!catalogue)
        return ZNT_E_NOT_INITIALIZED;
    return Kw::Guard([&]() -> HRESULT {
        const std::lock_guard lock(catalogue->Lock());
        // Weights from 600 up count as bold. The target weight below then ranks the faces that
        // pass: 700 when bold is asked for, 400 when it is refused, else the font's own.
        const bool wantBold = bold == 1 ? true : bold == 0 ? false : font->GetWeight() >= 600;
        const bool wantItalic = italic == 1 ? true : italic == 0 ? false : font->IsItalic();
        const int weight = bold == 1 ? 700 : bold == 0 ? 400 : font->GetWeight();
        // The plain family name is tried only when the preferred one finds no faces.
        auto family = catalogue->Family(font->GetPreferredFamilyName());
        if (family.empty())
            family = catalogue->Family(font->GetFamilyName());
        std::vector<FaceRecord*> candidates;
        for (FaceRecord* record : family) {
            const auto& d = *record->descriptor;
            // Boldness, slant and stretch must all agree, so a family without a bold face gives
            // S_FALSE and not a regular one. Nearest then decides by weight alone: with bold asked
            // for, faces of 600 and 800 both score 100 and the first listed wins.
            if ((d.GetWeight() >= 600) == wantBold && d.IsItalic() == wantItalic
                && d.GetStretch() == font->GetStretch())
                candidates.push_back(record);
        }
        FaceRecord* record = Nearest(candidates, weight, wantItalic);
        if (!record)
            return S_FALSE;
        // This reference belongs to the caller, who must release it.
        record->descriptor->AddRef();
        *variant = record->descriptor;
        return S_OK;
    });
}

// Prefers the face with the same style name in the new family, then the nearest in weight and
// slant. One face in that family is therefore enough for S_OK, and S_FALSE means that it has none.
// The caller must release the font returned.
HRESULT ZNTFontEngine::ChangeFontName(
    ZNTCacheFontDescriptor* font, const char16_t* familyName, ZNTCacheFontDescriptor** other)
{
    if (!other)
        return E_POINTER;
    *other = nullptr;
    Catalogue* catalogue = Catalogue::Get();
    if (!font || !familyName)
        return E_POINTER;
    if (!catalogue)
        return ZNT_E_NOT_INITIALIZED;
    return Kw::Guard([&]() -> HRESULT {
        const std::lock_guard lock(catalogue->Lock());
        const auto family = catalogue->Family(familyName);
        FaceRecord* record = ByStyle(family, font->GetStyleName());
        if (!record)
            record = Nearest(family, font->GetWeight(), font->IsItalic());
        if (!record)
            return S_FALSE;
        record->descriptor->AddRef();
        *other = record->descriptor;
        return S_OK;
    });
}

// Zero also stands for an engine that is not started and for a failure while the list is fetched.
std::uint32_t ZNTFontEngine::GetLinkFontCount(std::uint32_t script)
{
    Catalogue* catalogue = Catalogue::Get();
    if (!catalogue)
        return 0;
    try {
        const std::lock_guard lock(catalogue->Lock());
        return static_cast<std::uint32_t>(catalogue->LinkFonts(script).size());
    } catch (...) {
        return 0;
    }
}

ZNTCacheFontDescriptor* ZNTFontEngine::GetLinkFont(std::uint32_t script, std::uint32_t index)
{
    Catalogue* catalogue = Catalogue::Get();
    if (!catalogue)
        return nullptr;
    try {
        const std::lock_guard lock(catalogue->Lock());
        const auto& fonts = catalogue->LinkFonts(script);
        // Counting and fetching take the lock separately, so the list may differ from the one
        // counted; the index is checked again here. Unlike the two methods above, this adds no
        // reference for the caller.
        return index < fonts.size() ? fonts[index] : nullptr;
    } catch (...) {
        return nullptr;
    }
}
