// A top-level window of a class of its own, on the calling thread. Each
// WM_PAINT asks the renderer for the client area's picture and copies it to
// the window through a cairo surface on the paint DC. The caller's thread
// runs the message loop until the window is destroyed, which closing it
// (WM_CLOSE, handled by DefWindowProcW) does. A failure inside the window
// procedure must not cross into the system's code: it is kept, the window
// destroyed, and the failure rethrown to the caller.

#include "platform/picture_window.h"

#include <windows.h>

#include <cairo-win32.h>
#include <cairo.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/wide_text_win32.h"

namespace kova::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"KovaPictureWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;

struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextCloser {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using ContextPtr = std::unique_ptr<cairo_t, ContextCloser>;

// Reads the last error itself, so call it straight after the failing call, before another one can
// overwrite the code.
[[noreturn]] void fail(const char* what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// Lives on the stack of show_picture_window and is shared with the window procedure through the
// window's user data. `failure` carries an exception from paint to the message loop, and
// `destroyed` ends that loop.
struct WindowState {
    const PictureRenderer* render = nullptr;
    std::exception_ptr failure;
    bool destroyed = false;
};

// BeginPaint and EndPaint run even after a failure: they mark the area as drawn, and without them
// the system would keep sending WM_PAINT.
void paint(HWND window, WindowState& state) {
    PAINTSTRUCT ps;
    const HDC dc = ::BeginPaint(window, &ps);
    if (dc != nullptr && !state.failure) {
        try {
            RECT client{};
            ::GetClientRect(window, &client);
            PixelImage image = (*state.render)(client.right - client.left, client.bottom - client.top);
            // The surface below reads width * height pixels straight from the vector, so the count
            // must match: 640 x 480 needs 307200.
            if (image.width <= 0 || image.height <= 0 ||
                image.pixels.size() != static_cast<std::size_t>(image.width) *
                                           static_cast<std::size_t>(image.height)) {
                throw std::runtime_error("picture renderer gave a malformed image");
            }
            // Borrows the pixels without copying, so `image` must outlive it. The last argument is
            // the row length in bytes, 2560 for a width of 640.
            SurfacePtr source(cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(image.pixels.data()), CAIRO_FORMAT_ARGB32, image.width,
                image.height, image.width * 4));
            SurfacePtr target(cairo_win32_surface_create(dc));
            ContextPtr cr(cairo_create(target.get()));
            // White goes down first and shows wherever the picture is transparent or smaller than
            // the client area.
            cairo_set_source_rgb(cr.get(), 1, 1, 1);
            cairo_paint(cr.get());
            cairo_set_source_surface(cr.get(), source.get(), 0, 0);
            cairo_paint(cr.get());
            // A cairo context keeps its first error, so one check here covers all the drawing
            // above. It must be read before the context is released.
            const cairo_status_t status = cairo_status(cr.get());
            cr.reset();
            // Pending drawing has to reach the DC before EndPaint gives it back.
            cairo_surface_flush(target.get());
            if (status != CAIRO_STATUS_SUCCESS) {
                throw std::runtime_error(std::string("cannot paint the picture: ") +
                                         cairo_status_to_string(status));
            }
        } catch (...) {
            state.failure = std::current_exception();
        }
    }
    ::EndPaint(window, &ps);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Carries the pointer that show_picture_window passed to CreateWindowExW. The message still
    // goes on to DefWindowProcW, whose answer lets the creation continue.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Null for messages that come before WM_NCCREATE or after WM_DESTROY; those get the default
    // handling.
    auto* state = reinterpret_cast<WindowState*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state != nullptr) {
        switch (message) {
            case WM_PAINT:
                paint(window, *state);
                return 0;
            case WM_ERASEBKGND:
                return 1;  // the paint covers the whole client area
            case WM_DESTROY:
                // The flag stops the loop without posting WM_QUIT, which would also end an outer
                // loop on this thread.
                state->destroyed = true;
                ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
                return 0;
            default:
                break;
        }
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

HINSTANCE this_module() { return ::GetModuleHandleW(nullptr); }

void register_window_class() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    // A change of size invalidates the whole client area, not just the newly exposed strip, so the
    // picture is rendered again at the new size.
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = this_module();
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass;
    // From the second call on, the class is already registered, which is no failure.
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        fail("cannot register the picture window class");
    }
}

}  // namespace

void show_picture_window(const std::string& title, int width, int height, const PictureRenderer& render) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("window size must be positive");
    if (width > 0x7FFF || height > 0x7FFF) throw std::invalid_argument("window size too large");
    register_window_class();

    // The requested size is that of the client area, and the frame grows outward from it. Left and
    // top turn negative, hence the differences below: -8, -31, 648, 488 would make a window of 656
    // x 519.
    RECT frame{0, 0, width, height};
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    WindowState state;
    state.render = &render;
    const HWND window = ::CreateWindowExW(0, kWindowClass, wide_text(title).c_str(), kWindowStyle, CW_USEDEFAULT,
                                          CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                          nullptr, nullptr, this_module(), &state);
    if (window == nullptr) fail("cannot open the picture window");
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::UpdateWindow(window);

    while (!state.destroyed) {
        // Checked before waiting, since the first paint may already have failed during
        // UpdateWindow and GetMessageW could then block with the failure unreported.
        if (state.failure) {
            ::DestroyWindow(window);
            // DestroyWindow delivers WM_DESTROY before it returns, so the window has let go of
            // `state` by now.
            break;
        }
        MSG message;
        // The null window means messages for the thread's other windows are dispatched here too.
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) {
            // Saved first, because DestroyWindow may change the last error.
            const DWORD error = ::GetLastError();
            ::DestroyWindow(window);
            throw std::system_error(static_cast<int>(error), std::system_category(), "picture window message loop");
        }
        if (got == 0) {
            // The thread is asked to end: leave that request for whoever
            // runs this thread's outer loop.
            ::DestroyWindow(window);
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // Reached after the window is gone, whichever way the loop ended without throwing.
    if (state.failure) std::rethrow_exception(state.failure);
}

}  // namespace kova::platform
