/*
 * Shifts the system clock's UTC reading by the zone's offset at that moment, keeping the
 * microseconds.
 */
#include "platform/local_time.h"

#include <ctime>

namespace kova::platform {

std::chrono::local_time<std::chrono::microseconds> local_now() {
    using namespace std::chrono;
    const auto now = floor<microseconds>(system_clock::now());
    const std::time_t seconds_now = system_clock::to_time_t(time_point_cast<system_clock::duration>(now));
    std::tm parts{};
    long offset = 0;
    // Seconds east of UTC, 7200 at UTC+2; if the conversion fails, the result is UTC.
    if (localtime_r(&seconds_now, &parts) != nullptr) offset = parts.tm_gmtoff;
    return local_time<microseconds>{now.time_since_epoch()} + seconds{offset};
}

}  // namespace kova::platform
