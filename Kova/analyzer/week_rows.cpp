// Week rows of the time-bar picture: one row per week from the report's first
// week, a bar per valid idle period, split once at the end of its week.

#include <algorithm>
#include <chrono>

#include "analyzer/kova_algorithm.h"

namespace kova {
namespace {

using std::chrono::days;

// Each row takes three units, two for the bar and one for the gap: row 1 starts at 1, row 2 at 4,
// row 3 at 7.
double row_bottom(std::int64_t row) { return static_cast<double>(row + 2 * (row - 1)); }

TimeBar make_bar(double left, double right, double bottom, double top) {
    return TimeBar{BarPoint{left, bottom}, BarPoint{right, bottom}, BarPoint{right, top},
                   BarPoint{left, top}};
}

}  // namespace

// Steps back to the day whose weekday_number is 6, which itself moves by zero days; number 0 moves
// by one. The time of day is kept.
DateTime Kova_Algorithm::get_date_of_starting_week(DateTime start_date) {
    const DateTime first = start_date - days{(weekday_number(date_of(start_date)) + 1) % 7};
    print("date of first week:", date_of(first), "\n");
    return first;
}

// Several periods can start in one week, so a date already listed is not added again and the list
// keeps first-seen order.
void Kova_Algorithm::append_start_date_of_week(Date date) {
    auto& list = get_start_date_of_week_list();
    if (std::find(list.begin(), list.end(), date) == list.end()) {
        print("add", date);
        list.push_back(date);
    } else {
        print("date", date, "already exists");
    }
}

// Returns whether the period ran past its week and so produced a second bar.
bool Kova_Algorithm::calculate_time_interval_to_area(DateTime first_start_datetime_of_week,
                                                     DateTime start_datetime, DateTime end_datetime) {
    const Date start_date_of_week = sunday_of_week(date_of(start_datetime));
    append_start_date_of_week(start_date_of_week);
    const Date end_date_of_week = start_date_of_week + days{6};
    print("\tstart:", start_date_of_week, "end:", end_date_of_week);

    bool is_cross_week = false;
    const DateTime week_start{start_date_of_week};
    const double left = day_difference(start_datetime, week_start);
    double right = day_difference(end_datetime, week_start);
    const double end = day_difference(DateTime{end_date_of_week}, week_start) + 1;

    // Counts dates, not hours, so the time of day cannot shift the row. The first argument must be
    // the first day of its week: a start 16 days later gives 16 / 7 + 1 = row 3.
    const std::int64_t whole_days =
        (date_of(start_datetime) - date_of(first_start_datetime_of_week)).count();
    const std::int64_t row = whole_days / 7 + 1;
    set_row_of_bar(row);
    const double bottom = row_bottom(row);
    const double top = bottom + 2;

    double next_week_right = 0;
    // Saturday 18:00 to Sunday 06:00 gives 6.75 to 7.25, drawn as 6.75 to 7 here and 0 to 0.25 one
    // row down. A period ending exactly at 7 is not split, which avoids an empty bar.
    if (right > end) {
        is_cross_week = true;
        next_week_right = right - 7;
        right = 7;
    }
    append_time_bar_list(make_bar(left, right, bottom, top));
    if (is_cross_week) {
        const double next_bottom = row_bottom(row + 1);
        append_time_bar_list(make_bar(0, next_week_right, next_bottom, next_bottom + 2));
    }
    return is_cross_week;
}

void Kova_Algorithm::save_history_data(std::string_view input_type, const std::any&) const {
    if (input_type == "raw") {
        print("saving raw history to log..");
    } else if (input_type == "match") {
        print("saving match history to log..");
    } else if (input_type == "prediction") {
        print("saving predict result to log..");
    } else {
        print("wrong log type");
    }
}

}  // namespace kova
