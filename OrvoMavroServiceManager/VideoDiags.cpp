/*
 * Runs the video memory test of a separately loaded library against the adapter that a PNP device
 * id selects. RunVideoMemoryTest drives the rest: it lists adapters, lists the monitors of the
 * matching ones, reads the display paths, goes back from the first monitor to its adapter, and
 * passes that adapter, its current mode and the paths to the library. Path and mode counts live in
 * members beside their arrays, which are sized before they are filled. Progress and errors are
 * gathered in m_Response as ## sections.
 */
#include "VideoDiags.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "ContainsNoCase.h"

namespace ORVO_MAVRO_SVC_MGR {

namespace {

// cb has to carry the record size before a call: DrmDisplayApi answers false to any other value,
// and the listing loops would take that false for the end of the list.
DisplayDevice NewDisplayDevice() {
    DisplayDevice device{};
    device.cb = sizeof(DisplayDevice);
    return device;
}

// The same rule holds for dmSize, 220 here: without it a device would look as if it had no modes.
DeviceMode NewDeviceMode() {
    DeviceMode mode{};
    mode.dmSize = sizeof(DeviceMode);
    return mode;
}

// Record texts are read up to their terminator, never past the field.
template <size_t N>
WString Text(const DisplayChar (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length] != u'\0') ++length;
    return WString(field, length);
}

template <size_t N>
std::string Narrow(const DisplayChar (&field)[N]) {
    return StringUtils::toSString(Text(field));
}

}  // namespace

VideoDiags::VideoDiags() : VideoDiags(MakeSystemDisplayApi()) {}

// A failed load is not fatal: m_VideoMemoryTest stays null, and RunVideoMemoryTest then reports an
// error instead of calling it.
VideoDiags::VideoDiags(std::unique_ptr<DisplayApi> displayApi)
    : TestDiags("ORVO_MAVRO_SVC_MGR::VideoDiags", CodeBaseVideo), m_DisplayApi(std::move(displayApi)) {
    FollowManagerLogger(true);
    m_Logger->Debug3(1, "Entering VideoDiags()");
    m_Logger->Debug2(2, "Loading library: OrvoMavroTestsVideo.dll");
    bool loaded = LoadTestLibrary(StringUtils::toSString(WTEXT("OrvoMavroTestsVideo.dll")));
    m_Response = WTEXT("##VideoTestData::VIDEO_MEMORY_TEST:");
    if (loaded) {
        m_VideoMemoryTest = m_Library.Entry<VideoMemoryTestFunc>("VideoMemoryTest");
        Keep(m_Logger->Normal(1, "Video Diags started."));
        m_Response += WTEXT("##Video Diags started.");
    } else {
        Keep(m_Logger->Error(1, "Could not load library: OrvoMavroTestsVideo.dll"));
        m_Response += WTEXT("##Could not load library: OrvoMavroTestsVideo.dll.");
    }
}

// The adapter's identifier is looked for inside the requested one, not the other way round, so a
// request may carry more text than the adapter reports, such as an instance part at the end. An
// empty request matches every adapter.
bool VideoDiags::AdapterMatches(const DisplayDevice& adapter, const WString& PNPDeviceID) {
    return PNPDeviceID.empty() || ContainsNoCase(PNPDeviceID, Text(adapter.DeviceID).c_str());
}

std::vector<DisplayDevice> VideoDiags::EnumAllAdapters() {
    m_Logger->Debug3(6, "Entering EnumAllAdapters()");
    std::vector<DisplayDevice> adapters;
    // The number of adapters is not known beforehand; indexes are tried from 0 until the first
    // false, so two adapters take three calls.
    for (uint32_t i = 0;; ++i) {
        DisplayDevice adapter = NewDisplayDevice();
        if (!m_DisplayApi->EnumDisplayDevices(nullptr, i, &adapter, 0)) {
            m_Logger->Debug2(7, "EnumAllAdapters::apiResult: 0");
            break;
        }
        adapters.push_back(adapter);
    }
    const std::string count = std::to_string(adapters.size());
    m_Logger->Debug2(8, "Found: " + count + " adapters.");
    m_Response += WTEXT("##Found: ") + StringUtils::toWString(count) + WTEXT(" adapters.");
    return adapters;
}

std::vector<DisplayDevice> VideoDiags::EnumAllDisplays(std::vector<DisplayDevice> adapters,
                                                       WString PNPDeviceID) {
    m_Logger->Debug3(9, "Entering EnumAllDisplays()");
    std::vector<DisplayDevice> displays;
    for (size_t index = 0; index < adapters.size(); ++index) {
        const DisplayDevice& adapter = adapters[index];
        if (!AdapterMatches(adapter, PNPDeviceID)) continue;
        m_Logger->Debug2(10, "adapter:" + StringUtils::toSString(PNPDeviceID) +
                                 " found at index:" + std::to_string(index));
        for (uint32_t j = 0;; ++j) {
            DisplayDevice display = NewDisplayDevice();
            // An adapter name instead of null switches the same call from adapters to the monitors
            // of that adapter, and j restarts at 0 for each one.
            if (!m_DisplayApi->EnumDisplayDevices(Text(adapter.DeviceName).c_str(), j, &display,
                                                  kEddGetDeviceInterfaceName)) {
                m_Logger->Debug2(11, "EnumAllDisplays::apiResult: 0");
                break;
            }
            displays.push_back(display);
        }
    }
    const std::string count = std::to_string(displays.size());
    m_Logger->Debug2(12, "Found: " + count + " displays.");
    m_Response += WTEXT("##Found: ") + StringUtils::toWString(count) + WTEXT(" displays.");
    return displays;
}

DisplayDevice VideoDiags::GetAdapterFromDisplay(std::vector<DisplayDevice> adapters,
                                                DisplayDevice display, WString PNPDeviceID) {
    m_Logger->Debug3(20, "Entering GetAdapterFromDisplay()");
    for (const DisplayDevice& adapter : adapters) {
        // The link back is the name: the monitor \\.\DISPLAY2\Monitor0 carries its adapter's name
        // \\.\DISPLAY2. The id is tested again because RunVideoMemoryTest passes the unfiltered
        // adapter list.
        if (AdapterMatches(adapter, PNPDeviceID) && ContainsNoCase(Text(display.DeviceName), Text(adapter.DeviceName).c_str())) {
            m_Logger->Debug2(21, "Found adapter:" + Narrow(adapter.DeviceName));
            m_Response += WTEXT("##Found adapter: ") + Text(adapter.DeviceName);
            return adapter;
        }
    }
    // No match gives an all-zero record, not an error. With DrmDisplayApi its empty name finds no
    // modes, and RunVideoMemoryTest stops there.
    return DisplayDevice{};
}

DeviceMode VideoDiags::GetDisplaySettings(DisplayDevice device) {
    m_Logger->Debug3(13, "Entering GetDisplaySettings()");
    DeviceMode mode = NewDeviceMode();
    if (!m_DisplayApi->EnumDisplaySettings(Text(device.DeviceName).c_str(), kEnumCurrentSettings, &mode)) {
        m_Logger->Error(2, "GetDisplaySettings could not get result for device: " + Narrow(device.DeviceName));
        m_Response += WTEXT("##ERROR: GetDisplaySettings could not get result for device: ") + Text(device.DeviceName);
        // Drops whatever the failed call may have written. The caller gets a record with only
        // dmSize set, so zero width and height mean an unknown mode.
        mode = NewDeviceMode();
    }
    return mode;
}

std::vector<DeviceMode> VideoDiags::EnumAllAdapterSettings(DisplayDevice adapter) {
    m_Logger->Debug3(14, "Entering EnumAllAdapterSettings()");
    std::vector<DeviceMode> modes;
    for (uint32_t mode = 0;; ++mode) {
        DeviceMode settings = NewDeviceMode();
        if (!m_DisplayApi->EnumDisplaySettingsEx(Text(adapter.DeviceName).c_str(), mode, &settings, 0)) {
            m_Logger->Debug2(15, "EnumAllAdapterSettings::apiResult: 0");
            break;
        }
        modes.push_back(settings);
    }
    const std::string count = std::to_string(modes.size());
    m_Logger->Debug2(16, "Found: " + count + " displaySettings.");
    m_Response += WTEXT("##Found: ") + StringUtils::toWString(count) + WTEXT(" displaySettings.");
    return modes;
}

void VideoDiags::PopulateMemoryTestBufferSizes() {
    m_Logger->Debug3(5, "Entering PopulateMemoryTestBufferSizes()");
    m_PathCount = 0;
    m_ModeCount = 0;
    // The counts fetched here decide the array sizes, so this must run before
    // PopulateMemoryTestConfigs and with the same kQdcAllPaths selector.
    if (m_DisplayApi->GetDisplayConfigBufferSizes(kQdcAllPaths, &m_PathCount, &m_ModeCount) !=
        kDisplayErrorSuccess) {
        m_PathCount = 0;
        m_ModeCount = 0;
    }
    // Zeroed, so that a failed query hands on empty records.
    m_PathArray.assign(m_PathCount, DisplayConfigPathInfo{});
    m_ModeArray.assign(m_ModeCount, DisplayConfigModeInfo{});
}

void VideoDiags::PopulateMemoryTestConfigs() {
    m_Logger->Debug3(4, "Entering PopulateMemoryTestConfigs()");
    // The counts go in as capacity and come back as the number of records written.
    m_DisplayApi->QueryDisplayConfig(kQdcAllPaths, &m_PathCount, m_PathArray.data(), &m_ModeCount,
                                     m_ModeArray.data(), nullptr);
    // The count passed on never exceeds the records there are.
    m_PathCount = std::min<uint32_t>(m_PathCount, static_cast<uint32_t>(m_PathArray.size()));
}

int32_t VideoDiags::RunVideoMemoryTest(WString PNPDeviceID) {
    m_Logger->Debug3(24, "Entering RunVideoMemoryTest()");
    m_Response = WTEXT("##RunVideoMemoryTest");
    std::vector<DisplayDevice> adapters = EnumAllAdapters();
    std::vector<DisplayDevice> displays = EnumAllDisplays(adapters, PNPDeviceID);
    PopulateMemoryTestBufferSizes();
    PopulateMemoryTestConfigs();
    // The library is given a mode count of 0 whatever the query returned; m_ModeArray keeps its
    // records and its pointer is still passed.
    m_ModeCount = 0;
    try {
        if (displays.empty()) {
            m_Response += WTEXT("##No displays on this adapter");
            Keep(m_Logger->Warning(1, "No displays on this adapter"));
            return m_LastCode;
        }
        DisplayDevice adapter = GetAdapterFromDisplay(adapters, displays.front(), PNPDeviceID);
        std::vector<DeviceMode> settings = EnumAllAdapterSettings(adapter);
        if (settings.empty()) {
            m_Response += WTEXT("##Cannot get settings for this adapter!");
            Keep(m_Logger->Error(4, "Cannot get settings for this adapter!"));
            return m_LastCode;
        }
        m_AdapterMode = GetDisplaySettings(adapter);
        m_Adapter = adapter;
        m_Logger->Debug2(25, "Calling VideoMemoryTest with DeviceID:" + StringUtils::toSString(PNPDeviceID));
        if (m_VideoMemoryTest == nullptr) {
            // Never call through a missing entry point; answer as the CPU
            // wrapper does.
            m_Response += WTEXT("##Cannot load the VideoMemoryTestFunc from the dll!");
            Keep(m_Logger->Error(3, "Cannot load the VideoMemoryTestFunc from the dll!"));
            return m_LastCode;
        }
        // The library gets pointers into this object's arrays, which stay owned here, while the
        // mode and adapter records go by value. The returned text is appended to m_Response and
        // not freed, since it belongs to the library.
        const WChar* answer = CallIntoLibrary([&] {
            return m_VideoMemoryTest(m_PathCount, m_PathArray.data(), m_ModeCount, m_ModeArray.data(),
                                     m_AdapterMode, m_Adapter);
        });
        if (answer != nullptr) m_Response += answer;
        m_Logger->Normal(2, "VideoMemoryTest run from DLL");
    } catch (const std::exception&) {
        m_Response += WTEXT("##Mode Array is empty!");
        Keep(m_Logger->Error(5, "Mode Array is empty!"));
    }
    return m_LastCode;
}

}  // namespace ORVO_MAVRO_SVC_MGR
