/*
 * Pins down the tick, calendar and text helpers from time_operation.h, largely through tables that
 * pair an input with the value or exception it must give. Tick counts come first, then moving a
 * date-time by seconds, reading and writing by pattern, week arithmetic, and cutting up interval
 * texts. Failures are told apart by type: unreadable text and unknown directives give
 * std::invalid_argument, a missing separator or a result past the calendar's end gives
 * std::out_of_range, and an unset range end gives type_error. The last test swaps the local clock
 * for one scope and checks that the system clock comes back.
 */
#include "time_operation/time_operation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kova {
namespace {

// Ten million ticks make one second, so 36000000000 gives 3600. The fraction is dropped toward
// zero: -15000000 ticks are -1.5 seconds and give -1, where rounding down would give -2. Blanks
// around the number and a leading plus are accepted, and both limits of the signed 64-bit range
// must still be read.
TEST(GetDuration, TextCountsGiveWholeSecondsTowardZero) {
    struct Case {
        std::string text;
        std::int64_t seconds;
    };
    const std::vector<Case> cases = {
        {"36000000000", 3600},
        {"19999999", 1},
        {"9999999", 0},
        {" 15 ", 0},
        {"\t150000000\n", 15},
        {"+20000000", 2},
        {"-15000000", -1},
        {"-9999999", 0},
        {"0", 0},
        {"-0", 0},
        {"9223372036854775807", 922337203685},
        {"-9223372036854775808", -922337203685},
        // 2^31 seconds less one tick: a double quotient would round up to
        // 2^31; the exact quotient keeps the last second right.
        {"21474836479999999", 2147483647},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_duration(c.text), c.seconds) << c.text;
    }
}

// Blanks are forgiven around the number but not inside it, and one bad character refuses the whole
// text instead of yielding the digits before it. The last three rows lie outside the signed 64-bit
// range, the first two by exactly one, and must fail rather than wrap or clamp.
TEST(GetDuration, RejectsTextThatIsNoDecimalInteger) {
    for (const char* text : {"1.5", "", "   ", "NA", "1 5", "0x10", "1_000", "+-1", "-", "12a",
                             "9223372036854775808", "-9223372036854775809", "99999999999999999999999"}) {
        EXPECT_THROW(get_duration(std::string(text)), std::invalid_argument) << '"' << text << '"';
    }
}

// An empty view may have no characters behind it at all; a view that ends
// before a digit must not read on into it.
TEST(GetDuration, EmptyViewsAreReadNowhere) {
    // A default-constructed view has length 0 and a null pointer, so a reader that looked at the
    // first character before testing the length would dereference null.
    const std::string_view no_characters;
    ASSERT_EQ(no_characters.data(), nullptr);
    EXPECT_EQ(try_get_duration(no_characters), std::nullopt);
    EXPECT_EQ(read_decimal_integer(no_characters), std::nullopt);
    // Written as try and catch because the message is checked too: the quotes in it keep an empty
    // text visible in a report.
    try {
        get_duration(no_characters);
        ADD_FAILURE() << "an empty text has no tick count";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid tick count: ''");
    }
    // The buffer runs on past each view. Length 1 holds a lone minus sign, which is no number;
    // length 2 holds -2 ticks, which truncate to 0 seconds. A reader that ignored the length would
    // give -2 for all three.
    const char digits[] = "-20000000";
    EXPECT_EQ(try_get_duration(std::string_view(digits, 0)), std::nullopt);
    EXPECT_EQ(try_get_duration(std::string_view(digits, 1)), std::nullopt);
    EXPECT_EQ(try_get_duration(std::string_view(digits, 2)), 0);
}

TEST(GetDuration, NumbersIntegerAndReal) {
    EXPECT_EQ(get_duration(std::int64_t{-15000000}), -1);
    // The plain literals reach different integer types: 36000000000 is too big for a 32-bit int
    // and takes a wider type, while 19999999 stays an int.
    EXPECT_EQ(get_duration(36000000000), 3600);
    EXPECT_EQ(get_duration(19999999), 1);
    EXPECT_EQ(get_duration(36000000000.0), 3600);
    EXPECT_EQ(get_duration(19999999.9), 1);
    EXPECT_EQ(get_duration(-19999999.9), -1);
    EXPECT_EQ(get_duration(std::uint64_t{20000000}), 2);
    // This maximum would turn into -1 if it were simply cast to a signed 64-bit count. The real
    // values below have no such count either: 1e19 lies above 2^63, about 9.22e18, and converting
    // it, NaN or infinity to an integer is undefined in C++, so the range test has to come before
    // the cast.
    EXPECT_THROW(get_duration(std::numeric_limits<std::uint64_t>::max()), std::invalid_argument);
    EXPECT_THROW(get_duration(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
    EXPECT_THROW(get_duration(std::numeric_limits<double>::infinity()), std::invalid_argument);
    EXPECT_THROW(get_duration(1e19), std::invalid_argument);
}

// The second argument is in seconds, not ticks, and a negative one moves back. Going back 60
// seconds from 00:00:30 on 1 March 2021 lands on 28 February, while a day after 28 February 2024
// is the 29th, so month lengths and leap years are both covered.
TEST(GetEndTime, MovesByWholeSecondsAcrossDays) {
    EXPECT_EQ(get_end_time(make_datetime(2021, 5, 2, 23, 30), 3600), make_datetime(2021, 5, 3, 0, 30));
    EXPECT_EQ(get_end_time(make_datetime(2021, 3, 1, 0, 0, 30), -60), make_datetime(2021, 2, 28, 23, 59, 30));
    EXPECT_EQ(get_end_time(make_datetime(2024, 2, 28, 12), 86400), make_datetime(2024, 2, 29, 12));
    // Naive local arithmetic: a day is always 86400 seconds, whatever the
    // machine's daylight-saving rules say about that night.
    EXPECT_EQ(get_end_time(make_datetime(2021, 3, 28, 1, 30), 3600), make_datetime(2021, 3, 28, 2, 30));
    // Year 9999 is the last one allowed, so a single second more is refused. The next case uses a
    // count so large that it would overflow when scaled to microseconds; it must end in the same
    // exception and not wrap round to a plausible date.
    EXPECT_THROW(get_end_time(make_datetime(9999, 12, 31, 23, 59, 59), 1), std::out_of_range);
    EXPECT_THROW(get_end_time(make_datetime(2021, 1, 1), std::numeric_limits<std::int64_t>::max()),
                 std::out_of_range);
}

// Fields the pattern lacks are filled from 1900-01-01 at midnight, which is why a bare time
// compares equal to a date-time in 1900. Month, day, hour, minute and second may each have one or
// two digits.
TEST(ReadDateTime, MatchingTexts) {
    struct Case {
        std::string text;
        std::string_view format;
        DateTime expected;
    };
    // The file pattern puts the day first. In 1122021 the day takes 11; 22 is no month, so the
    // month falls back to 2 and leaves 2021. In 1112021 the month could be 12, but that leaves
    // only 021 for a four-digit year, so it falls back to 1.
    const std::vector<Case> cases = {
        {"2021-05-02T01:00:00", YEAR_MONTH_DATE_TIME_FORMAT, make_datetime(2021, 5, 2, 1)},
        {"2021-5-2T1:0:0", YEAR_MONTH_DATE_TIME_FORMAT, make_datetime(2021, 5, 2, 1)},
        {"2021-12-31T23:59:59", YEAR_MONTH_DATE_TIME_FORMAT, make_datetime(2021, 12, 31, 23, 59, 59)},
        {"23:59", HOUR_MINUTE_FORMAT, make_datetime(1900, 1, 1, 23, 59)},
        {"01:02:03", TIME_FORMAT, make_datetime(1900, 1, 1, 1, 2, 3)},
        {"2021-05-02", YEAR_MONTH_DATE_FORMAT, make_datetime(2021, 5, 2)},
        {"2024-02-29", YEAR_MONTH_DATE_FORMAT, make_datetime(2024, 2, 29)},
        {"2021-05-02T07:05", YEAR_MONTH_DATE_TIME_WITHOUT_SECOND_FORMAT, make_datetime(2021, 5, 2, 7, 5)},
        {"02052021-01:00:00", YEAR_MONTH_DATE_TIME_FILE_FORMAT, make_datetime(2021, 5, 2, 1)},
        // Adjacent one-or-two digit fields fall back to one digit when two
        // leave the rest unreadable.
        {"1122021-01:00:00", YEAR_MONTH_DATE_TIME_FILE_FORMAT, make_datetime(2021, 2, 11, 1)},
        {"1112021-01:00:00", YEAR_MONTH_DATE_TIME_FILE_FORMAT, make_datetime(2021, 1, 11, 1)},
        {"12%", "%H%%", make_datetime(1900, 1, 1, 12)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tranform_str_to_datetime(c.text, c.format), c.expected) << c.text << " / " << c.format;
    }
}

// The pattern must cover the whole text: a missing field, a trailing blank or a lower-case t is
// enough to fail. The year needs exactly four digits, and a well-shaped text still fails when its
// day does not exist, as 2021-02-29 does. Hour 24 and second 60 are refused, not carried over.
TEST(ReadDateTime, TextsThatDoNotMatchFail) {
    struct Case {
        std::string text;
        std::string_view format;
    };
    const std::vector<Case> cases = {
        {"2021-05-02T01:00", YEAR_MONTH_DATE_TIME_FORMAT},
        {"2021-05-02T01:00:00 ", YEAR_MONTH_DATE_TIME_FORMAT},
        {" 2021-05-02T01:00:00", YEAR_MONTH_DATE_TIME_FORMAT},
        {"2021-05-02 01:00:00", YEAR_MONTH_DATE_TIME_FORMAT},
        {"2021-05-02t01:00:00", YEAR_MONTH_DATE_TIME_FORMAT},
        {"21-05-02T01:00:00", YEAR_MONTH_DATE_TIME_FORMAT},
        {"02021-05-02T01:00:00", YEAR_MONTH_DATE_TIME_FORMAT},
        {"2021-02-30", YEAR_MONTH_DATE_FORMAT},
        {"2021-02-29", YEAR_MONTH_DATE_FORMAT},
        {"2021-13-01", YEAR_MONTH_DATE_FORMAT},
        {"2021-00-01", YEAR_MONTH_DATE_FORMAT},
        {"2021-01-00", YEAR_MONTH_DATE_FORMAT},
        {"0000-01-01", YEAR_MONTH_DATE_FORMAT},
        {"2021-001-01", YEAR_MONTH_DATE_FORMAT},
        {"24:00:00", TIME_FORMAT},
        {"12:60:00", TIME_FORMAT},
        {"12:00:60", TIME_FORMAT},
        {"12:00", TIME_FORMAT},
        {"12:00:00:00", TIME_FORMAT},
        {"+1:00:00", TIME_FORMAT},
        {"", TIME_FORMAT},
        {"NA", HOUR_MINUTE_FORMAT},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(tranform_str_to_datetime(c.text, c.format), std::invalid_argument)
            << '"' << c.text << "\" / " << c.format;
        // The optional-returning reader must refuse the same rows as the throwing one, so that
        // switching between them never changes which texts count as valid.
        EXPECT_FALSE(try_read_datetime(c.text, c.format).has_value()) << c.text;
    }
}

// The full message is compared, which also fixes the pattern text behind
// YEAR_MONTH_DATE_TIME_FORMAT.
TEST(ReadDateTime, FailureNamesTextAndPattern) {
    try {
        tranform_str_to_datetime("2021-05-02T01:00", YEAR_MONTH_DATE_TIME_FORMAT);
        FAIL() << "no failure";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "time data '2021-05-02T01:00' does not match format '%Y-%m-%dT%H:%M:%S'");
    }
}

TEST(ReadDateTime, UnknownDirectiveIsRefused) {
    EXPECT_THROW(tranform_str_to_datetime("Mon", "%a"), std::invalid_argument);
    // A faulty pattern throws even here, where a text that merely does not match gives an empty
    // optional. This one ends in a lone percent sign.
    EXPECT_THROW(try_read_datetime("12", "%H%"), std::invalid_argument);
    EXPECT_THROW(transform_datetime_to_str(make_datetime(2021, 5, 2), "%j"), std::invalid_argument);
}

TEST(WriteDateTime, PatternsWriteTwoDigitFields) {
    const DateTime one_am = make_datetime(2021, 5, 2, 1);
    EXPECT_EQ(transform_datetime_to_str(one_am, YEAR_MONTH_DATE_TIME_FORMAT), "2021-05-02T01:00:00");
    EXPECT_EQ(transform_datetime_to_str(one_am, YEAR_MONTH_DATE_TIME_FILE_FORMAT), "02052021-01:00:00");
    EXPECT_EQ(transform_datetime_to_str(one_am, YEAR_MONTH_DATE_TIME_WITHOUT_SECOND_FORMAT), "2021-05-02T01:00");
    EXPECT_EQ(transform_datetime_to_str(one_am, YEAR_MONTH_DATE_FORMAT), "2021-05-02");
    EXPECT_EQ(transform_datetime_to_str(one_am, TIME_FORMAT), "01:00:00");
    EXPECT_EQ(transform_datetime_to_str(one_am, HOUR_MINUTE_FORMAT), "01:00");
    EXPECT_EQ(transform_datetime_to_str(make_date(2021, 5, 2), YEAR_MONTH_DATE_TIME_FORMAT), "2021-05-02T00:00:00");
    // Microseconds are cut off, not rounded: 3.999999 seconds are written as 03.
    EXPECT_EQ(transform_datetime_to_str(make_datetime(2021, 5, 2, 1, 2, 3, 999999), TIME_FORMAT), "01:02:03");
    EXPECT_EQ(transform_datetime_to_str(make_datetime(999, 1, 9), YEAR_MONTH_DATE_FORMAT), "0999-01-09");
    // Date-times here carry no zone, so %z is accepted and writes nothing.
    EXPECT_EQ(transform_datetime_to_str(one_am, "%Y-%m-%dT%H:%M:%S%z"), "2021-05-02T01:00:00");
    EXPECT_EQ(transform_datetime_to_str(one_am, "100%%"), "100%");
}

// Numbers run from Monday 0 to Sunday 6, and a time of day does not alter the result: 23:59:59 on
// Saturday is still Saturday.
TEST(WeekdayNames, MondayIsZero) {
    EXPECT_EQ(weekday_number(make_date(2021, 5, 3)), 0);
    EXPECT_EQ(weekday_number(make_date(2021, 5, 2)), 6);
    EXPECT_EQ(get_day_from_date(make_date(2021, 5, 2)), "Sunday");
    EXPECT_EQ(get_day_from_date(make_date(2021, 5, 3)), "Monday");
    EXPECT_EQ(get_day_from_date(make_datetime(2021, 5, 8, 23, 59, 59)), "Saturday");
    EXPECT_EQ(get_start_day_to_end_day(make_date(2021, 5, 7), make_date(2021, 5, 10)), "Friday - Monday");
}

// Weeks start on Sunday here, unlike the Monday-based weekday numbers. The days from 2 to 8 May
// share one Sunday and 9 May opens the next week. 1 January 2021 is a Friday, so its week starts
// five days earlier, in the previous year.
TEST(WeekArithmetic, SundayOfWeekAndDayDifference) {
    // 2021-05-02 is a Sunday.
    for (unsigned day = 2; day <= 8; ++day) EXPECT_EQ(sunday_of_week(make_date(2021, 5, day)), make_date(2021, 5, 2));
    EXPECT_EQ(sunday_of_week(make_date(2021, 5, 9)), make_date(2021, 5, 9));
    EXPECT_EQ(sunday_of_week(make_date(2021, 1, 1)), make_date(2020, 12, 27));

    const DateTime sunday{make_date(2021, 5, 2)};
    // The result is first minus second in days, so 36 hours give 1.5 and swapping the arguments
    // flips the sign.
    EXPECT_DOUBLE_EQ(day_difference(make_datetime(2021, 5, 3, 12), sunday), 1.5);
    EXPECT_DOUBLE_EQ(day_difference(sunday, make_datetime(2021, 5, 3, 12)), -1.5);
    // Only whole seconds count.
    EXPECT_DOUBLE_EQ(day_difference(make_datetime(2021, 5, 2, 0, 0, 1, 999999), sunday), 1.0 / 86400);
}

TEST(AppendDateToTime, JoinsWithTAndReads) {
    EXPECT_EQ(append_date_to_time("2021-05-02", "23:59:59", YEAR_MONTH_DATE_TIME_FORMAT),
              make_datetime(2021, 5, 2, 23, 59, 59));
    EXPECT_EQ(append_date_to_time("2021-05-02", "7:5", YEAR_MONTH_DATE_TIME_WITHOUT_SECOND_FORMAT),
              make_datetime(2021, 5, 2, 7, 5));
    // A time without seconds is not padded with zeros; the joined text has to match the whole
    // pattern.
    EXPECT_THROW(append_date_to_time("2021-05-02", "05:30", YEAR_MONTH_DATE_TIME_FORMAT), std::invalid_argument);
    EXPECT_THROW(append_date_to_time("2021-05-02", "NA", YEAR_MONTH_DATE_TIME_FORMAT), std::invalid_argument);
}

// The separator is a dash with a blank on both sides. The end stops at the next separator and the
// rest is dropped, so in the last row the end is the empty text between two separators. Halves are
// not checked to be times.
TEST(IntervalText, SplitAtSeparator) {
    struct Case {
        std::string interval;
        std::string start;
        std::string end;
    };
    const std::vector<Case> cases = {
        {"01:00:00 - 05:30:00", "01:00:00", "05:30:00"},
        {"01:00:00 - 05:30:00 - 07:00:00", "01:00:00", "05:30:00"},
        {" - 05:30:00", "", "05:30:00"},
        {"01:00:00 - ", "01:00:00", ""},
        {"a -  - b", "a", ""},
    };
    for (const auto& c : cases) {
        const auto [start, end] = get_start_time_and_end_time(c.interval);
        EXPECT_EQ(start, c.start) << c.interval;
        EXPECT_EQ(end, c.end) << c.interval;
    }
    // Without a full separator the failure is std::out_of_range, which a handler for
    // std::invalid_argument does not catch.
    for (const char* bad : {"NA", "01:00:00-05:30:00", "", "01:00:00 -05:30:00"}) {
        EXPECT_THROW(get_start_time_and_end_time(bad), std::out_of_range) << bad;
    }
}

// The cut goes by position and not by meaning: a text that has already lost its seconds loses its
// minutes as well, so trimming twice does harm. A half without a colon stays as it is.
TEST(IntervalText, TrimSecondsCutsEachHalfAtItsLastColon) {
    EXPECT_EQ(trim_seconds_from_interval("00:00:00 - 23:59:59"), "00:00 - 23:59");
    EXPECT_EQ(trim_seconds_from_interval("01:00 - 05:30"), "01 - 05");
    EXPECT_EQ(trim_seconds_from_interval("7 - 9"), "7 - 9");
    EXPECT_THROW(trim_seconds_from_interval("NA"), std::out_of_range);
}

// The result no longer tells how long the range was: 2 May 01:00 to 9 May 02:00 comes out looking
// like a single hour.
TEST(IntervalText, TrimDateDropsDatesWithoutCheck) {
    EXPECT_EQ(trim_date_from_interval(TimeRange(make_datetime(2021, 5, 2, 23), make_datetime(2021, 5, 3, 1))),
              "23:00:00 - 01:00:00");
    EXPECT_EQ(trim_date_from_interval(TimeRange(make_datetime(2021, 5, 2, 1), make_datetime(2021, 5, 9, 2))),
              "01:00:00 - 02:00:00");
    EXPECT_THROW(trim_date_from_interval(TimeRange(make_datetime(2021, 5, 2, 1), std::nullopt)), type_error);
    EXPECT_THROW(trim_date_from_interval(TimeRange()), type_error);
}

TEST(LocalClock, InstalledClockIsReadAndRestored) {
    const DateTime fixed = make_datetime(2021, 5, 2, 13, 14, 15);
    {
        // The fixed clock lasts until the closing brace, and today_local must take its date from
        // the same clock.
        ScopedLocalClock clock(fixed);
        EXPECT_EQ(now_local(), fixed);
        EXPECT_EQ(today_local(), make_date(2021, 5, 2));
    }
    // The system clock again: some date after the time this was written.
    EXPECT_GT(now_local(), make_datetime(2024, 1, 1));
}

}  // namespace
}  // namespace kova
