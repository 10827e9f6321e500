/*
 * Converts pixel buffers and single colours between two fixed spaces, using engine data that a
 * module builds the first time it is needed. TransformColor and TransformColor2 check the colour
 * objects and then hand one 16-bit pixel to TransformBuffer, unless a relabelled copy is enough.
 * TransformBuffer passes the pixels to the module that built the data or, for a pass-through, to a
 * plain format conversion. Engine data is built, used and dropped under ColorMutex, which nested
 * calls lock again, so it must be re-entrant. DropEngineData returns the object to the unbuilt
 * state.
 */
#include "ColorTransformation.h"

#include "ColorManagement.h"
#include "ColorObjects.h"

#include <cstring>

namespace ZntColor {
namespace {

// Models that BufferFits accepts only at 16 bits per channel.
bool IsWideOnlyModel(tovuZNTColorSpaceType type) noexcept
{
    return type == tovuZNTColorSpaceTypeHSV || type == tovuZNTColorSpaceTypeHSL || type == tovuZNTColorSpaceTypeLAB
        || type == tovuZNTColorSpaceTypeXYZ;
}

// The declared type must suit the space, and the precision must suit the type. LAB for a LAB space
// passes at 16 bits but fails at 8, while RGB has no such limit. A null space fails too.
bool BufferFits(const ZNTColorSpace* space, tovuZNTColorSpaceType type, tovuZNTColorPrecisionType precision) noexcept
{
    if (!space || type < tovuZNTColorSpaceTypeRGB || type > tovuZNTColorSpaceTypeSpot || !TypesFit(space->Type(), type))
        return false;
    if (precision == tovuZNTColorPrecisionType16bit)
        return true;
    return precision == tovuZNTColorPrecisionType8bit && !IsWideOnlyModel(type);
}

bool SameSpace(IZNTColorSpace* space, ZNTColorSpace* expected) noexcept
{
    // Testing expected first keeps two nulls from counting as a match.
    return expected && ZNTColorSpace::FromInterface(space) == expected;
}

} // namespace

ZNTColorTransformation::~ZNTColorTransformation()
{
    const ColorLock lock(ColorMutex());
    // The builder frees its handle first, while the spaces are still held.
    if (builder)
        builder->DeleteTransformHandle(this);
    // Each setter took one reference and one use count, so a space that is both input and output
    // is rightly released twice.
    for (ZNTColorSpace* space : {key.in, key.out})
        if (space) {
            space->ReleaseUseCountInTransform();
            space->ReleaseSpace();
        }
}

void ZNTColorTransformation::SetColorSpaceIn(ZNTColorSpace* space) noexcept
{
    // A second call keeps the first space, so the destructor's releases stay balanced. The space
    // itself must not be null.
    if (key.in) {
        ZNT_COLOR_ASSERT("!m_Data.m_pZNTColorSpaceIn");
        return;
    }
    key.in = space;
    space->AddRefSpace();
    space->AddUseCountInTransform();
}

void ZNTColorTransformation::SetColorSpaceOut(ZNTColorSpace* space) noexcept
{
    if (key.out) {
        ZNT_COLOR_ASSERT("!m_Data.m_pZNTColorSpaceOut");
        return;
    }
    key.out = space;
    space->AddRefSpace();
    space->AddUseCountInTransform();
}

HRESULT ZNTColorTransformation::EnsureModuleTransform() noexcept
{
    const ColorLock lock(ColorMutex());
    if (HasEngineData())
        return S_OK;
    HRESULT last = E_FAIL;
    // The first module that succeeds ends the search. If none does, the caller gets the last
    // module's error, or E_FAIL when the list is empty.
    for (const auto& module : ZNTColorManagement::Instance().ModulesToAsk()) {
        last = module->ReloadColorTransformationImpl(this);
        if (SUCCEEDED(last))
            return last;
    }
    return last;
}

void ZNTColorTransformation::DropEngineData() noexcept
{
    // This must run before the fields are cleared: the module is handed this object and needs the
    // handle that is still stored in it.
    if (builder)
        builder->DeleteTransformHandle(this);
    engineTransform = nullptr;
    passThrough = false;
    // HasEngineData looks at this table as well, so a filled one would make the object still count
    // as built.
    gammaTable.clear();
    builder.Reset();
}

HRESULT ZNTColorTransformation::TransformBuffer(LONG* in, tovuZNTColorSpaceType inType,
    tovuZNTColorPrecisionType inPrecision, LONG* out, tovuZNTColorSpaceType outType,
    tovuZNTColorPrecisionType outPrecision, ULONG pixelCount)
{
    if (!in || !out)
        return E_POINTER;
    if (!BufferFits(key.in, inType, inPrecision) || !BufferFits(key.out, outType, outPrecision)) {
        ZNT_COLOR_ASSERT("Incompatible color spaces.");
        return E_INVALIDARG;
    }
    const ColorLock lock(ColorMutex());
    RETURN_IF_FAILED(ZNTColorManagement::Instance().CheckInitialized());
    if (!passThrough) {
        RETURN_IF_FAILED(EnsureModuleTransform());
        // The flag is also false while nothing is built, so it is read again after the build,
        // which may just have set it.
        if (!passThrough)
            return builder->TransformBufferImpl(this, in, inType, inPrecision, out, outType, outPrecision, pixelCount);
    }
    return DoBufferTransformCopy(in, inType, inPrecision, out, outType, outPrecision, pixelCount);
}

HRESULT ZNTColorTransformation::TransformColor(IZNTColor* source, IZNTColor* target)
{
    if (!source || !target)
        return E_POINTER;
    Kw::ComPtr<IZNTColorSpace> sourceSpace, targetSpace;
    RETURN_IF_FAILED(source->get_ColorSpace(sourceSpace.Put()));
    if (!SameSpace(sourceSpace.Get(), key.in)) {
        ZNT_COLOR_ASSERT(
            "The input color space of the transformation does not match the color space of the input color.");
        return E_INVALIDARG;
    }
    RETURN_IF_FAILED(target->get_ColorSpace(targetSpace.Put()));
    ZNTColorSpace* targetObject = ZNTColorSpace::FromInterface(targetSpace.Get());
    // A spot target must have the very output space of the key, while for other models an equal
    // type is enough.
    if (targetObject && targetObject->Type() == tovuZNTColorSpaceTypeSpot) {
        if (targetObject != key.out) {
            ZNT_COLOR_ASSERT("out space is spot, meaning the pDstColor must match exactly the output color space");
            return E_INVALIDARG;
        }
    } else if (!targetObject || targetObject->Type() != key.out->Type()) {
        ZNT_COLOR_ASSERT("Color space types must match.");
        return E_INVALIDARG;
    }
    void* from = nullptr;
    void* to = nullptr;
    tovuZNTColorSpaceType fromType{}, toType{};
    RETURN_IF_FAILED(source->QueryBuffer(&from, &fromType, nullptr, nullptr));
    RETURN_IF_FAILED(target->QueryBuffer(&to, &toType, nullptr, nullptr));
    // The colour structures' channels; the CMYK mask byte after them is not touched.
    RETURN_IF_FAILED(TransformBuffer(static_cast<LONG*>(from), fromType, tovuZNTColorPrecisionType16bit,
        static_cast<LONG*>(to), toType, tovuZNTColorPrecisionType16bit, 1));
    // The channels were written straight into the target's buffer, so the colour object has to
    // take them over from there.
    return target->UpdateFromBuffer();
}

HRESULT ZNTColorTransformation::TransformColor2(IZNTColor* source, IZNTColor** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (!source)
        return E_POINTER;
    Kw::ComPtr<IZNTColorSpace> sourceSpace;
    RETURN_IF_FAILED(source->get_ColorSpace(sourceSpace.Put()));
    if (!SameSpace(sourceSpace.Get(), key.in))
        return E_INVALIDARG;
    const ColorLock lock(ColorMutex());
    RETURN_IF_FAILED(EnsureModuleTransform());
    IZNTColorSpace* outSpace = key.out->Interface();
    // With no conversion to do and equal models, the values stay as they are and the duplicate
    // only gets the output space.
    if (passThrough && key.in->Type() == key.out->Type()) {
        Kw::ComPtr<IZNTColor> copy;
        RETURN_IF_FAILED(source->Duplicate(copy.Put()));
        RETURN_IF_FAILED(copy->putref_ColorSpace(outSpace));
        *result = copy.Detach();
        return S_OK;
    }
    const tovuZNTColorSpaceType outType = key.out->Type();
    if (outType < tovuZNTColorSpaceTypeRGB || outType > tovuZNTColorSpaceTypeSpot) {
        ZNT_COLOR_ASSERT("Invalid color space type.");
        return E_FAIL;
    }
    void* from = nullptr;
    tovuZNTColorSpaceType fromType{};
    RETURN_IF_FAILED(source->QueryBuffer(&from, &fromType, nullptr, nullptr));
    Kw::ComPtr<IZNTColor> color;
    RETURN_IF_FAILED(CreateColorObject(outType, color.Put()));
    RETURN_IF_FAILED(color->putref_ColorSpace(outSpace));
    // Room for the widest pixel, 16-bit CMYK.
    std::uint16_t value[5] = {};
    RETURN_IF_FAILED(TransformBuffer(static_cast<LONG*>(from), fromType, tovuZNTColorPrecisionType16bit,
        reinterpret_cast<LONG*>(value), outType, tovuZNTColorPrecisionType16bit, 1));
    void* buffer = nullptr;
    LONG channels = 0;
    RETURN_IF_FAILED(color->QueryBuffer(&buffer, nullptr, &channels, nullptr));
    // The new colour decides how much is copied: three channels take 6 bytes, four take 8, out of
    // the 10 in value.
    std::memcpy(buffer, value, static_cast<std::size_t>(channels) * 2);
    RETURN_IF_FAILED(color->UpdateFromBuffer());
    *result = color.Detach();
    return S_OK;
}

HRESULT ZNTColorTransformation::get_IsPassThrough(VARIANT_BOOL* result)
{
    // A module change may unbuild the transformation at any time.
    const ColorLock lock(ColorMutex());
    RETURN_IF_FAILED(EnsureModuleTransform());
    if (result)
        *result = Kw::ToVariantBool(passThrough);
    // The answer is also in the return code, so result may be null. S_FALSE is a success code, so
    // callers using SUCCEEDED alone can't tell the two answers apart.
    return passThrough ? S_OK : S_FALSE;
}

} // namespace ZntColor
