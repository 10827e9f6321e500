/*
 * Copies and destroys the saved parameter records. Constructors can't return a status, so cloning
 * failures are kept in creationResult, which must be read after a record is copied. A record owns
 * its stroke and fill clones, and the bracket's record also owns the parameter stack it set aside.
 */
#include "canvas/GraphicState.h"

#include <new>

namespace ZNT {

ZNTGraphicStateBase::ZNTGraphicStateBase(const ZNTGraphicStateBase& other) noexcept
    : mask(other.mask)
    , world(other.world)
    , page(other.page)
    , pattern(other.pattern)
    , text(other.text)
    , blendingMode(other.blendingMode)
    , renderingIntent(other.renderingIntent)
    , blackPointCompensation(other.blackPointCompensation)
    , bottomUpPage(other.bottomUpPage)
    , identifier(other.identifier)
    , creationResult(other.creationResult)
{
    // creationResult was copied from the other record, so a record that had already failed is not
    // cloned further, and a failed stroke clone skips the fill.
    if (other.m_pStroke && SUCCEEDED(creationResult))
        creationResult = other.m_pStroke->CloneInternal(&m_pStroke);
    if (other.m_pFill && SUCCEEDED(creationResult))
        creationResult = other.m_pFill->CloneInternal(&m_pFill);
}

ZNTGraphicStateBase::~ZNTGraphicStateBase()
{
    if (m_pStroke)
        m_pStroke->ReleaseFromData();
    if (m_pFill)
        m_pFill->ReleaseFromData();
}

// The pointers in values are read only for groups that are set, and must not be null for those. A
// failed clone returns before any transformation or mode is saved, though mask already names all
// the groups.
HRESULT ZNTGraphicStateBase::Initialize(
    int id, std::uint32_t groups, const ZNTStroke* stroke, const ZNTFill* fill, const Values& values) noexcept
{
    identifier = id;
    mask = groups;
    creationResult = S_OK;
    if ((groups & tovuZNTGraphicStateStroke) && stroke) {
        creationResult = stroke->CloneInternal(&m_pStroke);
        if (FAILED(creationResult))
            return creationResult;
    }
    if ((groups & tovuZNTGraphicStateFill) && fill) {
        creationResult = fill->CloneInternal(&m_pFill);
        if (FAILED(creationResult))
            return creationResult;
    }
    if (groups & tovuZNTGraphicStatePatternTransform)
        pattern = *values.pattern;
    if (groups & tovuZNTGraphicStateTextTransform)
        text = *values.text;
    if (groups & tovuZNTGraphicStatePageTransform)
        page = *values.page;
    if (groups & tovuZNTGraphicStateWorldTransform)
        world = *values.world;
    if (groups & tovuZNTGraphicStateBottomUpPage)
        bottomUpPage = values.bottomUpPage;
    if (groups & tovuZNTGraphicStateBlendingMode)
        blendingMode = values.blendingMode;
    if (groups & tovuZNTGraphicStateRenderingIntent)
        renderingIntent = values.renderingIntent;
    if (groups & tovuZNTGraphicStateBlackPointCompensation)
        blackPointCompensation = values.blackPointCompensation;
    return S_OK;
}

ZNTGraphicState::ZNTGraphicState(const ZNTGraphicState& other) noexcept
    : ZNTGraphicStateBase(other)
{
    // Without a saved stack the pointer stays null. Otherwise the entries are copied into a new
    // stack, since both records delete their own.
    if (!other.savedParameters)
        return;
    savedParameters = new (std::nothrow) ParameterStack;
    if (!savedParameters || !savedParameters->Append(other.savedParameters->begin(), other.savedParameters->Size()))
        creationResult = E_OUTOFMEMORY;
}

ZNTGraphicState::~ZNTGraphicState()
{
    DestroyParameterStack(savedParameters);
}

void DestroyParameterStack(ParameterStack* stack) noexcept
{
    // Deleting null does nothing, so a record without a stack needs no test.
    delete stack;
}

} // namespace ZNT
