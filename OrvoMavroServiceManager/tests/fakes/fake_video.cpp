/*
 * Stands in for the video memory test and keeps copies of what the call received for the test to
 * read back. The entry point stores its arguments, then counts the call and possibly throws, and
 * last returns either the shared answer or an echo built from the stored adapter and mode.
 */
#include <string>
#include <vector>

#include "fake_control.h"
#include "platform/display_api.h"

using ORVO_MAVRO_SVC_MGR::DeviceMode;
using ORVO_MAVRO_SVC_MGR::DisplayConfigModeInfo;
using ORVO_MAVRO_SVC_MGR::DisplayConfigPathInfo;
using ORVO_MAVRO_SVC_MGR::DisplayDevice;

namespace {
uint32_t g_pathCount = 0xFFFFFFFFu;
uint32_t g_modeCount = 0xFFFFFFFFu;
std::vector<DisplayConfigPathInfo> g_paths;
DeviceMode g_mode{};
DisplayDevice g_adapter{};
bool g_echo = false;
fake::WString g_echoAnswer;

fake::WString Widen(const std::string& text) { return fake::WString(text.begin(), text.end()); }

// "##Adapter:<name> Mode:<width>x<height>" of what the call received.
[[maybe_unused]] const fake::WChar* Echo() {
    g_echoAnswer = Widen("##Adapter:");
    // Stops at the first zero or at the array's end, so a name without a terminator is not
    // overrun.
    for (size_t i = 0; i < std::size(g_adapter.DeviceName) && g_adapter.DeviceName[i] != 0; ++i)
        g_echoAnswer += g_adapter.DeviceName[i];
    g_echoAnswer += Widen(" Mode:" + std::to_string(g_mode.dmPelsWidth) + "x" + std::to_string(g_mode.dmPelsHeight));
    return g_echoAnswer.c_str();
}
}  // namespace

#ifndef FAKE_WITHOUT_ENTRY_POINT
FAKE_EXPORT const fake::WChar* VideoMemoryTest(uint32_t pathCount, DisplayConfigPathInfo* paths,
                                               uint32_t modeCount, DisplayConfigModeInfo* /*modes*/,
                                               DeviceMode mode, DisplayDevice adapter) {
    // Stored before EnterEntryPoint, so the arguments stay readable even when the call throws.
    g_pathCount = pathCount;
    g_modeCount = modeCount;
    // A null array gives an empty range whatever pathCount says; the count itself is still kept.
    g_paths.assign(paths, paths + (paths == nullptr ? 0 : pathCount));
    g_mode = mode;
    g_adapter = adapter;
    fake::EnterEntryPoint();
    return g_echo ? Echo() : fake::Answer();
}
#endif

// Answer with the adapter's name and the mode that arrived, instead of the
// answer set.
FAKE_EXPORT void FakeVideoEcho(int on) { g_echo = on != 0; }
FAKE_EXPORT uint32_t FakeVideoPathCount() { return g_pathCount; }
FAKE_EXPORT uint32_t FakeVideoModeCount() { return g_modeCount; }
// The pointer holds only until the next VideoMemoryTest call refills g_paths.
FAKE_EXPORT const DisplayConfigPathInfo* FakeVideoPath(uint32_t index) {
    return index < g_paths.size() ? &g_paths[index] : nullptr;
}
FAKE_EXPORT const DeviceMode* FakeVideoMode() { return &g_mode; }
FAKE_EXPORT const DisplayDevice* FakeVideoAdapter() { return &g_adapter; }
