// The text objects of a canvas, seen from the core.
//
// The text subsystem lays text out with the font engine, above the core; it installs
// its operations here when the library loads, and the canvas slots hand their work
// to them. A core built without text (its own tests) answers E_NOTIMPL. The current
// text processor and the stack of saved ones live in the canvas data.
#pragma once

#include <ZNTCanvas.h>

#include <cstdint>

class ZNTTextProcessor;

namespace ZNT {

class ZNTCanvas;

// What a text object is made of: the arguments of the creation slots.
struct TextObjectRequest
{
    std::int32_t type = 1; // TextObjectType
    IZNTFormattedText* text = nullptr;
    IZNTPath* path = nullptr; // curve text
    IZNTMultiPath* area = nullptr; // area text
    Kestrum::Transformation2D* transform = nullptr; // geometry to page units; null: identity
    double width = 0.0, height = 0.0; // rectangle text
    bool renderOption = false;
    bool wrap = false;
    bool smooth = false;
    double baselineOffset = 0.0;
};

class ZNTCanvasTextObjects
{
public:
    virtual HRESULT CreatePoint(ZNTCanvas& canvas, IZNTFormattedText* text) noexcept = 0;
    virtual HRESULT Create(ZNTCanvas& canvas, const TextObjectRequest& request) noexcept = 0;
    virtual HRESULT Exists(ZNTCanvas& canvas, VARIANT_BOOL* exists) noexcept = 0;
    virtual HRESULT DrawOffset(ZNTCanvas& canvas, double dx, double dy, bool simpleDrawer, bool geometry) noexcept = 0;
    virtual HRESULT DrawCallback(ZNTCanvas& canvas, tovuZNTPaintOp op) noexcept = 0;
    virtual HRESULT PathEnum(ZNTCanvas& canvas, double dx, double dy, IZNTTextPathEnum** enumerator, bool callbackMode,
        tovuZNTTextPathEnumOpts options, IZNTPath** links) noexcept = 0;
    virtual HRESULT Push(ZNTCanvas& canvas) noexcept = 0;
    virtual HRESULT Pop(ZNTCanvas& canvas) noexcept = 0;
    virtual HRESULT Destroy(ZNTCanvas& canvas) noexcept = 0;
    virtual HRESULT DoesFit(ZNTCanvas& canvas, VARIANT_BOOL* fits) noexcept = 0;
    virtual HRESULT CheckFit(ZNTCanvas& canvas, bool check) noexcept = 0;
    // kind: 0 runs, 1 script runs, 2 paragraph runs of the current processor's layout.
    virtual LONG RunCount(const ZNTTextProcessor& processor, int kind) noexcept = 0;
    virtual void DestroyProcessor(ZNTTextProcessor* processor) noexcept = 0;

protected:
    ~ZNTCanvasTextObjects() = default;
};

// Set once, at load, by the text subsystem.
inline ZNTCanvasTextObjects* g_pCanvasTextObjects = nullptr;

} // namespace ZNT
