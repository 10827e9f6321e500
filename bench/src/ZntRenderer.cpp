// This library's side of every scene, through its public interfaces only.
#include "Renderers.h"
#include "ZntSession.h"

#include <ZNTRecording.h>

#include <barrier>
#include <cmath>
#include <cstring>
#include <thread>

namespace bench {
namespace {

// Colours of the scene in the target's colour model, made before the clock.
class Palette
{
public:
    // The colours keep the indices of scene.colours, which the drawing loops use for shapes and
    // texts alike. The spot spaces must exist before the loop: an empty m_Spots is also what sends
    // the plain CMYK target to the last branch.
    Palette(ZntSession& session, const Scene& scene)
    {
        if (scene.target == Target::CmykSpots8) {
            for (const char16_t* name : {u"Bench Red", u"Bench Green", u"Bench Blue", u"Bench Gold"})
                m_Spots.push_back(session.SpotSpace(name));
        }
        for (std::size_t i = 0; i < scene.colours.size(); ++i) {
            const Colour& c = scene.colours[i];
            if (scene.target == Target::Rgb8 || scene.target == Target::Rgb16) {
                colours.push_back(session.Rgb(c, kAlpha));
            } else if (!m_Spots.empty() && i % 5 != 0) {
                // Shape 7 has 7 % 5 = 2 and takes m_Spots[1], Bench Green; shapes 0, 5, 10 and so
                // on stay in CMYK. Of the scene's colour only red is used here, as a spot colour
                // has a single component.
                colours.push_back(session.Spot(m_Spots[i % 5 - 1].p, c.red, kAlpha));
            } else {
                // Plain complements with no black: red 0.2, green 0.4, blue 0.8 become cyan 0.8,
                // magenta 0.6, yellow 0.2.
                colours.push_back(session.Cmyk(1 - c.red, 1 - c.green, 1 - c.blue, 0, kAlpha));
            }
        }
        outline = session.Rgb({0, 0, 0}, kAlpha);
    }

    std::vector<Ref<IZNTColor>> colours;
    Ref<IZNTColor> outline;

private:
    std::vector<Ref<IZNTColorSpace>> m_Spots;
};

// One canvas drawing the whole scene, on the thread that made it.
class SceneDrawer
{
public:
    // Prepares whatever the scene needs, so that Draw is left with drawing and text layout. The
    // recording comes last because it runs DrawOn, which uses the paths, the image and the texts
    // made above it.
    explicit SceneDrawer(const Scene& scene)
        : m_Scene(scene)
        , m_Session(scene.target)
        , m_Palette(m_Session, scene)
    {
        m_Canvas = m_Session.CreateCanvas(kWidth, kHeight);
        for (const Shape& shape : scene.shapes)
            m_Paths.push_back(m_Session.MakePath(shape));
        if (scene.operation == Operation::Image) {
            Ref<IZNTImage> image = m_Session.MakeImage(ImagePixels(), kImageSize, kImageSize);
            Check(m_Canvas->CreateCompatibleImage(image.p, nullptr, nullptr, VARIANT_FALSE, &m_Image), "the image");
        }
        if (!scene.labels.empty()) {
            // Texts are built before the clock, as paths are; their layout is timed.
            Ref<IZNTFont> font = m_Session.LabelFont();
            for (const Label& label : scene.labels)
                m_Texts.push_back(m_Session.MakeText(font.p, label.text));
        }
        if (scene.playback) {
            // Recorded once, through a recording canvas of the same size, and played from memory.
            Ref<IZNTCanvas2> recording = m_Session.CreateRecordingCanvas(kWidth, kHeight);
            // No flush here: the recording takes in the drawing calls, and Draw flushes the real
            // canvas after playing them.
            DrawOn(recording.p, false);
            Check(m_Session.engine->SaveFile(recording.p, &m_Recording), "the recording");
        }
    }

    // A recording, if the constructor made one, replaces the direct drawing. The reader and the
    // player are made anew for each picture, so their cost is part of the playback's time.
    void Draw()
    {
        if (m_Recording.p) {
            Ref<IZNTFile> reader;
            Check(m_Recording->CreateReader(&reader), "a reader");
            Ref<IZNTFileHelper> player;
            Check(reader->QueryInterface(IID_IZNTFileHelper, player.Out()), "the player");
            m_Canvas->SetFirstTile(nullptr);
            Kestrum::DRect page(0, 0, kWidth, kHeight);
            Check(player->Paint(m_Canvas.p, &page, 0, 0), "the playback");
            m_Canvas->FlushAll(1, 0);
            return;
        }
        DrawOn(m_Canvas.p, true);
    }

    // Reads the canvas as the last flush left it, so Draw must have run before. Rows are found
    // through the header's stride, which need not equal the packed row length of the result.
    std::vector<std::uint8_t> Pixels() const
    {
        Ref<IZNTRasterCanvasFlushResult> result;
        Check(m_Canvas->QueryInterface(IID_IZNTRasterCanvasFlushResult, result.Out()), "the flush result");
        const ZNT_BitmapHeader* header = nullptr;
        void* bits = nullptr;
        Check(result->GetRenderedBitmap(&header, &bits, nullptr, nullptr), "the pixels");
        if (header->colorType != tovuZNTColorSpaceTypeRGB)
            return {};
        // 16-bit channels are compared by their nearest 8-bit value.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(bits) + y * header->stride;
            std::uint8_t* out = pixels.data() + static_cast<std::size_t>(y) * kWidth * 4;
            if (header->precision == tovuZNTColorPrecisionType8bit) {
                std::memcpy(out, row, kWidth * 4);
                continue;
            }
            for (int i = 0; i < kWidth * 4; ++i) {
                std::uint16_t v;
                std::memcpy(&v, row + 2 * i, 2);
                // Adding half the divisor rounds to the nearest value: 128 gives 65407 / 65535 =
                // 0, 129 gives 65662 / 65535 = 1, and 65535 gives 255. The largest sum is below 17
                // million and fits 32 bits.
                out[i] = static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
            }
        }
        return pixels;
    }

    std::vector<std::uint8_t> Alpha() const
    {
        Ref<IZNTRasterCanvasFlushResult> result;
        Check(m_Canvas->QueryInterface(IID_IZNTRasterCanvasFlushResult, result.Out()), "the flush result");
        const ZNT_BitmapHeader* header = nullptr;
        void* bits = nullptr;
        Check(result->GetRenderedBitmap(&header, &bits, nullptr, nullptr), "the pixels");
        // Alpha is the last channel: after blue, green, red, or after the inks and spots.
        const int channels = header->colorType == tovuZNTColorSpaceTypeRGB ? 4 : 5 + header->spot;
        const int bytes = header->precision == tovuZNTColorPrecisionType8bit ? 1 : 2;
        std::vector<std::uint8_t> alpha(static_cast<std::size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(bits) + y * header->stride;
            for (int x = 0; x < kWidth; ++x) {
                // Skips x whole pixels and then all channels but the last. With four inks, four
                // spots and alpha there are 9 channels, so at 8 bits the alpha of pixel 2 is at
                // byte 2 * 9 + 8 = 26; at 16 bits the offset doubles.
                const std::uint8_t* at = row + (static_cast<std::size_t>(x) * channels + channels - 1) * bytes;
                std::uint16_t v = at[0];
                if (bytes == 2) {
                    std::memcpy(&v, at, 2);
                    v = static_cast<std::uint16_t>((v * 255u + 32767u) / 65535u);
                }
                alpha[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(v);
            }
        }
        return alpha;
    }

private:
    // The fill and stroke of the canvas's current group (each group has its own), with the
    // scene's pen.
    struct Properties
    {
        Ref<IZNTFill> fill;
        Ref<IZNTStroke> stroke;
    };

    Properties PropertiesOf(IZNTCanvas2* canvas) const
    {
        Properties p;
        Check(canvas->get_Fill(&p.fill), "the fill");
        Check(canvas->get_Stroke(&p.stroke), "the stroke");
        // A fill scene has a line width of 0 and gets 1 here, since the stroke is set up for every
        // scene, whether it is used or not.
        Check(p.stroke->put_Width(m_Scene.lineWidth > 0 ? m_Scene.lineWidth : 1), "the stroke width");
        Check(p.stroke->put_Joins(tovuZNTJoinsRound), "the joins");
        Check(p.stroke->put_Caps(tovuZNTCapsButt), "the caps");
        if (m_Scene.dash > 0) {
            double dashes[2] = {m_Scene.dash, m_Scene.dash};
            Check(p.stroke->SetTemplate(dashes, 2), "the dashes");
        }
        return p;
    }

    // Draws the scene on the given canvas, be it the real one or the recording one, so both
    // receive the same calls.
    void DrawOn(IZNTCanvas2* canvas, bool flush)
    {
        canvas->SetFirstTile(nullptr);
        if (m_Scene.roundClip) {
            LONG clip = -1;
            // What is drawn between open and close becomes the clip instead of paint, so this has
            // to come before the scene's own drawing. The circle has a radius of 1024 * 0.45 =
            // 460.8 pixels around (1024, 512).
            canvas->BracketOpenClippingDraw(tovuZNTClipCombineModeReplace, &clip);
            Kestrum::DPoint centre{kWidth / 2.0, kHeight / 2.0};
            canvas->DrawCircle(&centre, kHeight * 0.45, tovuZNTPaintOpFill);
            canvas->BracketClose(clip);
        }
        switch (m_Scene.operation) {
        case Operation::FillEvenOdd:
        case Operation::Stroke:
            DrawShapes(canvas, m_Scene.operation == Operation::FillEvenOdd);
            break;
        case Operation::FillThenStroke:
            DrawShapes(canvas, true);
            DrawShapes(canvas, false);
            break;
        case Operation::Markers:
            for (std::size_t i = 0; i < m_Paths.size(); ++i) {
                Kestrum::DPoint centre{m_Scene.shapes[i].rings[0][0].x, m_Scene.shapes[i].rings[0][0].y};
                canvas->DrawCircularMarker(
                    &centre, nullptr, kMarkerRadius, m_Palette.colours[i].p, kMarkerOutline, m_Palette.outline.p);
            }
            break;
        case Operation::Image:
            for (const Affine& t : m_Scene.imageTransforms) {
                Kestrum::Transformation2D world{t.a, t.b, t.tx, t.c, t.d, t.ty};
                canvas->TransformSet(&world);
                Kestrum::DRect target(0, 0, kImageSize, kImageSize);
                canvas->DrawCompatibleImage(
                    m_Image.p, 0, 0, kImageSize, kImageSize, &target, tovuZNTTextureFilterBilinear);
            }
            // Keeps the last image's transform from reaching whatever is drawn on this canvas
            // next.
            canvas->TransformReset();
            break;
        case Operation::Labels:
        case Operation::Text:
            DrawTexts(canvas);
            break;
        }
        if (flush)
            canvas->FlushAll(1, 0);
    }

    void DrawShapes(IZNTCanvas2* canvas, bool fill)
    {
        Properties held = PropertiesOf(canvas);
        // Looks into held at each call, so that after a group opens the colour goes to that
        // group's properties. A pointer taken once before the loop would still name those of the
        // canvas outside.
        auto properties = [&] { return fill ? static_cast<IZNTDrawProperties*>(held.fill.p) : held.stroke.p; };
        const auto op = fill ? tovuZNTPaintOpFill : tovuZNTPaintOpStroke;
        const std::size_t group = static_cast<std::size_t>(m_Scene.groupSize);
        LONG groupId = -1;
        for (std::size_t i = 0; i < m_Paths.size(); ++i) {
            if (group > 0 && i % group == 0) {
                canvas->BracketOpenIsolatedGroup(1.0, tovuZNTGroupBlendingModeMultiply, &groupId);
                held = PropertiesOf(canvas);
            }
            properties()->putref_Color(m_Palette.colours[i].p);
            canvas->DrawPath(m_Paths[i].p, op);
            // Closes after a full group and also after the last shape, so that a short last group
            // does not stay open: 30 shapes in groups of 25 close at i = 24 and i = 29. Testing
            // group > 0 first also avoids a remainder by zero when the scene has no groups.
            if (group > 0 && (i % group == group - 1 || i + 1 == m_Paths.size()))
                canvas->BracketClose(groupId);
        }
    }

    // Each text is laid out where it stands and drawn: a label at a point, the long text in
    // lines as wide as the frame (as long as the text needs).
    void DrawTexts(IZNTCanvas2* canvas)
    {
        Ref<IZNTFill> fill;
        Check(canvas->get_Fill(&fill), "the fill");
        for (std::size_t i = 0; i < m_Texts.size(); ++i) {
            fill->putref_Color(m_Palette.colours[i].p);
            const Point at = m_Scene.labels[i].origin;
            Kestrum::Transformation2D place{1, 0, at.x, 0, 1, at.y};
            canvas->TextTransformSet(&place);
            if (m_Scene.operation == Operation::Labels)
                canvas->TextObjectCreatePoint(m_Texts[i].p);
            else
                canvas->TextObjectCreateRect(m_Texts[i].p, kWidth, kUnboundedHeight, VARIANT_TRUE);
            canvas->TextObjectDraw(VARIANT_FALSE);
        }
        canvas->TextObjectDestroy();
        canvas->TextTransformReset();
    }

    // Far taller than any text here needs, so that the height does not limit how many lines are
    // laid out.
    static constexpr double kUnboundedHeight = 1e9;

    // Held by reference, so the scene must outlive the drawer. The order of the members below
    // matters too: the session is built before the objects made from it and, as members are
    // destroyed in reverse, goes after them.
    const Scene& m_Scene;
    ZntSession m_Session;
    Palette m_Palette;
    Ref<IZNTCanvas2> m_Canvas;
    std::vector<Ref<IZNTPath>> m_Paths;
    std::vector<Ref<IZNTFormattedText>> m_Texts;
    Ref<IZNTCompatibleImage> m_Image;
    Ref<IZNTFile> m_Recording;
};

class ZntRenderer final : public Renderer
{
public:
    explicit ZntRenderer(const Scene& scene)
        : m_Drawer(scene)
    { }

    void Draw() override { m_Drawer.Draw(); }
    std::vector<std::uint8_t> Pixels() override { return m_Drawer.Pixels(); }
    std::vector<std::uint8_t> Alpha() override { return m_Drawer.Alpha(); }

private:
    SceneDrawer m_Drawer;
};

// The whole scene on each of several threads at once, each with its own engine and canvas.
// The threads live as long as the renderer, so that each canvas stays on its thread.
class ThreadedRenderer final : public Renderer
{
public:
    // Both barriers count the workers and the calling thread, 9 for 8 threads. m_Drawers has its
    // full size before the first thread starts, so each thread fills its own slot and the vector
    // never moves. The final wait on m_Done returns once all drawers are built, which keeps their
    // preparation out of the first Draw.
    explicit ThreadedRenderer(const Scene& scene)
        : m_Start(scene.threads + 1)
        , m_Done(scene.threads + 1)
        , m_Drawers(static_cast<std::size_t>(scene.threads))
    {
        for (int i = 0; i < scene.threads; ++i) {
            m_Threads.emplace_back([this, &scene, i] {
                m_Drawers[static_cast<std::size_t>(i)] = std::make_unique<SceneDrawer>(scene);
                m_Done.arrive_and_wait();
                for (;;) {
                    m_Start.arrive_and_wait();
                    if (m_Stop)
                        break;
                    m_Drawers[static_cast<std::size_t>(i)]->Draw();
                    m_Done.arrive_and_wait();
                }
                // Released here, on the thread that made it, and not by the destructor of the
                // vector on the caller's thread.
                m_Drawers[static_cast<std::size_t>(i)].reset();
            });
        }
        m_Done.arrive_and_wait();
    }

    // The workers wait at m_Start between pictures, so m_Stop is set first and the barrier then
    // lets them through to see it. The barrier also orders the write before their reads, which is
    // why a plain bool is enough. They leave without touching m_Done, so it must not be waited on
    // here.
    ~ThreadedRenderer() override
    {
        m_Stop = true;
        m_Start.arrive_and_wait();
        for (auto& thread : m_Threads)
            thread.join();
    }

    // Returns when the slowest thread has finished its picture, so the time taken covers all of
    // them.
    void Draw() override
    {
        m_Start.arrive_and_wait();
        m_Done.arrive_and_wait();
    }

    // Every thread draws the same scene, so the first drawer's picture stands for the rest. Call
    // it between draws, while the workers are idle at m_Start.
    std::vector<std::uint8_t> Pixels() override { return m_Drawers.front()->Pixels(); }
    std::vector<std::uint8_t> Alpha() override { return m_Drawers.front()->Alpha(); }

private:
    std::barrier<> m_Start;
    std::barrier<> m_Done;
    bool m_Stop = false;
    std::vector<std::unique_ptr<SceneDrawer>> m_Drawers;
    std::vector<std::thread> m_Threads;
};

} // namespace

// The renderer keeps a reference to the scene, which must therefore stay alive and in place as
// long as the renderer does.
std::unique_ptr<Renderer> MakeZntRenderer(const Scene& scene)
{
    if (scene.threads > 0)
        return std::make_unique<ThreadedRenderer>(scene);
    return std::make_unique<ZntRenderer>(scene);
}

} // namespace bench
