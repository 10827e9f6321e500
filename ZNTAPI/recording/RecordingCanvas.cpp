/*
 * Turns calls on a canvas into records in a stream and hands the finished stream out as a recorded
 * file. Creation runs through Make and Construct to the constructor, which writes the head with
 * placeholders for length and bounds. SetFirstTile then opens the page, the draw calls append
 * state and drawing records, and FinishRecording adds the end record and fills in the
 * placeholders. m_PageState enforces that order, m_Written remembers what state the stream already
 * holds, and m_Writer carries a write failure forward to the status each step returns. Stream
 * positions taken while writing the head are what finishing, saving and reading later rely on.
 */
#include "recording/RecordingCanvas.h"

#include "canvas/CanvasCreation.h"
#include "canvas/Stroke.h"
#include "recording/DescriptorBlock.h"
#include "recording/FileStorage.h"
#include "recording/ObjectArguments.h"
#include "recording/RecordedFile.h"

#include <KwCore/Stream.h>
#include <ZNTStreams.h>

#include <algorithm>
#include <new>

namespace ZNT::Recording {

using Kestrum::DRect;
using Kestrum::Transformation2D;

namespace {

// A canvas of another class, or null, fails the cast and is answered with E_INVALIDARG.
HRESULT FinishCanvas(IZNTCanvas2* canvas, IZNTFile** file) noexcept
{
    auto* recording = dynamic_cast<ZNTFileCanvas*>(canvas);
    return recording ? recording->FinishRecording(file) : E_INVALIDARG;
}

// Runs during static initialisation, so the general canvas creation code can reach recordings
// through function pointers. The bool exists just to give the initialiser something to fill.
const bool g_Registered = [] {
    CanvasMakers makers;
    makers.recording = &ZNTFileCanvas::Make;
    makers.finishRecording = &FinishCanvas;
    makers.loadRecording = &ZNTFile::Load;
    makers.recordingEncoder = &IID_IZNTFileEncoder;
    RegisterCanvasMakers(makers);
    return true;
}();

} // namespace

// Uniting {0, 0, 10, 10} with {5, -2, 20, 8} gives {0, -2, 20, 10}.
void Unite(DRect& total, const DRect& more) noexcept
{
    if (more.IsEmpty())
        return;
    // An empty total is replaced rather than merged, because its own coordinates would otherwise
    // be drawn into the minimum and maximum and stretch the result.
    if (total.IsEmpty()) {
        total = more;
        return;
    }
    total = {std::min(total.xmin, more.xmin), std::min(total.ymin, more.ymin), std::max(total.xmax, more.xmax),
        std::max(total.ymax, more.ymax)};
}

ZNTFileCanvas::ZNTFileCanvas(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IStream* stream,
    IZNTFileEncoder* outputTarget, IUnknown* outputHandler) noexcept
    : ZNTCanvas(engine, descriptor, new (std::nothrow) ZNTCanvasDataBase)
    , m_ipStream(stream)
    , m_Writer(stream)
    , m_Storage(*static_cast<IZNTCanvas2*>(this))
    , m_pOutputTarget(outputTarget)
    , m_pOutputHandler(outputHandler)
    , m_bOutputMode(outputTarget != nullptr)
{
    // A constructor cannot return an HRESULT, so a failure is left in CreationResult for Construct
    // to read. Nothing is written to the stream once the base has failed.
    if (FAILED(CreationResult()))
        return;
    // The default stands for a descriptor without the recording interface, which Make accepts when
    // there is an output target.
    tovuZNTFCachingType caching = tovuZNTFCachingTypeDefault;
    if (auto file = Kw::QueryAs<IZNTFileCanvasDescriptor>(descriptor))
        file->get_CachingType(&caching);
    // The storage has to be bound before WriteHead, which writes the object caches through it.
    m_Storage.BindWriter(engine, m_Writer, caching, m_bOutputMode);
    SetCreationResult(WriteHead(descriptor));
}

// A recording that was never finished is finished in its stream.
ZNTFileCanvas::~ZNTFileCanvas()
{
    // A canvas still awaiting its page has no valid recording to close and is left alone. Passing
    // null skips making a reader, and the result is dropped since a destructor cannot report it.
    if (m_PageState == PageState::Recording)
        FinishRecording(nullptr);
}

HRESULT ZNTFileCanvas::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The storage is a member object with its own interface, so the reference is taken on it and
    // not through the canvas's AddRef.
    if (riid == IID_IZNTFileStorage) {
        m_Storage.AddRef();
        *object = static_cast<IZNTFileStorage*>(&m_Storage);
        return S_OK;
    }
    if (riid == IID_IZNTFileHelper) {
        *object = static_cast<IZNTFileHelper*>(this);
        AddRef();
        return S_OK;
    }
    // IPersist is the base of IPersistStream, so one pointer serves both identifiers.
    if (riid == IID_IPersistStream || riid == IID_IPersist) {
        *object = static_cast<IPersistStream*>(this);
        AddRef();
        return S_OK;
    }
    // Without an output target the request falls through to the base class, so the host can tell
    // from the answer whether the canvas produces output.
    if (riid == IID_IZNTOutputCanvas && m_pOutputTarget) {
        *object = static_cast<IZNTOutputCanvas*>(this);
        AddRef();
        return S_OK;
    }
    return ZNTCanvas::QueryInterface(riid, object);
}

HRESULT ZNTFileCanvas::Make(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IUnknown* target, IUnknown* context,
    IZNTCanvas2** canvas) noexcept
{
    RETURN_IF_NULL(canvas);
    *canvas = nullptr;
    // A null target means a plain recording. A target that is given must be an encoder, otherwise
    // the call fails instead of recording without it.
    auto outputTarget = Kw::QueryAs<IZNTFileEncoder>(target);
    if (target && !outputTarget)
        return E_INVALIDARG;
    // An output recording may come from an output descriptor: it records into a
    // stream of its own.
    auto file = Kw::QueryAs<IZNTFileCanvasDescriptor>(descriptor);
    if (!file && !outputTarget)
        return E_INVALIDARG;
    Kw::ComPtr<IStream> stream;
    if (file)
        RETURN_IF_FAILED(file->get_Stream(stream.Put()));
    // Reached with no stream either because the descriptor is not a recording descriptor or
    // because it names none.
    if (!stream)
        RETURN_IF_FAILED(CreateZNTMemoryStream(0, stream.Put()));
    return Construct(engine, descriptor, stream.Get(), outputTarget.Get(), context, canvas);
}

// The caller must have cleared *canvas: it is assigned here on success alone.
HRESULT ZNTFileCanvas::Construct(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IStream* stream,
    IZNTFileEncoder* outputTarget, IUnknown* context, IZNTCanvas2** canvas) noexcept
{
    auto* made = new (std::nothrow) ZNTFileCanvas(engine, descriptor, stream, outputTarget, context);
    if (!made)
        return E_OUTOFMEMORY;
    // Adopt takes over the reference the new object starts with, so the early return below
    // destroys a canvas whose creation failed.
    auto held = Kw::ComPtr<IZNTCanvas2>::Adopt(made);
    RETURN_IF_FAILED(made->CreationResult());
    *canvas = held.Detach();
    return S_OK;
}

HRESULT ZNTFileCanvas::Position(std::uint64_t& position) const noexcept
{
    return KwStreamCurPos(m_ipStream.Get(), &position);
}

// Positions are absolute in the stream, not relative to the recording, because the host's stream
// may already hold other bytes ahead of m_nStart.
HRESULT ZNTFileCanvas::SeekTo(std::uint64_t position) const noexcept
{
    LARGE_INTEGER move{};
    move.QuadPart = static_cast<LONGLONG>(position);
    return m_ipStream->Seek(move, STREAM_SEEK_SET, nullptr);
}

// Lays down signature, descriptor block, length, bounds and the first object-cache record, noting
// the position between the parts. The positions are read from the stream itself, so the order of
// writes and Position calls must stay as it is.
HRESULT ZNTFileCanvas::WriteHead(IZNTCanvasDescriptor* descriptor) noexcept
{
    RETURN_IF_FAILED(Position(m_nStart));
    m_Writer.WriteSignature();
    RETURN_IF_FAILED(SaveDescriptorBlock(descriptor, m_Writer));
    RETURN_IF_FAILED(Position(m_nLengthFieldPos));
    // Length and bounds are not known yet. FinishRecording overwrites both in place, so the final
    // values must take exactly as many bytes as these.
    m_Writer.WriteArgUInt64(kOpenLength);
    m_Writer.WriteArgDRect(DRect::Empty());
    // Checked before the next position is taken, since a position after a failed write would mark
    // the wrong place.
    RETURN_IF_FAILED(m_Writer.Status());
    RETURN_IF_FAILED(Position(m_nRecordAreaStart));
    RETURN_IF_FAILED(m_Storage.WriteObjectCaches(true, false));
    return Position(m_nPlayStart);
}

HRESULT ZNTFileCanvas::SetFirstTile(IZNTColor* clearColor)
{
    // One recording holds one page: a second page start, or one after finishing, is refused.
    if (m_PageState != PageState::AwaitingPage)
        return STG_E_INVALIDFUNCTION;
    Kw::ComPtr<IZNTColor> color(clearColor);
    // Without a clear colour the page starts fully transparent, in the descriptor's colour space.
    // RGB is preset in case the descriptor does not supply one.
    if (!color) {
        Kw::ComPtr<IZNTEngine> engine;
        Kw::ComPtr<IZNTClassFactory> factory;
        tovuZNTColorSpaceType model = tovuZNTColorSpaceTypeRGB;
        RETURN_IF_FAILED(get_ZNTEngine(engine.Put()));
        RETURN_IF_FAILED(engine->get_ClassFactory(factory.Put()));
        Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
        RETURN_IF_FAILED(get_Descriptor(descriptor.Put()));
        descriptor->get_ColorSpaceType(&model);
        RETURN_IF_FAILED(factory->CreateColor(model, color.Put()));
        RETURN_IF_FAILED(color->put_Alpha8(0));
    }
    // Once the resources are freed the core's page start is skipped, but the page is still
    // recorded.
    if (!AreResourcesFreed()) {
        // The page start closes brackets and resets the clip; none of it is recorded.
        m_bInternalCall = true;
        const HRESULT hr = ZNTCanvas::SetFirstTile(color.Get());
        // Reset before the result is checked, so that a failure does not leave later calls
        // unrecorded.
        m_bInternalCall = false;
        RETURN_IF_FAILED(hr);
    }
    // The colour object is the host's: what the stream holds is its value now.
    Kw::ComPtr<IZNTColor> recorded;
    RETURN_IF_FAILED(color->Duplicate(recorded.Put()));
    m_ipRecordedClearColor = recorded;
    m_ClipStateStack.clear();
    // Empties every remembered value, which makes the first drawing write the whole state.
    m_Written = {};
    m_bLayerEffectsWritten = false;
    m_Writer.WriteRecordHeader(ZNTF_SetFirstTile, 1);
    m_Writer.Latch(m_Storage.WriteColor(color.Get()));
    m_PageState = PageState::Recording;
    return m_Writer.Status();
}

// There is a single tile, so the answer is the same on every call: no more tiles. As this ends the
// host's tile loop, the output target is detached here.
HRESULT ZNTFileCanvas::NextTile(VARIANT_BOOL* more)
{
    if (more)
        *more = VARIANT_FALSE;
    if (m_pOutputTarget)
        m_pOutputTarget->DetachOutput();
    return S_FALSE;
}

// Compares the canvas's present state with m_Written and writes a record for each difference, then
// remembers the new value. Two drawings in a row under the same transformations thus put them in
// the stream once.
HRESULT ZNTFileCanvas::WriteChangedState(bool drawing) noexcept
{
    Transformation2D world, page;
    RETURN_IF_FAILED(TransformQuery(&world));
    RETURN_IF_FAILED(PageTransformQuery(&page));
    // An optional without a value differs from any matrix, so unknown state is written even when
    // it is the identity.
    if (m_Written.world != world) {
        m_Writer.WriteRecordHeader(ZNTF_TransformSet, 1);
        m_Writer.WriteArgMatrix(world);
        m_Written.world = world;
    }
    if (m_Written.page != page) {
        m_Writer.WriteRecordHeader(ZNTF_PageTransformSet, 1);
        m_Writer.WriteArgMatrix(page);
        m_Written.page = page;
    }
    Transformation2D text, pattern;
    RETURN_IF_FAILED(TextTransformQuery(&text));
    RETURN_IF_FAILED(PatternTransformQuery(&pattern));
    if (m_Written.text != text) {
        m_Writer.WriteRecordHeader(ZNTF_TextTransformSet, 1);
        m_Writer.WriteArgMatrix(text);
        m_Written.text = text;
    }
    if (m_Written.pattern != pattern) {
        m_Writer.WriteRecordHeader(ZNTF_PatternTransformSet, 1);
        m_Writer.WriteArgMatrix(pattern);
        m_Written.pattern = pattern;
    }
    RETURN_IF_FAILED(WriteChangedSettings());
    // A drawing brings both the fill and the stroke up to date, whatever its paint
    // operation: halo and wire modes paint with both.
    if (drawing) {
        Kw::ComPtr<IZNTFill> fill;
        RETURN_IF_FAILED(get_Fill(fill.Put()));
        RETURN_IF_FAILED(WriteChangedSource(*fill.Get(), m_Written.fill, ZNTF_FillColor, ZNTF_FillBrush));
    }
    if (drawing) {
        Kw::ComPtr<IZNTStroke> stroke;
        RETURN_IF_FAILED(get_Stroke(stroke.Put()));
        RETURN_IF_FAILED(WriteChangedSource(*stroke.Get(), m_Written.stroke, ZNTF_StrokeColor, ZNTF_StrokeBrush));
        RETURN_IF_FAILED(WriteChangedPen(*stroke.Get()));
    }
    if (drawing) {
        Kw::ComPtr<IZNTFill> fill;
        RETURN_IF_FAILED(get_Fill(fill.Put()));
        RETURN_IF_FAILED(WriteChangedFillEffect(*fill.Get()));
    }
    return m_Writer.Status();
}

// Collects the present source in a local value and replaces written after the record is out. Each
// early return leaves written as it was, still matching the stream.
HRESULT ZNTFileCanvas::WriteChangedSource(IZNTDrawProperties& properties, std::optional<WrittenSource>& written,
    Opcode colorRecord, Opcode brushRecord) noexcept
{
    tovuZNTFillType type{};
    RETURN_IF_FAILED(properties.get_Type(&type));
    WrittenSource now;
    if (type == tovuZNTFillTypeBrush) {
        RETURN_IF_FAILED(properties.get_Brush(now.brush.Put()));
        // A brush that cannot save itself is refused before anything is written, so
        // that the recording goes on without it.
        auto persist = Kw::QueryAs<IPersistStream>(now.brush.Get());
        if (!persist || !Kw::QueryAs<IZNTRasterTextureBrushElements>(now.brush.Get()))
            return E_NOTIMPL;
        // A brush the host changed since it was written says so by its dirty flag.
        const bool changed = persist->IsDirty() == S_OK;
        // Brushes are compared by identity, so an equal brush in another object is written again.
        // The reference held in written keeps the old brush alive, so a new brush cannot appear at
        // its address and pass for it.
        if (!changed && written && written->brush == now.brush)
            return S_OK;
        m_Writer.WriteRecordHeader(brushRecord, 1);
        m_Writer.Latch(m_Storage.WriteBrush(now.brush.Get()));
    } else {
        // A colour is compared by its saved bytes, type included, so that a change
        // of the colour object after it was handed over shows.
        Kw::ComPtr<IZNTColor> color;
        RETURN_IF_FAILED(properties.get_Color(color.Put()));
        tovuZNTColorSpaceType space{};
        RETURN_IF_FAILED(ColorPayload(color.Get(), now.colorBytes, space));
        // Two colour spaces can have the same payload bytes; the added byte makes such colours
        // compare as different.
        now.colorBytes.push_back(static_cast<std::uint8_t>(space));
        if (written && !written->brush && written->colorBytes == now.colorBytes)
            return S_OK;
        m_Writer.WriteRecordHeader(colorRecord, 1);
        m_Writer.Latch(m_Storage.WriteColor(color.Get()));
    }
    written = std::move(now);
    return m_Writer.Status();
}

// Reads all pen values first and writes afterwards, so a getter that fails leaves no partial set
// of pen records.
HRESULT ZNTFileCanvas::WriteChangedPen(IZNTStroke& stroke) noexcept
{
    // The dash pattern is read straight from the library's own stroke class, so a stroke of
    // another class is refused.
    auto* pen = dynamic_cast<ZNTStroke*>(DrawPropertiesOf(&stroke));
    if (!pen)
        return E_NOTIMPL;
    PenValues now;
    tovuZNTCaps caps{};
    tovuZNTJoins joins{};
    float miterLimit = 0;
    tovuZNTStrokeTemplateOpts options{};
    VARIANT_BOOL startRelative = VARIANT_FALSE, endRelative = VARIANT_FALSE;
    RETURN_IF_FAILED(stroke.get_Width(&now.width));
    RETURN_IF_FAILED(stroke.get_Caps(&caps));
    RETURN_IF_FAILED(stroke.get_Joins(&joins));
    RETURN_IF_FAILED(stroke.get_MiterLimit(&miterLimit));
    RETURN_IF_FAILED(stroke.get_OffsetInTemplate(&now.offsetInTemplate));
    RETURN_IF_FAILED(stroke.get_AdditionalDelta(&now.additionalDelta));
    RETURN_IF_FAILED(stroke.get_TemplateOptions(&options));
    RETURN_IF_FAILED(stroke.GetExtendedProperties(&now.trimStart, &now.trimEnd, &startRelative, &endRelative));
    now.caps = static_cast<std::uint32_t>(caps);
    now.joins = static_cast<std::uint32_t>(joins);
    now.miterLimit = miterLimit;
    now.templateOptions = static_cast<std::uint32_t>(options);
    now.trimStartRelative = startRelative != VARIANT_FALSE;
    now.trimEndRelative = endRelative != VARIANT_FALSE;
    // The answer is taken from the return code, S_OK meaning true, so no output variable is
    // passed.
    now.brushFollowsStroke = stroke.get_BrushFollowsStroke(nullptr) == S_OK;
    const double* dashes = pen->GetTemplatePtr();
    const LONG dashCount = pen->TemplateSizeInternal();
    // Copying the dashes may throw for lack of memory; Guard turns that into an HRESULT, as this
    // function is noexcept.
    RETURN_IF_FAILED(Kw::Guard([&] {
        if (dashes && dashCount > 0)
            now.dashes.assign(dashes, dashes + dashCount);
        return S_OK;
    }));

    const bool all = !m_Written.pen;
    // With no pen written yet there is nothing to refer to, so was points at now and all forces
    // every record out. If a pen was written and just the width went from 1 to 2, a single width
    // record follows.
    const PenValues& was = all ? now : *m_Written.pen;
    auto writeDouble = [&](Opcode opcode, double value, double previous) {
        if (all || value != previous) {
            m_Writer.WriteRecordHeader(opcode, 1);
            m_Writer.WriteArgDouble(value);
        }
    };
    auto writeUInt = [&](Opcode opcode, std::uint32_t value, std::uint32_t previous) {
        if (all || value != previous) {
            m_Writer.WriteRecordHeader(opcode, 1);
            m_Writer.WriteArgUInt32(value);
        }
    };
    writeDouble(ZNTF_StrokeWidth, now.width, was.width);
    writeUInt(ZNTF_StrokeCaps, now.caps, was.caps);
    writeUInt(ZNTF_StrokeJoins, now.joins, was.joins);
    writeDouble(ZNTF_StrokeMiterLimit, now.miterLimit, was.miterLimit);
    if (all || now.dashes != was.dashes) {
        // An undashed line has a record of its own without arguments, in place of an empty array.
        if (now.dashes.empty()) {
            m_Writer.WriteRecordHeader(ZNTF_StrokeClearTemplate, 0);
        } else {
            m_Writer.WriteRecordHeader(ZNTF_StrokeTemplate, 1);
            m_Writer.WriteArgDoubleArray(now.dashes);
        }
    }
    writeDouble(ZNTF_StrokeOffsetInTemplate, now.offsetInTemplate, was.offsetInTemplate);
    writeDouble(ZNTF_StrokeAdditionalDelta, now.additionalDelta, was.additionalDelta);
    writeUInt(ZNTF_StrokeTemplateOptions, now.templateOptions, was.templateOptions);
    // The four trim values share one record, so a change in one of them writes all four.
    if (all || now.trimStart != was.trimStart || now.trimEnd != was.trimEnd
        || now.trimStartRelative != was.trimStartRelative || now.trimEndRelative != was.trimEndRelative) {
        m_Writer.WriteRecordHeader(ZNTF_StrokeExtendedProperties, 4);
        m_Writer.WriteArgDouble(now.trimStart);
        m_Writer.WriteArgDouble(now.trimEnd);
        m_Writer.WriteArgBool(now.trimStartRelative);
        m_Writer.WriteArgBool(now.trimEndRelative);
    }
    if (all || now.brushFollowsStroke != was.brushFollowsStroke) {
        m_Writer.WriteRecordHeader(ZNTF_StrokeBrushFollowsStroke, 1);
        m_Writer.WriteArgBool(now.brushFollowsStroke);
    }
    // The move has to come last: was refers either to now or to m_Written.pen, and both change
    // here.
    return Kw::Guard([&] {
        m_Written.pen = std::move(now);
        return m_Writer.Status();
    });
}

HRESULT ZNTFileCanvas::DrawPath(IZNTPath* path, tovuZNTPaintOp op)
{
    RETURN_IF_FAILED(Gate());
    // Nothing to draw, as on the raster canvas: nothing is written.
    if (!path)
        return S_OK;
    if (op < tovuZNTPaintOpFill || op > tovuZNTPaintOpFillAndStroke)
        return E_INVALIDARG;
    DRect bounds;
    // Bounds and paintability are settled before the first write, so a refused drawing leaves
    // neither a record nor changed state in the stream.
    RETURN_IF_FAILED(QueryBoundingBoxInPageUnits(path, op, &bounds));
    RETURN_IF_FAILED(CheckPaintable(op));
    RETURN_IF_FAILED(WriteChangedState(true));
    // The two arguments are the paint operation and the path; the bounds travel in the record
    // header.
    m_Writer.WriteRecordHeader(ZNTF_DrawPath, 2, bounds);
    m_Writer.WriteArgUInt32(static_cast<std::uint32_t>(op));
    m_Writer.Latch(m_Storage.WritePath(path));
    RETURN_IF_FAILED(m_Writer.Status());
    // Bounds and the scope's drawing mark are updated just for a record that was written
    // successfully.
    UniteBounds(bounds);
    MarkDrawing();
    return S_OK;
}

HRESULT ZNTFileCanvas::DrawMultiPath(IZNTMultiPath* multiPath, tovuZNTPaintOp op)
{
    RETURN_IF_FAILED(Gate());
    if (!multiPath)
        return S_OK;
    if (op < tovuZNTPaintOpFill || op > tovuZNTPaintOpFillAndStroke)
        return E_INVALIDARG;
    DRect bounds;
    RETURN_IF_FAILED(QueryBoundingBoxInPageUnits(multiPath, op, &bounds));
    RETURN_IF_FAILED(CheckPaintable(op));
    // Follows the same order as DrawPath: every check comes first, then the state, then the
    // drawing record that depends on it.
    RETURN_IF_FAILED(WriteChangedState(true));
    m_Writer.WriteRecordHeader(ZNTF_DrawMultiPath, 2, bounds);
    m_Writer.WriteArgUInt32(static_cast<std::uint32_t>(op));
    m_Writer.Latch(m_Storage.WriteMultiPath(multiPath));
    RETURN_IF_FAILED(m_Writer.Status());
    UniteBounds(bounds);
    MarkDrawing();
    return S_OK;
}

void ZNTFileCanvas::UniteBounds(const DRect& bounds) noexcept
{
    Unite(m_Bounds, bounds);
}

HRESULT ZNTFileCanvas::FinishRecording(IZNTFile** file) noexcept
{
    if (file)
        *file = nullptr;
    if (m_PageState == PageState::Finished)
        return MakeReader(file);
    // A reader requires the page start as the second record.
    if (m_PageState != PageState::Recording)
        return STG_E_INVALIDFUNCTION;
    m_Writer.WriteRecordHeader(ZNTF_EndOfStream, 0);
    std::uint64_t end = 0;
    // Taken after the end record and before seeking back, so that it covers the end record too.
    m_Writer.Latch(Position(end));
    m_Writer.Latch(SeekTo(m_nLengthFieldPos));
    // The length counts from the record area, not from the signature. With the signature at 100,
    // the record area at 400 and the end at 1000, the field holds 600 while m_nTotalLength becomes
    // 900.
    m_Writer.WriteArgUInt64(end - m_nRecordAreaStart);
    m_Writer.WriteArgDRect(m_Bounds);
    // An unlimited recording announces how many objects each cache ended with.
    if (m_Storage.CachingType() == tovuZNTFCachingTypeUnlimited) {
        // Overwrites the cache record that WriteHead put first in the record area. It must not
        // grow, or it would run into the page start that follows it.
        m_Writer.Latch(SeekTo(m_nRecordAreaStart));
        m_Writer.Latch(m_Storage.WriteObjectCaches(false, false));
    }
    // Leaves the stream behind the recording, so that a host writing on does not overwrite it.
    m_Writer.Latch(SeekTo(end));
    // The host's objects would otherwise stay held, and a later change of theirs
    // would not show in payloads already written.
    m_Storage.ReleaseObjects();
    m_Storage.RestartStringCollection();
    // The length and the Finished state are set after this check, so Save and MakeReader do not
    // treat a recording with failed writes as complete.
    RETURN_IF_FAILED(m_Writer.Status());
    m_nTotalLength = end - m_nStart;
    m_PageState = PageState::Finished;
    return MakeReader(file);
}

HRESULT ZNTFileCanvas::MakeReader(IZNTFile** file) noexcept
{
    if (!file)
        return S_OK;
    Kw::ComPtr<IStream> clone;
    // A clone shares the bytes but has a seek pointer of its own, so the reader and the canvas do
    // not move each other's position.
    RETURN_IF_FAILED(m_ipStream->Clone(clone.Put()));
    RETURN_IF_FAILED(SeekTo(m_nStart));
    LARGE_INTEGER move{};
    move.QuadPart = static_cast<LONGLONG>(m_nStart);
    RETURN_IF_FAILED(clone->Seek(move, STREAM_SEEK_SET, nullptr));
    Kw::ComPtr<IZNTEngine> engine;
    RETURN_IF_FAILED(get_ZNTEngine(engine.Put()));
    const HRESULT hr = ZNTFile::Open(engine.Get(), clone.Get(), file);
    // Puts the canvas's own stream back behind the recording whether or not opening succeeded; the
    // result of opening is what counts.
    SeekTo(m_nStart + m_nTotalLength);
    return hr;
}

// Names the recorded file's class and not a canvas class, because the bytes Save writes are a
// recorded file.
HRESULT ZNTFileCanvas::GetClassID(CLSID* classId)
{
    RETURN_IF_NULL(classId);
    *classId = CLSID_ZNTFile;
    return S_OK;
}

HRESULT ZNTFileCanvas::Save(IStream* stream, BOOL)
{
    RETURN_IF_NULL(stream);
    if (m_PageState != PageState::Finished)
        return E_UNEXPECTED;
    RETURN_IF_FAILED(SeekTo(m_nStart));
    // Copies exactly the recording's length, so bytes the host keeps before or after it in the
    // same stream stay out.
    const HRESULT hr = KwStreamCopy(m_ipStream.Get(), stream, m_nTotalLength);
    SeekTo(m_nStart + m_nTotalLength);
    return hr;
}

HRESULT ZNTFileCanvas::GetSizeMax(ULARGE_INTEGER* size)
{
    RETURN_IF_NULL(size);
    if (m_PageState == PageState::Finished) {
        size->QuadPart = m_nTotalLength;
        return S_OK;
    }
    std::uint64_t position = 0;
    RETURN_IF_FAILED(Position(position));
    size->QuadPart = position;
    return S_OK;
}

// A compatible canvas is a recording of the same descriptor. It records into a memory stream
// of its own even when the descriptor names a stream: two recorders writing one stream would
// interleave their records and spoil both.
HRESULT ZNTFileCanvas::CreateCompatibleCanvas(IZNTCanvas2** canvas)
{
    if (!Kw::ClearOut(canvas))
        return E_POINTER;
    if (AreResourcesFreed())
        return E_FAIL;
    Kw::ComPtr<IZNTEngine> engine;
    RETURN_IF_FAILED(get_ZNTEngine(engine.Put()));
    Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
    RETURN_IF_FAILED(get_Descriptor(descriptor.Put()));
    Kw::ComPtr<IStream> stream;
    RETURN_IF_FAILED(CreateZNTMemoryStream(0, stream.Put()));
    // Calls Construct directly, since Make would take the stream the descriptor names. The new
    // canvas gets no output target even if this one has one.
    return Construct(engine.Get(), descriptor.Get(), stream.Get(), nullptr, nullptr, canvas);
}

// ---- What a recording does not hold yet: refused, so that nothing is lost silently.

HRESULT ZNTFileCanvas::DrawCompatibleImage(IZNTCompatibleImage* image, LONG x, LONG y, LONG width, LONG height,
    Kestrum::DRect* target, tovuZNTTextureFilter filter)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_NULL(image);
    RETURN_IF_NULL(target);
    RETURN_IF_FAILED(WriteChangedState(true));
    // The record carries no bounds; the recording's bounds take the destination.
    DRect bounds = *target;
    Transformation2D world;
    RETURN_IF_FAILED(TransformQuery(&world));
    // The recording's bounds are kept in page units, so the copy is transformed. The record below
    // gets the untransformed target, as playback applies the world transformation written just
    // before.
    world.TransformRect(bounds);
    // Seven arguments: the image, four integers, the target rectangle and the filter.
    m_Writer.WriteRecordHeader(ZNTF_DrawCompatibleImage, 7);
    m_Writer.Latch(m_Storage.WriteCompatibleImage(image));
    // Widening through a signed 64-bit type keeps the sign: -1 is written as 0xFFFFFFFFFFFFFFFF
    // and reads back as -1.
    for (LONG value : {x, y, width, height})
        m_Writer.WriteArgUInt64(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
    m_Writer.WriteArgDRect(*target);
    m_Writer.WriteArgUInt32(static_cast<std::uint32_t>(filter));
    RETURN_IF_FAILED(m_Writer.Status());
    UniteBounds(bounds);
    MarkDrawing();
    return S_OK;
}

namespace {

HRESULT Refuse(LONG* id) noexcept
{
    // Gives the caller a defined id along with the failure, instead of whatever the variable held
    // before.
    if (id)
        *id = -1;
    return E_NOTIMPL;
}

} // namespace

HRESULT ZNTFileCanvas::BracketOpenMaterial(IZNTBrush*, tovuZNTMaterialMode, LONG* id)
{
    return Refuse(id);
}

// Hands out the address of the ZNTCanvas base. The static_cast must come first, because with
// several bases that address need not be the one of another interface. No reference is added.
HRESULT ZNTFileCanvas::GetInternalData(LONG** data)
{
    RETURN_IF_NULL(data);
    *data = reinterpret_cast<LONG*>(static_cast<ZNTCanvas*>(this));
    return S_OK;
}

// A recording paints no pixels, so there is nothing to realise. Success with a null object lets
// the core carry on, and code using the result must accept null.
HRESULT ZNTFileCanvas::RealizeStrokeImpl(RefObject** realized) noexcept
{
    if (realized)
        *realized = nullptr;
    return S_OK;
}

HRESULT ZNTFileCanvas::RealizeFillImpl(RefObject** realized) noexcept
{
    if (realized)
        *realized = nullptr;
    return S_OK;
}

// Unlike the fill and stroke above this fails, so the core does not go on as if it had a texture.
HRESULT ZNTFileCanvas::CreateRasterTextureImpl(
    IZNTImage*, IZNTColorMap*, IZNTColor*, bool, RefObject** texture) noexcept
{
    if (texture)
        *texture = nullptr;
    return E_NOTIMPL;
}

} // namespace ZNT::Recording
