// Wrapper of the video memory test of the outside library
// OrvoMavroTestsVideo: finds the adapter the request names and hands its
// display state to the library.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TestDiags.h"
#include "platform/display_api.h"

namespace ORVO_MAVRO_SVC_MGR {

class VideoDiags : public TestDiags {
public:
    // Loads the library and finds VideoMemoryTest; the display configuration
    // is the system's.
    VideoDiags();
    // Same, over the given display configuration.
    explicit VideoDiags(std::unique_ptr<DisplayApi> displayApi);

    // Returns the result code, which is also the last code.
    int32_t RunVideoMemoryTest(WString PNPDeviceID);

    std::vector<DisplayDevice> EnumAllAdapters();
    std::vector<DisplayDevice> EnumAllDisplays(std::vector<DisplayDevice> adapters, WString PNPDeviceID);
    DisplayDevice GetAdapterFromDisplay(std::vector<DisplayDevice> adapters, DisplayDevice display,
                                        WString PNPDeviceID);
    DeviceMode GetDisplaySettings(DisplayDevice device);
    std::vector<DeviceMode> EnumAllAdapterSettings(DisplayDevice adapter);

    // Outside entry point: the answer stays the library's.
    using VideoMemoryTestFunc = const WChar* (*)(uint32_t pathCount, DisplayConfigPathInfo* paths,
                                                 uint32_t modeCount, DisplayConfigModeInfo* modes,
                                                 DeviceMode adapterMode, DisplayDevice adapter);

private:
    void PopulateMemoryTestBufferSizes();
    void PopulateMemoryTestConfigs();
    static bool AdapterMatches(const DisplayDevice& adapter, const WString& PNPDeviceID);

    std::unique_ptr<DisplayApi> m_DisplayApi;
    VideoMemoryTestFunc m_VideoMemoryTest = nullptr;
    uint32_t m_PathCount = 0;
    uint32_t m_ModeCount = 0;
    std::vector<DisplayConfigPathInfo> m_PathArray;
    std::vector<DisplayConfigModeInfo> m_ModeArray;
    DisplayDevice m_Adapter{};
    DeviceMode m_AdapterMode{};
};

}  // namespace ORVO_MAVRO_SVC_MGR
