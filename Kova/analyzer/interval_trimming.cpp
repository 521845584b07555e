// Cutting a weekday of the weekly table down to its two longest intervals.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analyzer/kova_algorithm.h"

namespace kova {

void Kova_Algorithm::trim_to_two_intervals(std::string_view day) {
    IntervalList& intervals = idle_intervals_by_day.at(day);

    // Every text is read before anything is removed, so a bad text leaves the
    // list as it was.
    std::vector<std::int64_t> durations;
    durations.reserve(intervals.size());
    for (const std::string& interval : intervals) {
        const auto [start, end] = kova::get_start_time_and_end_time(interval);
        const TimeRange temp_duration(start, end);
        const std::int64_t current_duration = temp_duration.get_timedelta_second();
        durations.push_back(current_duration);
    }
    if (intervals.size() <= 2) return;

    // The two highest-ranked positions: longer first, on equal length the
    // earlier one. A strict comparison while walking in list order keeps the
    // earlier of two equal lengths.
    std::size_t first = 0;
    std::size_t second = 1;
    if (durations[second] > durations[first]) std::swap(first, second);
    for (std::size_t i = 2; i < durations.size(); ++i) {
        if (durations[i] > durations[first]) {
            second = first;
            first = i;
        } else if (durations[i] > durations[second]) {
            second = i;
        }
    }

    const std::size_t keep_front = std::min(first, second);
    const std::size_t keep_back = std::max(first, second);
    IntervalList kept{intervals[keep_front], intervals[keep_back]};
    // Same list object, fewer entries: holders of the list see the change.
    intervals.assign(kept.begin(), kept.end());
}

}  // namespace kova
