// Local time on Windows: the system's time zone, as the system itself and
// the C run time see it.
#include <gtest/gtest.h>

#include <windows.h>

#include <ctime>
#include <vector>

#include "platform/local_time.h"

namespace ORVO_MAVRO_SVC_MGR::platform {
namespace {

TEST(LocalTimeWindows, NowIsTheSystemsLocalTime)
{
    // Taken again when the second turned over in between.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SYSTEMTIME before;
        GetLocalTime(&before);
        const LocalTime now = ToLocalTime(std::time(nullptr));
        SYSTEMTIME after;
        GetLocalTime(&after);
        if (before.wSecond != after.wSecond) {
            continue;
        }
        EXPECT_EQ(now.year, after.wYear);
        EXPECT_EQ(now.month, after.wMonth - 1);
        EXPECT_EQ(now.day, after.wDay);
        EXPECT_EQ(now.weekday, after.wDayOfWeek);
        EXPECT_EQ(now.hour, after.wHour);
        EXPECT_EQ(now.minute, after.wMinute);
        EXPECT_EQ(now.second, after.wSecond);
        return;
    }
    FAIL() << "the clock never held still for a second";
}

TEST(LocalTimeWindows, MomentsAgreeWithTheRunTimesLocalTime)
{
    // The run time follows a TZ setting of its own (which a Unix-style
    // value inherited under Wine would mislead); without one it takes the
    // system's zone.
    _putenv("TZ=");
    _tzset();
    const std::vector<std::time_t> moments = {0, 951782400, 1662347045, 1663714998, 1700000000};
    for (std::time_t when : moments) {
        const __time64_t moment = when;
        struct tm parts{};
        ASSERT_EQ(_localtime64_s(&parts, &moment), 0) << when;
        const LocalTime local = ToLocalTime(when);
        EXPECT_EQ(local.year, parts.tm_year + 1900) << when;
        EXPECT_EQ(local.month, parts.tm_mon) << when;
        EXPECT_EQ(local.day, parts.tm_mday) << when;
        EXPECT_EQ(local.weekday, parts.tm_wday) << when;
        EXPECT_EQ(local.hour, parts.tm_hour) << when;
        EXPECT_EQ(local.minute, parts.tm_min) << when;
        EXPECT_EQ(local.second, parts.tm_sec) << when;
    }
}

TEST(LocalTimeWindows, MomentsTheSystemCannotTakeGiveTheDefaults)
{
    const LocalTime defaults;
    for (std::time_t when : {static_cast<std::time_t>(-11644473601LL), static_cast<std::time_t>(0x7FFFFFFFFFFFFFFFLL)}) {
        const LocalTime local = ToLocalTime(when);
        EXPECT_EQ(local.year, defaults.year) << when;
        EXPECT_EQ(local.month, defaults.month) << when;
        EXPECT_EQ(local.day, defaults.day) << when;
        EXPECT_EQ(local.hour, defaults.hour) << when;
    }
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR::platform
