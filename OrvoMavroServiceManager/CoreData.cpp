/*
 * Carries a test record between JSON and a tree of objects: CoreData owns a DeviceInfo and a
 * SoftwareInfo, and DeviceInfo owns a VideoData and a CameraData. Deserialize walks down the tree
 * and overwrites only fields whose member is present and fits, so reading into a used object
 * merges new values over old ones. Serialize builds each level from the values its children
 * return. The values take their memory from the given document's allocator, so they must not
 * outlive that document.
 */
#include "CoreData.h"

#include <string>

#include "JsonHelpers.h"
#include "JsonKeys.h"
#include "OrvoMavroUtilLogger/LogContext.h"

namespace ORVO_MAVRO_SVC_MGR {

namespace {

// Neither pointer is tested, so the log context and its logger must exist before any step here
// logs.
Logger& Log() { return *GetLogContext()->logger; }

std::string Narrow(const WString& text) { return StringUtils::toSString(text); }

// Copies a string member into `field` and logs "Set <label>:" and the text.
void ReadText(const WValue& object, const WChar* name, const char* label, WString& field) {
    // Read into a local first, so a missing or unfit member leaves the field unchanged.
    WString text;
    if (!StringMember(object, name, text)) return;
    field = std::move(text);
    Log().Debug2(1, std::string("Set ") + label + ":" + Narrow(field));
}

// Passing the allocator makes RapidJSON copy the name and the text, so the source string may
// change or die afterwards. AddMember then moves both into the object; it appends without looking
// for an equal name.
void AddText(WValue& object, const WChar* name, const WString& text, WDocument& document) {
    auto& allocator = document.GetAllocator();
    WValue key(name, allocator);
    WValue value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), allocator);
    object.AddMember(key, value, allocator);
}

// The member is moved, not copied, so its own memory must come from this same document's
// allocator. That is why each Serialize takes the document.
void AddObject(WValue& object, const WChar* name, WValue&& member, WDocument& document) {
    auto& allocator = document.GetAllocator();
    WValue key(name, allocator);
    object.AddMember(key, member, allocator);
}

bool RootHas(const WDocument& document, const WChar* name) { return FindMember(document, name) != nullptr; }

}  // namespace

// Works on whichever object holds the description, which lets DeviceInfo pass either the nested
// camera object or itself.
void CameraData::Deserialize(const WValue& object) {
    WString text;
    if (!StringMember(object, Keys::DeviceDescription, text)) return;
    DeviceDescription = std::move(text);
    Log().Debug2(1, "Set DEVICE DESCRIPTION:" + Narrow(DeviceDescription));
}

WValue CameraData::Serialize(WDocument& document) const {
    WValue object(rapidjson::kObjectType);
    AddText(object, Keys::DeviceDescription, DeviceDescription, document);
    return object;
}

void VideoData::Deserialize(const WValue& object) {
    ReadText(object, Keys::DesiredResolution, "DesiredResolution", DesiredResolution);
}

WValue VideoData::Serialize(WDocument& document) const {
    WValue object(rapidjson::kObjectType);
    AddText(object, Keys::DesiredResolution, DesiredResolution, document);
    return object;
}

// The members hide the types of the same name inside the class, hence the namespace-qualified
// names. Creating both objects here lets Deserialize and Serialize use them without a null test.
DeviceInfo::DeviceInfo()
    : VideoData(std::make_unique<ORVO_MAVRO_SVC_MGR::VideoData>()),
      CameraData(std::make_unique<ORVO_MAVRO_SVC_MGR::CameraData>()) {}

void DeviceInfo::Deserialize(const WValue& object) {
    Log().Debug3(1, "Entering DeviceInfo::Deserialize()");
    ReadText(object, Keys::DeviceID, "DeviceID", DeviceID);
    ReadText(object, Keys::DeviceInstanceID, "DeviceInstanceID", DeviceInstanceID);
    ReadText(object, Keys::DeviceName, "DeviceName", DeviceName);

    const WValue* member = nullptr;
    if (HasNonNullMember(object, Keys::VideoData, member))
        VideoData->Deserialize(*member);
    else
        Log().Debug2(1, "No VideoData to set.");

    if (HasNonNullMember(object, Keys::CameraData, member)) {
        CameraData->Deserialize(*member);
        // A nested camera object takes precedence: even if it holds no description, one standing
        // directly in this object is not read.
        return;
    }
    // The description may also stand directly in this object; the member
    // test runs for its warning only.
    HasNonNullMember(object, Keys::DeviceDescription, member);
    const WValue* description = FindMember(object, Keys::DeviceDescription);
    if (description != nullptr && description->IsString())
        CameraData->Deserialize(object);
    else
        Log().Debug2(1, "No CameraData to set.");
}

WValue DeviceInfo::Serialize(WDocument& document) const {
    WValue object(rapidjson::kObjectType);
    AddText(object, Keys::DeviceID, DeviceID, document);
    AddText(object, Keys::DeviceInstanceID, DeviceInstanceID, document);
    AddText(object, Keys::DeviceName, DeviceName, document);
    // The test looks at the root of the target document, not at the object being built. Against a
    // root with neither member, the result holds just the three texts above, whatever VideoData
    // and CameraData contain.
    if (RootHas(document, Keys::VideoData))
        AddObject(object, Keys::VideoData, VideoData->Serialize(document), document);
    if (RootHas(document, Keys::CameraData))
        AddObject(object, Keys::CameraData, CameraData->Serialize(document), document);
    return object;
}

void SoftwareInfo::Deserialize(const WValue& object) {
    Log().Debug3(1, "Entering SoftwareInfo::Deserialize()");
    ReadText(object, Keys::ProductName, "ProductName", ProductName);
    ReadText(object, Keys::LibraryList, "LibraryList", LibraryList);
    ReadText(object, Keys::VersionInfo, "VersionInfo", VersionInfo);
    ReadText(object, Keys::SignatureInfo, "SignatureInfo", SignatureInfo);
}

// The four members are written in any case; a field that was never filled appears as its current
// text.
WValue SoftwareInfo::Serialize(WDocument& document) const {
    WValue object(rapidjson::kObjectType);
    AddText(object, Keys::ProductName, ProductName, document);
    AddText(object, Keys::LibraryList, LibraryList, document);
    AddText(object, Keys::VersionInfo, VersionInfo, document);
    AddText(object, Keys::SignatureInfo, SignatureInfo, document);
    return object;
}

CoreData::CoreData()
    : DeviceInfo(std::make_unique<ORVO_MAVRO_SVC_MGR::DeviceInfo>()),
      SoftwareInfo(std::make_unique<ORVO_MAVRO_SVC_MGR::SoftwareInfo>()) {}

void CoreData::Deserialize(const WValue& object) {
    Log().Debug3(1, "Entering CoreData::Deserialize()");
    ReadText(object, Keys::TimeStamp, "TimeStamp", TimeStamp);
    ReadText(object, Keys::TestName, "TestName", TestName);
    ReadText(object, Keys::TestID, "TestID", TestID);
    ReadText(object, Keys::TestVersion, "TestVersion", TestVersion);

    // Only a number without fraction that fits 32 signed bits counts.
    const WValue* code = FindMember(object, Keys::ReturnCode);
    // For example, 7 is taken, while 7.5, a quoted "7" and 3000000000 leave ReturnCode as it was.
    if (code != nullptr && code->IsInt()) {
        ReturnCode = code->GetInt();
        Log().Debug2(1, "Set ReturnCode:" + std::to_string(ReturnCode));
    }

    ReadText(object, Keys::ReturnMessage, "ReturnMessage", ReturnMessage);
    ReadText(object, Keys::Result, "Result", Result);

    const WValue* member = nullptr;
    // An absent and a null member are treated alike: the nested object keeps its values and only
    // the log notes it.
    if (HasNonNullMember(object, Keys::DeviceInfo, member))
        DeviceInfo->Deserialize(*member);
    else
        Log().Debug2(1, "No DeviceInfo to set.");
    if (HasNonNullMember(object, Keys::SoftwareInfo, member))
        SoftwareInfo->Deserialize(*member);
    else
        Log().Debug2(1, "No SoftwareInfo to set.");
}

WValue CoreData::Serialize(WDocument& document) const {
    auto& allocator = document.GetAllocator();
    WValue object(rapidjson::kObjectType);
    AddText(object, Keys::TimeStamp, TimeStamp, document);
    Log().Debug2(0, "Serialize TimeStamp:" + Narrow(TimeStamp));
    AddText(object, Keys::TestName, TestName, document);
    AddText(object, Keys::TestID, TestID, document);
    AddText(object, Keys::TestVersion, TestVersion, document);
    WValue codeKey(Keys::ReturnCode, allocator);
    // The number is stored inside the value itself, so unlike the texts it needs no allocator of
    // its own; only the key and the member list do.
    object.AddMember(codeKey, WValue(ReturnCode), allocator);
    AddText(object, Keys::ReturnMessage, ReturnMessage, document);
    AddText(object, Keys::Result, Result, document);
    Log().Debug2(0, "Serialize Result:" + Narrow(Result));
    Log().Debug2(0, "Serialize Nested Objects.");
    // The child is complete before it is attached, and both children are attached in any case,
    // unlike the two optional members inside DeviceInfo.
    AddObject(object, Keys::DeviceInfo, DeviceInfo->Serialize(document), document);
    AddObject(object, Keys::SoftwareInfo, SoftwareInfo->Serialize(document), document);
    // The whole object is turned into text before the logger is called, so each call pays for this
    // pass whatever the logger does with it. It must come before the return, which hands the
    // object to the caller.
    Log().Debug2(0, "Serialize Complete from:" + Narrow(ToJsonText(object)));
    return object;
}

}  // namespace ORVO_MAVRO_SVC_MGR
