// What our side of the benchmark needs of the library, through its public interfaces: an
// engine of this thread, canvases, paths, colours, images and formatted text.
#pragma once

#include "Scenes.h"

#include <ZNTCanvas.h>
#include <ZNTColor.h>
#include <ZNTDescriptors.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>
#include <ZNTIdentifiers.h>
#include <ZNTImage.h>
#include <ZNTRaster.h>
#include <ZNTText.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern "C" HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** object);

namespace bench {

inline void Check(HRESULT hr, const char* what)
{
    if (FAILED(hr))
        throw std::runtime_error(std::string("znt: ") + what + " failed");
}

// A held reference.
template <class T> struct Ref
{
    T* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept
        : p(other.p)
    {
        other.p = nullptr;
    }
    Ref& operator=(Ref&& other) noexcept
    {
        std::swap(p, other.p);
        return *this;
    }
    ~Ref()
    {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    T** operator&() { return &p; }
    void** Out() { return reinterpret_cast<void**>(&p); }
};

// Creates an object of a class of the library.
template <class T> Ref<T> Create(REFCLSID classId)
{
    Ref<IClassFactory> classObject;
    Check(DllGetClassObject(classId, IID_IClassFactory, classObject.Out()), "a class object");
    Ref<T> object;
    Check(classObject->CreateInstance(nullptr, IID_OF<T>, object.Out()), "an object");
    return object;
}

class ZntSession
{
public:
    explicit ZntSession(Target target = Target::Rgb8);

    // A raster canvas of the session's target.
    Ref<IZNTCanvas2> CreateCanvas(double width, double height);
    Ref<IZNTCanvas2> CreateRecordingCanvas(double width, double height);

    // The shape as one path (even-odd).
    Ref<IZNTPath> MakePath(const Shape& shape);

    Ref<IZNTColor> Rgb(const Colour& colour, double alpha);
    Ref<IZNTColor> Cmyk(double c, double m, double y, double k, double alpha);
    Ref<IZNTColorSpace> SpotSpace(const char16_t* name);
    Ref<IZNTColor> Spot(IZNTColorSpace* space, double tint, double alpha);

    // The scene's font (kLabelFamily, kLabelStyle, kLabelSize) and a text of one paragraph format in it.
    Ref<IZNTFont> LabelFont();
    Ref<IZNTFormattedText> MakeText(IZNTFont* font, const std::string& ascii);

    // An image of premultiplied blue, green, red, alpha rows, through the PNG encoder and back.
    Ref<IZNTImage> MakeImage(const std::vector<std::uint8_t>& pixels, int width, int height);

    Ref<IZNTEngine> engine;
    Ref<IZNTClassFactory> factory;

private:
    Target m_Target;
};

} // namespace bench
