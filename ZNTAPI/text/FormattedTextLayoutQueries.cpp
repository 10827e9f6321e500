// Layout queries of a formatted text, answered on a snapshot of it through the
// complex formatter (text/FormattedTextLayout.h).
#include "text/FormattedText.h"
#include "text/FormattedTextLayout.h"

#include <KwCore/Status.h>

HRESULT ZNTFormattedText::GetExtent(Kestrum::DRect* extent, double* first, double* second)
{
    RETURN_IF_NULL(extent);
    extent->SetEmpty();
    FormattedTextSnapshot snapshot;
    RETURN_IF_FAILED(TakeSnapshot(this, snapshot));
    return GetFormattedTextExtent(snapshot, extent, first, second);
}

HRESULT ZNTFormattedText::GetCharFlags(LONG count, ULONG* flags)
{
    FormattedTextSnapshot snapshot;
    RETURN_IF_FAILED(TakeSnapshot(this, snapshot));
    return GetFormattedTextCharFlags(snapshot, count, flags);
}

HRESULT ZNTFormattedText::QueryLayout(VARIANT_BOOL bottomUp, Kestrum::Transformation2D* transform,
    VARIANT_BOOL keepFontState, LONG capacity, BYTE* buffer, ULONG* glyphCount, VARIANT_BOOL* fits)
{
    if (glyphCount)
        *glyphCount = 0;
    if (fits)
        *fits = VARIANT_FALSE;
    FormattedTextSnapshot snapshot;
    RETURN_IF_FAILED(TakeSnapshot(this, snapshot));
    return QueryFormattedTextLayout(snapshot, bottomUp, transform, keepFontState, capacity, buffer, glyphCount, fits);
}
