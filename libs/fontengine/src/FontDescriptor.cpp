/*
 * Copies and edits font descriptions, and hands the realised font they carry from thread to
 * thread. That font is read and swapped under a lock and leaves as a counted reference, so a font
 * replaced meanwhile stays alive for its reader. The names, sizes and axis values are changed
 * without that lock.
 */
#include <ZNTFontEngine/FontDescriptor.h>

#include <KwCore/Status.h>

FontBase::FontBase(const FontBase& other)
    : m_Realized(other.GetRealizedFont())
{ }

FontBase& FontBase::operator=(const FontBase& other)
{
    // GetRealizedFont has let go of the other object's lock before this one's is taken, so two
    // objects assigned to each other at once cannot deadlock.
    if (this != &other)
        SetRealizedFontRefSafe(other.GetRealizedFont().Get());
    return *this;
}

void FontBase::SetRealizedFontRefSafe(ZNTCacheFontDescriptor* font)
{
    // Declared before the lock and therefore destroyed after it.
    ZntFont::FontRef held(font);
    const std::lock_guard lock(m_Lock);
    std::swap(m_Realized, held); // the old font is released outside the lock
}

ZNTCacheFontDescriptor* FontBase::GetRealizedFontRefSafe() const
{
    // The caller takes over this reference and must release it.
    return GetRealizedFont().Detach();
}

ZntFont::FontRef FontBase::GetRealizedFont() const
{
    const std::lock_guard lock(m_Lock);
    return m_Realized;
}

HRESULT ZNTFontDescriptor::Assign(const ZNTFontDescriptor& from) noexcept
{
    if (this == &from)
        return S_OK;
    return Kw::Guard([&] {
        ZNTFontDescriptor copy(from); // the only step that can fail
        *this = std::move(copy);
        return S_OK;
    });
}

HRESULT ZNTFontDescriptor::CopyBaseDescriptor(const ZNTFontDescriptorBase& from) noexcept
{
    if (static_cast<const ZNTFontDescriptorBase*>(this) == &from)
        return S_OK;
    // A description that already holds these names is left alone: a font shared by
    // threads is realised again by each, and only a change writes.
    if (m_FamilyName == from.GetFamilyName() && m_StyleName == from.GetStyleName()
        && m_PreferredFamilyName == from.GetPreferredFamilyName()
        && m_PreferredStyleName == from.GetPreferredStyleName() && m_Encoding == from.m_Encoding
        && m_MappingOption == from.m_MappingOption)
        return S_OK;
    return Kw::Guard([&] {
        // Copying into locals can run out of memory, and then the description is still unchanged;
        // the moves below do not allocate.
        std::u16string family = from.GetFamilyName();
        std::u16string style = from.GetStyleName();
        std::u16string preferredFamily = from.GetPreferredFamilyName();
        std::u16string preferredStyle = from.GetPreferredStyleName();
        m_FamilyName = std::move(family);
        m_StyleName = std::move(style);
        m_PreferredFamilyName = std::move(preferredFamily);
        m_PreferredStyleName = std::move(preferredStyle);
        m_Encoding = from.m_Encoding;
        m_MappingOption = from.m_MappingOption;
        return S_OK;
    });
}

void ZNTFontDescriptor::ScaleSizes(double sx, double sy) noexcept
{
    m_Width *= sx;
    m_Size *= sy;
}

void ZNTFontDescriptor::SetVar(const ZntFont::VariationEntry& entry)
{
    // An entry with an axis index replaces the one with the same index; with a negative index the
    // tag is compared instead. Setting index 0 to 400 and then to 700 leaves one entry of 700.
    for (auto& existing : m_Variations) {
        const bool sameAxis = entry.axisIndex >= 0 && existing.axisIndex == entry.axisIndex;
        const bool sameTag = entry.axisIndex < 0 && entry.tag != 0 && existing.tag == entry.tag;
        if (sameAxis || sameTag) {
            existing.value = entry.value;
            return;
        }
    }
    m_Variations.push_back(entry);
}
