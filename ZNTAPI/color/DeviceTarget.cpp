// What a canvas asks of a colour's realisation: its descriptor's model, space,
// precision, quality and working rule, and the canvas's intent and compensation.
#include "ColorObjectBase.h"

#include <ZNTCanvas.h>
#include <ZNTDescriptors.h>

namespace ZntColor {

// Fills the target field by field and stops at the first failure, so the target may be half filled
// and is meaningful only when the call succeeds.
HRESULT QueryDeviceTarget(IZNTCanvas2* canvas, DeviceTarget& target) noexcept
{
    if (!canvas)
        return E_POINTER;
    Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
    RETURN_IF_FAILED(canvas->get_Descriptor(descriptor.Put()));
    if (!descriptor)
        return E_FAIL;
    VARIANT_BOOL compensation = VARIANT_FALSE;
    RETURN_IF_FAILED(canvas->get_RenderingIntent(&target.intent));
    RETURN_IF_FAILED(canvas->get_BlackPointCompensation(&compensation));
    target.blackPointCompensation = compensation != VARIANT_FALSE;
    RETURN_IF_FAILED(descriptor->get_ColorSpaceType(&target.model));
    // May leave the space null, which DeviceTarget allows.
    RETURN_IF_FAILED(descriptor->get_ColorSpace(target.space.Put()));
    RETURN_IF_FAILED(descriptor->get_ColorPrecision(&target.precision));
    RETURN_IF_FAILED(descriptor->get_ColorTransformationQuality(&target.quality));
    // Only the conversion rule is wanted here; the null arguments skip the other outputs.
    return descriptor->GetWorkingColorSpace(nullptr, nullptr, nullptr, &target.rule);
}

// Both outputs are reset before anything can fail, so they hold defined values on every return.
// The canvas must not be null.
HRESULT QuerySpotOptions(IZNTCanvas2* canvas, bool& spotChannels, ULONG& extendedOption) noexcept
{
    spotChannels = false;
    extendedOption = 0;
    Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
    RETURN_IF_FAILED(canvas->get_Descriptor(descriptor.Put()));
    if (!descriptor)
        return E_FAIL;
    RETURN_IF_FAILED(descriptor->get_ExtendedOption(&extendedOption));
    // Only raster descriptors have this setting. For others spotChannels stays false and the call
    // still succeeds.
    if (auto raster = Kw::QueryAs<IZNTRasterCanvasDescriptor>(descriptor.Get())) {
        VARIANT_BOOL use = VARIANT_FALSE;
        raster->get_UseSpotColors(&use);
        spotChannels = use != VARIANT_FALSE;
    }
    return S_OK;
}

} // namespace ZntColor
