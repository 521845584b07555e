// Paths in the Windows form the library speaks, as the file system takes
// them, and the log place a platform's settings may name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ORVO_MAVRO_SVC_MGR::platform {

// The path to hand to the file system for a path in Windows form (a drive
// letter and "\" separators) or in this platform's own form, with every
// character of the name kept. Empty when the path names a drive this
// platform has no place for.
std::optional<std::filesystem::path> HostPath(const std::string& path);

// Log folder and file, in the library's path form, that this platform's
// settings put in place of the product's defaults; an empty text keeps the
// default.
struct LogPlace {
    std::string folder;
    std::string file;
};
LogPlace LogPlaceSettings();

}  // namespace ORVO_MAVRO_SVC_MGR::platform
