// Drive letters on a host without them. The folder named by VOLDEX_DRIVES_DIR
// holds one entry per drive, "A" to "Z" (a folder or a link to a mount
// point); without it the only drive is C, at "/".
#pragma once

#include <optional>
#include <string>

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

// Root folder of the drive (letter in either case); nothing when the table
// has no place for the letter. The root may still be missing.
std::optional<std::string> DriveRoot(char letter);

// Recycle-bin folder of the drive: the home trash of the freedesktop
// trash layout for the drive whose root is the longest prefix of it, else
// "<root>/.Trash-<uid>". Nothing when the drive has no root.
std::optional<std::string> RecycleBinFolder(char letter);

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform
