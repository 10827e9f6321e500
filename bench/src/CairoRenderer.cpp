// The other side of every scene: cairo, drawing the same content into an ARGB32
// image surface (premultiplied blue, green, red, alpha in memory on this machine).
#include "Renderers.h"

#include <cairo.h>

#include <algorithm>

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
        // Paths are built once, before the clock.
        for (const auto& shape : scene.shapes) {
            cairo_new_path(m_pCairo);
            for (const auto& ring : shape.rings) {
                cairo_move_to(m_pCairo, ring[0].x, ring[0].y);
                for (std::size_t i = 1; i < ring.size(); ++i)
                    cairo_line_to(m_pCairo, ring[i].x, ring[i].y);
                cairo_close_path(m_pCairo);
            }
            m_Paths.push_back(cairo_copy_path(m_pCairo));
        }
        cairo_new_path(m_pCairo);
    }

    ~CairoRenderer() override
    {
        for (auto* path : m_Paths)
            cairo_path_destroy(path);
        cairo_destroy(m_pCairo);
        cairo_surface_destroy(m_pSurface);
    }

    void Draw() override
    {
        cairo_save(m_pCairo);
        cairo_set_operator(m_pCairo, CAIRO_OPERATOR_CLEAR);
        cairo_paint(m_pCairo);
        cairo_restore(m_pCairo);
        cairo_set_antialias(m_pCairo, CAIRO_ANTIALIAS_DEFAULT);
        const bool fill = m_Scene.operation == Operation::FillEvenOdd;
        cairo_set_fill_rule(m_pCairo, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_line_width(m_pCairo, m_Scene.lineWidth);
        cairo_set_line_join(m_pCairo, CAIRO_LINE_JOIN_ROUND);
        for (std::size_t i = 0; i < m_Paths.size(); ++i) {
            const auto& c = m_Scene.colours[i];
            cairo_set_source_rgba(m_pCairo, c.red, c.green, c.blue, kAlpha);
            cairo_new_path(m_pCairo);
            cairo_append_path(m_pCairo, m_Paths[i]);
            if (fill)
                cairo_fill(m_pCairo);
            else
                cairo_stroke(m_pCairo);
        }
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

private:
    const Scene& m_Scene;
    cairo_surface_t* m_pSurface = nullptr;
    cairo_t* m_pCairo = nullptr;
    std::vector<cairo_path_t*> m_Paths;
};

} // namespace

std::unique_ptr<Renderer> MakeCairoRenderer(const Scene& scene)
{
    return std::make_unique<CairoRenderer>(scene);
}

} // namespace bench
