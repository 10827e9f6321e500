// The other side of every scene: cairo, drawing the same content into an ARGB32
// image surface (premultiplied blue, green, red, alpha in memory on this machine).
#include "Renderers.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bench {
namespace {

class CairoRenderer final : public Renderer
{
public:
    explicit CairoRenderer(const Scene& scene)
        : m_Scene(scene)
    {
        m_pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        m_pCairo = cairo_create(m_pSurface);
        // Paths and images are built once, before the clock.
        for (const auto& shape : scene.shapes) {
            cairo_new_path(m_pCairo);
            for (const auto& ring : shape.rings) {
                if (scene.operation == Operation::Markers) {
                    cairo_new_sub_path(m_pCairo);
                    cairo_arc(m_pCairo, ring[0].x, ring[0].y, kMarkerRadius, 0, 2 * std::numbers::pi);
                    continue;
                }
                cairo_move_to(m_pCairo, ring[0].x, ring[0].y);
                if (shape.cubic) {
                    for (std::size_t i = 1; i + 2 < ring.size(); i += 3)
                        cairo_curve_to(
                            m_pCairo, ring[i].x, ring[i].y, ring[i + 1].x, ring[i + 1].y, ring[i + 2].x, ring[i + 2].y);
                } else {
                    for (std::size_t i = 1; i < ring.size(); ++i)
                        cairo_line_to(m_pCairo, ring[i].x, ring[i].y);
                }
                cairo_close_path(m_pCairo);
            }
            m_Paths.push_back(cairo_copy_path(m_pCairo));
        }
        cairo_new_path(m_pCairo);
        if (scene.operation == Operation::Image) {
            m_ImagePixels = ImagePixels();
            m_pImage = cairo_image_surface_create_for_data(
                m_ImagePixels.data(), CAIRO_FORMAT_ARGB32, kImageSize, kImageSize, kImageSize * 4);
        }
    }

    ~CairoRenderer() override
    {
        for (auto* path : m_Paths)
            cairo_path_destroy(path);
        if (m_pImage)
            cairo_surface_destroy(m_pImage);
        cairo_destroy(m_pCairo);
        cairo_surface_destroy(m_pSurface);
    }

    void Draw() override
    {
        cairo_t* cr = m_pCairo;
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_line_width(cr, m_Scene.lineWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        if (m_Scene.dash > 0) {
            const double dashes[2] = {m_Scene.dash, m_Scene.dash};
            cairo_set_dash(cr, dashes, 2, 0);
        }
        if (m_Scene.roundClip) {
            cairo_arc(cr, kWidth / 2.0, kHeight / 2.0, kHeight * 0.45, 0, 2 * std::numbers::pi);
            cairo_clip(cr);
        }
        switch (m_Scene.operation) {
        case Operation::FillEvenOdd:
        case Operation::Stroke:
            DrawShapes(m_Scene.operation == Operation::FillEvenOdd);
            break;
        case Operation::FillThenStroke:
            DrawShapes(true);
            DrawShapes(false);
            break;
        case Operation::Markers:
            DrawMarkers();
            break;
        case Operation::Image:
            DrawImages();
            break;
        }
        cairo_restore(cr);
        cairo_surface_flush(m_pSurface);
    }

    std::vector<std::uint8_t> Pixels() override
    {
        const auto* data = cairo_image_surface_get_data(m_pSurface);
        const int stride = cairo_image_surface_get_stride(m_pSurface);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(data + y * stride, kWidth * 4, pixels.begin() + static_cast<std::ptrdiff_t>(y) * kWidth * 4);
        return pixels;
    }

    std::vector<std::uint8_t> Alpha() override
    {
        const auto pixels = Pixels();
        std::vector<std::uint8_t> alpha(pixels.size() / 4);
        for (std::size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = pixels[4 * i + 3];
        return alpha;
    }

private:
    void SetColour(std::size_t i)
    {
        const auto& c = m_Scene.colours[i];
        cairo_set_source_rgba(m_pCairo, c.red, c.green, c.blue, kAlpha);
    }

    void DrawShapes(bool fill)
    {
        cairo_t* cr = m_pCairo;
        const auto group = static_cast<std::size_t>(m_Scene.groupSize);
        for (std::size_t i = 0; i < m_Paths.size(); ++i) {
            if (group > 0 && i % group == 0)
                cairo_push_group(cr);
            SetColour(i);
            cairo_new_path(cr);
            cairo_append_path(cr, m_Paths[i]);
            if (fill)
                cairo_fill(cr);
            else
                cairo_stroke(cr);
            if (group > 0 && (i % group == group - 1 || i + 1 == m_Paths.size())) {
                cairo_pop_group_to_source(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
                cairo_paint(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            }
        }
    }

    void DrawMarkers()
    {
        cairo_t* cr = m_pCairo;
        for (std::size_t i = 0; i < m_Paths.size(); ++i) {
            cairo_new_path(cr);
            cairo_append_path(cr, m_Paths[i]);
            SetColour(i);
            cairo_fill_preserve(cr);
            cairo_set_source_rgba(cr, 0, 0, 0, kAlpha);
            cairo_stroke(cr);
        }
    }

    void DrawImages()
    {
        cairo_t* cr = m_pCairo;
        for (const Affine& t : m_Scene.imageTransforms) {
            cairo_save(cr);
            cairo_matrix_t m;
            cairo_matrix_init(&m, t.a, t.c, t.b, t.d, t.tx, t.ty);
            cairo_transform(cr, &m);
            cairo_set_source_surface(cr, m_pImage, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_rectangle(cr, 0, 0, kImageSize, kImageSize);
            cairo_fill(cr);
            cairo_restore(cr);
        }
    }

    const Scene& m_Scene;
    cairo_surface_t* m_pSurface = nullptr;
    cairo_t* m_pCairo = nullptr;
    std::vector<cairo_path_t*> m_Paths;
    std::vector<std::uint8_t> m_ImagePixels;
    cairo_surface_t* m_pImage = nullptr;
};

} // namespace

std::unique_ptr<Renderer> MakeCairoRenderer(const Scene& scene)
{
    return std::make_unique<CairoRenderer>(scene);
}

} // namespace bench

namespace bench {

bool WritePicture(const std::string& path, const std::vector<std::uint8_t>& pixels)
{
    if (pixels.size() != static_cast<std::size_t>(kWidth) * kHeight * 4)
        return false;
    std::vector<std::uint8_t> copy = pixels;
    cairo_surface_t* surface
        = cairo_image_surface_create_for_data(copy.data(), CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

} // namespace bench
