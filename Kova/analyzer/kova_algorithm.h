#pragma once
// The analysis engine: one object that holds the whole state of an analysis
// and carries every analysis operation as a method. The control code makes one
// engine at start-up and calls reset() after each reply to the power manager.
//
// The fields are public: the analysis methods read and write them directly,
// and the accessors do nothing else. Getters hand out the engine's own
// containers. reset() installs new containers, so a container handed out
// earlier keeps its content.

#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "analyzer/battery_rate_by_level.h"
#include "analyzer/ordered_text_map.h"
#include "analyzer/printing.h"
#include "analyzer/sleepstudy_records.h"
#include "analyzer/time_bar_picture.h"
#include "analyzer/weekday_map.h"
#include "time_operation/time_operation.h"

namespace kova {

// A time of a general idle record: the text "NA" until a date-time is stored.
using GeneralIdleTime = std::variant<std::string, DateTime>;
// Section name ("start_time", "charging_time", "end_time") to time.
using GeneralIdleSections = OrderedTextMap<GeneralIdleTime>;
// Record kind ("is_not_recorded" or "is_recorded") to its sections.
using GeneralIdleRecord = OrderedTextMap<GeneralIdleSections>;
using GeneralIdleTable = WeekdayMap<GeneralIdleRecord>;

// A picture bar: four corner points [x, y] in the order left-bottom,
// right-bottom, right-top, left-top.
using BarPoint = std::array<double, 2>;
using TimeBar = std::array<BarPoint, 4>;

// What an analysis gives back: the text "NA" while the analysis is not due, or
// the finished weekly table. The table is held by value, so it keeps its
// content through the engine's reset() that follows the reply.
using AnalyzeResult = std::variant<std::string, IntervalTable>;

inline bool is_na(const AnalyzeResult& result) { return std::holds_alternative<std::string>(result); }

class Kova_Algorithm {
public:
    // Names of the record kinds and sections of a general idle record.
    static constexpr std::string_view RECORDED = "is_recorded";
    static constexpr std::string_view NOT_RECORDED = "is_not_recorded";
    static constexpr std::string_view START_TIME = "start_time";
    static constexpr std::string_view CHARGING_TIME = "charging_time";
    static constexpr std::string_view END_TIME = "end_time";

    // --- Fields, in the order reset() sets them ---------------------------
    bool online = false;
    std::vector<TimeRange> valid_idle_intervals;
    GeneralIdleTable general_idle_intervals;
    IntervalTable idle_interval_of_day;
    BatteryRateByLevel battery_rate_by_level;
    // Nothing in the program fills it; its elements are texts.
    std::vector<std::string> idle_intervals_with_week;
    std::int64_t total_charging_minutes = 0;
    std::vector<TimeBar> bar_list;
    std::int64_t row_of_bar = 0;
    std::vector<Date> start_date_of_week_list;
    // The weekly table.
    IntervalTable idle_intervals_by_day;
    std::optional<DateTime> start_datetime_of_first_idle;
    std::vector<std::string> updated_intervals;
    std::optional<Date> progressing_date;
    std::vector<std::string> progressing_intervals;
    bool is_base_idle_intervals_finished = false;
    std::optional<DateTime> first_start_time;
    std::vector<std::string> compensatory_intervals;

    Kova_Algorithm();
    Kova_Algorithm(const Kova_Algorithm&) = delete;
    Kova_Algorithm& operator=(const Kova_Algorithm&) = delete;

    // Every field back to its default, in field order; online becomes false.
    void reset();

    void set_Kova_status(bool online);
    bool get_Kova_status() const;

    // Appends a sample to the level's list; throws std::out_of_range for a
    // level other than 0, 10, ..., 90.
    void set_battery_rate_by_level(std::int64_t level, double battery_rate);
    std::vector<double>& get_battery_rate_by_level(std::int64_t level);
    const std::vector<double>& get_battery_rate_by_level(std::int64_t level) const;

    void append_valid_idle_intervals(const TimeRange& valid_idle_interval);
    std::vector<TimeRange>& get_valid_idle_intervals();
    const std::vector<TimeRange>& get_valid_idle_intervals() const;

    // Removes the first equal text from the day's list; throws
    // std::out_of_range for an unknown day and std::invalid_argument when no
    // element equals it.
    void delete_idle_interval_of_day(std::string_view idle_interval, std::string_view day);
    // The whole map, or the day's own list (unknown day: std::out_of_range).
    IntervalTable& get_idle_interval_of_day();
    const IntervalTable& get_idle_interval_of_day() const;
    IntervalList& get_idle_interval_of_day(std::string_view day);
    const IntervalList& get_idle_interval_of_day(std::string_view day) const;

    // Appends; never replaces the list.
    void set_idle_intervals_with_week(std::string data);
    std::vector<std::string>& get_idle_intervals_with_week();
    const std::vector<std::string>& get_idle_intervals_with_week() const;

    void append_time_bar_list(const TimeBar& bar);
    std::vector<TimeBar>& get_time_bar_list();
    const std::vector<TimeBar>& get_time_bar_list() const;

    void set_row_of_bar(std::int64_t row);
    std::int64_t get_row_of_bar() const;

    std::vector<Date>& get_start_date_of_week_list();
    const std::vector<Date>& get_start_date_of_week_list() const;

    std::int64_t get_charging_minutes() const;

    // Same as the free operation: the texts around the first " - ".
    std::pair<std::string, std::string> get_start_time_and_end_time(std::string_view interval) const;

    // --- Report acquisition, XML parsing, idle classification, charging
    //     samples (added by their own change) -------------------------------

    // Runs powercfg for an HTML and an XML report of `days` days into
    // `current_directory` (which ends with the separator), archives both in
    // "sleepstudy_<days>.<today>.zip" and returns the bare XML file name, or
    // "" when no attempt produced both reports; `retry_count` more attempts
    // follow a failed one. Old archives of the stem are removed first.
    // Throws std::invalid_argument unless `days` is decimal digits, and on a
    // folder, process or archive failure.
    std::string generate_sleepstudy(const std::string& days, const std::string& current_directory,
                                    std::int64_t retry_count = 3);
    // Both record maps of the XML report at `file_name` (see
    // read_sleepstudy_report for the failures). Touches no field.
    SleepStudyHistory parse_sleepstudy(const std::string& file_name);
    bool is_idle(std::string_view state) const;
    // Whole hours of `elapsed_seconds` reach `criteria_hours`.
    bool is_idle_valid(std::int64_t elapsed_seconds, std::int64_t criteria_hours) const;
    // Monday..Thursday to Tuesday..Friday, or Friday to Friday; by weekday
    // only. Prints "\tit is breakday" when false.
    bool is_workday(DateTime start_time, DateTime end_time) const;
    // Files one charging-rate sample when the entry charged enough while not
    // active; a start at or above full capacity is printed but not filed.
    void calculate_battery_rate(const power_state& power_state, std::string_view system_state);
    // Mean of the first level with samples (80, 90, 70 ... 0), or the whole
    // number 0 after a warning when there are none.
    AverageBatteryRate get_average_battery_rate();
    // The exit reason names a wake-up by the user after this state.
    bool is_wakeup_by_user(std::string_view state, std::string_view exit_reason) const;

    // --- Weekly intersection, trimming, charging time, general idle record
    //     (added by their own change) ----------------------------------------

    // Lays one valid idle period over idle_intervals_by_day, cut into one
    // piece per calendar date. Returns the date of the last piece (the date of
    // end_time), or nothing when end_time's date lies before start_time's.
    // last_start_date is the previous call's result (for the first call, the
    // day before the report's first record); nothing there throws type_error.
    std::optional<Date> calculate_intersection_time(DateTime start_time, DateTime end_time,
                                                    std::optional<Date> last_start_date,
                                                    bool is_last_idx);

    // Cuts the day's list to its two longest intervals, keeping their order.
    void trim_to_two_intervals(std::string_view day);

    // Minutes to charge a fifth of full_capacity at charging_rate, plus 10,
    // between 10 and 120; 60 without a rate (0). A NaN rate throws
    // std::invalid_argument.
    std::int64_t calculate_charging_time(double charging_rate, std::int64_t full_capacity) const;
    // Moves the end of every interval of idle_intervals_by_day back by the
    // charging minutes.
    void transform_idle_time_to_charging_time(std::int64_t charging_minutes);
    void set_charging_minutes(std::int64_t charging_minutes);

    // What set_general_idle_intervals stores: one section's time, a record's
    // whole section map, or the whole table.
    using GeneralIdleValue = std::variant<GeneralIdleTime, GeneralIdleSections, GeneralIdleTable>;
    // What get_general_idle_intervals finds: nothing, or the engine's own
    // section value, section map, day record or table.
    using GeneralIdleLookup = std::variant<std::monostate, GeneralIdleTime*, GeneralIdleSections*,
                                           GeneralIdleRecord*, GeneralIdleTable*>;

    // Throws std::invalid_argument when the value's kind does not fit the
    // level that day/record/section select.
    void set_general_idle_intervals(const GeneralIdleValue& date_time,
                                    std::optional<std::string_view> day = std::nullopt,
                                    std::optional<std::string_view> record = std::nullopt,
                                    std::optional<std::string_view> section = std::nullopt);
    GeneralIdleLookup get_general_idle_intervals(std::optional<std::string_view> day = std::nullopt,
                                                 std::optional<std::string_view> record = std::nullopt,
                                                 std::optional<std::string_view> section = std::nullopt);
    void update_general_idle_intervals(std::string_view day, std::string_view original,
                                       std::string_view target);
    // Replaces the entry at idx, or appends while the day holds fewer than two.
    void set_idle_interval_of_day(const std::string& idle_interval,
                                  std::optional<std::string_view> day = std::nullopt,
                                  std::optional<std::size_t> idx = std::nullopt);
    // record_time moved forward by whole weeks (at least one) until it lies
    // less than six days before current_time.
    DateTime transform_recored_date_to_current_week(DateTime record_time, DateTime current_time) const;
    // Builds idle_interval_of_day from the recorded weekdays of
    // general_idle_intervals.
    void generate_idle_intervals_in_a_day();


    // --- Week rows, picture, schedule record, analysis run (added by their
    //     own change) --------------------------------------------------------

    // The Sunday that starts the week of `start_date` (a Sunday starts its
    // own week), time of day kept. Prints "date of first week:".
    DateTime get_date_of_starting_week(DateTime start_date);
    // Adds the date to start_date_of_week_list unless it is there.
    void append_start_date_of_week(Date date);
    // Adds the bar of one valid idle period to its week row, and a spill bar
    // in the next row when the period runs past its week; true in that case.
    // The row counts weeks from the Sunday of `first_start_datetime_of_week`.
    bool calculate_time_interval_to_area(DateTime first_start_datetime_of_week,
                                         DateTime start_datetime, DateTime end_datetime);
    // Adds the result row of idle_intervals_by_day (minutes form) to
    // bar_list and draws a fresh picture of every bar: "show" blocks until
    // the window is closed, "save" writes a PNG to `output_image_path`, any
    // other action draws nothing further.
    void draw_time_bar(std::string_view picture_action, const std::string& output_image_path);
    // The picture model draw_time_bar hands to its backend: bar_list as it
    // stands, week labels by row, weekday ticks.
    TimeBarPicture make_time_bar_picture() const;
    // Prints which history would be saved; `history_data` is not read.
    void save_history_data(std::string_view input_type, const std::any& history_data) const;
    // Writes idle_interval_of_day as the 128-byte schedule record
    // "wmi_of_idle_intervals.txt" in the current working folder.
    void generate_wmi_format();
    // One analysis of the report `file_name` in `current_directory` (which
    // ends with the separator): "NA" for an empty name, else the weekly table.
    AnalyzeResult analyze_sleepstudy(const std::string& current_directory, const std::string& file_name,
                                     bool is_save_result_to_log, const std::string& picture_action);

    // Draws the picture; cairo unless replaced. Not a field: reset() keeps it.
    std::shared_ptr<PictureBackend> picture_backend;
};


}  // namespace kova
