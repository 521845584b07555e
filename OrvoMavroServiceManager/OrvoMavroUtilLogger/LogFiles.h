// Text and file helpers of the logging library. Paths are in the Windows
// form the library speaks; they are mapped to host paths only at the
// file-system call.
#pragma once

#include <ctime>
#include <string>

namespace ORVO_MAVRO_SVC_MGR {

// Local time like ctime without its line feed, the day zero-padded and the
// names in English: "Mon Sep 05 03:04:05 2022".
std::string TimeText();
std::string TimeText(std::time_t when);

// "x.txt" and "x.log" give "x.LOG", "x" gives "x.LOG", "x.json" "x.json.LOG".
std::string ForceLogExtension(const std::string& text);

// Folder of the library's own file (or the folder the platform's settings
// name instead), without a trailing separator. When the file cannot be
// found, a line naming the failed step goes to standard error and the
// answer is ".".
std::string ModuleDirectory();

// folder + separator + name; "\" unless the folder is a host path.
std::string JoinPath(const std::string& folder, const std::string& name);

// True for an existing entry of any kind; false also when it cannot be told.
bool FileExists(const std::string& path);

// The file's whole text unchanged, or "" when it cannot be opened.
std::string ReadWholeFile(const std::string& path);

}  // namespace ORVO_MAVRO_SVC_MGR
