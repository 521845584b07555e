// Wrapper of the CPU speed test of the outside library OrvoMavroTestsCPU.
#pragma once

#include <cstdint>

#include "TestDiags.h"

namespace ORVO_MAVRO_SVC_MGR {

class CpuDiags : public TestDiags {
public:
    // Loads the library and finds CPUSpeedTest.
    CpuDiags();

    // Runs the test on every hardware thread; returns the result code, which
    // is also the last code.
    int32_t RunCpuSpeedTest();

    // Outside entry point: the answer stays the library's.
    using CpuSpeedTestFunc = const WChar* (*)(uint32_t cores);

private:
    void QueryNumOfCores();
    int32_t ParseCpuResult(const WString& answer);

    uint32_t m_NumOfCores = 0;
    CpuSpeedTestFunc m_CpuSpeedTest = nullptr;
};

}  // namespace ORVO_MAVRO_SVC_MGR
