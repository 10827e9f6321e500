// Whole-text operations: copies, scaling, the formatting at the start and summaries.
#include "text/FormattedText.h"

HRESULT ZNTFormattedText::Duplicate(IZNTFormattedText** copy)
{
    if (copy)
        *copy = nullptr;
    return E_NOTIMPL;
}
HRESULT ZNTFormattedText::Scale(double, double, VARIANT_BOOL)
{
    return E_NOTIMPL;
}
HRESULT ZNTFormattedText::GetTextFormatting(IZNTTextFormatting** formatting)
{
    if (formatting)
        *formatting = nullptr;
    return E_NOTIMPL;
}
HRESULT ZNTFormattedText::QueryInflateSize(double*)
{
    return E_NOTIMPL;
}
HRESULT ZNTFormattedText::get_TextDrawFlags(ULONG*)
{
    return E_NOTIMPL;
}
HRESULT ZNTFormattedText::get_HasContent(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}
HRESULT ZNTFormattedText::get_HasActiveTextDraw(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}
