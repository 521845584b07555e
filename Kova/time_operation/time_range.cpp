/*
 * Builds closed time ranges from date-times or texts, tests what lies inside them, intersects
 * them, and measures and writes them. The text constructor and the text form of contains share
 * read_end, so both accept the same spellings. The constructors do not compare the ends, so an
 * unset or inverted range can exist; containment and intersection call validate_time_inversion
 * first and throw for such a range. Measuring accepts an inverted range, and writing accepts an
 * unset one too.
 */
#include "time_operation/time_range.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kova {

namespace {

using namespace std::chrono;

// Reads a range end. A time of day alone lands on `today`, which is read from
// the clock at most once per construction.
DateTime read_end(std::string_view text, std::optional<Date>& today) {
    if (auto time_of_day = try_read_datetime(text, TIME_FORMAT)) {
        if (!today) today = today_local();
        // The time pattern leaves the date at 1900-01-01, so subtracting that day's midnight keeps
        // just the time of day: "07:05:00" becomes 7 h 5 min after today's midnight.
        return DateTime{*today} + (*time_of_day - DateTime{date_of(*time_of_day)});
    }
    if (auto date_time = try_read_datetime(text, YEAR_MONTH_DATE_TIME_FORMAT)) return *date_time;
    if (auto date_time = try_read_datetime(text, "%Y-%m-%d %H:%M:%S")) return *date_time;
    throw std::invalid_argument("cannot read a date-time from '" + std::string(text) + "'");
}

std::string inversion_text(DateTime date_time) {
    std::string text;
    append_datetime_text(text, date_time, ' ');
    return text;
}

}  // namespace

TimeRange::TimeRange(std::optional<DateTime> start_datetime, std::optional<DateTime> end_datetime)
    : start_(start_datetime), end_(end_datetime) {}

TimeRange::TimeRange(std::string_view start_datetime, std::string_view end_datetime) {
    // Shared by both reads, so a midnight passing between them cannot put the two ends on
    // different dates.
    std::optional<Date> today;
    start_ = read_end(start_datetime, today);
    end_ = read_end(end_datetime, today);
}

void TimeRange::validate_time_inversion() const {
    if (!is_set()) throw type_error("");
    if (*start_ > *end_) {
        throw std::invalid_argument("time inversion found: " + inversion_text(*start_) + " > " +
                                    inversion_text(*end_));
    }
}

bool TimeRange::contains(DateTime x) const {
    validate_time_inversion();
    return *start_ <= x && x <= *end_;
}

bool TimeRange::contains(std::string_view x) const {
    // Checked before the text is read, so a bad range reports its own error even when the text is
    // unreadable too.
    validate_time_inversion();
    std::optional<Date> today;
    return contains(read_end(x, today));
}

bool TimeRange::contains(const TimeRange& x) const {
    validate_time_inversion();
    if (!x.start_) throw type_error("range start is not set");
    // The start decides first: an x that begins too early gives false even if its end is unset,
    // and the throw below is reached only when the start fits.
    if (!(*x.start_ >= *start_)) return false;
    if (!x.end_) throw type_error("range end is not set");
    return *x.end_ <= *end_;
}

TimeRange TimeRange::intersection(const TimeRange& x) const {
    validate_time_inversion();
    x.validate_time_inversion();
    // Two closed ranges share a point exactly when one start lies inside the other range. For
    // 08:00-10:00 and 09:00-12:00 the start 09:00 is inside, and the later start with the earlier
    // end gives 09:00-10:00.
    const bool x_start_inside = contains(*x.start_);
    const bool start_inside_x = x.contains(*start_);
    if (x_start_inside || start_inside_x) {
        return TimeRange(std::max(*start_, *x.start_), std::min(*end_, *x.end_));
    }
    return TimeRange();
}

bool TimeRange::is_intersection(const TimeRange& x) const { return intersection(x).is_set(); }

std::int64_t TimeRange::get_timedelta_second() const {
    if (!start_ || !end_) throw type_error("range end is not set");
    // Split the span into whole days, seconds and microseconds, each part but
    // the days non-negative, and add them as a double, as the span's length
    // in seconds has always been measured.
    const std::int64_t span = (*end_ - *start_).count();
    constexpr std::int64_t micros_per_day = 86'400'000'000;
    std::int64_t whole_days = span / micros_per_day;
    std::int64_t rest = span % micros_per_day;
    // Division truncates toward zero, so a negative span leaves a negative rest and one day is
    // borrowed. For -1.5 s, days become -1 and rest 86,398,500,000; the total is -86400 + 86398 +
    // 0.5 = -1.5, cut to -1.
    if (rest < 0) {
        rest += micros_per_day;
        --whole_days;
    }
    const double total = static_cast<double>(whole_days * 86'400 + rest / 1'000'000) +
                         static_cast<double>(rest % 1'000'000) / 1e6;
    return static_cast<std::int64_t>(std::trunc(total));
}

std::string TimeRange::text() const {
    std::string out;
    write_text(out);
    return out;
}

void TimeRange::write_text(std::string& out) const {
    // "%Y-%m-%dT%H:%M:%S%z": the zone writes nothing for a local date-time.
    const auto write_end = [&out](const std::optional<DateTime>& end) {
        if (end) {
            append_datetime_text(out, *end, 'T');
        } else {
            out += "NaT";
        }
    };
    write_end(start_);
    out += " - ";
    write_end(end_);
}

// Both times land on the same date, so "22:00:00 - 05:30:00" gives an inverted range, which throws
// once it is validated. The minutes form does not fit the pattern and throws here.
TimeRange append_date_to_interval(std::string_view interval, DateTime date) {
    const auto [start, end] = get_start_time_and_end_time(interval);
    std::string date_text;
    append_date_text(date_text, date_of(date));
    return TimeRange(append_date_to_time(date_text, start, YEAR_MONTH_DATE_TIME_FORMAT),
                     append_date_to_time(date_text, end, YEAR_MONTH_DATE_TIME_FORMAT));
}

}  // namespace kova
