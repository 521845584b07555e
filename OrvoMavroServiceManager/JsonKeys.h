// Member names of the request and response JSON and the test names. Every
// look-up, insertion and test-name comparison of the library uses these.
#pragma once

#include "OrvoMavroServiceManager.h"
#include "WText.h"

namespace ORVO_MAVRO_SVC_MGR::Keys {

// Each key is a pointer to text, so == between a key and another pointer compares addresses;
// compare through WString or a look-up. RapidJSON matches names exactly, including case.
inline constexpr const WChar* CoreData = WTEXT("CoreData");
inline constexpr const WChar* TimeStamp = WTEXT("TimeStamp");
inline constexpr const WChar* TestName = WTEXT("TestName");
inline constexpr const WChar* TestID = WTEXT("TestID");
inline constexpr const WChar* TestVersion = WTEXT("TestVersion");
// The one number among the CoreData fields; the other plain ones are texts.
inline constexpr const WChar* ReturnCode = WTEXT("ReturnCode");
inline constexpr const WChar* ReturnMessage = WTEXT("ReturnMessage");
inline constexpr const WChar* Result = WTEXT("Result");
// This key and the next name objects nested in CoreData. Classes in the enclosing namespace have
// the same names, so write the Keys:: prefix: a using-directive for Keys would make these names
// ambiguous there.
inline constexpr const WChar* DeviceInfo = WTEXT("DeviceInfo");
inline constexpr const WChar* SoftwareInfo = WTEXT("SoftwareInfo");
inline constexpr const WChar* DeviceID = WTEXT("DeviceID");
inline constexpr const WChar* DeviceInstanceID = WTEXT("DeviceInstanceID");
inline constexpr const WChar* DeviceName = WTEXT("DeviceName");
// Besides being members of DeviceInfo, these two names are looked up in the document's root on
// writing, where their presence decides whether the records are written.
inline constexpr const WChar* VideoData = WTEXT("VideoData");
inline constexpr const WChar* CameraData = WTEXT("CameraData");
inline constexpr const WChar* DesiredResolution = WTEXT("DesiredResolution");
inline constexpr const WChar* DeviceDescription = WTEXT("DeviceDescription");
inline constexpr const WChar* ProductName = WTEXT("ProductName");
inline constexpr const WChar* LibraryList = WTEXT("LibraryList");
inline constexpr const WChar* VersionInfo = WTEXT("VersionInfo");
inline constexpr const WChar* SignatureInfo = WTEXT("SignatureInfo");

// Test names are values of "TestName", not member names. CpuDiags spells its library entry point
// in a literal of its own, so changing this key does not change that look-up.
inline constexpr const WChar* CPUSpeedTest = WTEXT("CPUSpeedTest");
inline constexpr const WChar* VideoMemoryTest = WTEXT("VideoMemoryTest");
inline constexpr const WChar* CameraConnectivityTest = WTEXT("CameraConnectivityTest");
inline constexpr const WChar* HDDSataSmartAttributeTest = WTEXT("HDDSataSmartAttributeTest");

// Declared for the JSON vocabulary; no operation uses them.
inline constexpr const WChar* Channel = WTEXT("Channel");
inline constexpr const WChar* CameraOutput = WTEXT("CameraOutput");
inline constexpr const WChar* VideoOutput = WTEXT("VideoOutput");
inline constexpr const WChar* IsMonitor = WTEXT("IsMonitor");
inline constexpr const WChar* Adapter = WTEXT("Adapter");
inline constexpr const WChar* CurrentResolution = WTEXT("CurrentResolution");
inline constexpr const WChar* ResolutionList = WTEXT("ResolutionList");
inline constexpr const WChar* Rectangle = WTEXT("Rectangle");

}  // namespace ORVO_MAVRO_SVC_MGR::Keys
