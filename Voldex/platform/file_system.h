// Path tests and volume space on the host file system. Paths are host paths
// (UTF-8 text).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

// A file-system failure other than "not found".
class FileSystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the path exists, following links. Not-found kinds (no such entry,
// a non-folder on the way, a name too long) mean missing; other failures
// throw FileSystemError.
bool PathExists(const std::string& path);

// Whether the path itself is a symbolic link. A path that has vanished is
// not one; failures other than not-found throw FileSystemError.
bool IsSymbolicLink(const std::string& path);

struct VolumeSpace {
    std::int64_t totalBytes;
    std::int64_t availableBytes;  // free bytes the calling account may use
};

// Space of the volume holding the path; nothing when the query fails.
std::optional<VolumeSpace> QueryVolumeSpace(const std::string& path);

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform
