// Weekly intersection of idle periods: the base week is stored as it comes,
// every later date keeps only what overlaps its weekday's stored intervals.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "analyzer/kova_algorithm.h"

namespace kova {

namespace {

using std::chrono::days;

std::string in_parentheses(const std::string& text) { return "(" + text + ")"; }

// The whole day of `date`, 00:00:00 to 23:59:59 (the last second before
// midnight belongs to no piece).
TimeRange day_range(Date date) {
    const DateTime midnight{date};
    return TimeRange(midnight, midnight + std::chrono::seconds{86'399});
}

// One settlement: the waiting pieces of progressing_date against the stored
// list of its weekday. Kept apart from the call so that the per-call state it
// touches is explicit.
struct Settlement {
    Kova_Algorithm& engine;
    Date last_start_date;
    bool is_last_idx;
    std::int64_t& elapsed_days;

    void run() {
        if (!engine.progressing_date) {
            throw type_error("no date of waiting intervals to settle");
        }
        const std::string day = get_day_from_date(*engine.progressing_date);

        if (!engine.is_base_idle_intervals_finished) {
            engine.is_base_idle_intervals_finished = true;
            engine.updated_intervals.clear();
            print("base intervals is finished");
        } else {
            const std::string shown_day = get_day_from_date(last_start_date + days{elapsed_days});
            print("start to calculate intersection between", shown_day, "base intervals",
                  engine.idle_intervals_by_day.at(shown_day), "and progoressing intervals",
                  engine.progressing_intervals);
        }

        // The stored list is only replaced after the comparisons, so a copy
        // here reads the same values.
        const IntervalList stored = engine.idle_intervals_by_day.at(day);
        bool is_calculated = false;
        std::vector<bool> is_intersection_intervals(stored.size(), false);

        for (const std::string& progressing : engine.progressing_intervals) {
            for (std::size_t j = 0; j < stored.size(); ++j) {
                const std::string& recorded = stored[j];
                const TimeRange progressing_range = append_date_to_interval(progressing, last_start_date);
                const TimeRange recorded_range = append_date_to_interval(recorded, last_start_date);
                print("calculate progressing interval", progressing_range, "with record interval",
                      recorded_range);

                // The marks form a ring: index 0 follows the last index.
                const std::size_t before = (j == 0) ? stored.size() - 1 : j - 1;
                if (progressing_range.is_intersection(recorded_range)) {
                    is_intersection_intervals[j] = true;
                    const std::string common =
                        trim_date_from_interval(progressing_range.intersection(recorded_range));
                    engine.updated_intervals.push_back(common);
                    print("add", common, "to updated intervals", engine.updated_intervals);
                } else if (is_last_idx && is_intersection_intervals[before] &&
                           !is_intersection_intervals[j]) {
                    // On the report's last day the stored intervals after a
                    // matched one may still come; keep them.
                    is_intersection_intervals[j] = true;
                    engine.compensatory_intervals.push_back(recorded);
                    print("add", recorded, "to compensatory for last day");
                } else {
                    print("there is no intersection");
                    is_calculated = true;
                }
            }
        }

        IntervalList& list = engine.idle_intervals_by_day.at(day);
        if (!engine.updated_intervals.empty() || is_calculated) {
            print("update", day, list, "to", engine.updated_intervals);
            list = engine.updated_intervals;
            engine.updated_intervals.clear();
            ++elapsed_days;
        }

        for (const std::string& compensatory : engine.compensatory_intervals) {
            print("add compensatory", compensatory, "back to", day, list);
            list.push_back(compensatory);
        }
        engine.compensatory_intervals.clear();

        print("new interval in progress");
        engine.progressing_intervals.clear();
    }
};

}  // namespace

std::optional<Date> Kova_Algorithm::calculate_intersection_time(DateTime start_time, DateTime end_time,
                                                                std::optional<Date> last_start_date,
                                                                bool is_last_idx) {
    if (!last_start_date) {
        throw type_error("no date of the previous idle period");
    }
    const Date start_date = date_of(start_time);
    const Date end_date = date_of(end_time);
    const std::int64_t day_diff_since_last_date = (start_date - *last_start_date).count();
    const std::int64_t day_diff_of_interval = (end_date - start_date).count();
    const TimeRange current_interval(start_time, end_time);

    print("current interval:", start_time, in_parentheses(get_day_from_date(start_time)), "-", end_time,
          in_parentheses(get_day_from_date(end_time)));

    std::optional<Date> current_start_date;
    std::int64_t elapsed_days = 0;

    for (std::int64_t i = 0; i <= day_diff_of_interval; ++i) {
        current_start_date = start_date + days{i};
        const std::string day = get_day_from_date(*current_start_date);
        const TimeRange one_day_interval = day_range(*current_start_date).intersection(current_interval);
        const std::string one_day_interval_without_date = trim_date_from_interval(one_day_interval);
        print("current interval at", day + ":", one_day_interval_without_date);

        if (!start_datetime_of_first_idle) {
            throw type_error("the start of the first idle period is not set");
        }
        const DateTime base_limit = *start_datetime_of_first_idle + days{7};
        const DateTime piece_end = *one_day_interval.end_datetime();

        if (piece_end < base_limit) {
            if (date_of(piece_end) == date_of(base_limit)) {
                // The eighth day before the base week's start time completes
                // the base week's first weekday at the first settlement.
                print("add", one_day_interval_without_date, "to compensatory intervals for base intervals");
                progressing_date = current_start_date;
                compensatory_intervals.push_back(one_day_interval_without_date);
            } else {
                IntervalList& list = idle_intervals_by_day.at(day);
                print("add", one_day_interval_without_date, "to", day, "interevals", list);
                list.push_back(one_day_interval_without_date);
                progressing_date = current_start_date;
            }
        } else {
            if (*current_start_date != *last_start_date || is_last_idx) {
                Settlement{*this, *last_start_date, is_last_idx, elapsed_days}.run();
            }
            progressing_date = current_start_date;
            print("pass current interval", one_day_interval_without_date, "to progressing intervals",
                  progressing_intervals);
            progressing_intervals.push_back(one_day_interval_without_date);
        }

        print(day, "progressing intervals:", progressing_intervals);
        print("current intersection:", idle_intervals_by_day, "\n");
    }

    // Dates between the previous period and this one had no idle time of
    // their own. Dates before the first idle period are not part of any week
    // yet, so they clear nothing.
    const Date first_idle_date = start_datetime_of_first_idle ? date_of(*start_datetime_of_first_idle) : start_date;
    const std::int64_t first_k = std::max<std::int64_t>(1, (first_idle_date - *last_start_date).count());
    for (std::int64_t k = first_k; k <= day_diff_since_last_date; ++k) {
        const Date day_after_last_interval = *last_start_date + days{k};
        if (day_after_last_interval < start_date && day_after_last_interval >= first_idle_date) {
            const std::string day = get_day_from_date(day_after_last_interval);
            print("delete jump day interval:", day_after_last_interval, day);
            idle_intervals_by_day.at(day).clear();
            print("jump left:", idle_intervals_by_day);
        }
    }

    return current_start_date;
}

}  // namespace kova
