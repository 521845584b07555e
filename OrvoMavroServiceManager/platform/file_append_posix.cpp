// O_APPEND: the system moves to the end and writes in one step, so one
// write() of the whole record never mixes with another's. Files are made
// as the C++ streams make them (0666 before the umask); a link is followed.
// POSIX files have no share modes: others may do anything meanwhile.
#include "platform/file_append.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ORVO_MAVRO_SVC_MGR::platform {

bool AppendWhole(const std::filesystem::path& file, std::string_view bytes)
{
    int fd = -1;
    do {
        fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return false;
    }
    ssize_t written = -1;
    do {
        written = write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    close(fd);
    return written >= 0 && static_cast<size_t>(written) == bytes.size();
}

}  // namespace ORVO_MAVRO_SVC_MGR::platform
