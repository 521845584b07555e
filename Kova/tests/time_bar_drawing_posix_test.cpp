// The time-bar picture shown in a window on a private X server.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "analyzer/kova_algorithm.h"
#include "time_bar_probe.h"
#include "xvfb_server.h"

namespace kova {
namespace {

using namespace std::chrono_literals;
using testing::is_bar_colour;
using testing::is_white;
using testing::kProbes;
using testing::ProbePicture;

TEST(TimeBarDrawing, ShowBlocksUntilTheWindowIsClosed) {
    testing::XvfbServer server;
    setenv("DISPLAY", server.display().c_str(), 1);
    Display* watcher = XOpenDisplay(server.display().c_str());
    ASSERT_NE(watcher, nullptr);
    XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
    XSync(watcher, False);

    ProbePicture p;
    const PictureLayout layout = layout_time_bar_picture(p.engine.make_time_bar_picture());
    auto shown = std::async(std::launch::async, [&] { p.engine.draw_time_bar("show", "unused.png"); });

    Window w = 0;
    testing::wait_for_x_event(watcher, 20s, [&](const XEvent& ev) {
        if (ev.type != MapNotify) return false;
        w = ev.xmap.window;
        return true;
    });
    ASSERT_NE(w, 0u) << "no window appeared";

    for (const auto& probe : kProbes) {
        const int px = static_cast<int>(layout.pixel_x(probe.x));
        const int py = static_cast<int>(layout.pixel_y(probe.y));
        // The window paints on its first expose; the watcher gets no event
        // for that, so look until the deadline.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::uint32_t pixel = 0;
        for (;;) {
            pixel = static_cast<std::uint32_t>(testing::window_pixel(watcher, w, px, py));
            const bool ok = probe.bar ? is_bar_colour(pixel) : is_white(pixel);
            if (ok || std::chrono::steady_clock::now() > deadline) break;
            testing::wait_for_x_event(watcher, 20ms, [](const XEvent&) { return false; });
        }
        EXPECT_TRUE(probe.bar ? is_bar_colour(pixel) : is_white(pixel)) << probe.what << std::hex << " " << pixel;
    }
    EXPECT_EQ(shown.wait_for(0s), std::future_status::timeout) << "show returned before the window closed";

    testing::send_wm_delete(watcher, w);
    ASSERT_EQ(shown.wait_for(20s), std::future_status::ready);
    EXPECT_NO_THROW(shown.get());
    // The result row was added before drawing.
    EXPECT_EQ(p.engine.get_time_bar_list().size(), 2u);
    XCloseDisplay(watcher);
}

TEST(TimeBarDrawing, ShowWithoutDisplayIsAnError) {
    testing::XvfbServer server;
    const std::string gone = server.display();
    server.stop();
    setenv("DISPLAY", gone.c_str(), 1);
    ProbePicture p;
    EXPECT_THROW(p.engine.draw_time_bar("show", "unused.png"), std::runtime_error);
}

}  // namespace
}  // namespace kova
