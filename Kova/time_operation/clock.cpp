/*
 * Keeps one process-wide clock behind a mutex: readers copy it out and call the copy, falling back
 * to the platform's time when it is empty.
 */
#include "time_operation/clock.h"

#include <mutex>
#include <utility>

#include "platform/local_time.h"

namespace kova {

namespace {

std::mutex clock_mutex;
LocalClock installed_clock;

}  // namespace

DateTime now_local() {
    LocalClock clock;
    {
        // Released before the clock runs, so a clock that itself calls now_local() or
        // set_local_clock() cannot deadlock.
        std::lock_guard lock(clock_mutex);
        clock = installed_clock;
    }
    return clock ? clock() : platform::local_now();
}

Date today_local() { return date_of(now_local()); }

void set_local_clock(LocalClock clock) {
    std::lock_guard lock(clock_mutex);
    installed_clock = std::move(clock);
}

ScopedLocalClock::ScopedLocalClock(LocalClock clock) {
    std::lock_guard lock(clock_mutex);
    previous_ = std::exchange(installed_clock, std::move(clock));
}

ScopedLocalClock::ScopedLocalClock(DateTime fixed) : ScopedLocalClock(LocalClock([fixed] { return fixed; })) {}

ScopedLocalClock::~ScopedLocalClock() {
    std::lock_guard lock(clock_mutex);
    // Nested scopes must end in reverse order, or an ended scope's clock is reinstalled.
    installed_clock = std::move(previous_);
}

}  // namespace kova
