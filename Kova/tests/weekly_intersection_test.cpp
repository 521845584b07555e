/*
 * Feeds idle periods to the engine one call at a time and checks the weekday table they leave. A
 * period is cut into one piece per calendar date. Pieces ending less than seven days after the
 * first idle start build the table or, on the eighth date, are set aside as compensatory; later
 * pieces wait until a piece of another date, or the last call, settles them against the weekday's
 * stored intervals. Dates skipped between periods empty their weekdays. The returned end date must
 * go into the next call, as the sequence test does; other tests set the engine's state directly to
 * reach one step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analyzer/kova_algorithm.h"

namespace kova {
namespace {

// Adds a newline after each element, so an empty last element stands for the blank line that
// closes the output of a piece.
std::string joined_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

struct Period {
    DateTime start;
    DateTime end;
    bool is_last_idx;
    Date expected_result;
    // Text of the whole weekday table after this call. A piece that is still waiting does not show
    // in it until a later call settles it.
    std::string table_after;
};

// Each TEST_F gets a new engine, but the loops inside a test share one, which is why they call
// reset() for each case. The sink holds on to out, so out must be declared before it: members are
// built in this order and destroyed in reverse.
class WeeklyIntersection : public ::testing::Test {
protected:
    Kova_Algorithm engine;
    std::ostringstream out;
    ScopedOutputSink sink{out};

    // Returns the text gathered so far and empties the buffer, so that the next call's output can
    // be checked alone.
    std::string take_output() {
        std::string text = out.str();
        out.str("");
        return text;
    }
};

// The report's first record lies on 2021-05-03; the last, "Report Generated",
// on Friday 2021-05-14 10:00:00.
TEST_F(WeeklyIntersection, SevenPeriodsOfTwoWeeks) {
    // This fixes the limit of the base week at 2021-05-10 22:00, seven days on. The Monday piece
    // 00:00 to 08:00 of that date still falls before it, the one from 23:30 after it.
    engine.start_datetime_of_first_idle = make_datetime(2021, 5, 3, 22);
    const std::vector<Period> periods = {
        {make_datetime(2021, 5, 3, 22), make_datetime(2021, 5, 4, 6, 30), false, make_date(2021, 5, 4),
         "{'Sunday': [], 'Monday': ['22:00:00 - 23:59:59'], 'Tuesday': ['00:00:00 - 06:30:00'], "
         "'Wednesday': [], 'Thursday': [], 'Friday': [], 'Saturday': []}"},
        {make_datetime(2021, 5, 5, 1), make_datetime(2021, 5, 5, 7), false, make_date(2021, 5, 5),
         "{'Sunday': [], 'Monday': ['22:00:00 - 23:59:59'], 'Tuesday': ['00:00:00 - 06:30:00'], "
         "'Wednesday': ['01:00:00 - 07:00:00'], 'Thursday': [], 'Friday': [], 'Saturday': []}"},
        {make_datetime(2021, 5, 6, 12), make_datetime(2021, 5, 6, 16), false, make_date(2021, 5, 6),
         "{'Sunday': [], 'Monday': ['22:00:00 - 23:59:59'], 'Tuesday': ['00:00:00 - 06:30:00'], "
         "'Wednesday': ['01:00:00 - 07:00:00'], 'Thursday': ['12:00:00 - 16:00:00'], 'Friday': [], "
         "'Saturday': []}"},
        {make_datetime(2021, 5, 9, 23), make_datetime(2021, 5, 10, 8), false, make_date(2021, 5, 10),
         "{'Sunday': ['23:00:00 - 23:59:59'], 'Monday': ['22:00:00 - 23:59:59'], "
         "'Tuesday': ['00:00:00 - 06:30:00'], 'Wednesday': ['01:00:00 - 07:00:00'], "
         "'Thursday': ['12:00:00 - 16:00:00'], 'Friday': [], 'Saturday': []}"},
        {make_datetime(2021, 5, 10, 23, 30), make_datetime(2021, 5, 11, 5), false, make_date(2021, 5, 11),
         "{'Sunday': ['23:00:00 - 23:59:59'], 'Monday': ['23:30:00 - 23:59:59', '00:00:00 - 08:00:00'], "
         "'Tuesday': ['00:00:00 - 06:30:00'], 'Wednesday': ['01:00:00 - 07:00:00'], "
         "'Thursday': ['12:00:00 - 16:00:00'], 'Friday': [], 'Saturday': []}"},
        {make_datetime(2021, 5, 13, 13), make_datetime(2021, 5, 13, 17), false, make_date(2021, 5, 13),
         "{'Sunday': ['23:00:00 - 23:59:59'], 'Monday': ['23:30:00 - 23:59:59', '00:00:00 - 08:00:00'], "
         "'Tuesday': ['00:00:00 - 05:00:00'], 'Wednesday': [], 'Thursday': ['12:00:00 - 16:00:00'], "
         "'Friday': [], 'Saturday': []}"},
        {make_datetime(2021, 5, 14, 10), make_datetime(2021, 5, 14, 10), true, make_date(2021, 5, 14),
         "{'Sunday': ['23:00:00 - 23:59:59'], 'Monday': ['23:30:00 - 23:59:59', '00:00:00 - 08:00:00'], "
         "'Tuesday': ['00:00:00 - 05:00:00'], 'Wednesday': [], 'Thursday': ['13:00:00 - 16:00:00'], "
         "'Friday': [], 'Saturday': []}"},
    };

    // The day before the first record, so the first call finds no skipped date between it and
    // 2021-05-03.
    std::optional<Date> last_start_date = make_date(2021, 5, 2);
    std::string call_five_output;
    for (std::size_t call = 0; call < periods.size(); ++call) {
        SCOPED_TRACE("call " + std::to_string(call + 1));
        const Period& period = periods[call];
        last_start_date =
            engine.calculate_intersection_time(period.start, period.end, last_start_date, period.is_last_idx);
        // ASSERT and not EXPECT, because this date is an input of the next call and a wrong one
        // would spoil all the following tables.
        ASSERT_EQ(last_start_date, period.expected_result);
        EXPECT_EQ(to_text(engine.idle_intervals_by_day), period.table_after);
        // After the fourth call, 2021-05-10 is the second Monday but lies before the base limit.
        // Its piece is neither merged into Monday's list nor compared with it; it is held back and
        // joins the list when Monday is settled in the fifth call.
        if (call == 3) {
            EXPECT_EQ(engine.compensatory_intervals, IntervalList{"00:00:00 - 08:00:00"});
            EXPECT_EQ(engine.progressing_date, make_date(2021, 5, 10));
            EXPECT_FALSE(engine.is_base_idle_intervals_finished);
        }
        // The text is copied before take_output clears it, so it holds the fifth call alone.
        if (call == 4) call_five_output = out.str();
        take_output();
    }

    // The last piece waits for a settlement that never comes.
    EXPECT_EQ(engine.progressing_intervals, IntervalList{"10:00:00 - 10:00:00"});
    // The date of the waiting piece is kept with it, since it names the weekday whose stored list
    // the piece would be compared with.
    EXPECT_EQ(engine.progressing_date, make_date(2021, 5, 14));
    EXPECT_TRUE(engine.compensatory_intervals.empty());

    // The order of these lines is the order of the work. The Monday piece only waits, so the first
    // table still shows 22:00:00 - 23:59:59. The Tuesday piece then ends the base week, settles
    // Monday to 23:30:00 - 23:59:59, adds the compensatory interval behind it, and only after that
    // becomes the waiting piece itself.
    EXPECT_EQ(call_five_output,
              joined_lines({
                  "current interval: 2021-05-10 23:30:00 (Monday) - 2021-05-11 05:00:00 (Tuesday)",
                  "current interval at Monday: 23:30:00 - 23:59:59",
                  "pass current interval 23:30:00 - 23:59:59 to progressing intervals []",
                  "Monday progressing intervals: ['23:30:00 - 23:59:59']",
                  "current intersection: {'Sunday': ['23:00:00 - 23:59:59'], 'Monday': ['22:00:00 - 23:59:59'], "
                  "'Tuesday': ['00:00:00 - 06:30:00'], 'Wednesday': ['01:00:00 - 07:00:00'], "
                  "'Thursday': ['12:00:00 - 16:00:00'], 'Friday': [], 'Saturday': []} ",
                  "",
                  "current interval at Tuesday: 00:00:00 - 05:00:00",
                  "base intervals is finished",
                  "calculate progressing interval 2021-05-10T23:30:00 - 2021-05-10T23:59:59 with record "
                  "interval 2021-05-10T22:00:00 - 2021-05-10T23:59:59",
                  "add 23:30:00 - 23:59:59 to updated intervals ['23:30:00 - 23:59:59']",
                  "update Monday ['22:00:00 - 23:59:59'] to ['23:30:00 - 23:59:59']",
                  "add compensatory 00:00:00 - 08:00:00 back to Monday ['23:30:00 - 23:59:59']",
                  "new interval in progress",
                  "pass current interval 00:00:00 - 05:00:00 to progressing intervals []",
                  "Tuesday progressing intervals: ['00:00:00 - 05:00:00']",
                  "current intersection: {'Sunday': ['23:00:00 - 23:59:59'], 'Monday': ['23:30:00 - 23:59:59', "
                  "'00:00:00 - 08:00:00'], 'Tuesday': ['00:00:00 - 06:30:00'], 'Wednesday': ['01:00:00 - 07:00:00'], "
                  "'Thursday': ['12:00:00 - 16:00:00'], 'Friday': [], 'Saturday': []} ",
                  "",
              }));
}

// Settlement of Monday 2021-05-17's waiting pieces by a later-week piece of
// the next day, long after the base week.
struct SettlementCase {
    const char* name;
    // Monday's list in the table before the call.
    IntervalList stored;
    // Pieces of 2021-05-17 not yet compared with the stored list.
    IntervalList waiting;
    bool is_last_idx;
    IntervalList expected;
};

// The result is built from the overlaps of the waiting pieces with the stored intervals: 05:00 to
// 09:00 against 00:00 to 06:30 and 08:00 to 12:00 leaves 05:00 to 06:30 and 08:00 to 09:00. Range
// ends count as part of the range, so touching ranges leave an interval of no length. With no
// waiting piece there is no comparison, and the list stays instead of becoming empty.
TEST_F(WeeklyIntersection, SettlementKeepsWhatOverlapsTheStoredIntervals) {
    // On the last call, the stored interval following a matched one is kept whole, behind the
    // overlaps. A match at index 1 keeps 20:00 to 22:00; a match at index 2 wraps round and keeps
    // 01:00 to 03:00 from index 0.
    const IntervalList three = {"01:00:00 - 03:00:00", "12:00:00 - 16:00:00", "20:00:00 - 22:00:00"};
    const std::vector<SettlementCase> cases = {
        {"no overlap empties the weekday", {"00:00:00 - 06:30:00"}, {"10:00:00 - 14:00:00"}, false, {}},
        {"touching ranges meet in an instant", {"00:00:00 - 06:30:00"}, {"06:30:00 - 10:00:00"}, false,
         {"06:30:00 - 06:30:00"}},
        {"one waiting piece over two stored intervals",
         {"00:00:00 - 06:30:00", "08:00:00 - 12:00:00"}, {"05:00:00 - 09:00:00"}, false,
         {"05:00:00 - 06:30:00", "08:00:00 - 09:00:00"}},
        {"two waiting pieces inside one stored interval", {"00:00:00 - 12:00:00"},
         {"01:00:00 - 02:00:00", "03:00:00 - 04:00:00"}, false, {"01:00:00 - 02:00:00", "03:00:00 - 04:00:00"}},
        {"last day keeps the interval after a match", three, {"13:00:00 - 14:00:00"}, true,
         {"13:00:00 - 14:00:00", "20:00:00 - 22:00:00"}},
        {"not the last day keeps only the overlap", three, {"13:00:00 - 14:00:00"}, false,
         {"13:00:00 - 14:00:00"}},
        {"index 0 follows the last index in the ring", three, {"13:00:00 - 13:30:00", "21:00:00 - 21:30:00"}, true,
         {"13:00:00 - 13:30:00", "21:00:00 - 21:30:00", "20:00:00 - 22:00:00", "01:00:00 - 03:00:00"}},
        {"a single stored interval is its own predecessor", {"12:00:00 - 16:00:00"},
         {"13:00:00 - 14:00:00", "20:00:00 - 21:00:00"}, true, {"13:00:00 - 14:00:00"}},
        {"no waiting piece leaves the weekday alone", {"01:00:00 - 03:00:00"}, {}, false,
         {"01:00:00 - 03:00:00"}},
        {"an empty weekday stays empty", {}, {"01:00:00 - 03:00:00"}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left. It has to come before the assignments below, which
        // set up the state for this case.
        engine.reset();
        engine.start_datetime_of_first_idle = make_datetime(2021, 5, 3, 22);
        // Puts the engine straight into the time after the base week, without feeding it a week of
        // periods first.
        engine.is_base_idle_intervals_finished = true;
        engine.idle_intervals_by_day.at("Monday") = c.stored;
        engine.progressing_intervals = c.waiting;
        engine.progressing_date = make_date(2021, 5, 17);

        // The piece falls on the day after the waiting date. The change of date brings on the
        // settlement, and with no date in between no weekday is emptied as skipped.
        const auto result = engine.calculate_intersection_time(
            make_datetime(2021, 5, 18, 10), make_datetime(2021, 5, 18, 11), make_date(2021, 5, 17), c.is_last_idx);

        EXPECT_EQ(result, make_date(2021, 5, 18));
        EXPECT_EQ(engine.idle_intervals_by_day.at("Monday"), c.expected);
        EXPECT_TRUE(engine.compensatory_intervals.empty());
        // The list in which the settled result is gathered must be empty again, or the next
        // settlement would start with old intervals.
        EXPECT_TRUE(engine.updated_intervals.empty());
        // The new piece takes the place of the settled ones and is not itself compared in this
        // call.
        EXPECT_EQ(engine.progressing_intervals, IntervalList{"10:00:00 - 11:00:00"});
        EXPECT_EQ(engine.progressing_date, make_date(2021, 5, 18));
    }
}

// Two weekdays occur in one call: the heading names Tuesday, the day of the new piece, while the
// comparison and the update name Monday, the day of the waiting piece. The dates printed in the
// comparison are those of the waiting piece too.
TEST_F(WeeklyIntersection, LaterSettlementPrintsTheWeekdayOfTheComparison) {
    engine.start_datetime_of_first_idle = make_datetime(2021, 5, 3, 22);
    engine.is_base_idle_intervals_finished = true;
    engine.idle_intervals_by_day.at("Monday") = {"00:00:00 - 06:30:00"};
    engine.progressing_intervals = {"10:00:00 - 14:00:00"};
    engine.progressing_date = make_date(2021, 5, 17);

    engine.calculate_intersection_time(make_datetime(2021, 5, 18, 10), make_datetime(2021, 5, 18, 11),
                                       make_date(2021, 5, 17), false);

    const std::string output = take_output();
    EXPECT_NE(output.find("current interval at Tuesday: 10:00:00 - 11:00:00\n"
                          "start to calculate intersection between Monday base intervals ['00:00:00 - 06:30:00'] "
                          "and progoressing intervals ['10:00:00 - 14:00:00']\n"
                          "calculate progressing interval 2021-05-17T10:00:00 - 2021-05-17T14:00:00 with record "
                          "interval 2021-05-17T00:00:00 - 2021-05-17T06:30:00\n"
                          "there is no intersection\n"
                          "update Monday ['00:00:00 - 06:30:00'] to []\n"
                          "new interval in progress\n"),
              std::string::npos)
        << output;
}

// Pieces of the base week, cut per calendar date.
struct PieceCase {
    const char* name;
    DateTime start;
    DateTime end;
    // The date of the last piece, or nullopt if the period gives no piece at all.
    std::optional<Date> expected_result;
    std::string table_after;
    // Base week pieces that fall on the first weekday again, held apart from the table.
    IntervalList compensatory;
    // Pieces that belong to a later week, not yet compared with the table.
    IntervalList waiting;
};

// The cut goes by calendar date, not by length: 10:00 to 08:00 is only 22 hours and still gives
// two pieces. The base limit here is 2021-05-10 22:00 and is exclusive: an end at 21:59:59 is
// inside, an end at 22:00:00 is not. A piece across the limit is not split there but goes whole to
// the later week.
TEST_F(WeeklyIntersection, PeriodsAreCutIntoDayPiecesOfTheBaseWeek) {
    const std::string empty_week =
        "{'Sunday': [], 'Monday': [], 'Tuesday': [], 'Wednesday': [], 'Thursday': [], 'Friday': [], "
        "'Saturday': []}";
    const std::vector<PieceCase> cases = {
        {"a period ending at midnight leaves an instant on its end date", make_datetime(2021, 5, 3, 22),
         make_datetime(2021, 5, 4, 0), make_date(2021, 5, 4),
         "{'Sunday': [], 'Monday': ['22:00:00 - 23:59:59'], 'Tuesday': ['00:00:00 - 00:00:00'], "
         "'Wednesday': [], 'Thursday': [], 'Friday': [], 'Saturday': []}",
         {}, {}},
        {"less than a day over midnight gives two pieces", make_datetime(2021, 5, 4, 10),
         make_datetime(2021, 5, 5, 8), make_date(2021, 5, 5),
         "{'Sunday': [], 'Monday': [], 'Tuesday': ['10:00:00 - 23:59:59'], 'Wednesday': ['00:00:00 - 08:00:00'], "
         "'Thursday': [], 'Friday': [], 'Saturday': []}",
         {}, {}},
        {"an end before the start makes no piece", make_datetime(2021, 5, 4, 10), make_datetime(2021, 5, 3, 8),
         std::nullopt, empty_week, {}, {}},
        {"the eighth day one second before the base limit is compensatory", make_datetime(2021, 5, 10, 20),
         make_datetime(2021, 5, 10, 21, 59, 59), make_date(2021, 5, 10), empty_week, {"20:00:00 - 21:59:59"}, {}},
        {"a piece ending at the base limit belongs to a later week", make_datetime(2021, 5, 10, 20),
         make_datetime(2021, 5, 10, 22), make_date(2021, 5, 10), empty_week, {}, {"20:00:00 - 22:00:00"}},
        {"a piece across the base week's start time belongs to a later week", make_datetime(2021, 5, 10, 21),
         make_datetime(2021, 5, 10, 23), make_date(2021, 5, 10), empty_week, {}, {"21:00:00 - 23:00:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        engine.start_datetime_of_first_idle = make_datetime(2021, 5, 3, 22);
        // The period itself starts a day after the previous one ended: no
        // settlement (same date) and no jump day.
        const Date previous = date_of(c.start);
        const auto result = engine.calculate_intersection_time(c.start, c.end, previous, false);
        EXPECT_EQ(result, c.expected_result);
        EXPECT_EQ(to_text(engine.idle_intervals_by_day), c.table_after);
        EXPECT_EQ(engine.compensatory_intervals, c.compensatory);
        EXPECT_EQ(engine.progressing_intervals, c.waiting);
        // The flag stays false even when a later-week piece is already waiting; such a piece alone
        // does not close the base week.
        EXPECT_FALSE(engine.is_base_idle_intervals_finished);
    }
}

// Pieces of one date must be gathered before they are compared. Settling after the first would cut
// Monday down to 01:00 to 02:00, and the piece from 05:00 would then find nothing to overlap.
TEST_F(WeeklyIntersection, LaterPieceOfThePreviousEndDateJoinsTheWaitingPieces) {
    engine.start_datetime_of_first_idle = make_datetime(2021, 5, 3, 22);
    engine.is_base_idle_intervals_finished = true;
    engine.idle_intervals_by_day.at("Monday") = {"00:00:00 - 06:30:00"};
    engine.progressing_intervals = {"01:00:00 - 02:00:00"};
    engine.progressing_date = make_date(2021, 5, 17);

    engine.calculate_intersection_time(make_datetime(2021, 5, 17, 5), make_datetime(2021, 5, 17, 9),
                                       make_date(2021, 5, 17), false);

    EXPECT_EQ(engine.idle_intervals_by_day.at("Monday"), IntervalList{"00:00:00 - 06:30:00"});
    EXPECT_EQ(engine.progressing_intervals, (IntervalList{"01:00:00 - 02:00:00", "05:00:00 - 09:00:00"}));

    // The same piece with is_last_idx settles the waiting pieces first.
    engine.calculate_intersection_time(make_datetime(2021, 5, 17, 10), make_datetime(2021, 5, 17, 11),
                                       make_date(2021, 5, 17), true);
    // Both waiting pieces are compared with 00:00 to 06:30: the first lies inside it, and the
    // second, 05:00 to 09:00, is cut at 06:30. The 10:00 piece came too late for this comparison
    // and is left waiting.
    EXPECT_EQ(engine.idle_intervals_by_day.at("Monday"), (IntervalList{"01:00:00 - 02:00:00", "05:00:00 - 06:30:00"}));
    EXPECT_EQ(engine.progressing_intervals, IntervalList{"10:00:00 - 11:00:00"});
}

// Dates without idle time between two periods empty their weekdays.
struct JumpCase {
    const char* name;
    // Passed as the end date of the previous period and also used as the date of the waiting
    // piece.
    Date last_start_date;
    std::vector<const char*> emptied;
};

// Only the dates strictly between the two periods count. From 2021-05-10 to 2021-05-17 these are
// the 11th to the 16th, so Monday is spared; from 2021-05-09 they are the 10th to the 16th and
// take in each weekday once.
TEST_F(WeeklyIntersection, JumpDaysEmptyTheirWeekdays) {
    const std::vector<JumpCase> cases = {
        {"a gap of three days empties the two between", make_date(2021, 5, 14), {"Saturday", "Sunday"}},
        {"a gap of seven days empties the six other weekdays", make_date(2021, 5, 10),
         {"Sunday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}},
        {"a gap of eight days empties all seven", make_date(2021, 5, 9),
         {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}},
        {"the previous day is no jump day", make_date(2021, 5, 16), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        engine.start_datetime_of_first_idle = make_datetime(2021, 5, 3, 22);
        engine.is_base_idle_intervals_finished = true;
        // With the same interval on each weekday and a shorter one waiting, three outcomes can be
        // told apart: emptied, settled to 01:00 to 01:30, or untouched.
        for (auto& list : engine.idle_intervals_by_day) list = {"01:00:00 - 02:00:00"};
        engine.progressing_date = c.last_start_date;
        engine.progressing_intervals = {"01:00:00 - 01:30:00"};

        // Monday 2021-05-17; its piece first settles the waiting piece of
        // last_start_date's weekday.
        engine.calculate_intersection_time(make_datetime(2021, 5, 17, 1), make_datetime(2021, 5, 17, 3),
                                           c.last_start_date, false);

        for (std::size_t pos = 0; pos < IntervalTable::size(); ++pos) {
            const std::string day(IntervalTable::key(pos));
            // day is a std::string, so the search compares text and not the addresses of the
            // literals.
            const bool is_emptied = std::find(c.emptied.begin(), c.emptied.end(), day) != c.emptied.end();
            const std::string settled = get_day_from_date(c.last_start_date);
            // Emptied is tested first because a weekday can be both: with 2021-05-09 as the last
            // date, Sunday is settled for the 9th and emptied for the 16th, and it must end up
            // empty.
            const IntervalList expected = is_emptied        ? IntervalList{}
                                          : day == settled ? IntervalList{"01:00:00 - 01:30:00"}
                                                            : IntervalList{"01:00:00 - 02:00:00"};
            EXPECT_EQ(engine.idle_intervals_by_day.at(pos), expected) << day;
        }
    }
}

// The printed table already holds Wednesday's new piece, so skipped dates are cleared after the
// period's own pieces are stored. A skipped date with the weekday of such a piece would therefore
// wipe it out.
TEST_F(WeeklyIntersection, JumpDayPrintsWhatItEmpties) {
    engine.start_datetime_of_first_idle = make_datetime(2021, 5, 3, 22);
    engine.idle_intervals_by_day.at("Tuesday") = {"01:00:00 - 02:00:00"};
    engine.calculate_intersection_time(make_datetime(2021, 5, 5, 1), make_datetime(2021, 5, 5, 2),
                                       make_date(2021, 5, 3), false);
    const std::string output = take_output();
    EXPECT_NE(output.find("delete jump day interval: 2021-05-04 Tuesday\n"
                          "jump left: {'Sunday': [], 'Monday': [], 'Tuesday': [], "
                          "'Wednesday': ['01:00:00 - 02:00:00'], 'Thursday': [], 'Friday': [], 'Saturday': []}\n"),
              std::string::npos)
        << output;
}

TEST_F(WeeklyIntersection, DatesBeforeTheFirstIdlePeriodAreNoJumpDays) {
    // The report starts on Monday; the first valid idle period begins eight
    // days later. Its own piece must survive.
    engine.start_datetime_of_first_idle = make_datetime(2021, 5, 11, 1);
    // The dates between are 2021-05-03 to 2021-05-10 and include a Tuesday, the 4th. All of them
    // lie before the first idle date, so none is cleared and nothing about a jump is printed.
    engine.calculate_intersection_time(make_datetime(2021, 5, 11, 1), make_datetime(2021, 5, 11, 5),
                                       make_date(2021, 5, 2), false);
    EXPECT_EQ(engine.idle_intervals_by_day.at("Tuesday"), IntervalList{"01:00:00 - 05:00:00"});
    EXPECT_EQ(take_output().find("jump"), std::string::npos);

    // A later gap that reaches back to the first idle date clears from there.
    engine.calculate_intersection_time(make_datetime(2021, 5, 13, 1), make_datetime(2021, 5, 13, 5),
                                       make_date(2021, 5, 10), false);
    // Of the skipped dates, 2021-05-11 is the first idle date itself and counts, so Tuesday loses
    // the interval stored by the call before. The lower bound is inclusive.
    EXPECT_EQ(engine.idle_intervals_by_day.at("Tuesday"), IntervalList{});
    EXPECT_EQ(engine.idle_intervals_by_day.at("Thursday"), IntervalList{"01:00:00 - 05:00:00"});
}

// Both dates are needed before a period can be placed: the first idle start for the base limit and
// the last date for the skipped days. Either one missing throws.
TEST_F(WeeklyIntersection, MissingStartsFail) {
    EXPECT_THROW(engine.calculate_intersection_time(make_datetime(2021, 5, 3, 1), make_datetime(2021, 5, 3, 5),
                                                    make_date(2021, 5, 2), false),
                 type_error);
    // Set now, so that the second throw can only come from the missing last date.
    engine.start_datetime_of_first_idle = make_datetime(2021, 5, 3, 1);
    EXPECT_THROW(engine.calculate_intersection_time(make_datetime(2021, 5, 3, 1), make_datetime(2021, 5, 3, 5),
                                                    std::nullopt, false),
                 type_error);
}

}  // namespace
}  // namespace kova
