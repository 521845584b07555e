// The picture window on a private X server: it appears, shows what the
// renderer gives, blocks its caller, and returns on the close request.

#include "platform/picture_window.h"

#include <gtest/gtest.h>

#include <X11/Xproto.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>

#include "x_relay.h"
#include "xvfb_server.h"

namespace kova {
namespace {

using namespace std::chrono_literals;
using testing::XvfbServer;

// The top byte is not part of the colour read back from the window, so the checks mask it off and
// compare with 0x2060C0.
constexpr std::uint32_t kBlue = 0xFF2060C0u;

// Pixels are stored row by row. At width 200 the columns 0 to 99 are blue and 100 to 199 white, so
// probes at x 50 and 150 land well inside each half.
platform::PixelImage half_blue(int width, int height) {
    platform::PixelImage image{width, height, {}};
    image.pixels.assign(static_cast<std::size_t>(width * height), 0xFFFFFFFFu);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width / 2; ++x) image.pixels[static_cast<std::size_t>(y * width + x)] = kBlue;
    }
    return image;
}

bool wait_for_pixel(Display* d, Window w, int x, int y, unsigned long want,
                    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (testing::window_pixel(d, w, x, y) == want) return true;
        // Painting sends the watcher no event; look again shortly.
        testing::wait_for_x_event(d, 20ms, [](const XEvent&) { return false; });
    }
    return false;
}

// The server is declared before the watcher that connects to it, and the destructor's body closes
// the watcher before the server member goes.
struct WindowWatch {
    XvfbServer server;
    Display* watcher = nullptr;

    WindowWatch() {
        // The window code is given no display name, so it is steered through the environment. This
        // has to be set before the thread that shows the window starts.
        setenv("DISPLAY", server.display().c_str(), 1);
        watcher = XOpenDisplay(server.display().c_str());
        if (!watcher) throw std::runtime_error("watcher cannot open the display");
        // On the root window this mask reports the mapping of its direct children. XSync waits
        // until the server has taken the selection, so a window mapped after construction is not
        // missed.
        XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
        XSync(watcher, False);
    }
    ~WindowWatch() {
        if (watcher) XCloseDisplay(watcher);
    }

    // Takes the first window reported as mapped, or returns 0 when none comes within 20 seconds.
    Window wait_for_mapped_window() {
        Window mapped = 0;
        testing::wait_for_x_event(watcher, 20s, [&](const XEvent& ev) {
            if (ev.type != MapNotify) return false;
            mapped = ev.xmap.window;
            return true;
        });
        return mapped;
    }
};

TEST(PictureWindow, ShowsPictureBlocksAndReturnsOnCloseRequest) {
    WindowWatch watch;
    auto shown = std::async(std::launch::async, [] {
        platform::show_picture_window("Kova test", 200, 100, half_blue);
    });

    const Window w = watch.wait_for_mapped_window();
    ASSERT_NE(w, 0u) << "no window appeared";
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(watch.watcher, w, &name));
    EXPECT_STREQ(name, "Kova test");
    XFree(name);
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(watch.watcher, w, &attrs));
    EXPECT_EQ(attrs.width, 200);
    EXPECT_EQ(attrs.height, 100);

    // A mapped window may not be painted yet, so the blue half is waited for; the white half is
    // then read once, straight away.
    EXPECT_TRUE(wait_for_pixel(watch.watcher, w, 50, 50, kBlue & 0xFFFFFFu, 10s));
    EXPECT_EQ(testing::window_pixel(watch.watcher, w, 150, 50), 0xFFFFFFu);
    // A zero wait only looks at the state: timeout means the call is still running.
    EXPECT_EQ(shown.wait_for(0s), std::future_status::timeout) << "show returned before closing";

    testing::send_wm_delete(watch.watcher, w);
    ASSERT_EQ(shown.wait_for(20s), std::future_status::ready);
    EXPECT_NO_THROW(shown.get());
}

TEST(PictureWindow, MissingDisplayIsAnErrorNotAnExit) {
    const testing::ReservedDisplay none;
    setenv("DISPLAY", none.display().c_str(), 1);
    EXPECT_THROW(platform::show_picture_window("Kova", 10, 10, half_blue), std::runtime_error);
}

TEST(PictureWindow, LostDisplayIsAnErrorNotAnExit) {
    WindowWatch watch;
    auto shown = std::async(std::launch::async, [] {
        platform::show_picture_window("Kova", 120, 80, half_blue);
    });
    ASSERT_NE(watch.wait_for_mapped_window(), 0u);
    // The watcher leaves before the server stops, since Xlib's default action on a lost connection
    // is to exit the process, which would end the test itself. The null pointer keeps the
    // destructor from closing it twice.
    XCloseDisplay(watch.watcher);
    watch.watcher = nullptr;
    watch.server.stop();
    ASSERT_EQ(shown.wait_for(20s), std::future_status::ready);
    EXPECT_THROW(shown.get(), std::runtime_error);
}

// The connection breaks at each step of the window's start and at its first
// paint: each time the caller gets an error and the process lives on, with
// nothing that the broken connection left half-built to trip over on the
// way out. The default SIGPIPE action stays, as in any host.
TEST(PictureWindow, DisplayLostAtAnyStepIsAnErrorNotAnExit) {
    // With this action, a write to a broken connection kills the process unless the writer guards
    // against it, whatever an earlier test had set.
    std::signal(SIGPIPE, SIG_DFL);
    XvfbServer server;
    struct Case {
        const char* name;
        testing::XCut cut;
    };
    // The second and last cases share the count 0; only the Expose event type sets them apart.
    const Case cases[] = {
        {"during the connection set-up", {-1, 0}},
        {"right after the set-up", {0, 0}},
        {"after the first reply", {1, 0}},
        {"after the second reply", {2, 0}},
        {"after the third reply", {3, 0}},
        {"at the first paint", {0, Expose}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh relay to the one shared server. The previous call has finished by
        // now, so DISPLAY does not change under a running one.
        testing::XRelay relay(server.display(), c.cut);
        setenv("DISPLAY", relay.display().c_str(), 1);
        auto shown = std::async(std::launch::async, [] {
            platform::show_picture_window("Kova", 120, 80, half_blue);
        });
        ASSERT_EQ(shown.wait_for(20s), std::future_status::ready);
        EXPECT_THROW(shown.get(), std::runtime_error);
        // Without this check, an error from some other cause would pass for the planned break.
        EXPECT_TRUE(relay.did_cut());
    }
}

}  // namespace
}  // namespace kova
