// A terminal is what isatty says of file descriptor 1. Writes go straight to
// the descriptor: stdio would drop a block that meets a full non-blocking
// pipe and report nothing.

#include "platform/standard_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kova::platform {

bool standard_output_is_terminal() noexcept { return ::isatty(STDOUT_FILENO) == 1; }

void write_standard_output(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
        if (written >= 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // The reader decides when there is room again; wait for it.
            pollfd ready{STDOUT_FILENO, POLLOUT, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
                throw std::system_error(errno, std::generic_category(), "cannot write to standard output");
            }
            continue;
        }
        throw std::system_error(error, std::generic_category(), "cannot write to standard output");
    }
}

}  // namespace kova::platform
