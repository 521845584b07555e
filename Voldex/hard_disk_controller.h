// File-system work of the storage commands: recycle-bin contents, drive
// space, folder-tree size, and emptying recycle bins.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/host_path.h"
#include "trace_logger.h"
#include "wide_text.h"

namespace Orvo::Trellis::Server::Services::HardDisk {

struct RecycleBinInfo {
    WString driveLetter;
    std::int32_t folderCount = 0;
    std::int32_t fileCount = 0;
    std::int64_t sizeInBytes = 0;
};

struct DiskSpaceInfo {
    WString driveLetter;
    std::int64_t sizeInBytes = 0;
    std::int64_t bytesAvailable = 0;
};

struct FolderInfo {
    WString path;
    std::int32_t subFolderCount = 0;
    std::int32_t fileCount = 0;
    std::int64_t sizeInBytes = 0;
};

// Made anew for each command. A drive letter is one ASCII letter, checked
// by the request before it gets here.
class HardDiskController {
public:
    explicit HardDiskController(Logging::TraceLogger* logger);

    ResultCode GetRecycleBinInfo(WString driveLetter, RecycleBinInfo& out, const WChar* clientId);
    ResultCode GetDiskSpaceInfo(WString driveLetter, DiskSpaceInfo& out, const WChar* clientId);
    ResultCode GetFolderSpaceInfo(WString path, FolderInfo& out, const WChar* clientId);
    ResultCode EmptyRecycleBin(WString driveLetter, const WChar* clientId);
    ResultCode EmptyAllRecycleBins(const WChar* clientId);

    // Adds the contents of the host folder to `info`. `followLink` lets the
    // folder itself be a link (a recycle bin may be one; a requested path
    // has been checked not to be).
    ResultCode ScanFolderRecursive(const Platform::HostPath& folder, bool followLink,
                                   FolderInfo& info, const WChar* clientId);
    ResultCode DeleteFolderRecursive(const Platform::HostPath& folder, bool removeSelf,
                                     const WChar* clientId);

private:
    // Recycle-bin folder of the drive when it exists and is no link.
    std::optional<Platform::HostPath> ExistingRecycleBin(char letter);
    void LogError(const WChar* text, const char* operation, const WChar* clientId);

    Logging::TraceLogger* logger_;
    const char* className_;
};

}  // namespace Orvo::Trellis::Server::Services::HardDisk
