// What the fuzzers share: objects from the library's class table, streams over the
// input, a small raster canvas to draw and play on, and a reader of numbers from the
// input that runs out as zeros.
//
// A fuzzer goes through the public interfaces only, as a host would: what it reaches
// is what outside bytes can reach.
#pragma once

#include <KwCore/ComPtr.h>
#include <ZNTCanvas.h>
#include <ZNTColor.h>
#include <ZNTDescriptors.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>
#include <ZNTIdentifiers.h>
#include <ZNTRaster.h>
#include <ZNTStreams.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

extern "C" HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** object);

namespace fuzz {

using Kw::ComPtr;

// A new object of a class of the table; null when the class makes none.
template <class T> ComPtr<T> Create(REFCLSID classId)
{
    ComPtr<IClassFactory> classObject;
    ComPtr<T> object;
    if (SUCCEEDED(DllGetClassObject(classId, IID_IClassFactory, classObject.PutVoid())))
        classObject->CreateInstance(nullptr, IID_OF<T>, object.PutVoid());
    return object;
}

// The calling thread's engine and its factory, made once.
inline IZNTEngine* Engine()
{
    static const ComPtr<IZNTEngine> engine = Create<IZNTEngine>(CLSID_ZNTEngine);
    return engine.Get();
}

inline IZNTClassFactory* Factory()
{
    static const ComPtr<IZNTClassFactory> factory = [] {
        ComPtr<IZNTClassFactory> made;
        Engine()->get_ClassFactory(made.Put());
        return made;
    }();
    return factory.Get();
}

// A read-only stream over the input.
inline ComPtr<IStream> Input(const std::uint8_t* data, std::size_t size)
{
    ComPtr<IStream> stream;
    CreateZNTMemoryStreamOnMemory(const_cast<BYTE*>(data), size, true, stream.Put());
    return stream;
}

inline ComPtr<IStream> Output()
{
    ComPtr<IStream> stream;
    CreateZNTMemoryStream(0, stream.Put());
    return stream;
}

// Rewinds a stream that was written, for reading it back.
inline IStream* Rewound(IStream* stream)
{
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    return stream;
}

// A white raster canvas of a few pixels: enough to reach every drawing route.
inline ComPtr<IZNTCanvas2> SmallCanvas(double width = 24, double height = 16)
{
    const auto setup = Create<IZNTCanvasDescriptorSetup>(CLSID_ZNTRasterizerSetup);
    ComPtr<IZNTCanvasDescriptor> descriptor;
    ComPtr<IZNTCanvas2> canvas;
    if (!setup || FAILED(setup->PutSize(width, height)) || FAILED(setup->CreateDescriptor(descriptor.Put())))
        return canvas;
    Engine()->CreateCanvas(descriptor.Get(), canvas.Put());
    return canvas;
}

inline ComPtr<IZNTColor> Rgb(std::uint32_t argb)
{
    ComPtr<IZNTRGBColor> color;
    Factory()->CreateRGBColor(color.Put());
    color->put_RGBA8(static_cast<tovuRGBA8>(argb));
    return color.As<IZNTColor>();
}

// Reads the input front to back; past its end every value is zero.
class Bytes
{
public:
    Bytes(const std::uint8_t* data, std::size_t size)
        : m_Data(data)
        , m_Size(size)
    { }

    bool Empty() const { return m_At >= m_Size; }

    std::uint8_t Byte() { return Empty() ? 0 : m_Data[m_At++]; }

    // A number in [0, count).
    unsigned Choice(unsigned count) { return count ? Byte() % count : 0; }

    // A coordinate that is ordinary most of the time and hostile otherwise: zero,
    // a denormal, huge, infinite or not a number.
    double Number()
    {
        switch (Byte() >> 4) {
        case 0:
            return 0.0;
        case 1:
            return std::numeric_limits<double>::denorm_min();
        case 2:
            return 1e300;
        case 3:
            return -std::numeric_limits<double>::infinity();
        case 4:
            return std::numeric_limits<double>::quiet_NaN();
        case 5: {
            double raw = 0;
            for (std::size_t i = 0; i < sizeof raw; ++i)
                reinterpret_cast<std::uint8_t*>(&raw)[i] = Byte();
            return raw;
        }
        default:
            return (static_cast<int>(Byte()) - 64) * 0.5;
        }
    }

    Kestrum::DPoint Point() { return {Number(), Number()}; }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_At = 0;
};

} // namespace fuzz
