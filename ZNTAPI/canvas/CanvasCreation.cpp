/*
 * Chooses and calls the function that builds a canvas for a descriptor. Subsystems register their
 * makers in a global table, and each request works on a copy of that table taken under the mutex.
 * Descriptors with an output interface are resolved by what their target supports, the others by
 * their type number. Information canvases are built here directly and need no registration.
 */
#include "canvas/CanvasCreation.h"

#include "canvas/InformationCanvas.h"

#include <KwCore/Status.h>

#include <mutex>
#include <new>

namespace ZNT {

namespace {

std::mutex g_MakersMutex;
CanvasMakers g_Makers;

// Returns a copy so that the mutex is free again before a maker is called. std::mutex is not
// recursive, so a maker that registered or created something under the lock would deadlock.
CanvasMakers Makers() noexcept
{
    const std::lock_guard lock(g_MakersMutex);
    return g_Makers;
}

// Asks the target for the raster encoder first, then for the recording encoder, so a target
// offering both becomes a raster canvas. The encoder and context are held only for the duration of
// the call; a maker that keeps them needs its own references.
HRESULT CreateForOutput(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IZNTOutputCanvasDescriptor* output,
    IZNTCanvas2** canvas) noexcept
{
    Kw::ComPtr<IUnknown> target, context;
    output->get_OutputTarget(target.Put());
    output->get_OutputContext(context.Put());
    if (!target)
        return E_INVALIDARG;
    const CanvasMakers makers = Makers();
    Kw::ComPtr<IUnknown> encoder;
    if (makers.rasterEncoder && SUCCEEDED(target->QueryInterface(*makers.rasterEncoder, encoder.PutVoid())))
        return makers.raster ? makers.raster(engine, descriptor, encoder.Get(), context.Get(), canvas) : E_NOTIMPL;
    if (makers.recordingEncoder && SUCCEEDED(target->QueryInterface(*makers.recordingEncoder, encoder.PutVoid())))
        return makers.recording ? makers.recording(engine, descriptor, encoder.Get(), context.Get(), canvas)
                                : E_NOTIMPL;
    return E_INVALIDARG;
}

} // namespace

CanvasServices g_Services;

// Replaces the whole set, unlike RegisterCanvasMakers, which merges.
void RegisterCanvasServices(const CanvasServices& services) noexcept
{
    const std::lock_guard lock(g_MakersMutex);
    g_Services = services;
}

CanvasServices RegisteredCanvasServices() noexcept
{
    const std::lock_guard lock(g_MakersMutex);
    return g_Services;
}

void RegisterCanvasMakers(const CanvasMakers& makers) noexcept
{
    const std::lock_guard lock(g_MakersMutex);
    // Only non-null members overwrite. If one call gives raster and a later one gives only
    // recording, both end up set; passing null therefore cannot unregister a maker.
    auto merge = [](auto& held, auto given) {
        if (given)
            held = given;
    };
    merge(g_Makers.raster, makers.raster);
    merge(g_Makers.recording, makers.recording);
    merge(g_Makers.finishRecording, makers.finishRecording);
    merge(g_Makers.loadRecording, makers.loadRecording);
    merge(g_Makers.rasterEncoder, makers.rasterEncoder);
    merge(g_Makers.recordingEncoder, makers.recordingEncoder);
}

HRESULT FinishRecordingCanvas(IZNTCanvas2* canvas, IZNTFile** file) noexcept
{
    const CanvasMakers makers = Makers();
    return makers.finishRecording ? makers.finishRecording(canvas, file) : E_NOTIMPL;
}

HRESULT LoadRecordedFile(IZNTEngine* engine, IStream* stream, IZNTFile** file) noexcept
{
    const CanvasMakers makers = Makers();
    return makers.loadRecording ? makers.loadRecording(engine, stream, file) : E_NOTIMPL;
}

HRESULT CreateInformationCanvas(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IZNTCanvas2** canvas) noexcept
{
    RETURN_IF_NULL(canvas);
    *canvas = nullptr;
    auto* made = new (std::nothrow) ZNTInformationCanvas(engine, descriptor);
    if (!made)
        return E_OUTOFMEMORY;
    // Adopting takes over the construction's reference, so a failed creation result frees the
    // canvas on return. The copy made for Detach adds the reference that the caller receives.
    const auto held = Kw::ComPtr<IZNTCanvas2>::Adopt(made);
    RETURN_IF_FAILED(made->CreationResult());
    *canvas = Kw::ComPtr<IZNTCanvas2>(held).Detach();
    return S_OK;
}

HRESULT CreateCanvasForDescriptor(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IZNTCanvas2** canvas) noexcept
{
    RETURN_IF_NULL(canvas);
    *canvas = nullptr;
    RETURN_IF_NULL(descriptor);
    RETURN_IF_NULL(engine);
    ULONG type = 0;
    descriptor->get_CanvasType(&type);
    // The output interface is tested before the type, so such a descriptor does not reach the
    // switch.
    if (const auto output = Kw::QueryAs<IZNTOutputCanvasDescriptor>(descriptor))
        return CreateForOutput(engine, descriptor, output.Get(), canvas);
    const CanvasMakers makers = Makers();
    switch (type) {
    case tovuZNTCanvasTypeRaster:
        return makers.raster ? makers.raster(engine, descriptor, nullptr, nullptr, canvas) : E_NOTIMPL;
    case tovuZNTCanvasTypeRecording:
        return makers.recording ? makers.recording(engine, descriptor, nullptr, nullptr, canvas) : E_NOTIMPL;
    case tovuZNTCanvasTypeInformation:
        return CreateInformationCanvas(engine, descriptor, canvas);
    case tovuZNTCanvasTypeOutput:
        // An output type without the output interface.
        return E_INVALIDARG;
    default:
        return ZNT_E_UNSUPPORTED_CANVAS_TYPE;
    }
}

} // namespace ZNT
