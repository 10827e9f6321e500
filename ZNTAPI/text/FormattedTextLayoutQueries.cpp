// Layout queries of a formatted text, answered over a snapshot of it.
#include "text/FormattedText.h"

#include "text/FormattedTextLayout.h"

#include <KwCore/Status.h>

// Snapshot() is called inside the guarded lambda here and below, so an exception from taking the
// snapshot is handled like one from the layout.
HRESULT ZNTFormattedText::GetExtent(Kestrum::DRect* extent, double* first, double* second)
{
    return Kw::Guard([&] { return GetFormattedTextExtent(Snapshot(), extent, first, second); });
}

HRESULT ZNTFormattedText::QueryLayout(VARIANT_BOOL bottomUp, Kestrum::Transformation2D* transform,
    VARIANT_BOOL keepFontState, LONG capacity, BYTE* buffer, ULONG* glyphCount, VARIANT_BOOL* fits)
{
    return Kw::Guard([&] {
        return QueryFormattedTextLayout(
            Snapshot(), bottomUp, transform, keepFontState, capacity, buffer, glyphCount, fits);
    });
}

// Count is compared with the snapshot taken now, so a length read before an edit that changed it
// gives E_INVALIDARG.
HRESULT ZNTFormattedText::GetCharFlags(LONG count, ULONG* flags)
{
    return Kw::Guard([&] { return GetFormattedTextCharFlags(Snapshot(), count, flags); });
}
