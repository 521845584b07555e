// The time-bar picture shown in a window on a private X server, and saved
// against what only Linux can set up: a disk that fills part-way (a file
// size limit) and a link planted at the picture's name.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "analyzer/kova_algorithm.h"
#include "file_size_limit.h"
#include "temp_folder.h"
#include "time_bar_probe.h"
#include "xvfb_server.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::is_bar_colour;
using testing::is_white;
using testing::kProbes;
using testing::ProbePicture;

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The picture replaces the old file whole or not at all: a write failing
// part-way, as on a full disk, keeps the old picture and leaves nothing
// beside it; a link planted at the name is replaced, not written through.
TEST(TimeBarDrawing, SaveReplacesTheOldPictureWholeOrNotAtAll) {
    ProbePicture p;
    const test::TempFolder folder;
    const fs::path dir = folder.path();
    const fs::path path = dir / "sleepstudy_14.2021-05-20.png";
    std::ofstream(path) << "old picture";
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    {
        const test::FileSizeLimit disk_full(1000);
        EXPECT_THROW(p.engine.draw_time_bar("save", path.string()), std::system_error);
    }
    EXPECT_EQ(text_of(path), "old picture");
    EXPECT_EQ(names(), std::vector<std::string>{path.filename().string()});

    const fs::path elsewhere = dir / "elsewhere";
    std::ofstream(elsewhere) << "keep";
    fs::remove(path);
    fs::create_symlink(elsewhere, path);
    p.engine.draw_time_bar("save", path.string());
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(text_of(path).substr(1, 3), "PNG");
    EXPECT_EQ(text_of(elsewhere), "keep");
    EXPECT_EQ(names(), (std::vector<std::string>{"elsewhere", path.filename().string()}));
}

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
    const testing::ReservedDisplay none;
    setenv("DISPLAY", none.display().c_str(), 1);
    ProbePicture p;
    EXPECT_THROW(p.engine.draw_time_bar("show", "unused.png"), std::runtime_error);
}

}  // namespace
}  // namespace kova
