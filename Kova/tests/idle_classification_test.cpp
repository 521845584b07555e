/*
 * Pins down four decisions of the engine: whether a state name counts as idle, whether a span is
 * long enough, whether a person caused the wake-up, and whether two dates count as workdays. Each
 * test runs a table of inputs through one const engine, so the calls can't depend on state left by
 * an earlier case. The expectations don't stop the loop, so each failure message prints its own
 * inputs.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "analyzer/kova_algorithm.h"

namespace kova {
namespace {

TEST(IdleClassification, IdleStatesAreExactNames) {
    const Kova_Algorithm engine;
    for (const char* state : {"Sleep", "Hibernate", "Modern Standby", "Standby", "Screen Off", "Shutdown",
                              "Shutdown (Hybrid)"}) {
        EXPECT_TRUE(engine.is_idle(state)) << state;
    }
    // Near misses: other case, a trailing blank, a missing blank before the bracket. The whole
    // text must match, so the empty string isn't idle either.
    for (const char* state : {"sleep", "Sleep ", "Shutdown(Hybrid)", "Active", "Report Generated", ""}) {
        EXPECT_FALSE(engine.is_idle(state)) << "'" << state << "'";
    }
}

TEST(IdleClassification, ValidSpanCountsWholeHours) {
    const Kova_Algorithm engine;
    struct Case {
        std::int64_t seconds;
        std::int64_t criteria_hours;
        bool valid;
    };
    // The span is cut to whole hours before it is compared with the limit. 10799 s is 2 h and
    // fails a limit of 3, 10800 s is 3 h and passes; -3600 s is -1 h, below 0.
    for (const Case& c : std::vector<Case>{{10799, 3, false},
                                           {10800, 3, true},
                                           {86400, 3, true},
                                           {0, 0, true},
                                           {3599, 0, true},
                                           {-3599, 0, true},  // toward zero, like the hours
                                           {-3600, 0, false}}) {
        EXPECT_EQ(engine.is_idle_valid(c.seconds, c.criteria_hours), c.valid) << c.seconds << " s, " << c.criteria_hours;
    }
}

TEST(IdleClassification, WakeupByUserDependsOnStateAndReason) {
    const Kova_Algorithm engine;
    struct Case {
        const char* state;
        const char* exit_reason;
        bool by_user;
    };
    // The same reason can give opposite answers: "Input Keyboard" counts for Sleep but not for
    // Hibernate, while "Unknown" counts for Hibernate but not for Sleep. The empty state lies
    // inside any name, so "Lid" counts for it.
    const std::vector<Case> cases = {
        {"Sleep", "Input Keyboard", true},
        {"Hibernate", "Input Keyboard", false},
        {"Hibernate", "Unknown", true},
        {"Shutdown", "----", true},
        {"Sleep", "Unknown", false},
        // the state must lie inside a light idle name, not the other way round
        {"Screen", "Power Button", true},
        {"Off", "Lid", true},
        {"Modern Standby (Connected)", "Power Button", false},
        {"", "Lid", true},
        // the keyword must lie inside the exit reason, with exact case
        {"Standby", "input", false},
        {"Modern Standby", "Lid", true},
        {"Screen Off", "Human Presence Detected by sensor", true},
        {"Sleep", "Li", false},
        {"Active", "Power Button", false},
        {"Report Generated", "Unknown", true},
        {"Shutdown (Hybrid)", "Fingerprint", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine.is_wakeup_by_user(c.state, c.exit_reason), c.by_user)
            << "'" << c.state << "' / '" << c.exit_reason << "'";
    }
}

TEST(IdleClassification, WorkdayByWeekdayNumbersOnly) {
    const Kova_Algorithm engine;
    // 2021-05-03 is a Monday
    auto day = [](unsigned d) { return make_datetime(2021, 5, d, 12); };
    struct Case {
        DateTime start;
        DateTime end;
        bool workday;
    };
    // The distance between the dates plays no part: the 6th to the 11th passes although a weekend
    // lies between. Equal weekdays have no common answer: Friday to Friday passes, Monday to
    // Monday doesn't.
    const std::vector<Case> cases = {
        {day(3), day(4), true},    // Monday - Tuesday
        {day(6), day(7), true},    // Thursday - Friday
        {day(3), day(7), true},    // Monday - Friday
        {day(7), day(7), true},    // Friday - Friday
        {day(6), day(11), true},   // Thursday - Tuesday of a later week
        {day(3), day(3), false},   // Monday - Monday
        {day(7), day(8), false},   // Friday - Saturday
        {day(8), day(10), false},  // Saturday - Monday
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        // is_workday also prints, but only when it refuses. A new stream for each case keeps
        // earlier lines out of the comparison.
        ScopedOutputSink sink(out);
        EXPECT_EQ(engine.is_workday(c.start, c.end), c.workday) << to_text(c.start) << " - " << to_text(c.end);
        EXPECT_EQ(out.str(), c.workday ? "" : "\tit is breakday\n");
    }
}

}  // namespace
}  // namespace kova
