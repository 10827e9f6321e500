// One renderer of a scene: prepared before the clock, drawn while it runs.
#pragma once

#include "Scenes.h"

#include <memory>
#include <string>

namespace bench {

class Renderer
{
public:
    virtual ~Renderer() = default;
    // Clears the picture and draws the whole scene, ending with a flush.
    virtual void Draw() = 0;
    // The picture as premultiplied blue, green, red, alpha rows without padding; empty when
    // the picture is not RGB.
    virtual std::vector<std::uint8_t> Pixels() = 0;
    // The alpha of every pixel, 8 bits, rows without padding: what pictures of any colour
    // model share.
    virtual std::vector<std::uint8_t> Alpha() = 0;
};

std::unique_ptr<Renderer> MakeCairoRenderer(const Scene& scene);
std::unique_ptr<Renderer> MakeZntRenderer(const Scene& scene);

// Writes a picture of the scene size as a PNG file.
bool WritePicture(const std::string& path, const std::vector<std::uint8_t>& pixels);

} // namespace bench
