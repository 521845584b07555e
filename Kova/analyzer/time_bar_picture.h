#pragma once
// The time-bar picture as data (bars, ticks, labels) and the backends that
// show or save it. The engine builds the model; a backend only draws it, so
// the model can be checked exactly without looking at pixels.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/picture_window.h"

namespace kova {

struct PicturePoint {
    double x = 0;
    double y = 0;
    bool operator==(const PicturePoint&) const = default;
};

// Corners in the order left-bottom, right-bottom, right-top, left-top.
using PictureBar = std::array<PicturePoint, 4>;

struct PictureTick {
    double position = 0;
    std::string label;
    bool operator==(const PictureTick&) const = default;
};

struct TimeBarPicture {
    std::vector<PictureBar> bars;
    std::vector<PictureTick> x_ticks;
    std::vector<PictureTick> y_ticks;
    // Vertical position 0 at the top, growing downwards.
    bool y_inverted = false;
};

class PictureBackend {
public:
    virtual ~PictureBackend() = default;
    // Blocks until the user has closed the picture.
    virtual void show(const TimeBarPicture& picture) = 0;
    // Writes a PNG file, replacing one of that name.
    virtual void save(const TimeBarPicture& picture, const std::string& path) = 0;
};

// Where the plot area lies in an image of a given size, and how picture
// coordinates map to pixel coordinates (pixel centres at .5).
struct PictureLayout {
    int width = 0;
    int height = 0;
    double plot_left = 0;
    double plot_top = 0;
    double plot_width = 0;
    double plot_height = 0;
    double x_min = 0;
    double x_max = 1;
    double y_min = 0;
    double y_max = 1;
    bool y_inverted = false;

    double pixel_x(double x) const;
    double pixel_y(double y) const;
};

// The size a picture is drawn at: wide enough for its labels, tall enough
// that the labels of neighbouring week rows stay apart.
PictureLayout layout_time_bar_picture(const TimeBarPicture& picture);

platform::PixelImage render_time_bar_picture(const TimeBarPicture& picture,
                                             const PictureLayout& layout);

// Draws with cairo: the picture window of the platform layer for "show", a
// PNG file for "save".
class CairoPictureBackend : public PictureBackend {
public:
    void show(const TimeBarPicture& picture) override;
    void save(const TimeBarPicture& picture, const std::string& path) override;
};

std::shared_ptr<PictureBackend> make_default_picture_backend();

}  // namespace kova
