// Windows-form paths to host paths, at the file-system call.
#pragma once

#include <optional>
#include <string>

namespace ORVO_MAVRO_SVC_MGR::platform {

// "C:\Windows\Logs" (any letter case) becomes /var/log (the setting
// ORVO_MAVRO_WINDOWS_LOGS_DIR names another folder); another drive
// letter goes through the drive table (ORVO_MAVRO_DRIVES_DIR holds entries
// A to Z; unset means only C, mapped to /); every "\" becomes "/". A text
// without drive letter or "\" passes unchanged. Empty when the drive is not
// in the table.
std::optional<std::string> HostPath(const std::string& path);

}  // namespace ORVO_MAVRO_SVC_MGR::platform
