#pragma once
// Time patterns and the conversions between texts, dates, date-times, report
// tick counts and interval texts.
//
// Interval text: a start time, " - " and an end time, in one of three forms:
// seconds form "01:00:00 - 05:30:00" (while the analysis runs), minutes form
// "01:00 - 05:30" (the finished weekly table) and unpadded form "7:5 - 23:0".
// "NA" is no interval text.
//
// Failures: a text that does not fit throws std::invalid_argument, an unset
// date-time where one is needed throws kova::type_error, and an interval text
// without " - " throws std::out_of_range.

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "time_operation/clock.h"
#include "time_operation/time_types.h"

namespace kova {

class TimeRange;

// Patterns understand %Y (four digits), %m, %d, %H, %M, %S (two digits when
// written; one or two when read) and copy every other character.
inline constexpr std::string_view YEAR_MONTH_DATE_TIME_FORMAT = "%Y-%m-%dT%H:%M:%S";
inline constexpr std::string_view YEAR_MONTH_DATE_TIME_FILE_FORMAT = "%d%m%Y-%H:%M:%S";
inline constexpr std::string_view YEAR_MONTH_DATE_TIME_WITHOUT_SECOND_FORMAT = "%Y-%m-%dT%H:%M";
inline constexpr std::string_view YEAR_MONTH_DATE_FORMAT = "%Y-%m-%d";
inline constexpr std::string_view TIME_FORMAT = "%H:%M:%S";
inline constexpr std::string_view HOUR_MINUTE_FORMAT = "%H:%M";
inline constexpr std::string_view DEFAULT_STARTTIME_STAMP = "00:00:00";
inline constexpr std::string_view DEFAULT_ENDTIME_STAMP = "23:59:59";

// English weekday names indexed by weekday number (Monday = 0 ... Sunday = 6).
inline constexpr std::array<std::string_view, 7> WEEKDAY_NAMES = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Ticks of 100 ns in one second.
inline constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;

// Weekday number of a date: Monday = 0 ... Sunday = 6.
int weekday_number(Date date);

// The Sunday on or before the date: back (weekday number + 1) mod 7 days.
Date sunday_of_week(Date date);

// Days from `earlier` to `later` as a real number, from whole seconds
// (negative when `later` is the earlier one).
double day_difference(DateTime later, DateTime earlier);

// A decimal integer with an optional sign and optional blanks around it, as
// the report writes its numbers; nothing for any other text and for one that
// does not fit in 64 bits.
std::optional<std::int64_t> read_decimal_integer(std::string_view text);
// The same for a text that ends at its first NUL.
std::optional<std::int64_t> read_decimal_integer(const char* text);

// Whole seconds of a report duration in 100-ns ticks, truncated toward zero.
// Text: a decimal integer with optional sign and optional blanks around.
// A count that does not fit in 64 bits is an invalid value.
std::int64_t get_duration(std::string_view duration);
// Like get_duration of a text, but gives nothing where that one throws.
std::optional<std::int64_t> try_get_duration(std::string_view duration);
std::int64_t get_duration(std::int64_t duration);
// A real count loses its fraction first.
std::int64_t get_duration(double duration);
template <std::integral Int>
    requires(!std::same_as<Int, bool> && !std::same_as<Int, std::int64_t>)
std::int64_t get_duration(Int duration) {
    if (!std::in_range<std::int64_t>(duration)) {
        throw std::invalid_argument("tick count out of 64-bit range");
    }
    return get_duration(static_cast<std::int64_t>(duration));
}

// `start_time` moved by `duration` seconds (back when negative).
DateTime get_end_time(DateTime start_time, std::int64_t duration);

// Reads the whole text with the pattern; missing fields are 1900-01-01 00:00:00.
DateTime tranform_str_to_datetime(std::string_view str_date_time, std::string_view format);

// Like tranform_str_to_datetime, but gives nothing when the text does not fit.
// An unknown directive in the pattern still throws std::invalid_argument.
std::optional<DateTime> try_read_datetime(std::string_view str_date_time, std::string_view format);

// Writes a date or date-time with the pattern (a date writes 00 for the time).
std::string transform_datetime_to_str(DateTime date_time, std::string_view format);

// The fixed-width texts of the patterns above, appended to `out`: the date
// as "%Y-%m-%d", the time of day as "%H:%M:%S", and both joined by
// `separator` ('T' for YEAR_MONTH_DATE_TIME_FORMAT). Sub-second parts are not
// written. They equal what transform_datetime_to_str writes, for any year.
void append_date_text(std::string& out, Date date);
void append_time_text(std::string& out, DateTime date_time);
void append_datetime_text(std::string& out, DateTime date_time, char separator);

// English weekday name of the date.
std::string get_day_from_date(DateTime date);

// Reads `date` + "T" + `time` with the pattern.
DateTime append_date_to_time(std::string_view date, std::string_view time, std::string_view format);

// The texts before the first " - " and between the first and the second.
std::pair<std::string, std::string> get_start_time_and_end_time(std::string_view interval);

// The range's two times of day in the seconds form; the dates are dropped.
std::string trim_date_from_interval(const TimeRange& interval_with_date);

// Seconds form to minutes form: each half is cut at its last ":".
std::string trim_seconds_from_interval(std::string_view interval_with_second);

// "<weekday of start> - <weekday of end>".
std::string get_start_day_to_end_day(DateTime start_date, DateTime end_date);

}  // namespace kova

// The range type belongs to this module; one include brings both.
#include "time_operation/time_range.h"
