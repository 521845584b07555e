#include "platform/picture_window.h"

#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace kova::platform {
namespace {

// Xlib's default handlers end the process on a protocol error or a lost
// connection; a picture window must never take the program down with it.
int quiet_x_error(Display*, XErrorEvent*) { return 0; }
int quiet_x_io_error(Display*) { return 0; }

void install_x_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(quiet_x_error);
        XSetIOErrorHandler(quiet_x_io_error);
    });
}

// Called instead of exit() when the connection breaks; Xlib then fails every
// further request on that display, and the loop below gives up.
void note_connection_lost(Display*, void* flag) {
    static_cast<std::atomic<bool>*>(flag)->store(true);
}

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextCloser {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using ContextPtr = std::unique_ptr<cairo_t, ContextCloser>;

class PictureWindow {
public:
    PictureWindow(const std::string& title, int width, int height) : width_(width), height_(height) {
        install_x_handlers();
        display_.reset(XOpenDisplay(nullptr));
        if (!display_) {
            const char* name = std::getenv("DISPLAY");
            throw std::runtime_error(std::string("cannot open display '") +
                                     (name ? name : "") + "'");
        }
        Display* d = display_.get();
        XSetIOErrorExitHandler(d, note_connection_lost, &lost_);
        const int screen = DefaultScreen(d);
        window_ = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0,
                                      static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                                      0, BlackPixel(d, screen), WhitePixel(d, screen));
        XStoreName(d, window_, title.c_str());
        delete_atom_ = XInternAtom(d, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(d, window_, &delete_atom_, 1);
        XSelectInput(d, window_, ExposureMask | StructureNotifyMask);
        XMapWindow(d, window_);
        surface_.reset(cairo_xlib_surface_create(d, window_, DefaultVisual(d, screen), width_,
                                                 height_));
        XFlush(d);
        check_connection();
    }

    ~PictureWindow() {
        // cairo keeps per-display state until its device is finished.
        cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(surface_.get()));
        surface_.reset();
        if (device) {
            cairo_device_finish(device);
            cairo_device_destroy(device);
        }
        if (!lost_ && !destroyed_) XDestroyWindow(display_.get(), window_);
    }

    PictureWindow(const PictureWindow&) = delete;
    PictureWindow& operator=(const PictureWindow&) = delete;

    void run(const PictureRenderer& render) {
        Display* d = display_.get();
        pollfd pfd{ConnectionNumber(d), POLLIN, 0};
        for (;;) {
            while (!lost_ && XPending(d) > 0) {
                XEvent ev;
                XNextEvent(d, &ev);
                if (handle(ev, render)) return;
            }
            check_connection();
            if (poll(&pfd, 1, -1) < 0 && errno != EINTR) {
                throw std::runtime_error("waiting for the display failed");
            }
        }
    }

private:
    // True when the window is done.
    bool handle(const XEvent& ev, const PictureRenderer& render) {
        switch (ev.type) {
            case Expose:
                if (ev.xexpose.count == 0) paint(render);
                return false;
            case ConfigureNotify:
                if (ev.xconfigure.width != width_ || ev.xconfigure.height != height_) {
                    width_ = ev.xconfigure.width;
                    height_ = ev.xconfigure.height;
                    cairo_xlib_surface_set_size(surface_.get(), width_, height_);
                }
                return false;
            case ClientMessage:
                return ev.xclient.format == 32 &&
                       static_cast<Atom>(ev.xclient.data.l[0]) == delete_atom_;
            case DestroyNotify:
                destroyed_ = true;
                return true;
            default:
                return false;
        }
    }

    void paint(const PictureRenderer& render) {
        PixelImage image = render(width_, height_);
        if (image.width <= 0 || image.height <= 0 ||
            image.pixels.size() != static_cast<std::size_t>(image.width) *
                                       static_cast<std::size_t>(image.height)) {
            throw std::runtime_error("picture renderer gave a malformed image");
        }
        SurfacePtr source(cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(image.pixels.data()), CAIRO_FORMAT_ARGB32,
            image.width, image.height, image.width * 4));
        ContextPtr cr(cairo_create(surface_.get()));
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_paint(cr.get());
        cairo_set_source_surface(cr.get(), source.get(), 0, 0);
        cairo_paint(cr.get());
        cr.reset();
        cairo_surface_flush(surface_.get());
        XFlush(display_.get());
    }

    void check_connection() const {
        if (lost_) throw std::runtime_error("the display connection was lost");
    }

    std::unique_ptr<Display, DisplayCloser> display_;
    SurfacePtr surface_;
    ::Window window_ = 0;
    Atom delete_atom_ = 0;
    int width_;
    int height_;
    std::atomic<bool> lost_{false};
    bool destroyed_ = false;
};

}  // namespace

void show_picture_window(const std::string& title, int width, int height,
                         const PictureRenderer& render) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("window size must be positive");
    PictureWindow window(title, width, height);
    window.run(render);
}

}  // namespace kova::platform
