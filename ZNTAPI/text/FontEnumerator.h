// The font enumerator: every font the engine knows, reported through a
// caller's scratch font object.
#pragma once

#include <KwCore/ComObject.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTText.h>

class ZNTFontEnumerator final : public Kw::ComObject<ZNTFontEnumerator, IZNTFontEnumerator, ZNTFTMarshaller>
{
public:
    HRESULT EnumFonts(IZNTFontEnumCallback* callback, IZNTFont* scratch) override;
};
