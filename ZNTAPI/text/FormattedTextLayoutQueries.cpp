// Layout queries of a formatted text, answered through the complex formatter.
#include "text/FormattedText.h"

HRESULT ZNTFormattedText::GetExtent(Kestrum::DRect*, double*, double*)
{
    return E_NOTIMPL;
}

HRESULT ZNTFormattedText::QueryLayout(
    VARIANT_BOOL, Kestrum::Transformation2D*, VARIANT_BOOL, LONG, BYTE*, ULONG* glyphCount, VARIANT_BOOL* fits)
{
    if (glyphCount)
        *glyphCount = 0;
    if (fits)
        *fits = VARIANT_FALSE;
    return E_NOTIMPL;
}

HRESULT ZNTFormattedText::GetCharFlags(LONG, ULONG*)
{
    return E_NOTIMPL;
}
