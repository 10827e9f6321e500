// The font-fallback pass of a formatted text.
#include "text/FormattedText.h"

HRESULT ZNTFormattedText::ApplyFontFallback()
{
    return E_NOTIMPL;
}
