// The other side of every scene: cairo, drawing the same content into an ARGB32
// image surface (premultiplied blue, green, red, alpha in memory on this machine).
// Text is shaped with HarfBuzz and drawn with cairo's FreeType fonts, from the file
// that fontconfig gives for the scene's face.
#include "Renderers.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace bench {
namespace {

// The scene's face, opened once for the process: for cairo through FreeType, for
// HarfBuzz from the same file.
class LabelFace
{
public:
    static const LabelFace& Get()
    {
        // Built on the first call and shared from then on. The class has no destructor, so the
        // handles stay valid for each renderer made later in the process.
        static const LabelFace face;
        return face;
    }

    cairo_font_face_t* cairo = nullptr;
    hb_font_t* shaper = nullptr; // positions in font units
    double unitsPerEm = 0;
    double ascent = 0; // font units above the baseline, as the face's metrics give it

private:
    LabelFace()
    {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kLabelFamily));
        FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(kLabelStyle));
        // Both substitutions have to run before the match, since FcFontMatch expects a pattern
        // already completed by the configuration rules and the defaults.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        // fontconfig answers with the closest font it has, so a missing family gives another face
        // rather than an error.
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch)
            throw std::runtime_error("cairo: no file for the label font");
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &m_pFace))
            throw std::runtime_error("cairo: the label font does not open");
        // cairo's face refers to m_pFace without taking it over, so the FreeType face has to stay
        // open for as long as cairo may draw with it.
        cairo = cairo_ft_font_face_create_for_ft_face(m_pFace, 0);
        hb_blob_t* blob = hb_blob_create_from_file(reinterpret_cast<const char*>(file));
        hb_face_t* face = hb_face_create(blob, 0);
        // A new HarfBuzz font takes its scale from the face's units per em. That is why shaping
        // gives font units, which DrawLabels has to scale itself.
        shaper = hb_font_create(face);
        // The font holds a reference to the face and the face one to the blob, so the local
        // references can go here.
        hb_face_destroy(face);
        hb_blob_destroy(blob);
        unitsPerEm = m_pFace->units_per_EM;
        ascent = m_pFace->ascender;
        // file points into the match, so the match may be freed only after FreeType and HarfBuzz
        // have both opened the file.
        FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }

    FT_Face m_pFace = nullptr;
};

// Keeps a reference to the scene, not a copy: the scene has to outlive the renderer. The
// constructor prepares what can be reused, so that repeated calls of Draw time the drawing and not
// the set-up.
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
                    // Without a new sub-path, cairo_arc would draw a line from the end of the
                    // previous circle to the start of this one.
                    cairo_new_sub_path(m_pCairo);
                    cairo_arc(m_pCairo, ring[0].x, ring[0].y, kMarkerRadius, 0, 2 * std::numbers::pi);
                    continue;
                }
                cairo_move_to(m_pCairo, ring[0].x, ring[0].y);
                if (shape.cubic) {
                    // ring[0] is the start, then each three points are two controls and an end.
                    // Seven points give curves at i = 1 and i = 4; an eighth would be left out, as
                    // the bound admits only whole triples.
                    for (std::size_t i = 1; i + 2 < ring.size(); i += 3)
                        cairo_curve_to(
                            m_pCairo, ring[i].x, ring[i].y, ring[i + 1].x, ring[i + 1].y, ring[i + 2].x, ring[i + 2].y);
                } else {
                    for (std::size_t i = 1; i < ring.size(); ++i)
                        cairo_line_to(m_pCairo, ring[i].x, ring[i].y);
                }
                cairo_close_path(m_pCairo);
            }
            // The copy belongs to m_Paths and is freed in the destructor; the context's own path
            // is reused for the next shape.
            m_Paths.push_back(cairo_copy_path(m_pCairo));
        }
        // Leaves the context without a path. Draw adds the clip circle without starting a new
        // path, so a shape left here would become part of the clip.
        cairo_new_path(m_pCairo);
        if (scene.operation == Operation::Image) {
            m_ImagePixels = ImagePixels();
            // The surface uses the memory of m_ImagePixels without copying it. The vector must
            // therefore not be resized while the surface exists; the destructor frees the surface
            // before the members go.
            m_pImage = cairo_image_surface_create_for_data(
                m_ImagePixels.data(), CAIRO_FORMAT_ARGB32, kImageSize, kImageSize, kImageSize * 4);
        }
        if (scene.operation == Operation::Labels) {
            m_pFace = &LabelFace::Get();
            m_pBuffer = hb_buffer_create();
            // Grey coverage, lightly hinted outlines, positions as given: as our side draws.
            m_pFontOptions = cairo_font_options_create();
            cairo_font_options_set_antialias(m_pFontOptions, CAIRO_ANTIALIAS_GRAY);
            cairo_font_options_set_hint_style(m_pFontOptions, CAIRO_HINT_STYLE_SLIGHT);
            cairo_font_options_set_hint_metrics(m_pFontOptions, CAIRO_HINT_METRICS_OFF);
        }
    }

    // m_pFace is not released here, because it belongs to the process-wide LabelFace and other
    // renderers may use it.
    ~CairoRenderer() override
    {
        for (auto* path : m_Paths)
            cairo_path_destroy(path);
        if (m_pImage)
            cairo_surface_destroy(m_pImage);
        if (m_pBuffer)
            hb_buffer_destroy(m_pBuffer);
        if (m_pFontOptions)
            cairo_font_options_destroy(m_pFontOptions);
        cairo_destroy(m_pCairo);
        cairo_surface_destroy(m_pSurface);
    }

    void Draw() override
    {
        cairo_t* cr = m_pCairo;
        cairo_save(cr);
        // Empties the surface to transparent, so each Draw gives the same picture instead of
        // blending over the last one. The save and restore around it bring the normal operator
        // back.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        // Keeps the clip, dash and line settings to this one call. If the clip survived, the next
        // call would clear no more than the inside of the circle.
        cairo_save(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_line_width(cr, m_Scene.lineWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        if (m_Scene.dash > 0) {
            // Dash and gap are equally long: a value of 4 draws 4 units and skips 4.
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
            // All fills come before the first stroke, so an outline also lies over the fills of
            // later shapes.
            DrawShapes(true);
            DrawShapes(false);
            break;
        case Operation::Markers:
            DrawMarkers();
            break;
        case Operation::Image:
            DrawImages();
            break;
        case Operation::Labels:
            DrawLabels();
            break;
        case Operation::Text:
            break; // our side only
        }
        cairo_restore(cr);
        // cairo wants pending drawing finished before the pixel memory is read directly, as Pixels
        // does.
        cairo_surface_flush(m_pSurface);
    }

    std::vector<std::uint8_t> Pixels() override
    {
        const auto* data = cairo_image_surface_get_data(m_pSurface);
        const int stride = cairo_image_surface_get_stride(m_pSurface);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
        // Rows are copied one at a time because cairo's stride may be larger than the row itself.
        // The result has no padding, which is the layout WritePicture expects.
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(data + y * stride, kWidth * 4, pixels.begin() + static_cast<std::ptrdiff_t>(y) * kWidth * 4);
        return pixels;
    }

    // Takes the fourth byte of each pixel: with blue, green, red, alpha in memory, pixel 2 has its
    // alpha at byte 11.
    std::vector<std::uint8_t> Alpha() override
    {
        const auto pixels = Pixels();
        std::vector<std::uint8_t> alpha(pixels.size() / 4);
        for (std::size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = pixels[4 * i + 3];
        return alpha;
    }

private:
    // i is the index of a shape or label, so the scene needs a colour for each one it draws. cairo
    // takes the colour unpremultiplied and applies kAlpha itself.
    void SetColour(std::size_t i)
    {
        const auto& c = m_Scene.colours[i];
        cairo_set_source_rgba(m_pCairo, c.red, c.green, c.blue, kAlpha);
    }

    // Draws the shapes in order, each run of groupSize shapes into a layer of its own that is then
    // multiplied onto the picture; a size of 0 draws them directly. With size 3 and 7 shapes,
    // layers open at 0, 3 and 6 and close at 2, 5 and 6, the last one short.
    void DrawShapes(bool fill)
    {
        cairo_t* cr = m_pCairo;
        const auto group = static_cast<std::size_t>(m_Scene.groupSize);
        for (std::size_t i = 0; i < m_Paths.size(); ++i) {
            if (group > 0 && i % group == 0)
                cairo_push_group(cr);
            SetColour(i);
            cairo_new_path(cr);
            // Filling or stroking consumes the context's path, so the stored copy is appended
            // afresh each time.
            cairo_append_path(cr, m_Paths[i]);
            if (fill)
                cairo_fill(cr);
            else
                cairo_stroke(cr);
            if (group > 0 && (i % group == group - 1 || i + 1 == m_Paths.size())) {
                cairo_pop_group_to_source(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
                cairo_paint(cr);
                // The operator has to go back to OVER, or the shapes of the next group would
                // multiply with one another inside their layer.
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
            // Preserving the path lets the stroke outline the same circle. Each marker is finished
            // before the next, so a later marker covers the outline of an earlier one where they
            // overlap.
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
            // cairo takes the matrix by columns, hence a, c, b, d: x' = a·x + b·y + tx and y' =
            // c·x + d·y + ty. With a = d = 1, b = 0.5 and c = 0, the point (0, 10) moves to (5 +
            // tx, 10 + ty).
            cairo_matrix_init(&m, t.a, t.c, t.b, t.d, t.tx, t.ty);
            cairo_transform(cr, &m);
            // Set after the transform, so that the image is placed in the transformed space. The
            // filter belongs to the pattern this call creates and has to be set after it.
            cairo_set_source_surface(cr, m_pImage, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_rectangle(cr, 0, 0, kImageSize, kImageSize);
            cairo_fill(cr);
            cairo_restore(cr);
        }
    }

    // Each label shaped (HarfBuzz, default features) and its glyphs drawn from its baseline,
    // the face's ascent below the label's top.
    void DrawLabels()
    {
        cairo_t* cr = m_pCairo;
        cairo_set_font_face(cr, m_pFace->cairo);
        cairo_set_font_size(cr, kLabelSize);
        cairo_set_font_options(cr, m_pFontOptions);
        // Font units to pixels: at size 12 with 2048 units per em, an advance of 1024 becomes 6.
        const double scale = kLabelSize / m_pFace->unitsPerEm;
        for (std::size_t i = 0; i < m_Scene.labels.size(); ++i) {
            const Label& label = m_Scene.labels[i];
            // After shaping, the buffer holds glyphs and the last label's direction and script;
            // both must go before new text is added and guessed afresh.
            hb_buffer_clear_contents(m_pBuffer);
            hb_buffer_add_utf8(m_pBuffer, label.text.data(), static_cast<int>(label.text.size()), 0, -1);
            hb_buffer_guess_segment_properties(m_pBuffer);
            hb_shape(m_pFace->shaper, m_pBuffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(m_pBuffer, &count);
            const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(m_pBuffer, nullptr);
            m_Glyphs.resize(count);
            const double baseline = label.origin.y + m_pFace->ascent * scale;
            double pen = 0;
            for (unsigned g = 0; g < count; ++g) {
                // After shaping, codepoint is a glyph index, valid for cairo because both faces
                // come from the same file. HarfBuzz's y points up and cairo's down, so y_offset is
                // subtracted. Offsets move this glyph alone; the pen advances without them.
                m_Glyphs[g] = {info[g].codepoint, label.origin.x + (pen + position[g].x_offset) * scale,
                    baseline - position[g].y_offset * scale};
                pen += position[g].x_advance;
            }
            SetColour(i);
            cairo_show_glyphs(cr, m_Glyphs.data(), static_cast<int>(count));
        }
    }

    const Scene& m_Scene;
    cairo_surface_t* m_pSurface = nullptr;
    cairo_t* m_pCairo = nullptr;
    std::vector<cairo_path_t*> m_Paths;
    std::vector<std::uint8_t> m_ImagePixels;
    cairo_surface_t* m_pImage = nullptr;
    const LabelFace* m_pFace = nullptr;
    hb_buffer_t* m_pBuffer = nullptr;
    cairo_font_options_t* m_pFontOptions = nullptr;
    std::vector<cairo_glyph_t> m_Glyphs;
};

} // namespace

// The renderer refers to scene for its whole life, so a temporary must not be passed.
std::unique_ptr<Renderer> MakeCairoRenderer(const Scene& scene)
{
    return std::make_unique<CairoRenderer>(scene);
}

} // namespace bench

namespace bench {

// Expects packed, premultiplied pixels of exactly the picture's size, as Pixels returns them, and
// gives false for another size or when the PNG cannot be written.
bool WritePicture(const std::string& path, const std::vector<std::uint8_t>& pixels)
{
    if (pixels.size() != static_cast<std::size_t>(kWidth) * kHeight * 4)
        return false;
    // cairo wants writable memory, which the const input cannot give. The copy has to outlive the
    // surface, which is destroyed before the return.
    std::vector<std::uint8_t> copy = pixels;
    cairo_surface_t* surface
        = cairo_image_surface_create_for_data(copy.data(), CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

} // namespace bench
