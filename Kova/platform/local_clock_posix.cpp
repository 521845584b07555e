/*
 * Takes a single reading of the system clock and derives both the calendar fields and the
 * milliseconds from it, so the two belong to the same second.
 */
#include "platform/local_clock.h"

#include <chrono>
#include <ctime>

#include <time.h>

namespace kova {

LocalClockReading local_clock_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto since_epoch = now.time_since_epoch();
    // Rounds down even before 1970, which keeps the remainder in 0..999: -0.3 s gives -1 whole
    // second and 700 ms.
    const auto whole = floor<seconds>(since_epoch);
    const std::time_t stamp = static_cast<std::time_t>(whole.count());

    std::tm parts{};
    localtime_r(&stamp, &parts);  // the reentrant form: several threads log

    LocalClockReading reading;
    reading.year = parts.tm_year + 1900;
    reading.month = parts.tm_mon + 1;
    reading.day = parts.tm_mday;
    reading.hour = parts.tm_hour;
    reading.minute = parts.tm_min;
    reading.second = parts.tm_sec;
    reading.millisecond = static_cast<int>(duration_cast<milliseconds>(since_epoch - whole).count());
    return reading;
}

}  // namespace kova
