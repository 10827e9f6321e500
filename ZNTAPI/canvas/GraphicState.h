// Saved groups of drawing parameters: the records of the graphic-state bracket and of
// the parameter stack (GSParamsPush / GSParamsPop).
#pragma once

#include "canvas/Fill.h"
#include "canvas/Stroke.h"

#include <Kestrum/FastArray.h>
#include <Kestrum/Geometry.h>

#include <cstdint>
#include <memory>

namespace ZNT {

// The saved values of the groups in mask (tovuZNTGraphicStateParams bits). The stroke
// and fill are clones owned by the record.
class ZNTGraphicStateBase
{
public:
    ZNTGraphicStateBase() noexcept = default;
    // Copies every field and clones the stroke and fill; a failed clone is kept in
    // creationResult.
    ZNTGraphicStateBase(const ZNTGraphicStateBase& other) noexcept;
    ZNTGraphicStateBase& operator=(const ZNTGraphicStateBase&) = delete;
    virtual ~ZNTGraphicStateBase();

    struct Values
    {
        const Kestrum::Transformation2D* pattern;
        const Kestrum::Transformation2D* text;
        const Kestrum::Transformation2D* page;
        const Kestrum::Transformation2D* world;
        tovuZNTBlendingMode blendingMode;
        bool bottomUpPage;
        tovuZNTColorRenderingIntent renderingIntent;
        bool blackPointCompensation;
    };

    // Saves the groups of mask from stroke, fill and values into an empty record;
    // the status of cloning is also kept in creationResult.
    HRESULT Initialize(int identifier, std::uint32_t groups, const ZNTStroke* stroke, const ZNTFill* fill,
        const Values& values) noexcept;

    std::uint32_t mask = 0;
    Kestrum::Transformation2D world;
    Kestrum::Transformation2D page;
    Kestrum::Transformation2D pattern;
    Kestrum::Transformation2D text;
    tovuZNTBlendingMode blendingMode = tovuZNTBlendingModeNormal;
    tovuZNTColorRenderingIntent renderingIntent = tovuZNTColorRenderingIntentRelativeColorimetric;
    bool blackPointCompensation = true;
    bool bottomUpPage = false;
    ZNTStroke* m_pStroke = nullptr;
    ZNTFill* m_pFill = nullptr;
    std::int32_t identifier = -1;
    HRESULT creationResult = S_OK;
};

using ParameterStack = Kestrum::FastArray<ZNTGraphicStateBase, 10>;

// A graphic-state bracket's record: all groups, plus the parameter stack that was in
// force when the bracket opened (the bracket starts with an empty one).
class ZNTGraphicState : public ZNTGraphicStateBase
{
public:
    ZNTGraphicState() noexcept = default;
    ZNTGraphicState(const ZNTGraphicState& other) noexcept;
    ~ZNTGraphicState() override;

    ParameterStack* savedParameters = nullptr; // owned
};

using GraphicStateStack = Kestrum::FastArray<ZNTGraphicState, 10>;

// Destroys a parameter stack made with new.
void DestroyParameterStack(ParameterStack* stack) noexcept;

} // namespace ZNT
