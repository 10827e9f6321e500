// This library's side of every scene, through its public interfaces only.
#include "Renderers.h"

#include <ZNTCanvas.h>
#include <ZNTColor.h>
#include <ZNTDescriptors.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>
#include <ZNTIdentifiers.h>
#include <ZNTRaster.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

extern "C" HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** object);

namespace bench {
namespace {

void Check(HRESULT hr, const char* what)
{
    if (FAILED(hr))
        throw std::runtime_error(std::string("znt: ") + what + " failed");
}

template <class T> struct Ref
{
    T* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref(Ref&& other) noexcept
        : p(other.p)
    {
        other.p = nullptr;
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

template <class T> void Create(REFCLSID classId, Ref<T>& object)
{
    Ref<IClassFactory> classObject;
    Check(DllGetClassObject(classId, IID_IClassFactory, classObject.Out()), "a class object");
    Check(classObject->CreateInstance(nullptr, IID_OF<T>, object.Out()), "an object");
}

class ZntRenderer final : public Renderer
{
public:
    explicit ZntRenderer(const Scene& scene)
        : m_Scene(scene)
    {
        Create(CLSID_ZNTEngine, m_Engine);
        Ref<IZNTCanvasDescriptorSetup> setup;
        Create(CLSID_ZNTRasterizerSetup, setup);
        Check(setup->PutSize(kWidth, kHeight), "the size");
        Ref<IZNTCanvasDescriptor> descriptor;
        Check(setup->CreateDescriptor(&descriptor), "the descriptor");
        Check(m_Engine->CreateCanvas(descriptor.p, &m_Canvas), "the canvas");
        Check(m_Canvas->get_Fill(&m_Fill), "the fill");
        Check(m_Canvas->get_Stroke(&m_Stroke), "the stroke");
        Check(m_Stroke->put_Width(scene.lineWidth > 0 ? scene.lineWidth : 1), "the stroke width");
        Check(m_Stroke->put_Joins(tovuZNTJoinsRound), "the joins");
        Check(m_Stroke->put_Caps(tovuZNTCapsButt), "the caps");

        Ref<IZNTClassFactory> factory;
        Check(m_Engine->get_ClassFactory(&factory), "the class factory");
        for (std::size_t i = 0; i < scene.shapes.size(); ++i) {
            Ref<IZNTPath> path;
            Check(m_Engine->CreatePath(&path), "a path");
            for (const auto& ring : scene.shapes[i].rings) {
                path->MoveToXY(ring[0].x, ring[0].y);
                for (std::size_t k = 1; k < ring.size(); ++k)
                    path->LineToXY(ring[k].x, ring[k].y);
                path->CloseFigure();
            }
            path->put_FillRuleFlag(0); // even-odd
            m_Paths.push_back(std::move(path));

            Ref<IZNTRGBColor> rgb;
            Check(factory->CreateRGBColor(&rgb), "a colour");
            const auto& c = scene.colours[i];
            auto channel = [](double v) { return static_cast<tovuRGBA8>(std::lround(v * 255)); };
            rgb->put_RGBA8(channel(kAlpha) << 24 | channel(c.red) << 16 | channel(c.green) << 8 | channel(c.blue));
            Ref<IZNTColor> colour;
            Check(rgb->QueryInterface(IID_IZNTColor, colour.Out()), "a colour");
            m_Colours.push_back(std::move(colour));
        }
        Ref<IZNTRGBColor> clear;
        Check(factory->CreateRGBColor(&clear), "the clear colour");
        clear->put_RGBA8(0);
        Check(clear->QueryInterface(IID_IZNTColor, m_Clear.Out()), "the clear colour");
    }

    void Draw() override
    {
        m_Canvas->SetFirstTile(m_Clear.p);
        const bool fill = m_Scene.operation == Operation::FillEvenOdd;
        IZNTDrawProperties* properties = fill ? static_cast<IZNTDrawProperties*>(m_Fill.p) : m_Stroke.p;
        const auto op = fill ? tovuZNTPaintOpFill : tovuZNTPaintOpStroke;
        for (std::size_t i = 0; i < m_Paths.size(); ++i) {
            properties->putref_Color(m_Colours[i].p);
            m_Canvas->DrawPath(m_Paths[i].p, op);
        }
        m_Canvas->FlushAll(1, 0);
    }

    std::vector<std::uint8_t> Pixels() override
    {
        Ref<IZNTRasterCanvasFlushResult> result;
        Check(m_Canvas->QueryInterface(IID_IZNTRasterCanvasFlushResult, result.Out()), "the flush result");
        const ZNT_BitmapHeader* header = nullptr;
        void* bits = nullptr;
        Check(result->GetRenderedBitmap(&header, &bits, nullptr, nullptr), "the pixels");
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(pixels.data() + static_cast<std::size_t>(y) * kWidth * 4,
                static_cast<const std::uint8_t*>(bits) + y * header->stride, kWidth * 4);
        return pixels;
    }

private:
    const Scene& m_Scene;
    Ref<IZNTEngine> m_Engine;
    Ref<IZNTCanvas2> m_Canvas;
    Ref<IZNTFill> m_Fill;
    Ref<IZNTStroke> m_Stroke;
    Ref<IZNTColor> m_Clear;
    std::vector<Ref<IZNTPath>> m_Paths;
    std::vector<Ref<IZNTColor>> m_Colours;
};

} // namespace

std::unique_ptr<Renderer> MakeZntRenderer(const Scene& scene)
{
    return std::make_unique<ZntRenderer>(scene);
}

} // namespace bench
