/*
 * Holds the engine's starting state and the plain access to its fields. The constructor and
 * reset() both lead to the same defaults, after which the set and append methods add data and the
 * getters hand out references to the stored containers, so a change made through a non-const
 * reference is a change to the engine's state. Access by level or weekday goes through at(), so an
 * unknown key throws instead of creating an entry.
 */
#include "analyzer/kova_algorithm.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kova {

namespace {

// Gives each weekday one NOT_RECORDED entry whose three times are "NA"; no RECORDED key exists
// yet. The sections go in as start, charging, end, and the map keeps that order.
GeneralIdleTable default_general_idle_intervals() {
    GeneralIdleTable table;
    for (auto& record : table) {
        GeneralIdleSections sections;
        sections.insert_or_assign(Kova_Algorithm::START_TIME, std::string("NA"));
        sections.insert_or_assign(Kova_Algorithm::CHARGING_TIME, std::string("NA"));
        sections.insert_or_assign(Kova_Algorithm::END_TIME, std::string("NA"));
        record = GeneralIdleRecord{};
        // Moving is fine because sections is built anew on every pass of the loop.
        record.insert_or_assign(Kova_Algorithm::NOT_RECORDED, std::move(sections));
    }
    return table;
}

}  // namespace

// The field initialisers alone would leave the general idle table without its "NA" sections, so
// construction runs the full reset.
Kova_Algorithm::Kova_Algorithm() { reset(); }

void Kova_Algorithm::reset() {
    // Assigning fresh values gives every field its own new containers; a
    // container handed out before (moved or copied out) is not touched.
    online = false;
    valid_idle_intervals = {};
    general_idle_intervals = default_general_idle_intervals();
    idle_interval_of_day = IntervalTable{};
    battery_rate_by_level = BatteryRateByLevel{};
    idle_intervals_with_week = {};
    total_charging_minutes = 0;
    bar_list = {};
    row_of_bar = 0;
    start_date_of_week_list = {};
    idle_intervals_by_day = IntervalTable{};
    start_datetime_of_first_idle.reset();
    updated_intervals = {};
    progressing_date.reset();
    progressing_intervals = {};
    is_base_idle_intervals_finished = false;
    first_start_time.reset();
    compensatory_intervals = {};
}

// The parameter is not called online because it would then hide the field and the assignment would
// change only itself.
void Kova_Algorithm::set_Kova_status(bool online_now) { online = online_now; }

bool Kova_Algorithm::get_Kova_status() const { return online; }

// Adds to the level's samples despite the set in its name. The level is not rounded: 85 throws and
// no list changes.
void Kova_Algorithm::set_battery_rate_by_level(std::int64_t level, double battery_rate) {
    battery_rate_by_level.at(level).push_back(battery_rate);
}

std::vector<double>& Kova_Algorithm::get_battery_rate_by_level(std::int64_t level) {
    return battery_rate_by_level.at(level);
}

void Kova_Algorithm::append_valid_idle_intervals(const TimeRange& valid_idle_interval) {
    valid_idle_intervals.push_back(valid_idle_interval);
}

// The reference names the field itself, so after reset() it shows an empty list; copy or move the
// content out beforehand to keep it.
std::vector<TimeRange>& Kova_Algorithm::get_valid_idle_intervals() { return valid_idle_intervals; }

// Needs the exact text and removes one match per call: deleting "a" from a, b, a leaves b, a. Both
// failures are raised before the list changes.
void Kova_Algorithm::delete_idle_interval_of_day(std::string_view idle_interval, std::string_view day) {
    IntervalList& list = idle_interval_of_day.at(day);
    const auto found = std::find(list.begin(), list.end(), idle_interval);
    if (found == list.end()) {
        throw std::invalid_argument("'" + std::string(idle_interval) + "' is not in the list of " +
                                    std::string(day));
    }
    list.erase(found);
}

IntervalTable& Kova_Algorithm::get_idle_interval_of_day() { return idle_interval_of_day; }

IntervalList& Kova_Algorithm::get_idle_interval_of_day(std::string_view day) {
    return idle_interval_of_day.at(day);
}

void Kova_Algorithm::set_idle_intervals_with_week(std::string data) {
    idle_intervals_with_week.push_back(std::move(data));
}

std::vector<std::string>& Kova_Algorithm::get_idle_intervals_with_week() { return idle_intervals_with_week; }

void Kova_Algorithm::append_time_bar_list(const TimeBar& bar) { bar_list.push_back(bar); }

std::vector<TimeBar>& Kova_Algorithm::get_time_bar_list() { return bar_list; }

void Kova_Algorithm::set_row_of_bar(std::int64_t row) { row_of_bar = row; }

std::int64_t Kova_Algorithm::get_row_of_bar() const { return row_of_bar; }

std::vector<Date>& Kova_Algorithm::get_start_date_of_week_list() { return start_date_of_week_list; }

std::int64_t Kova_Algorithm::get_charging_minutes() const { return total_charging_minutes; }

std::pair<std::string, std::string> Kova_Algorithm::get_start_time_and_end_time(std::string_view interval) const {
    // The kova:: prefix selects the free function; without it the name would find this method,
    // which would call itself without end.
    return kova::get_start_time_and_end_time(interval);
}

// The const overloads from here on serve callers holding a const engine and give read-only access
// to the same storage.
const std::vector<double>& Kova_Algorithm::get_battery_rate_by_level(std::int64_t level) const {
    return battery_rate_by_level.at(level);
}

const std::vector<TimeRange>& Kova_Algorithm::get_valid_idle_intervals() const { return valid_idle_intervals; }

const IntervalTable& Kova_Algorithm::get_idle_interval_of_day() const { return idle_interval_of_day; }

const IntervalList& Kova_Algorithm::get_idle_interval_of_day(std::string_view day) const {
    return idle_interval_of_day.at(day);
}

const std::vector<std::string>& Kova_Algorithm::get_idle_intervals_with_week() const {
    return idle_intervals_with_week;
}

const std::vector<TimeBar>& Kova_Algorithm::get_time_bar_list() const { return bar_list; }

const std::vector<Date>& Kova_Algorithm::get_start_date_of_week_list() const { return start_date_of_week_list; }

}  // namespace kova
