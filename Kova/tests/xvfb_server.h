#pragma once
// A private X server for window tests: Xvfb picks a free display itself and
// reports it through a pipe (-displayfd); the server is stopped by its pid.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kova::testing {

class XvfbServer {
public:
    explicit XvfbServer(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd_text = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb",        "-displayfd", fd_text,   "-screen", "0",
                                         "1600x1600x24", "-nolisten",  "tcp",     "-noreset",
                                         // cairo 1.16 leaks a little of its shared-memory
                                         // upload state per display; without the extension
                                         // the leak checker stays fully on for cairo.
                                         "-extension", "MIT-SHM"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Keep the test's output free of the server's chatter.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            throw std::runtime_error("cannot start Xvfb");
        }
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd pfd{fds[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            stop();
            throw std::runtime_error("Xvfb did not report its display");
        }
        display_ = ":" + number;
    }

    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A display number that no server has and none can take while this lives:
// its abstract socket name, which X clients try first and servers claim, is
// held bound (not listening, so clients are refused), and no socket file of
// that number exists. A stopped server's number is no such thing: a server
// started meanwhile by another test may get it.
class ReservedDisplay {
public:
    ReservedDisplay() {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("socket failed");
        for (int number = 700; number < 1700; ++number) {
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            if (::access(name.c_str(), F_OK) == 0) continue;
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path + 1, name.data(), name.size());
            const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), size) == 0) {
                display_ = ":" + std::to_string(number);
                return;
            }
        }
        ::close(fd_);
        throw std::runtime_error("no free display number");
    }
    ~ReservedDisplay() { ::close(fd_); }
    ReservedDisplay(const ReservedDisplay&) = delete;
    ReservedDisplay& operator=(const ReservedDisplay&) = delete;

    const std::string& display() const { return display_; }
    // The bound socket, for a test that serves the display itself.
    int socket() const { return fd_; }

private:
    int fd_ = -1;
    std::string display_;
};

// The pixel at (x, y) of a window as 0xRRGGBB (24-bit TrueColor screens).
inline unsigned long window_pixel(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFFul;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return p;
}

// Waits up to `timeout` for an event that `accept` takes; false on time-out.
template <class Accept>
bool wait_for_x_event(Display* d, std::chrono::milliseconds timeout, Accept accept) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (accept(ev)) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{ConnectionNumber(d), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(left.count()));
    }
}

// Acts as the window manager: asks the window to close.
inline void send_wm_delete(Display* d, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
}

}  // namespace kova::testing
