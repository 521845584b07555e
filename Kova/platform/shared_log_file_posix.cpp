// The file is held by a descriptor opened with O_APPEND, so each write lands
// at the end whatever others wrote. A file is the same file when device and
// inode agree. Moves take turns through flock on the held descriptor: every
// holder's descriptor is its own open file description, so the lock is
// exclusive between programs and between holders in one program.
// O_NONBLOCK keeps a fifo planted under the name from stopping the program.

#include "platform/shared_log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace kova::platform {

struct SharedLogFile::Held {
    int fd = -1;
};

namespace {

[[noreturn]] void fail(int error, const std::string& what, const std::string& path) {
    throw std::system_error(error, std::generic_category(), what + " '" + path + "'");
}

bool same_file(int fd, const std::string& path) {
    struct stat held;
    struct stat named;
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

std::optional<std::uint64_t> size_of(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

enum class Moved { yes, left_alone, failed };

// The rename, between the lock and its release, of the file of `fd` only:
// left alone when the name no longer leads to it or, with `larger_than`,
// when it is no longer larger. errno holds the reason of a failure.
Moved move_held(int fd, const std::string& path, const std::string& new_path,
                std::optional<std::uint64_t> larger_than) {
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    // Without the lock (a file system that has none) the move goes on alone.
    Moved moved = Moved::left_alone;
    if (same_file(fd, path) && (!larger_than || size_of(fd).value_or(0) > *larger_than)) {
        moved = std::rename(path.c_str(), new_path.c_str()) == 0 ? Moved::yes : Moved::failed;
    }
    const int error = errno;
    if (locked == 0) ::flock(fd, LOCK_UN);
    errno = error;
    return moved;
}

}  // namespace

SharedLogFile::SharedLogFile(const std::string& path) : held_(std::make_unique<Held>()) {
    held_->fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (held_->fd < 0) fail(errno, "cannot open", path);
}

SharedLogFile::~SharedLogFile() { ::close(held_->fd); }

bool SharedLogFile::append(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(held_->fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<std::uint64_t> SharedLogFile::size() const { return size_of(held_->fd); }

bool SharedLogFile::is_named_by(const std::string& path) const { return same_file(held_->fd, path); }

bool SharedLogFile::move(const std::string& path, const std::string& new_path) {
    return move_held(held_->fd, path, new_path, std::nullopt) == Moved::yes;
}

void move_log_file(const std::string& path, const std::string& new_path, std::uint64_t larger_than) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fail(errno, "cannot open", path);
    const Moved moved = move_held(fd, path, new_path, larger_than);
    const int error = errno;
    ::close(fd);
    if (moved == Moved::failed) fail(error, "cannot move", path);
}

}  // namespace kova::platform
