// One analysis run: from a sleep-study report to the weekly table of idle
// intervals, with its progress report, the picture and the schedule record.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "analyzer/dated_file_cleanup.h"
#include "analyzer/kova_algorithm.h"
#include "platform/program_location.h"

namespace kova {
namespace {

using std::chrono::days;

constexpr std::int64_t kCriteriaHours = 3;
constexpr std::int64_t kMaxActiveSecondsInsideIdle = 60;
constexpr double total_seconds_in_a_week = 604800;
// The walk and the weekly table work once per calendar day between the first
// and the last instant of the report; the reports that powercfg writes cover
// a few weeks, so ten years is room enough and keeps that work bounded.
constexpr std::int64_t MAX_REPORT_SPAN_DAYS = 3660;

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/' || folder.back() == platform::FOLDER_SEPARATOR) return folder + name;
    return folder + platform::FOLDER_SEPARATOR + name;
}

// Characters (code points) of UTF-8 text: the bytes that do not continue
// a character.
std::size_t characters_in(std::string_view text) {
    const auto starts_character = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), starts_character));
}

// What `write` appends to `out`, filled with blanks up to `width` characters
// on its right (left in the field) or on its left (right in the field); a
// longer text is not cut.
template <class Write>
void left_in(std::string& out, std::size_t width, Write write) {
    const std::size_t start = out.size();
    write(out);
    const std::size_t written = characters_in(std::string_view(out).substr(start));
    if (written < width) out.append(width - written, ' ');
}

template <class Write>
void right_in(std::string& out, std::size_t width, Write write) {
    const std::size_t start = out.size();
    write(out);
    const std::size_t written = characters_in(std::string_view(out).substr(start));
    if (written < width) out.insert(start, width - written, ' ');
}

// "1:00:00", "1 day, 0:01:01", "2 days, 0:00:05"; a negative length counts
// whole days down first ("-1 day, 23:59:55").
void append_duration_text(std::string& out, std::int64_t seconds) {
    std::int64_t day_count = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --day_count;
    }
    if (day_count != 0) {
        append_text(out, day_count);
        out += std::abs(day_count) == 1 ? " day, " : " days, ";
    }
    append_text(out, rest / 3600);
    for (const std::int64_t field : {rest / 60 % 60, rest % 60}) {
        const char digits[3] = {':', static_cast<char>('0' + field / 10), static_cast<char>('0' + field % 10)};
        out.append(digits, 3);
    }
}

// "#", n left in 5, start left in 20, "->" left in 3, end left in 20, the
// duration text right in 20 and the state right in 20.
void print_record_line(std::int64_t n, DateTime start, DateTime end, std::int64_t seconds, std::string_view state) {
    OutputLine line;
    std::string& out = line.text();
    out += '#';
    left_in(out, 5, [&](std::string& o) { append_text(o, n); });
    left_in(out, 20, [&](std::string& o) { append_datetime_text(o, start, 'T'); });
    out += "-> ";
    left_in(out, 20, [&](std::string& o) { append_datetime_text(o, end, 'T'); });
    right_in(out, 20, [&](std::string& o) { append_duration_text(o, seconds); });
    right_in(out, 20, [&](std::string& o) { o += state; });
    line.commit();
}

// The whole number after the stem's first "_" (up to a second "_"), or nothing.
std::optional<std::int64_t> days_of_stem(std::string_view stem) {
    const auto first = stem.find('_');
    if (first == std::string_view::npos) return std::nullopt;
    std::string_view text = stem.substr(first + 1);
    text = text.substr(0, text.find('_'));
    // Digits only: a negative age would sweep away every log of the report.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Removes the process logs of this report that are older than its days.
// Nothing here ends the run: an unreadable date or a failed removal is
// reported and the walk goes on.
void remove_old_process_logs(const std::string& current_directory, const std::string& stem) {
    const std::optional<std::int64_t> max_age = days_of_stem(stem);
    if (!max_age) return;
    remove_old_dated_files(current_directory, stem, "log", static_cast<std::uint64_t>(*max_age), today_local());
}

// A record's start and length as the walk reads them, read once for the
// span check and the walk; nothing where the text does not read, which the
// walk then reads again to fail with the reading's own error in its turn.
struct RecordValues {
    std::optional<DateTime> start;
    std::optional<std::int64_t> seconds;
};

std::vector<RecordValues> read_record_values(const SystemStateHistory& system_state_history) {
    std::vector<RecordValues> values;
    values.reserve(system_state_history.size());
    for (const auto& [key, record] : system_state_history) {
        RecordValues& value = values.emplace_back(RecordValues{
            try_read_datetime(record.time, YEAR_MONTH_DATE_TIME_FORMAT), try_get_duration(record.duration)});
        // The closing entry has no length of its own; a negative one must not
        // become an inverted range.
        if (value.seconds && *value.seconds < 0 && record.state == "Report Generated") value.seconds = 0;
    }
    return values;
}

// Refuses a report whose entries, lengths included, span more than
// MAX_REPORT_SPAN_DAYS, before the walk prints or works on anything. A time
// or length that does not read is passed over here: the walk fails on it in
// its turn, as it always has.
void refuse_overlong_report(const std::vector<RecordValues>& values) {
    std::optional<DateTime> first;
    std::optional<DateTime> last;
    for (const RecordValues& value : values) {
        if (!value.start) continue;
        // Ticks of 64 bits give at most about 29,000 years: no overflow.
        const DateTime end = *value.start + std::chrono::seconds{value.seconds.value_or(0)};
        const auto [earlier, later] = std::minmax(*value.start, end);
        if (!first || earlier < *first) first = earlier;
        if (!last || later > *last) last = later;
    }
    if (first && *last - *first > days{MAX_REPORT_SPAN_DAYS}) {
        throw std::invalid_argument("sleepstudy report spans more than " + std::to_string(MAX_REPORT_SPAN_DAYS) +
                                    " days: its entries run from " + datetime_text(*first) + " to " +
                                    datetime_text(*last));
    }
}

}  // namespace

AnalyzeResult Kova_Algorithm::analyze_sleepstudy(const std::string& current_directory,
                                                 const std::string& file_name, bool is_save_result_to_log,
                                                 const std::string& picture_action) {
    if (file_name.empty()) {
        print("\t[Warning] There is no sleepstudy files to analyze");
        return std::string("NA");
    }
    const std::string sleepstudy_name_without_ext = file_name.substr(0, file_name.find('.'));

    if (get_Kova_status()) remove_old_process_logs(current_directory, sleepstudy_name_without_ext);

    const auto [system_state_history, power_state_history] =
        parse_sleepstudy(join_path(current_directory, file_name));
    const std::vector<RecordValues> values = read_record_values(system_state_history);
    refuse_overlong_report(values);

    bool is_idle_finished = true;
    DateTime combined_start_time{};
    DateTime first_start_datetime_of_week{};
    std::optional<Date> last_start_date;
    bool is_cross_week = false;
    std::int64_t full_capacity = 0;
    DateTime last_record_start{};

    std::int64_t n = 0;
    // Both maps hold the same keys in the same order: the power record of an
    // entry is the one beside it.
    auto power_it = power_state_history.begin();
    for (auto it = system_state_history.begin(); it != system_state_history.end(); ++it, ++power_it) {
        const RecordValues& value = values[static_cast<std::size_t>(n)];
        ++n;
        const system_state& record = it->second;
        const std::string_view state = record.state;
        const std::string_view exit_reason = record.exit_reason;
        DateTime start =
            value.start ? *value.start : tranform_str_to_datetime(record.time, YEAR_MONTH_DATE_TIME_FORMAT);
        last_record_start = start;

        if (n == 1) {
            first_start_time = start;
            print("first start time:", *first_start_time);
            first_start_datetime_of_week = get_date_of_starting_week(*first_start_time);
            last_start_date = date_of(*first_start_time) - days{1};
        }

        // A length that does not read fails here, with its own error.
        std::int64_t seconds = value.seconds ? *value.seconds : get_duration(record.duration);
        const DateTime end = get_end_time(start, seconds);

        print_record_line(n, start, end, seconds, state);

        const auto next = std::next(it);
        if (next != system_state_history.end()) {
            if (state != "Active") {
                if (is_idle_finished) {
                    combined_start_time = start;
                    print("\tnew idle:", start);
                }
                bool closes = false;
                if (is_wakeup_by_user(state, exit_reason)) {
                    closes = true;
                } else {
                    const RecordValues& next_value = values[static_cast<std::size_t>(n)];
                    const std::int64_t next_duration =
                        next_value.seconds ? *next_value.seconds : get_duration(next->second.duration);
                    closes = next->second.state == "Active" && next_duration > kMaxActiveSecondsInsideIdle;
                }
                if (!closes) {
                    is_idle_finished = false;
                    print("\tidle is running\n");
                    continue;
                }
                print("\tidle is finished by", exit_reason);
                start = combined_start_time;
                is_idle_finished = true;
            } else if (is_idle_finished) {
                print("\treal active:", start);
            } else {
                print("\tidle active, skip this one\n");
                continue;
            }
            const TimeRange range(start, end);
            seconds = range.get_timedelta_second();
            OutputLine line;
            line.text() += '\t';
            range.write_text(line.text());
            line.text() += " = ";
            append_text(line.text(), seconds);
            line.text() += '\n';
            line.commit();
        }

        const bool is_last_idx = state == "Report Generated";
        if ((is_idle(state) && is_idle_valid(seconds, kCriteriaHours)) || is_last_idx) {
            if (!start_datetime_of_first_idle) start_datetime_of_first_idle = start;
            append_valid_idle_intervals(TimeRange(start, end));
            last_start_date = calculate_intersection_time(start, end, last_start_date, is_last_idx);
            is_cross_week = calculate_time_interval_to_area(first_start_datetime_of_week, start, end);
        }

        const power_state& power = power_it->second;
        calculate_battery_rate(power, state);
        if (power.full_capacity != 0) full_capacity = power.full_capacity;
    }

    if (is_cross_week) {
        set_row_of_bar(get_row_of_bar() + 1);
        append_start_date_of_week(sunday_of_week(date_of(last_record_start)));
    }

    const AverageBatteryRate charging_rate = get_average_battery_rate();
    const std::int64_t charging_minutes = calculate_charging_time(rate_value(charging_rate), full_capacity);
    print("charging rate:", charging_rate, "charging minutes:", charging_minutes);
    print("\nanalyze is finished\n");

    print("raw idle intervals by day:");
    for (std::size_t i = 0; i < IntervalTable::size(); ++i) {
        print("\t", IntervalTable::key(i), idle_intervals_by_day.at(i));
    }
    print();

    transform_idle_time_to_charging_time(charging_minutes);

    print("valid idle interval:");
    std::int64_t k = 0;
    for (const TimeRange& range : get_valid_idle_intervals()) {
        ++k;
        OutputLine line;
        std::string& out = line.text();
        out += '#';
        left_in(out, 5, [&](std::string& o) { append_text(o, k); });
        out += ' ';
        range.write_text(out);
        out += ' ';
        right_in(out, 25, [&](std::string& o) {
            o += get_start_day_to_end_day(*range.start_datetime(), *range.end_datetime());
        });
        line.commit();
    }
    print();

    std::int64_t idle_seconds_in_week = 0;
    for (const IntervalList& list : idle_intervals_by_day) {
        for (const std::string& interval : list) {
            const auto [start_text, end_text] = get_start_time_and_end_time(interval);
            idle_seconds_in_week += TimeRange(tranform_str_to_datetime(start_text, TIME_FORMAT),
                                              tranform_str_to_datetime(end_text, TIME_FORMAT))
                                        .get_timedelta_second();
        }
    }

    print("idle intervals by day:");
    for (std::size_t i = 0; i < IntervalTable::size(); ++i) {
        const std::string_view day = IntervalTable::key(i);
        if (idle_intervals_by_day.at(i).empty()) {
            idle_intervals_by_day.at(i) = IntervalList{"NA"};
            continue;
        }
        if (idle_intervals_by_day.at(i).size() > 2) trim_to_two_intervals(day);
        IntervalList minutes_form;
        for (const std::string& interval : idle_intervals_by_day.at(i)) {
            minutes_form.push_back(trim_seconds_from_interval(interval));
        }
        idle_intervals_by_day.at(i) = std::move(minutes_form);
        print("\t", day, idle_intervals_by_day.at(i));
    }
    print();
    // Nearest whole percent, an exact half to the even neighbour.
    const double share = std::nearbyint(static_cast<double>(idle_seconds_in_week) / total_seconds_in_a_week * 100);
    {
        OutputLine line;
        line.text() += "enhance ";
        append_text(line.text(), static_cast<std::int64_t>(share));
        line.text() += "% in a week";
        line.commit();
    }

    const std::string output_image_path = join_path(
        current_directory, sleepstudy_name_without_ext + "." +
                               transform_datetime_to_str(DateTime{today_local()}, YEAR_MONTH_DATE_FORMAT) + ".png");
    if (picture_action != "no") draw_time_bar(picture_action, output_image_path);

    if (!is_save_result_to_log) generate_wmi_format();

    return idle_intervals_by_day;
}

}  // namespace kova
