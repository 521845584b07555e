// Requests of the storage commands: each reads and checks the one member it
// carries, and throws the ResultCode (as an int) when it is unusable.
#pragma once

#include "json_utils.h"
#include "wide_text.h"

namespace Orvo::Trellis::Server::Services::HardDisk {

// 0 for a usable folder path, 1 when it is empty or missing, 2 when it is a
// symbolic link. Throws Platform::FileSystemError when the tests fail
// otherwise.
int CheckFolderPath(WStringView path);

// The field points into the request document and lives as long as it.
struct GetRecycleBinInfoJson {
    GetRecycleBinInfoJson(const WDocument* document, const WChar* clientId);
    const WChar* driveLetter = nullptr;
};

struct GetDiskSpaceInfoJson {
    GetDiskSpaceInfoJson(const WDocument* document, const WChar* clientId);
    const WChar* driveLetter = nullptr;
};

struct GetFolderSpaceInfoJson {
    GetFolderSpaceInfoJson(const WDocument* document, const WChar* clientId);
    const WChar* path = nullptr;
};

struct EmptyRecycleBinJson {
    EmptyRecycleBinJson(const WDocument* document, const WChar* clientId);
    const WChar* driveLetter = nullptr;
};

}  // namespace Orvo::Trellis::Server::Services::HardDisk
