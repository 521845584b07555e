#pragma once
// A relay between one X client and a test's X server that breaks the
// connection at a chosen message from the server, so that a lost display can
// be tested at every step of a window's life, not only where a timing lets it.
// It listens on a reserved display number's abstract socket, so it leaves no
// file behind.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "xvfb_server.h"

namespace kova::testing {

// Where the server's side is cut. The set-up reply is not counted: message 1
// is the first reply, event or error after it.
struct XCut {
    // Forward this many messages, then cut; -1 cuts half-way through the set-up reply.
    int after_messages = -1;
    // When non-zero, cut right after the first event of this type instead.
    std::uint8_t after_event = 0;
};

class XRelay {
public:
    // `server_display` is ":N" of a local server.
    XRelay(const std::string& server_display, XCut cut) : cut_(cut) {
        server_path_ = "/tmp/.X11-unix/X" + server_display.substr(server_display.find(':') + 1);
        if (listen(reserved_.socket(), 1) != 0) throw std::runtime_error("relay cannot listen");
        if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("relay pipe failed");
        worker_ = std::thread([this] { run(); });
    }

    ~XRelay() {
        const char stop = 's';
        [[maybe_unused]] const ssize_t n = write(stop_[1], &stop, 1);
        worker_.join();
        close(stop_[0]);
        close(stop_[1]);
    }

    XRelay(const XRelay&) = delete;
    XRelay& operator=(const XRelay&) = delete;

    const std::string& display() const { return reserved_.display(); }
    bool did_cut() const { return cut_done_; }

private:
    static int make_socket() {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) throw std::runtime_error("relay socket failed");
        return fd;
    }

    static sockaddr_un address(const std::string& path) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) throw std::runtime_error("relay path too long");
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        return addr;
    }

    // False when the stop pipe fired first.
    bool wait_readable(int fd) const {
        pollfd pfd[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (poll(pfd, 2, -1) < 0) {
        }
        return (pfd[1].revents & POLLIN) == 0;
    }

    static bool send_all(int fd, const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    std::uint32_t number(std::size_t at, std::size_t bytes) const {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::uint8_t b = pending_[at + (little_endian_ ? bytes - 1 - i : i)];
            value = value << 8 | b;
        }
        return value;
    }

    // Length of the next whole message from the server, 0 while incomplete.
    std::size_t next_message() const {
        if (!setup_done_) {
            if (pending_.size() < 8) return 0;
            const std::size_t size = 8 + 4 * std::size_t{number(6, 2)};
            return pending_.size() >= size ? size : 0;
        }
        if (pending_.size() < 32) return 0;
        const std::uint8_t type = pending_[0] & 0x7F;
        const std::size_t size = type == 1 || type == 35 ? 32 + 4 * std::size_t{number(4, 4)} : 32;
        return pending_.size() >= size ? size : 0;
    }

    // Whether the message of this type ends the relay once it is through.
    bool is_last(std::uint8_t type) const {
        if (!setup_done_) return cut_.after_event == 0 && cut_.after_messages == 0;
        if (cut_.after_event != 0) return type == cut_.after_event;
        return messages_ + 1 >= cut_.after_messages;
    }

    // Forwards what the server sent, message by message; false once cut.
    // Before the last message goes through, the client's writes start to
    // fail (as on a server that has gone), so whatever it sends in answer
    // meets the broken connection; after it, the client reads the end.
    bool forward_from_server(int client) {
        for (;;) {
            if (!setup_done_ && cut_.after_messages < 0 && pending_.size() >= 8) {
                cut_done_ = true;
                shutdown(client, SHUT_RD);
                send_all(client, pending_.data(), 8);
                return false;
            }
            const std::size_t size = next_message();
            if (size == 0) return true;
            const std::uint8_t type = pending_[0] & 0x7F;
            const bool last = is_last(type);
            if (last) {
                cut_done_ = true;
                shutdown(client, SHUT_RD);
            }
            if (!send_all(client, pending_.data(), size) || last) return false;
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
            if (setup_done_) ++messages_;
            setup_done_ = true;
        }
    }

    void run() {
        if (!wait_readable(reserved_.socket())) return;
        const int client = accept4(reserved_.socket(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int server = make_socket();
        sockaddr_un addr = address(server_path_);
        if (connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) relay(client, server);
        // Both ends close at once: the client sees its server gone.
        close(server);
        close(client);
    }

    void relay(int client, int server) {
        std::uint8_t buffer[65536];
        bool first = true;
        for (;;) {
            pollfd pfd[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(pfd, 3, -1) < 0) continue;
            if (pfd[2].revents & POLLIN) return;
            if (pfd[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0) return;
                // The client's first byte names the byte order of everything.
                if (first) little_endian_ = buffer[0] == 'l';
                first = false;
                if (!send_all(server, buffer, static_cast<std::size_t>(n))) return;
            }
            if (pfd[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = read(server, buffer, sizeof buffer);
                if (n <= 0) return;
                pending_.insert(pending_.end(), buffer, buffer + n);
                if (!forward_from_server(client)) return;
            }
        }
    }

    ReservedDisplay reserved_;
    std::string server_path_;
    XCut cut_;
    int stop_[2] = {-1, -1};
    std::thread worker_;
    std::vector<std::uint8_t> pending_;
    bool little_endian_ = true;
    bool setup_done_ = false;
    int messages_ = 0;
    std::atomic<bool> cut_done_{false};
};

}  // namespace kova::testing
