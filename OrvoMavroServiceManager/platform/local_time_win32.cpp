// The moment as a UTC file time, turned into the local time of the system's
// time zone as it is set now, with the daylight-saving rule of that date
// (SystemTimeToTzSpecificLocalTime).
#include "platform/local_time.h"

#include <windows.h>

namespace ORVO_MAVRO_SVC_MGR::platform {

LocalTime ToLocalTime(std::time_t when)
{
    // File times count 100-nanosecond ticks from 1601-01-01.
    constexpr long long TicksPerSecond = 10000000;
    constexpr long long SecondsFrom1601To1970 = 11644473600;
    LocalTime result;
    const long long seconds = static_cast<long long>(when);
    if (seconds < -SecondsFrom1601To1970 ||
        seconds > 0x7FFFFFFFFFFFFFFFLL / TicksPerSecond - SecondsFrom1601To1970) {
        return result;
    }
    ULARGE_INTEGER ticks;
    ticks.QuadPart = static_cast<unsigned long long>((seconds + SecondsFrom1601To1970) * TicksPerSecond);
    FILETIME utcFile;
    utcFile.dwLowDateTime = ticks.LowPart;
    utcFile.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME utc;
    SYSTEMTIME local;
    if (!FileTimeToSystemTime(&utcFile, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        return result;
    }
    result.year = local.wYear;
    result.month = local.wMonth - 1;
    result.day = local.wDay;
    result.weekday = local.wDayOfWeek;
    result.hour = local.wHour;
    result.minute = local.wMinute;
    result.second = local.wSecond;
    return result;
}

}  // namespace ORVO_MAVRO_SVC_MGR::platform
