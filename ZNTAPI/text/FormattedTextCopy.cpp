// Whole-text operations: a deep copy, uniform scaling, the formatting in force at the
// start, and the summaries a canvas asks before it draws the text.
#include "text/FormattedText.h"

#include "text/TextFormatting.h"

#include <KwCore/Status.h>

#include <unicode/locid.h>

#include <algorithm>
#include <set>

namespace {

// A null font counts as success and leaves copy as it was, so Duplicate can pass a missing
// requested font without a test. The cast relies on ZNTFont::Clone handing out another ZNTFont.
HRESULT CloneFont(const Kw::ComPtr<ZNTFont>& font, Kw::ComPtr<ZNTFont>& copy)
{
    if (!font)
        return S_OK;
    Kw::ComPtr<IZNTFont> clone;
    RETURN_IF_FAILED(font->Clone(clone.Put()));
    copy = static_cast<ZNTFont*>(clone.Get());
    return S_OK;
}

HRESULT CloneDrawer(const Kw::ComPtr<IZNTTextDraw>& drawer, Kw::ComPtr<IZNTTextDraw>& copy)
{
    if (!drawer)
        return S_OK; // the built-in drawer is shared by every text
    return drawer->Clone(copy.Put());
}

// Runs that share a drawer get a clone each, so the sharing does not carry over to the copy.
HRESULT CloneDrawerRuns(const std::vector<TextDrawRun>& from, std::vector<TextDrawRun>& to)
{
    to.reserve(from.size());
    for (const auto& run : from) {
        TextDrawRun copy{{}, run.position};
        RETURN_IF_FAILED(CloneDrawer(run.drawer, copy.drawer));
        to.push_back(std::move(copy));
    }
    return S_OK;
}

// Each object once, however many runs share it.
template <class Object> std::vector<Object*> Distinct(std::vector<Object*> objects)
{
    // Sorting puts equal pointers side by side, as std::unique drops only adjacent repeats. Nulls
    // from runs without an object go too, so callers may dereference what is returned. The
    // pointers hold no reference: the run lists must keep the objects alive meanwhile.
    std::sort(objects.begin(), objects.end());
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
    return objects;
}

// The bytes of the font metrics record that QueryInflateSize reads.
double FontExtent(ZNTFont& font)
{
    // The larger side of the font's bounding box, scaled from design units: with 1000 units per
    // em, a box from -300 to 900 in height and a size of 10, the height is 1200 * 10 / 1000 = 12.
    // A font without metrics, or with zero units per em, which would mean a division by zero,
    // counts as 0 and does not raise the maximum in QueryInflateSize.
    ZNTFontMetrics metrics;
    if (FAILED(font.GetFontMetrics(&metrics)) || metrics.unitsPerEm == 0)
        return 0.0;
    double size = 0.0, width = 0.0;
    font.get_Size(&size);
    font.get_Width(&width);
    const double em = metrics.unitsPerEm;
    return std::max((metrics.boxYMax - metrics.boxYMin) * size / em, (metrics.boxXMax - metrics.boxXMin) * width / em);
}

} // namespace

// Builds the copy in a new object and hands it out only at the end, so a failure on the way leaves
// the caller with null. Fonts, paragraph formats and drawers are cloned, since with shared ones a
// Scale of one text would show in the other. The fields are copied one by one, so a field added to
// FormattedTextContent must be added here too.
HRESULT ZNTFormattedText::Duplicate(IZNTFormattedText** copy)
{
    if (!Kw::ClearOut(copy))
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        auto text = Kw::MakeObject<ZNTFormattedText>();
        FormattedTextContent& c = text->m_Content;
        const FormattedTextContent& from = m_Content;
        c.sourceText = from.sourceText;
        text->m_Text = m_Text;
        c.charFlags = from.charFlags;
        // The mark travels with the flags, or a saved copy would lose them.
        c.charFlagsCustomized = from.charFlagsCustomized;

        c.fontRuns.reserve(from.fontRuns.size());
        for (const auto& run : from.fontRuns) {
            // A run without a font is left out; in the copy the run before it, if there is one,
            // then covers its text.
            if (!run.font)
                continue;
            FontRun clone{{}, {}, run.position};
            RETURN_IF_FAILED(CloneFont(run.font, clone.font));
            RETURN_IF_FAILED(CloneFont(run.requested, clone.requested));
            c.fontRuns.push_back(std::move(clone));
        }
        c.paragraphFormatRuns.reserve(from.paragraphFormatRuns.size());
        for (const auto& run : from.paragraphFormatRuns) {
            if (!run.format)
                continue;
            Kw::ComPtr<IZNTParagraphFormat> format;
            RETURN_IF_FAILED(run.format->Clone(format.Put()));
            c.paragraphFormatRuns.push_back({static_cast<ZNTParagraphFormat*>(format.Get()), run.position});
        }
        c.localeRuns = from.localeRuns;
        RETURN_IF_FAILED(CloneDrawerRuns(from.textDrawRuns, c.textDrawRuns));
        RETURN_IF_FAILED(CloneDrawerRuns(from.secondaryTextDrawRuns, c.secondaryTextDrawRuns));
        RETURN_IF_FAILED(CloneDrawer(from.defaultTextDraw, c.defaultTextDraw));

        text->m_RunObjects.reserve(m_RunObjects.size());
        for (const auto& run : m_RunObjects) {
            // An object that cannot be cloned is shared.
            Kw::ComPtr<IClone> cloneable;
            // Stays the source's own object unless a clone is made. A failed QueryInterface means
            // sharing, but a failed Clone ends the whole copy.
            Kw::ComPtr<IUnknown> object = run.object;
            if (SUCCEEDED(run.object->QueryInterface(IID_IClone, cloneable.PutVoid()))) {
                Kw::ComPtr<IClone> clone;
                RETURN_IF_FAILED(cloneable->Clone(clone.Put()));
                object = Kw::ComPtr<IUnknown>(clone.Get());
            }
            text->m_RunObjects.push_back({std::move(object), run.position});
        }
        text->m_MarkedRange = m_MarkedRange;
        c.errorDecorationRuns = from.errorDecorationRuns;
        c.linkRuns = from.linkRuns;
        c.listLevelRuns = from.listLevelRuns;
        c.listMarkerRuns = from.listMarkerRuns;

        c.blockProgression = from.blockProgression;
        c.layoutOptions = from.layoutOptions;
        c.streamVersion = from.streamVersion;
        c.renderFlagA = from.renderFlagA;
        c.renderFlagB = from.renderFlagB;
        c.fontFallback = from.fontFallback;
        c.rendererOption = from.rendererOption;
        c.paragraphBreaksAsSpaces = from.paragraphBreaksAsSpaces;
        c.linksEnabled = from.linksEnabled;
        *copy = static_cast<IZNTFormattedTextEx*>(text.Detach());
        return S_OK;
    });
}

HRESULT ZNTFormattedText::Scale(double sx, double sy, VARIANT_BOOL scaleTextDraws)
{
    // The negated form also refuses NaN, for which each comparison is false. Zero passes.
    if (!(sx >= 0) || !(sy >= 0))
        return E_INVALIDARG;
    return Kw::Guard([&]() -> HRESULT {
        // Runs may share an object, so the objects are collected first and each is scaled once.
        // Scaling run by run would turn a factor of 2 into 4 for a font that two runs use.
        std::vector<ZNTFont*> fonts;
        for (const auto& run : m_Content.fontRuns) {
            fonts.push_back(run.font.Get());
            fonts.push_back(run.requested.Get());
        }
        std::vector<ZNTParagraphFormat*> formats;
        for (const auto& run : m_Content.paragraphFormatRuns)
            formats.push_back(run.format.Get());
        std::vector<IZNTTextDraw*> drawers;
        if (scaleTextDraws)
            for (const auto& run : m_Content.textDrawRuns)
                drawers.push_back(run.drawer.Get());

        // The objects' answers do not change the text's.
        for (ZNTFont* font : Distinct(std::move(fonts)))
            font->ScaleSizes(sx, sy);
        for (ZNTParagraphFormat* format : Distinct(std::move(formats)))
            format->Scale(sx, sy);
        // A drawer takes a single factor, so it gets the mean: sx = 2 and sy = 3 give 2.5.
        for (IZNTTextDraw* drawer : Distinct(std::move(drawers)))
            drawer->Scale((sx + sy) * 0.5);
        // These values belong to the run itself, not to a shared object, so they need no Distinct.
        // Only the horizontal factor applies to them.
        for (auto& run : m_Content.listLevelRuns)
            run.value3 *= sx;
        for (auto& run : m_Content.listMarkerRuns)
            run.offset *= sx;
        SetDirty();
        return S_OK;
    });
}

// Gathers what applies at position 0 through the text's own run getters and puts clones into the
// result, so that editing the formatting leaves the text alone. A part that comes back null is
// skipped, and the position the getters report is not used.
HRESULT ZNTFormattedText::GetTextFormatting(IZNTTextFormatting** formatting)
{
    if (!Kw::ClearOut(formatting))
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        auto result = Kw::MakeObject<ZNTTextFormatting>();
        LONG position = 0;
        Kw::ComPtr<IZNTFont> font, fontClone;
        RETURN_IF_FAILED(GetEffectiveFontRun(0, &position, font.Put()));
        if (font) {
            RETURN_IF_FAILED(font->Clone(fontClone.Put()));
            RETURN_IF_FAILED(result->putref_Font(fontClone.Get()));
        }
        Kw::ComPtr<IZNTParagraphFormat> format, formatClone;
        RETURN_IF_FAILED(GetParagraphFormatRun(0, &position, format.Put()));
        if (format) {
            RETURN_IF_FAILED(format->Clone(formatClone.Put()));
            RETURN_IF_FAILED(result->putref_ParagraphFormat(formatClone.Get()));
        }
        Kw::ComPtr<IZNTTextDraw> drawer, drawerClone;
        RETURN_IF_FAILED(GetTextDrawRun(0, &position, drawer.Put()));
        if (drawer) {
            RETURN_IF_FAILED(drawer->Clone(drawerClone.Put()));
            RETURN_IF_FAILED(result->putref_TextDraw(drawerClone.Get()));
        }
        RETURN_IF_FAILED(result->put_BlockProgression(m_Content.blockProgression));
        RETURN_IF_FAILED(result->put_LayoutOptions(static_cast<LONG>(m_Content.layoutOptions)));
        if (!m_Content.localeRuns.empty()) {
            Kw::BString language, country;
            RETURN_IF_FAILED(GetLocaleRun(0, &position, language.Put(), country.Put()));
            RETURN_IF_FAILED(result->SetLocale(language.Get(), country.Get()));
        }
        *formatting = result.Detach();
        return S_OK;
    });
}

HRESULT ZNTFormattedText::QueryInflateSize(double* size)
{
    if (!size)
        return E_POINTER;
    *size = 0.0;
    if (m_Text.empty())
        return S_OK;
    // Starting at 1 and 0 means that a drawer can widen the result but not shrink it. Scale and
    // offset are maximised separately, so they may come from different drawers.
    double largestScale = 1.0;
    double largestOffset = 0.0;
    for (const auto& run : m_Content.textDrawRuns) {
        const auto drawer = EffectiveDrawer(run.drawer);
        if (!drawer)
            continue;
        double scale = 1.0, offset = 0.0;
        RETURN_IF_FAILED(drawer->QueryInflateFactors(&scale, &offset));
        largestScale = std::max(largestScale, scale);
        largestOffset = std::max(largestOffset, offset);
    }
    // The result is half the scaled extent plus the offset: an extent of 12, a scale of 1.5 and an
    // offset of 2 give 12 * 1.5 * 0.5 + 2 = 11. Without a usable font only the offset remains.
    double largestExtent = 0.0;
    for (const auto& run : m_Content.fontRuns)
        if (run.font)
            largestExtent = std::max(largestExtent, FontExtent(*run.font));
    *size = largestExtent * largestScale * 0.5 + largestOffset;
    return S_OK;
}

HRESULT ZNTFormattedText::get_TextDrawFlags(ULONG* flags)
{
    if (!flags)
        return E_POINTER;
    *flags = 0;
    if (m_Text.empty())
        return S_OK;
    // A set bit says that at least one run's drawer has it, not which one. If a drawer fails, the
    // caller's value is still 0, since the union is stored last.
    ULONG all = 0;
    for (const auto& run : m_Content.textDrawRuns) {
        const auto drawer = EffectiveDrawer(run.drawer);
        if (!drawer)
            continue;
        ULONG own = 0;
        RETURN_IF_FAILED(drawer->get_DrawFlags(&own));
        all |= own;
    }
    *flags = all;
    return S_OK;
}

// The answer is given both in the out value and as S_OK or S_FALSE, so a null pointer is allowed.
// S_FALSE is a success code: SUCCEEDED cannot tell the two answers apart.
HRESULT ZNTFormattedText::get_HasContent(VARIANT_BOOL* hasContent)
{
    const bool has = !m_Text.empty() && !m_Content.fontRuns.empty();
    if (hasContent)
        *hasContent = Kw::ToVariantBool(has);
    return has ? S_OK : S_FALSE;
}

HRESULT ZNTFormattedText::get_HasActiveTextDraw(VARIANT_BOOL* active)
{
    if (!active)
        return E_POINTER;
    *active = VARIANT_FALSE;
    // The first active drawer settles the answer and later ones are not asked. Unlike
    // get_TextDrawFlags, this does not test for an empty text: the runs alone decide.
    for (const auto& run : m_Content.textDrawRuns) {
        const auto drawer = EffectiveDrawer(run.drawer);
        if (!drawer)
            continue;
        VARIANT_BOOL isActive = VARIANT_FALSE;
        RETURN_IF_FAILED(drawer->get_IsActive(&isActive));
        if (isActive) {
            *active = VARIANT_TRUE;
            return S_OK;
        }
    }
    return S_FALSE;
}
