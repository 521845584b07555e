/*
 * Answers the display calls from an in-memory table, so wrapper code can be driven through chosen
 * adapters, mode lists and failures. Enumeration with a null name walks the adapter rows, and the
 * name found there is the key by which Find picks the row for monitor, current-mode and mode-list
 * calls. Path and mode records of the display configuration come from separate counts, not from
 * the rows. Tests set the public switches before the calls and read the counters and recorded
 * names afterwards.
 */
#pragma once

// Table-driven display configuration for the video wrapper's tests: each
// adapter row lists its monitors and modes. Calls are checked the way the
// platform checks them (record sizes set) and counted.

#include <stdexcept>
#include <string>
#include <vector>

#include "WText.h"
#include "platform/display_api.h"

namespace diagtest {

using namespace ORVO_MAVRO_SVC_MGR;

struct FakeAdapter {
    WString name;      // "\\.\DISPLAY1"
    WString deviceId;  // "PCI\VEN_..."
    std::vector<WString> monitors;
    std::vector<std::pair<uint32_t, uint32_t>> modes;
    // False makes EnumDisplaySettings fail while the mode list can still be enumerated.
    bool hasCurrentMode = true;
};

class FakeDisplayApi : public DisplayApi {
public:
    explicit FakeDisplayApi(std::vector<FakeAdapter> rows) : adapters(std::move(rows)) {}

    bool EnumDisplayDevices(const DisplayChar* deviceName, uint32_t index, DisplayDevice* device,
                            uint32_t flags) override {
        // A wrong size is counted but the call goes on, so a test has to check badRecords itself.
        if (device->cb != sizeof(DisplayDevice)) ++badRecords;
        if (deviceName == nullptr) {
            // False past the last row is what ends a caller's enumeration loop.
            if (flags != 0 || index >= adapters.size()) return false;
            *device = Record(adapters[index].name, adapters[index].deviceId);
            return true;
        }
        if (flags != kEddGetDeviceInterfaceName) ++badFlags;
        const FakeAdapter* adapter = Find(deviceName);
        if (adapter == nullptr || index >= adapter->monitors.size()) return false;
        *device = Record(adapter->monitors[index], WTEXT("MONITOR\\") + adapter->monitors[index]);
        return true;
    }

    bool EnumDisplaySettings(const DisplayChar* deviceName, uint32_t modeNum, DeviceMode* mode) override {
        if (modeNum != kEnumCurrentSettings) return false;
        const FakeAdapter* adapter = Find(deviceName);
        if (mode->dmSize != sizeof(DeviceMode)) ++badRecords;
        currentQueries.push_back(deviceName);
        // The current mode is the first row of modes, so an empty list has none even when
        // hasCurrentMode is true.
        if (adapter == nullptr || !adapter->hasCurrentMode || adapter->modes.empty()) return false;
        Fill(mode, *adapter, 0);
        return true;
    }

    bool EnumDisplaySettingsEx(const DisplayChar* deviceName, uint32_t modeNum, DeviceMode* mode,
                               uint32_t /*flags*/) override {
        // Throws before anything is counted or recorded, so modeQueries shows no trace of the
        // failed call.
        if (throwOnModes) throw std::runtime_error("mode list failed");
        if (mode->dmSize != sizeof(DeviceMode)) ++badRecords;
        modeQueries.push_back(deviceName);
        const FakeAdapter* adapter = Find(deviceName);
        // With two modes, numbers 0 and 1 succeed and 2 ends the list; that last query is recorded
        // too, giving three entries in modeQueries.
        if (adapter == nullptr || modeNum >= adapter->modes.size()) return false;
        Fill(mode, *adapter, modeNum);
        return true;
    }

    int32_t GetDisplayConfigBufferSizes(uint32_t flags, uint32_t* numPaths, uint32_t* numModes) override {
        if (flags != kQdcAllPaths) return kDisplayErrorInvalidParameter;
        *numPaths = pathCount;
        *numModes = modeCount;
        return kDisplayErrorSuccess;
    }

    int32_t QueryDisplayConfig(uint32_t flags, uint32_t* numPaths, DisplayConfigPathInfo* paths,
                               uint32_t* numModes, DisplayConfigModeInfo* modes, void* topologyId) override {
        if (flags != kQdcAllPaths || topologyId != nullptr) return kDisplayErrorInvalidParameter;
        if (queryFails) return kDisplayErrorInsufficientBuffer;
        // Numbered ids let a test recognise each record: with the default counts, paths get 100
        // and 101, modes 200 to 203. The caller's counts set the loop bounds, so both arrays must
        // be that long.
        for (uint32_t i = 0; i < *numPaths; ++i) paths[i].sourceInfo.id = 100 + i;
        for (uint32_t i = 0; i < *numModes; ++i) modes[i].id = 200 + i;
        return kDisplayErrorSuccess;
    }

    std::vector<FakeAdapter> adapters;
    uint32_t pathCount = 2;
    uint32_t modeCount = 4;
    bool queryFails = false;
    bool throwOnModes = false;
    int badRecords = 0;
    int badFlags = 0;
    std::vector<WString> modeQueries;
    std::vector<WString> currentQueries;

private:
    const FakeAdapter* Find(const DisplayChar* name) const {
        for (const FakeAdapter& adapter : adapters)
            if (adapter.name == name) return &adapter;
        return nullptr;
    }

    static DisplayDevice Record(const WString& name, const WString& id) {
        DisplayDevice device{};
        // The result overwrites the caller's whole record, so the size is set again for a loop
        // that reuses it.
        device.cb = sizeof(DisplayDevice);
        // copy adds no terminator; the zeroed record supplies it, and longer names are cut at 31
        // characters.
        name.copy(device.DeviceName, 31);
        id.copy(device.DeviceID, 127);
        return device;
    }

    static void Fill(DeviceMode* mode, const FakeAdapter& adapter, size_t index) {
        *mode = DeviceMode{};
        mode->dmSize = sizeof(DeviceMode);
        adapter.name.copy(mode->dmDeviceName, 31);
        mode->dmPelsWidth = adapter.modes[index].first;
        mode->dmPelsHeight = adapter.modes[index].second;
    }
};

}  // namespace diagtest
