/*
 * Pins the exact text that to_text gives for numbers, optionals, dates, lists and tables, then how
 * print_line and print put such texts on a stream. The texts look much as Python prints them:
 * True, None, 1e+16, and strings quoted only inside a list or table. The last test covers the one
 * piece of shared state, the sink that print writes to, which ScopedOutputSink replaces for its
 * own lifetime.
 */
#include "analyzer/printing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analyzer/kova_algorithm.h"

namespace kova {
namespace {

TEST(Printing, RealNumbersAsTheReportsWriteThem) {
    struct Case {
        double value;
        const char* text;
    };
    // Each text has the fewest digits that read back as the same double, with ".0" added to whole
    // numbers. Exponents start at 1e16 and below 0.0001, so 0.00012 stays plain while 1.6e-05 does
    // not.
    const Case cases[] = {
        {2.0, "2.0"},
        {0.45, "0.45"},
        {119.47, "119.47"},
        {100000.0, "100000.0"},
        {1000000000000000.0, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e-05, "1e-05"},
        {1.6e-05, "1.6e-05"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {-2.5, "-2.5"},
        {123456789.125, "123456789.125"},
        {1e100, "1e+100"},
        {1e-300, "1e-300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) {
        // Comparing texts tells -0.0 from 0.0, which are equal as numbers, and lets NaN be checked
        // at all.
        EXPECT_EQ(to_text(c.value), c.text);
    }
    EXPECT_EQ(to_text(2.0f), "2.0");
}

TEST(Printing, ValuesOfOtherKinds) {
    EXPECT_EQ(to_text(true), "True");
    EXPECT_EQ(to_text(false), "False");
    EXPECT_EQ(to_text(std::nullopt), "None");
    EXPECT_EQ(to_text(std::optional<DateTime>{}), "None");
    EXPECT_EQ(to_text(std::optional<int>{7}), "7");
    EXPECT_EQ(to_text(42), "42");
    EXPECT_EQ(to_text(std::int64_t{-9000000000}), "-9000000000");
    // The largest 64-bit value; a detour through a signed type would print -1.
    EXPECT_EQ(to_text(std::uint64_t{18446744073709551615u}), "18446744073709551615");
    EXPECT_EQ(to_text("text"), "text");
    EXPECT_EQ(to_text(std::string("it's")), "it's");
    EXPECT_EQ(to_text(make_date(2021, 5, 2)), "2021-05-02");
    EXPECT_EQ(to_text(make_datetime(2021, 5, 2, 1, 2, 3)), "2021-05-02 01:02:03");
    // The last argument counts microseconds, padded to six digits; the case above shows that a
    // zero fraction is left out.
    EXPECT_EQ(to_text(make_datetime(2021, 5, 2, 1, 2, 3, 450)), "2021-05-02 01:02:03.000450");
    // Range ends have a "T" between date and time, where a lone date-time has a blank.
    EXPECT_EQ(to_text(TimeRange(make_datetime(2021, 5, 2, 1), make_datetime(2021, 5, 2, 5, 30))),
              "2021-05-02T01:00:00 - 2021-05-02T05:30:00");
    EXPECT_EQ(to_text(TimeRange()), "NaT - NaT");
}

TEST(Printing, ListsAndTables) {
    EXPECT_EQ(to_text(std::vector<std::string>{"a", "b"}), "['a', 'b']");
    EXPECT_EQ(to_text(std::vector<std::string>{}), "[]");
    EXPECT_EQ(to_text(std::vector<double>{2.0, 0.5}), "[2.0, 0.5]");
    // A string holding a single quote is put in double quotes instead; a backslash and a tab are
    // written as escapes.
    EXPECT_EQ(to_text(std::vector<std::string>{"it's", "a\\b\tc"}), "[\"it's\", 'a\\\\b\\tc']");
    EXPECT_EQ(to_text(std::vector<Date>{make_date(2021, 5, 2)}), "[2021-05-02]");
    EXPECT_EQ(to_text(TimeBar{{{0.0, 1.0}, {0.5, 1.0}, {0.5, 3.0}, {0.0, 3.0}}}),
              "[[0.0, 1.0], [0.5, 1.0], [0.5, 3.0], [0.0, 3.0]]");

    IntervalTable table;
    // The day is already there in a new table; days left alone print as empty lists.
    table.at("Monday").push_back("01:00:00 - 05:30:00");
    table.at("Saturday") = {"NA"};
    EXPECT_EQ(to_text(table),
              "{'Sunday': [], 'Monday': ['01:00:00 - 05:30:00'], 'Tuesday': [], 'Wednesday': [], "
              "'Thursday': [], 'Friday': [], 'Saturday': ['NA']}");

    // Entries keep the order given: sorted keys would put charging_time first. The string value is
    // quoted, the date-time is not.
    GeneralIdleSections sections{{"start_time", std::string("NA")},
                                 {"charging_time", make_datetime(2021, 5, 2, 6, 15)}};
    EXPECT_EQ(to_text(sections), "{'start_time': 'NA', 'charging_time': 2021-05-02 06:15:00}");

    BatteryRateByLevel levels;
    levels.at(90).push_back(1.5);
    EXPECT_EQ(to_text(levels),
              "{0: [], 10: [], 20: [], 30: [], 40: [], 50: [], 60: [], 70: [], 80: [], 90: [1.5]}");
}

TEST(Printing, LineJoinsItemsWithBlanks) {
    struct Case {
        // Lambdas without captures convert to this pointer, so each case can pass its own number
        // and kinds of items.
        void (*print)(std::ostream&);
        const char* text;
    };
    // A "\n" item is an item like the others: it gets a blank before it, and the line's own end
    // still follows, hence " \n\n".
    const Case cases[] = {
        {[](std::ostream& s) { print_line(s, "charging rate:", 0.45, "charging minutes:", 60); },
         "charging rate: 0.45 charging minutes: 60\n"},
        {[](std::ostream& s) { print_line(s, "date of first week:", make_date(2021, 5, 2), "\n"); },
         "date of first week: 2021-05-02 \n\n"},
        {[](std::ostream& s) { print_line(s, "\tidle is running\n"); }, "\tidle is running\n\n"},
        {[](std::ostream& s) { print_line(s); }, "\n"},
        {[](std::ostream& s) { print_line(s, "\tMonday", std::vector<std::string>{}, "\n"); },
         "\tMonday [] \n\n"},
        {[](std::ostream& s) { print_line(s, "x", std::nullopt, true); }, "x None True\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream sink;
        c.print(sink);
        EXPECT_EQ(sink.str(), c.text);
    }
}

TEST(Printing, EngineSinkCanBeSwappedAndRestored) {
    std::ostringstream captured;
    {
        ScopedOutputSink scoped(captured);
        print("first", 1);
        EXPECT_EQ(&output_sink(), &captured);
        std::ostringstream inner;
        {
            ScopedOutputSink nested(inner);
            print("inner");
        }
        // Reaches captured only if the nested scope put back the sink it found, not the default
        // one.
        print("second", 2.0);
        EXPECT_EQ(inner.str(), "inner\n");
    }
    EXPECT_EQ(captured.str(), "first 1\nsecond 2.0\n");
    EXPECT_NE(&output_sink(), &captured);
}

}  // namespace
}  // namespace kova
