// The font side of the graphics lifetime: fonts installed for this process only,
// handed out as font objects.
#pragma once

#include <ZNTText.h>

// A new font object realised to the installed font. The engine's failure
// (ZNT_E_FONT_FILE_NOT_FOUND, ZNT_E_FONT_NOT_AVAILABLE, ...) comes back as is.
HRESULT InstallTemporaryFont(BSTR fontFile, BSTR secondFile, IZNTFont** font);
HRESULT InstallTemporaryFontFromStreams(
    IStream* fontStream, IStream* secondStream, VARIANT_BOOL flag, IZNTFont** font, VARIANT_BOOL* alreadyInstalled);
// Clears the font's variations and realisation and gives one install back.
HRESULT UninstallTemporaryFont(IZNTFont* font);

// A new font object (Arial Regular 16).
HRESULT CreateFontObject(IZNTFont** font);
