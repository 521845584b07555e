#pragma once

// Stand-ins for the outside test libraries. Each fake exports its entry point
// (unless built without it) and control functions that let a test choose the
// answer, make the entry point throw, and read back what it received.

#include <cstdint>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace fake {

// Answer of the next calls; null until FakeSetAnswer gives one.
const char16_t* Answer();
// Counts a call and throws when FakeSetThrow asked for it.
void EnterEntryPoint();

}  // namespace fake

// Control functions common to every fake.
FAKE_EXPORT void FakeSetAnswer(const char16_t* answer);  // null: answer null
FAKE_EXPORT void FakeSetThrow(int shouldThrow);
FAKE_EXPORT int FakeCallCount();
