// The program folder from /proc/self/exe, links resolved; the words are main's argv, which
// are already the bytes of the command line (UTF-8 on the systems Kova runs
// on). The dynamic loader never looks in the current folder unless told to,
// and "\n" is the line end, so two of the calls have nothing to do.

#include "platform/program_location.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace kova::platform {

const char FOLDER_SEPARATOR = '/';

std::string program_folder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + FOLDER_SEPARATOR;
}

std::vector<std::string> command_line_words(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void keep_library_search_in_program_folder() noexcept {}

void prepare_standard_streams() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0 || opened == fd) continue;
        ::dup2(opened, fd);
        ::close(opened);
    }
}

}  // namespace kova::platform
