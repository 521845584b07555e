// The picture window on an X display, spoken to through xcb. A broken
// connection is a state that xcb reports on the next call: it never ends the
// process and never answers a request with made-up data. (Xlib does both once
// its I/O error handler returns: its replies then come from uninitialised
// memory, extensions get registered from them, and closing such a display
// frees their records twice.) The picture goes up as plain pixels, so no
// drawing library keeps state tied to the connection either.

#include "platform/picture_window.h"

#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kova::platform {
namespace {

// xcb writes with plain writev, so writing to a server that has gone raises
// SIGPIPE, whose default action ends the process. It is held blocked in this
// thread while the window lives, and one raised meanwhile is taken back.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_only_);
        sigaddset(&pipe_only_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_only_, &previous_);
        was_pending_ = pending();
    }
    ~SigpipeHeld() {
        if (!was_pending_ && pending()) {
            const timespec none{0, 0};
            sigtimedwait(&pipe_only_, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    static bool pending() {
        sigset_t set;
        sigemptyset(&set);
        return sigpending(&set) == 0 && sigismember(&set, SIGPIPE) == 1;
    }

    sigset_t pipe_only_;
    sigset_t previous_;
    bool was_pending_ = false;
};

struct ConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// How one 8-bit channel lands in a pixel of the display's visual.
struct Channel {
    int shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t mask) {
        if (mask == 0) return;
        while ((mask & 1u) == 0) {
            mask >>= 1;
            ++shift;
        }
        max = mask;
    }
    std::uint32_t place(std::uint32_t value) const {
        return static_cast<std::uint32_t>((std::uint64_t{value} * max + 127) / 255) << shift;
    }
};

// The screen's default visual, which must be true colour at 32 bits per
// pixel (what every current server offers).
struct PixelFormat {
    std::uint8_t depth = 0;
    Channel red{0}, green{0}, blue{0};
    bool most_significant_first = false;
};

PixelFormat pixel_format_of(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    const xcb_visualtype_t* visual = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual) visual = v.data;
        }
    }
    int bits_per_pixel = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth) bits_per_pixel = f.data->bits_per_pixel;
    }
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || bits_per_pixel != 32) {
        throw std::runtime_error("the display offers no 32-bit true-colour visual");
    }
    PixelFormat format;
    format.depth = screen->root_depth;
    format.red = Channel(visual->red_mask);
    format.green = Channel(visual->green_mask);
    format.blue = Channel(visual->blue_mask);
    format.most_significant_first = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    return format;
}

class PictureWindow {
public:
    PictureWindow(const std::string& title, int width, int height) : width_(width), height_(height) {
        int screen_number = 0;
        connection_.reset(xcb_connect(nullptr, &screen_number));
        xcb_connection_t* c = connection_.get();
        if (xcb_connection_has_error(c)) {
            const char* name = std::getenv("DISPLAY");
            throw std::runtime_error(std::string("cannot open display '") + (name ? name : "") + "'");
        }
        const xcb_setup_t* setup = xcb_get_setup(c);
        auto screens = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
        if (!screens.rem) throw std::runtime_error("the display has no such screen");
        const xcb_screen_t* screen = screens.data;
        format_ = pixel_format_of(setup, screen);

        const xcb_intern_atom_cookie_t protocols_cookie = xcb_intern_atom(c, 0, 12, "WM_PROTOCOLS");
        const xcb_intern_atom_cookie_t delete_cookie = xcb_intern_atom(c, 0, 16, "WM_DELETE_WINDOW");
        protocols_atom_ = atom(protocols_cookie);
        delete_atom_ = atom(delete_cookie);
        // Enables big requests where the server has them, so the picture
        // goes up in few pieces.
        max_request_bytes_ = std::size_t{xcb_get_maximum_request_length(c)} * 4;
        check_connection();

        window_ = xcb_generate_id(c);
        const std::uint32_t values[] = {screen->white_pixel,
                                        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0,
                          static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, protocols_atom_, XCB_ATOM_ATOM, 32, 1,
                            &delete_atom_);
        gc_ = xcb_generate_id(c);
        xcb_create_gc(c, gc_, window_, 0, nullptr);
        xcb_map_window(c, window_);
        flush();
    }

    // The window and its resources go with the connection.
    ~PictureWindow() = default;
    PictureWindow(const PictureWindow&) = delete;
    PictureWindow& operator=(const PictureWindow&) = delete;

    void run(const PictureRenderer& render) {
        for (;;) {
            // Null only when the connection is broken.
            Reply<xcb_generic_event_t> event(xcb_wait_for_event(connection_.get()));
            if (!event) throw std::runtime_error("the display connection was lost");
            if (handle(*event, render)) return;
        }
    }

private:
    xcb_atom_t atom(xcb_intern_atom_cookie_t cookie) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_.get(), cookie, nullptr));
        check_connection();
        if (!reply) throw std::runtime_error("the display refused to name the window protocols");
        return reply->atom;
    }

    // True when the window is done. Protocol errors (response type 0) are
    // not the window's end; the user can still close it.
    bool handle(const xcb_generic_event_t& event, const PictureRenderer& render) {
        switch (event.response_type & 0x7F) {
            case XCB_EXPOSE:
                if (reinterpret_cast<const xcb_expose_event_t&>(event).count == 0) paint(render);
                return false;
            case XCB_CONFIGURE_NOTIFY: {
                const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
                if (configure.window == window_) {
                    width_ = configure.width;
                    height_ = configure.height;
                }
                return false;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
                return message.format == 32 && message.type == protocols_atom_ &&
                       message.data.data32[0] == delete_atom_;
            }
            case XCB_DESTROY_NOTIFY:
                return true;
            default:
                return false;
        }
    }

    void paint(const PictureRenderer& render) {
        const PixelImage image = render(width_, height_);
        if (image.width <= 0 || image.height <= 0 || image.width > 0x7FFF || image.height > 0x7FFF ||
            image.pixels.size() != static_cast<std::size_t>(image.width) *
                                       static_cast<std::size_t>(image.height)) {
            throw std::runtime_error("picture renderer gave a malformed image");
        }
        // Parts of the window beyond the image keep the white background.
        const std::size_t width = static_cast<std::size_t>(image.width);
        const std::size_t row_bytes = width * 4;
        const std::size_t header = sizeof(xcb_put_image_request_t);
        const std::size_t rows_per_piece =
            max_request_bytes_ > header ? (max_request_bytes_ - header) / row_bytes : 0;
        if (rows_per_piece == 0) throw std::runtime_error("the picture is too wide for the display");

        std::vector<std::uint8_t> piece;
        for (std::size_t top = 0; top < static_cast<std::size_t>(image.height);) {
            const std::size_t rows = std::min(rows_per_piece, static_cast<std::size_t>(image.height) - top);
            piece.resize(rows * row_bytes);
            std::uint8_t* out = piece.data();
            const std::uint32_t* in = image.pixels.data() + top * width;
            for (std::size_t i = 0; i < rows * width; ++i) out = store(out, convert(in[i]));
            xcb_put_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows), 0,
                          static_cast<std::int16_t>(top), 0, format_.depth,
                          static_cast<std::uint32_t>(piece.size()), piece.data());
            top += rows;
        }
        flush();
    }

    std::uint32_t convert(std::uint32_t argb) const {
        return format_.red.place(argb >> 16 & 0xFF) | format_.green.place(argb >> 8 & 0xFF) |
               format_.blue.place(argb & 0xFF);
    }

    std::uint8_t* store(std::uint8_t* out, std::uint32_t pixel) const {
        for (int i = 0; i < 4; ++i) {
            const int shift = format_.most_significant_first ? 24 - 8 * i : 8 * i;
            *out++ = static_cast<std::uint8_t>(pixel >> shift);
        }
        return out;
    }

    void flush() {
        xcb_flush(connection_.get());
        check_connection();
    }

    void check_connection() const {
        if (xcb_connection_has_error(connection_.get())) {
            throw std::runtime_error("the display connection was lost");
        }
    }

    std::unique_ptr<xcb_connection_t, ConnectionCloser> connection_;
    PixelFormat format_;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    xcb_atom_t protocols_atom_ = 0;
    xcb_atom_t delete_atom_ = 0;
    std::size_t max_request_bytes_ = 0;
    int width_;
    int height_;
};

}  // namespace

void show_picture_window(const std::string& title, int width, int height,
                         const PictureRenderer& render) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("window size must be positive");
    if (width > 0x7FFF || height > 0x7FFF) throw std::invalid_argument("window size too large");
    const SigpipeHeld quiet_pipe;
    PictureWindow window(title, width, height);
    window.run(render);
}

}  // namespace kova::platform
