// The process colours: one value in one model, the colour space that gives it
// meaning, and the device colour last realised for an output.
//
// The seven classes are one template over their channel structure; what differs is
// in their traits and in the typed interface each adds.
#pragma once

#include "ColorCommon.h"
#include "ColorManagement.h"
#include "ColorObjects.h"
#include "ObjectStreams.h"

#include <KwCore/ComObject.h>

#include <cstring>
#include <mutex>

namespace ZntColor {

// What a realisation depends on: the output space and model, its precision and the
// conversion parameters. Canvases supply it through their descriptors.
struct DeviceTarget
{
    Kw::ComPtr<IZNTColorSpace> space; // may be null
    tovuZNTColorSpaceType model = tovuZNTColorSpaceTypeRGB;
    tovuZNTColorPrecisionType precision = tovuZNTColorPrecisionType8bit;
    tovuZNTColorRenderingIntent intent = tovuZNTColorRenderingIntentRelativeColorimetric;
    bool blackPointCompensation = false;
    tovuZNTColorTransformQuality quality = tovuZNTColorTransformQualityNone;
    tovuZNTColorConversionRule rule = tovuZNTColorConversionRuleByColorModel;
};

// Reads the target of a canvas; E_NOTIMPL until canvases are built.
HRESULT QueryDeviceTarget(IZNTCanvas2* canvas, DeviceTarget& target) noexcept;

// IPersistStream and IZNTFileItem share the signatures of Load and Save but not their
// layouts, so each reaches the class under its own name.
struct PersistStreamForwarder : IPersistStream
{
    HRESULT Load(IStream* stream) final { return PersistLoad(stream); }
    HRESULT Save(IStream* stream, BOOL clearDirty) final { return PersistSave(stream, clearDirty); }
    virtual HRESULT PersistLoad(IStream* stream) = 0;
    virtual HRESULT PersistSave(IStream* stream, BOOL clearDirty) = 0;

protected:
    ~PersistStreamForwarder() = default;
};

struct FileItemForwarder : IZNTFileItem
{
    HRESULT Load(IStream* stream) final { return ItemLoad(stream); }
    HRESULT Save(IStream* stream, BOOL clearDirty) final { return ItemSave(stream, clearDirty); }
    virtual HRESULT ItemLoad(IStream* stream) = 0;
    virtual HRESULT ItemSave(IStream* stream, BOOL clearDirty) = 0;

protected:
    ~FileItemForwarder() = default;
};

} // namespace ZntColor

// Each forwarder answers for the interface it forwards.
template <> struct InterfaceId<ZntColor::PersistStreamForwarder>
{
    static constexpr IID value = InterfaceId<IPersistStream>::value;
};
template <> struct InterfaceId<ZntColor::FileItemForwarder>
{
    static constexpr IID value = InterfaceId<IZNTFileItem>::value;
};

namespace ZntColor {

// The realised-colour cache: bytes and what they were made for.
struct RealisedColor
{
    std::uint8_t bytes[12] = {};
    DeviceTarget target;
    std::uint8_t channelCount = 0; // 0: empty
};

} // namespace ZntColor
