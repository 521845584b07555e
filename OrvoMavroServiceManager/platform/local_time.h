// Broken-down local time.
#pragma once

#include <ctime>

namespace ORVO_MAVRO_SVC_MGR::platform {

struct LocalTime {
    int year = 1970;   // e.g. 2022
    int month = 0;     // 0 = January
    int day = 1;       // 1 to 31
    int weekday = 0;   // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The local time of a moment under the system's time zone, as it is set at
// the moment of the call. A moment the system cannot convert gives the
// defaults above.
LocalTime ToLocalTime(std::time_t when);

}  // namespace ORVO_MAVRO_SVC_MGR::platform
