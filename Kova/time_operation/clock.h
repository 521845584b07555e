#pragma once
// The one clock of the program. Every place that needs "now" or "today" reads
// it here, so tests can fix the date by installing their own clock.

#include <functional>

#include "time_operation/time_types.h"

namespace kova {

using LocalClock = std::function<DateTime()>;

// The current local date-time, from the installed clock.
DateTime now_local();
// The current local date.
Date today_local();

// Installs a clock; an empty function restores the system's local clock.
void set_local_clock(LocalClock clock);

// Installs a clock for the lifetime of the object, then restores the previous
// one. For tests.
class ScopedLocalClock {
public:
    explicit ScopedLocalClock(LocalClock clock);
    // A clock that always reads `fixed`.
    explicit ScopedLocalClock(DateTime fixed);
    ~ScopedLocalClock();
    ScopedLocalClock(const ScopedLocalClock&) = delete;
    ScopedLocalClock& operator=(const ScopedLocalClock&) = delete;

private:
    LocalClock previous_;
};

}  // namespace kova
