// The display layer over the system's own calls. Headless Wine shows one
// adapter, "\\.\DISPLAY1" with one monitor at 1024x768; the checks hold for
// any system with an active display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_win32.h"
#include "platform/display_api.h"

using namespace ORVO_MAVRO_SVC_MGR;

namespace {

DisplayDevice NewDevice() {
    DisplayDevice d{};
    d.cb = sizeof(DisplayDevice);
    return d;
}

DeviceMode NewMode() {
    DeviceMode m{};
    m.dmSize = sizeof(DeviceMode);
    return m;
}

// The system is asked directly first, and its answers are the expected values for the same
// questions put through the API. The two asserts stop the test where no adapter has a monitor,
// since every later lookup needs that adapter's name.
TEST(SystemDisplayApi, AdaptersMonitorsAndModesAreTheSystems) {
    const diagtest::SystemDisplay system = diagtest::AskTheSystem();
    ASSERT_GT(system.adapters, 0);
    ASSERT_FALSE(system.adapter.empty());
    auto api = MakeSystemDisplayApi();

    std::vector<DisplayDevice> adapters;
    for (uint32_t i = 0;; ++i) {
        DisplayDevice d = NewDevice();
        if (!api->EnumDisplayDevices(nullptr, i, &d, 0)) break;
        EXPECT_EQ(d.cb, sizeof(DisplayDevice));
        adapters.push_back(d);
    }
    ASSERT_EQ(adapters.size(), static_cast<size_t>(system.adapters));

    // The monitors of the adapter carry its name in front of their own.
    DisplayDevice monitor = NewDevice();
    ASSERT_TRUE(api->EnumDisplayDevices(system.adapter.c_str(), 0, &monitor, kEddGetDeviceInterfaceName));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(std::wstring(monitor.DeviceName).rfind(system.adapter, 0), 0u);

    DeviceMode current = NewMode();
    ASSERT_TRUE(api->EnumDisplaySettings(system.adapter.c_str(), kEnumCurrentSettings, &current));
    EXPECT_EQ(current.dmPelsWidth, system.width);
    EXPECT_EQ(current.dmPelsHeight, system.height);
    // The expected width stays 0 if the direct query failed, so equality alone could hold for two
    // empty results.
    EXPECT_GT(current.dmPelsWidth, 0u);

    int modes = 0;
    bool currentListed = false;
    for (uint32_t i = 0;; ++i) {
        DeviceMode mode = NewMode();
        if (!api->EnumDisplaySettingsEx(system.adapter.c_str(), i, &mode, 0)) break;
        ++modes;
        // Remembers a match from any index, since the current mode may stand anywhere in the list.
        currentListed = currentListed || (mode.dmPelsWidth == system.width && mode.dmPelsHeight == system.height);
    }
    EXPECT_EQ(modes, system.modes);
    EXPECT_TRUE(currentListed);
}

TEST(SystemDisplayApi, DisplayConfigPathsFitTheReportedSizes) {
    auto api = MakeSystemDisplayApi();
    uint32_t numPaths = 0;
    uint32_t numModes = 0;
    ASSERT_EQ(api->GetDisplayConfigBufferSizes(kQdcAllPaths, &numPaths, &numModes), kDisplayErrorSuccess);
    ASSERT_GT(numPaths, 0u);

    std::vector<DisplayConfigPathInfo> paths(numPaths);
    std::vector<DisplayConfigModeInfo> modes(numModes);
    // The query takes the capacities in and writes the used counts back through the same
    // variables. Working on copies keeps the reported sizes for the comparison below, where fewer
    // used entries than reported are allowed.
    uint32_t pathCount = numPaths;
    uint32_t modeCount = numModes;
    ASSERT_EQ(api->QueryDisplayConfig(kQdcAllPaths, &pathCount, paths.data(), &modeCount, modes.data(), nullptr),
              kDisplayErrorSuccess);
    EXPECT_LE(pathCount, numPaths);
    EXPECT_LE(modeCount, numModes);
    bool active = false;
    // Flags can hold several bits, so only the active bit is tested, and one active path is
    // enough.
    for (uint32_t i = 0; i < pathCount; ++i) active = active || (paths[i].flags & kDisplayConfigPathActive) != 0;
    EXPECT_TRUE(active);

    // At least one path is known to exist by now, so zero capacity cannot succeed. The exact error
    // is left open, unlike the null count pointer below, which must give an invalid parameter.
    uint32_t none = 0;
    EXPECT_NE(api->QueryDisplayConfig(kQdcAllPaths, &none, nullptr, &none, nullptr, nullptr), kDisplayErrorSuccess);
    EXPECT_EQ(api->GetDisplayConfigBufferSizes(kQdcAllPaths, nullptr, &numModes), kDisplayErrorInvalidParameter);
}

TEST(SystemDisplayApi, MissingRecordsAreRefused) {
    auto api = MakeSystemDisplayApi();
    EXPECT_FALSE(api->EnumDisplayDevices(nullptr, 0, nullptr, 0));
    EXPECT_FALSE(api->EnumDisplaySettings(nullptr, kEnumCurrentSettings, nullptr));
    EXPECT_FALSE(api->EnumDisplaySettingsEx(nullptr, 0, nullptr, 0));
    // This record is properly sized, so only the index, far past any real adapter, can cause the
    // refusal.
    DisplayDevice beyond = NewDevice();
    EXPECT_FALSE(api->EnumDisplayDevices(nullptr, 4096, &beyond, 0));
}

}  // namespace
