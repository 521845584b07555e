/*
 * Checks the charging time worked out from a rate and a capacity, the rule for storing it, and the
 * pass that moves the ends of idle intervals back by that many minutes. The interval tests share
 * one fixture: they fill the engine's weekly table, run the pass with 60 minutes and compare the
 * days that still hold intervals, in some tests also the printed text. The pass goes from Sunday
 * to Saturday and can rewrite the day before, with Saturday standing before Sunday, so the order
 * of the days and of the intervals within a day decides the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyzer/kova_algorithm.h"

namespace kova {
namespace {

struct MinutesCase {
    double charging_rate;
    std::int64_t full_capacity;
    std::int64_t expected;
};

TEST(CalculateChargingTime, FifthOfTheCapacityAtTheRatePlusTenCappedAtTwoHours) {
    // The rate divides a fifth of the capacity: 50000 / 5 / 100 = 100, plus 10 gives 110. The
    // fraction is dropped, so 119.47 becomes 119. A zero rate of either sign gives 60 whatever the
    // capacity. Results below 10 are raised to 10: a capacity of -50000 gives -100 + 10 = -90.
    // With 1e-300 the quotient is about 1e304, far outside std::int64_t, so the cap has to come
    // before the conversion to an integer.
    const std::vector<MinutesCase> cases = {
        {100.0, 50000, 110},
        {95.0, 52000, 119},   // 119.47
        {100.0, 56000, 120},  // 122 capped
        {100.0, 55000, 120},  // exactly 120
        {12.5, 0, 10},
        {0.0, 50000, 60},
        {-0.0, 50000, 60},
        {0.0, 0, 60},
        {1e-300, 50000, 120},
        {std::numeric_limits<double>::infinity(), 50000, 10},
        // A malformed report must not move the ends later than the idle time.
        {100.0, -50000, 10},
        {-100.0, 50000, 10},
    };
    const Kova_Algorithm engine;
    for (const auto& c : cases) {
        EXPECT_EQ(engine.calculate_charging_time(c.charging_rate, c.full_capacity), c.expected)
            << c.charging_rate << " " << c.full_capacity;
    }
}

TEST(CalculateChargingTime, NotANumberRateFails) {
    const Kova_Algorithm engine;
    // NaN compares false with any number, so a zero test and a cap at 120 would both let it
    // through; it has to be rejected by a check of its own.
    EXPECT_THROW(engine.calculate_charging_time(std::nan(""), 50000), std::invalid_argument);
}

TEST(SetChargingMinutes, TakesAValueOnlyFromZeroOrSixtyAndFallsBackAboveTwoHours) {
    struct Step {
        std::int64_t given;
        std::int64_t total_after;
    };
    // From 0 the total takes 90, and 90 then blocks the later 45. From 0 again, 150 is above 120
    // and is stored as 60; since 60 still counts as open, the 45 that follows is taken.
    const std::vector<std::pair<std::int64_t, std::vector<Step>>> runs = {
        {0, {{90, 90}, {45, 90}}},
        {0, {{150, 60}, {45, 45}}},
        {60, {{100, 100}}},
    };
    for (const auto& [initial, steps] : runs) {
        Kova_Algorithm engine;
        engine.total_charging_minutes = initial;
        for (const auto& step : steps) {
            engine.set_charging_minutes(step.given);
            EXPECT_EQ(engine.get_charging_minutes(), step.total_after) << initial << " then " << step.given;
        }
    }
}

using Week = std::map<std::string, IntervalList>;

class ChargingWindows : public ::testing::Test {
protected:
    Kova_Algorithm engine;
    std::ostringstream out;
    // Has to stay below out: members are built in order and destroyed in reverse, so the sink gets
    // a live stream and is gone before that stream is.
    ScopedOutputSink sink{out};

    // Replaces only the days named in week. The others keep their lists, so a test that fills
    // twice has to call engine.reset() in between.
    void fill(const Week& week) {
        for (const auto& [day, list] : week) engine.idle_intervals_by_day.at(day) = list;
    }
    // Days with an empty list are left out, so a day the pass has emptied compares equal to one
    // that never had an interval.
    Week table() const {
        Week week;
        for (std::size_t pos = 0; pos < IntervalTable::size(); ++pos) {
            const auto& list = engine.idle_intervals_by_day.at(pos);
            if (!list.empty()) week[std::string(IntervalTable::key(pos))] = list;
        }
        return week;
    }
};

TEST_F(ChargingWindows, WeekWithPiecesAcrossMidnight) {
    fill({
        {"Sunday", {"00:00:00 - 00:30:00", "13:00:00 - 16:00:00"}},
        {"Monday", {"01:00:00 - 06:30:00", "22:00:00 - 23:59:59"}},
        {"Tuesday", {"00:00:00 - 05:00:00"}},
        {"Wednesday", {"02:00:00 - 02:40:00"}},
        {"Friday", {"23:00:00 - 23:59:59"}},
        {"Saturday", {"00:00:00 - 00:20:00", "21:00:00 - 23:59:59"}},
    });

    // Sunday's 00:30 less an hour is Saturday 23:30, so the Sunday piece goes and Saturday's end
    // takes that time. Monday's 23:59:59 stays because Tuesday goes on at 00:00:00, and the hour
    // comes off Tuesday's 05:00 instead. Wednesday's 02:40 would become 01:40, before its start,
    // so that interval is deleted.
    engine.transform_idle_time_to_charging_time(60);

    EXPECT_EQ(table(), (Week{
                           {"Sunday", {"13:00:00 - 15:00:00"}},
                           {"Monday", {"01:00:00 - 05:30:00", "22:00:00 - 23:59:59"}},
                           {"Tuesday", {"00:00:00 - 04:00:00"}},
                           {"Friday", {"23:00:00 - 23:20:00"}},
                           // Moved once, in Sunday's turn.
                           {"Saturday", {"21:00:00 - 23:30:00"}},
                       }));

    const std::string output = out.str();
    // The cut is at the header of Monday's block, so Sunday's whole block is compared exactly. The
    // second interval is still printed with index 1 although the first has been deleted: the index
    // counts positions in the list as it was before the day's turn.
    EXPECT_EQ(output.substr(0, output.find("yesterday: Sunday")),
              "transform end time to charging time\n"
              "yesterday: Saturday today: Sunday tomorrow: Monday\n"
              "Sunday 0 start: 00:00:00 end: 00:30:00\n"
              "delete current interval since charging time is yesterday 00:00:00 - 00:30:00\n"
              "Saturday change from 2000-01-01 00:30:00 to 1999-12-31 23:30:00\n"
              "Sunday 1 start: 13:00:00 end: 16:00:00\n"
              "Sunday change from 2000-01-01 16:00:00 to 2000-01-01 15:00:00\n"
              "Sunday ['13:00:00 - 15:00:00'] \n"
              "\n");
    // Sunday's midnight piece is gone by Saturday's turn, so it can no longer show that Saturday's
    // end was dealt with. The end already moved to 23:30 has to be left alone all the same; a
    // second move would make it 22:30.
    EXPECT_NE(output.find("yesterday: Friday today: Saturday tomorrow: Sunday\n"
                          "Saturday 0 start: 00:00:00 end: 00:20:00\n"
                          "delete current interval since charging time is yesterday 00:00:00 - 00:20:00\n"
                          "Friday change from 2000-01-01 00:20:00 to 1999-12-31 23:20:00\n"
                          "Saturday 1 start: 21:00:00 end: 23:30:00\n"
                          "Saturday ['21:00:00 - 23:30:00'] \n\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Monday 1 start: 22:00:00 end: 23:59:59\n"
                          "do not modify end time since it is continuous midnight\n"),
              std::string::npos);
    EXPECT_NE(output.find("delete current interval since charging time is ealier than start time "
                          "02:00:00 - 02:40:00\n"),
              std::string::npos);
}

struct WindowCase {
    const char* name;
    Week before;
    Week after;
};

// An interval is deleted only when its new end lies before its start; an equal end leaves a
// zero-length interval. For the day before, this is judged after all of today's intervals have
// been handled, not after each rewrite, so the last rewrite decides.
TEST_F(ChargingWindows, EndsMoveBackByTheChargingMinutes) {
    // Tuesday's ends 00:10 and 00:50 give Monday 23:10 and then 23:50. Against a start of 23:20
    // the first is inverted, but the second replaces it and the interval stays; in the reverse
    // order 23:10 comes last and the interval is deleted. In the Saturday case only the first
    // piece up to midnight takes Sunday's 23:30 and is deleted, being 23:50 - 23:30; the other
    // moves by the plain rule in Saturday's own turn, to 22:59:59.
    const std::vector<WindowCase> cases = {
        {"a charging time equal to the start leaves an instant", {{"Monday", {"01:00:00 - 02:00:00"}}},
         {{"Monday", {"01:00:00 - 01:00:00"}}}},
        {"a charging time equal to midnight leaves an instant",
         {{"Monday", {"22:00:00 - 23:59:59"}}, {"Tuesday", {"00:00:00 - 01:00:00"}}},
         {{"Monday", {"22:00:00 - 23:59:59"}}, {"Tuesday", {"00:00:00 - 00:00:00"}}}},
        {"before midnight without a piece the day before is deleted", {{"Tuesday", {"00:00:00 - 00:30:00"}}}, {}},
        {"a piece up to midnight without a continuation moves", {{"Monday", {"22:00:00 - 23:59:59"}}},
         {{"Monday", {"22:00:00 - 22:59:59"}}}},
        {"the last interval before midnight decides the day before",
         {{"Monday", {"22:00:00 - 23:59:59"}}, {"Tuesday", {"00:00:00 - 00:05:00", "00:10:00 - 00:40:00"}}},
         {{"Monday", {"22:00:00 - 23:40:00"}}}},
        {"a day before left ending before its start is deleted",
         {{"Monday", {"23:50:00 - 23:59:59"}}, {"Tuesday", {"00:00:00 - 00:30:00"}}}, {}},
        {"an inverted rewrite followed by a sound one stays",
         {{"Monday", {"23:20:00 - 23:59:59"}}, {"Tuesday", {"00:00:00 - 00:10:00", "00:20:00 - 00:50:00"}}},
         {{"Monday", {"23:20:00 - 23:50:00"}}}},
        {"a sound rewrite followed by an inverted one is deleted",
         {{"Monday", {"01:00:00 - 02:00:00", "23:20:00 - 23:59:59"}},
          {"Tuesday", {"00:20:00 - 00:50:00", "00:00:00 - 00:10:00"}}},
         {{"Monday", {"01:00:00 - 01:00:00"}}}},
        {"Saturday ending before its start after Sunday's turn is deleted, not walked",
         {{"Saturday", {"23:50:00 - 23:59:59", "21:00:00 - 23:59:59"}}, {"Sunday", {"00:00:00 - 00:30:00"}}},
         {{"Saturday", {"21:00:00 - 22:59:59"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        fill(c.before);
        engine.transform_idle_time_to_charging_time(60);
        EXPECT_EQ(table(), c.after);
    }
}

TEST_F(ChargingWindows, DeletedDayBeforeIsReportedBeforeTheDayIsPrinted) {
    fill({{"Monday", {"23:50:00 - 23:59:59"}}, {"Tuesday", {"00:00:00 - 00:30:00"}}});
    engine.transform_idle_time_to_charging_time(60);
    // The deletion message shows the interval with its rewritten end, 23:50:00 - 23:30:00, and
    // comes before Tuesday's list because the day before is settled within today's turn.
    EXPECT_NE(out.str().find("Tuesday 0 start: 00:00:00 end: 00:30:00\n"
                             "delete current interval since charging time is yesterday 00:00:00 - 00:30:00\n"
                             "Monday change from 2000-01-01 00:30:00 to 1999-12-31 23:30:00\n"
                             "delete yesterday interval since charging time is ealier than start time "
                             "23:50:00 - 23:30:00\n"
                             "Tuesday [] \n\n"),
              std::string::npos)
        << out.str();
}

TEST_F(ChargingWindows, EmptyWeekPrintsEveryDayAndChangesNothing) {
    engine.transform_idle_time_to_charging_time(60);
    std::string expected = "transform end time to charging time\n";
    for (std::size_t pos = 0; pos < IntervalTable::size(); ++pos) {
        const std::string day(IntervalTable::key(pos));
        // Adding 6 modulo 7 steps back one day without taking the unsigned pos below zero: Sunday
        // at 0 gives 6, Saturday.
        expected += "yesterday: " + std::string(IntervalTable::key((pos + 6) % 7)) + " today: " + day +
                    " tomorrow: " + std::string(IntervalTable::key((pos + 1) % 7)) + "\n" + day + " [] \n\n";
    }
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(table(), Week{});
}

TEST_F(ChargingWindows, FailureLeavesEarlierDaysFinalAndTheFailingDayUnchanged) {
    fill({
        {"Sunday", {"13:00:00 - 16:00:00", "22:00:00 - 23:59:59"}},
        {"Monday", {"00:00:00 - 00:30:00", "NA"}},
        {"Tuesday", {"01:00:00 - 05:00:00"}},
    });
    EXPECT_THROW(engine.transform_idle_time_to_charging_time(60), std::out_of_range);
    // Sunday's second end has become 23:30 through Monday's 00:30, so the failing day has already
    // changed the day before. Monday's own list still holds the piece that would have been
    // deleted, and Tuesday, which comes later, is untouched.
    EXPECT_EQ(table(), (Week{
                           {"Sunday", {"13:00:00 - 15:00:00", "22:00:00 - 23:30:00"}},
                           {"Monday", {"00:00:00 - 00:30:00", "NA"}},
                           {"Tuesday", {"01:00:00 - 05:00:00"}},
                       }));

    engine.reset();
    fill({{"Wednesday", {"01:00 - 05:00"}}});
    // Times without seconds fail with another exception type than "NA" does. Neither type derives
    // from the other, so a caller that catches only one misses the other.
    EXPECT_THROW(engine.transform_idle_time_to_charging_time(60), std::invalid_argument);
    EXPECT_EQ(table(), (Week{{"Wednesday", {"01:00 - 05:00"}}}));
}

}  // namespace
}  // namespace kova
