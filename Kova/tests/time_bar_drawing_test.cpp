// The time-bar picture: its model (bars, ticks, labels) through a recording
// backend, a saved PNG probed at bars and gaps, and the window under Xvfb.

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>

#include "analyzer/kova_algorithm.h"
#include "file_size_limit.h"
#include "temp_folder.h"
#include "xvfb_server.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stands in for the real drawing: it keeps a copy of each picture, so a test can examine the model
// without a display or a file, even after the engine has been reset.
struct RecordingBackend : PictureBackend {
    std::vector<TimeBarPicture> shown;
    std::vector<std::pair<TimeBarPicture, std::string>> saved;
    void show(const TimeBarPicture& p) override { shown.push_back(p); }
    void save(const TimeBarPicture& p, const std::string& path) override { saved.emplace_back(p, path); }
};

// An engine wired to a recording backend. The backend is shared, so the test reads what the engine
// handed over. Member order matters: sink is built from out, so out must come first and be
// destroyed last.
struct Drawing {
    Kova_Algorithm engine;
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
    std::ostringstream out;
    ScopedOutputSink sink{out};
    Drawing() { engine.picture_backend = backend; }
};

std::vector<std::string> labels(const std::vector<PictureTick>& ticks) {
    std::vector<std::string> text;
    for (const auto& t : ticks) text.push_back(t.label);
    return text;
}

// A bar's x is the day's index from Sunday plus the fraction of the day, and row r spans y from 3r
// - 2 to 3r. With two week rows the result is row 3, so Monday 08:00 starts at 1 + 8/24, between y
// 7 and 9. "NA" entries yield no bar.
TEST(TimeBarDrawing, ResultRowFromTheWeeklyTable) {
    Drawing d;
    d.engine.set_row_of_bar(2);
    d.engine.first_start_time = make_datetime(2021, 5, 4, 9);
    d.engine.idle_intervals_by_day.at("Sunday") = {"22:30 - 23:00"};
    d.engine.idle_intervals_by_day.at("Monday") = {"NA", "08:00 - 23:59"};
    d.engine.idle_intervals_by_day.at("Saturday") = {"NA"};
    // An action that is neither "show" nor "save" still adds the result bars to the list, which
    // lets the geometry be checked alone.
    d.engine.draw_time_bar("other", "unused.png");

    // Result row is row 3: 7 to 9.
    const std::vector<TimeBar> want = {
        {BarPoint{22.5 / 24, 7}, BarPoint{23.0 / 24, 7}, BarPoint{23.0 / 24, 9}, BarPoint{22.5 / 24, 9}},
        {BarPoint{1 + 8.0 / 24, 7}, BarPoint{2, 7}, BarPoint{2, 9}, BarPoint{1 + 8.0 / 24, 9}},
    };
    const auto& got = d.engine.get_time_bar_list();
    ASSERT_EQ(got.size(), 2u);
    for (std::size_t b = 0; b < 2; ++b) {
        for (std::size_t p = 0; p < 4; ++p) {
            // The x values come from divisions, so they get a tolerance; the y values are whole
            // numbers and must match exactly.
            EXPECT_NEAR(got[b][p][0], want[b][p][0], 1e-12);
            EXPECT_EQ(got[b][p][1], want[b][p][1]);
        }
    }
    EXPECT_EQ(got[1][1][0], 2.0) << "23:59 fills the day exactly";
    // Any other action draws nothing.
    EXPECT_TRUE(d.backend->shown.empty());
    EXPECT_TRUE(d.backend->saved.empty());
}

TEST(TimeBarDrawing, TicksAndLabelsFollowTheRows) {
    Drawing d;
    // Three week rows, but periods started only in weeks 1 and 3: the label
    // of row 2 is still dated one week after the first.
    d.engine.first_start_time = make_datetime(2021, 5, 5, 14);
    d.engine.append_start_date_of_week(make_date(2021, 5, 2));
    d.engine.append_start_date_of_week(make_date(2021, 5, 16));
    d.engine.set_row_of_bar(3);
    // Put in by hand: Monday's full width in week row 3. The weekly table is left untouched and
    // adds no bar of its own, so the picture holds just this one.
    d.engine.append_time_bar_list(TimeBar{BarPoint{1, 7}, BarPoint{2, 7}, BarPoint{2, 9}, BarPoint{1, 9}});
    d.engine.draw_time_bar("save", "/some/where.png");

    ASSERT_EQ(d.backend->saved.size(), 1u);
    const auto& [picture, path] = d.backend->saved[0];
    EXPECT_EQ(path, "/some/where.png");
    EXPECT_TRUE(picture.y_inverted);
    // Row r is labelled at its middle, y = 3r - 1: the weeks at 2, 5 and 8, the result at 11. Four
    // rows give 3 * 4 + 2 = 14 ticks, and a tick's index is also its position.
    EXPECT_EQ(labels(picture.y_ticks),
              (std::vector<std::string>{"", "", "2021-05-02-week#1", "", "", "2021-05-09-week#2", "", "",
                                        "2021-05-16-week#3", "", "", "result", "", ""}));
    for (std::size_t i = 0; i < picture.y_ticks.size(); ++i) EXPECT_EQ(picture.y_ticks[i].position, double(i));

    // Seven days of four six-hour steps, plus the closing edge, make 29 ticks. Names stand at the
    // start of each day; tick 28 ends Saturday and stays blank.
    ASSERT_EQ(picture.x_ticks.size(), 29u);
    const char* day_names[] = {"Sun", "Mon", "Tues", "Wed", "Thur", "Fri", "Sat"};
    for (std::size_t i = 0; i < 29; ++i) {
        EXPECT_EQ(picture.x_ticks[i].position, 0.25 * double(i));
        EXPECT_EQ(picture.x_ticks[i].label, i % 4 == 0 && i < 28 ? day_names[i / 4] : "") << i;
    }
    ASSERT_EQ(picture.bars.size(), 1u);
    EXPECT_EQ(picture.bars[0][2], (PicturePoint{2, 9}));
}

// With no week rows the result takes row 1, so its label is at y = 2 among 3 * 1 + 2 = 5 ticks.
// The backend is still called once, with a picture that has no bars.
TEST(TimeBarDrawing, WithoutPeriodsOnlyLabels) {
    Drawing d;
    for (auto& list : d.engine.idle_intervals_by_day) list = {"NA"};
    d.engine.draw_time_bar("show", "x.png");
    EXPECT_TRUE(d.engine.get_time_bar_list().empty());
    ASSERT_EQ(d.backend->shown.size(), 1u);
    EXPECT_TRUE(d.backend->shown[0].bars.empty());
    EXPECT_EQ(labels(d.backend->shown[0].y_ticks), (std::vector<std::string>{"", "", "result", "", ""}));
}

TEST(TimeBarDrawing, EveryCallDrawsAFreshPicture) {
    Drawing d;
    d.engine.idle_intervals_by_day.at("Friday") = {"01:00 - 02:00"};
    d.engine.draw_time_bar("save", "a.png");
    // Drops Friday's interval and its bar but leaves the backend in place; otherwise the second
    // picture would hold two bars. Tuesday is day 2, so 03:00 lies at x = 2.125.
    d.engine.reset();
    d.engine.idle_intervals_by_day.at("Tuesday") = {"03:00 - 04:00"};
    d.engine.draw_time_bar("save", "b.png");
    ASSERT_EQ(d.backend->saved.size(), 2u);
    ASSERT_EQ(d.backend->saved[1].first.bars.size(), 1u);
    EXPECT_NEAR(d.backend->saved[1].first.bars[0][0].x, 2 + 3.0 / 24, 1e-12);
}

// The texts have seconds, lack the spaces, lack the minutes or name an impossible hour. Sunday is
// converted before Monday fails, so its bar is already in the list, while the error comes before
// anything reaches the backend. Each text gets a new engine, which keeps the expected count at 1.
TEST(TimeBarDrawing, BadIntervalTextFailsKeepingEarlierBars) {
    const char* bad[] = {"01:00:00 - 02:00:00", "01:00-02:00", "1 - 2", "25:00 - 26:00"};
    for (const char* text : bad) {
        Drawing d;
        d.engine.idle_intervals_by_day.at("Sunday") = {"01:00 - 02:00"};
        d.engine.idle_intervals_by_day.at("Monday") = {text};
        EXPECT_ANY_THROW(d.engine.draw_time_bar("save", "x.png")) << text;
        EXPECT_EQ(d.engine.get_time_bar_list().size(), 1u) << text;
        EXPECT_TRUE(d.backend->saved.empty()) << text;
    }
}

// A picture with a bar in week row 1 and result bars; pixels are looked up
// through the same layout the renderer uses.
struct ProbePicture {
    Kova_Algorithm engine;
    std::ostringstream out;
    ScopedOutputSink sink{out};
    ProbePicture() {
        engine.first_start_time = make_datetime(2021, 5, 2);
        // A whole Tuesday covers x 2 to 3 and y 1 to 3.
        engine.calculate_time_interval_to_area(make_datetime(2021, 5, 2), make_datetime(2021, 5, 4, 0),
                                               make_datetime(2021, 5, 5, 0));  // Tuesday, row 1
        // Becomes the result bar, x 5 to 5.5 and y 4 to 6, when draw_time_bar runs; a model made
        // before that call has just the week bar.
        engine.idle_intervals_by_day.at("Friday") = {"00:00 - 12:00"};
    }
};

// Takes the pixel as 0xAARRGGBB and accepts a range of blues, ignoring alpha. For example
// 0xFF2060C0 has red 32, green 96 and blue 192 and passes; white fails on red.
bool is_bar_colour(std::uint32_t argb) {
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return b > 150 && r < 80 && g > 80 && g < 160;
}
bool is_white(std::uint32_t argb) { return (argb & 0xFFFFFF) == 0xFFFFFF; }

// A point in the picture's own coordinates, days across and rows down, which the layout turns into
// pixels; bar says whether a bar must be there.
struct Probe {
    const char* what;
    double x, y;
    bool bar;
};
const Probe kProbes[] = {
    {"week bar centre", 2.5, 2, true},
    {"week row, other day", 4.5, 2, false},
    {"gap between rows", 2.5, 3.5, false},
    {"result bar centre", 5.25, 5, true},
    {"result row, after the interval", 5.75, 5, false},
    {"below the result row", 5.25, 6.5, false},
};

TEST(TimeBarDrawing, SavedPngShowsBarsAndGaps) {
    ProbePicture p;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("kova_png_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "sleepstudy_14.2021-05-20.png").string();
    std::ofstream(path) << "old content";

    p.engine.draw_time_bar("save", path);

    const TimeBarPicture model = p.engine.make_time_bar_picture();
    const PictureLayout layout = layout_time_bar_picture(model);
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a failed load through the surface's status rather than a null pointer, so this
    // must hold before the size and pixels are read.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), layout.width);
    EXPECT_EQ(cairo_image_surface_get_height(png), layout.height);
    const unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    for (const auto& probe : kProbes) {
        const int px = static_cast<int>(layout.pixel_x(probe.x));
        const int py = static_cast<int>(layout.pixel_y(probe.y));
        std::uint32_t argb;
        // Rows may be padded, so the row offset uses the stride, not the width. Cairo stores a
        // pixel as a 32-bit number in native byte order, so copying it whole gives the same colour
        // value on any machine.
        std::memcpy(&argb, data + py * stride + px * 4, 4);
        if (probe.bar) {
            EXPECT_TRUE(is_bar_colour(argb)) << probe.what << std::hex << " " << argb;
        } else {
            EXPECT_TRUE(is_white(argb)) << probe.what << std::hex << " " << argb;
        }
    }
    // Week 1 lies above the result row.
    EXPECT_LT(layout.pixel_y(2), layout.pixel_y(5));
    cairo_surface_destroy(png);
    fs::remove_all(dir);
}

// Reads in binary so the bytes stay unchanged; a file that cannot be opened gives an empty string.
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
        // The limit lasts for this block, so the later save can write its whole picture.
        const test::FileSizeLimit disk_full(1000);
        EXPECT_THROW(p.engine.draw_time_bar("save", path.string()), std::system_error);
    }
    EXPECT_EQ(text_of(path), "old picture");
    // A partly written file left beside the picture would show up here as a second name.
    EXPECT_EQ(names(), std::vector<std::string>{path.filename().string()});

    const fs::path elsewhere = dir / "elsewhere";
    std::ofstream(elsewhere) << "keep";
    fs::remove(path);
    fs::create_symlink(elsewhere, path);
    p.engine.draw_time_bar("save", path.string());
    EXPECT_FALSE(fs::is_symlink(path));
    // A PNG file starts with a non-text byte, followed by these three letters.
    EXPECT_EQ(text_of(path).substr(1, 3), "PNG");
    EXPECT_EQ(text_of(elsewhere), "keep");
    EXPECT_EQ(names(), (std::vector<std::string>{"elsewhere", path.filename().string()}));
}

TEST(TimeBarDrawing, UnwritablePictureFails) {
    ProbePicture p;
    EXPECT_THROW(p.engine.draw_time_bar("save", "/nonexistent-folder/x.png"), std::runtime_error);
}

TEST(TimeBarDrawing, ShowBlocksUntilTheWindowIsClosed) {
    testing::XvfbServer server;
    setenv("DISPLAY", server.display().c_str(), 1);
    Display* watcher = XOpenDisplay(server.display().c_str());
    ASSERT_NE(watcher, nullptr);
    XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
    // The server must have handled the event selection before the drawing thread starts, or the
    // window could be mapped unnoticed.
    XSync(watcher, False);

    ProbePicture p;
    // Taken before the thread starts, so the engine isn't used from two threads at once. The
    // result bar is not in this model yet; the probes rely on the layout being the same with it.
    const PictureLayout layout = layout_time_bar_picture(p.engine.make_time_bar_picture());
    // Show blocks, so it needs its own thread. The explicit policy matters: a deferred call would
    // not start until its result was asked for.
    auto shown = std::async(std::launch::async, [&] { p.engine.draw_time_bar("show", "unused.png"); });

    Window w = 0;
    testing::wait_for_x_event(watcher, 20s, [&](const XEvent& ev) {
        if (ev.type != MapNotify) return false;
        w = ev.xmap.window;
        return true;
    });
    // The window id stays 0 if no map event came in time.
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
            // The condition never matches, so this is a short pause between looks at the pixel.
            testing::wait_for_x_event(watcher, 20ms, [](const XEvent&) { return false; });
        }
        EXPECT_TRUE(probe.bar ? is_bar_colour(pixel) : is_white(pixel)) << probe.what << std::hex << " " << pixel;
    }
    EXPECT_EQ(shown.wait_for(0s), std::future_status::timeout) << "show returned before the window closed";

    testing::send_wm_delete(watcher, w);
    // Fatal, because get would wait without limit for a show that has not returned; get also
    // rethrows an exception from the drawing thread.
    ASSERT_EQ(shown.wait_for(20s), std::future_status::ready);
    EXPECT_NO_THROW(shown.get());
    // The result row was added before drawing.
    EXPECT_EQ(p.engine.get_time_bar_list().size(), 2u);
    XCloseDisplay(watcher);
}

TEST(TimeBarDrawing, ShowWithoutDisplayIsAnError) {
    // Held to the end of the test, so it outlasts the attempt to connect.
    const testing::ReservedDisplay none;
    setenv("DISPLAY", none.display().c_str(), 1);
    ProbePicture p;
    EXPECT_THROW(p.engine.draw_time_bar("show", "unused.png"), std::runtime_error);
}

}  // namespace
}  // namespace kova
