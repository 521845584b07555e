// POSIX calls on UTF-8 host paths: stat for existence, lstat for links,
// statvfs for space. Not-found kinds are ENOENT, ENOTDIR and ENAMETOOLONG.
#include "platform/file_system.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <system_error>

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

namespace {

bool IsNotFound(int error) {
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
}

[[noreturn]] void ThrowError(const char* what, const std::string& path, int error) {
    throw FileSystemError(std::string(what) + " failed for \"" + path + "\": " +
                          std::system_category().message(error));
}

}  // namespace

// stat follows links, so a dangling link counts as missing, while a cycle of links (ELOOP) throws.
bool PathExists(const HostPath& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) {
        return true;
    }
    // Saved at once, since later calls may overwrite errno.
    const int error = errno;
    if (IsNotFound(error)) {
        return false;
    }
    ThrowError("existence test", path, error);
}

// lstat does not follow a link in the last component, so a dangling link is still reported here
// although PathExists returns false for it.
bool IsSymbolicLink(const HostPath& path) {
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0) {
        return S_ISLNK(status.st_mode);
    }
    const int error = errno;
    if (IsNotFound(error)) {
        return false;
    }
    ThrowError("status test", path, error);
}

std::optional<VolumeSpace> QueryVolumeSpace(const HostPath& path) {
    struct statvfs volume;
    if (::statvfs(path.c_str(), &volume) != 0) {
        return std::nullopt;
    }
    // f_blocks and f_bavail count units of f_frsize, not f_bsize. The 64-bit type keeps the
    // products from wrapping at 32 bits; 1,000 blocks of 4,096 bytes give 4,096,000.
    const auto fragment = static_cast<std::uint64_t>(volume.f_frsize);
    return VolumeSpace{static_cast<std::int64_t>(volume.f_blocks * fragment),
                       static_cast<std::int64_t>(volume.f_bavail * fragment)};
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform
