/*
 * Exercises TimeRange, a pair of date-times that may each be unset and that both count as inside,
 * and append_date_to_interval, which builds one from an interval text and a date. Building an
 * inverted or half-open range is allowed; refusal comes when it is validated or intersected, with
 * std::invalid_argument for inversion and type_error for an unset end. Expected values are largely
 * set against one shared constant, 01:00 to 05:30 on 2 May 2021, and the tests that build ranges
 * from bare times install a clock showing that day.
 */
#include "time_operation/time_range.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kova {
namespace {

DateTime on_may_2(int hour, int minute = 0, int second = 0) { return make_datetime(2021, 5, 2, hour, minute, second); }

// Initialised before any test can install a clock, so it is built from full date-times; bare time
// texts would take the day of the run.
const TimeRange one_to_half_past_five{on_may_2(1), on_may_2(5, 30)};

// Both ends belong to the range: 05:30:00 is inside and 05:30:01 is not. Membership also takes a
// text, with either a T or a blank between date and time, and a text that cannot be read throws
// instead of counting as outside.
TEST(TimeRange, LengthTextAndMembership) {
    EXPECT_EQ(one_to_half_past_five.get_timedelta_second(), 16200);
    EXPECT_EQ(one_to_half_past_five.text(), "2021-05-02T01:00:00 - 2021-05-02T05:30:00");
    EXPECT_TRUE(one_to_half_past_five.is_set());
    EXPECT_TRUE(one_to_half_past_five.contains(on_may_2(1)));
    EXPECT_TRUE(one_to_half_past_five.contains(on_may_2(5, 30)));
    EXPECT_FALSE(one_to_half_past_five.contains(on_may_2(0, 59, 59)));
    EXPECT_FALSE(one_to_half_past_five.contains(on_may_2(5, 30, 1)));
    EXPECT_TRUE(one_to_half_past_five.contains(std::string_view("2021-05-02T03:00:00")));
    EXPECT_TRUE(one_to_half_past_five.contains(std::string_view("2021-05-02 05:30:00")));
    EXPECT_FALSE(one_to_half_past_five.contains(std::string_view("2021-05-03T03:00:00")));
    EXPECT_THROW(one_to_half_past_five.contains(std::string_view("tomorrow")), std::invalid_argument);
}

TEST(TimeRange, ContainsRange) {
    EXPECT_TRUE(one_to_half_past_five.contains(TimeRange(on_may_2(2), on_may_2(3))));
    EXPECT_TRUE(one_to_half_past_five.contains(one_to_half_past_five));
    EXPECT_FALSE(one_to_half_past_five.contains(TimeRange(on_may_2(0), on_may_2(3))));
    EXPECT_FALSE(one_to_half_past_five.contains(TimeRange(on_may_2(2), on_may_2(6))));
    // The start test decides first; an unset end is only looked at after it.
    EXPECT_FALSE(one_to_half_past_five.contains(TimeRange(on_may_2(0), std::nullopt)));
    // The start at 02:00 passes, so the unset end is reached and throws, while the case above had
    // already failed on its start at 00:00.
    EXPECT_THROW(one_to_half_past_five.contains(TimeRange(on_may_2(2), std::nullopt)), type_error);
    EXPECT_THROW(one_to_half_past_five.contains(TimeRange()), type_error);
}

// An intersection runs from the later start to the earlier end: 05:00 to 09:00 against the
// constant gives 05:00 to 05:30. When nothing is shared the result is an unset range and not an
// empty one.
TEST(TimeRange, IntersectionTable) {
    struct Case {
        TimeRange other;
        TimeRange expected;
    };
    const Case cases[] = {
        // touching: a set range of length 0
        {TimeRange(on_may_2(5, 30), on_may_2(7)), TimeRange(on_may_2(5, 30), on_may_2(5, 30))},
        // a gap of one second
        {TimeRange(on_may_2(5, 30, 1), on_may_2(7)), TimeRange()},
        // inside
        {TimeRange(on_may_2(2), on_may_2(3)), TimeRange(on_may_2(2), on_may_2(3))},
        // overlapping on either side
        {TimeRange(on_may_2(0), on_may_2(2)), TimeRange(on_may_2(1), on_may_2(2))},
        {TimeRange(on_may_2(5), on_may_2(9)), TimeRange(on_may_2(5), on_may_2(5, 30))},
        // around
        {TimeRange(on_may_2(0), on_may_2(9)), one_to_half_past_five},
        // before
        {TimeRange(on_may_2(0), on_may_2(0, 59, 59)), TimeRange()},
    };
    // Each row is tried from both sides, since the order of the operands must not matter, and
    // is_intersection has to agree with whether the result is set.
    for (const auto& c : cases) {
        EXPECT_EQ(one_to_half_past_five.intersection(c.other), c.expected) << c.other.text();
        EXPECT_EQ(c.other.intersection(one_to_half_past_five), c.expected) << c.other.text();
        EXPECT_EQ(one_to_half_past_five.is_intersection(c.other), c.expected.is_set()) << c.other.text();
    }
    // Ranges that merely touch do intersect, in a set range of 0 seconds, so a length of 0 does
    // not mean that nothing is shared; is_set is what tells the two apart.
    const TimeRange touching = one_to_half_past_five.intersection(TimeRange(on_may_2(5, 30), on_may_2(7)));
    EXPECT_EQ(touching.get_timedelta_second(), 0);
    EXPECT_EQ(one_to_half_past_five.intersection(TimeRange(on_may_2(5, 30, 1), on_may_2(7))).text(), "NaT - NaT");
}

// Length and text still work on an inverted range, and the length turns negative: 05:00 to 01:00
// is -14400 seconds. Intersection and membership refuse it, whichever operand is the inverted one.
TEST(TimeRange, InvertedRangeIsKeptButRefused) {
    const TimeRange inverted(on_may_2(5), on_may_2(1));
    EXPECT_EQ(inverted.get_timedelta_second(), -14400);
    EXPECT_EQ(inverted.text(), "2021-05-02T05:00:00 - 2021-05-02T01:00:00");
    // The message writes a blank between date and time, where text() writes a T.
    const std::string message = "time inversion found: 2021-05-02 05:00:00 > 2021-05-02 01:00:00";
    try {
        inverted.intersection(one_to_half_past_five);
        FAIL() << "no failure";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(e.what(), message);
    }
    try {
        one_to_half_past_five.is_intersection(inverted);
        FAIL() << "no failure";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(e.what(), message);
    }
    EXPECT_THROW(inverted.contains(on_may_2(3)), std::invalid_argument);
    // Equal ends are a range of length 0, not an inversion.
    EXPECT_NO_THROW(TimeRange(on_may_2(3), on_may_2(3)).validate_time_inversion());
}

// One unset end is enough to make the whole range count as unset, though its text still shows the
// end that is known.
TEST(TimeRange, UnsetEnds) {
    const TimeRange open_end(on_may_2(1), std::nullopt);
    EXPECT_FALSE(open_end.is_set());
    EXPECT_EQ(open_end.text(), "2021-05-02T01:00:00 - NaT");
    EXPECT_THROW(open_end.is_intersection(one_to_half_past_five), type_error);
    EXPECT_THROW(one_to_half_past_five.is_intersection(open_end), type_error);
    EXPECT_THROW(open_end.get_timedelta_second(), type_error);
    try {
        open_end.validate_time_inversion();
        FAIL() << "no failure";
    } catch (const type_error& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

// Differences are cut toward zero on both sides: 1.5 seconds give 1, and the same range reversed
// gives -1, not -2.
TEST(TimeRange, SubSecondLengthsTruncateTowardZero) {
    const DateTime start = on_may_2(1);
    const DateTime later = start + std::chrono::microseconds(1'500'000);
    EXPECT_EQ(TimeRange(start, later).get_timedelta_second(), 1);
    EXPECT_EQ(TimeRange(later, start).get_timedelta_second(), -1);
    EXPECT_EQ(TimeRange(start, start + std::chrono::microseconds(999'999)).get_timedelta_second(), 0);
    EXPECT_EQ(TimeRange(make_datetime(2021, 1, 1), make_datetime(2022, 1, 1)).get_timedelta_second(), 365 * 86400);
}

TEST(TimeRange, FromTexts) {
    // Only the date of this clock enters the result; its time, one second before midnight, must
    // leave no trace in the ranges.
    ScopedLocalClock clock(make_datetime(2021, 5, 2, 23, 59, 59));
    const TimeRange of_times("01:00:00", "05:30:00");
    EXPECT_EQ(of_times, one_to_half_past_five);
    EXPECT_EQ(of_times.get_timedelta_second(), 16200);
    EXPECT_EQ(TimeRange("2021-05-02T01:00:00", "2021-05-02 05:30:00"), one_to_half_past_five);
    EXPECT_EQ(TimeRange("1:0:0", "5:30:0"), one_to_half_past_five);
    // A bare time needs its seconds and a bare date is not enough. Each bad text is tried as start
    // and as end, so neither side can skip the check.
    for (const char* bad : {"NA", "01:00", "", "2021-05-02"}) {
        EXPECT_THROW(TimeRange(bad, "05:30:00"), std::invalid_argument) << bad;
        EXPECT_THROW(TimeRange("01:00:00", bad), std::invalid_argument) << bad;
    }
}

// With two readings the start would fall on 2 May and the end on 3 May, making 28.5 hours out of
// 4.5.
TEST(TimeRange, BothTimeTextsTakeOneReadingOfTheClock) {
    // A clock that moves past midnight between two readings.
    int readings = 0;
    // The clock calls this function on each reading and it holds the counter by reference, so the
    // counter is declared first and outlives the clock.
    ScopedLocalClock clock([&] {
        ++readings;
        return readings == 1 ? make_datetime(2021, 5, 2, 23, 59, 59) : make_datetime(2021, 5, 3, 0, 0, 1);
    });
    const TimeRange range("01:00:00", "05:30:00");
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(range, one_to_half_past_five);
}

TEST(AppendDateToInterval, PlacesBothHalvesOnTheDate) {
    EXPECT_EQ(append_date_to_interval("01:00:00 - 05:30:00", make_date(2021, 5, 2)), one_to_half_past_five);
    // A date-time works as the date too; its 18:00 is ignored.
    EXPECT_EQ(append_date_to_interval("01:00:00 - 05:30:00", on_may_2(18)), one_to_half_past_five);
    // The end is not moved to the next day, so an interval across midnight comes out inverted and
    // a caller has to expect that.
    const TimeRange across_midnight = append_date_to_interval("23:00:00 - 01:00:00", make_date(2021, 5, 2));
    EXPECT_EQ(across_midnight, TimeRange(on_may_2(23), on_may_2(1)));
    EXPECT_THROW(across_midnight.validate_time_inversion(), std::invalid_argument);
    // Halves that do not fit the time pattern and a text without a separator fail with different
    // exception types.
    EXPECT_THROW(append_date_to_interval("01:00 - 05:30", make_date(2021, 5, 2)), std::invalid_argument);
    EXPECT_THROW(append_date_to_interval("NA", make_date(2021, 5, 2)), std::out_of_range);
}

}  // namespace
}  // namespace kova
