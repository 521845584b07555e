// The new file is created under a random name in the target's folder with
// O_EXCL | O_NOFOLLOW, written, fsync'ed and rename()d over the target:
// rename replaces a link rather than following it and refuses to replace a
// folder with a file.

#include "platform/exclusive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace kova::platform {
namespace {

[[noreturn]] void fail(int error, const std::string& what, const std::string& path) {
    throw std::system_error(error, std::generic_category(), what + " '" + path + "'");
}

// Creates a new file beside `target` under a name nothing uses.
int create_beside(const std::filesystem::path& target, std::string& name) {
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        std::string base = ".";  // in steps: g++ 12 warns falsely on a chained "+"
        base.append(target.filename().string()).append(suffix);
        name = (target.parent_path() / base).string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) return fd;
        if (errno != EEXIST || attempt == 99) fail(errno, "cannot write", target.string());
    }
}

bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The rename lasts only once the folder is on disk too. Best effort: some
// file systems refuse to flush a folder, and the new file is in place anyway.
void flush_folder(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void replace_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path target(path);
    std::string temporary;
    const int fd = create_beside(target, temporary);
    const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
    int error = errno;
    const bool closed = ::close(fd) == 0;
    if (written && !closed) error = errno;
    if (!written || !closed) {
        ::unlink(temporary.c_str());
        fail(error, "cannot write", path);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        fail(error, "cannot replace", path);
    }
    flush_folder(target);
}

void remove_file(const std::string& path) {
    // unlink, unlike remove(), refuses folders.
    if (::unlink(path.c_str()) != 0) fail(errno, "cannot remove", path);
}

}  // namespace kova::platform
