// Week rows of the time-bar picture: first week, week starts, the bars of a
// valid idle period and its spill into the next week.

#include <gtest/gtest.h>

#include <sstream>

#include "analyzer/kova_algorithm.h"

namespace kova {
namespace {

// The corners run from lower left over lower right and upper right to upper left. expect_bars
// compares them by index, so the same area in another corner order does not match.
TimeBar bar(double left, double right, double bottom, double top) {
    return TimeBar{BarPoint{left, bottom}, BarPoint{right, bottom}, BarPoint{right, top}, BarPoint{left, top}};
}

// Bars come from whole seconds divided by a day: equal up to rounding.
void expect_bars(const std::vector<TimeBar>& got, const std::vector<TimeBar>& want, const char* what) {
    // A failed ASSERT leaves only this helper, not the calling test. It has to come before the
    // loops, which index want by the size of got.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t b = 0; b < got.size(); ++b) {
        for (std::size_t p = 0; p < 4; ++p) {
            for (std::size_t k = 0; k < 2; ++k) {
                EXPECT_NEAR(got[b][p][k], want[b][p][k], 1e-12) << what << " bar " << b << " corner " << p;
            }
        }
    }
}

// Only the date moves back; the time of day stays. Wednesday 2021-05-05 14:00 loses three days and
// becomes 2021-05-02 14:00, while a Saturday loses six, the largest step.
TEST(WeekRows, FirstWeekStartsOnTheSundayOnOrBefore) {
    struct Case {
        DateTime start;
        DateTime want;
    } cases[] = {
        {make_datetime(2021, 5, 5, 14), make_datetime(2021, 5, 2, 14)},   // Wednesday
        {make_datetime(2021, 5, 2, 9, 30), make_datetime(2021, 5, 2, 9, 30)},  // Sunday: itself
        {make_datetime(2021, 5, 8, 23, 59, 59), make_datetime(2021, 5, 2, 23, 59, 59)},  // Saturday
        {make_datetime(2021, 5, 3), make_datetime(2021, 5, 2)},           // Monday
    };
    for (const auto& c : cases) {
        Kova_Algorithm engine;
        std::ostringstream out;
        ScopedOutputSink sink(out);
        EXPECT_EQ(engine.get_date_of_starting_week(c.start), c.want);
        EXPECT_EQ(out.str(), "date of first week: " + date_text(date_of(c.want)) + " \n\n");
    }
}

TEST(WeekRows, WeekStartIsListedOnce) {
    Kova_Algorithm engine;
    std::ostringstream out;
    ScopedOutputSink sink(out);
    engine.append_start_date_of_week(make_date(2021, 5, 2));
    engine.append_start_date_of_week(make_date(2021, 5, 9));
    // The repeated date neither grows nor reorders the list; only the printed line tells that it
    // was refused.
    engine.append_start_date_of_week(make_date(2021, 5, 2));
    EXPECT_EQ(engine.get_start_date_of_week_list(),
              (std::vector<Date>{make_date(2021, 5, 2), make_date(2021, 5, 9)}));
    EXPECT_EQ(out.str(), "add 2021-05-02\nadd 2021-05-09\ndate 2021-05-02 already exists\n");
}

// Row r spans 3r - 2 to 3r in height, so row 2 gives 4 to 6. Rows and x positions go by calendar
// days, not by the 10:00 of first_week: 2021-05-09 01:00 is only 6 days 15 hours later and still
// lands in row 2, and 2021-05-03 06:00 lies at 1.25 days after Sunday midnight.
TEST(WeekRows, BarsOfOnePeriod) {
    const DateTime first_week = make_datetime(2021, 5, 2, 10);  // Sunday 10:00
    struct Case {
        const char* what;
        DateTime start, end;
        // True only if time is left after the next Sunday 00:00. An end exactly at that moment
        // gives one bar and no second one of zero width.
        bool cross;
        // The row of the start: it stays 3 even when the spill is drawn in row 4.
        std::int64_t row;
        // A spill is a single bar, however long: from Sunday 2021-05-23 00:00 to 2021-06-01 12:00
        // it is 9.5 days, and the right edge is not cut at 7.
        std::vector<TimeBar> bars;
        Date week;
    } cases[] = {
        {"inside the first week", make_datetime(2021, 5, 3, 6), make_datetime(2021, 5, 3, 18), false, 1,
         {bar(1.25, 1.75, 1, 3)}, make_date(2021, 5, 2)},
        {"Saturday night into Sunday", make_datetime(2021, 5, 8, 22), make_datetime(2021, 5, 9, 2), true, 1,
         {bar(6 + 22.0 / 24, 7, 1, 3), bar(0, 2.0 / 24, 4, 6)}, make_date(2021, 5, 2)},
        {"ends exactly at the next Sunday", make_datetime(2021, 5, 8, 18), make_datetime(2021, 5, 9), false, 1,
         {bar(6.75, 7, 1, 3)}, make_date(2021, 5, 2)},
        {"second week", make_datetime(2021, 5, 9, 1), make_datetime(2021, 5, 9, 7), false, 2,
         {bar(1.0 / 24, 7.0 / 24, 4, 6)}, make_date(2021, 5, 9)},
        {"thirteen days on is still the second week", make_datetime(2021, 5, 15, 1),
         make_datetime(2021, 5, 15, 4), false, 2, {bar(6 + 1.0 / 24, 6 + 4.0 / 24, 4, 6)}, make_date(2021, 5, 9)},
        {"third week, spill reaches past 7 in the next row", make_datetime(2021, 5, 22, 12),
         make_datetime(2021, 6, 1, 12), true, 3, {bar(6.5, 7, 7, 9), bar(0, 9.5, 10, 12)}, make_date(2021, 5, 16)},
    };
    for (const auto& c : cases) {
        Kova_Algorithm engine;
        std::ostringstream out;
        ScopedOutputSink sink(out);
        EXPECT_EQ(engine.calculate_time_interval_to_area(first_week, c.start, c.end), c.cross) << c.what;
        EXPECT_EQ(engine.get_row_of_bar(), c.row) << c.what;
        expect_bars(engine.get_time_bar_list(), c.bars, c.what);
        EXPECT_EQ(engine.get_start_date_of_week_list(), std::vector<Date>{c.week}) << c.what;
        EXPECT_EQ(out.str(), "add " + date_text(c.week) + "\n\tstart: " + date_text(c.week) +
                                 " end: " + date_text(c.week + std::chrono::days{6}) + "\n")
            << c.what;
    }
}

// Bars add up over the calls while the week is listed once. The line with the week's start and end
// is printed again even for a known week.
TEST(WeekRows, SecondPeriodOfAWeekReusesItsStart) {
    Kova_Algorithm engine;
    std::ostringstream out;
    ScopedOutputSink sink(out);
    const DateTime first_week = make_datetime(2021, 5, 2);
    engine.calculate_time_interval_to_area(first_week, make_datetime(2021, 5, 3, 1), make_datetime(2021, 5, 3, 5));
    engine.calculate_time_interval_to_area(first_week, make_datetime(2021, 5, 4, 1), make_datetime(2021, 5, 4, 5));
    EXPECT_EQ(out.str(),
              "add 2021-05-02\n\tstart: 2021-05-02 end: 2021-05-08\n"
              "date 2021-05-02 already exists\n\tstart: 2021-05-02 end: 2021-05-08\n");
    EXPECT_EQ(engine.get_start_date_of_week_list().size(), 1u);
    EXPECT_EQ(engine.get_time_bar_list().size(), 2u);
}

// The type must match exactly: "prediction" is accepted, "predict" is not. The value 42 leaves no
// trace in the text.
TEST(WeekRows, HistoryTextByType) {
    const std::pair<const char*, const char*> cases[] = {
        {"raw", "saving raw history to log..\n"},
        {"match", "saving match history to log..\n"},
        {"prediction", "saving predict result to log..\n"},
        {"predict", "wrong log type\n"},
        {"", "wrong log type\n"},
    };
    for (auto [type, line] : cases) {
        Kova_Algorithm engine;
        std::ostringstream out;
        ScopedOutputSink sink(out);
        engine.save_history_data(type, 42);
        EXPECT_EQ(out.str(), line) << type;
    }
}

}  // namespace
}  // namespace kova
