// Wrapper of the camera connectivity test of the outside library
// OrvoMavroTestsCamera.
#pragma once

#include <cstdint>
#include <string>

#include "TestDiags.h"

namespace ORVO_MAVRO_SVC_MGR {

class CameraDiags : public TestDiags {
public:
    // Loads the library and finds CameraConnectivityTest.
    CameraDiags();

    // An empty answer from the library means the camera was found. Returns
    // the result code, which is also the last code.
    int32_t RunCameraConnectivityTest(int32_t channel, WString description);

    // Outside entry point: the description is the library's own copy, the
    // answer stays the library's. It may throw.
    using CameraConnectivityTestFunc = const WChar* (*)(int32_t channel, WString description);

private:
    std::string m_FileName = "OrvoMavroTestsCamera.dll";
    CameraConnectivityTestFunc m_CameraConnectivityTest = nullptr;
};

}  // namespace ORVO_MAVRO_SVC_MGR
