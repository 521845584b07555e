#pragma once

// What the system itself says of its displays, asked directly, for the
// Windows tests of the display layer and the video memory request.

#include <windows.h>

#include <string>

// The tests call the wide functions by name; the selector macros would rename
// the display layer's methods.
#undef EnumDisplayDevices
#undef EnumDisplaySettings
#undef EnumDisplaySettingsEx

namespace diagtest {

struct SystemDisplay {
    int adapters = 0;        // adapters the system lists
    std::wstring adapter;    // first adapter with a monitor
    std::wstring deviceId;   // its device identifier
    int monitors = 0;        // monitors of all adapters
    int modes = 0;           // display modes of that adapter
    DWORD width = 0;         // its current mode
    DWORD height = 0;
};

inline SystemDisplay AskTheSystem() {
    SystemDisplay found;
    for (DWORD i = 0;; ++i) {
        DISPLAY_DEVICEW adapter{};
        adapter.cb = sizeof adapter;
        if (!EnumDisplayDevicesW(nullptr, i, &adapter, 0)) break;
        ++found.adapters;
        for (DWORD j = 0;; ++j) {
            DISPLAY_DEVICEW monitor{};
            monitor.cb = sizeof monitor;
            if (!EnumDisplayDevicesW(adapter.DeviceName, j, &monitor, EDD_GET_DEVICE_INTERFACE_NAME)) break;
            ++found.monitors;
            if (found.adapter.empty()) {
                found.adapter = adapter.DeviceName;
                found.deviceId = adapter.DeviceID;
            }
        }
    }
    if (found.adapter.empty()) return found;
    for (DWORD mode = 0;; ++mode) {
        DEVMODEW settings{};
        settings.dmSize = sizeof settings;
        if (!EnumDisplaySettingsExW(found.adapter.c_str(), mode, &settings, 0)) break;
        ++found.modes;
    }
    DEVMODEW current{};
    current.dmSize = sizeof current;
    if (EnumDisplaySettingsW(found.adapter.c_str(), ENUM_CURRENT_SETTINGS, &current)) {
        found.width = current.dmPelsWidth;
        found.height = current.dmPelsHeight;
    }
    return found;
}

inline std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace diagtest
