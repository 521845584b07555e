// The picture window on Wine's display: it appears with its title and size,
// shows what the renderer gives, blocks its caller, and returns when it is
// closed; a failing renderer fails the call and takes the window away.
// The test closes the window the way the system does when the user clicks
// its close box: WM_CLOSE.

#include "platform/picture_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "picture_window_watch_win32.h"

namespace kova {
namespace {

using namespace std::chrono_literals;
using testing::PictureWindowWatch;

constexpr std::uint32_t kBlue = 0xFF2060C0u;

platform::PixelImage half_blue(int width, int height) {
    platform::PixelImage image{width, height, {}};
    image.pixels.assign(static_cast<std::size_t>(width * height), 0xFFFFFFFFu);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width / 2; ++x) image.pixels[static_cast<std::size_t>(y * width + x)] = kBlue;
    }
    return image;
}

TEST(PictureWindowWindows, ShowsPictureBlocksAndReturnsOnClose) {
    PictureWindowWatch watch;
    auto shown = std::async(std::launch::async, [&] {
        platform::show_picture_window("Kova test \xC3\xA9", 200, 100, watch.renderer(half_blue));
    });

    const HWND window = watch.wait_for_painted_window(L"Kova test \u00E9", 20s);
    ASSERT_NE(window, nullptr) << "no window was painted";
    RECT client{};
    ASSERT_TRUE(::GetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, 200);
    EXPECT_EQ(client.bottom - client.top, 100);
    EXPECT_EQ(watch.pixel(window, 50, 50), kBlue & 0xFFFFFFu);
    EXPECT_EQ(watch.pixel(window, 150, 50), 0xFFFFFFu);
    EXPECT_EQ(shown.wait_for(0s), std::future_status::timeout) << "show returned before closing";

    ::PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(shown.wait_for(20s), std::future_status::ready);
    EXPECT_NO_THROW(shown.get());
    EXPECT_FALSE(::IsWindow(window));
}

TEST(PictureWindowWindows, AFailingRendererFailsTheCallAndTheWindowGoes) {
    PictureWindowWatch watch;
    auto shown = std::async(std::launch::async, [&] {
        platform::show_picture_window("Kova failing", 80, 40, watch.renderer([](int, int) -> platform::PixelImage {
            throw std::runtime_error("renderer failed");
        }));
    });
    ASSERT_EQ(shown.wait_for(20s), std::future_status::ready);
    EXPECT_THROW(shown.get(), std::runtime_error);
    EXPECT_EQ(::FindWindowW(nullptr, L"Kova failing"), nullptr);

    auto malformed = std::async(std::launch::async, [&] {
        platform::show_picture_window("Kova malformed", 80, 40, [](int width, int height) {
            return platform::PixelImage{width, height, {}};
        });
    });
    ASSERT_EQ(malformed.wait_for(20s), std::future_status::ready);
    EXPECT_THROW(malformed.get(), std::runtime_error);
}

TEST(PictureWindowWindows, ASizeOfNothingIsRefused) {
    EXPECT_THROW(platform::show_picture_window("Kova", 0, 10, half_blue), std::invalid_argument);
}

}  // namespace
}  // namespace kova
