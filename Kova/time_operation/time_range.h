#pragma once
// A closed range between two local date-times. Either end may be unset; the
// unset range is what an intersection without common time yields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "time_operation/time_operation.h"

namespace kova {

class TimeRange {
public:
    // The unset range.
    TimeRange() = default;
    TimeRange(std::optional<DateTime> start_datetime, std::optional<DateTime> end_datetime);
    // Each end read from a text: a time of day "H:M:S" on today's date (the
    // clock is read once for both ends), or a date and time as
    // "%Y-%m-%dT%H:%M:%S" or with a blank for the "T". Throws
    // std::invalid_argument on any other text.
    TimeRange(std::string_view start_datetime, std::string_view end_datetime);

    const std::optional<DateTime>& start_datetime() const { return start_; }
    const std::optional<DateTime>& end_datetime() const { return end_; }

    bool is_set() const { return start_.has_value() && end_.has_value(); }

    // Throws type_error (empty text) for an unset range and
    // std::invalid_argument for a range whose start lies after its end.
    void validate_time_inversion() const;

    bool contains(DateTime x) const;
    bool contains(std::string_view x) const;
    bool contains(const TimeRange& x) const;

    // The common part, or the unset range; touching ranges give a range of
    // length 0.
    TimeRange intersection(const TimeRange& x) const;
    bool is_intersection(const TimeRange& x) const;

    // Length in whole seconds, toward zero; negative for an inverted range.
    std::int64_t get_timedelta_second() const;

    // Both ends as "%Y-%m-%dT%H:%M:%S" around " - "; an unset end is "NaT".
    std::string text() const;
    // The same text, appended to `out`.
    void write_text(std::string& out) const;

    bool operator==(const TimeRange&) const = default;

private:
    std::optional<DateTime> start_;
    std::optional<DateTime> end_;
};

// The range of the interval text's two times (seconds form) on `date`.
TimeRange append_date_to_interval(std::string_view interval, DateTime date);

}  // namespace kova
