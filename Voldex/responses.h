// Response documents of the storage commands.
#pragma once

#include "hard_disk_controller.h"
#include "json_utils.h"

namespace Orvo::Trellis::Server::Services::HardDisk {

// Each adds "result" to the response's root object; members in the order
// the host reads them.
void AddRecycleBinInfoResponse(WDocument& response, const RecycleBinInfo& info);
void AddDiskSpaceInfoResponse(WDocument& response, const DiskSpaceInfo& info);
void AddFolderInfoResponse(WDocument& response, const FolderInfo& info);
void AddSuccessResponse(WDocument& response);
void AddErrorResponse(WDocument& response, const WChar* errorText, ResultCode result);

}  // namespace Orvo::Trellis::Server::Services::HardDisk
