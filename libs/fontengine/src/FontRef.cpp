/*
 * Counts references to cached fonts: a FontRef adds one when made from a pointer or copied, and
 * gives it back when destroyed.
 */
#include <ZNTFontEngine/FontDescriptor.h>

#include <utility>

namespace ZntFont {

FontRef::FontRef(ZNTCacheFontDescriptor* font) noexcept
    : m_p(font)
{
    if (m_p)
        m_p->AddRef();
}

FontRef::FontRef(const FontRef& other) noexcept
    : FontRef(other.m_p)
{ }

FontRef::FontRef(FontRef&& other) noexcept
    : m_p(std::exchange(other.m_p, nullptr))
{ }

FontRef& FontRef::operator=(FontRef other) noexcept
{
    std::swap(m_p, other.m_p);
    return *this;
}

FontRef::~FontRef()
{
    if (m_p)
        m_p->Release();
}

// Takes over a count the caller already holds, so none is added.
FontRef FontRef::Adopt(ZNTCacheFontDescriptor* font) noexcept
{
    FontRef ref;
    ref.m_p = font;
    return ref;
}

ZNTCacheFontDescriptor* FontRef::Detach() noexcept
{
    return std::exchange(m_p, nullptr);
}

} // namespace ZntFont

void ZNTCacheFontDescriptor::Release() const noexcept
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // Must come before the delete, which ends the life of m_pBase itself.
        if (m_pBase)
            m_pBase->Release();
        delete this;
    }
}
