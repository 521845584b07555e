// localtime_r under the TZ setting, which is read anew on every call.
#include "platform/local_time.h"

#include <time.h>

namespace ORVO_MAVRO_SVC_MGR::platform {

LocalTime ToLocalTime(std::time_t when)
{
    // localtime_r alone does not pick up a changed TZ.
    tzset();
    struct tm parts{};
    LocalTime result;
    if (localtime_r(&when, &parts) == nullptr) {
        return result;
    }
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon;
    result.day = parts.tm_mday;
    result.weekday = parts.tm_wday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    return result;
}

}  // namespace ORVO_MAVRO_SVC_MGR::platform
