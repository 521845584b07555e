#include "responses.h"

namespace Orvo::Trellis::Server::Services::HardDisk {

namespace {

using Allocator = WDocument::AllocatorType;

WValue Text(const WString& text, Allocator& allocator) {
    return WValue(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

WValue CommandResponse(const WChar* message, ResultCode result, Allocator& allocator) {
    WValue status(rapidjson::kObjectType);
    status.AddMember(u"resultMessage", WValue(rapidjson::StringRef(message)), allocator);
    status.AddMember(u"resultCode", WValue(static_cast<std::uint32_t>(result)), allocator);
    return status;
}

void AddResult(WDocument& response, const WChar* infoName, WValue info) {
    Allocator& allocator = response.GetAllocator();
    WValue result(rapidjson::kObjectType);
    if (infoName != nullptr) {
        result.AddMember(rapidjson::StringRef(infoName), info, allocator);
    }
    result.AddMember(u"commandResponse", CommandResponse(u"Success", ResultCode::Success, allocator),
                     allocator);
    response.AddMember(u"result", result, allocator);
}

}  // namespace

void AddRecycleBinInfoResponse(WDocument& response, const RecycleBinInfo& info) {
    Allocator& allocator = response.GetAllocator();
    WValue body(rapidjson::kObjectType);
    body.AddMember(u"driveLetter", Text(info.driveLetter, allocator), allocator);
    body.AddMember(u"folderCount", WValue(info.folderCount), allocator);
    body.AddMember(u"fileCount", WValue(info.fileCount), allocator);
    body.AddMember(u"sizeInBytes", WValue(info.sizeInBytes), allocator);
    AddResult(response, u"recycleBinInfo", std::move(body));
}

void AddDiskSpaceInfoResponse(WDocument& response, const DiskSpaceInfo& info) {
    Allocator& allocator = response.GetAllocator();
    WValue body(rapidjson::kObjectType);
    body.AddMember(u"driveLetter", Text(info.driveLetter, allocator), allocator);
    body.AddMember(u"bytesAvailable", WValue(info.bytesAvailable), allocator);
    body.AddMember(u"sizeInBytes", WValue(info.sizeInBytes), allocator);
    AddResult(response, u"diskSpaceInfo", std::move(body));
}

void AddFolderInfoResponse(WDocument& response, const FolderInfo& info) {
    Allocator& allocator = response.GetAllocator();
    WValue body(rapidjson::kObjectType);
    body.AddMember(u"path", Text(info.path, allocator), allocator);
    body.AddMember(u"subFolderCount", WValue(info.subFolderCount), allocator);
    body.AddMember(u"fileCount", WValue(info.fileCount), allocator);
    body.AddMember(u"sizeInBytes", WValue(info.sizeInBytes), allocator);
    AddResult(response, u"folderInfo", std::move(body));
}

void AddSuccessResponse(WDocument& response) {
    AddResult(response, nullptr, WValue());
}

void AddErrorResponse(WDocument& response, const WChar* errorText, ResultCode result) {
    Allocator& allocator = response.GetAllocator();
    WValue body(rapidjson::kObjectType);
    body.AddMember(u"commandResponse", CommandResponse(errorText, result, allocator), allocator);
    response.AddMember(u"result", body, allocator);
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk
