// The display functions of user32, called as they are. The records have the
// layout of DISPLAY_DEVICEW, DEVMODEW, DISPLAYCONFIG_PATH_INFO and
// DISPLAYCONFIG_MODE_INFO; they are copied into the system's records, handed
// over, and the answers copied back unchanged.
#include "platform/display_api.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <vector>

// This file calls the wide functions by name; the selector macros would
// rename the interface's methods.
#undef EnumDisplayDevices
#undef EnumDisplaySettings
#undef EnumDisplaySettingsEx

namespace ORVO_MAVRO_SVC_MGR {
namespace {

// Lets the rest of the program ask Windows about display devices, modes and paths through the
// DisplayApi interface. A call that carries one record copies it into the system's own type, calls
// user32 and copies the answer back only on success; the path query does the same with whole
// arrays, whatever the result. Those copies are plain byte copies, so they rest on the sizes and
// offsets asserted here, and a record that drifts from the Windows layout stops the build. The
// object keeps no state between calls.
static_assert(sizeof(DisplayDevice) == sizeof(DISPLAY_DEVICEW));
static_assert(offsetof(DisplayDevice, DeviceName) == offsetof(DISPLAY_DEVICEW, DeviceName));
static_assert(offsetof(DisplayDevice, StateFlags) == offsetof(DISPLAY_DEVICEW, StateFlags));
static_assert(offsetof(DisplayDevice, DeviceID) == offsetof(DISPLAY_DEVICEW, DeviceID));
static_assert(sizeof(DeviceMode) == sizeof(DEVMODEW));
static_assert(offsetof(DeviceMode, dmSize) == offsetof(DEVMODEW, dmSize));
static_assert(offsetof(DeviceMode, dmDriverExtra) == offsetof(DEVMODEW, dmDriverExtra));
static_assert(offsetof(DeviceMode, dmPelsWidth) == offsetof(DEVMODEW, dmPelsWidth));
static_assert(offsetof(DeviceMode, dmDisplayFrequency) == offsetof(DEVMODEW, dmDisplayFrequency));
static_assert(sizeof(DisplayConfigPathInfo) == sizeof(DISPLAYCONFIG_PATH_INFO));
static_assert(offsetof(DisplayConfigPathInfo, targetInfo) == offsetof(DISPLAYCONFIG_PATH_INFO, targetInfo));
static_assert(offsetof(DisplayConfigPathInfo, flags) == offsetof(DISPLAYCONFIG_PATH_INFO, flags));
static_assert(sizeof(DisplayConfigModeInfo) == sizeof(DISPLAYCONFIG_MODE_INFO));
static_assert(offsetof(DisplayConfigModeInfo, adapterId) == offsetof(DISPLAYCONFIG_MODE_INFO, adapterId));
// The caller's numbers go to user32 untranslated, so these constants must equal the system's.
static_assert(kEnumCurrentSettings == ENUM_CURRENT_SETTINGS);
static_assert(kEddGetDeviceInterfaceName == EDD_GET_DEVICE_INTERFACE_NAME);
static_assert(kQdcAllPaths == QDC_ALL_PATHS);
static_assert(kDisplayErrorInvalidParameter == ERROR_INVALID_PARAMETER);

// Reads as many bytes as the system type has, so it fits only pairs whose sizes are asserted equal
// above. Size fields that the caller filled in travel along with the rest.
template <typename SystemRecord, typename Record>
SystemRecord ToSystem(const Record& record) {
    SystemRecord system;
    std::memcpy(&system, &record, sizeof system);
    return system;
}

// Overwrites the whole record, which must not be null; the callers check that first.
template <typename Record, typename SystemRecord>
void FromSystem(const SystemRecord& system, Record* record) {
    std::memcpy(record, &system, sizeof system);
}

// A nonzero dmDriverExtra tells the system that private bytes follow the structure. Here a bare
// local variable is handed over, so a count of 64 taken from the caller would invite a write past
// its end.
DEVMODEW ModeToSystem(const DeviceMode& mode) {
    DEVMODEW system = ToSystem<DEVMODEW>(mode);
    // The record has no room for driver-private bytes.
    system.dmDriverExtra = 0;
    return system;
}

class Win32DisplayApi final : public DisplayApi {
public:
    // When the system has no device at this index the answer is false and the caller's record
    // stays as it was.
    bool EnumDisplayDevices(const DisplayChar* deviceName, uint32_t index, DisplayDevice* device,
                            uint32_t flags) override {
        if (device == nullptr) return false;
        DISPLAY_DEVICEW system = ToSystem<DISPLAY_DEVICEW>(*device);
        if (!EnumDisplayDevicesW(deviceName, index, &system, flags)) return false;
        FromSystem(system, device);
        return true;
    }

    bool EnumDisplaySettings(const DisplayChar* deviceName, uint32_t modeNum, DeviceMode* mode) override {
        if (mode == nullptr) return false;
        DEVMODEW system = ModeToSystem(*mode);
        if (!EnumDisplaySettingsW(deviceName, modeNum, &system)) return false;
        FromSystem(system, mode);
        return true;
    }

    bool EnumDisplaySettingsEx(const DisplayChar* deviceName, uint32_t modeNum, DeviceMode* mode,
                               uint32_t flags) override {
        if (mode == nullptr) return false;
        DEVMODEW system = ModeToSystem(*mode);
        if (!EnumDisplaySettingsExW(deviceName, modeNum, &system, flags)) return false;
        FromSystem(system, mode);
        return true;
    }

    // The leading :: is needed: without it the name would find this method and call itself without
    // end.
    int32_t GetDisplayConfigBufferSizes(uint32_t flags, uint32_t* numPaths, uint32_t* numModes) override {
        return ::GetDisplayConfigBufferSizes(flags, numPaths, numModes);
    }

    int32_t QueryDisplayConfig(uint32_t flags, uint32_t* numPaths, DisplayConfigPathInfo* paths,
                               uint32_t* numModes, DisplayConfigModeInfo* modes, void* topologyId) override {
        // Both counts are read below, so they must exist; an array may be null only when its count
        // is 0.
        if (numPaths == nullptr || numModes == nullptr || (*numPaths > 0 && paths == nullptr) ||
            (*numModes > 0 && modes == nullptr))
            return kDisplayErrorInvalidParameter;
        std::vector<DISPLAYCONFIG_PATH_INFO> systemPaths(*numPaths);
        std::vector<DISPLAYCONFIG_MODE_INFO> systemModes(*numModes);
        // The system overwrites both counts with the numbers it filled in, so the room the caller
        // offered is kept for the copies back.
        const uint32_t pathRoom = *numPaths;
        const uint32_t modeRoom = *numModes;
        const LONG result = ::QueryDisplayConfig(flags, numPaths, systemPaths.data(), numModes, systemModes.data(),
                                                 static_cast<DISPLAYCONFIG_TOPOLOGY_ID*>(topologyId));
        // The caller's full room is written, also after an error: with room for 8 paths and 2
        // reported, all 8 entries are replaced, the others from a vector that started zeroed. The
        // test for 0 keeps null pointers away from memcpy.
        if (pathRoom > 0) std::memcpy(paths, systemPaths.data(), pathRoom * sizeof(DISPLAYCONFIG_PATH_INFO));
        if (modeRoom > 0) std::memcpy(modes, systemModes.data(), modeRoom * sizeof(DISPLAYCONFIG_MODE_INFO));
        return result;
    }
};

}  // namespace

// The class is hidden in the unnamed namespace, so other files get it only through here, as an
// interface they own.
std::unique_ptr<DisplayApi> MakeSystemDisplayApi() { return std::make_unique<Win32DisplayApi>(); }

}  // namespace ORVO_MAVRO_SVC_MGR
