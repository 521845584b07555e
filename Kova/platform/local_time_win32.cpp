// GetLocalTime: the wall clock in the machine's time zone, in milliseconds.

#include "platform/local_time.h"

#include <windows.h>

namespace kova::platform {

std::chrono::local_time<std::chrono::microseconds> local_now() {
    using namespace std::chrono;
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    const local_days date{year{now.wYear} / month{now.wMonth} / day{now.wDay}};
    return local_time<microseconds>{date} + hours{now.wHour} + minutes{now.wMinute} + seconds{now.wSecond} +
           milliseconds{now.wMilliseconds};
}

}  // namespace kova::platform
