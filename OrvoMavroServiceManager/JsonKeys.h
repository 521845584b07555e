// Member names of the request and response JSON and the test names. Every
// look-up, insertion and test-name comparison of the library uses these.
#pragma once

#include "OrvoMavroServiceManager.h"

namespace ORVO_MAVRO_SVC_MGR::Keys {

inline constexpr const WChar* CoreData = u"CoreData";
inline constexpr const WChar* TimeStamp = u"TimeStamp";
inline constexpr const WChar* TestName = u"TestName";
inline constexpr const WChar* TestID = u"TestID";
inline constexpr const WChar* TestVersion = u"TestVersion";
inline constexpr const WChar* ReturnCode = u"ReturnCode";
inline constexpr const WChar* ReturnMessage = u"ReturnMessage";
inline constexpr const WChar* Result = u"Result";
inline constexpr const WChar* DeviceInfo = u"DeviceInfo";
inline constexpr const WChar* SoftwareInfo = u"SoftwareInfo";
inline constexpr const WChar* DeviceID = u"DeviceID";
inline constexpr const WChar* DeviceInstanceID = u"DeviceInstanceID";
inline constexpr const WChar* DeviceName = u"DeviceName";
inline constexpr const WChar* VideoData = u"VideoData";
inline constexpr const WChar* CameraData = u"CameraData";
inline constexpr const WChar* DesiredResolution = u"DesiredResolution";
inline constexpr const WChar* DeviceDescription = u"DeviceDescription";
inline constexpr const WChar* ProductName = u"ProductName";
inline constexpr const WChar* LibraryList = u"LibraryList";
inline constexpr const WChar* VersionInfo = u"VersionInfo";
inline constexpr const WChar* SignatureInfo = u"SignatureInfo";

inline constexpr const WChar* CPUSpeedTest = u"CPUSpeedTest";
inline constexpr const WChar* VideoMemoryTest = u"VideoMemoryTest";
inline constexpr const WChar* CameraConnectivityTest = u"CameraConnectivityTest";
inline constexpr const WChar* HDDSataSmartAttributeTest = u"HDDSataSmartAttributeTest";

// Declared for the JSON vocabulary; no operation uses them.
inline constexpr const WChar* Channel = u"Channel";
inline constexpr const WChar* CameraOutput = u"CameraOutput";
inline constexpr const WChar* VideoOutput = u"VideoOutput";
inline constexpr const WChar* IsMonitor = u"IsMonitor";
inline constexpr const WChar* Adapter = u"Adapter";
inline constexpr const WChar* CurrentResolution = u"CurrentResolution";
inline constexpr const WChar* ResolutionList = u"ResolutionList";
inline constexpr const WChar* Rectangle = u"Rectangle";

}  // namespace ORVO_MAVRO_SVC_MGR::Keys
