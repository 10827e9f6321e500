// List paragraphs of a formatted text.
#include "text/FormattedText.h"

HRESULT ZNTFormattedText::GetParagraphRange(ULONG*, ULONG*)
{
    return E_NOTIMPL;
}
HRESULT ZNTFormattedText::EditParagraphRange(ULONG*, ULONG*)
{
    return E_NOTIMPL;
}
HRESULT ZNTFormattedText::ContinueList(LONG)
{
    return S_FALSE;
}
bool ZNTFormattedText::EndListOnEmptyItem(LONG)
{
    return false;
}
bool ZNTFormattedText::OutdentUnmarkedParagraph(LONG)
{
    return false;
}
void ZNTFormattedText::RepairListRuns() { }
