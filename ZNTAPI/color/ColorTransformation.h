// A colour transformation: input and output space, intent, quality and flags, and
// the engine data that whichever module built it keeps in it.
#pragma once

#include "ColorSpace.h"

#include <KwCore/ComObject.h>
#include <ZNTAPILib/FTMarshaller.h>

namespace ZntColor {

class ZNTColorManagementModuleBase;

enum TransformFlags : std::uint8_t
{
    kBlackPointCompensation = 1,
    kRuleByColorModel = 2,
};

// Also the key of the transformation cache; spaces are compared as objects.
struct TransformKey
{
    ZNTColorSpace* in = nullptr;
    ZNTColorSpace* out = nullptr;
    std::uint8_t intent = 0;
    std::uint8_t quality = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const TransformKey&, const TransformKey&) = default;
};

class ZNTColorTransformation final
    : public Kw::ComObject<ZNTColorTransformation, IZNTColorTransformation, ZNTFTMarshaller>
{
public:
    ZNTColorTransformation() noexcept = default;

    HRESULT TransformBuffer(LONG* in, tovuZNTColorSpaceType inType, tovuZNTColorPrecisionType inPrecision, LONG* out,
        tovuZNTColorSpaceType outType, tovuZNTColorPrecisionType outPrecision, ULONG pixelCount) override;
    HRESULT TransformColor(IZNTColor* source, IZNTColor* target) override;
    HRESULT TransformColor2(IZNTColor* source, IZNTColor** result) override;
    HRESULT get_IsPassThrough(VARIANT_BOOL* passThrough) override;

    // Set once each, when the module base builds the object.
    void SetColorSpaceIn(ZNTColorSpace* space) noexcept;
    void SetColorSpaceOut(ZNTColorSpace* space) noexcept;

    // Builds the engine data with the current module, then the others in list order.
    HRESULT EnsureModuleTransform() noexcept;
    // The transformation is unbuilt again and rebuilds on next use.
    void DropEngineData() noexcept;
    bool HasEngineData() const noexcept { return passThrough || engineTransform || !gammaTable.empty(); }

    TransformKey key;
    bool passThrough = false;
    void* engineTransform = nullptr;
    std::vector<std::uint16_t> gammaTable; // triplets: red, green, blue columns
    Kw::ComPtr<ZNTColorManagementModuleBase> builder;

    ~ZNTColorTransformation();
};

} // namespace ZntColor
