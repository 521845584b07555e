// The general idle record per weekday and the day intervals built from it.
// Nothing in the analysis run uses these; they serve the schedule record.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>

#include "analyzer/kova_algorithm.h"

namespace kova {

namespace {

// The only record kind that generate_idle_intervals_in_a_day turns into intervals; a weekday
// without it is skipped there.
constexpr std::string_view RECORDED_KIND = "is_recorded";

// Unwraps the variant or throws std::invalid_argument, so a setter never stores a value of the
// wrong depth. The result refers into `value` and lives no longer than it; `level` serves only the
// error text.
template <class T>
const T& value_of_kind(const Kova_Algorithm::GeneralIdleValue& value, const char* level) {
    if (const T* found = std::get_if<T>(&value)) return *found;
    throw std::invalid_argument(std::string("wrong kind of value for ") + level);
}

// A section value that must hold a date-time.
DateTime recorded_time(const Kova_Algorithm::GeneralIdleLookup& found, std::string_view day,
                       std::string_view section) {
    // Two layers have to match: the lookup must hold a pointer to a section, and that section must
    // hold a DateTime. The std::monostate that a lookup gives for an absent record fails the first
    // test and ends in the same throw.
    GeneralIdleTime* const* time = std::get_if<GeneralIdleTime*>(&found);
    if (time != nullptr && *time != nullptr) {
        if (const DateTime* date_time = std::get_if<DateTime>(*time)) return *date_time;
    }
    throw std::invalid_argument("the " + std::string(section) + " of " + std::string(day) +
                                " is not a date-time");
}

struct HourMinute {
    int hour = 0;
    int minute = 0;
};

// Subtracting the calendar date leaves the time since midnight, which is floored to hours and then
// to minutes. Seconds are dropped, not rounded: 07:05:59 gives 7 and 5.
HourMinute hour_minute(DateTime date_time) {
    const auto time_of_day = date_time - date_of(date_time);
    const auto hours = std::chrono::floor<std::chrono::hours>(time_of_day);
    const auto minutes = std::chrono::floor<std::chrono::minutes>(time_of_day - hours);
    return {static_cast<int>(hours.count()), static_cast<int>(minutes.count())};
}

// "7:5 - 23:59": hours and minutes without leading zeros.
std::string unpadded_interval(HourMinute start, HourMinute end) {
    return std::to_string(start.hour) + ":" + std::to_string(start.minute) + " - " + std::to_string(end.hour) +
           ":" + std::to_string(end.minute);
}

// Compares whole texts, so the same times written with other padding count as a different
// interval.
bool holds_text(const IntervalList& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

// The arguments given choose how deep the write goes: none replaces the whole table, day and
// record replace one record's sections, and a section as well replaces a single value. The variant
// must hold the type of that depth, otherwise value_of_kind throws.
void Kova_Algorithm::set_general_idle_intervals(const GeneralIdleValue& date_time, std::optional<std::string_view> day,
                                                std::optional<std::string_view> record,
                                                std::optional<std::string_view> section) {
    if (record) {
        if (!day) throw std::out_of_range("no weekday given for the general idle record");
        GeneralIdleRecord& day_record = general_idle_intervals.at(*day);
        GeneralIdleSections* sections = day_record.find(*record);
        if (section) {
            // Setting never creates a record. When the record is absent the value is printed and
            // dropped, before its kind is even checked; update_general_idle_intervals is the
            // method that inserts a record under a new kind.
            if (sections == nullptr) {
                print("cannot set", date_time, "to", *day, *record, *section);
                return;
            }
            sections->insert_or_assign(*section, value_of_kind<GeneralIdleTime>(date_time, "a section"));
        } else {
            if (sections == nullptr) {
                print("cannot set", date_time, "to", *day, *record);
                return;
            }
            *sections = value_of_kind<GeneralIdleSections>(date_time, "a record");
        }
    } else if (!day) {
        general_idle_intervals = value_of_kind<GeneralIdleTable>(date_time, "the whole table");
    }
    // A day without a record changes nothing.
}

// Returns a pointer into the live table at the depth asked for, so writing through it changes the
// stored record, and it must not be kept across an erase of that record. An absent record, or a
// section asked for without a record, gives std::monostate, which callers have to test for.
Kova_Algorithm::GeneralIdleLookup Kova_Algorithm::get_general_idle_intervals(std::optional<std::string_view> day,
                                                                             std::optional<std::string_view> record,
                                                                             std::optional<std::string_view> section) {
    if (!day) return &general_idle_intervals;
    GeneralIdleRecord& day_record = general_idle_intervals.at(*day);
    if (!record) {
        if (section) return std::monostate{};
        return &day_record;
    }
    GeneralIdleSections* sections = day_record.find(*record);
    if (sections == nullptr) {
        if (section) {
            print("\tthere is no", *record, "general idle data in", *day, *section);
        } else {
            print("\tthere is no", *record, "general idle data in", *day);
        }
        return std::monostate{};
    }
    if (section) return &sections->at(*section);
    return sections;
}

// Renames a day's record from `original` to `target`. An existing target wins: the method returns
// early and leaves both records as they are, which also covers equal names.
void Kova_Algorithm::update_general_idle_intervals(std::string_view day, std::string_view original,
                                                   std::string_view target) {
    GeneralIdleRecord& day_record = general_idle_intervals.at(day);
    if (day_record.contains(target)) {
        print(day, "general idle is already", target);
        return;
    }
    std::string line = "\t";  // built in steps: g++ 12 warns falsely on a chained "+" here
    line.append(day).append(" change to recorded");
    print(line);
    // Held in a local of its own because the erase on the next line destroys the stored entry
    // before it is inserted under the new kind.
    GeneralIdleSections sections = day_record.at(original);
    day_record.erase(original);
    day_record.insert_or_assign(target, std::move(sections));
}

// With an index the entry there is replaced; without one the interval is appended, but only while
// the day has fewer than two. A third is reported and dropped, and without a day nothing happens.
void Kova_Algorithm::set_idle_interval_of_day(const std::string& idle_interval, std::optional<std::string_view> day,
                                              std::optional<std::size_t> idx) {
    if (!day) return;
    IntervalList& list = idle_interval_of_day.at(*day);
    if (idx) {
        list.at(*idx) = idle_interval;
    } else if (list.size() < 2) {
        list.push_back(idle_interval);
    } else {
        print("[Warning] cannot append", idle_interval, "since", *day, "already have two intervals");
    }
}

// Moves a recorded time forward by whole weeks, at least one, so weekday and time of day are kept.
DateTime Kova_Algorithm::transform_recored_date_to_current_week(DateTime record_time, DateTime current_time) const {
    using std::chrono::days;
    constexpr auto six_days = days{6};
    constexpr auto one_week = days{7};

    DateTime result = record_time + one_week;
    const auto behind = current_time - result;
    // A result 12 days behind gets (12 - 6) / 7 + 1 = 1 week and ends 5 days behind; one 13 days
    // behind gets 2 weeks and ends 1 day ahead. A result less than six days behind, or already
    // ahead, stays as it is.
    if (behind >= six_days) {
        // As many whole weeks as bring it within six days of current_time.
        result += one_week * ((behind - six_days) / one_week + 1);
    }
    return result;
}

// Turns each weekday's recorded start and charging time into text intervals in
// idle_interval_of_day. A charge that falls on another date is split in two: the start day runs to
// 23:59, and the rest, from 0:0, goes to the weekday of the charging date, where it is merged with
// what is already there.
void Kova_Algorithm::generate_idle_intervals_in_a_day() {
    print("generate idle intervals in a day from intersection intervals");
    // One index addresses the same weekday in both tables, so their weekday order has to agree.
    for (std::size_t idx = 0; idx < GeneralIdleTable::size(); ++idx) {
        const std::string day(GeneralIdleTable::key(idx));
        if (!general_idle_intervals.at(idx).contains(RECORDED_KIND)) continue;

        const DateTime start = recorded_time(get_general_idle_intervals(day, RECORDED_KIND, START_TIME), day, START_TIME);
        const DateTime charging =
            recorded_time(get_general_idle_intervals(day, RECORDED_KIND, CHARGING_TIME), day, CHARGING_TIME);
        // Counts calendar dates, not 24-hour spans: 23:00 to 01:00 the next day gives 1.
        const std::int64_t day_diff = (date_of(charging) - date_of(start)).count();

        const HourMinute start_hm = hour_minute(start);
        const HourMinute charging_hm = hour_minute(charging);
        const bool spills = day_diff != 0;
        const std::string current_interval = unpadded_interval(start_hm, spills ? HourMinute{23, 59} : charging_hm);

        print("\t" + day, current_interval);
        // Keeps a repeated call from using up the day's second place with the same text.
        if (!holds_text(idle_interval_of_day.at(idx), current_interval)) {
            set_idle_interval_of_day(current_interval, day);
        }
        if (!spills) continue;

        // Wraps around the week: in a table of seven, position 6 with a difference of 1 gives 0.
        // Adding `week` before the last remainder keeps the index from going negative when the
        // difference is.
        const std::int64_t week = static_cast<std::int64_t>(GeneralIdleTable::size());
        const std::int64_t compensatory_pos = ((static_cast<std::int64_t>(idx) + day_diff) % week + week) % week;
        const std::string compensatory_day(GeneralIdleTable::key(static_cast<std::size_t>(compensatory_pos)));
        const std::string tomorrow_interval = unpadded_interval(HourMinute{0, 0}, charging_hm);

        // An empty list would give the loop below no rounds, so its first entry is appended here.
        if (idle_interval_of_day.at(compensatory_day).empty()) {
            set_idle_interval_of_day(tomorrow_interval, compensatory_day);
            print("\tcompensatory append:", compensatory_day, tomorrow_interval);
            continue;
        }

        // Both intervals are put on the same date, so that only their times of day decide whether
        // they overlap.
        const std::string charging_date = transform_datetime_to_str(charging, YEAR_MONTH_DATE_FORMAT);
        const auto on_charging_date = [&](const std::string& interval) {
            const auto [from, to] = get_start_time_and_end_time(interval);
            return TimeRange(append_date_to_time(charging_date, from, YEAR_MONTH_DATE_TIME_WITHOUT_SECOND_FORMAT),
                             append_date_to_time(charging_date, to, YEAR_MONTH_DATE_TIME_WITHOUT_SECOND_FORMAT));
        };
        // The list may grow during the walk; an appended entry is visited too.
        for (std::size_t k = 0; k < idle_interval_of_day.at(compensatory_day).size(); ++k) {
            const IntervalList& list = idle_interval_of_day.at(compensatory_day);
            // Once the list holds this text, by an append or from before, the remaining rounds
            // change nothing.
            if (holds_text(list, tomorrow_interval)) continue;

            const TimeRange tomorrow_range = on_charging_date(tomorrow_interval);
            const TimeRange entry_range = on_charging_date(list[k]);
            // An overlapping entry is narrowed to the common part: 1:00 to 9:00 against 0:00 to
            // 6:30 becomes 1:00 to 6:30. Without an overlap the new interval takes a free second
            // place; if both places are taken, this entry is left alone.
            if (entry_range.is_intersection(tomorrow_range)) {
                const TimeRange overlap_range = entry_range.intersection(tomorrow_range);
                const std::string overlap =
                    transform_datetime_to_str(*overlap_range.start_datetime(), HOUR_MINUTE_FORMAT) + " - " +
                    transform_datetime_to_str(*overlap_range.end_datetime(), HOUR_MINUTE_FORMAT);
                set_idle_interval_of_day(overlap, compensatory_day, k);
                print("\tcompensatory update", compensatory_day, overlap);
            } else if (list.size() < 2) {
                set_idle_interval_of_day(tomorrow_interval, compensatory_day);
                print("\tcompensatory append", compensatory_day, tomorrow_interval);
            }
        }
    }
    print("");
}

}  // namespace kova
