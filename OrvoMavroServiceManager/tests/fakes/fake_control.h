#pragma once

// Stand-ins for the outside test libraries. Each fake exports its entry point
// (unless built without it) and control functions that let a test choose the
// answer, make the entry point throw, and read back what it received.

#include <cstdint>
#include <string>

#include "OrvoMavroServiceManager.h"

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace fake {

using ORVO_MAVRO_SVC_MGR::WChar;
using ORVO_MAVRO_SVC_MGR::WString;

// Answer of the next calls; null until FakeSetAnswer gives one.
const WChar* Answer();
// Counts a call and throws when FakeSetThrow asked for it.
void EnterEntryPoint();

}  // namespace fake

// Control functions common to every fake.
FAKE_EXPORT void FakeSetAnswer(const fake::WChar* answer);  // null: answer null
// 0: no exception, 1: a std::runtime_error, 2: something that is not a
// standard exception.
FAKE_EXPORT void FakeSetThrow(int kind);
FAKE_EXPORT int FakeCallCount();
