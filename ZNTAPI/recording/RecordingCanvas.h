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
#include "recording/RecordWriter.h"

#include <ZNTRecording.h>

#include <optional>
#include <vector>

namespace ZNT::Recording {

class ZNTFileCanvas final : public ZNTCanvas
{
public:
    // The caller reads CreationResult before handing the canvas out.
    ZNTFileCanvas(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IStream* stream) noexcept;

    static HRESULT Make(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IUnknown* target, IUnknown* context,
        IZNTCanvas2** canvas) noexcept;

    const WCHAR* GetClassNameW() const noexcept override { return u"ZNTFileCanvas"; }
    // Answers IZNTFileStorage beside the canvas's interfaces.
    HRESULT QueryInterface(REFIID riid, void** object) override;

    // Writes the end record and patches the head; then the recording can only be
    // read. The first write failure of the whole recording is returned. Finishing
    // again only hands out a new reader.
    HRESULT FinishRecording(IZNTFile** file) noexcept;

    HRESULT SetFirstTile(IZNTColor* clearColor) override;
    HRESULT NextTile(VARIANT_BOOL* more) override;
    HRESULT CreateCompatibleCanvas(IZNTCanvas2** canvas) override;
    HRESULT FlushAll(SHORT wait, SHORT convert) override;
    HRESULT FlushRect(RECT* rect, SHORT wait, SHORT convert) override;
    HRESULT FlushRectAsync(RECT* rect, SHORT wait, IZNTAsyncCallback* callback) override;
    HRESULT DrawPath(IZNTPath* path, tovuZNTPaintOp op) override;
    HRESULT DrawMultiPath(IZNTMultiPath* multiPath, tovuZNTPaintOp op) override;
    HRESULT SetClipCombineMode(tovuZNTClipCombineMode mode) override;
    HRESULT DrawCompatibleImage(IZNTCompatibleImage* image, LONG x, LONG y, LONG width, LONG height,
        Kestrum::DRect* target, tovuZNTTextureFilter filter) override;
    HRESULT put_BlendingMode(tovuZNTBlendingMode mode) override;
    HRESULT get_BlendingMode(tovuZNTBlendingMode* mode) override;
    HRESULT GetInternalData(LONG** data) override;

    // Brackets and settings that change what is drawn but have no records yet: they
    // are refused, so that a recording never plays differently from the drawing.
    HRESULT BracketOpenColorSubstitution(IZNTColor* fill, IZNTColor* stroke, LONG* id) override;
    HRESULT BracketOpenNoOverlapMode(LONG* id) override;
    HRESULT BracketOpenWireMode(IZNTColor* color, LONG* id) override;
    HRESULT BracketOpenHaloMode(double width, IZNTColor* color, LONG* id) override;
    HRESULT BracketOpenIsolatedGroup(double opacity, tovuZNTGroupBlendingMode mode, LONG* id) override;
    HRESULT BracketOpenOverprint(LONG* id) override;
    HRESULT BracketOpenMaterial(IZNTBrush* brush, tovuZNTMaterialMode mode, LONG* id) override;
    HRESULT FillTriangles(
        tovuZNTTriangleType type, LONG count, Kestrum::DPoint* points, LONG valueCount, float* values) override;
    HRESULT put_LayerEffectList(IZNTLayerEffectList* list) override;

protected:
    ~ZNTFileCanvas() override;
    HRESULT ClippingDrawOpenImpl(tovuZNTClipCombineMode mode) noexcept override;
    HRESULT ClippingDrawCloseImpl() noexcept override;
    HRESULT ClippingStateCloseImpl() noexcept override;
    HRESULT ClippingStateOpenImpl(LONG mode, bool internal) noexcept override;
    HRESULT RealizeStrokeImpl(RefObject** realized) noexcept override;
    HRESULT RealizeFillImpl(RefObject** realized) noexcept override;
    void ApplyScissorRectImpl() noexcept override { }
    HRESULT CreateRasterTextureImpl(
        IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, bool flag, RefObject** texture) noexcept override;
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
    };

    // The state the stream last said, unknown (empty) until first written.
    struct WrittenState
    {
        std::optional<Kestrum::Transformation2D> world, page;
        std::optional<std::vector<std::uint8_t>> fillColor, strokeColor;
        std::optional<PenValues> pen;
    };

    HRESULT WriteHead(IZNTCanvasDescriptor* descriptor) noexcept;
    HRESULT WriteChangedState(std::uint32_t op) noexcept;
    HRESULT WriteChangedPen(IZNTStroke& stroke) noexcept;
    HRESULT Position(std::uint64_t& position) const noexcept;
    HRESULT SeekTo(std::uint64_t position) const noexcept;
    HRESULT MakeReader(IZNTFile** file) noexcept;

    Kw::ComPtr<IStream> m_ipStream;
    RecordWriter m_Writer;
    ZNTFileStorage m_Storage;
    PageState m_PageState = PageState::AwaitingPage;
    std::uint64_t m_Start = 0; // the stream position of the magic
    std::uint64_t m_LengthFieldPos = 0;
    std::uint64_t m_RecordAreaStart = 0;
    std::uint64_t m_PlayStart = 0;
    std::uint64_t m_TotalLength = 0;
    Kestrum::DRect m_Bounds; // union of the drawing records' bounds, page units
    WrittenState m_Written;
};

} // namespace ZNT::Recording
