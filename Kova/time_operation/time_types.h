#pragma once
// Value types of the time primitives. All arithmetic on them is naive local
// arithmetic: no time zone is consulted, so a daylight-saving change can never
// shift a result.

#include <chrono>
#include <stdexcept>
#include <string>

namespace kova {

// A calendar date without time of day.
using Date = std::chrono::local_days;
// A local date and time of day without time zone. The analysis makes whole
// seconds only; ranges need sub-second spans, hence microseconds.
using DateTime = std::chrono::local_time<std::chrono::microseconds>;

// A value of the wrong kind: an unset date-time where one is needed.
class type_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The calendar date of a date-time (time of day dropped).
inline Date date_of(DateTime date_time) {
    return std::chrono::floor<std::chrono::days>(date_time);
}

// Builds a date-time from its fields; no range checks.
inline DateTime make_datetime(int year, unsigned month, unsigned day, int hour = 0,
                              int minute = 0, int second = 0, long microsecond = 0) {
    using namespace std::chrono;
    return DateTime{local_days{year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                              std::chrono::day{day}}}} +
           hours{hour} + minutes{minute} + seconds{second} + microseconds{microsecond};
}

inline Date make_date(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    return local_days{year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                     std::chrono::day{day}}};
}

}  // namespace kova
