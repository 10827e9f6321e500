// The process colours: one value in one model, the colour space that gives it
// meaning, and the device colour last realised for an output.
//
// The seven classes are one template over their channel structure; what differs is
// in their traits and in the typed interface each adds.
#pragma once

#include "ColorCommon.h"
#include "ColorManagement.h"
#include "ColorObjects.h"
#include "DeviceTarget.h"
#include "ObjectStreams.h"

#include <KwCore/ComObject.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTAPILib/PersistForwarders.h>
#include <ZNTAPILib/Persistence.h>

#include <cstring>
#include <mutex>

namespace ZntColor {

// IPersistStream and IZNTFileItem share the signatures of Load and Save but not their
// layouts, so each reaches the class under its own name. Cloning goes through the
// persisted form; equality is the class's own.
class ColorPersistence : public ZNTClone
{
public:
    HRESULT Load(IStream* stream) final { return PersistLoad(stream); }
    HRESULT Save(IStream* stream, BOOL clearDirty) final { return PersistSave(stream, clearDirty); }
    HRESULT IsEqual(IClone* other, VARIANT_BOOL* equal) final { return IsEqualTo(other, equal); }

    virtual HRESULT PersistLoad(IStream* stream) = 0;
    virtual HRESULT PersistSave(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT IsEqualTo(IUnknown* other, VARIANT_BOOL* equal) = 0;

protected:
    ~ColorPersistence() = default;
    // Colours are made here, not through the component runtime.
    HRESULT NewEmptyInstance(IClone** instance) override
    {
        CLSID classId{};
        RETURN_IF_FAILED(GetClassID(&classId));
        return CreateColorByClassId(classId, IID_IClone, reinterpret_cast<void**>(instance));
    }
};

// The realised-colour cache: bytes and what they were made for.
struct RealisedColor
{
    std::uint8_t bytes[12] = {};
    DeviceTarget target;
    std::uint8_t channelCount = 0; // 0: empty
};

} // namespace ZntColor
