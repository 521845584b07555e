// The five storage commands of the service.
#include <new>

#include "hard_disk_controller.h"
#include "platform/file_system.h"
#include "request_structs.h"
#include "responses.h"
#include "voldex.h"

namespace Orvo::Trellis::Server::Services::HardDisk {

// Common frame of a command: the request's shape, the codes thrown by the
// request checks, failures of the file system or of memory, and the error
// response with its log record.
template <class Body>
ResultCode Voldex::RunCommand(const WDocument& request, WDocument& response,
                              const WChar* clientId, bool wantsMembers, const WChar* errorText,
                              const char* commandName, Body body) {
    // InvalidMessage stands unless the body runs or something throws, so a request of the wrong
    // shape gets an error response without any file-system work.
    ResultCode result = ResultCode::InvalidMessage;
    try {
        // IsObject has to come first, since RapidJSON allows MemberCount only on an object. With
        // wantsMembers true, {} gives 0 > 0, which is false, and is refused; with wantsMembers
        // false, {} passes and {"a":1} is refused.
        if (request.IsObject() && (request.MemberCount() > 0) == wantsMembers) {
            result = body();
        }
    } catch (int code) {
        // A thrown int is taken as a ResultCode value unchanged: 0x20000005 comes back as
        // InvalidDriveLetter.
        result = static_cast<ResultCode>(code);
    } catch (...) {
        // Whatever else the body throws, std::bad_alloc included, ends here as GeneralFailure, so
        // the caller gets a code and not an exception.
        result = ResultCode::GeneralFailure;
    }
    // The result member decides here, not the code. A body must therefore write its response only
    // on success, and that response must carry a result member, or the error text is added to it.
    // The response must already be an object for HasMember to be allowed.
    if (!response.HasMember(WTEXT("result"))) {
        logger_->LogError(Logging::LoggingData{errorText, clientId, 0}, className_, commandName);
        AddErrorResponse(response, errorText, result);
    }
    return result;
}

// The lambda may capture by reference because RunCommand calls it before returning. A failure code
// from the controller leaves two log records, one under the controller's class name and one from
// RunCommand under this class.
ResultCode Voldex::GetRecycleBinInfo(const WDocument& request, WDocument& response,
                                     const WChar* clientId) {
    return RunCommand(request, response, clientId, true, WTEXT("Error getting Recycle Bin info"),
                      "GetRecycleBinInfo", [&] {
                          // Built before the controller, so that a code thrown for a bad request
                          // leaves the lambda before the disk is read.
                          const GetRecycleBinInfoJson json(&request, clientId);
                          RecycleBinInfo info;
                          const ResultCode result = HardDiskController(logger_).GetRecycleBinInfo(
                              json.driveLetter, info, clientId);
                          if (result == ResultCode::Success) {
                              AddRecycleBinInfoResponse(response, info);
                          }
                          return result;
                      });
}

ResultCode Voldex::GetDiskSpaceInfo(const WDocument& request, WDocument& response,
                                    const WChar* clientId) {
    return RunCommand(request, response, clientId, true, WTEXT("Error getting Disk Space info"),
                      "GetDiskSpaceInfo", [&] {
                          const GetDiskSpaceInfoJson json(&request, clientId);
                          DiskSpaceInfo info;
                          const ResultCode result = HardDiskController(logger_).GetDiskSpaceInfo(
                              json.driveLetter, info, clientId);
                          // Success includes a drive whose space could not be read; info then
                          // holds -1 for both sizes.
                          if (result == ResultCode::Success) {
                              AddDiskSpaceInfoResponse(response, info);
                          }
                          return result;
                      });
}

ResultCode Voldex::GetFolderSpaceInfo(const WDocument& request, WDocument& response,
                                      const WChar* clientId) {
    return RunCommand(request, response, clientId, true, WTEXT("Error getting Folder Space info"),
                      "GetFolderSpaceInfo", [&] {
                          const GetFolderSpaceInfoJson json(&request, clientId);
                          FolderInfo info;
                          // json is const, so the path is copied into the by-value parameter, and
                          // the controller can move that copy into info.
                          const ResultCode result = HardDiskController(logger_).GetFolderSpaceInfo(
                              json.path, info, clientId);
                          if (result == ResultCode::Success) {
                              AddFolderInfoResponse(response, info);
                          }
                          return result;
                      });
}

ResultCode Voldex::EmptyRecycleBin(const WDocument& request, WDocument& response,
                                   const WChar* clientId) {
    return RunCommand(request, response, clientId, true, WTEXT("Error trying to empty Recycle Bin"),
                      "EmptyRecycleBin", [&] {
                          const EmptyRecycleBinJson json(&request, clientId);
                          const ResultCode result = HardDiskController(logger_).EmptyRecycleBin(
                              json.driveLetter, clientId);
                          // Emptying yields no figures, so success is all there is to report;
                          // NotFound or GeneralFailure is left for RunCommand to write.
                          if (result == ResultCode::Success) {
                              AddSuccessResponse(response);
                          }
                          return result;
                      });
}

ResultCode Voldex::EmptyAllRecycleBins(const WDocument& request, WDocument& response,
                                       const WChar* clientId) {
    // Passing false makes an empty object the only accepted request, so there are no fields to
    // check and the body goes straight to the controller.
    return RunCommand(request, response, clientId, false, WTEXT("Error trying to empty Recycle Bin"),
                      "EmptyAllRecycleBins", [&] {
                          const ResultCode result =
                              HardDiskController(logger_).EmptyAllRecycleBins(clientId);
                          // Drives without a bin are not failures, so this is reached with Success
                          // even when there was nothing to empty.
                          if (result == ResultCode::Success) {
                              AddSuccessResponse(response);
                          }
                          return result;
                      });
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk
