/*
 * Checks that the display layer answers Windows-style display calls from a DRM folder tree built
 * for the test. The fixture fills the tree with a card and two connectors, then creates the API,
 * and the tests query it by index or by display name. Adapters come from connectors, monitors from
 * their connected state, and modes from their mode lists; the config paths combine all three. The
 * last two tests skip the fixture to cover a missing folder and a sparse, partly malformed tree.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "drm_tree.h"
#include "platform/display_api.h"

using namespace ORVO_MAVRO_SVC_MGR;

namespace {

std::u16string Text(const DisplayChar* text) { return std::u16string(text); }

// The size field must be filled in before each call, because the API refuses records without it.
// The rest starts at zero.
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

// Two connectors of one Intel card: eDP connected with three modes, HDMI
// disconnected; plus the card folder and a render node, which are no adapters.
class DrmDisplayApiTest : public ::testing::Test {
protected:
    // The connectors are added in the opposite of name order, so the order test cannot pass on
    // creation order alone.
    void SetUp() override {
        tree.AddCard(0, "0x8086", "0x9a49", "0x1028", "0x0a5e", "0x01");
        tree.AddConnector("card0-eDP-1", "connected", "1920x1080\n1280x720\n800x600\n", "enabled");
        tree.AddConnector("card0-HDMI-A-1", "disconnected", "", "disabled");
        std::filesystem::create_directories(tree.Root() / "renderD128");
        api = MakeSystemDisplayApi();
    }

    DrmTree tree;
    std::unique_ptr<DisplayApi> api;
};

// Enumeration has no count call: the index rises until the API returns false. Indexes start at 0
// and display names at 1, so index 0 is DISPLAY1. Uppercase H sorts before lowercase e, which puts
// the disconnected HDMI connector first.
TEST_F(DrmDisplayApiTest, ConnectorsAreAdaptersInNameOrderWithPciDeviceIds) {
    std::vector<DisplayDevice> adapters;
    for (uint32_t i = 0;; ++i) {
        DisplayDevice d = NewDevice();
        if (!api->EnumDisplayDevices(nullptr, i, &d, 0)) break;
        adapters.push_back(d);
    }
    ASSERT_EQ(adapters.size(), 2u);
    // "card0-HDMI-A-1" sorts before "card0-eDP-1".
    EXPECT_EQ(Text(adapters[0].DeviceName), u"\\\\.\\DISPLAY1");
    EXPECT_EQ(Text(adapters[0].DeviceString), u"card0-HDMI-A-1");
    EXPECT_EQ(adapters[0].StateFlags, 0u);
    EXPECT_EQ(Text(adapters[1].DeviceName), u"\\\\.\\DISPLAY2");
    EXPECT_EQ(Text(adapters[1].DeviceString), u"card0-eDP-1");
    // The primary flag goes to the enabled connector even though it is second in the list, so it
    // does not depend on index 0.
    EXPECT_EQ(adapters[1].StateFlags, kDisplayDeviceAttachedToDesktop | kDisplayDevicePrimaryDevice);
    for (const DisplayDevice& d : adapters) {
        EXPECT_EQ(d.cb, sizeof(DisplayDevice));
        // The subsystem part joins two card values in reverse order: 0x1028 and 0x0a5e become
        // 0A5E1028. Hex digits are uppercased and the 0x prefixes dropped.
        EXPECT_EQ(Text(d.DeviceID), u"PCI\\VEN_8086&DEV_9A49&SUBSYS_0A5E1028&REV_01");
    }
}

// Names match regardless of case: display2 finds the adapter, and the reply spells it DISPLAY2.
// Monitor index 1 and the unknown DISPLAY3 both fail.
TEST_F(DrmDisplayApiTest, OnlyConnectedConnectorsHaveOneMonitor) {
    DisplayDevice monitor = NewDevice();
    EXPECT_FALSE(api->EnumDisplayDevices(u"\\\\.\\DISPLAY1", 0, &monitor, kEddGetDeviceInterfaceName));
    ASSERT_TRUE(api->EnumDisplayDevices(u"\\\\.\\display2", 0, &monitor, kEddGetDeviceInterfaceName));
    EXPECT_EQ(Text(monitor.DeviceName), u"\\\\.\\DISPLAY2\\Monitor0");
    EXPECT_EQ(monitor.StateFlags, kDisplayDeviceActive | kDisplayDeviceAttached);
    EXPECT_FALSE(api->EnumDisplayDevices(u"\\\\.\\DISPLAY2", 1, &monitor, kEddGetDeviceInterfaceName));
    EXPECT_FALSE(api->EnumDisplayDevices(u"\\\\.\\DISPLAY3", 0, &monitor, kEddGetDeviceInterfaceName));
}

// Modes keep the order of the file, so index 1 is 1280x720 and the current mode is the first line,
// 1920x1080. The disconnected connector has neither a list nor a current mode.
TEST_F(DrmDisplayApiTest, ModesFileGivesModesAndTheFirstIsCurrent) {
    std::vector<DeviceMode> modes;
    for (uint32_t i = 0;; ++i) {
        DeviceMode m = NewMode();
        if (!api->EnumDisplaySettingsEx(u"\\\\.\\DISPLAY2", i, &m, 0)) break;
        modes.push_back(m);
    }
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_EQ(modes[1].dmPelsWidth, 1280u);
    EXPECT_EQ(modes[1].dmPelsHeight, 720u);
    EXPECT_EQ(modes[1].dmSize, sizeof(DeviceMode));
    EXPECT_EQ(modes[1].dmFields, kDmPelsWidth | kDmPelsHeight);
    EXPECT_EQ(Text(modes[1].dmDeviceName), u"\\\\.\\DISPLAY2");

    DeviceMode current = NewMode();
    ASSERT_TRUE(api->EnumDisplaySettings(u"\\\\.\\DISPLAY2", kEnumCurrentSettings, &current));
    EXPECT_EQ(current.dmPelsWidth, 1920u);
    EXPECT_FALSE(api->EnumDisplaySettings(u"\\\\.\\DISPLAY1", kEnumCurrentSettings, &current));
    DeviceMode none = NewMode();
    EXPECT_FALSE(api->EnumDisplaySettingsEx(u"\\\\.\\DISPLAY1", 0, &none, 0));
}

// Index 0 and DISPLAY2 both exist in this tree, so the zero size is the only ground for refusal in
// the first two calls.
TEST_F(DrmDisplayApiTest, RecordsWithoutTheirSizeAreRefused) {
    DisplayDevice device{};
    EXPECT_FALSE(api->EnumDisplayDevices(nullptr, 0, &device, 0));
    DeviceMode mode{};
    EXPECT_FALSE(api->EnumDisplaySettingsEx(u"\\\\.\\DISPLAY2", 0, &mode, 0));
    EXPECT_FALSE(api->EnumDisplayDevices(nullptr, 0, nullptr, 0));
}

// Both connectors count as paths, but only the connected one brings modes, one source and one
// target, hence 2 and 2.
TEST_F(DrmDisplayApiTest, DisplayConfigHasOnePathPerConnectorAndModesForActiveOnes) {
    uint32_t numPaths = 0;
    uint32_t numModes = 0;
    ASSERT_EQ(api->GetDisplayConfigBufferSizes(kQdcAllPaths, &numPaths, &numModes), kDisplayErrorSuccess);
    EXPECT_EQ(numPaths, 2u);
    EXPECT_EQ(numModes, 2u);

    std::vector<DisplayConfigPathInfo> paths(numPaths);
    std::vector<DisplayConfigModeInfo> modes(numModes);
    // One slot fewer than the 2 needed must be reported as too small rather than filled partly.
    uint32_t small = numModes - 1;
    EXPECT_EQ(api->QueryDisplayConfig(kQdcAllPaths, &numPaths, paths.data(), &small, modes.data(), nullptr),
              kDisplayErrorInsufficientBuffer);
    ASSERT_EQ(api->QueryDisplayConfig(kQdcAllPaths, &numPaths, paths.data(), &numModes, modes.data(), nullptr),
              kDisplayErrorSuccess);
    EXPECT_EQ(paths[0].flags, 0u);
    EXPECT_EQ(paths[0].targetInfo.targetAvailable, 0);
    // An inactive path has no mode entry, so its index is a marker that must not be used to look
    // into the modes array.
    EXPECT_EQ(paths[0].sourceInfo.modeInfoIdx, kDisplayConfigPathModeIdxInvalid);
    EXPECT_EQ(paths[0].targetInfo.outputTechnology, 5u);
    EXPECT_EQ(paths[1].flags, kDisplayConfigPathActive);
    EXPECT_EQ(paths[1].targetInfo.targetAvailable, 1);
    ASSERT_LT(paths[1].sourceInfo.modeInfoIdx, numModes);
    const DisplayConfigModeInfo& source = modes[paths[1].sourceInfo.modeInfoIdx];
    EXPECT_EQ(source.infoType, kDisplayConfigModeInfoTypeSource);
    EXPECT_EQ(source.sourceMode.width, 1920u);
    EXPECT_EQ(modes[paths[1].targetInfo.modeInfoIdx].infoType, kDisplayConfigModeInfoTypeTarget);

    EXPECT_EQ(api->GetDisplayConfigBufferSizes(2, &numPaths, &numModes), kDisplayErrorInvalidParameter);
    int topology = 0;
    // A topology pointer is accepted only with other query flags, so passing one along with all
    // paths is an invalid parameter.
    EXPECT_EQ(api->QueryDisplayConfig(kQdcAllPaths, &numPaths, paths.data(), &numModes, modes.data(), &topology),
              kDisplayErrorInvalidParameter);
}

TEST(DrmDisplayApi, MissingFolderMeansNoAdapters) {
    setenv("ORVO_MAVRO_DRM_ROOT", "/nonexistent/orvo/drm", 1);
    auto api = MakeSystemDisplayApi();
    DisplayDevice d = NewDevice();
    EXPECT_FALSE(api->EnumDisplayDevices(nullptr, 0, &d, 0));
    // The counts start at 7 so that the zeros below prove the call wrote them. No displays is a
    // success, not an error.
    uint32_t numPaths = 7;
    uint32_t numModes = 7;
    EXPECT_EQ(api->GetDisplayConfigBufferSizes(kQdcAllPaths, &numPaths, &numModes), kDisplayErrorSuccess);
    EXPECT_EQ(numPaths, 0u);
    EXPECT_EQ(numModes, 0u);
}

TEST(DrmDisplayApi, CardWithoutPciIdentityAndOddModeLines) {
    DrmTree tree;
    // Only two lines have both a width and a height: 1024x768i becomes index 0 and 640x480 index
    // 1, while garbage and x600 are skipped without using up an index. No card is added, so the
    // device identifier stays empty.
    tree.AddConnector("card1-Virtual-1", "connected", "garbage\n1024x768i\nx600\n640x480\n");
    auto api = MakeSystemDisplayApi();
    DisplayDevice d = NewDevice();
    ASSERT_TRUE(api->EnumDisplayDevices(nullptr, 0, &d, 0));
    EXPECT_EQ(Text(d.DeviceID), u"");
    // Without an "enabled" file a connected connector counts as enabled.
    EXPECT_EQ(d.StateFlags, kDisplayDeviceAttachedToDesktop | kDisplayDevicePrimaryDevice);
    DeviceMode m = NewMode();
    ASSERT_TRUE(api->EnumDisplaySettingsEx(u"\\\\.\\DISPLAY1", 1, &m, 0));
    EXPECT_EQ(m.dmPelsWidth, 640u);
    EXPECT_FALSE(api->EnumDisplaySettingsEx(u"\\\\.\\DISPLAY1", 2, &m, 0));
}

}  // namespace
