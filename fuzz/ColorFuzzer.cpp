// Outside bytes as colour: an ICC profile (made into a colour space and a
// transformation that converts a few pixels), or a stored colour space or colour-space
// descriptor. The first byte picks the route.
#include "FuzzHost.h"

namespace {

// Built by the lambda on the first call and kept in a function-local static, so later inputs reuse
// the same manager. If the lifetime object cannot be made the result is null, and that null is
// kept too; the caller therefore tests it on each input.
IZNTColorManagement* ColorManagement()
{
    static const fuzz::ComPtr<IZNTColorManagement> management = [] {
        // Called for its effect only. The engine's own static is finished before this one, so at
        // exit it is destroyed after the manager.
        fuzz::Engine();
        fuzz::ComPtr<IZNTGraphicsLifetime> lifetime = fuzz::Create<IZNTGraphicsLifetime>(CLSID_ZNTGraphicsLifetime);
        fuzz::ComPtr<IZNTColorManagement> made;
        if (lifetime)
            lifetime->get_ColorManagement(made.Put());
        return made;
    }();
    return management.Get();
}

// A colour of the space's model, through a transformation to sRGB and back.
void Convert(IZNTColorManagement* management, IZNTColorSpace* space)
{
    fuzz::ComPtr<IZNTColorSpace> srgb;
    tovuZNTColorSpaceType type{};
    if (FAILED(management->QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, srgb.Put()))
        || FAILED(space->get_ColorSpaceType(&type)))
        return;
    fuzz::ComPtr<IZNTColor> color;
    // The colour is made for the model the space itself reports, then bound to that space. No
    // component is set, so it is converted with the values it was created with.
    if (FAILED(fuzz::Factory()->CreateColor(type, color.Put())) || FAILED(color->putref_ColorSpace(space)))
        return;
    fuzz::ComPtr<IZNTColorTransformation> there, back;
    fuzz::ComPtr<IZNTColor> converted, returned;
    // The chain fixes the order: the way back reads the colour that the way out filled, so it runs
    // only after both earlier calls succeeded. The two directions also differ in rendering intent
    // and in the flag after it.
    if (SUCCEEDED(management->CreateColorTransformation(space, srgb.Get(), tovuZNTColorRenderingIntentPerceptual,
            VARIANT_FALSE, tovuZNTColorConversionRuleByColorSpace, tovuZNTColorTransformQualityNormal, there.Put()))
        && SUCCEEDED(there->TransformColor2(color.Get(), converted.Put()))
        && SUCCEEDED(
            management->CreateColorTransformation(srgb.Get(), space, tovuZNTColorRenderingIntentRelativeColorimetric,
                VARIANT_TRUE, tovuZNTColorConversionRuleByColorSpace, tovuZNTColorTransformQualityNormal, back.Put())))
        back->TransformColor2(converted.Get(), returned.Put());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    IZNTColorManagement* management = ColorManagement();
    // The size test has to come before data[0] is read and before size is decremented, since an
    // unsigned zero would wrap to a huge length.
    if (!management || size < 1)
        return 0;
    // A first byte of 5 gives 5 % 3 = 2, the descriptor route; 3 gives 0, the ICC route.
    const auto route = data[0] % 3;
    ++data, --size;
    fuzz::ComPtr<IZNTColorSpace> space;
    if (route == 0) {
        fuzz::ComPtr<IZNTICCColorSpace> icc;
        if (SUCCEEDED(management->LoadColorSpaceFromMemory(
                static_cast<ULONG>(size), const_cast<std::uint8_t*>(data), icc.Put())))
            space = icc.As<IZNTColorSpace>();
    } else if (route == 1) {
        // The result code is not looked at; whether space was filled decides below. The temporary
        // stream lives until the call returns.
        management->LoadColorSpaceFromStream(fuzz::Input(data, size).Get(), space.Put());
    } else {
        management->LoadColorSpaceDescriptorFromStream(fuzz::Input(data, size).Get(), VARIANT_TRUE, space.Put());
    }
    if (space) {
        Convert(management, space.Get());
        const auto saved = fuzz::Output();
        management->SaveColorSpaceToStream(space.Get(), saved.Get());
    }
    return 0;
}
