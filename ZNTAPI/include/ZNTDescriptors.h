// ZNTAPI: canvas descriptors and the setups that make them.
//
// A host fills a setup (one class per kind of canvas) and asks it for a descriptor;
// the descriptor is immutable and the engine turns it into a canvas. Sizes are in
// device pixels; a canvas rounds them to whole pixels. Getters copy the field and add
// a reference to the interfaces they hand out. The slot order of every interface is
// part of the binary interface.
#pragma once

#include "ZNTColor.h"
#include "ZNTComponent.h"
#include "ZNTErrors.h"
#include "ZNTIdentifiers.h"

#include <cstdint>

// The kind of canvas a descriptor asks for (the answer of get_CanvasType).
enum tovuZNTCanvasType : ULONG
{
    tovuZNTCanvasTypeRaster = 17, // draws into pixels, tile by tile
    tovuZNTCanvasTypeRecording = 18, // writes every call into a recorded stream
    tovuZNTCanvasTypeInformation = 20, // draws nothing; answers bounds, transformations and tests
    // Only for descriptors made outside the library: the output target decides.
    tovuZNTCanvasTypeOutput = 255,
};

// How finely a canvas flattens curves, as the largest error in device pixels; a value
// outside 0 and 1 acts as 2.
enum tovuZNTCurveQuality : std::int32_t
{
    tovuZNTCurveQualityLow = 0, // 0.5 pixels, and the canvas's other tolerances coarser too
    tovuZNTCurveQualityNormal = 1, // 0.25 pixels; the default
    tovuZNTCurveQualityHigh = 2, // 0.1 pixels
};

// How a recording keeps the objects it meets; read by the recording canvas.
enum tovuZNTFCachingType : std::int32_t
{
    // At most a fixed number of objects per type, the least recently used giving way:
    // memory stays bounded, but an object that returns after long is sent again.
    tovuZNTFCachingTypeLimited = 0,
    tovuZNTFCachingTypeDefault = tovuZNTFCachingTypeLimited,
    // Every object is kept (up to 65536 per type) for the recording's life, so that
    // replaying a finished recording loads no unchanged object twice.
    tovuZNTFCachingTypeUnlimited = 1,
};

// The immutable description from which the engine makes a canvas.
struct IZNTCanvasDescriptor : IUnknown
{
    // 17, 18 or 20; the status is ZNT_S_RASTER_CANVAS, ZNT_S_RECORDING_CANVAS or
    // ZNT_S_INFORMATION_CANVAS, also for a null pointer.
    virtual HRESULT get_CanvasType(ULONG* type) = 0;
    // Pixels per inch in x and y (120 unless set). The canvas reads it only to give a
    // stroke hit test in wire mode its width of 1/48 inch; an output handler is handed it.
    virtual HRESULT GetResolution(double* x, double* y) = 0;
    // The canvas size in device pixels (120 by 120 unless set).
    virtual HRESULT GetSize(double* width, double* height) = 0;
    // Not 0: a raster canvas draws thin lines as fine as their pen instead of one whole
    // pixel wide. 0 unless set.
    virtual HRESULT get_DeviceOption(ULONG* option) = 0;
    virtual HRESULT get_CurveQuality(tovuZNTCurveQuality* quality) = 0;
    // The quality of the canvas's colour transformations; None unless set.
    virtual HRESULT get_ColorTransformationQuality(tovuZNTColorTransformQuality* quality) = 0;
    // The colour model of the canvas: 1 RGB or 2 CMYK.
    virtual HRESULT get_ColorSpaceType(tovuZNTColorSpaceType* type) = 0;
    // Bytes per channel of the canvas's pixels: 1 or 2.
    virtual HRESULT get_ColorPrecision(tovuZNTColorPrecisionType* precision) = 0;
    // The rendering colour space (the input of the working transformation), or null.
    virtual HRESULT get_ColorSpace(IZNTColorSpace** space) = 0;
    // 1: a CMYK canvas paints a spot colour with its ink's CMYK equivalent, where the ink
    // has one. 0 unless set; other values act as 0.
    virtual HRESULT get_ExtendedOption(ULONG* option) = 0;
    // How glyphs are rendered: 0 and 1 monochrome, 2 grey, 3 and above grey lightly hinted
    // (3 is the default).
    virtual HRESULT get_RenderOption(ULONG* option) = 0;
    // VARIANT_FALSE forbids glyph hinting; VARIANT_TRUE (the default) leaves it to the font.
    virtual HRESULT get_OptionFlag(VARIANT_BOOL* flag) = 0;
    // Stored only (and carried through recordings); it has no effect on drawing.
    virtual HRESULT get_SecondOptionFlag(VARIANT_BOOL* flag) = 0;
    // The three colour triples: space (or null), intent, black-point compensation and
    // conversion rule. Every out-pointer is optional.
    virtual HRESULT GetWorkingColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* intent,
        VARIANT_BOOL* blackPointCompensation, tovuZNTColorConversionRule* rule)
        = 0;
    virtual HRESULT GetEmulatedDeviceColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* intent,
        VARIANT_BOOL* blackPointCompensation, tovuZNTColorConversionRule* rule)
        = 0;
    virtual HRESULT GetDeviceColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* intent,
        VARIANT_BOOL* blackPointCompensation, tovuZNTColorConversionRule* rule)
        = 0;
    // At least 1.0 (64 unless set). Stored only (and carried through recordings); it has
    // no effect on drawing.
    virtual HRESULT get_LimitValue(double* value) = 0;
    // Bytes of the canvas's scratch memory block (1 MiB unless set; 0 keeps none).
    virtual HRESULT get_SizeOption(LONG* size) = 0;
    // Whether a canvas of the other descriptor can reuse realisations made for this
    // one: same type, device option, model, precision, rendering space and working
    // triple. S_OK and VARIANT_TRUE, else S_FALSE and VARIANT_FALSE.
    virtual HRESULT IsCompatible(IZNTCanvasDescriptor* other, VARIANT_BOOL* compatible) = 0;

protected:
    ~IZNTCanvasDescriptor() = default;
};

// Offered only by descriptors that came from an output setup.
struct IZNTOutputCanvasDescriptor : IUnknown
{
    // The context given to SetOutput (may be null), with a reference; a raster output
    // canvas puts a handler it is given later in its place.
    virtual HRESULT get_OutputContext(IUnknown** context) = 0;
    // The output object that SetOutput made, with a reference.
    virtual HRESULT get_OutputTarget(IUnknown** target) = 0;

protected:
    ~IZNTOutputCanvasDescriptor() = default;
};

struct IZNTRasterCanvasDescriptor : IUnknown
{
    // Writes VARIANT_FALSE when given; always S_FALSE.
    virtual HRESULT get_Reserved(VARIANT_BOOL* value) = 0;
    // S_OK and VARIANT_TRUE when spot channels are on (CMYK only); the pointer is optional.
    virtual HRESULT get_UseSpotColors(VARIANT_BOOL* use) = 0;
    // The number of spot channels a CMYK canvas keeps beside its inks (0..27); 0 when spot
    // channels are off.
    virtual HRESULT get_SpotColorComponentCount(ULONG* count) = 0;
    // At least 1 (1 unless set). Stored only; it has no effect on drawing.
    virtual HRESULT get_FrameBufferOption(LONG* option) = 0;

protected:
    ~IZNTRasterCanvasDescriptor() = default;
};

struct IZNTFileCanvasDescriptor : IUnknown
{
    // The stream the recording goes to; null when the engine is to make one.
    virtual HRESULT get_Stream(IStream** stream) = 0;
    // How the recording keeps the objects it meets; Limited unless set.
    virtual HRESULT get_CachingType(tovuZNTFCachingType* type) = 0;

protected:
    ~IZNTFileCanvasDescriptor() = default;
};

// The mutable description a host fills; each field means what its descriptor getter
// says. Range violations change nothing. Setters without a stated failure take any
// value and answer S_OK.
struct IZNTCanvasDescriptorSetup : IUnknown
{
    // Both above 0 and finite, else ZNT_E_VALUE_OUT_OF_RANGE (also from 2^31 on).
    virtual HRESULT PutSize(double width, double height) = 0;
    // Pixels per inch; the same range as PutSize.
    virtual HRESULT PutResolution(double x, double y) = 0;
    virtual HRESULT put_DeviceOption(ULONG option) = 0;
    // Stored as given.
    virtual HRESULT put_CurveQuality(tovuZNTCurveQuality quality) = 0;
    virtual HRESULT put_ColorTransformationQuality(tovuZNTColorTransformQuality quality) = 0;
    // Stored as at least 1.0; a non-finite value is ZNT_E_VALUE_OUT_OF_RANGE.
    virtual HRESULT put_LimitValue(double value) = 0;
    // 1 or 2, else E_INVALIDARG.
    virtual HRESULT put_ColorPrecision(tovuZNTColorPrecisionType precision) = 0;
    // 1 or 2, else E_INVALIDARG; while a rendering space is set, S_OK and no change.
    virtual HRESULT put_ColorSpaceType(tovuZNTColorSpaceType type) = 0;
    // A space of type 1 or 2 (else E_INVALIDARG) that also sets the model; null
    // clears the space and keeps the model.
    virtual HRESULT putref_ColorSpace(IZNTColorSpace* space) = 0;
    virtual HRESULT put_ExtendedOption(ULONG option) = 0;
    virtual HRESULT put_RenderOption(ULONG option) = 0;
    virtual HRESULT put_OptionFlag(VARIANT_BOOL flag) = 0;
    // Stored only; it has no effect on drawing.
    virtual HRESULT put_SecondOptionFlag(VARIANT_BOOL flag) = 0;
    // The working, emulated-device and device triples. A given space must be of type 1 or
    // 2, else E_INVALIDARG; null leaves the space to CreateDescriptor (the working space
    // from the default policy, the device triple a copy of the working one). The
    // defaults are relative colorimetric, compensation on, by colour space.
    virtual HRESULT SetWorkingColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent,
        VARIANT_BOOL blackPointCompensation, tovuZNTColorConversionRule rule)
        = 0;
    virtual HRESULT SetEmulatedDeviceColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent,
        VARIANT_BOOL blackPointCompensation, tovuZNTColorConversionRule rule)
        = 0;
    virtual HRESULT SetDeviceColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent,
        VARIANT_BOOL blackPointCompensation, tovuZNTColorConversionRule rule)
        = 0;
    // 0 or more, else E_INVALIDARG.
    virtual HRESULT put_SizeOption(LONG size) = 0;
    // A new descriptor with one reference; the colour spaces are completed from the
    // default colour-management policy (E_FAIL when there is none). The rendering space
    // falls back to the working space, or to the model's default space; an RGB canvas
    // converting by colour space renders in the gamma 1.0 copy of a matrix profile.
    virtual HRESULT CreateDescriptor(IZNTCanvasDescriptor** descriptor) = 0;

protected:
    ~IZNTCanvasDescriptorSetup() = default;
};

struct IZNTRasterCanvasDescriptorSetup : IUnknown
{
    // S_OK, nothing else.
    virtual HRESULT Reserved() = 0;
    // Takes effect only with the CMYK model; off unless set.
    virtual HRESULT put_UseSpotColors(VARIANT_BOOL use) = 0;
    // At most 27, else E_INVALIDARG; kept only while spot colours are on.
    virtual HRESULT put_SpotColorComponentCount(ULONG count) = 0;
    // At least 1, else E_INVALIDARG. Stored only; it has no effect on drawing.
    virtual HRESULT put_FrameBufferOption(LONG option) = 0;

protected:
    ~IZNTRasterCanvasDescriptorSetup() = default;
};

struct IZNTFileCanvasDescriptorSetup : IUnknown
{
    // The stream a recording canvas writes to, held by reference; null lets the engine
    // make one.
    virtual HRESULT putref_Stream(IStream* stream) = 0;
    virtual HRESULT put_CachingType(tovuZNTFCachingType type) = 0;

protected:
    ~IZNTFileCanvasDescriptorSetup() = default;
};

// CreateDescriptor answers E_FAIL until SetOutput has made an output object; the
// descriptor is then a raster or recording descriptor, as the object takes.
struct IZNTOutputCanvasDescriptorSetup : IUnknown
{
    // Handed on to the output handler by CreateDescriptor; the library reads neither.
    virtual HRESULT put_OutputOption(ULONG option) = 0;
    virtual HRESULT put_OutputFlag(VARIANT_BOOL flag) = 0;
    // Creates the output object of outputClass (E_FAIL when it cannot be made), hands
    // it the settings when given and keeps the context. A null class is E_POINTER.
    virtual HRESULT SetOutput(IUnknown* context, const CLSID* outputClass, IUnknown* settings) = 0;
    // Spot channels for a CMYK raster output; for a recording output, handed to the
    // output object at SetOutput (the settings' own switch when this one is off).
    virtual HRESULT put_UseSpotColors(VARIANT_BOOL use) = 0;

protected:
    ~IZNTOutputCanvasDescriptorSetup() = default;
};

// ---- Outside output components ---------------------------------------------------
// Implemented by output modules outside the library; the output setup and the canvas
// call only the slots named here, in the order the setup describes. The unnamed slots
// belong to the module.

// The object that receives a canvas's output.
struct IZNTOutputObject : IUnknown
{
    virtual HRESULT ModuleSlot3() = 0;
    virtual HRESULT ModuleSlot4() = 0;
    // Receives the output handler, and again once a canvas's virtual size changed its size.
    virtual HRESULT putref_OutputHandler(IUnknown* handler) = 0;
    // Receives the settings given to SetOutput; the result is ignored.
    virtual HRESULT putref_Settings(IUnknown* settings) = 0;

protected:
    ~IZNTOutputObject() = default;
};

// Answered by output objects that take raster output; only its presence is asked.
struct IZNTOutputTargetKind : IUnknown
{
protected:
    ~IZNTOutputTargetKind() = default;
};

// Answered by output objects that take a recording.
struct IZNTOutputRecordingTarget : IUnknown
{
    virtual HRESULT ModuleSlot3() = 0;
    virtual HRESULT ModuleSlot4() = 0;
    virtual HRESULT ModuleSlot5() = 0;
    virtual HRESULT ModuleSlot6() = 0;
    virtual HRESULT ModuleSlot7() = 0;
    virtual HRESULT ModuleSlot8() = 0;
    virtual HRESULT ModuleSlot9() = 0;
    virtual HRESULT ModuleSlot10() = 0;
    virtual HRESULT ModuleSlot11() = 0;
    // Whether the recording keeps spot colours; the result is ignored.
    virtual HRESULT put_UseSpotColors(VARIANT_BOOL use) = 0;

protected:
    ~IZNTOutputRecordingTarget() = default;
};

// Carries the page description from the descriptor to the output object. Its setters
// are called once, by CreateDescriptor, and their results are ignored.
struct IZNTOutputHandler : IUnknown
{
    virtual HRESULT ModuleSlot3() = 0;
    virtual HRESULT ModuleSlot4() = 0;
    virtual HRESULT ModuleSlot5() = 0;
    // Pixels per inch, as the setup holds them.
    virtual HRESULT PutResolution(double x, double y) = 0;
    virtual HRESULT ModuleSlot7() = 0;
    // The page in device pixels.
    virtual HRESULT PutSize(double width, double height) = 0;
    virtual HRESULT ModuleSlot9() = 0;
    // The descriptor's working space (may be null) and intent.
    virtual HRESULT PutColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent) = 0;

protected:
    ~IZNTOutputHandler() = default;
};

// Asked of the handler by CreateDescriptor; results are ignored.
struct IZNTOutputHandlerOptions : IUnknown
{
    virtual HRESULT ModuleSlot3() = 0;
    virtual HRESULT ModuleSlot4() = 0;
    virtual HRESULT ModuleSlot5() = 0;
    virtual HRESULT ModuleSlot6() = 0;
    virtual HRESULT ModuleSlot7() = 0;
    virtual HRESULT ModuleSlot8() = 0;
    virtual HRESULT ModuleSlot9() = 0;
    virtual HRESULT ModuleSlot10() = 0;
    virtual HRESULT ModuleSlot11() = 0;
    // The setup's output option.
    virtual HRESULT put_OutputOption(ULONG option) = 0;
    virtual HRESULT ModuleSlot13() = 0;
    // The working space's model (the setup's model without one) and the precision.
    virtual HRESULT PutColorFormat(tovuZNTColorSpaceType model, tovuZNTColorPrecisionType precision) = 0;
    virtual HRESULT ModuleSlot15() = 0;
    virtual HRESULT ModuleSlot16() = 0;
    // VARIANT_TRUE when the setup's output flag was VARIANT_FALSE.
    virtual HRESULT put_InvertedOutputFlag(VARIANT_BOOL flag) = 0;

protected:
    ~IZNTOutputHandlerOptions() = default;
};

// Answered by the library's own output handler (the one CreateDescriptor makes when no
// output module registers a handler class): the values CreateDescriptor handed it, so
// that an output object given the handler can read them back. A virtual size changes
// the size. Every pointer is required (E_POINTER); a handler of an output module need
// not answer this interface.
struct IZNTOutputHandlerValues : IUnknown
{
    virtual HRESULT GetResolution(double* x, double* y) = 0;
    virtual HRESULT GetSize(double* width, double* height) = 0;
    // The space with a reference; null when the descriptor had none.
    virtual HRESULT GetColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* intent) = 0;
    virtual HRESULT get_OutputOption(ULONG* option) = 0;
    virtual HRESULT GetColorFormat(tovuZNTColorSpaceType* model, tovuZNTColorPrecisionType* precision) = 0;
    virtual HRESULT get_InvertedOutputFlag(VARIANT_BOOL* flag) = 0;

protected:
    ~IZNTOutputHandlerValues() = default;
};

// Offered by the settings handed to IZNTOutputCanvasDescriptorSetup::SetOutput.
struct IZNTOutputSettingsOption : IUnknown
{
    virtual HRESULT ModuleSlot3() = 0;
    // Asked only while the setup's own spot switch is off; the result is ignored.
    virtual HRESULT get_UseSpotColors(VARIANT_BOOL* use) = 0;

protected:
    ~IZNTOutputSettingsOption() = default;
};
