// ZNTAPI: colours, colour spaces, colour transformations and colour management.
//
// Every colour value travels in one of the fixed-layout channel structures below:
// unsigned little-endian channels without gaps, alpha last, 0 meaning none and the
// maximum (255 or 65535) meaning full unless a range is given. The slot order of
// every interface is part of the binary interface; never reorder a method.
#pragma once

#include "ZNTComponent.h"
#include "ZNTIdentifiers.h"

// ---- Enumerations --------------------------------------------------------------

enum tovuZNTColorSpaceType : std::int32_t
{
    tovuZNTColorSpaceTypeRGB = 1,
    tovuZNTColorSpaceTypeCMYK = 2,
    tovuZNTColorSpaceTypeHSV = 3, // held in an RGB colour space
    tovuZNTColorSpaceTypeHSL = 4, // held in an RGB colour space
    tovuZNTColorSpaceTypeGray = 5,
    tovuZNTColorSpaceTypeLAB = 6,
    tovuZNTColorSpaceTypeXYZ = 7,
    tovuZNTColorSpaceTypeSpot = 8, // tint of a named ink
};

// Also the number of bytes per channel.
enum tovuZNTColorPrecisionType : std::int32_t
{
    tovuZNTColorPrecisionType8bit = 1,
    tovuZNTColorPrecisionType16bit = 2,
};

// The ICC rendering intents; any other value is treated as relative colorimetric.
enum tovuZNTColorRenderingIntent : std::int32_t
{
    tovuZNTColorRenderingIntentPerceptual = 0,
    tovuZNTColorRenderingIntentRelativeColorimetric = 1,
    tovuZNTColorRenderingIntentSaturation = 2,
    tovuZNTColorRenderingIntentAbsoluteColorimetric = 3,
};

// Whether colours of the same model pass unconverted (by colour model) or are
// converted whenever their colour spaces differ (by colour space).
enum tovuZNTColorConversionRule : std::int32_t
{
    tovuZNTColorConversionRuleByColorModel = 0,
    tovuZNTColorConversionRuleByColorSpace = 1,
};

// None passes values unchanged between non-spot spaces, only re-formatting them.
enum tovuZNTColorTransformQuality : std::int32_t
{
    tovuZNTColorTransformQualityNone = 0,
    tovuZNTColorTransformQualityDraft = 1,
    tovuZNTColorTransformQualityNormal = 2,
    tovuZNTColorTransformQualityBest = 3,
};

// The ICC profile class of an ICC colour space.
enum tovuZNTColorSpaceDeviceClass : std::int32_t
{
    tovuZNTColorSpaceDeviceClassInput = 0,
    tovuZNTColorSpaceDeviceClassDisplay = 1,
    tovuZNTColorSpaceDeviceClassOutput = 2,
    tovuZNTColorSpaceDeviceClassLink = 3,
    tovuZNTColorSpaceDeviceClassAbstract = 4,
    tovuZNTColorSpaceDeviceClassColorSpace = 5,
    tovuZNTColorSpaceDeviceClassNamedColor = 6,
};

// ---- Channel structures --------------------------------------------------------

// 8-bit RGB as one 32-bit value 0xAARRGGBB: in memory blue, green, red, alpha.
using tovuRGBA8 = std::uint32_t;
// 8-bit grey as one 16-bit value: grey in the low byte, alpha in the high byte.
using tovuGrayA8 = std::uint16_t;

struct tovuRGBA16
{
    std::uint16_t blue;
    std::uint16_t green;
    std::uint16_t red;
    std::uint16_t alpha;
};

// The channel mask selects the inks the colour paints (8 cyan, 4 magenta, 2 yellow,
// 1 black) and is stored with its upper four bits set, so it lies in 0xF0..0xFF. An
// ink whose bit is clear always holds 0.
struct Color_CMYKA16
{
    std::uint16_t cyan;
    std::uint16_t magenta;
    std::uint16_t yellow;
    std::uint16_t black;
    std::uint16_t alpha;
    std::uint8_t channelMask;
    std::uint8_t reserved;
};

struct Color_CMYKA8
{
    std::uint8_t cyan;
    std::uint8_t magenta;
    std::uint8_t yellow;
    std::uint8_t black;
    std::uint8_t alpha;
};

struct tovuGrayA16
{
    std::uint16_t gray;
    std::uint16_t alpha;
};

// Hue 0..60000 (10000 units per 60 degrees; 60000 is the hue of 0), saturation and
// value 0..10000, alpha 0..65535.
struct tovuHSVA
{
    std::uint16_t hue;
    std::uint16_t saturation;
    std::uint16_t value;
    std::uint16_t alpha;
};

// Hue 0..60000, saturation and lightness 0..10000, alpha 0..65535.
struct tovuHSLA
{
    std::uint16_t hue;
    std::uint16_t saturation;
    std::uint16_t lightness;
    std::uint16_t alpha;
};

// ICC v4 encoding: L x 655.35, (a + 128) x 257, (b + 128) x 257.
struct tovuLABAlpha16
{
    std::uint16_t L;
    std::uint16_t a;
    std::uint16_t b;
    std::uint16_t alpha;
};

// 32768 is 1.0 (the ICC 1.15 encoding); the white point is D50.
struct tovuXYZA16
{
    std::uint16_t X;
    std::uint16_t Y;
    std::uint16_t Z;
    std::uint16_t alpha;
};

// Tint 0 paints no ink, 65535 full ink.
struct tovuSpotA16
{
    std::uint16_t tint;
    std::uint16_t alpha;
};

// The CMYK equivalent of a spot ink; alpha 0 means the ink has none.
struct tovuCMYKEquivalent
{
    std::uint16_t cyan;
    std::uint16_t magenta;
    std::uint16_t yellow;
    std::uint16_t black;
    std::uint16_t alpha;
};

static_assert(sizeof(tovuRGBA16) == 8 && sizeof(Color_CMYKA16) == 12 && sizeof(Color_CMYKA8) == 5);
static_assert(sizeof(tovuGrayA16) == 4 && sizeof(tovuHSVA) == 8 && sizeof(tovuHSLA) == 8);
static_assert(sizeof(tovuLABAlpha16) == 8 && sizeof(tovuXYZA16) == 8 && sizeof(tovuSpotA16) == 4);
static_assert(sizeof(tovuCMYKEquivalent) == 10);

// ---- Interfaces ------------------------------------------------------------------

struct IZNTCanvas2;
struct IZNTFileStorage;
struct IZNTColorSpace;
struct IZNTICCColorSpace;
struct IZNTSpotColorSpace;
struct IZNTColorManagementPolicy;
struct IZNTColorManagementSettings;
struct IZNTColorTransformation;
struct IZNTColorManagementModule;
struct IZNTColorManagementModuleEnumerator;

// A colour: one value in one model, the colour space that gives it meaning, and a
// cache of the device colour last realised for a canvas.
//
// The realised device colour has the layout of the canvas model at its precision:
// RGB blue, green, red, alpha; CMYK cyan, magenta, yellow, black, alpha and an ink
// selector (the stored channel mask of a CMYK colour, 0xFF for other models, or the
// spot channel index). Twelve bytes hold every realised colour.
struct IZNTColor : IUnknown
{
    virtual HRESULT get_ColorSpaceType(tovuZNTColorSpaceType* type) = 0;
    // The space's type must fit the colour's model (HSV and HSL colours take RGB spaces).
    virtual HRESULT putref_ColorSpace(IZNTColorSpace* space) = 0;
    virtual HRESULT get_ColorSpace(IZNTColorSpace** space) = 0;
    virtual HRESULT ApplyColorManagementPolicy(IZNTColorManagementPolicy* policy) = 0;
    virtual HRESULT put_Alpha8(BYTE alpha) = 0;
    virtual HRESULT get_Alpha8(BYTE* alpha) = 0;
    virtual HRESULT put_Alpha16(unsigned short alpha) = 0;
    virtual HRESULT get_Alpha16(unsigned short* alpha) = 0;
    virtual HRESULT Duplicate(IZNTColor** duplicate) = 0;
    // Writes at most bufferSize bytes; a null buffer asks only for byteCount.
    virtual HRESULT GetDeviceColor(IZNTCanvas2* canvas, LONG bufferSize, BYTE* buffer, LONG* byteCount) = 0;
    virtual HRESULT IsDeviceColorEqual(IZNTColor* other, IZNTCanvas2* canvas, VARIANT_BOOL* equal) = 0;
    // The address of the value itself, 16 bits per channel; every out is optional.
    // A caller that writes into it calls UpdateFromBuffer afterwards.
    virtual HRESULT QueryBuffer(
        void** buffer, tovuZNTColorSpaceType* type, LONG* channelCount, tovuZNTColorPrecisionType* precision)
        = 0;
    virtual HRESULT UpdateFromBuffer() = 0;
    // A new colour of the model in its default colour space.
    virtual HRESULT ConvertTo(tovuZNTColorSpaceType type, IZNTColor** result) = 0;
    virtual HRESULT ConvertToColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent,
        VARIANT_BOOL blackPointCompensation, tovuZNTColorConversionRule rule, tovuZNTColorTransformQuality quality,
        IZNTColor** result)
        = 0;

protected:
    ~IZNTColor() = default;
};

struct IZNTRGBColor : IZNTColor
{
    virtual HRESULT put_RGBA8(tovuRGBA8 color) = 0;
    virtual HRESULT get_RGBA8(tovuRGBA8* color) = 0;
    virtual HRESULT put_RGBA16(tovuRGBA16 color) = 0;
    virtual HRESULT get_RGBA16(tovuRGBA16* color) = 0;

protected:
    ~IZNTRGBColor() = default;
};

// The RGB slots read and write an RGB view kept beside the HSV value.
struct IZNTHSVColor : IZNTRGBColor
{
    // Hue above 60000 or saturation or value above 10000: E_INVALIDARG.
    virtual HRESULT put_HSVA16(tovuHSVA color) = 0;
    virtual HRESULT get_HSVA16(tovuHSVA* color) = 0;

protected:
    ~IZNTHSVColor() = default;
};

struct IZNTHSLColor : IZNTRGBColor
{
    // Hue above 60000 or saturation or lightness above 10000: E_INVALIDARG.
    virtual HRESULT put_HSLA16(tovuHSLA color) = 0;
    virtual HRESULT get_HSLA16(tovuHSLA* color) = 0;

protected:
    ~IZNTHSLColor() = default;
};

struct IZNTCMYKColor : IZNTColor
{
    virtual HRESULT put_CMYKA8(const Color_CMYKA8* color) = 0;
    virtual HRESULT get_CMYKA8(Color_CMYKA8* color) = 0;
    // The mask and reserved bytes of *color are neither read nor written.
    virtual HRESULT put_CMYKA16(const Color_CMYKA16* color) = 0;
    virtual HRESULT get_CMYKA16(Color_CMYKA16* color) = 0;
    // Bits 8 cyan, 4 magenta, 2 yellow, 1 black; inks whose bit is clear become 0.
    virtual HRESULT put_ChannelMask(LONG mask) = 0;
    virtual HRESULT get_ChannelMask(LONG* mask) = 0;

protected:
    ~IZNTCMYKColor() = default;
};

struct IZNTGrayColor : IZNTColor
{
    virtual HRESULT put_GrayA8(tovuGrayA8 color) = 0;
    virtual HRESULT get_GrayA8(tovuGrayA8* color) = 0;
    virtual HRESULT put_GrayA16(tovuGrayA16 color) = 0;
    virtual HRESULT get_GrayA16(tovuGrayA16* color) = 0;

protected:
    ~IZNTGrayColor() = default;
};

struct IZNTLABColor : IZNTColor
{
    virtual HRESULT put_LABA16(tovuLABAlpha16 color) = 0;
    virtual HRESULT get_LABA16(tovuLABAlpha16* color) = 0;

protected:
    ~IZNTLABColor() = default;
};

struct IZNTXYZColor : IZNTColor
{
    virtual HRESULT put_XYZA16(tovuXYZA16 color) = 0;
    virtual HRESULT get_XYZA16(tovuXYZA16* color) = 0;

protected:
    ~IZNTXYZColor() = default;
};

// A tint of a named ink of a spot colour space.
struct IZNTSpotColor : IZNTColor
{
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Tint8(BYTE tint) = 0;
    virtual HRESULT get_Tint8(BYTE* tint) = 0;
    virtual HRESULT put_Tint16(unsigned short tint) = 0;
    virtual HRESULT get_Tint16(unsigned short* tint) = 0;
    // A process colour interpolated between the space's two tint colours.
    virtual HRESULT get_AlternativeColor(IZNTColor** color) = 0;

protected:
    ~IZNTSpotColor() = default;
};

// How an object saves itself into a recording: Save writes its own data, and
// SaveReferences the objects it refers to through the storage, which keeps each
// shared object once.
struct IZNTFileItem : IUnknown
{
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT LoadReferences(IZNTFileStorage* storage, IStream* stream) = 0;
    virtual HRESULT SaveReferences(IZNTFileStorage* storage, IStream* stream) = 0;

protected:
    ~IZNTFileItem() = default;
};

// What the numbers of a colour mean. Colour management keeps one object per
// identity, so two colour spaces are the same when their IUnknown is.
struct IZNTColorSpace : IUnknown
{
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_LibraryName(BSTR* name) = 0;
    virtual HRESULT get_ColorSpaceType(tovuZNTColorSpaceType* type) = 0;
    // S_OK and VARIANT_TRUE for a default space; the pointer is optional.
    virtual HRESULT get_IsEmbedded(VARIANT_BOOL* embedded) = 0;

protected:
    ~IZNTColorSpace() = default;
};

// A colour space backed by an ICC profile from a file or from memory.
struct IZNTICCColorSpace : IZNTColorSpace
{
    // A null BSTR for a profile held in memory.
    virtual HRESULT get_FileName(BSTR* path) = 0;
    virtual HRESULT get_IsMatrixProfile(VARIANT_BOOL* matrix) = 0;
    // Keeps the profile file open with a shared lock until the space goes.
    virtual HRESULT LockFile() = 0;
    virtual HRESULT get_DeviceClass(tovuZNTColorSpaceDeviceClass* deviceClass) = 0;

protected:
    ~IZNTICCColorSpace() = default;
};

// A named ink shown through an alternative ICC space between two tint colours.
struct IZNTSpotColorSpace : IZNTColorSpace
{
    // Duplicates of the colours at no ink and at full ink.
    virtual HRESULT GetTintTransformParams(IZNTColor** tintMin, IZNTColor** tintMax) = 0;
    virtual HRESULT get_AlternativeColorSpace(IZNTICCColorSpace** space) = 0;
    // S_FALSE and VARIANT_FALSE, the record untouched, when the ink has none.
    virtual HRESULT GetCMYKEquivalent(tovuCMYKEquivalent* equivalent, VARIANT_BOOL* present) = 0;

protected:
    ~IZNTSpotColorSpace() = default;
};

// Implemented by the host to walk the default colour spaces.
struct IZNTColorSpaceCallback : IUnknown
{
    virtual HRESULT OnColorSpace(IZNTColorSpace* space, VARIANT_BOOL* continueWalk) = 0;

protected:
    ~IZNTColorSpaceCallback() = default;
};

// Converts values from one colour space into another. Buffers hold pixels of the
// channel structures above, 8 or 16 bits per channel (HSV, HSL, LAB and XYZ only at
// 16 bits); input and output may be the same memory.
struct IZNTColorTransformation : IUnknown
{
    virtual HRESULT TransformBuffer(LONG* in, tovuZNTColorSpaceType inType, tovuZNTColorPrecisionType inPrecision,
        LONG* out, tovuZNTColorSpaceType outType, tovuZNTColorPrecisionType outPrecision, ULONG pixelCount)
        = 0;
    // The source must be in the input space; the target's space is of the output type.
    virtual HRESULT TransformColor(IZNTColor* source, IZNTColor* target) = 0;
    virtual HRESULT TransformColor2(IZNTColor* source, IZNTColor** result) = 0;
    // S_OK when values pass unchanged and are only re-formatted.
    virtual HRESULT get_IsPassThrough(VARIANT_BOOL* passThrough) = 0;

protected:
    ~IZNTColorTransformation() = default;
};

// The process-wide colour management. Before start-up and after shut-down every
// guarded method answers ZNT_E_NOT_INITIALIZED.
struct IZNTColorManagement : IUnknown
{
    // A copy of a matrix profile with one gamma for all channels (finite, above 0).
    virtual HRESULT CreateColorSpaceNewGamma(IZNTICCColorSpace* source, double gamma, IZNTICCColorSpace** result) = 0;
    virtual HRESULT CreateCalibratedRGBColorSpace(double gamma[3], double primaryX[3], double primaryY[3],
        double whiteX, double whiteY, IZNTICCColorSpace** result)
        = 0;
    virtual HRESULT CreateColorSpaceNewToneCurves(unsigned short* tableR, LONG countR, unsigned short* tableG,
        LONG countG, unsigned short* tableB, LONG countB, double primaryX[3], double primaryY[3], double whiteX,
        double whiteY, IZNTICCColorSpace** result)
        = 0;
    virtual HRESULT CreateSpotColorSpace(BSTR name, BSTR library, IZNTColorSpace* alternative, IZNTColor* tintMin,
        IZNTColor* tintMax, IZNTCMYKColor* cmykEquivalent, IZNTSpotColorSpace** result)
        = 0;
    // S_FALSE when no such spot is known; a null library matches any library.
    virtual HRESULT FindSpotColorSpace(BSTR name, BSTR library, IZNTSpotColorSpace** result) = 0;
    virtual HRESULT QueryEmbeddedColorSpace(tovuZNTColorSpaceType type, IZNTColorSpace** result) = 0;
    virtual HRESULT SaveColorSpaceToFile(IZNTICCColorSpace* space, LPCWSTR path) = 0;
    // A path with "/" is opened as it is; a bare name is looked for in the profile folders.
    virtual HRESULT LoadICCColorSpaceFromFile(LPCWSTR path, IZNTICCColorSpace** result) = 0;
    virtual HRESULT SaveColorSpaceToStream(IZNTColorSpace* space, IStream* stream) = 0;
    virtual HRESULT LoadColorSpaceFromStream(IStream* stream, IZNTColorSpace** result) = 0;
    virtual HRESULT SaveColorSpaceDescriptorToStream(IZNTColorSpace* space, IStream* stream) = 0;
    virtual HRESULT LoadColorSpaceDescriptorFromStream(
        IStream* stream, VARIANT_BOOL substitute, IZNTColorSpace** result)
        = 0;
    virtual HRESULT LoadColorSpaceFromMemory(ULONG size, void* data, IZNTICCColorSpace** result) = 0;
    // *size receives the profile size, also when the buffer is too small (S_FALSE).
    virtual HRESULT SaveColorSpaceToMemory(IZNTICCColorSpace* space, ULONG bufferSize, BYTE* buffer, ULONG* size) = 0;
    virtual HRESULT CreateColorTransformation(IZNTColorSpace* in, IZNTColorSpace* out,
        tovuZNTColorRenderingIntent intent, VARIANT_BOOL blackPointCompensation, tovuZNTColorConversionRule rule,
        tovuZNTColorTransformQuality quality, IZNTColorTransformation** result)
        = 0;
    // A null policy is the policy of the default settings.
    virtual HRESULT CreateColorTransformationFromPolicy(
        IZNTColorSpace* in, IZNTColorSpace* out, IZNTColorManagementPolicy* policy, IZNTColorTransformation** result)
        = 0;
    virtual HRESULT CreateSimpleColorTransformation(tovuZNTColorSpaceType inType, tovuZNTColorSpaceType outType,
        IZNTColorManagementPolicy* policy, IZNTColorTransformation** result)
        = 0;
    virtual HRESULT putref_DefaultColorManagementSettings(IZNTColorManagementSettings* settings) = 0;
    virtual HRESULT get_DefaultColorManagementSettings(IZNTColorManagementSettings** settings) = 0;
    virtual HRESULT putref_CurrentColorManagementModule(IZNTColorManagementModule* module) = 0;
    virtual HRESULT get_CurrentColorManagementModule(IZNTColorManagementModule** module) = 0;
    virtual HRESULT EnumerateEmbeddedColorSpaces(IZNTColorSpaceCallback* callback, VARIANT_BOOL* completed) = 0;
    virtual HRESULT GetColorManagementModuleEnumerator(IZNTColorManagementModuleEnumerator** enumerator) = 0;

protected:
    ~IZNTColorManagement() = default;
};

// A colour engine. The identifier is a four-character code, first character in the
// most significant byte: "Win " (0x57696E20) and "lcms" (0x6C636D73).
struct IZNTColorManagementModule : IUnknown
{
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_ID(ULONG* id) = 0;

protected:
    ~IZNTColorManagementModule() = default;
};

struct IZNTColorManagementModuleEnumerator : IUnknown
{
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT Reset() = 0;
    // S_FALSE and a null module after the last one.
    virtual HRESULT Next(IZNTColorManagementModule** module) = 0;

protected:
    ~IZNTColorManagementModuleEnumerator() = default;
};

// How colours are converted for an output. The black-point setter stands before the
// two quality methods and its getter after them.
struct IZNTColorManagementPolicy : IUnknown
{
    virtual HRESULT putref_RGBColorSpace(IZNTColorSpace* space) = 0;
    virtual HRESULT get_RGBColorSpace(IZNTColorSpace** space) = 0;
    virtual HRESULT putref_CMYKColorSpace(IZNTColorSpace* space) = 0;
    virtual HRESULT get_CMYKColorSpace(IZNTColorSpace** space) = 0;
    virtual HRESULT putref_GrayColorSpace(IZNTColorSpace* space) = 0;
    virtual HRESULT get_GrayColorSpace(IZNTColorSpace** space) = 0;
    virtual HRESULT put_ColorConversionRule(tovuZNTColorConversionRule rule) = 0;
    virtual HRESULT get_ColorConversionRule(tovuZNTColorConversionRule* rule) = 0;
    virtual HRESULT put_ColorRenderingIntent(tovuZNTColorRenderingIntent intent) = 0;
    virtual HRESULT get_ColorRenderingIntent(tovuZNTColorRenderingIntent* intent) = 0;
    virtual HRESULT put_BlackPointCompensation(VARIANT_BOOL compensation) = 0;
    virtual HRESULT get_ColorTransformationQuality(tovuZNTColorTransformQuality* quality) = 0;
    virtual HRESULT put_ColorTransformationQuality(tovuZNTColorTransformQuality quality) = 0;
    virtual HRESULT get_BlackPointCompensation(VARIANT_BOOL* compensation) = 0;
    virtual HRESULT Duplicate(IZNTColorManagementPolicy** result) = 0;
    virtual HRESULT Assign(IZNTColorManagementPolicy* other) = 0;

protected:
    ~IZNTColorManagementPolicy() = default;
};

// A named policy.
struct IZNTColorManagementPolicyDescriptor : IUnknown
{
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    // The policy itself, shared: changing it changes the descriptor.
    virtual HRESULT get_Policy(IZNTColorManagementPolicy** policy) = 0;
    virtual HRESULT putref_Policy(IZNTColorManagementPolicy* policy) = 0;

protected:
    ~IZNTColorManagementPolicyDescriptor() = default;
};

// The process-wide list of named policies, the three standard ones first.
struct IZNTColorManagementPolicyCollection : IUnknown
{
    virtual HRESULT get_Item(LONG index, IZNTColorManagementPolicyDescriptor** item) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    // S_FALSE and index -1 when a descriptor of that name (case-sensitive) is held.
    virtual HRESULT Add(IZNTColorManagementPolicyDescriptor* descriptor, LONG* index) = 0;
    virtual HRESULT Remove(LONG index) = 0;

protected:
    ~IZNTColorManagementPolicyCollection() = default;
};

// A policy with an opaque mode value that the library keeps but never interprets.
struct IZNTColorManagementSettings : IUnknown
{
    virtual HRESULT put_Mode(ULONG mode) = 0;
    virtual HRESULT get_Mode(ULONG* mode) = 0;
    virtual HRESULT putref_Policy(IZNTColorManagementPolicy* policy) = 0;
    virtual HRESULT get_Policy(IZNTColorManagementPolicy** policy) = 0;

protected:
    ~IZNTColorManagementSettings() = default;
};

// Persists a colour space by reference; the loaded object answers IZNTColorSpace.
struct IZNTColorSpaceLoader : IUnknown
{
    virtual HRESULT putref_ColorSpace(IZNTColorSpace* space) = 0;
    virtual HRESULT get_ColorSpace(IZNTColorSpace** space) = 0;

protected:
    ~IZNTColorSpaceLoader() = default;
};

// Colour replacements: pairs of "from" and "to" colours of one type and size, held
// as duplicates in two one-dimensional SAFEARRAYs of VT_UNKNOWN of equal length.
struct IZNTColorMap : IUnknown
{
    virtual HRESULT SetColors(SAFEARRAY* fromColors, SAFEARRAY* toColors) = 0;
    virtual HRESULT GetColors(SAFEARRAY** fromColors, SAFEARRAY** toColors) = 0;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT ClearDirty() = 0;
    virtual HRESULT IsEmpty(VARIANT_BOOL* empty) = 0;
    virtual HRESULT Duplicate(IZNTColorMap** copy) = 0;

protected:
    ~IZNTColorMap() = default;
};
