// The canvas's text objects: one current text object per canvas data record, made
// from formatted text at a point, in a rectangle, inside an area or along a curve,
// drawn or enumerated any number of times, saved and restored on a stack.
//
// A text object is drawn run by run: the renderer ends each run with the run
// terminator, which hands the run to its text drawer with the engine's lock let go,
// and the drawer calls back into the canvas to fill or enumerate the pending glyphs.
// While a run is pending the object must stay as it is: creating another in its
// place, drawing it again, popping or destroying it is refused.
#include "text/FormattedTextLayout.h"
#include "text/SimpleTextDraw.h"
#include "text/TextProcessor.h"

#include "canvas/Canvas.h"

#include <KwCore/Status.h>
#include <ZNTAPILib/Quality.h>

#include <new>

namespace ZNT {

// The run terminator of the renderer, and what it needs of one draw call.
struct GlyphPreprocessor
{
    // Both pointers are borrowed: the structure lives on the stack of the method that calls the
    // processor's Draw and is used only until that call returns.
    ZNTCanvas* canvas;
    ZNTTextProcessor* processor;
    // Makes the built-in drawer fill each run, even one whose text names a drawer of its own.
    bool simpleDrawer;

    static HRESULT RunTerminator(const ZNTTextFormatter* formatter, void* context, int, std::size_t& glyphCount);
};

// Entered with the engine's lock held by the method that started the draw, and left with it held
// again. A run goes either to the path enumerator, with the lock kept, or to a text drawer, with
// the lock released.
HRESULT GlyphPreprocessor::RunTerminator(const ZNTTextFormatter*, void* context, int, std::size_t& glyphCount)
{
    auto& self = *static_cast<GlyphPreprocessor*>(context);
    ZNTCanvas& canvas = *self.canvas;
    ZNTTextProcessor& processor = *self.processor;
    // The count is reported to the renderer even when it is 0; such a run has nothing to draw and
    // nothing to clear.
    glyphCount = processor.GetLineInfoSize();
    if (glyphCount == 0)
        return S_OK;

    HRESULT hr = S_OK;
    if (ZNTTextPathEnum* enumerator = processor.GetTextPathEnum()) {
        hr = canvas.DrawLineInfoGlyphs(
            tovuZNTPaintOpFill, enumerator, processor.GetTextPathEnumOptions(), processor.GetTextLinkPath());
    } else {
        IZNTTextDraw* drawer = self.simpleDrawer ? nullptr : processor.GetFormatter().GetCurrentDrawer();
        if (!drawer)
            drawer = ZNTSimpleTextDraw::GetSimpleTextDraw();
        // The drawer may call any canvas operation, from any thread it waits for.
        IZNTEngine* engine = canvas.GetZNTEnginePtr();
        // No return may be placed between here and the matching Lock: the caller's EngineLock
        // expects to hold the lock when it ends. That is why the results below are gathered in hr.
        engine->Unlock();
        LONG bracket = 0;
        // The bracket is closed below only when it was opened, and then also when the drawer
        // failed.
        hr = canvas.BracketDummy(&bracket);
        if (SUCCEEDED(hr)) {
            IZNTCanvas* target = static_cast<IZNTCanvas2*>(&canvas);
            hr = drawer->PrepareDraw(target);
            if (SUCCEEDED(hr))
                hr = drawer->Draw(target);
            canvas.BracketClose(bracket);
        }
        engine->Lock();
    }
    // A cancelled run ends the draw, whatever the drawer answered.
    if (processor.TakeRunCanceled())
        hr = ZNT_E_CANCELED;
    // Ends the pending state that IsRunPending tests. Without it the text object would go on
    // refusing to be redrawn, replaced, popped or destroyed. It comes after the drawer, whose
    // callbacks need the glyphs.
    processor.ClearLineInfo();
    return hr;
}

namespace {

bool IsRunPending(const ZNTTextProcessor* processor) noexcept
{
    // All three must hold: an inactive processor does not count as pending, even with glyphs left
    // in it.
    return processor && processor->IsActive() && !processor->IsEmptyLineInfo();
}

// The processor of a canvas data record, made when it has none; null when out of memory.
ZNTTextProcessor* EnsureProcessor(ZNTTextProcessor*& processor, IZNTEngine* engine) noexcept
{
    // The parameter is a reference to the record's own pointer, so a new processor is stored there
    // and reused by later text objects.
    if (!processor)
        processor = new (std::nothrow) ZNTTextProcessor(engine);
    return processor;
}

} // namespace

bool ZNTCanvas::IsTextObjectExist() const noexcept
{
    const ZNTTextProcessor* processor = m_pCurrentData->textProcessor;
    // The pointer alone does not tell: a processor is kept for reuse after its object was
    // destroyed or its set-up failed.
    return processor && processor->IsActive();
}

HRESULT ZNTCanvas::InitializeTextRenderer(TextObjectType type, IZNTFormattedText* text, IZNTPath* path,
    IZNTMultiPath* area, const Kestrum::Transformation2D* transform, double width, double height, bool renderOption,
    bool wrap, bool smooth, double baselineOffset) noexcept
{
    // The snapshot lives on this stack for the length of the set-up. A null text is passed on as a
    // null snapshot and gives an empty text object.
    FormattedTextSnapshot snapshot;
    RETURN_IF_FAILED(TakeSnapshot(text, snapshot));
    return InitializeTextRenderer(type, text ? &snapshot : nullptr, path, area, transform, width, height, renderOption,
        wrap, smooth, baselineOffset, text);
}

HRESULT ZNTCanvas::InitializeTextRenderer(TextObjectType type, FormattedTextSnapshot* snapshot, IZNTPath* path,
    IZNTMultiPath* area, const Kestrum::Transformation2D* transform, double width, double height, bool renderOption,
    bool wrap, bool smooth, double baselineOffset, IZNTFormattedText* source) noexcept
{
    RealizeTransform();
    // Succeeds without making an object and leaves an earlier one as it was.
    // TextObjectDrawOffsetInt makes the same test before it asks for an object, so a create and
    // draw pair passes quietly.
    if (!CanDrawText())
        return S_OK;
    const EngineLock lock(*m_ipEngine);
    ZNTTextProcessor*& processor = m_pCurrentData->textProcessor;
    // The processor of a pending run is still drawing it.
    if (IsRunPending(processor))
        return ZNT_E_INVALID_OPERATION;
    if (!EnsureProcessor(processor, m_ipEngine.Get()))
        return E_OUTOFMEMORY;
    // The old object ends here. Each failure below leaves the processor inactive, so a
    // half-prepared object is never drawn.
    processor->SetActive(false);
    processor->SetWrap(wrap);
    processor->SetSmoothCurveText(smooth);
    processor->SetBaselineOffset(baselineOffset);
    RETURN_IF_FAILED(processor->SetFormattedText(source, snapshot, SimpleTextFormatting()));
    // Read from the formatter, which holds the snapshot once SetFormattedText has succeeded. The
    // parameter is only tested for null from here on.
    const FormattedTextSnapshot* text = snapshot ? &processor->GetFormatter().GetText() : nullptr;
    // With no text or no font run there is nothing to lay out. The object still exists, so drawing
    // it succeeds and does nothing instead of reporting a missing object.
    if (!text || text->text.empty() || text->content.fontRuns.empty()) {
        processor->SetEmpty(true);
        processor->SetActive(true);
        return S_OK;
    }

    // A path wins over an area when both are given. With neither, the paths that an earlier object
    // left in the reused processor are cleared.
    if (path)
        RETURN_IF_FAILED(processor->SetPath(path));
    else if (area)
        RETURN_IF_FAILED(processor->SetMultiPath(area));
    else
        processor->ClearPaths();
    processor->SetRect(width, height);

    const tovuZNTBlockProgression progression = text->content.blockProgression;
    // Text along a curve is never set vertically here, whatever its block progression.
    const bool vertical = progression == tovuZNTBlockProgression1 && type != TextObjectTypeCurve;
    const bool reversedArea = progression == tovuZNTBlockProgression2 && type == TextObjectTypeArea;
    const bool bottomUp = m_pCurrentData->bottomUpPage;

    double tolerance = m_FlattenErrors[0];
    if (type == TextObjectTypeCurve && transform) {
        Kestrum::Transformation2D inverse;
        transform->Invert(inverse);
        // A tenth of the error seen through the inverse transform, at most 1. An error of 5 gives
        // 0.5 and one of 30 gives 1; one of 0.0005 gives 0.00005, which is under the limit below,
        // so the canvas's own tolerance stays.
        const double t = std::min(1.0, 0.1 * CalcFlattenError(inverse, m_FlattenFactor));
        if (t >= 0.0001)
            tolerance = t;
    }
    RETURN_IF_FAILED(processor->PrepareForDrawing(
        type, tolerance, transform, &m_pCurrentData->text, renderOption, vertical, bottomUp, reversedArea));
    // Last, so that an object becomes visible to the other methods only when it is ready to draw.
    processor->SetActive(true);
    return S_OK;
}

HRESULT ZNTCanvas::InitializePointText(IZNTFormattedText* text) noexcept
{
    // A point text is a rectangle text without wrapping, path, area or transform, whose size is
    // the extent of the text itself.
    const auto asRectangle = [&](FormattedTextSnapshot* snapshot, double width, double height) {
        return InitializeTextRenderer(
            TextObjectTypeRect, snapshot, nullptr, nullptr, nullptr, width, height, false, false, false, 0.0, text);
    };
    // Without a text or a drawable canvas there is no layout to measure afterwards, so the extent
    // is taken from a local snapshot first and the set-up is called with the final size.
    if (!text || !CanDrawText()) {
        FormattedTextSnapshot snapshot;
        RETURN_IF_FAILED(TakeSnapshot(text, snapshot));
        Kestrum::DRect extent;
        if (text)
            RETURN_IF_FAILED(GetFormattedTextExtent(snapshot, &extent, nullptr, nullptr));
        FormattedTextSnapshot* given = text ? &snapshot : nullptr;
        return extent.IsEmpty() ? asRectangle(given, 0.0, 0.0) : asRectangle(given, extent.Width(), extent.Height());
    }
    // Point texts come by the thousand: the snapshot is taken into the memory of an earlier
    // one, the formatter's own unless a run of the object is still pending (which the set-up
    // then refuses, as for any other text object).
    FormattedTextSnapshot* snapshot = nullptr;
    {
        // Held only for this block; the set-up below takes the lock itself. The snapshot outlives
        // the block because it belongs to the processor.
        const EngineLock lock(*m_ipEngine);
        ZNTTextProcessor* processor = EnsureProcessor(m_pCurrentData->textProcessor, m_ipEngine.Get());
        if (!processor)
            return E_OUTOFMEMORY;
        const ZNTFormattedText* source = SnapshotSource(text);
        if (!source)
            return E_NOINTERFACE;
        // The text of a pending run is still being drawn and must not be overwritten, so the spare
        // one takes the new text in that case.
        snapshot = IsRunPending(processor) ? &processor->SpareSnapshot() : &processor->TextToReplace();
        RETURN_IF_FAILED(TakeSnapshot(*source, *snapshot));
    }
    // The text object's own layout gives the extent, so that the text is itemised and shaped
    // once; its rectangle, which that layout does not read, is set afterwards.
    RETURN_IF_FAILED(asRectangle(snapshot, 0.0, 0.0));
    const EngineLock lock(*m_ipEngine);
    // Fetched again, because the lock was free for a moment. The set-up may also have made no
    // object or an empty one, and then there is nothing to measure.
    ZNTTextProcessor* processor = m_pCurrentData->textProcessor;
    if (!processor || !processor->IsActive() || processor->IsEmpty())
        return S_OK;
    // The snapshot is the formatter's now.
    ZNTComplexFormatter& formatter = processor->GetFormatter();
    Kestrum::DRect extent;
    // The finished layout is measured where it can be; a text that needs a run terminator for its
    // extent is measured separately.
    HRESULT hr = ExtentNeedsTerminator(formatter)
        ? GetFormattedTextExtent(formatter.GetText(), &extent, nullptr, nullptr)
        : MeasureLaidOutText(
            processor->GetRenderer(), formatter, formatter.GetText().content, &extent, nullptr, nullptr);
    // Withdraws the object, which would otherwise stay active with the 0 by 0 rectangle of the
    // set-up.
    if (FAILED(hr)) {
        processor->SetActive(false);
        return hr;
    }
    processor->SetPreparedRect(extent.IsEmpty() ? 0.0 : extent.Width(), extent.IsEmpty() ? 0.0 : extent.Height());
    return S_OK;
}

HRESULT ZNTCanvas::TextObjectDrawOffsetInt(double dx, double dy, bool simpleDrawer, bool geometry) noexcept
{
    ZNTTextProcessor* processor = m_pCurrentData->textProcessor;
    // This order matters: a canvas that cannot draw text may have no object at all, and that is
    // not an error.
    if (!CanDrawText())
        return S_OK;
    if (!IsTextObjectExist())
        return ZNT_E_NO_TEXT_OBJECT;
    if (processor->IsEmpty())
        return S_OK;
    RETURN_IF_FAILED(InitializeStroke());
    RETURN_IF_FAILED(InitializeFill());
    // Refuses a second draw from inside a drawer's callback, which would disturb the glyphs that
    // are still pending.
    if (IsRunPending(processor))
        return ZNT_E_INVALID_OPERATION;

    const EngineLock lock(*m_ipEngine);
    RealizeTransform();
    // The drawing state is set to fill for the whole draw and put back whatever the result, so
    // nothing may return between the two assignments.
    const std::uint32_t paintWord = m_TextDrawingState;
    m_TextDrawingState = tovuZNTPaintOpFill;
    // Wire mode also forces the built-in drawer. The structure may live on the stack because Draw
    // uses it only during the call.
    GlyphPreprocessor context{this, processor, simpleDrawer || IsWireModeInt()};
    const HRESULT hr = processor->Draw(static_cast<IZNTCanvas2*>(this), m_TPD, GlyphPreprocessor::RunTerminator,
        &context, geometry, nullptr, tovuZNTTextPathEnumOptsDefault, nullptr, dx, dy);
    m_TextDrawingState = paintWord;
    return hr;
}

HRESULT ZNTCanvas::TextObjectDrawCallbackInt(tovuZNTPaintOp op) noexcept
{
    if (!IsTextObjectExist())
        return ZNT_E_NO_TEXT_OBJECT;
    ZNTTextProcessor* processor = m_pCurrentData->textProcessor;
    if (processor->IsEmpty())
        return S_OK;
    // Valid only while a run is pending, that is, when called from a text drawer that
    // RunTerminator has started. The built-in drawer's Draw comes through here.
    if (processor->IsEmptyLineInfo())
        return E_NOTIMPL;
    RealizeTransform();
    // The run is not cleared here, as RunTerminator does that once the drawer has returned.
    return DrawLineInfoGlyphs(op, nullptr, tovuZNTTextPathEnumOptsDefault, nullptr);
}

HRESULT ZNTCanvas::TextObjectPathEnumImpl(double dx, double dy, IZNTTextPathEnum** enumerator, bool callbackMode,
    tovuZNTTextPathEnumOpts options, IZNTPath** links) noexcept
{
    RETURN_IF_NULL(enumerator);
    *enumerator = nullptr;
    if (links)
        *links = nullptr;
    if (!CanDrawText()) {
        // The caller gets an enumerator without paths, so it needs no special case for a canvas
        // that draws no text.
        auto empty = Kw::ComPtr<ZNTTextPathEnum>::Adopt(new (std::nothrow) ZNTTextPathEnum());
        return empty ? empty.CopyTo(enumerator) : E_OUTOFMEMORY;
    }
    if (!IsTextObjectExist())
        return ZNT_E_NO_TEXT_OBJECT;
    ZNTTextProcessor* processor = m_pCurrentData->textProcessor;
    const bool pending = !processor->IsEmptyLineInfo();
    // The two modes exclude each other: the callback mode needs a pending run, and the normal
    // mode, which starts a draw of its own, must not meet one.
    if (pending != callbackMode)
        return E_FAIL;
    RETURN_IF_FAILED(InitializeStroke());
    RETURN_IF_FAILED(InitializeFill());
    // The enumerator stays null here although the call succeeds, so callers have to test it.
    if (!callbackMode && processor->IsEmpty())
        return S_OK;

    auto paths = Kw::ComPtr<ZNTTextPathEnum>::Adopt(new (std::nothrow) ZNTTextPathEnum());
    if (!paths)
        return E_OUTOFMEMORY;
    Kw::ComPtr<IZNTPath> linkPath;
    if (links && (FAILED(m_ipEngine->CreatePath(linkPath.Put())) || !linkPath))
        return E_OUTOFMEMORY;

    RealizeTransform();
    HRESULT hr = S_OK;
    if (callbackMode) {
        // Collects only the glyphs of the pending run, whereas the other branch goes through the
        // whole text object.
        hr = DrawLineInfoGlyphs(tovuZNTPaintOpFill, paths.Get(), tovuZNTTextPathEnumOptsDefault, linkPath.Get());
    } else {
        const EngineLock lock(*m_ipEngine);
        GlyphPreprocessor context{this, processor, false};
        hr = processor->Draw(static_cast<IZNTCanvas2*>(this), m_TP, GlyphPreprocessor::RunTerminator, &context, true,
            paths.Get(), options, linkPath.Get(), dx, dy);
    }
    // The outputs are filled only past this point; after a failure both are still null and the
    // collected paths are released.
    RETURN_IF_FAILED(hr);
    if (links)
        *links = linkPath.Detach();
    *enumerator = paths.Detach();
    return hr;
}

HRESULT ZNTCanvas::TextObjectPushInt() noexcept
{
    const EngineLock lock(*m_ipEngine);
    ZNTTextProcessor*& processor = m_pCurrentData->textProcessor;
    // An inactive object is pushed as null, so that each push still has its pop, which then brings
    // back the state without an object. A pending run does not stop a push: its processor is only
    // moved to the stack, and RunTerminator works through its own pointer.
    ZNTTextProcessor* saved = processor && processor->IsActive() ? processor : nullptr;
    // A failed push changes nothing.
    if (!m_pCurrentData->textObjects.PushBack(saved))
        return E_OUTOFMEMORY;
    // An inactive processor was not put on the stack, so it would leak when the pointer is reset
    // below.
    if (!saved)
        delete processor;
    // The next text object gets a new processor and cannot overwrite the saved one.
    processor = nullptr;
    return S_OK;
}

HRESULT ZNTCanvas::TextObjectPopInt() noexcept
{
    const EngineLock lock(*m_ipEngine);
    auto& stack = m_pCurrentData->textObjects;
    if (stack.IsEmpty())
        return E_FAIL;
    ZNTTextProcessor*& processor = m_pCurrentData->textProcessor;
    if (IsRunPending(processor))
        return ZNT_E_INVALID_OPERATION;
    // The current object is discarded, not swapped. The saved entry may be null, which leaves the
    // canvas without a text object.
    delete processor;
    processor = stack.Back();
    stack.PopBack();
    return S_OK;
}

HRESULT ZNTCanvas::TextObjectDestroyInt() noexcept
{
    const EngineLock lock(*m_ipEngine);
    ZNTTextProcessor* processor = m_pCurrentData->textProcessor;
    if (IsRunPending(processor))
        return ZNT_E_INVALID_OPERATION;
    // Only switches the object off; the processor and its memory stay for the next text object.
    // With no object the call succeeds as well.
    if (processor)
        processor->SetActive(false);
    return S_OK;
}

HRESULT ZNTCanvas::DoesTextFitInt(VARIANT_BOOL* fits) noexcept
{
    if (!IsTextObjectExist())
        return ZNT_E_NO_TEXT_OBJECT;
    const ZNTTextProcessor* processor = m_pCurrentData->textProcessor;
    if (processor->IsEmpty())
        return S_OK;
    bool fit = true;
    TextObjectType type = TextObjectTypeNone;
    processor->get_TextObjectType(&type);
    // Only the test against an area's geometry can fail; rectangle and curve texts share the other
    // one.
    if (type == TextObjectTypeArea)
        RETURN_IF_FAILED(processor->DoesAreaTextFullyFitInGeometry(fit));
    else
        processor->DoesRectTextFullyFit(fit);
    *fits = Kw::ToVariantBool(fit);
    return S_OK;
}

HRESULT ZNTCanvas::CheckTextFitInt(bool check) noexcept
{
    if (!IsTextObjectExist())
        return ZNT_E_NO_TEXT_OBJECT;
    // The setting is kept in the current object's processor, so the object has to be made first.
    m_pCurrentData->textProcessor->SetTextProcessingToCheckIfFitsInGeometry(check);
    return S_OK;
}

bool ZNTCanvas::IsDrawTextAsBitmap(const MappedFont* font, bool geometry, tovuZNTPaintOp op, bool skipSizeTest) noexcept
{
    // Bitmaps serve only a plain colour fill outside clipping and halo brackets; a missing fill
    // also means outlines.
    const ZNTFill* fill = m_pCurrentData->fill;
    const bool candidate = DrawsGlyphBitmapsImpl()
        && !(m_OpenKinds & (tovuZNTBracketClippingDraw | tovuZNTBracketHaloMode)) && !geometry
        && op == tovuZNTPaintOpFill && fill && fill->GetFillType() == tovuZNTFillTypeColor;
    // With the size test skipped the font is not looked at and may be null; otherwise a null font
    // answers false.
    if (!candidate || skipSizeTest)
        return candidate;
    // Larger glyphs are drawn as outlines; 64 bits, so that no size wraps into range.
    return font
        && static_cast<std::uint64_t>(font->GetPixelWidth()) * static_cast<std::uint64_t>(font->GetPixelHeight())
        <= 65536;
}

namespace {

// The text objects that the canvas slots hand their work to.
class TextObjectOperations final : public ZNTCanvasTextObjects
{
public:
    // Registers the object in the global pointer through which the canvas reaches these
    // operations.
    TextObjectOperations() noexcept { g_pCanvasTextObjects = this; }

    HRESULT CreatePoint(ZNTCanvas& canvas, IZNTFormattedText* text) noexcept override
    {
        return canvas.InitializePointText(text);
    }
    HRESULT Create(ZNTCanvas& canvas, const TextObjectRequest& r) noexcept override
    {
        // Picks the overload that takes the formatted text itself and makes the snapshot from it.
        return canvas.InitializeTextRenderer(static_cast<TextObjectType>(r.type), r.text, r.path, r.area, r.transform,
            r.width, r.height, r.renderOption, r.wrap, r.smooth, r.baselineOffset);
    }
    HRESULT Exists(ZNTCanvas& canvas, VARIANT_BOOL* exists) noexcept override
    {
        const bool active = canvas.IsTextObjectExist();
        // The output is optional, since the result code alone tells: S_OK when there is an object,
        // S_FALSE when not.
        if (exists)
            *exists = Kw::ToVariantBool(active);
        return active ? S_OK : S_FALSE;
    }
    HRESULT DrawOffset(ZNTCanvas& canvas, double dx, double dy, bool simpleDrawer, bool geometry) noexcept override
    {
        return canvas.TextObjectDrawOffsetInt(dx, dy, simpleDrawer, geometry);
    }
    HRESULT DrawCallback(ZNTCanvas& canvas, tovuZNTPaintOp op) noexcept override
    {
        return canvas.TextObjectDrawCallbackInt(op);
    }
    HRESULT PathEnum(ZNTCanvas& canvas, double dx, double dy, IZNTTextPathEnum** enumerator, bool callbackMode,
        tovuZNTTextPathEnumOpts options, IZNTPath** links) noexcept override
    {
        return canvas.TextObjectPathEnumImpl(dx, dy, enumerator, callbackMode, options, links);
    }
    HRESULT Push(ZNTCanvas& canvas) noexcept override { return canvas.TextObjectPushInt(); }
    HRESULT Pop(ZNTCanvas& canvas) noexcept override { return canvas.TextObjectPopInt(); }
    HRESULT Destroy(ZNTCanvas& canvas) noexcept override { return canvas.TextObjectDestroyInt(); }
    HRESULT DoesFit(ZNTCanvas& canvas, VARIANT_BOOL* fits) noexcept override { return canvas.DoesTextFitInt(fits); }
    HRESULT CheckFit(ZNTCanvas& canvas, bool check) noexcept override { return canvas.CheckTextFitInt(check); }
    LONG RunCount(const ZNTTextProcessor& processor, int kind) noexcept override
    {
        const ZNTTextRenderer& renderer = processor.GetRenderer();
        // Kind 0 counts the runs and 1 the script runs; every other value counts the paragraph
        // runs.
        const std::uint32_t count = kind == 0 ? renderer.GetRunCount()
            : kind == 1                       ? renderer.GetScriptRunCount()
                                              : renderer.GetParagraphRunCount();
        return static_cast<LONG>(count);
    }
    // Deletes without asking for a pending run, unlike TextObjectPopInt, so the caller must know
    // that none is being drawn. Null is allowed.
    void DestroyProcessor(ZNTTextProcessor* processor) noexcept override { delete processor; }
};

// Constructed when the library loads, which is what fills the global pointer; nothing else refers
// to this object by name.
TextObjectOperations g_TextObjectOperations;

} // namespace

} // namespace ZNT
