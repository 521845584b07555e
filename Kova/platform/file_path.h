#pragma once
// Paths are UTF-8 text throughout the program. The standard library reads a
// plain char text in the system's narrow encoding, which on Windows is not
// UTF-8; these two turn the program's text into a path and back, the same on
// every platform.

#include <filesystem>
#include <string>
#include <string_view>

namespace kova::platform {

// Throws std::filesystem::filesystem_error (or std::system_error) when the
// text cannot name a file on this system.
inline std::filesystem::path file_path(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace kova::platform
