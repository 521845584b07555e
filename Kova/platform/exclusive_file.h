#pragma once
// File replacement and removal that never write through a planted link and
// never delete a folder.

#include <cstdint>
#include <string>
#include <vector>

namespace kova::platform {

// Replaces the file `path` with one that holds `bytes`, so that a reader
// sees the old file or the new one, never a part: the bytes go to a new file
// beside it, reach the disk, and then the new file takes the name. A link at
// `path` is replaced, never written through; a folder there makes it fail
// and stays. On failure the old file stays as it was, nothing new is left
// behind, and std::system_error is thrown.
void replace_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Removes the file or link `path`; a folder is never removed. Throws
// std::system_error when the removal fails.
void remove_file(const std::string& path);

}  // namespace kova::platform
