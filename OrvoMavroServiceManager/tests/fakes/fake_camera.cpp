#include "fake_control.h"

namespace {
int32_t g_channel = -1;
fake::WString g_description;
}

#ifndef FAKE_WITHOUT_ENTRY_POINT
// The description arrives as the library's own string object, by value.
FAKE_EXPORT const fake::WChar* CameraConnectivityTest(int32_t channel, fake::WString description) {
    g_channel = channel;
    g_description = description;
    fake::EnterEntryPoint();
    return fake::Answer();
}
#endif

FAKE_EXPORT int32_t FakeCameraChannel() { return g_channel; }
FAKE_EXPORT const fake::WChar* FakeCameraDescription() { return g_description.c_str(); }
