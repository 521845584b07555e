// The time-bar picture of one analysis: the week rows built during the walk,
// the result row from the finished weekly table, weekday ticks across and
// week labels down.

#include <chrono>
#include <stdexcept>

#include "analyzer/kova_algorithm.h"

namespace kova {
namespace {

using std::chrono::days;

constexpr std::array<const char*, 7> kDayTicks = {"Sun", "Mon", "Tues", "Wed", "Thur", "Fri", "Sat"};

}  // namespace

TimeBarPicture Kova_Algorithm::make_time_bar_picture() const {
    TimeBarPicture picture;
    for (const TimeBar& bar : bar_list) {
        PictureBar corners;
        for (std::size_t i = 0; i < bar.size(); ++i) corners[i] = PicturePoint{bar[i][0], bar[i][1]};
        picture.bars.push_back(corners);
    }

    // Label n belongs to row n, so it is dated from the first week rather
    // than taken from the weeks in which periods started: a week without a
    // valid period keeps its row and its label.
    const std::int64_t rows = row_of_bar;
    std::optional<Date> first_week;
    if (first_start_time) {
        first_week = sunday_of_week(date_of(*first_start_time));
    } else if (!start_date_of_week_list.empty()) {
        first_week = start_date_of_week_list.front();
    }
    if (rows > 0 && !first_week) throw std::logic_error("week rows without a first week");
    double position = 0;
    auto add_label = [&](std::string label) { picture.y_ticks.push_back({position++, std::move(label)}); };
    for (std::int64_t n = 1; n <= rows; ++n) {
        add_label("");
        add_label("");
        add_label(transform_datetime_to_str(DateTime{*first_week + days{7 * (n - 1)}},
                                            YEAR_MONTH_DATE_FORMAT) +
                  "-week#" + std::to_string(n));
    }
    for (const char* label : {"", "", "result", "", ""}) add_label(label);
    picture.y_inverted = true;

    for (int quarter = 0; quarter <= 28; ++quarter) {
        const bool whole_day = quarter % 4 == 0 && quarter < 28;
        picture.x_ticks.push_back({quarter * 0.25, whole_day ? kDayTicks[static_cast<std::size_t>(quarter / 4)] : ""});
    }
    return picture;
}

void Kova_Algorithm::draw_time_bar(std::string_view picture_action, const std::string& output_image_path) {
    const DateTime midnight = tranform_str_to_datetime("00:00", HOUR_MINUTE_FORMAT);
    const DateTime one_minute = tranform_str_to_datetime("00:01", HOUR_MINUTE_FORMAT);
    for (std::size_t idx = 0; idx < IntervalTable::size(); ++idx) {
        for (const std::string& interval : idle_intervals_by_day.at(idx)) {
            if (interval == "NA") continue;
            const auto [start_text, end_text] = get_start_time_and_end_time(interval);
            const DateTime start = tranform_str_to_datetime(start_text, HOUR_MINUTE_FORMAT);
            const DateTime end = tranform_str_to_datetime(end_text, HOUR_MINUTE_FORMAT);
            const std::int64_t row = get_row_of_bar() + 1;
            const double bottom = static_cast<double>(row + 2 * (row - 1));
            const double top = bottom + 2;
            const double left = static_cast<double>(idx) + day_difference(start, midnight);
            // An interval that reaches 23:59 fills its day to the next whole
            // number; the minute joins in whole seconds so the sum is exact.
            const DateTime reach = end_text == "23:59" ? end + (one_minute - midnight) : end;
            const double right = static_cast<double>(idx) + day_difference(reach, midnight);
            append_time_bar_list(TimeBar{BarPoint{left, bottom}, BarPoint{right, bottom},
                                         BarPoint{right, top}, BarPoint{left, top}});
        }
    }

    if (picture_action != "show" && picture_action != "save") return;
    const TimeBarPicture picture = make_time_bar_picture();
    if (!picture_backend) picture_backend = make_default_picture_backend();
    if (picture_action == "show") {
        // The window holds the run until it is closed: the lines so far
        // are out before it opens.
        flush_output();
        picture_backend->show(picture);
    } else {
        picture_backend->save(picture, output_image_path);
    }
}

}  // namespace kova
