/*
 * Drives the part of Kova_Algorithm that turns recorded idle times into interval texts for each
 * weekday. A weekday's record starts as "is_not_recorded" with "NA" sections; it is renamed to
 * "is_recorded", gets its start and charging times, and generate_idle_intervals_in_a_day then
 * writes the result to idle_interval_of_day. The tests take the steps one at a time first and then
 * run the whole path from a table of cases. Printed lines are part of what is checked, so the
 * fixture catches the output in a stream, and a test empties it between steps.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "analyzer/kova_algorithm.h"

namespace kova {
namespace {

using Week = std::map<std::string, IntervalList>;

class GeneralIdleRecordTest : public ::testing::Test {
protected:
    Kova_Algorithm engine;
    std::ostringstream out;
    // Stands below `out` because it writes there: it is built after the stream and destroyed
    // before it.
    ScopedOutputSink sink{out};

    // Empties the stream as it reads it, so the next expectation sees only the lines printed since
    // this call.
    std::string take_output() {
        std::string text = out.str();
        out.str("");
        return text;
    }

    // Gives a reference into the engine's own table, so a test can write through it. It throws
    // std::out_of_range if the day or the kind is not there, for instance after the kind was
    // renamed.
    GeneralIdleSections& sections_of(const std::string& day, const std::string& kind) {
        return engine.general_idle_intervals.at(day).at(kind);
    }

    // The rename has to come first, since the setter stores a section only under a kind that
    // exists. It expects a day that is still "is_not_recorded", as after a reset. The rename
    // prints a line, which a test that compares output has to take away before it goes on.
    void record(const std::string& day, GeneralIdleTime start, GeneralIdleTime charging) {
        engine.update_general_idle_intervals(day, "is_not_recorded", "is_recorded");
        engine.set_general_idle_intervals(start, day, "is_recorded", "start_time");
        engine.set_general_idle_intervals(charging, day, "is_recorded", "charging_time");
    }

    // Collects the weekdays that have at least one interval. Comparing the result with an expected
    // Week therefore also proves that the days not named there are empty.
    Week day_intervals() const {
        Week week;
        for (std::size_t pos = 0; pos < IntervalTable::size(); ++pos) {
            const auto& list = engine.idle_interval_of_day.at(pos);
            if (!list.empty()) week[std::string(IntervalTable::key(pos))] = list;
        }
        return week;
    }
};

TEST_F(GeneralIdleRecordTest, SetStoresASectionOnlyInAnExistingRecord) {
    const DateTime at = make_datetime(2021, 5, 3, 22);
    engine.set_general_idle_intervals(at, "Monday", "is_not_recorded", "start_time");
    EXPECT_EQ(sections_of("Monday", "is_not_recorded").at("start_time"), GeneralIdleTime{at});
    // The same section on another day still holds its initial "NA", so the write touched Monday
    // alone.
    EXPECT_EQ(sections_of("Tuesday", "is_not_recorded").at("start_time"), GeneralIdleTime{std::string("NA")});

    // A missing section is added last.
    engine.set_general_idle_intervals(at, "Monday", "is_not_recorded", "extra");
    // The text shows the sections in the order they were added, not sorted by name: "extra" comes
    // after "end_time".
    EXPECT_EQ(to_text(sections_of("Monday", "is_not_recorded")),
              "{'start_time': 2021-05-03 22:00:00, 'charging_time': 'NA', 'end_time': 'NA', "
              "'extra': 2021-05-03 22:00:00}");
    take_output();

    const GeneralIdleTable before = engine.general_idle_intervals;
    engine.set_general_idle_intervals(at, "Monday", "is_recorded", "start_time");
    // A kind that is not there is only reported, not thrown, and the table stays as it was.
    // Compare an unknown day, which throws.
    EXPECT_EQ(take_output(), "cannot set 2021-05-03 22:00:00 to Monday is_recorded start_time\n");
    engine.set_general_idle_intervals(GeneralIdleSections{}, "Monday", "is_recorded");
    EXPECT_EQ(take_output(), "cannot set {} to Monday is_recorded\n");
    // A day without a record changes nothing.
    engine.set_general_idle_intervals(at, "Monday");
    EXPECT_EQ(engine.general_idle_intervals, before);
}

TEST_F(GeneralIdleRecordTest, SetReplacesASectionMapOrTheWholeTable) {
    GeneralIdleSections sections{{"start_time", make_datetime(2021, 5, 4, 1)}};
    engine.set_general_idle_intervals(sections, "Tuesday", "is_not_recorded");
    EXPECT_EQ(sections_of("Tuesday", "is_not_recorded"), sections);

    GeneralIdleTable table;
    engine.set_general_idle_intervals(table);
    EXPECT_EQ(engine.general_idle_intervals, table);
}

TEST_F(GeneralIdleRecordTest, SetFailures) {
    const DateTime at = make_datetime(2021, 5, 3, 22);
    const GeneralIdleTable before = engine.general_idle_intervals;
    // A kind without a day is not taken as a call for the whole table: the day lookup fails.
    EXPECT_THROW(engine.set_general_idle_intervals(at, std::nullopt, "is_not_recorded", "start_time"),
                 std::out_of_range);
    // Day names are matched exactly, so the lower-case name is unknown.
    EXPECT_THROW(engine.set_general_idle_intervals(at, "monday", "is_not_recorded", "start_time"), std::out_of_range);
    // A value of the wrong kind for the level chosen.
    EXPECT_THROW(engine.set_general_idle_intervals(at, "Monday", "is_not_recorded"), std::invalid_argument);
    // The arguments given pick the level, and the value must fit it: a time for a section, a
    // section map for a kind, a table when there is no day.
    EXPECT_THROW(engine.set_general_idle_intervals(GeneralIdleSections{}, "Monday", "is_not_recorded", "start_time"),
                 std::invalid_argument);
    EXPECT_THROW(engine.set_general_idle_intervals(at), std::invalid_argument);
    // One comparison after all the failing calls is enough to show that none of them left a
    // partial change.
    EXPECT_EQ(engine.general_idle_intervals, before);
}

TEST_F(GeneralIdleRecordTest, GetFindsTheEnginesOwnValues) {
    using Lookup = Kova_Algorithm::GeneralIdleLookup;

    const Lookup table = engine.get_general_idle_intervals();
    ASSERT_TRUE(std::holds_alternative<GeneralIdleTable*>(table));
    // The address is compared, not the content: callers get a pointer into the engine, and a write
    // through it changes the engine, as the charging_time step below does.
    EXPECT_EQ(std::get<GeneralIdleTable*>(table), &engine.general_idle_intervals);
    // Without a day, record and section do not matter.
    EXPECT_EQ(std::get<GeneralIdleTable*>(engine.get_general_idle_intervals(std::nullopt, "x", "y")),
              &engine.general_idle_intervals);

    const Lookup day_record = engine.get_general_idle_intervals("Monday");
    EXPECT_EQ(std::get<GeneralIdleRecord*>(day_record), &engine.general_idle_intervals.at("Monday"));

    const Lookup sections = engine.get_general_idle_intervals("Monday", "is_not_recorded");
    EXPECT_EQ(std::get<GeneralIdleSections*>(sections), &sections_of("Monday", "is_not_recorded"));

    const Lookup section = engine.get_general_idle_intervals("Monday", "is_not_recorded", "charging_time");
    *std::get<GeneralIdleTime*>(section) = make_datetime(2021, 5, 4, 6);
    EXPECT_EQ(sections_of("Monday", "is_not_recorded").at("charging_time"),
              GeneralIdleTime{make_datetime(2021, 5, 4, 6)});

    // A section asked for without a kind finds nothing and prints nothing, although the day alone
    // would give its record.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(engine.get_general_idle_intervals("Monday", std::nullopt, "x")));
    EXPECT_EQ(take_output(), "");

    EXPECT_TRUE(std::holds_alternative<std::monostate>(engine.get_general_idle_intervals("Monday", "is_recorded")));
    // A missing kind gives an empty result and a message, while a missing section or an unknown
    // day throws. A caller has to handle both ways.
    EXPECT_EQ(take_output(), "\tthere is no is_recorded general idle data in Monday\n");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        engine.get_general_idle_intervals("Monday", "is_recorded", "start_time")));
    EXPECT_EQ(take_output(), "\tthere is no is_recorded general idle data in Monday start_time\n");

    EXPECT_THROW(engine.get_general_idle_intervals("Monday", "is_not_recorded", "missing"), std::out_of_range);
    EXPECT_THROW(engine.get_general_idle_intervals("Mon"), std::out_of_range);
}

TEST_F(GeneralIdleRecordTest, UpdateRenamesTheRecordKind) {
    sections_of("Monday", "is_not_recorded").at("start_time") = make_datetime(2021, 5, 3, 22);
    const GeneralIdleSections sections = sections_of("Monday", "is_not_recorded");

    engine.update_general_idle_intervals("Monday", "is_not_recorded", "is_recorded");
    EXPECT_EQ(take_output(), "\tMonday change to recorded\n");
    const GeneralIdleRecord& record = engine.general_idle_intervals.at("Monday");
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record.begin()->first, "is_recorded");
    EXPECT_EQ(record.begin()->second, sections);

    // The target kind is already there, so the second call only says so and does not look for the
    // original, which is gone by now.
    engine.update_general_idle_intervals("Monday", "is_not_recorded", "is_recorded");
    EXPECT_EQ(take_output(), "Monday general idle is already is_recorded\n");
    EXPECT_EQ(record.size(), 1u);

    // The message comes first, whatever the target; a missing original fails.
    EXPECT_THROW(engine.update_general_idle_intervals("Monday", "is_not_recorded", "other"), std::out_of_range);
    // The line says "recorded" although the target was "other", and it is out before the lookup of
    // the original throws. Printed output is thus no proof that the rename took place.
    EXPECT_EQ(take_output(), "\tMonday change to recorded\n");
    EXPECT_EQ(record.begin()->first, "is_recorded");
    EXPECT_THROW(engine.update_general_idle_intervals("Funday", "a", "b"), std::out_of_range);
}

TEST_F(GeneralIdleRecordTest, DayIntervalsHoldAtMostTwoUnlessReplaced) {
    engine.set_idle_interval_of_day("7:0 - 9:0", "Friday");
    // Entries are compared as text, not as times: this spelling of the same hours counts as a
    // second interval and fills the day, which is why the next append is refused.
    engine.set_idle_interval_of_day("07:00 - 09:00", "Friday");
    EXPECT_EQ(take_output(), "");
    engine.set_idle_interval_of_day("10:0 - 11:0", "Friday");
    EXPECT_EQ(take_output(), "[Warning] cannot append 10:0 - 11:0 since Friday already have two intervals\n");
    // With a position the call replaces that entry instead of appending, so the limit of two does
    // not apply.
    engine.set_idle_interval_of_day("10:0 - 11:0", "Friday", 1);
    EXPECT_EQ(engine.idle_interval_of_day.at("Friday"), (IntervalList{"7:0 - 9:0", "10:0 - 11:0"}));

    // Position 2 is past the end of a list of two; a replacement cannot make the list longer.
    EXPECT_THROW(engine.set_idle_interval_of_day("1:0 - 2:0", "Friday", 2), std::out_of_range);
    EXPECT_THROW(engine.set_idle_interval_of_day("1:0 - 2:0", "friday"), std::out_of_range);
    // Without a day the call does nothing, as the next comparison shows.
    engine.set_idle_interval_of_day("1:0 - 2:0");
    EXPECT_EQ(day_intervals(), (Week{{"Friday", {"7:0 - 9:0", "10:0 - 11:0"}}}));
}

TEST_F(GeneralIdleRecordTest, RecordedDateMovesForwardByWholeWeeks) {
    struct Case {
        DateTime record_time;
        DateTime current_time;
        DateTime expected;
    };
    // The record moves in steps of seven days, keeping its weekday and time, until it is less than
    // six days behind. From 4 January 08:00 with the current time 21 January 09:00, the 11th is
    // still ten days behind, so it goes on to the 18th. One second less than six days is near
    // enough to stay on the 11th. A record already ahead of the current time still moves on by one
    // week.
    const std::vector<Case> cases = {
        {make_datetime(2021, 1, 4, 8), make_datetime(2021, 1, 21, 9), make_datetime(2021, 1, 18, 8)},
        // Exactly six days behind is still too far.
        {make_datetime(2021, 1, 4, 8), make_datetime(2021, 1, 17, 8), make_datetime(2021, 1, 18, 8)},
        {make_datetime(2021, 1, 4, 8), make_datetime(2021, 1, 17, 7, 59, 59), make_datetime(2021, 1, 11, 8)},
        {make_datetime(2021, 1, 4, 8), make_datetime(2021, 1, 1), make_datetime(2021, 1, 11, 8)},
        {make_datetime(2020, 1, 6, 8), make_datetime(2021, 1, 5, 9), make_datetime(2021, 1, 4, 8)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine.transform_recored_date_to_current_week(c.record_time, c.current_time), c.expected)
            << datetime_text(c.record_time) << " at " << datetime_text(c.current_time);
    }
}

TEST_F(GeneralIdleRecordTest, NoRecordedWeekdayGivesNoDayInterval) {
    engine.generate_idle_intervals_in_a_day();
    // The heading and the closing empty line are printed even when there is nothing to generate.
    EXPECT_EQ(take_output(), "generate idle intervals in a day from intersection intervals\n\n");
    EXPECT_EQ(day_intervals(), Week{});
}

// One run of the generator: `before` is laid into the day lists, one weekday is recorded with
// `start` and `charging`, and `after` and `lines` are what must come out.
struct GenerateCase {
    const char* name;
    const char* day;
    DateTime start;
    DateTime charging;
    Week before;
    Week after;
    std::string lines;  // between the heading and the closing empty line
};

TEST_F(GeneralIdleRecordTest, RecordsBecomeDayIntervalsSplitAtMidnight) {
    // When the two dates differ, the recorded day runs to 23:59 and the rest, from 0:0, goes to
    // the weekday of the charging date, even two dates later or earlier. An entry there that meets
    // this rest is replaced by the overlap: 0:0 - 7:5 and 5:0 - 9:0 give 05:00 - 07:05. Without a
    // meeting the rest is appended if there is room and dropped without a message if not. Overlaps
    // are written with two digits, new entries without padding.
    const std::vector<GenerateCase> cases = {
        {"charging on the next date", "Monday", make_datetime(2021, 5, 3, 22, 30), make_datetime(2021, 5, 4, 6, 15),
         {}, {{"Monday", {"22:30 - 23:59"}}, {"Tuesday", {"0:0 - 6:15"}}},
         "\tMonday 22:30 - 23:59\n\tcompensatory append: Tuesday 0:0 - 6:15\n"},
        {"the same date", "Monday", make_datetime(2021, 5, 3, 7, 5), make_datetime(2021, 5, 3, 9), {},
         {{"Monday", {"7:5 - 9:0"}}}, "\tMonday 7:5 - 9:0\n"},
        {"Saturday's next-day part meets Sunday's entry", "Saturday", make_datetime(2021, 5, 8, 23),
         make_datetime(2021, 5, 9, 7, 5), {{"Sunday", {"5:0 - 9:0"}}},
         {{"Saturday", {"23:0 - 23:59"}}, {"Sunday", {"05:00 - 07:05"}}},
         "\tSaturday 23:0 - 23:59\n\tcompensatory update Sunday 05:00 - 07:05\n"},
        {"touching gives an instant", "Monday", make_datetime(2021, 5, 3, 22), make_datetime(2021, 5, 4, 6),
         {{"Tuesday", {"6:0 - 8:0"}}}, {{"Monday", {"22:0 - 23:59"}}, {"Tuesday", {"06:00 - 06:00"}}},
         "\tMonday 22:0 - 23:59\n\tcompensatory update Tuesday 06:00 - 06:00\n"},
        {"charging at midnight", "Monday", make_datetime(2021, 5, 3, 22), make_datetime(2021, 5, 4, 0), {},
         {{"Monday", {"22:0 - 23:59"}}, {"Tuesday", {"0:0 - 0:0"}}},
         "\tMonday 22:0 - 23:59\n\tcompensatory append: Tuesday 0:0 - 0:0\n"},
        {"two dates later", "Monday", make_datetime(2021, 5, 3, 22), make_datetime(2021, 5, 5, 3), {},
         {{"Monday", {"22:0 - 23:59"}}, {"Wednesday", {"0:0 - 3:0"}}},
         "\tMonday 22:0 - 23:59\n\tcompensatory append: Wednesday 0:0 - 3:0\n"},
        {"an earlier date", "Monday", make_datetime(2021, 5, 3, 22), make_datetime(2021, 5, 2, 3), {},
         {{"Monday", {"22:0 - 23:59"}}, {"Sunday", {"0:0 - 3:0"}}},
         "\tMonday 22:0 - 23:59\n\tcompensatory append: Sunday 0:0 - 3:0\n"},
        {"one day before Sunday is Saturday", "Sunday", make_datetime(2021, 5, 2, 22), make_datetime(2021, 5, 1, 3),
         {}, {{"Sunday", {"22:0 - 23:59"}}, {"Saturday", {"0:0 - 3:0"}}},
         "\tSunday 22:0 - 23:59\n\tcompensatory append: Saturday 0:0 - 3:0\n"},
        {"an entry not met is followed by the next-day part", "Monday", make_datetime(2021, 5, 3, 22, 30),
         make_datetime(2021, 5, 4, 6, 15), {{"Tuesday", {"10:0 - 12:0"}}},
         {{"Monday", {"22:30 - 23:59"}}, {"Tuesday", {"10:0 - 12:0", "0:0 - 6:15"}}},
         "\tMonday 22:30 - 23:59\n\tcompensatory append Tuesday 0:0 - 6:15\n"},
        {"a full next day keeps its entries", "Monday", make_datetime(2021, 5, 3, 22, 30),
         make_datetime(2021, 5, 4, 6, 15), {{"Tuesday", {"10:0 - 12:0", "13:0 - 14:0"}}},
         {{"Monday", {"22:30 - 23:59"}}, {"Tuesday", {"10:0 - 12:0", "13:0 - 14:0"}}}, "\tMonday 22:30 - 23:59\n"},
        {"a full weekday gets no third entry", "Monday", make_datetime(2021, 5, 3, 7, 5), make_datetime(2021, 5, 3, 9),
         {{"Monday", {"1:0 - 2:0", "3:0 - 4:0"}}}, {{"Monday", {"1:0 - 2:0", "3:0 - 4:0"}}},
         "\tMonday 7:5 - 9:0\n[Warning] cannot append 7:5 - 9:0 since Monday already have two intervals\n"},
        {"an entry already there is not added twice", "Monday", make_datetime(2021, 5, 3, 7, 5),
         make_datetime(2021, 5, 3, 9), {{"Monday", {"1:0 - 2:0", "7:5 - 9:0"}}},
         {{"Monday", {"1:0 - 2:0", "7:5 - 9:0"}}}, "\tMonday 7:5 - 9:0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one engine, so the reset must clear both the record and the day lists of
        // the case before. The lists are filled after it, or it would wipe them.
        engine.reset();
        for (const auto& [day, list] : c.before) engine.idle_interval_of_day.at(day) = list;
        record(c.day, c.start, c.charging);
        // Drops the line printed by the rename in record(), so that the text compared below is the
        // generator's alone.
        take_output();

        engine.generate_idle_intervals_in_a_day();

        EXPECT_EQ(day_intervals(), c.after);
        EXPECT_EQ(take_output(),
                  "generate idle intervals in a day from intersection intervals\n" + c.lines + "\n");
    }
}

TEST_F(GeneralIdleRecordTest, GeneratingTwiceAddsNothingNew) {
    record("Monday", make_datetime(2021, 5, 3, 22, 30), make_datetime(2021, 5, 4, 6, 15));
    engine.generate_idle_intervals_in_a_day();
    engine.generate_idle_intervals_in_a_day();
    // On the second run Tuesday's entry meets itself. An overlap written back would read 00:00 -
    // 06:15, so the unpadded text shows that an identical entry is left alone.
    EXPECT_EQ(day_intervals(), (Week{{"Monday", {"22:30 - 23:59"}}, {"Tuesday", {"0:0 - 6:15"}}}));
}

TEST_F(GeneralIdleRecordTest, GeneratingFailsOnWhatIsNoRecordedTime) {
    // The start is still the text "NA" and not a time, so the record cannot be turned into an
    // interval.
    record("Monday", std::string("NA"), make_datetime(2021, 5, 4, 6, 15));
    EXPECT_THROW(engine.generate_idle_intervals_in_a_day(), std::invalid_argument);

    engine.reset();
    record("Monday", make_datetime(2021, 5, 3, 22), make_datetime(2021, 5, 4, 6));
    // Entries already in a day list are parsed when the next-day part is compared with them, and
    // times with seconds do not fit the hour and minute form.
    engine.idle_interval_of_day.at("Tuesday") = {"05:00:00 - 07:00:00"};
    EXPECT_THROW(engine.generate_idle_intervals_in_a_day(), std::invalid_argument);

    engine.reset();
    record("Monday", make_datetime(2021, 5, 3, 22), make_datetime(2021, 5, 4, 6));
    engine.idle_interval_of_day.at("Tuesday") = {"9:0 - 7:0"};
    // The entry ends before it starts. Only the failure is fixed here, not its type.
    EXPECT_ANY_THROW(engine.generate_idle_intervals_in_a_day());

    engine.reset();
    engine.update_general_idle_intervals("Monday", "is_not_recorded", "is_recorded");
    engine.general_idle_intervals.at("Monday").at("is_recorded").erase("charging_time");
    // The start is set to a real time, so that the missing charging_time is the only thing left to
    // fail. An absent section gives std::out_of_range, unlike one that holds "NA".
    engine.set_general_idle_intervals(make_datetime(2021, 5, 3, 22), "Monday", "is_recorded", "start_time");
    EXPECT_THROW(engine.generate_idle_intervals_in_a_day(), std::out_of_range);
}

}  // namespace
}  // namespace kova
