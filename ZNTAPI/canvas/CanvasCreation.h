// How the engine turns a descriptor into a canvas.
//
// A descriptor that offers IZNTOutputCanvasDescriptor becomes a canvas by its
// output target (raster encoder or recording encoder), whatever type it reports;
// otherwise type 17 is a raster canvas, 18 a recording canvas and 20 an information
// canvas. The raster and recording canvases register their makers here.
#pragma once

#include <ZNTCanvas.h>

namespace ZNT {

// Makes the canvas of a subsystem: *canvas with its construction's reference, or a
// failure (the canvas's creation result included) with *canvas null.
using CanvasMaker = HRESULT (*)(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IUnknown* target,
    IUnknown* context, IZNTCanvas2** canvas) noexcept;

struct CanvasMakers
{
    CanvasMaker raster = nullptr; // target: the IZNTRasterEncoder, or null
    CanvasMaker recording = nullptr; // target: the recording encoder, or null
    // Finishing a recording canvas into a recorded file, and opening a stored one
    // (IZNTEngine::SaveFile and LoadFile).
    HRESULT (*finishRecording)(IZNTCanvas2* canvas, IZNTFile** file) noexcept = nullptr;
    HRESULT (*loadRecording)(IZNTEngine* engine, IStream* stream, IZNTFile** file) noexcept = nullptr;
    // The interfaces by which an output target is told apart.
    const IID* rasterEncoder = nullptr;
    const IID* recordingEncoder = nullptr;
};

// Called once by each subsystem that makes canvases: the non-null members of makers
// replace those registered before, the others stay, so that the raster and the
// recording subsystem can register in either order.
void RegisterCanvasMakers(const CanvasMakers& makers) noexcept;

class ZNTCanvas;

// What the core hands to neighbouring subsystems: the realisation of compatible
// images (the images of the raster canvas).
using CompatibleImageMaker = HRESULT (*)(ZNTCanvas& canvas, IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint,
    bool singleTile, bool asIs, IZNTCompatibleImage** compatibleImage) noexcept;

struct CanvasServices
{
    CompatibleImageMaker makeCompatibleImage = nullptr;
};

void RegisterCanvasServices(const CanvasServices& services) noexcept;
CanvasServices RegisteredCanvasServices() noexcept;

// IZNTEngine::SaveFile and LoadFile after their pointer checks; E_NOTIMPL while no
// recording subsystem is registered.
HRESULT FinishRecordingCanvas(IZNTCanvas2* canvas, IZNTFile** file) noexcept;
HRESULT LoadRecordedFile(IZNTEngine* engine, IStream* stream, IZNTFile** file) noexcept;

// IZNTEngine::CreateCanvas after its pointer checks: the canvas for descriptor.
// E_NOTIMPL for a kind whose maker is not registered.
HRESULT CreateCanvasForDescriptor(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IZNTCanvas2** canvas) noexcept;

// An information canvas for descriptor (type 20).
HRESULT CreateInformationCanvas(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, IZNTCanvas2** canvas) noexcept;

} // namespace ZNT
