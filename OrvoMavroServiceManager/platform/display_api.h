#pragma once

// Display configuration as the video memory test sees it: adapters, their
// monitors, display modes and display-configuration paths. The records keep
// the binary layout of the desktop platform's records, because they are
// handed unchanged to the outside video test library.

#include <cstdint>
#include <memory>
#include <string>

#include "OrvoMavroServiceManager.h"

namespace ORVO_MAVRO_SVC_MGR {

using DisplayChar = WChar;

// Adapter or monitor description, 840 bytes, 16-bit text units.
struct DisplayDevice {
    uint32_t cb;
    DisplayChar DeviceName[32];
    DisplayChar DeviceString[128];
    uint32_t StateFlags;
    DisplayChar DeviceID[128];
    DisplayChar DeviceKey[128];
};
static_assert(sizeof(DisplayDevice) == 840, "display device record layout");

struct DisplayPoint {
    int32_t x;
    int32_t y;
};

// Display mode, 220 bytes without driver-private bytes.
struct DeviceMode {
    DisplayChar dmDeviceName[32];
    uint16_t dmSpecVersion;
    uint16_t dmDriverVersion;
    uint16_t dmSize;
    uint16_t dmDriverExtra;
    uint32_t dmFields;
    DisplayPoint dmPosition;
    uint32_t dmDisplayOrientation;
    uint32_t dmDisplayFixedOutput;
    int16_t dmColor;
    int16_t dmDuplex;
    int16_t dmYResolution;
    int16_t dmTTOption;
    int16_t dmCollate;
    DisplayChar dmFormName[32];
    uint16_t dmLogPixels;
    uint32_t dmBitsPerPel;
    uint32_t dmPelsWidth;
    uint32_t dmPelsHeight;
    uint32_t dmDisplayFlags;
    uint32_t dmDisplayFrequency;
    uint32_t dmICMMethod;
    uint32_t dmICMIntent;
    uint32_t dmMediaType;
    uint32_t dmDitherType;
    uint32_t dmReserved1;
    uint32_t dmReserved2;
    uint32_t dmPanningWidth;
    uint32_t dmPanningHeight;
};
static_assert(sizeof(DeviceMode) == 220, "device mode record layout");

struct DisplayAdapterId {
    uint32_t LowPart;
    int32_t HighPart;
};

struct DisplayRational {
    uint32_t Numerator;
    uint32_t Denominator;
};

struct DisplayPathSource {
    DisplayAdapterId adapterId;
    uint32_t id;
    uint32_t modeInfoIdx;
    uint32_t statusFlags;
};

struct DisplayPathTarget {
    DisplayAdapterId adapterId;
    uint32_t id;
    uint32_t modeInfoIdx;
    uint32_t outputTechnology;
    uint32_t rotation;
    uint32_t scaling;
    DisplayRational refreshRate;
    uint32_t scanLineOrdering;
    int32_t targetAvailable;
    uint32_t statusFlags;
};

struct DisplayConfigPathInfo {
    DisplayPathSource sourceInfo;
    DisplayPathTarget targetInfo;
    uint32_t flags;
};
static_assert(sizeof(DisplayConfigPathInfo) == 72, "display path record layout");

struct DisplayRegion {
    uint32_t cx;
    uint32_t cy;
};

struct DisplayVideoSignal {
    uint64_t pixelRate;
    DisplayRational hSyncFreq;
    DisplayRational vSyncFreq;
    DisplayRegion activeSize;
    DisplayRegion totalSize;
    uint32_t videoStandard;
    uint32_t scanLineOrdering;
};

struct DisplaySourceMode {
    uint32_t width;
    uint32_t height;
    uint32_t pixelFormat;
    DisplayPoint position;
};

struct DisplayConfigModeInfo {
    uint32_t infoType;
    uint32_t id;
    DisplayAdapterId adapterId;
    union {
        DisplayVideoSignal targetVideoSignal;
        DisplaySourceMode sourceMode;
        unsigned char raw[48];
    };
};
static_assert(sizeof(DisplayConfigModeInfo) == 64, "display mode-info record layout");

// Flag and selector values with the desktop platform's meaning.
constexpr uint32_t kEddGetDeviceInterfaceName = 0x00000001;
constexpr uint32_t kEnumCurrentSettings = 0xFFFFFFFFu;
constexpr uint32_t kQdcAllPaths = 0x00000001;
constexpr uint32_t kDisplayDeviceAttachedToDesktop = 0x00000001;
constexpr uint32_t kDisplayDevicePrimaryDevice = 0x00000004;
constexpr uint32_t kDisplayDeviceActive = 0x00000001;
constexpr uint32_t kDisplayDeviceAttached = 0x00000002;
constexpr uint32_t kDmBitsPerPel = 0x00040000;
constexpr uint32_t kDmPelsWidth = 0x00080000;
constexpr uint32_t kDmPelsHeight = 0x00100000;
constexpr uint32_t kDisplayConfigPathActive = 0x00000001;
constexpr uint32_t kDisplayConfigModeInfoTypeSource = 1;
constexpr uint32_t kDisplayConfigModeInfoTypeTarget = 2;
constexpr uint32_t kDisplayConfigPathModeIdxInvalid = 0xFFFFFFFFu;
constexpr int32_t kDisplayErrorSuccess = 0;
constexpr int32_t kDisplayErrorInvalidParameter = 87;
constexpr int32_t kDisplayErrorInsufficientBuffer = 122;

// One call per display function the video test uses; same arguments, same
// answers. Names are zero-terminated 16-bit texts; null selects the adapters.
class DisplayApi {
public:
    virtual ~DisplayApi() = default;

    // Fills `device` (whose cb the caller set) with adapter `index` when
    // `deviceName` is null, else with monitor `index` of that adapter.
    virtual bool EnumDisplayDevices(const DisplayChar* deviceName, uint32_t index,
                                    DisplayDevice* device, uint32_t flags) = 0;
    // Mode `modeNum` of the device, or its current mode for kEnumCurrentSettings.
    virtual bool EnumDisplaySettings(const DisplayChar* deviceName, uint32_t modeNum,
                                     DeviceMode* mode) = 0;
    virtual bool EnumDisplaySettingsEx(const DisplayChar* deviceName, uint32_t modeNum,
                                       DeviceMode* mode, uint32_t flags) = 0;
    // Error code: kDisplayErrorSuccess and friends.
    virtual int32_t GetDisplayConfigBufferSizes(uint32_t flags, uint32_t* numPaths,
                                                uint32_t* numModes) = 0;
    virtual int32_t QueryDisplayConfig(uint32_t flags, uint32_t* numPaths,
                                       DisplayConfigPathInfo* paths, uint32_t* numModes,
                                       DisplayConfigModeInfo* modes, void* topologyId) = 0;
};

// The system's display configuration, read anew on every call. The records
// come back as the system gives them.
std::unique_ptr<DisplayApi> MakeSystemDisplayApi();

}  // namespace ORVO_MAVRO_SVC_MGR
