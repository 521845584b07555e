// The time-bar picture shown in a window on Wine's display: bars and gaps
// where the layout puts them, and the engine's call blocked until the window
// is closed.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>

#include "analyzer/kova_algorithm.h"
#include "time_bar_probe.h"

namespace kova {
namespace {

using namespace std::chrono_literals;
using testing::is_bar_colour;
using testing::is_white;
using testing::kProbes;
using testing::ProbePicture;

// The engine's window, once it has been painted.
HWND wait_for_painted_window(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const HWND window = ::FindWindowW(nullptr, L"Kova");
        DWORD_PTR ignored = 0;
        // The window's thread answers once it has handled its first paint.
        if (window != nullptr && ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored) &&
            ::GetUpdateRect(window, nullptr, FALSE) == FALSE) {
            return window;
        }
        if (std::chrono::steady_clock::now() > deadline) return nullptr;
        // No event tells another process's test that a window was made.
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

std::uint32_t window_pixel(HWND window, int x, int y) {
    const HDC dc = ::GetDC(window);
    const COLORREF colour = ::GetPixel(dc, x, y);
    ::ReleaseDC(window, dc);
    return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

TEST(TimeBarDrawingWindows, ShowBlocksUntilTheWindowIsClosed) {
    ProbePicture p;
    const PictureLayout layout = layout_time_bar_picture(p.engine.make_time_bar_picture());
    auto shown = std::async(std::launch::async, [&] { p.engine.draw_time_bar("show", "unused.png"); });

    const HWND window = wait_for_painted_window(20s);
    ASSERT_NE(window, nullptr) << "no window appeared";
    RECT client{};
    ASSERT_TRUE(::GetClientRect(window, &client));
    EXPECT_EQ(client.right, layout.width);
    EXPECT_EQ(client.bottom, layout.height);
    for (const auto& probe : kProbes) {
        const std::uint32_t pixel = window_pixel(window, static_cast<int>(layout.pixel_x(probe.x)),
                                                 static_cast<int>(layout.pixel_y(probe.y)));
        EXPECT_TRUE(probe.bar ? is_bar_colour(pixel) : is_white(pixel)) << probe.what << std::hex << " " << pixel;
    }
    EXPECT_EQ(shown.wait_for(0s), std::future_status::timeout) << "show returned before the window closed";

    ::PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(shown.wait_for(20s), std::future_status::ready);
    EXPECT_NO_THROW(shown.get());
    // The result row was added before drawing.
    EXPECT_EQ(p.engine.get_time_bar_list().size(), 2u);
}

}  // namespace
}  // namespace kova
