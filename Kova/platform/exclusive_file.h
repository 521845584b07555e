#pragma once
// File creation and removal that never write through a planted link and
// never delete a folder.

#include <cstdint>
#include <string>
#include <vector>

namespace kova::platform {

// Creates `path`, which must not exist yet, and writes `bytes` to it. A name
// that exists in any form (a file, a folder, a link planted there) makes it
// fail instead of writing through it. Throws std::system_error.
void create_new_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Removes the file or link `path`; a folder is never removed. Throws
// std::system_error when the removal fails.
void remove_file(const std::string& path);

}  // namespace kova::platform
