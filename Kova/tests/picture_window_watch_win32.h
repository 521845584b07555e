#pragma once
// Test helper: watches for the picture window. The renderer it hands out
// reports each call; once a call has returned and the window's thread has
// handled the paint, the window is found by its title and its pixels can be
// read back.

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/picture_window.h"

namespace kova::testing {

class PictureWindowWatch {
public:
    platform::PictureRenderer renderer(std::function<platform::PixelImage(int, int)> draw) {
        return [this, draw = std::move(draw)](int width, int height) {
            platform::PixelImage image = draw(width, height);
            std::lock_guard<std::mutex> hold(mutex_);
            ++renders_;
            changed_.notify_all();
            return image;
        };
    }

    // The window of that title once it has been painted, or nullptr.
    HWND wait_for_painted_window(const std::wstring& title, std::chrono::milliseconds timeout) {
        {
            std::unique_lock<std::mutex> hold(mutex_);
            if (!changed_.wait_for(hold, timeout, [&] { return renders_ > 0; })) return nullptr;
        }
        const HWND window = ::FindWindowW(nullptr, title.c_str());
        if (window == nullptr) return nullptr;
        // Handled in turn after the paint that asked for the picture.
        DWORD_PTR ignored = 0;
        if (!::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored)) return nullptr;
        return window;
    }

    // The pixel of the window's client area as 0xRRGGBB.
    std::uint32_t pixel(HWND window, int x, int y) const {
        const HDC dc = ::GetDC(window);
        const COLORREF colour = ::GetPixel(dc, x, y);
        ::ReleaseDC(window, dc);
        return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
               (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int renders_ = 0;
};

}  // namespace kova::testing
