// The recording canvas paints a recorded file as one record: the nested recording
// travels whole, as an object argument, with the rectangle it is painted into. Its
// records are not copied into this recording, so that it plays as a unit, with its own
// page, background and state saved around it, and a recording painted many times is
// stored once.
#include "recording/RecordedFile.h"
#include "recording/RecordingCanvas.h"

namespace ZNT::Recording {

using Kestrum::DRect;
using Kestrum::Transformation2D;

HRESULT ZNTFileCanvas::ZNTFilePaint(IZNTFile* file, DRect* rect)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_NULL(file);
    RETURN_IF_NULL(rect);
    // What another canvas could not play is refused here, unrecorded.
    auto helper = Kw::QueryAs<IZNTFileHelper>(file);
    auto persist = Kw::QueryAs<IPersistStream>(file);
    if (!helper || !persist)
        return E_NOINTERFACE;
    ULARGE_INTEGER size{};
    RETURN_IF_FAILED(persist->GetSizeMax(&size));

    // The marks land where the playback will put them: the page background fills the
    // rectangle, and the nested drawing is mapped onto it as this page is oriented.
    DRect nested;
    RETURN_IF_FAILED(helper->QueryBounds(&nested));
    Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
    RETURN_IF_FAILED(helper->get_Descriptor(descriptor.Put()));
    double width = 0, height = 0;
    RETURN_IF_FAILED(descriptor->GetSize(&width, &height));
    const DRect source = IsBottomUpPage() ? DRect{0, height, width, 0} : DRect{0, 0, width, height};
    // An empty rectangle maps the page onto nothing, and nothing is drawn.
    DRect bounds = *rect;
    if (!nested.IsEmpty() && !rect->IsEmpty()) {
        RectToRectTransform(source, *rect).TransformRect(nested);
        Unite(bounds, nested);
    }
    Transformation2D world;
    RETURN_IF_FAILED(TransformQuery(&world));
    world.TransformRect(bounds);

    // The playback maps the rectangle through the world and page transformations the
    // stream says; the fill and stroke it does not use.
    RETURN_IF_FAILED(WriteChangedState(false));
    m_Writer.WriteRecordHeader(ZNTF_FilePaint, 2);
    m_Writer.Latch(m_Storage.WriteNestedFile(file));
    m_Writer.WriteArgDRect(*rect);
    RETURN_IF_FAILED(m_Writer.Status());
    UniteBounds(bounds);
    MarkDrawing();
    return S_OK;
}

} // namespace ZNT::Recording
