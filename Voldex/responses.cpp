/*
 * Builds the replies with RapidJSON: a body of facts is filled first, then AddResult moves it into
 * "result" in front of a "commandResponse" with the status. Text from the info structs is copied
 * into the response's own allocator, while names and messages stay plain pointers. The root must
 * already be an object, as AddMember needs one. A second call would append a second "result",
 * since RapidJSON does not look for duplicates.
 */
#include "responses.h"

namespace Orvo::Trellis::Server::Services::HardDisk {

namespace {

using Allocator = WDocument::AllocatorType;

// The allocator argument makes RapidJSON copy the characters, so the value stays valid after the
// info struct is gone.
WValue Text(const WString& text, Allocator& allocator) {
    return WValue(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

// StringRef keeps only the pointer, so `message` must live until the response has been written
// out.
WValue CommandResponse(const WChar* message, ResultCode result, Allocator& allocator) {
    WValue status(rapidjson::kObjectType);
    status.AddMember(WTEXT("resultMessage"), WValue(rapidjson::StringRef(message)), allocator);
    status.AddMember(WTEXT("resultCode"), WValue(static_cast<std::uint32_t>(result)), allocator);
    return status;
}

void AddResult(WDocument& response, const WChar* infoName, WValue info) {
    Allocator& allocator = response.GetAllocator();
    WValue result(rapidjson::kObjectType);
    // A null name leaves "commandResponse" as the only member, which is how a command without data
    // reports success.
    if (infoName != nullptr) {
        result.AddMember(rapidjson::StringRef(infoName), info, allocator);
    }
    result.AddMember(WTEXT("commandResponse"),
                     CommandResponse(WTEXT("Success"), ResultCode::Success, allocator), allocator);
    response.AddMember(WTEXT("result"), result, allocator);
}

}  // namespace

void AddRecycleBinInfoResponse(WDocument& response, const RecycleBinInfo& info) {
    Allocator& allocator = response.GetAllocator();
    WValue body(rapidjson::kObjectType);
    body.AddMember(WTEXT("driveLetter"), Text(info.driveLetter, allocator), allocator);
    body.AddMember(WTEXT("folderCount"), WValue(info.folderCount), allocator);
    body.AddMember(WTEXT("fileCount"), WValue(info.fileCount), allocator);
    body.AddMember(WTEXT("sizeInBytes"), WValue(info.sizeInBytes), allocator);
    AddResult(response, WTEXT("recycleBinInfo"), std::move(body));
}

void AddDiskSpaceInfoResponse(WDocument& response, const DiskSpaceInfo& info) {
    Allocator& allocator = response.GetAllocator();
    WValue body(rapidjson::kObjectType);
    body.AddMember(WTEXT("driveLetter"), Text(info.driveLetter, allocator), allocator);
    body.AddMember(WTEXT("bytesAvailable"), WValue(info.bytesAvailable), allocator);
    body.AddMember(WTEXT("sizeInBytes"), WValue(info.sizeInBytes), allocator);
    AddResult(response, WTEXT("diskSpaceInfo"), std::move(body));
}

void AddFolderInfoResponse(WDocument& response, const FolderInfo& info) {
    Allocator& allocator = response.GetAllocator();
    WValue body(rapidjson::kObjectType);
    body.AddMember(WTEXT("path"), Text(info.path, allocator), allocator);
    body.AddMember(WTEXT("subFolderCount"), WValue(info.subFolderCount), allocator);
    body.AddMember(WTEXT("fileCount"), WValue(info.fileCount), allocator);
    body.AddMember(WTEXT("sizeInBytes"), WValue(info.sizeInBytes), allocator);
    AddResult(response, WTEXT("folderInfo"), std::move(body));
}

void AddSuccessResponse(WDocument& response) {
    AddResult(response, nullptr, WValue());
}

// Does not go through AddResult, which would write a Success status. `errorText` is not copied and
// must outlive the response.
void AddErrorResponse(WDocument& response, const WChar* errorText, ResultCode result) {
    Allocator& allocator = response.GetAllocator();
    WValue body(rapidjson::kObjectType);
    body.AddMember(WTEXT("commandResponse"), CommandResponse(errorText, result, allocator), allocator);
    response.AddMember(WTEXT("result"), body, allocator);
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk
