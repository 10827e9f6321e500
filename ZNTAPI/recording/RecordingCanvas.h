// The recording canvas: a canvas whose drawing calls become records of a recorded
// stream instead of pixels.
//
// The canvas core keeps all drawing state as for any canvas. Rather than recording
// each state call as it happens, the canvas writes, just ahead of every drawing
// record, the state that differs from what the stream last said (world and page
// transformation, fill colour, stroke colour and width). Refused calls therefore
// never reach the stream, and the first drawing after the page start writes the
// whole state, so that playback does not depend on the target's own.
#pragma once

#include "canvas/Canvas.h"
#include "recording/FileStorage.h"
#include "recording/PlaybackState.h"
#include "recording/RecordWriter.h"

#include <ZNTRaster.h>
#include <ZNTRecording.h>

#include <optional>
#include <vector>

namespace ZNT::Recording {

class ZNTFile;

// Widens total to hold more; an empty rectangle adds nothing.
void Unite(Kestrum::DRect& total, const Kestrum::DRect& more) noexcept;

class ZNTFileCanvas final : public ZNTCanvas, public IZNTOutputCanvas, public IPersistStream, public IZNTFileHelper
{
public:
    // The caller reads CreationResult before handing the canvas out. With an output
    // target the canvas records in segments: each flush finishes the recording so
    // far, hands it to the target and starts the next one over it.
    ZNTFileCanvas(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IStream* stream,
        IZNTFileEncoder* outputTarget = nullptr, IUnknown* outputHandler = nullptr) noexcept;

    static HRESULT Make(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IUnknown* target, IUnknown* context,
        IZNTCanvas2** canvas) noexcept;
    static HRESULT Construct(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IStream* stream,
        IZNTFileEncoder* outputTarget, IUnknown* context, IZNTCanvas2** canvas) noexcept;

    const WCHAR* GetClassNameW() const noexcept override { return u"ZNTFileCanvas"; }
    // IUnknown, shared by every interface of the canvas. Beside the canvas's
    // interfaces it answers IZNTFileHelper, IZNTFileStorage, IPersistStream, and
    // IZNTOutputCanvas with an output target.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ZNTCanvas::AddRef(); }
    ULONG Release() override { return ZNTCanvas::Release(); }

    // IZNTOutputCanvas: without an output target E_FAIL.
    HRESULT putref_OutputHandler(IUnknown* handler) override;
    HRESULT BeginOutput(std::intptr_t value) override;
    HRESULT EndOutput() override;

    // IPersistStream: a finished recording saves its bytes from the magic to the end
    // record; one still in progress refuses with E_UNEXPECTED and reports the bytes
    // written so far as its size. Recordings are opened through IZNTEngine::LoadFile.
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream*) override { return S_FALSE; }
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    // IZNTFileHelper, as the recorded file answers it. A finished recording plays
    // through a reader of the canvas's own stream that shares the canvas's playback
    // state; one still being recorded has no end yet and answers E_UNEXPECTED, never
    // half a picture. The clear colour is the one the page was started with (S_FALSE
    // and null before a page start), the bounds are those of the drawing so far, and
    // the stream positions are those of the stream being written.
    HRESULT Paint(IZNTCanvas2* target, Kestrum::DRect* rect, SHORT direct, LONG releaseMask) override;
    // Also IZNTCanvas2's, which means the same.
    HRESULT get_Descriptor(IZNTCanvasDescriptor** descriptor) override;
    HRESULT get_ClearColor(IZNTColor** color) override;
    HRESULT QueryBounds(Kestrum::DRect* bounds) override;
    HRESULT PushStreamPosition(ULONGLONG value) override;
    HRESULT PopStreamPosition() override;
    HRESULT RestoreStreamPosition(ULONGLONG* value) override;
    HRESULT SetBaseTransformOffset(Kestrum::DPoint* offset) override;
    HRESULT ResetBaseTransforms() override;
    HRESULT QueryStoredRect(Kestrum::DRect* rect) override;
    HRESULT put_IgnoreTargetTransforms(VARIANT_BOOL ignore) override;
    HRESULT get_IgnoreTargetTransforms(VARIANT_BOOL* ignore) override;

    // Writes the end record and patches the head; then the recording can only be
    // read. The first write failure of the whole recording is returned. Finishing
    // again only hands out a new reader.
    HRESULT FinishRecording(IZNTFile** file) noexcept;

    HRESULT SetFirstTile(IZNTColor* clearColor) override;
    HRESULT NextTile(VARIANT_BOOL* more) override;
    HRESULT CreateCompatibleCanvas(IZNTCanvas2** canvas) override;
    HRESULT FlushAll(SHORT wait, SHORT convert) override;
    // Without an output target S_FALSE; with one, the segment recorded since the
    // page start goes to the target (STG_E_INVALIDFUNCTION before a page start).
    HRESULT FlushRect(RECT* rect, SHORT wait, SHORT convert) override;
    HRESULT DrawPath(IZNTPath* path, tovuZNTPaintOp op) override;
    HRESULT DrawMultiPath(IZNTMultiPath* multiPath, tovuZNTPaintOp op) override;
    HRESULT FillTriangles(
        tovuZNTTriangleType type, LONG count, Kestrum::DPoint* points, LONG valueCount, float* values) override;
    HRESULT DrawCompatibleImage(IZNTCompatibleImage* image, LONG x, LONG y, LONG width, LONG height,
        Kestrum::DRect* target, tovuZNTTextureFilter filter) override;
    HRESULT GetInternalData(LONG** data) override;
    // Writes the recording as one object argument, kept whole (RecordingNested.cpp).
    HRESULT ZNTFilePaint(IZNTFile* file, Kestrum::DRect* rect) override;

    // State records, written when the call is made (RecordingState.cpp).
    HRESULT put_BottomUpPage(VARIANT_BOOL bottomUp) override;
    HRESULT SetActiveRectInDeviceUnits(Kestrum::DRect* rect) override;
    HRESULT ResetActiveRect() override;
    HRESULT SetClipCombineMode(tovuZNTClipCombineMode mode) override;
    HRESULT GSParamsPush(LONG mask) override;
    HRESULT GSParamsPop() override;

    // Bracket records (RecordingBrackets.cpp). An open is recorded when the canvas
    // core accepted it, so that bracket ids on the target follow the recording's.
    HRESULT BracketOpenNamedGroup(WCHAR* name, LONG* id) override;
    HRESULT BracketOpenIsolatedGroup(double opacity, tovuZNTGroupBlendingMode mode, LONG* id) override;
    HRESULT BracketOpenClippingDraw(tovuZNTClipCombineMode mode, LONG* id) override;
    HRESULT BracketOpenNoOverlapMode(LONG* id) override;
    HRESULT BracketOpenGraphicState(LONG* id) override;
    HRESULT BracketOpenWireMode(IZNTColor* color, LONG* id) override;
    HRESULT BracketOpenHaloMode(double width, IZNTColor* color, LONG* id) override;
    HRESULT BracketOpenOverprint(LONG* id) override;
    HRESULT BracketClose(LONG id) override;
    HRESULT InsertComment(LONG length, BYTE* data) override;

    // What a recording does not hold yet: refused, so that nothing is lost silently.
    // A material changes what is drawn and has no record.
    HRESULT BracketOpenMaterial(IZNTBrush* brush, tovuZNTMaterialMode mode, LONG* id) override;

    // Text-object records (RecordingText.cpp). A creation is written first and
    // made on this canvas only when every write succeeded; a point text is
    // written as itself and then as the rectangle text the core measures it into.
    // Drawing the text object writes the draw with the glyphs' bounds; the core
    // does not draw it here. A push or pop is written when the core accepted it.
    HRESULT TextObjectCreatePoint(IZNTFormattedText* text) override;
    HRESULT TextObjectCreateRect(IZNTFormattedText* text, double width, double height, VARIANT_BOOL wrap) override;
    HRESULT TextObjectCreateArea(
        IZNTFormattedText* text, IZNTMultiPath* area, Kestrum::Transformation2D* transform, VARIANT_BOOL wrap) override;
    HRESULT TextObjectCreateCurve(IZNTFormattedText* text, IZNTPath* curve, Kestrum::Transformation2D* transform,
        VARIANT_BOOL mayPassEnd, VARIANT_BOOL wrap) override;
    HRESULT TextObjectCreateCurveSmooth(
        IZNTFormattedText* text, IZNTPath* curve, Kestrum::Transformation2D* transform, double offset) override;
    HRESULT TextObjectDrawOffset(double dx, double dy, SHORT simpleDrawer, VARIANT_BOOL geometry) override;
    HRESULT TextObjectDrawCallback(tovuZNTPaintOp op) override;
    HRESULT TextObjectPush() override;
    HRESULT TextObjectPop() override;
    HRESULT TextObjectDestroy() override;

protected:
    ~ZNTFileCanvas() override;
    HRESULT ClippingDrawOpenImpl(tovuZNTClipCombineMode mode) noexcept override;
    HRESULT ClippingDrawCloseImpl() noexcept override;
    HRESULT ClippingStateCloseImpl() noexcept override;
    HRESULT ClippingStateOpenImpl(LONG mode, bool internal) noexcept override;
    HRESULT BracketOpenClippingStateImpl(LONG mode, LONG* id, bool internal) noexcept override;
    HRESULT BracketColorSubstitutionImpl(IZNTColor* fill, IZNTColor* stroke, LONG* id) noexcept override;
    HRESULT BracketDummy(LONG* id) noexcept override;
    HRESULT RealizeStrokeImpl(RefObject** realized) noexcept override;
    HRESULT RealizeFillImpl(RefObject** realized) noexcept override;
    void ApplyScissorRectImpl() noexcept override { }
    HRESULT CreateRasterTextureImpl(
        IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, bool flag, RefObject** texture) noexcept override;
    // The core's realisation, with the brackets it may open left unrecorded.
    HRESULT CreateCompatibleImageInternal(IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, bool singleTile,
        bool asIs, IZNTCompatibleImage** compatibleImage) noexcept override;
    void DrawGlyphBitmapImpl(int, int, int, int, const BYTE*, int) noexcept override { }
    void DrawGlyphBitmap2Impl(int, int, int, int, const BYTE*, int) noexcept override { }

private:
    enum class PageState
    {
        AwaitingPage,
        Recording,
        Finished,
    };

    // The pen's values that records carry.
    struct PenValues
    {
        double width = 0;
        std::uint32_t caps = 0, joins = 0;
        double miterLimit = 0;
        std::vector<double> dashes;
        double offsetInTemplate = 0, additionalDelta = 0;
        std::uint32_t templateOptions = 0;
        double trimStart = 0, trimEnd = 0;
        bool trimStartRelative = false, trimEndRelative = false;
        bool brushFollowsStroke = false;
    };

    // The fill effect's values that records carry.
    struct FillEffectValues
    {
        std::uint32_t effect = 0;
        double radius = 0, rotation = 0;
        std::uint32_t embossOptions = 0, softedgeOptions = 0;
        Kw::ComPtr<IZNTTextureBrush> effectBrush;
        friend bool operator==(const FillEffectValues& a, const FillEffectValues& b) noexcept
        {
            return a.effect == b.effect && a.radius == b.radius && a.rotation == b.rotation
                && a.embossOptions == b.embossOptions && a.softedgeOptions == b.softedgeOptions
                && a.effectBrush.Get() == b.effectBrush.Get();
        }
    };

    // What a fill or stroke paints with: a colour by its saved bytes, or a brush.
    struct WrittenSource
    {
        std::vector<std::uint8_t> colorBytes;
        Kw::ComPtr<IZNTBrush> brush;
    };

    // The state the stream last said, unknown (empty) until first written. After a
    // page start, a pop, a bracket close or an isolated-group open the target's
    // state is not known, and all of it is unknown again.
    struct WrittenState
    {
        std::optional<Kestrum::Transformation2D> world, page, text, pattern;
        std::optional<WrittenSource> fill, stroke;
        std::optional<PenValues> pen;
        std::optional<FillEffectValues> fillEffect;
        std::optional<std::uint32_t> blendingMode, renderingIntent;
        std::optional<bool> blackPointCompensation, simpleTextFormatting;
    };

    // The clip state a clipping-state bracket restores on this canvas. A bracket of
    // mode 3 in output mode is a scope: closed without a drawing inside, the stream
    // is cut back to where its open record began.
    struct ZNTFClipStateEntry
    {
        Kestrum::DRect scissor, activeRect;
        LONG mode = 0;
        bool scope = false;
        std::uint64_t position = 0; // the stream position before the open record
        std::uint32_t scopeNumber = 0; // the object caches' scope of what it sent
        bool scopeHadDrawing = false; // m_bScopeHasDrawing of the enclosing scope
    };

    HRESULT WriteHead(IZNTCanvasDescriptor* descriptor) noexcept;
    // STG_E_INVALIDFUNCTION unless a page is being recorded.
    HRESULT Gate() const noexcept;
    // Writes the state that differs from what the stream last said: the
    // transformations and canvas settings always, the fill and stroke ahead of a
    // drawing.
    HRESULT WriteChangedState(bool drawing) noexcept;
    HRESULT WriteChangedSource(IZNTDrawProperties& properties, std::optional<WrittenSource>& written,
        Opcode colorRecord, Opcode brushRecord) noexcept;
    HRESULT WriteChangedPen(IZNTStroke& stroke) noexcept;
    // What the raster canvas refuses to paint is refused here, unrecorded.
    HRESULT CheckPaintable(std::uint32_t op) noexcept;
    HRESULT WriteChangedSettings() noexcept;
    HRESULT WriteChangedFillEffect(IZNTFill& fill) noexcept;
    // An accepted open: its record header follows the state it depends on.
    HRESULT WriteBracketOpen(Opcode opcode, std::uint8_t arguments) noexcept;
    HRESULT WriteLayerEffects() noexcept;
    // Joins the bounds of a drawing record into m_Bounds.
    void UniteBounds(const Kestrum::DRect& bounds) noexcept;
    HRESULT Position(std::uint64_t& position) const noexcept;
    HRESULT SeekTo(std::uint64_t position) const noexcept;
    HRESULT MakeReader(IZNTFile** file) noexcept;
    // After a segment went out: the next one is recorded over it, from a fresh
    // object-cache record.
    HRESULT StartSegment() noexcept;
    // A drawing record was written: the scope it lies in is kept.
    void MarkDrawing() noexcept;
    // A record whose effect outlives the scope (a push, a pop, the page orientation,
    // the clip combination) was written: cutting the scope would lose it.
    void KeepScope() noexcept { m_bScopeHasDrawing = true; }
    HRESULT RollBackScope(const ZNTFClipStateEntry& entry) noexcept;
    // The page-unit bounds of the current text object's glyphs drawn at an offset.
    HRESULT TextObjectBounds(double dx, double dy, Kestrum::DRect* bounds) noexcept;
    // The header and the text of a creation record; the status of every write so far.
    HRESULT WriteTextObjectCreation(Opcode opcode, std::uint8_t arguments, IZNTFormattedText* text) noexcept;

    Kw::ComPtr<IStream> m_ipStream;
    RecordWriter m_Writer;
    ZNTFileStorage m_Storage;
    PageState m_PageState = PageState::AwaitingPage;
    std::uint64_t m_nStart = 0; // the stream position of the magic
    std::uint64_t m_nLengthFieldPos = 0;
    std::uint64_t m_nRecordAreaStart = 0;
    std::uint64_t m_nPlayStart = 0;
    std::uint64_t m_nTotalLength = 0;
    Kestrum::DRect m_Bounds; // union of the drawing records' bounds, page units
    Kw::ComPtr<IZNTColor> m_ipRecordedClearColor; // as the page start wrote it
    PlaybackState m_PlaybackState;
    // The reader a finished recording plays through, made on its first playback and
    // dropped when the canvas records again.
    Kw::ComPtr<ZNTFile> m_ipPlayer;
    WrittenState m_Written;
    // Set while the canvas core runs an operation whose inner calls are not recorded
    // (the page start's resets, the graphic-state bracket's clipping state).
    bool m_bInternalCall = false;
    bool m_bInClippingDraw = false;
    // The last layer-effect list written held effects: a group without them says so.
    bool m_bLayerEffectsWritten = false;
    std::vector<ZNTFClipStateEntry> m_ClipStateStack;
    Kw::ComPtr<IZNTFileEncoder> m_pOutputTarget;
    Kw::ComPtr<IUnknown> m_pOutputHandler;
    const bool m_bOutputMode;
    bool m_bScopeHasDrawing = true;
    // The lowest bracket index whose scope a close has rolled back.
    LONG m_nRolledBackBracket = -1;
};

} // namespace ZNT::Recording
