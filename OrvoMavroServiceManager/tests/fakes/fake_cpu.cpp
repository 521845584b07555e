/*
 * Stands in for the CPU test, keeping the core count of calls that did not throw.
 */
#include "fake_control.h"

namespace {
uint32_t g_cores = 0xFFFFFFFFu;
}

#ifndef FAKE_WITHOUT_ENTRY_POINT
FAKE_EXPORT const fake::WChar* CPUSpeedTest(uint32_t cores) {
    fake::EnterEntryPoint();
    g_cores = cores;
    return fake::Answer();
}
#endif

FAKE_EXPORT uint32_t FakeCpuCores() { return g_cores; }
