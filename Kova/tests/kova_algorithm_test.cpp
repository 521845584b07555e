/*
 * Pins down the engine as a holder of state: the defaults of its fields, what reset restores, and
 * which getters and setters reach those same fields. expect_defaults and fill work as a pair: one
 * states the fresh condition, the other spoils it, so that reset has something to undo. The other
 * tests cover the fixed keys of the weekday and battery tables, the removal of one interval text,
 * and a reply that keeps its own copy of the weekly table.
 */
#include "analyzer/kova_algorithm.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kova {
namespace {

// The order matters: position i must equal IntervalTable::key(i), so the week starts with Sunday
// at 0.
const std::vector<std::string> weekdays = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};

// Every field at its default, and no two containers shared.
void expect_defaults(Kova_Algorithm& engine) {
    EXPECT_FALSE(engine.online);
    EXPECT_TRUE(engine.valid_idle_intervals.empty());
    for (std::size_t i = 0; i < 7; ++i) {
        // at throws for a missing key, so this loop also proves that each weekday is present. A
        // record isn't empty at the start: it holds one kind of entry whose three times read NA.
        const GeneralIdleRecord& record = engine.general_idle_intervals.at(weekdays[i]);
        EXPECT_EQ(to_text(record),
                  "{'is_not_recorded': {'start_time': 'NA', 'charging_time': 'NA', 'end_time': 'NA'}}");
        EXPECT_TRUE(engine.idle_interval_of_day.at(weekdays[i]).empty());
        EXPECT_TRUE(engine.idle_intervals_by_day.at(weekdays[i]).empty());
        EXPECT_EQ(IntervalTable::key(i), weekdays[i]);
    }
    // Index and level differ by a factor of ten: index 3 is level 30.
    for (std::size_t i = 0; i < BatteryRateByLevel::size(); ++i) {
        EXPECT_EQ(BatteryRateByLevel::level(i), static_cast<std::int64_t>(i) * 10);
        EXPECT_TRUE(engine.battery_rate_by_level.at(BatteryRateByLevel::level(i)).empty());
    }
    EXPECT_TRUE(engine.idle_intervals_with_week.empty());
    EXPECT_EQ(engine.total_charging_minutes, 0);
    EXPECT_TRUE(engine.bar_list.empty());
    EXPECT_EQ(engine.row_of_bar, 0);
    EXPECT_TRUE(engine.start_date_of_week_list.empty());
    EXPECT_FALSE(engine.start_datetime_of_first_idle.has_value());
    EXPECT_TRUE(engine.updated_intervals.empty());
    EXPECT_FALSE(engine.progressing_date.has_value());
    EXPECT_TRUE(engine.progressing_intervals.empty());
    EXPECT_FALSE(engine.is_base_idle_intervals_finished);
    EXPECT_FALSE(engine.first_start_time.has_value());
    EXPECT_TRUE(engine.compensatory_intervals.empty());
}

// Puts something in every field.
void fill(Kova_Algorithm& engine) {
    // A new engine field needs a line here and one in expect_defaults; without both, a reset that
    // forgets the field would go unnoticed.
    const DateTime when = make_datetime(2021, 5, 2, 1);
    engine.set_Kova_status(true);
    engine.append_valid_idle_intervals(TimeRange(when, when));
    // The key is already there with the text NA, so the value has to be assigned over it and not
    // just inserted.
    engine.general_idle_intervals.at("Monday").at(Kova_Algorithm::NOT_RECORDED).insert_or_assign(
        Kova_Algorithm::START_TIME, when);
    engine.idle_interval_of_day.at("Monday").push_back("7:5 - 9:0");
    engine.set_battery_rate_by_level(80, 0.5);
    engine.set_idle_intervals_with_week("x");
    engine.total_charging_minutes = 60;
    engine.append_time_bar_list(TimeBar{});
    engine.set_row_of_bar(3);
    engine.start_date_of_week_list.push_back(date_of(when));
    engine.idle_intervals_by_day.at("Sunday").push_back("01:00:00 - 05:30:00");
    engine.start_datetime_of_first_idle = when;
    engine.updated_intervals.push_back("a");
    engine.progressing_date = date_of(when);
    engine.progressing_intervals.push_back("b");
    engine.is_base_idle_intervals_finished = true;
    engine.first_start_time = when;
    engine.compensatory_intervals.push_back("c");
}

TEST(KovaAlgorithm, NewEngineAndResetEngineHoldTheDefaults) {
    Kova_Algorithm engine;
    expect_defaults(engine);
    // Without this step the second check would pass even if reset did nothing.
    fill(engine);
    EXPECT_TRUE(engine.get_Kova_status());
    engine.reset();
    expect_defaults(engine);
    EXPECT_FALSE(engine.get_Kova_status());
}

TEST(KovaAlgorithm, NoListIsSharedBetweenWeekdaysOrMaps) {
    Kova_Algorithm engine;
    // The write must show up neither under another weekday nor in idle_interval_of_day, whose name
    // differs by only a letter or two.
    engine.idle_intervals_by_day.at("Monday").push_back("01:00:00 - 05:30:00");
    for (const auto& day : weekdays) {
        EXPECT_TRUE(engine.idle_interval_of_day.at(day).empty()) << day;
        if (day != "Monday") {
            EXPECT_TRUE(engine.idle_intervals_by_day.at(day).empty()) << day;
        }
    }
    // The same check one level deeper: the inner record must be separate too, so Monday's start
    // time leaves Tuesday at NA.
    engine.general_idle_intervals.at("Monday").at(Kova_Algorithm::NOT_RECORDED).insert_or_assign(
        Kova_Algorithm::START_TIME, make_datetime(2021, 5, 3, 22, 30));
    EXPECT_EQ(to_text(engine.general_idle_intervals.at("Tuesday")),
              "{'is_not_recorded': {'start_time': 'NA', 'charging_time': 'NA', 'end_time': 'NA'}}");
}

TEST(KovaAlgorithm, WeekdayNamesAreExact) {
    Kova_Algorithm engine;
    // The getter with a weekday returns a reference, so the push_back lands in the engine and the
    // getter without one sees it.
    IntervalList& sunday = engine.get_idle_interval_of_day("Sunday");
    sunday.push_back("01:00:00 - 05:30:00");
    EXPECT_EQ(engine.get_idle_interval_of_day().at("Sunday"), IntervalList{"01:00:00 - 05:30:00"});
    // Equal addresses show that the table itself is handed out, so a change made through the
    // getter changes the engine.
    EXPECT_EQ(&engine.get_idle_interval_of_day(), &engine.idle_interval_of_day);
    for (const char* bad : {"sunday", "SUNDAY", "Sun", "", "Sunday "}) {
        EXPECT_THROW(engine.get_idle_interval_of_day(bad), std::out_of_range) << bad;
        EXPECT_THROW(engine.idle_intervals_by_day.at(bad), std::out_of_range) << bad;
    }
}

TEST(KovaAlgorithm, BatteryLevelsAreExactlyTheTen) {
    Kova_Algorithm engine;
    engine.set_battery_rate_by_level(90, 1.25);
    // Setting appends: two calls for 90 leave both rates in call order.
    engine.set_battery_rate_by_level(90, 2.0);
    engine.set_battery_rate_by_level(0, 0.5);
    EXPECT_EQ(engine.get_battery_rate_by_level(90), (std::vector<double>{1.25, 2.0}));
    // 100 has no list of its own, and 5 or 95 isn't rounded to a neighbouring level. Setter and
    // getter must refuse the same values.
    for (std::int64_t bad : {100, 5, -10, 95, 1000}) {
        EXPECT_THROW(engine.set_battery_rate_by_level(bad, 1.0), std::out_of_range) << bad;
        EXPECT_THROW(engine.get_battery_rate_by_level(bad), std::out_of_range) << bad;
    }
    EXPECT_EQ(to_text(engine.battery_rate_by_level),
              "{0: [0.5], 10: [], 20: [], 30: [], 40: [], 50: [], 60: [], 70: [], 80: [], 90: [1.25, 2.0]}");
    // The getter hands out the engine's own list.
    engine.get_battery_rate_by_level(10).push_back(3.0);
    EXPECT_EQ(engine.battery_rate_by_level.at(10), std::vector<double>{3.0});
}

TEST(KovaAlgorithm, DeleteIdleIntervalOfDayRemovesTheFirstEqualText) {
    Kova_Algorithm engine;
    engine.idle_interval_of_day.at("Friday") = {"7:0 - 9:0", "1:0 - 2:0", "7:0 - 9:0"};
    // Positions 0 and 2 hold the same text. Only position 0 goes, and the other two keep their
    // order.
    engine.delete_idle_interval_of_day("7:0 - 9:0", "Friday");
    EXPECT_EQ(engine.idle_interval_of_day.at("Friday"), (IntervalList{"1:0 - 2:0", "7:0 - 9:0"}));
    // Texts are compared as written: "07:00 - 09:00" doesn't match "7:0 - 9:0" though both name
    // the same hours. A text that isn't found throws, and the last check shows that neither
    // failure changed the list.
    EXPECT_THROW(engine.delete_idle_interval_of_day("07:00 - 09:00", "Friday"), std::invalid_argument);
    EXPECT_THROW(engine.delete_idle_interval_of_day("1:0 - 2:0", "friday"), std::out_of_range);
    EXPECT_EQ(engine.idle_interval_of_day.at("Friday"), (IntervalList{"1:0 - 2:0", "7:0 - 9:0"}));
}

TEST(KovaAlgorithm, PlainAccessors) {
    Kova_Algorithm engine;
    const TimeRange first(make_datetime(2021, 5, 2, 1), make_datetime(2021, 5, 2, 5));
    const TimeRange second(make_datetime(2021, 5, 3, 1), make_datetime(2021, 5, 3, 5));
    engine.append_valid_idle_intervals(first);
    engine.append_valid_idle_intervals(second);
    EXPECT_EQ(engine.get_valid_idle_intervals(), (std::vector<TimeRange>{first, second}));

    // Appends as well and keeps duplicates, so two equal texts count as two.
    engine.set_idle_intervals_with_week("a");
    engine.set_idle_intervals_with_week("a");
    EXPECT_EQ(engine.get_idle_intervals_with_week().size(), 2u);

    const TimeBar bar{{{0.0, 1.0}, {1.0, 1.0}, {1.0, 3.0}, {0.0, 3.0}}};
    engine.append_time_bar_list(bar);
    EXPECT_EQ(engine.get_time_bar_list(), std::vector<TimeBar>{bar});

    // The row is stored without a range check, so a negative one comes back unchanged.
    engine.set_row_of_bar(-4);
    EXPECT_EQ(engine.get_row_of_bar(), -4);
    engine.get_start_date_of_week_list().push_back(make_date(2021, 5, 2));
    EXPECT_EQ(engine.start_date_of_week_list, std::vector<Date>{make_date(2021, 5, 2)});
    EXPECT_EQ(engine.get_charging_minutes(), 0);

    EXPECT_EQ(engine.get_start_time_and_end_time("01:00:00 - 05:30:00"),
              std::make_pair(std::string("01:00:00"), std::string("05:30:00")));
    // A leading separator gives an empty start time and no error, but a text without any separator
    // has no second part and throws.
    EXPECT_EQ(engine.get_start_time_and_end_time(" - 05:30:00 - x").first, "");
    EXPECT_THROW(engine.get_start_time_and_end_time("NA"), std::out_of_range);
}

TEST(KovaAlgorithm, WeeklyTableOfAReplyOutlivesReset) {
    Kova_Algorithm engine;
    engine.idle_intervals_by_day.at("Sunday") = {"01:00 - 05:30"};
    // Index 0 is Sunday, filled above, so 1 to 6 cover the rest of the week.
    for (std::size_t i = 1; i < 7; ++i) engine.idle_intervals_by_day.at(i) = {"NA"};
    // The reply takes a copy of the table. If it only referred to the engine's table, the reset
    // below would empty it.
    const AnalyzeResult reply = engine.idle_intervals_by_day;
    engine.reset();
    // is_na judges the reply as a whole: six weekdays hold the text NA here, and the reply still
    // isn't NA.
    ASSERT_FALSE(is_na(reply));
    const IntervalTable& table = std::get<IntervalTable>(reply);
    EXPECT_EQ(table.at("Sunday"), IntervalList{"01:00 - 05:30"});
    EXPECT_EQ(table.at("Saturday"), IntervalList{"NA"});
    EXPECT_EQ(engine.idle_intervals_by_day, IntervalTable{});

    const AnalyzeResult not_due = std::string("NA");
    EXPECT_TRUE(is_na(not_due));
}

}  // namespace
}  // namespace kova
