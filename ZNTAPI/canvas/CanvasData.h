// The drawing state of one drawing level of a canvas.
//
// A canvas keeps a stack of these records: the bottom one is made with the canvas,
// every isolated group pushes one that starts as a copy of the plain part of its
// parent, and the top one is current. The raster canvas extends the record; the
// information and recording canvases use it as it is.
#pragma once

#include "canvas/CanvasTextObjects.h"
#include "canvas/Fill.h"
#include "canvas/GraphicState.h"
#include "canvas/LayerEffectList.h"
#include "canvas/Stroke.h"

#include <Kestrum/FastArray.h>
#include <Kestrum/Geometry.h>
#include <KwCore/ComPtr.h>
#include <KwCore/Locks.h>
#include <ZNTAPILib/RefObject.h>
#include <ZNTCanvas.h>

#include <cstdint>

class ZNTTextProcessor;

namespace ZNT {

class ZNTCanvas;

// Bits of the transform-modified mask: which transformations changed since they
// were last realised.
enum TransformModified : std::uint32_t
{
    kModifiedWorld = 32,
    kModifiedPage = 64,
    kModifiedPattern = 128,
    kModifiedText = 256,
    kModifiedBottomUp = 512,
    kModifiedDevice = 0x80000000u,
    kModifiedAll = 0xFFFFFFFFu,
};

// The plain part of a record, copied as it is into a group's record.
struct ZNTCanvasPOD
{
    Kestrum::Transformation2D device; // device units to the pixels of the current tile
    Kestrum::Transformation2D page; // page units to device units
    Kestrum::Transformation2D world; // world units to page units
    Kestrum::Transformation2D pattern; // applied to brushes and patterns
    Kestrum::Transformation2D text; // text units to page units
    Kestrum::DRect scissor; // device units: the clip asked for
    Kestrum::DRect effectiveScissor; // device units: what can be drawn; empty when nothing
    Kestrum::DRect canvasExtent; // device units: the current tile, or the parent's scissor
    Kestrum::DRect activeRect; // device units
    std::uint32_t transformModified = kModifiedAll;
    tovuZNTColorRenderingIntent renderingIntent = tovuZNTColorRenderingIntentRelativeColorimetric;
    bool scissorNeedsUpdate = true;
    bool bottomUpPage = false;
    bool blackPointCompensation = true;
};

class ZNTCanvasDataBase : public ZNTCanvasPOD
{
public:
    ZNTCanvasDataBase() noexcept = default;
    ZNTCanvasDataBase(const ZNTCanvasDataBase&) = delete;
    ZNTCanvasDataBase& operator=(const ZNTCanvasDataBase&) = delete;
    virtual ~ZNTCanvasDataBase();

    // Copies the plain part of source; the stroke, fill, text processor and parameter
    // stack start empty. Meant for a freshly made record.
    virtual HRESULT Initialize(ZNTCanvasDataBase* source) noexcept;

    GraphicStateStack graphicStates;
    Kestrum::FastArray<ZNTTextProcessor*, 10> textObjects; // null entries allowed
    ParameterStack* parameterStack = nullptr; // made by the first GSParamsPush
    ZNTStroke* stroke = nullptr; // the data's own reference; made on first use
    ZNTFill* fill = nullptr;
    ZNTTextProcessor* textProcessor = nullptr; // owned
    std::uint32_t extraMemoryCookie = 0;
    tovuZNTBlendingMode blendingMode = tovuZNTBlendingModeNormal;
    tovuZNTGroupBlendingMode groupBlendingMode = tovuZNTGroupBlendingModeNormal;
    double groupOpacity = 1.0;
    Kw::ComPtr<IZNTTextureBrush> materialBrush;
    tovuZNTMaterialMode materialMode = tovuZNTMaterialModeDefault;
    // The layer effects of the isolated group this record was made for, copied from
    // the canvas's list when the group opened; each group keeps its own.
    Kestrum::FastArray<LayerEffectRecord, 2> groupEffects;
};

// Lets holders outside the canvas learn whether it still exists.
class ZNTCanvasLifeTracker final : public RefObject
{
public:
    explicit ZNTCanvasLifeTracker(ZNTCanvas* canvas) noexcept
        : m_pCanvas(canvas)
    { }

    // The canvas with a reference added, or null once it is gone or going.
    Kw::ComPtr<IZNTCanvas2> GetCanvas() noexcept;
    // Whether the canvas still exists; for holders that only need to know.
    bool IsCanvasAlive() noexcept;
    void Invalidate() noexcept;
    // Calls work with the canvas under the tracker's lock, without taking a reference (so a
    // canvas whose last reference went is never revived, and none is released here); false
    // once the canvas is gone. work must not reach the tracker again.
    template <typename Work> bool VisitCanvas(Work&& work) noexcept
    {
        const std::lock_guard lock(m_Mutex);
        if (!m_pCanvas)
            return false;
        work(*m_pCanvas);
        return true;
    }

private:
    Thread::mutex m_Mutex;
    ZNTCanvas* m_pCanvas;
};

} // namespace ZNT
