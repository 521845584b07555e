#pragma once
// Test helper: a client of the pipe that talks like the power manager: one
// connection per request, the request as one message, the reply as one
// message. Every wait is bounded.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace kova::test {

class PipeTestClient {
public:
    // Connects to the socket at `path`; throws when it cannot.
    explicit PipeTestClient(const std::string& path) {
        const int error = open(path);
        if (error != 0) {
            throw std::runtime_error("cannot connect to '" + path + "': " + std::strerror(error));
        }
    }
    ~PipeTestClient() { close(); }
    PipeTestClient(const PipeTestClient&) = delete;
    PipeTestClient& operator=(const PipeTestClient&) = delete;

    // The errno of a connection attempt to `path`, 0 when it succeeded.
    static int try_connect(const std::string& path) {
        PipeTestClient probe;
        return probe.open(path);
    }

    void send(std::string_view message) {
        if (::send(fd_, message.data(), message.size(), MSG_NOSIGNAL) < 0) {
            throw std::runtime_error(std::string("client send failed: ") + std::strerror(errno));
        }
    }

    // The next message, or nothing when the server has closed the
    // connection. Throws when nothing arrives within `timeout`.
    std::optional<std::string> receive(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        pollfd watch{fd_, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(timeout.count()));
        if (ready <= 0) throw std::runtime_error("client receive timed out");
        std::string buffer(1 << 20, '\0');
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            // A reset (ECONNRESET) is a fault too: the server closes gently.
            throw std::runtime_error(std::string("client receive failed: ") + std::strerror(errno));
        }
        // The server never sends an empty message, so 0 bytes is the end.
        if (n == 0) return std::nullopt;
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    PipeTestClient() = default;

    int open(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return errno;
        // A full backlog would make connect wait; keep that wait bounded.
        timeval limit{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof(address.sun_path)) return ENAMETOOLONG;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            const int error = errno;
            close();
            return error;
        }
        return 0;
    }

    int fd_ = -1;
};

}  // namespace kova::test
