// Charging minutes and the charging windows: every idle interval of the weekly
// table ends the charging minutes before its idle time ends.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyzer/kova_algorithm.h"

namespace kova {

namespace {

constexpr std::int64_t BUFFER_OF_CHARGING_MINUTES = 10;
constexpr std::int64_t UPPER_LIMIT_OF_CHARGING_MINUTES = 120;
constexpr std::int64_t MINUTES_WITHOUT_RATE = 60;

// Every time of day is compared and moved on this date; a time moved back
// past midnight lands on the day before.
constexpr std::string_view FAKE_DATE = "2000-01-01";

bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

std::int64_t Kova_Algorithm::calculate_charging_time(double charging_rate, std::int64_t full_capacity) const {
    if (std::isnan(charging_rate)) {
        throw std::invalid_argument("charging rate is not a number");
    }
    double charging_minutes = static_cast<double>(MINUTES_WITHOUT_RATE);
    if (charging_rate != 0.0) {
        const double capacity_at_percentage_twenty = static_cast<double>(full_capacity) * 0.2;
        charging_minutes = capacity_at_percentage_twenty / charging_rate +
                           static_cast<double>(BUFFER_OF_CHARGING_MINUTES);
        if (charging_minutes > static_cast<double>(UPPER_LIMIT_OF_CHARGING_MINUTES)) {
            charging_minutes = static_cast<double>(UPPER_LIMIT_OF_CHARGING_MINUTES);
        }
        // A negative capacity or rate (a malformed report) would move the
        // ends later than the idle time; the buffer alone is the least.
        if (charging_minutes < static_cast<double>(BUFFER_OF_CHARGING_MINUTES)) {
            charging_minutes = static_cast<double>(BUFFER_OF_CHARGING_MINUTES);
        }
    }
    return static_cast<std::int64_t>(std::trunc(charging_minutes));
}

void Kova_Algorithm::set_charging_minutes(std::int64_t charging_minutes) {
    if (total_charging_minutes == 0 || total_charging_minutes == 60) {
        total_charging_minutes = charging_minutes;
    }
    if (total_charging_minutes > UPPER_LIMIT_OF_CHARGING_MINUTES) {
        total_charging_minutes = MINUTES_WITHOUT_RATE;
    }
}

void Kova_Algorithm::transform_idle_time_to_charging_time(std::int64_t charging_minutes) {
    using std::chrono::days;
    using std::chrono::minutes;

    const DateTime midnight = append_date_to_time(FAKE_DATE, "00:00:00", YEAR_MONTH_DATE_TIME_FORMAT);
    const std::string yesterday_of_fake_date =
        transform_datetime_to_str(date_of(midnight) - days{1}, YEAR_MONTH_DATE_FORMAT);
    const minutes charging_span{charging_minutes};

    // An entry of a weekday that is walked later (Saturday, from Sunday's
    // turn) already took its charging time; its own turn leaves it alone.
    std::array<std::optional<std::size_t>, IntervalTable::size()> moved_ahead{};

    print("transform end time to charging time");
    for (std::size_t pos = 0; pos < IntervalTable::size(); ++pos) {
        const std::string day(IntervalTable::key(pos));
        const std::size_t next_pos = (pos + 1) % IntervalTable::size();
        const std::size_t previous_pos = (pos + IntervalTable::size() - 1) % IntervalTable::size();
        const std::string tomorrow(IntervalTable::key(next_pos));
        const std::string yesterday(IntervalTable::key(previous_pos));

        const IntervalList& tomorrow_list = idle_intervals_by_day.at(next_pos);
        const bool is_continued = std::any_of(tomorrow_list.begin(), tomorrow_list.end(),
                                              [](const std::string& text) { return holds(text, "00:00:00"); });

        print("yesterday:", yesterday, "today:", day, "tomorrow:", tomorrow);

        IntervalList& yesterday_list = idle_intervals_by_day.at(previous_pos);
        std::string start_of_yesterday_interval;
        std::size_t idx_of_yesterday_interval = 0;
        for (std::size_t k = 0; k < yesterday_list.size(); ++k) {
            if (holds(yesterday_list[k], "23:59:59")) {
                start_of_yesterday_interval = get_start_time_and_end_time(yesterday_list[k]).first;
                idx_of_yesterday_interval = k;
                break;
            }
        }

        const IntervalList& today_list = idle_intervals_by_day.at(pos);
        IntervalList working = today_list;
        std::vector<std::string> remove_intervals;
        // Set when an interval of today rewrote the yesterday entry; true
        // when that entry now ends before it starts. The last rewrite decides.
        std::optional<bool> yesterday_rewrite_inverted;

        for (std::size_t j = 0; j < today_list.size(); ++j) {
            const std::string& interval = today_list[j];
            const auto [start_text, end_text] = get_start_time_and_end_time(interval);
            print(day, j, "start:", start_text, "end:", end_text);
            if (moved_ahead[pos] == j) continue;

            const DateTime start_with_date = append_date_to_time(FAKE_DATE, start_text, YEAR_MONTH_DATE_TIME_FORMAT);
            const DateTime end_with_date = append_date_to_time(FAKE_DATE, end_text, YEAR_MONTH_DATE_TIME_FORMAT);

            if (end_text == "23:59:59" && is_continued) {
                print("do not modify end time since it is continuous midnight");
                continue;
            }

            const DateTime charging_of_interval_with_date = end_with_date - charging_span;
            if (charging_of_interval_with_date < midnight && !start_of_yesterday_interval.empty()) {
                // The charge has to start before midnight: the piece of the
                // day before is cut back instead.
                print("delete current interval since charging time is yesterday", interval);
                remove_intervals.push_back(interval);
                if (!yesterday_list.empty()) {
                    const DateTime new_end = end_with_date - charging_span;
                    print(yesterday, "change from", end_with_date, "to", new_end);
                    const DateTime yesterday_start = append_date_to_time(
                        yesterday_of_fake_date, start_of_yesterday_interval, YEAR_MONTH_DATE_TIME_FORMAT);
                    yesterday_list.at(idx_of_yesterday_interval) =
                        trim_date_from_interval(TimeRange(yesterday_start, new_end));
                    yesterday_rewrite_inverted = new_end < yesterday_start;
                }
            } else if (charging_of_interval_with_date < start_with_date) {
                print("delete current interval since charging time is ealier than start time", interval);
                remove_intervals.push_back(interval);
            } else {
                print(day, "change from", end_with_date, "to", charging_of_interval_with_date);
                working[j] = trim_date_from_interval(TimeRange(start_with_date, charging_of_interval_with_date));
            }
        }

        if (yesterday_rewrite_inverted) {
            if (*yesterday_rewrite_inverted) {
                // An entry that ends before it starts has no idle time left.
                const auto entry = yesterday_list.begin() + static_cast<std::ptrdiff_t>(idx_of_yesterday_interval);
                print("delete yesterday interval since charging time is ealier than start time", *entry);
                yesterday_list.erase(entry);
            } else if (previous_pos > pos) {
                moved_ahead[previous_pos] = idx_of_yesterday_interval;
            }
        }

        IntervalList& new_list = idle_intervals_by_day.at(pos);
        new_list = working;
        for (const std::string& removed : remove_intervals) {
            const auto found = std::find(new_list.begin(), new_list.end(), removed);
            if (found != new_list.end()) new_list.erase(found);
        }
        print(day, new_list, "\n");
    }
}

}  // namespace kova
