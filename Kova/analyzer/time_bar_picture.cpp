/*
 * Turns a TimeBarPicture into pixels with cairo and hands them to a window or a PNG file. The
 * layout step runs first: it measures the labels and the data range, and the pixel mapping used by
 * the drawing step depends on both. Showing and saving share these two steps, so the window and
 * the file get the same image. Cairo objects sit in owning pointers, and a bad status passed to
 * check becomes a std::runtime_error.
 */
#include "analyzer/time_bar_picture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/drawing_fonts.h"
#include "platform/exclusive_file.h"

namespace kova {
namespace {

constexpr double kFontSize = 12;
constexpr double kTickLength = 4;
constexpr double kMarginTop = 16;
constexpr double kMarginRight = 24;
constexpr double kMarginBottom = 40;
constexpr double kLabelGap = 6;
constexpr int kPlotWidth = 840;
constexpr int kMinPlotHeight = 420;
// Week labels sit three row units apart, so this keeps neighbouring ones at least 21 pixels from
// each other, more than the 12-unit font needs.
constexpr double kMinPixelsPerRowUnit = 7;
// One fill for every bar.
constexpr double kBarRed = 0.12, kBarGreen = 0.47, kBarBlue = 0.71;

// Destroying drops one reference. A context holds its own reference to its surface, so either
// owner may go first.
struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextCloser {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using ContextPtr = std::unique_ptr<cairo_t, ContextCloser>;

void check(cairo_status_t status, const char* what) {
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string(what) + ": " + cairo_status_to_string(status));
    }
}

// The measuring context and the drawing context both get their font here; with different settings
// the measured margin would no longer fit the drawn labels.
void set_font(cairo_t* cr) {
    platform::release_font_caches_at_exit();
    cairo_select_font_face(cr, platform::SANS_SERIF_FAMILY, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
}

// Uses the advance, not the inked width, so spaces at the ends of a label count too.
double text_width(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    return ext.x_advance;
}

// The picture spans its tick positions (and its bars, should one reach past them).
void data_range(const TimeBarPicture& p, PictureLayout& l) {
    // The first value replaces the default limits instead of widening them; otherwise data from 5
    // to 8 would be stretched to start at 0.
    bool x_any = false, y_any = false;
    auto widen = [](double v, double& lo, double& hi, bool& any) {
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    for (const auto& t : p.x_ticks) widen(t.position, l.x_min, l.x_max, x_any);
    for (const auto& t : p.y_ticks) widen(t.position, l.y_min, l.y_max, y_any);
    for (const auto& bar : p.bars) {
        for (const auto& pt : bar) {
            widen(pt.x, l.x_min, l.x_max, x_any);
            widen(pt.y, l.y_min, l.y_max, y_any);
        }
    }
    // pixel_x and pixel_y divide by the range, so it must never be zero: a single position 3 gives
    // 3 to 4, and a picture without data gives 0 to 1.
    if (!x_any || l.x_max <= l.x_min) l.x_max = l.x_min + 1;
    if (!y_any || l.y_max <= l.y_min) l.y_max = l.y_min + 1;
}

// Cairo calls this from C code, which an exception must not cross, so running out of memory is
// returned as a status that the caller can check.
cairo_status_t append_png_bytes(void* closure, const unsigned char* data, unsigned int length) {
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(closure);
    try {
        bytes.insert(bytes.end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_NO_MEMORY;
    }
}

}  // namespace

double PictureLayout::pixel_x(double x) const {
    return plot_left + (x - x_min) / (x_max - x_min) * plot_width;
}

// With y_inverted, y_min lands on plot_top and y_max on the lower edge; without it the two swap,
// because pixel rows count downwards.
double PictureLayout::pixel_y(double y) const {
    const double share = (y - y_min) / (y_max - y_min);
    return y_inverted ? plot_top + share * plot_height : plot_top + (1 - share) * plot_height;
}

PictureLayout layout_time_bar_picture(const TimeBarPicture& picture) {
    PictureLayout l;
    l.y_inverted = picture.y_inverted;
    data_range(picture, l);

    // Text can only be measured through a context, so a one-pixel surface serves before the real
    // size is known.
    SurfacePtr scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    ContextPtr cr(cairo_create(scratch.get()));
    set_font(cr.get());
    double label_width = 0;
    for (const auto& t : picture.y_ticks) label_width = std::max(label_width, text_width(cr.get(), t.label));

    // Rounding up puts the plot edge on a whole pixel, which the half-pixel offsets of the frame
    // rely on.
    l.plot_left = std::ceil(label_width + kLabelGap + kTickLength + 8);
    l.plot_top = kMarginTop;
    l.plot_width = kPlotWidth;
    // Twenty week rows and the result row give y ticks 0 to 64, so 64 * 7 = 448 pixels; ten week
    // rows need only 238 and get the minimum of 420.
    l.plot_height = std::max<double>(kMinPlotHeight,
                                     std::ceil((l.y_max - l.y_min) * kMinPixelsPerRowUnit));
    l.width = static_cast<int>(l.plot_left + l.plot_width + kMarginRight);
    l.height = static_cast<int>(l.plot_top + l.plot_height + kMarginBottom);
    return l;
}

platform::PixelImage render_time_bar_picture(const TimeBarPicture& picture,
                                             const PictureLayout& layout) {
    if (layout.width <= 0 || layout.height <= 0) throw std::invalid_argument("empty picture size");
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, layout.width, layout.height));
    check(cairo_surface_status(surface.get()), "cannot make the picture");
    ContextPtr owner(cairo_create(surface.get()));
    cairo_t* cr = owner.get();

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    // Bars, clipped to the plot area like any plotted data.
    cairo_save(cr);
    cairo_rectangle(cr, layout.plot_left, layout.plot_top, layout.plot_width, layout.plot_height);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, kBarRed, kBarGreen, kBarBlue);
    // The bars collect in one path and are filled once. Under cairo's default winding rule,
    // overlapping bars with the same corner direction stay solid.
    for (const auto& bar : picture.bars) {
        cairo_move_to(cr, layout.pixel_x(bar[0].x), layout.pixel_y(bar[0].y));
        for (std::size_t i = 1; i < bar.size(); ++i) {
            cairo_line_to(cr, layout.pixel_x(bar[i].x), layout.pixel_y(bar[i].y));
        }
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    // Lifts the clip again; ticks and labels lie outside the plot area and would otherwise be cut
    // off.
    cairo_restore(cr);

    // Frame, ticks and labels.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    // A one-pixel line centred on .5 covers exactly one pixel, and the frame runs just outside the
    // plot so it hides no bar.
    cairo_rectangle(cr, layout.plot_left - 0.5, layout.plot_top - 0.5, layout.plot_width + 1,
                    layout.plot_height + 1);
    cairo_stroke(cr);
    set_font(cr);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const double frame_bottom = layout.plot_top + layout.plot_height;
    for (const auto& t : picture.x_ticks) {
        const double x = std::round(layout.pixel_x(t.position)) + 0.5;
        cairo_move_to(cr, x, frame_bottom);
        cairo_line_to(cr, x, frame_bottom + kTickLength);
        cairo_stroke(cr);
        if (t.label.empty()) continue;
        // Text is placed by its baseline, so the ascent is added to keep the label wholly below
        // the tick.
        cairo_move_to(cr, x - text_width(cr, t.label) / 2,
                      frame_bottom + kTickLength + 2 + font.ascent);
        cairo_show_text(cr, t.label.c_str());
    }
    for (const auto& t : picture.y_ticks) {
        const double y = std::round(layout.pixel_y(t.position)) + 0.5;
        cairo_move_to(cr, layout.plot_left, y);
        cairo_line_to(cr, layout.plot_left - kTickLength, y);
        cairo_stroke(cr);
        if (t.label.empty()) continue;
        // Centres the text on its tick: with ascent 11 and descent 3 the baseline goes 4 below,
        // and the text spans 7 pixels either way.
        cairo_move_to(cr, layout.plot_left - kTickLength - kLabelGap - text_width(cr, t.label),
                      y + (font.ascent - font.descent) / 2);
        cairo_show_text(cr, t.label.c_str());
    }
    owner.reset();
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(surface.get());
    check(cairo_surface_status(surface.get()), "cannot draw the picture");

    platform::PixelImage image;
    image.width = layout.width;
    image.height = layout.height;
    image.pixels.resize(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height));
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // Copied row by row because cairo may pad its rows, while the image stores them without gaps.
    for (int row = 0; row < layout.height; ++row) {
        std::memcpy(image.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(layout.width),
                    data + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride),
                    static_cast<std::size_t>(layout.width) * 4);
    }
    return image;
}

// The callback borrows picture and layout by reference, so it may run only while this call lasts.
void CairoPictureBackend::show(const TimeBarPicture& picture) {
    const PictureLayout layout = layout_time_bar_picture(picture);
    // Keeps the plot at its natural size; a bigger window just shows more margin.
    platform::show_picture_window("Kova", layout.width, layout.height,
                                  [&](int, int) { return render_time_bar_picture(picture, layout); });
}

void CairoPictureBackend::save(const TimeBarPicture& picture, const std::string& path) {
    const PictureLayout layout = layout_time_bar_picture(picture);
    platform::PixelImage image = render_time_bar_picture(picture, layout);
    // The surface uses the image's pixels without copying them, so image must be declared first
    // and outlive it.
    SurfacePtr surface(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(image.pixels.data()), CAIRO_FORMAT_ARGB32, image.width,
        image.height, image.width * 4));
    check(cairo_surface_status(surface.get()), "cannot make the picture");
    // The whole PNG first, then one replacement: a failure leaves the old file.
    std::vector<std::uint8_t> png;
    check(cairo_surface_write_to_png_stream(surface.get(), append_png_bytes, &png),
          ("cannot encode the picture '" + path + "'").c_str());
    platform::replace_file(path, png);
}

std::shared_ptr<PictureBackend> make_default_picture_backend() {
    return std::make_shared<CairoPictureBackend>();
}

}  // namespace kova
