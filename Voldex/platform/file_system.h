// Path tests and volume space on the host file system.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "platform/host_path.h"

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

// A file-system failure other than "not found".
class FileSystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the path exists, following links. Failures of the not-found kinds
// (no such entry, no such folder on the way, a name the file system cannot
// hold) mean missing; other failures throw FileSystemError.
bool PathExists(const HostPath& path);

// Whether the path itself is a symbolic link. Junctions and other kinds of
// redirection are not; a path that has vanished is not one. Failures other
// than not-found throw FileSystemError.
bool IsSymbolicLink(const HostPath& path);

struct VolumeSpace {
    std::int64_t totalBytes;
    std::int64_t availableBytes;  // free bytes the calling account may use
};

// Space of the volume holding the path; nothing when the query fails.
std::optional<VolumeSpace> QueryVolumeSpace(const HostPath& path);

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform
