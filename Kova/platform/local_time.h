#pragma once
// The machine's current wall-clock time in its own time zone.

#include <chrono>

namespace kova::platform {

std::chrono::local_time<std::chrono::microseconds> local_now();

}  // namespace kova::platform
