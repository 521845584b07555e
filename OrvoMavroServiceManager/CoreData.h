// The "CoreData" object of requests and responses and its nested records.
// Fields are named like their JSON members.
#pragma once

#include <cstdint>
#include <memory>

#include "OrvoMavroServiceManager.h"

namespace ORVO_MAVRO_SVC_MGR {

class CameraData {
public:
    CameraData() = default;
    CameraData(const CameraData&) = delete;
    CameraData& operator=(const CameraData&) = delete;

    // Reads "DeviceDescription"; Channel has no JSON member.
    void Deserialize(const WValue& object);
    WValue Serialize(WDocument& document) const;

    int32_t Channel = 3;
    WString DeviceDescription;
};

class VideoData {
public:
    VideoData() = default;
    VideoData(const VideoData&) = delete;
    VideoData& operator=(const VideoData&) = delete;

    void Deserialize(const WValue& object);
    WValue Serialize(WDocument& document) const;

    WString DesiredResolution;
};

class DeviceInfo {
public:
    DeviceInfo();
    DeviceInfo(const DeviceInfo&) = delete;
    DeviceInfo& operator=(const DeviceInfo&) = delete;

    void Deserialize(const WValue& object);
    // "VideoData" and "CameraData" are written only when the document's
    // root already has a member of that name.
    WValue Serialize(WDocument& document) const;

    WString DeviceID;
    WString DeviceInstanceID;
    WString DeviceName;
    std::unique_ptr<ORVO_MAVRO_SVC_MGR::VideoData> VideoData;
    std::unique_ptr<ORVO_MAVRO_SVC_MGR::CameraData> CameraData;
};

class SoftwareInfo {
public:
    SoftwareInfo() = default;
    SoftwareInfo(const SoftwareInfo&) = delete;
    SoftwareInfo& operator=(const SoftwareInfo&) = delete;

    void Deserialize(const WValue& object);
    WValue Serialize(WDocument& document) const;

    WString ProductName;
    WString LibraryList;
    WString VersionInfo;
    WString SignatureInfo;
};

class CoreData {
public:
    CoreData();
    CoreData(const CoreData&) = delete;
    CoreData& operator=(const CoreData&) = delete;

    // Takes what it can use from the object and skips the rest; a value that
    // is not an object counts as one without members.
    void Deserialize(const WValue& object);
    // A new object, every name and text allocated from the document.
    WValue Serialize(WDocument& document) const;

    WString TimeStamp;
    WString TestName;
    WString TestID;
    WString TestVersion;
    int32_t ReturnCode = 0;
    WString ReturnMessage;
    WString Result;
    std::unique_ptr<ORVO_MAVRO_SVC_MGR::DeviceInfo> DeviceInfo;
    std::unique_ptr<ORVO_MAVRO_SVC_MGR::SoftwareInfo> SoftwareInfo;
};

}  // namespace ORVO_MAVRO_SVC_MGR
