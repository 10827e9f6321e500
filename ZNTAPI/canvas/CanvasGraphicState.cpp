// The graphic-state bracket and the parameter stack: both save groups of drawing
// parameters in a ZNTGraphicStateBase and put them back.
#include "canvas/Canvas.h"

#include <new>

namespace ZNT {

namespace {

// The transformations are passed as addresses inside d, so the result must be used while d is
// alive and unchanged. The blending mode comes separately because callers take it from
// get_BlendingMode and not straight from the record.
ZNTGraphicStateBase::Values ValuesOf(const ZNTCanvasDataBase& d, tovuZNTBlendingMode blendingMode) noexcept
{
    return {&d.pattern, &d.text, &d.page, &d.world, blendingMode, d.bottomUpPage, d.renderingIntent,
        d.blackPointCompensation};
}

} // namespace

// Saves the groups named in mask as one record on the current level's parameter stack, for
// GSParamsPop to put back. A mask of 0 is refused, as it would push a record that restores
// nothing.
HRESULT ZNTCanvas::GSParamsPush(LONG mask)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    if (mask == 0)
        return ZNT_E_MALFORMED_ARGUMENT;
    const auto groups = static_cast<std::uint32_t>(mask);
    // A stroke or fill that is to be saved must exist first; one not yet used is saved with its
    // default colour.
    if (groups & tovuZNTGraphicStateStroke)
        RETURN_IF_FAILED(InitializeStroke());
    if (groups & tovuZNTGraphicStateFill)
        RETURN_IF_FAILED(InitializeFill());
    ZNTCanvasDataBase& d = *m_pCurrentData;
    if (!d.parameterStack) {
        d.parameterStack = new (std::nothrow) ParameterStack;
        if (!d.parameterStack)
            return E_OUTOFMEMORY;
    }
    ParameterStack& stack = *d.parameterStack;
    if (!stack.Reserve(stack.Size() + 1) || !stack.PushBack(ZNTGraphicStateBase{}))
        return E_OUTOFMEMORY;
    // Starts from the stored mode, which remains if the getter fails without writing.
    tovuZNTBlendingMode blendingMode = d.blendingMode;
    if (groups & tovuZNTGraphicStateBlendingMode)
        get_BlendingMode(&blendingMode);
    // The record is initialised in its place on the stack and is told its depth, counted from 1
    // for the first push.
    const HRESULT hr
        = stack.Back().Initialize(static_cast<int>(stack.Size()), groups, d.stroke, d.fill, ValuesOf(d, blendingMode));
    if (FAILED(hr)) {
        // Without this, the next GSParamsPop would restore a half-filled record.
        stack.PopBack();
        return hr;
    }
    return S_OK;
}

// Restores the newest record of the current level. An empty or never created stack gives S_FALSE,
// so a surplus pop changes nothing.
HRESULT ZNTCanvas::GSParamsPop()
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    ParameterStack* stack = m_pCurrentData->parameterStack;
    if (!stack || stack->IsEmpty())
        return S_FALSE;
    // A failed restore is not reported; the record goes all the same.
    InitFromGraphicStateBase(&stack->Back());
    stack->PopBack();
    return S_OK;
}

// Puts back only the groups in the record's mask. Stroke and fill come first because only they can
// fail; on such a failure none of the plain values below has been touched.
HRESULT ZNTCanvas::InitFromGraphicStateBase(ZNTGraphicStateBase* record) noexcept
{
    ZNTCanvasDataBase& d = *m_pCurrentData;
    const std::uint32_t groups = record->mask;
    if ((groups & tovuZNTGraphicStateStroke) && record->m_pStroke) {
        RETURN_IF_FAILED(InitializeStroke());
        // Copies into the existing stroke instead of replacing it, so references handed out by
        // get_Stroke stay connected to the canvas.
        RETURN_IF_FAILED(record->m_pStroke->CopyTo(*d.stroke));
    }
    if ((groups & tovuZNTGraphicStateFill) && record->m_pFill) {
        RETURN_IF_FAILED(InitializeFill());
        RETURN_IF_FAILED(record->m_pFill->CopyTo(*d.fill));
    }
    if (groups & tovuZNTGraphicStateWorldTransform)
        d.world = record->world;
    if (groups & tovuZNTGraphicStatePageTransform)
        d.page = record->page;
    if (groups & tovuZNTGraphicStatePatternTransform)
        d.pattern = record->pattern;
    if (groups & tovuZNTGraphicStateTextTransform)
        d.text = record->text;
    if (groups & tovuZNTGraphicStateBlendingMode)
        d.blendingMode = record->blendingMode;
    if (groups & tovuZNTGraphicStateBottomUpPage)
        d.bottomUpPage = record->bottomUpPage;
    if (groups & tovuZNTGraphicStateRenderingIntent)
        d.renderingIntent = record->renderingIntent;
    if (groups & tovuZNTGraphicStateBlackPointCompensation)
        d.blackPointCompensation = record->blackPointCompensation;
    // The group bits go straight into the modified mask, so these five must have the same values
    // as the matching kModified bits. They are added to what is already pending, and the
    // transformations just restored are realised again.
    d.transformModified |= groups
        & (tovuZNTGraphicStateWorldTransform | tovuZNTGraphicStatePageTransform | tovuZNTGraphicStatePatternTransform
            | tovuZNTGraphicStateTextTransform | tovuZNTGraphicStateBottomUpPage);
    return S_OK;
}

HRESULT ZNTCanvas::InitFromGraphicState(ZNTGraphicState* record) noexcept
{
    RETURN_IF_FAILED(InitFromGraphicStateBase(record));
    // The stack built up inside the bracket is destroyed and the saved one takes its place.
    // Clearing the record's pointer leaves the canvas data as the one owner. If nothing was saved
    // the pointer becomes null, and the next GSParamsPush makes a new stack.
    DestroyParameterStack(m_pCurrentData->parameterStack);
    m_pCurrentData->parameterStack = record->savedParameters;
    record->savedParameters = nullptr;
    return S_OK;
}

HRESULT ZNTCanvas::BracketOpenGraphicState(LONG* id)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(id);
    *id = -1;
    LONG pushed = -1;
    if (!PushBracketRecord(tovuZNTBracketGraphicState, &pushed))
        return E_OUTOFMEMORY;
    ZNTCanvasDataBase& d = *m_pCurrentData;
    GraphicStateStack& states = d.graphicStates;
    if (states.Size() >= 0x7FFFFFFF || !states.Reserve(states.Size() + 1) || !states.PushBack(ZNTGraphicState{})) {
        PopBracketRecord();
        return E_OUTOFMEMORY;
    }
    // Undoes both pushes together, so the graphic states and the bracket records keep matching;
    // the id goes back to -1.
    auto fail = [&](HRESULT hr) {
        states.PopBack();
        PopBracketRecord();
        *id = -1;
        return hr;
    };
    *id = pushed;
    // The record below saves all groups, so both tools have to exist by then.
    HRESULT hr = InitializeStroke();
    if (SUCCEEDED(hr))
        hr = InitializeFill();
    if (FAILED(hr))
        return fail(hr);
    tovuZNTBlendingMode blendingMode = d.blendingMode;
    get_BlendingMode(&blendingMode);
    ZNTGraphicState& state = states.Back();
    hr = state.Initialize(0, tovuZNTGraphicStateAll, d.stroke, d.fill, ValuesOf(d, blendingMode));
    if (SUCCEEDED(hr) && d.parameterStack && !d.parameterStack->IsEmpty()) {
        // The bracket starts with an empty parameter stack; the one in force comes back
        // when it closes.
        state.savedParameters = new (std::nothrow) ParameterStack;
        if (!state.savedParameters
            || !state.savedParameters->Append(d.parameterStack->begin(), d.parameterStack->Size()))
            hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        return fail(hr);
    BracketRecord(pushed).inactive = 0;
    hr = BracketOpenClippingStateImpl(tovuZNTClippingStateKeep, nullptr, true);
    if (FAILED(hr))
        return fail(hr);
    // Emptied only after the last step that can fail. A failed open thus leaves the caller's
    // parameter stack as it was.
    if (d.parameterStack)
        d.parameterStack->Clear();
    m_OpenKinds |= tovuZNTBracketGraphicState;
    return S_OK;
}

// Works on the states of the current level only, so it fails when that level has none open. The
// record is removed even if restoring failed, which keeps the nesting in step, and the error is
// still returned.
HRESULT ZNTCanvas::GraphicStateRestoreImpl() noexcept
{
    GraphicStateStack& states = m_pCurrentData->graphicStates;
    if (states.IsEmpty())
        return E_FAIL;
    const HRESULT hr = InitFromGraphicState(&states.Back());
    states.PopBack();
    return hr;
}

} // namespace ZNT
