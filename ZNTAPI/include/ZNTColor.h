// ZNTAPI: colours, colour spaces, colour transformations and colour management.
//
// Every colour value travels in one of the fixed-layout channel structures below:
// unsigned little-endian channels without gaps, alpha last, 0 meaning none and the
// maximum (255 or 65535) meaning full unless a range is given. An 8-bit value widens
// to 16 bits by x 257 and narrows back by rounding. The slot order of every interface
// is part of the binary interface; never reorder a method.
//
// Every method answers a status; out-pointers are cleared first and a null out-pointer
// is E_POINTER unless a method says it is optional. Getters of interfaces add a
// reference for the caller; a getter of an unset interface answers null with S_OK.
#pragma once

#include "ZNTComponent.h"
#include "ZNTIdentifiers.h"

// ---- Enumerations --------------------------------------------------------------

// The colour models, also the types of colour spaces.
enum tovuZNTColorSpaceType : std::int32_t
{
    tovuZNTColorSpaceTypeRGB = 1, // red, green, blue; a canvas model
    tovuZNTColorSpaceTypeCMYK = 2, // cyan, magenta, yellow and black inks; a canvas model
    tovuZNTColorSpaceTypeHSV = 3, // held in an RGB colour space
    tovuZNTColorSpaceTypeHSL = 4, // held in an RGB colour space
    tovuZNTColorSpaceTypeGray = 5, // one channel, 0 black
    tovuZNTColorSpaceTypeLAB = 6, // CIE L*a*b*, D50
    tovuZNTColorSpaceTypeXYZ = 7, // CIE XYZ, D50
    tovuZNTColorSpaceTypeSpot = 8, // tint of a named ink
};

// Also the number of bytes per channel.
enum tovuZNTColorPrecisionType : std::int32_t
{
    tovuZNTColorPrecisionType8bit = 1, // channels 0..255
    tovuZNTColorPrecisionType16bit = 2, // channels 0..65535
};

// The ICC rendering intents; any other value is treated as relative colorimetric.
enum tovuZNTColorRenderingIntent : std::int32_t
{
    tovuZNTColorRenderingIntentPerceptual = 0, // the whole gamut compressed to fit
    tovuZNTColorRenderingIntentRelativeColorimetric = 1, // in-gamut colours kept, white to white
    tovuZNTColorRenderingIntentSaturation = 2, // vividness kept over hue
    tovuZNTColorRenderingIntentAbsoluteColorimetric = 3, // in-gamut colours kept, white too
};

// Whether colours of the same model pass unconverted (by colour model) or are
// converted whenever their colour spaces differ (by colour space).
enum tovuZNTColorConversionRule : std::int32_t
{
    tovuZNTColorConversionRuleByColorModel = 0, // same model: values pass unconverted
    tovuZNTColorConversionRuleByColorSpace = 1, // different spaces: always converted
};

// None passes values unchanged between non-spot spaces, only re-formatting them.
// The precision the colour engine is asked for; the three converting qualities differ
// in the resolution of the engine's precalculated tables.
enum tovuZNTColorTransformQuality : std::int32_t
{
    tovuZNTColorTransformQualityNone = 0, // no conversion between non-spot spaces
    tovuZNTColorTransformQualityDraft = 1, // fastest, coarsest tables
    tovuZNTColorTransformQualityNormal = 2, // the engine's default tables
    tovuZNTColorTransformQualityBest = 3, // slowest, finest tables
};

// The ICC profile class of an ICC colour space, from the profile header; an unknown class
// reads as Display.
enum tovuZNTColorSpaceDeviceClass : std::int32_t
{
    tovuZNTColorSpaceDeviceClassInput = 0, // 'scnr': a scanner or camera
    tovuZNTColorSpaceDeviceClassDisplay = 1, // 'mntr': a monitor
    tovuZNTColorSpaceDeviceClassOutput = 2, // 'prtr': a printer or press
    tovuZNTColorSpaceDeviceClassLink = 3, // 'link': a device link
    tovuZNTColorSpaceDeviceClassAbstract = 4, // 'abst': an abstract profile
    tovuZNTColorSpaceDeviceClassColorSpace = 5, // 'spac': a colour-space conversion
    tovuZNTColorSpaceDeviceClassNamedColor = 6, // 'nmcl': named colours
};

// ---- Channel structures --------------------------------------------------------

// 8-bit RGB as one 32-bit value 0xAARRGGBB: in memory blue, green, red, alpha.
using tovuRGBA8 = std::uint32_t;
// 8-bit grey as one 16-bit value: grey in the low byte, alpha in the high byte.
using tovuGrayA8 = std::uint16_t;

// 16-bit RGB; in memory blue, green, red, alpha.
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

// 8-bit CMYK without a mask.
struct Color_CMYKA8
{
    std::uint8_t cyan;
    std::uint8_t magenta;
    std::uint8_t yellow;
    std::uint8_t black;
    std::uint8_t alpha;
};

// 16-bit grey; 0 is black, 65535 white.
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
//
// A new colour is opaque, in the default colour space of its model: RGB and XYZ black,
// CMYK full black ink with every ink selected, grey and LAB white, HSV and HSL pure red
// (hue 60000 at full saturation and value or lightness), spot colours full ink of the
// placeholder ink. Every change clears the realised colour.
struct IZNTColor : IUnknown
{
    // The colour's model.
    virtual HRESULT get_ColorSpaceType(tovuZNTColorSpaceType* type) = 0;
    // The space's type must fit the colour's model (HSV and HSL colours take RGB spaces),
    // else E_INVALIDARG; a null space is E_POINTER. The value is kept as it is.
    virtual HRESULT putref_ColorSpace(IZNTColorSpace* space) = 0;
    virtual HRESULT get_ColorSpace(IZNTColorSpace** space) = 0;
    // Takes the policy's space for the model (its RGB space for RGB, HSV and HSL, its CMYK
    // or grey space); LAB and XYZ colours take their default space, and a spot colour
    // keeps its own. The value is kept as it is.
    virtual HRESULT ApplyColorManagementPolicy(IZNTColorManagementPolicy* policy) = 0;
    // The opacity, 0 transparent to 255 or 65535 opaque; one value behind both pairs.
    virtual HRESULT put_Alpha8(BYTE alpha) = 0;
    virtual HRESULT get_Alpha8(BYTE* alpha) = 0;
    virtual HRESULT put_Alpha16(unsigned short alpha) = 0;
    virtual HRESULT get_Alpha16(unsigned short* alpha) = 0;
    // A new colour of the same class with the same value and the same colour space.
    virtual HRESULT Duplicate(IZNTColor** duplicate) = 0;
    // The colour realised for the canvas, as described above: 4 or 6 channels of 1 or 2
    // bytes each, so *byteCount is 4, 6, 8 or 12. Writes at most bufferSize bytes; a null
    // buffer asks only for byteCount. Null canvas or byteCount is E_POINTER; a failure of
    // the canvas's colour transformation is passed on.
    virtual HRESULT GetDeviceColor(IZNTCanvas2* canvas, LONG bufferSize, BYTE* buffer, LONG* byteCount) = 0;
    // S_OK and VARIANT_TRUE when both colours realise to the same bytes for the canvas,
    // else S_FALSE and VARIANT_FALSE; equal is optional. Two spot colours are equal when
    // their ink names (ignoring ASCII case), 8-bit tints and alphas agree and so do their
    // alternative colours.
    virtual HRESULT IsDeviceColorEqual(IZNTColor* other, IZNTCanvas2* canvas, VARIANT_BOOL* equal) = 0;
    // The address of the value itself, 16 bits per channel (the channel structure of the
    // model: HSV and HSL colours their hue structure, spot colours tint and alpha); every
    // out is optional and the answer is S_OK. A caller that writes into it calls
    // UpdateFromBuffer afterwards.
    virtual HRESULT QueryBuffer(
        void** buffer, tovuZNTColorSpaceType* type, LONG* channelCount, tovuZNTColorPrecisionType* precision)
        = 0;
    // Takes in what was written through QueryBuffer: CMYK inks are masked again, the RGB
    // view of HSV and HSL is recomputed. S_OK.
    virtual HRESULT UpdateFromBuffer() = 0;
    // A new colour of the model in its default colour space, converted relative
    // colorimetric with black-point compensation, by colour model, at quality None. A
    // spot colour converts through its alternative colour, or duplicates itself for
    // the spot type. ZNT_E_INVALID_COLOR_SPACE for a type outside 1 to 8.
    virtual HRESULT ConvertTo(tovuZNTColorSpaceType type, IZNTColor** result) = 0;
    // A new colour in space, converted with the given parameters: of this colour's model
    // when the space fits it, else of the space's type. A spot colour converts through
    // its alternative colour; into a spot space only its own (a duplicate), else
    // E_INVALIDARG. A null space is E_POINTER.
    virtual HRESULT ConvertToColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent,
        VARIANT_BOOL blackPointCompensation, tovuZNTColorConversionRule rule, tovuZNTColorTransformQuality quality,
        IZNTColor** result)
        = 0;

protected:
    ~IZNTColor() = default;
};

// Both pairs read and write one 16-bit value.
struct IZNTRGBColor : IZNTColor
{
    virtual HRESULT put_RGBA8(tovuRGBA8 color) = 0;
    virtual HRESULT get_RGBA8(tovuRGBA8* color) = 0;
    virtual HRESULT put_RGBA16(tovuRGBA16 color) = 0;
    virtual HRESULT get_RGBA16(tovuRGBA16* color) = 0;

protected:
    ~IZNTRGBColor() = default;
};

// The RGB slots read and write an RGB view kept beside the HSV value: writing RGB
// recomputes the HSV value, writing HSV recomputes the view; the form last written reads
// back exactly.
struct IZNTHSVColor : IZNTRGBColor
{
    // Hue above 60000 or saturation or value above 10000: E_INVALIDARG.
    virtual HRESULT put_HSVA16(tovuHSVA color) = 0;
    virtual HRESULT get_HSVA16(tovuHSVA* color) = 0;

protected:
    ~IZNTHSVColor() = default;
};

// As IZNTHSVColor, with lightness in place of value.
struct IZNTHSLColor : IZNTRGBColor
{
    // Hue above 60000 or saturation or lightness above 10000: E_INVALIDARG.
    virtual HRESULT put_HSLA16(tovuHSLA color) = 0;
    virtual HRESULT get_HSLA16(tovuHSLA* color) = 0;

protected:
    ~IZNTHSLColor() = default;
};

// The setters keep the channel mask: an ink whose bit is clear is stored as 0.
struct IZNTCMYKColor : IZNTColor
{
    virtual HRESULT put_CMYKA8(const Color_CMYKA8* color) = 0;
    virtual HRESULT get_CMYKA8(Color_CMYKA8* color) = 0;
    // The mask and reserved bytes of *color are neither read nor written.
    virtual HRESULT put_CMYKA16(const Color_CMYKA16* color) = 0;
    virtual HRESULT get_CMYKA16(Color_CMYKA16* color) = 0;
    // Bits 8 cyan, 4 magenta, 2 yellow, 1 black (higher bits are ignored); inks whose bit
    // is clear become 0 and stay so. All four are set in a new colour. S_OK.
    virtual HRESULT put_ChannelMask(LONG mask) = 0;
    // The four ink bits, 0..15.
    virtual HRESULT get_ChannelMask(LONG* mask) = 0;

protected:
    ~IZNTCMYKColor() = default;
};

// Both pairs read and write one 16-bit value.
struct IZNTGrayColor : IZNTColor
{
    virtual HRESULT put_GrayA8(tovuGrayA8 color) = 0;
    virtual HRESULT get_GrayA8(tovuGrayA8* color) = 0;
    virtual HRESULT put_GrayA16(tovuGrayA16 color) = 0;
    virtual HRESULT get_GrayA16(tovuGrayA16* color) = 0;

protected:
    ~IZNTGrayColor() = default;
};

// The value in the ICC encoding of tovuLABAlpha16, stored as given.
struct IZNTLABColor : IZNTColor
{
    virtual HRESULT put_LABA16(tovuLABAlpha16 color) = 0;
    virtual HRESULT get_LABA16(tovuLABAlpha16* color) = 0;

protected:
    ~IZNTLABColor() = default;
};

// The value in the encoding of tovuXYZA16, stored as given.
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
    // The ink's name, the name of the colour's spot space; E_FAIL without a space.
    virtual HRESULT get_Name(BSTR* name) = 0;
    // The tint, 0 no ink to 255 or 65535 full ink; one value behind both pairs.
    virtual HRESULT put_Tint8(BYTE tint) = 0;
    virtual HRESULT get_Tint8(BYTE* tint) = 0;
    virtual HRESULT put_Tint16(unsigned short tint) = 0;
    virtual HRESULT get_Tint16(unsigned short* tint) = 0;
    // A process colour interpolated between the space's two tint colours at the tint,
    // with the colour's alpha, in the space's alternative ICC space; a new colour each call.
    virtual HRESULT get_AlternativeColor(IZNTColor** color) = 0;

protected:
    ~IZNTSpotColor() = default;
};

// How an object saves itself into a recording: Save writes its own data, and
// SaveReferences the objects it refers to through the storage, which keeps each
// shared object once.
struct IZNTFileItem : IUnknown
{
    // The object's own data in the recording's form (for a colour: without its colour
    // space); a malformed stream fails with ZNT_E_INVALID_STREAM_DATA or
    // ZNT_E_UNSUPPORTED_VERSION.
    virtual HRESULT Load(IStream* stream) = 0;
    // clearDirty TRUE makes IsDirty S_FALSE.
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    // The referenced objects, read from or written to the storage's caches in the
    // order the class fixes; a count other than the class's fails.
    virtual HRESULT LoadReferences(IZNTFileStorage* storage, IStream* stream) = 0;
    virtual HRESULT SaveReferences(IZNTFileStorage* storage, IStream* stream) = 0;

protected:
    ~IZNTFileItem() = default;
};

// What the numbers of a colour mean. Colour management keeps one object per
// identity, so two colour spaces are the same when their IUnknown is.
struct IZNTColorSpace : IUnknown
{
    // An ICC space's profile description; a spot space's ink name.
    virtual HRESULT get_Name(BSTR* name) = 0;
    // A spot space's library (may be empty); an ICC space answers its description again.
    virtual HRESULT get_LibraryName(BSTR* name) = 0;
    // For an ICC space the model of its profile's data colour space (1 to 7), for a spot 8.
    virtual HRESULT get_ColorSpaceType(tovuZNTColorSpaceType* type) = 0;
    // S_OK and VARIANT_TRUE for a default space; the pointer is optional.
    virtual HRESULT get_IsEmbedded(VARIANT_BOOL* embedded) = 0;

protected:
    ~IZNTColorSpace() = default;
};

// A colour space backed by an ICC profile from a file or from memory.
struct IZNTICCColorSpace : IZNTColorSpace
{
    // The profile's file path; a null BSTR (and S_OK) for a profile held in memory.
    virtual HRESULT get_FileName(BSTR* path) = 0;
    // S_OK and VARIANT_TRUE for a matrix-and-curves profile, else S_FALSE and
    // VARIANT_FALSE; matrix is optional.
    virtual HRESULT get_IsMatrixProfile(VARIANT_BOOL* matrix) = 0;
    // Keeps the profile file open with a shared (advisory) lock until the space goes.
    // S_OK for a profile in memory or one already locked; E_ACCESSDENIED when the file
    // cannot be opened or another process holds an exclusive lock.
    virtual HRESULT LockFile() = 0;
    virtual HRESULT get_DeviceClass(tovuZNTColorSpaceDeviceClass* deviceClass) = 0;

protected:
    ~IZNTICCColorSpace() = default;
};

// A named ink shown through an alternative ICC space between two tint colours.
struct IZNTSpotColorSpace : IZNTColorSpace
{
    // Duplicates of the colours at no ink and at full ink, opaque, in the alternative
    // space; E_FAIL for a space without them. Both pointers are required.
    virtual HRESULT GetTintTransformParams(IZNTColor** tintMin, IZNTColor** tintMax) = 0;
    // The ICC space the tint colours are given in.
    virtual HRESULT get_AlternativeColorSpace(IZNTICCColorSpace** space) = 0;
    // S_FALSE and VARIANT_FALSE, the record untouched, when the ink has none.
    virtual HRESULT GetCMYKEquivalent(tovuCMYKEquivalent* equivalent, VARIANT_BOOL* present) = 0;

protected:
    ~IZNTSpotColorSpace() = default;
};

// Implemented by the host to walk the default colour spaces.
struct IZNTColorSpaceCallback : IUnknown
{
    // Called once per space; continueWalk starts as VARIANT_TRUE, and VARIANT_FALSE ends
    // the walk. A failure ends it too and is passed on.
    virtual HRESULT OnColorSpace(IZNTColorSpace* space, VARIANT_BOOL* continueWalk) = 0;

protected:
    ~IZNTColorSpaceCallback() = default;
};

// Converts values from one colour space into another. Buffers hold pixels of the
// channel structures above, 8 or 16 bits per channel (HSV, HSL, LAB and XYZ only at
// 16 bits); input and output may be the same memory.
//
// After the library's shut-down the slots fail (the conversions with
// ZNT_E_NOT_INITIALIZED); a colour engine that cannot build the transformation answers
// its status.
struct IZNTColorTransformation : IUnknown
{
    // Converts pixelCount pixels of the input layout into the output layout. Each type
    // must fit its space (HSV and HSL for an RGB space) and each precision be allowed
    // for its type, else E_INVALIDARG.
    virtual HRESULT TransformBuffer(LONG* in, tovuZNTColorSpaceType inType, tovuZNTColorPrecisionType inPrecision,
        LONG* out, tovuZNTColorSpaceType outType, tovuZNTColorPrecisionType outPrecision, ULONG pixelCount)
        = 0;
    // The source must be in the input space; the target's space is of the output type
    // (for a spot output, the output space itself), else E_INVALIDARG. The target's value
    // is replaced and its space kept.
    virtual HRESULT TransformColor(IZNTColor* source, IZNTColor* target) = 0;
    // The same into a new colour in the output space; E_INVALIDARG when the source is
    // not in the input space.
    virtual HRESULT TransformColor2(IZNTColor* source, IZNTColor** result) = 0;
    // S_OK and VARIANT_TRUE when values pass unchanged and are only re-formatted, else
    // S_FALSE and VARIANT_FALSE; passThrough is optional.
    virtual HRESULT get_IsPassThrough(VARIANT_BOOL* passThrough) = 0;

protected:
    ~IZNTColorTransformation() = default;
};

// The process-wide colour management. Before start-up and after shut-down every
// method answers ZNT_E_NOT_INITIALIZED, except FindSpotColorSpace and
// GetColorManagementModuleEnumerator, which answer from what is held. Loading a
// profile or spot that is already held answers the held object.
struct IZNTColorManagement : IUnknown
{
    // A copy of a matrix profile with one gamma for all channels (finite, above 0, else
    // E_INVALIDARG). A source that is no ICC space is E_INVALIDARG, one that is no matrix
    // profile ZNT_E_INVALID_OPERATION.
    virtual HRESULT CreateColorSpaceNewGamma(IZNTICCColorSpace* source, double gamma, IZNTICCColorSpace** result) = 0;
    // A new RGB matrix profile held in memory: a gamma per channel (finite, above 0, else
    // E_INVALIDARG), the xy chromaticities of the red, green and blue primaries, and the
    // white point's xy.
    virtual HRESULT CreateCalibratedRGBColorSpace(double gamma[3], double primaryX[3], double primaryY[3],
        double whiteX, double whiteY, IZNTICCColorSpace** result)
        = 0;
    // The same with a sampled tone curve per channel: count values 0..65535 spread evenly
    // over the input; fewer than 2 values is E_INVALIDARG.
    virtual HRESULT CreateColorSpaceNewToneCurves(unsigned short* tableR, LONG countR, unsigned short* tableG,
        LONG countG, unsigned short* tableB, LONG countB, double primaryX[3], double primaryY[3], double whiteX,
        double whiteY, IZNTICCColorSpace** result)
        = 0;
    // The spot space of the named ink (library may be null), shown through alternative
    // (an ICC space, else E_INVALIDARG) between the two tint colours, which are converted
    // into it and made opaque; cmykEquivalent is optional. An empty name is E_INVALIDARG;
    // the process inks (Cyan, Magenta, Yellow, Black) and the placeholder name
    // ZNT_E_INVALID_COLOR_SPACE. A known name and library is defined anew and answered.
    virtual HRESULT CreateSpotColorSpace(BSTR name, BSTR library, IZNTColorSpace* alternative, IZNTColor* tintMin,
        IZNTColor* tintMax, IZNTCMYKColor* cmykEquivalent, IZNTSpotColorSpace** result)
        = 0;
    // S_FALSE when no such spot is known; a null library matches any library. Names
    // compare case-sensitively.
    virtual HRESULT FindSpotColorSpace(BSTR name, BSTR library, IZNTSpotColorSpace** result) = 0;
    // The default space of the model (HSV and HSL: the RGB one), loaded from the profile
    // folders on first demand (their failure is passed on); for the spot type the
    // placeholder spot. A type outside 1 to 8 is ZNT_E_INVALID_COLOR_SPACE.
    virtual HRESULT QueryEmbeddedColorSpace(tovuZNTColorSpaceType type, IZNTColorSpace** result) = 0;
    // Writes the profile into a new file at path; E_FAIL when the file exists or cannot be
    // made, E_ACCESSDENIED when it cannot be written. A space that is no ICC space is
    // E_POINTER.
    virtual HRESULT SaveColorSpaceToFile(IZNTICCColorSpace* space, LPCWSTR path) = 0;
    // A path with "/" (or "\" after its first character) is opened as it is; a bare name
    // is looked for in the profile folders. An empty path is E_INVALIDARG, a missing file
    // or a profile without a description E_FAIL, a file that is no profile
    // ZNT_E_INVALID_COLOR_PROFILE.
    virtual HRESULT LoadICCColorSpaceFromFile(LPCWSTR path, IZNTICCColorSpace** result) = 0;
    // The whole space in the stream: an ICC space with its profile bytes, a spot space
    // with its definition.
    virtual HRESULT SaveColorSpaceToStream(IZNTColorSpace* space, IStream* stream) = 0;
    virtual HRESULT LoadColorSpaceFromStream(IStream* stream, IZNTColorSpace** result) = 0;
    // The space by reference: an ICC space's header, description and calibration, a spot
    // space's name and library (and its definition where it is one of the library's own).
    virtual HRESULT SaveColorSpaceDescriptorToStream(IZNTColorSpace* space, IStream* stream) = 0;
    // The space a reference names. An unknown one is ZNT_E_COLOR_SPACE_NOT_FOUND, or with
    // substitute VARIANT_TRUE the default space of its type (the placeholder for a spot).
    virtual HRESULT LoadColorSpaceDescriptorFromStream(
        IStream* stream, VARIANT_BOOL substitute, IZNTColorSpace** result)
        = 0;
    // A space from the size bytes of an ICC profile; bytes that are no profile are
    // ZNT_E_INVALID_COLOR_PROFILE.
    virtual HRESULT LoadColorSpaceFromMemory(ULONG size, void* data, IZNTICCColorSpace** result) = 0;
    // *size receives the profile size, also when the buffer is too small (S_FALSE). A null
    // buffer asks only for the size. A space that is no ICC space is E_POINTER.
    virtual HRESULT SaveColorSpaceToMemory(IZNTICCColorSpace* space, ULONG bufferSize, BYTE* buffer, ULONG* size) = 0;
    // A transformation from in to out with the given parameters; the same parameters
    // answer the same (cached) object.
    virtual HRESULT CreateColorTransformation(IZNTColorSpace* in, IZNTColorSpace* out,
        tovuZNTColorRenderingIntent intent, VARIANT_BOOL blackPointCompensation, tovuZNTColorConversionRule rule,
        tovuZNTColorTransformQuality quality, IZNTColorTransformation** result)
        = 0;
    // The same with the policy's intent, compensation, rule and quality. A null policy
    // is the policy of the default settings.
    virtual HRESULT CreateColorTransformationFromPolicy(
        IZNTColorSpace* in, IZNTColorSpace* out, IZNTColorManagementPolicy* policy, IZNTColorTransformation** result)
        = 0;
    // The same between the policy's spaces of the two models (LAB and XYZ: their default
    // spaces); a null policy is the default one. The spot type is E_INVALIDARG.
    virtual HRESULT CreateSimpleColorTransformation(tovuZNTColorSpaceType inType, tovuZNTColorSpaceType outType,
        IZNTColorManagementPolicy* policy, IZNTColorTransformation** result)
        = 0;
    // The settings whose policy every default conversion uses, held by reference. Their
    // policy must be set with all three spaces (else E_FAIL), each a default space (else
    // E_INVALIDARG). Unset, the library makes settings of mode 0 with its web-publishing
    // policy on first demand.
    virtual HRESULT putref_DefaultColorManagementSettings(IZNTColorManagementSettings* settings) = 0;
    virtual HRESULT get_DefaultColorManagementSettings(IZNTColorManagementSettings** settings) = 0;
    // The colour engine that builds transformations; one of the enumerator's modules, else
    // E_INVALIDARG. A module that cannot start keeps the previous one, with its status.
    virtual HRESULT putref_CurrentColorManagementModule(IZNTColorManagementModule* module) = 0;
    virtual HRESULT get_CurrentColorManagementModule(IZNTColorManagementModule** module) = 0;
    // Calls callback for each default space loaded so far. completed (optional) is
    // VARIANT_FALSE, and the answer S_FALSE, when the callback stopped the walk.
    virtual HRESULT EnumerateEmbeddedColorSpaces(IZNTColorSpaceCallback* callback, VARIANT_BOOL* completed) = 0;
    // A new enumerator over the colour engines, from the first.
    virtual HRESULT GetColorManagementModuleEnumerator(IZNTColorManagementModuleEnumerator** enumerator) = 0;

protected:
    ~IZNTColorManagement() = default;
};

// A colour engine. The identifier is a four-character code, first character in the
// most significant byte: "Win " (0x57696E20) and "lcms" (0x6C636D73).
struct IZNTColorManagementModule : IUnknown
{
    // The engine's display name.
    virtual HRESULT get_Name(BSTR* name) = 0;
    // The four-character code.
    virtual HRESULT get_ID(ULONG* id) = 0;

protected:
    ~IZNTColorManagementModule() = default;
};

struct IZNTColorManagementModuleEnumerator : IUnknown
{
    // The number of engines.
    virtual HRESULT get_Count(LONG* count) = 0;
    // Back to the first engine. S_OK.
    virtual HRESULT Reset() = 0;
    // S_FALSE and a null module after the last one.
    virtual HRESULT Next(IZNTColorManagementModule** module) = 0;

protected:
    ~IZNTColorManagementModuleEnumerator() = default;
};

// How colours are converted for an output. The black-point setter stands before the
// two quality methods and its getter after them. A new policy holds the three default
// spaces, converts by colour model, relative colorimetric, with black-point
// compensation, at quality None. The value setters store any value and answer S_OK.
struct IZNTColorManagementPolicy : IUnknown
{
    // The space that RGB (also HSV and HSL), CMYK and grey colours take under the policy,
    // held by reference. Each must be of exactly its type, else E_INVALIDARG; null is
    // E_POINTER.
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
    // A new policy with the same spaces and values.
    virtual HRESULT Duplicate(IZNTColorManagementPolicy** result) = 0;
    // Takes over the other policy's spaces and values; itself changes nothing.
    virtual HRESULT Assign(IZNTColorManagementPolicy* other) = 0;

protected:
    ~IZNTColorManagementPolicy() = default;
};

// A named policy.
// A new descriptor has the library's name for a custom policy and a new policy.
struct IZNTColorManagementPolicyDescriptor : IUnknown
{
    // Any text; null is the empty name.
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    // The policy itself, shared: changing it changes the descriptor.
    virtual HRESULT get_Policy(IZNTColorManagementPolicy** policy) = 0;
    // Held by reference; null is E_POINTER.
    virtual HRESULT putref_Policy(IZNTColorManagementPolicy* policy) = 0;

protected:
    ~IZNTColorManagementPolicyDescriptor() = default;
};

// The process-wide list of named policies, the three standard ones first: colour
// management off (by colour model, no compensation), on (by colour space, with the
// wide-gamut RGB and press CMYK profiles where installed), and web publishing.
// Descriptors are held by reference; indices run from 0.
struct IZNTColorManagementPolicyCollection : IUnknown
{
    // The descriptor itself, shared; an index outside 0..count-1 is E_INVALIDARG.
    virtual HRESULT get_Item(LONG index, IZNTColorManagementPolicyDescriptor** item) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    // Appends the descriptor; index (optional) receives its position. S_FALSE and index -1
    // when a descriptor of that name (case-sensitive) is held.
    virtual HRESULT Add(IZNTColorManagementPolicyDescriptor* descriptor, LONG* index) = 0;
    // Later descriptors move down by one; an index outside 0..count-1 is E_INVALIDARG.
    virtual HRESULT Remove(LONG index) = 0;

protected:
    ~IZNTColorManagementPolicyCollection() = default;
};

// A policy with an opaque mode value that the library keeps but never interprets.
struct IZNTColorManagementSettings : IUnknown
{
    // Stored (and persisted) only; it has no effect on colour or drawing. 0 unless set.
    virtual HRESULT put_Mode(ULONG mode) = 0;
    virtual HRESULT get_Mode(ULONG* mode) = 0;
    // Held by reference; null is E_POINTER. New settings have none.
    virtual HRESULT putref_Policy(IZNTColorManagementPolicy* policy) = 0;
    virtual HRESULT get_Policy(IZNTColorManagementPolicy** policy) = 0;

protected:
    ~IZNTColorManagementSettings() = default;
};

// Persists a colour space by reference; the loaded object answers IZNTColorSpace.
// It saves and loads the descriptor form of IZNTColorManagement, substituting defaults
// for unknown spaces; saving without a space is E_POINTER.
struct IZNTColorSpaceLoader : IUnknown
{
    // The space to save, held by reference; null clears it.
    virtual HRESULT putref_ColorSpace(IZNTColorSpace* space) = 0;
    virtual HRESULT get_ColorSpace(IZNTColorSpace** space) = 0;

protected:
    ~IZNTColorSpaceLoader() = default;
};

// Colour replacements: pairs of "from" and "to" colours of one type and size, held
// as duplicates in two one-dimensional SAFEARRAYs of VT_UNKNOWN of equal length.
struct IZNTColorMap : IUnknown
{
    // Replaces every pair. Arrays that are not such vectors, of unequal length, or whose
    // colours differ in type or buffer size are E_INVALIDARG, and the map is then empty.
    virtual HRESULT SetColors(SAFEARRAY* fromColors, SAFEARRAY* toColors) = 0;
    // New arrays of new duplicates, which the caller destroys; both null for an empty map.
    virtual HRESULT GetColors(SAFEARRAY** fromColors, SAFEARRAY** toColors) = 0;
    // S_OK from SetColors (and from creation) until ClearDirty, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT ClearDirty() = 0;
    // S_OK and VARIANT_TRUE without pairs, else S_FALSE and VARIANT_FALSE; empty is optional.
    virtual HRESULT IsEmpty(VARIANT_BOOL* empty) = 0;
    // A new map with duplicates of the pairs.
    virtual HRESULT Duplicate(IZNTColorMap** copy) = 0;

protected:
    ~IZNTColorMap() = default;
};
