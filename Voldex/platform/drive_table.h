// Drive letters and where their root and recycle-bin folders lie.
#pragma once

#include <optional>

#include "platform/host_path.h"

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

// Root folder of the drive (letter in either case); nothing when the host
// has no place for the letter. The root may still be missing.
std::optional<HostPath> DriveRoot(char letter);

// Recycle-bin folder of the drive; nothing when the drive has no root. The
// folder may still be missing.
std::optional<HostPath> RecycleBinFolder(char letter);

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform
