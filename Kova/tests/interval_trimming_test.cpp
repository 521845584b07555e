/*
 * Exercises the step that cuts one weekday's interval list down to its two longest entries. The
 * engine works on idle_intervals_by_day itself, so a test fills one weekday, calls the trimming
 * and reads the same list back. Together the tests fix the ranking, the order of what stays, and
 * that a bad text leaves the list as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyzer/kova_algorithm.h"

namespace kova {
namespace {

// The interval text of `minutes` minutes from start_hour:00:00 (within a day).
std::string interval_of(int start_hour, int minutes) {
    // Minutes since midnight: start 2 with 180 minutes gives 300, written as 05:00:00. Nothing
    // wraps at 24 h, so the sum must stay below 1440.
    const int end = start_hour * 60 + minutes;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:00:00 - %02d:%02d:00", start_hour, end / 60, end % 60);
    return text;
}

struct TrimCase {
    const char* name;
    std::vector<int> minutes;        // lengths in list order
    std::vector<std::size_t> kept;   // positions that stay, in order
};

TEST(TrimToTwoIntervals, KeepsTheTwoLongestInTheirOrder) {
    // One call removes as many entries as needed: the seven-entry case loses five and keeps
    // positions 0 and 6. What stays isn't sorted by length, so {60, 240, 120, 180} keeps 240
    // before 180 because of their positions.
    const std::vector<TrimCase> cases = {
        {"1, 3, 2 hours", {60, 180, 120}, {1, 2}},
        {"1, 4, 2, 3 hours", {60, 240, 120, 180}, {1, 3}},
        {"1, 5, 4, 3, 2 hours", {60, 300, 240, 180, 120}, {1, 2}},
        {"six intervals", {10, 20, 30, 40, 50, 5}, {3, 4}},
        {"seven intervals, the longest last", {70, 20, 30, 40, 50, 60, 80}, {0, 6}},
        {"1, 1, 4 hours: the earlier 1-hour interval stays", {60, 60, 240}, {0, 2}},
        {"three of 2 hours: the first two stay", {120, 120, 120}, {0, 1}},
        {"3, 1, 1, 3 hours", {180, 60, 60, 180}, {0, 3}},
        {"zero length goes before any positive length", {60, 0, 1}, {0, 2}},
        {"two intervals stay as they are", {10, 200}, {0, 1}},
        {"one interval stays", {10}, {0}},
        {"no interval", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Kova_Algorithm engine;
        IntervalList intervals;
        for (std::size_t i = 0; i < c.minutes.size(); ++i) {
            // Starts lie two hours apart, so no two texts are equal and the check can tell which
            // of several equally long intervals stayed.
            intervals.push_back(interval_of(static_cast<int>(i) * 2, c.minutes[i]));
        }
        engine.idle_intervals_by_day.at("Wednesday") = intervals;
        // Taken before the call and read after it, so the trimming must change the list where it
        // stands.
        const IntervalList* const list = &engine.idle_intervals_by_day.at("Wednesday");

        engine.trim_to_two_intervals("Wednesday");

        IntervalList expected;
        for (std::size_t position : c.kept) expected.push_back(intervals[position]);
        EXPECT_EQ(*list, expected);
    }
}

TEST(TrimToTwoIntervals, AnIntervalEndingBeforeItsStartRanksLowest) {
    Kova_Algorithm engine;
    // The lengths are -4 h, 0 s and 1 s. An end before the start isn't read as running past
    // midnight, which would make the first one 20 h and the longest.
    engine.idle_intervals_by_day.at("Friday") = {"05:00:00 - 01:00:00", "02:00:00 - 02:00:00", "03:00:00 - 03:00:01"};
    engine.trim_to_two_intervals("Friday");
    EXPECT_EQ(engine.idle_intervals_by_day.at("Friday"), (IntervalList{"02:00:00 - 02:00:00", "03:00:00 - 03:00:01"}));
}

TEST(TrimToTwoIntervals, ABadTextFailsBeforeAnythingIsRemoved) {
    // The last list has only two entries and still must fail, so the texts are read even when
    // nothing has to go. In the second list the bad text has two times but no seconds.
    const std::vector<IntervalList> lists = {
        {"01:00:00 - 02:00:00", "03:00:00 - 03:10:00", "NA"},
        {"01:00:00 - 02:00:00", "03:00 - 04:00", "05:00:00 - 05:01:00"},
        {"01:00:00 - 02:00:00", "NA"},
    };
    for (const auto& list : lists) {
        Kova_Algorithm engine;
        engine.idle_intervals_by_day.at("Monday") = list;
        EXPECT_ANY_THROW(engine.trim_to_two_intervals("Monday"));
        EXPECT_EQ(engine.idle_intervals_by_day.at("Monday"), list);
    }
}

TEST(TrimToTwoIntervals, UnknownWeekdayFails) {
    Kova_Algorithm engine;
    // Weekday keys are case-sensitive, and an unknown one is an error, not an empty list to skip.
    EXPECT_THROW(engine.trim_to_two_intervals("monday"), std::out_of_range);
}

}  // namespace
}  // namespace kova
