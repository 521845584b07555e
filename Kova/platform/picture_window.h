#pragma once
// A window that shows one rendered picture and blocks until the user closes it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kova::platform {

// Pixels in native-endian 32-bit ARGB (alpha in the high byte), row-major,
// no padding between rows.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Called whenever the window needs its content at the given size.
using PictureRenderer = std::function<PixelImage(int width, int height)>;

// Opens a window of the given size on the default display, paints what
// `render` gives and returns once the window manager asks the window to close
// or the window is destroyed. Throws std::runtime_error when no display can
// be opened or the display connection is lost, at any step; neither ends the
// process. Throws std::invalid_argument for a size that is not positive or
// over 32767.
void show_picture_window(const std::string& title, int width, int height,
                         const PictureRenderer& render);

}  // namespace kova::platform
