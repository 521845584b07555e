// The fixed-width ways of the time texts: reading the program's own patterns
// and plain integers without the general matcher, and writing dates and
// date-times straight into a text. Each must give what the general way
// gives, value or failure.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "time_operation/time_operation.h"

namespace kova {
namespace {

// The general matcher for the same pattern: a pattern with one more literal
// character at its end is none of the fixed-width ones, and reads the text
// with that character added exactly as the pattern itself would.
std::optional<DateTime> read_the_general_way(const std::string& text, std::string_view format) {
    return try_read_datetime(text + "|", std::string(format) + "|");
}

// Texts of exactly the fixed widths, well-formed or not, and texts beside
// them that only the general matcher reads.
TEST(TimeTexts, FixedWidthReadingGivesWhatTheGeneralMatcherGives) {
    struct Case {
        std::string_view format;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {YEAR_MONTH_DATE_TIME_FORMAT,
         {"2021-05-02T01:00:00", "2020-02-29T23:59:59", "2021-02-29T00:00:00", "0000-01-01T00:00:00",
          "0001-01-01T00:00:00", "9999-12-31T23:59:59", "2021-13-01T00:00:00", "2021-00-10T00:00:00",
          "2021-04-31T00:00:00", "2021-05-00T00:00:00", "2021-05-02T24:00:00", "2021-05-02T23:60:00",
          "2021-05-02T23:59:60", "2021-05-02 01:00:00", "2021/05/02T01:00:00", "2021-05-02T01-00-00",
          "2021-05-02T01:00:0a", "+021-05-02T01:00:00", "2021-05-02T1:00:000", "2021-5-2T1:0:0",
          "2021-05-02T01:00", "2021-05-02T01:00:00 ", "\xEF\xBC\x92" "021-05-02T01:00:0"}},
        {TIME_FORMAT, {"01:02:03", "23:59:59", "24:00:00", "12:60:00", "12:00:60", "1:2:3", "01:02:3",
                       "01-02-03", "01:02:0x", "-1:02:03", "01:02:03 "}},
        {YEAR_MONTH_DATE_FORMAT, {"2021-05-02", "2021-02-30", "2024-02-29", "2021-5-2", "2021-05-2x",
                                  "0000-05-02", "2021_05_02", "20210-5-02"}},
    };
    for (const Case& c : cases) {
        for (const std::string& text : c.texts) {
            SCOPED_TRACE(std::string(c.format) + " / '" + text + "'");
            const std::optional<DateTime> general = read_the_general_way(text, c.format);
            EXPECT_EQ(try_read_datetime(text, c.format), general);
            if (general) {
                EXPECT_EQ(tranform_str_to_datetime(text, c.format), *general);
            } else {
                try {
                    tranform_str_to_datetime(text, c.format);
                    ADD_FAILURE() << "no failure";
                } catch (const std::invalid_argument& e) {
                    EXPECT_EQ(std::string(e.what()),
                              "time data '" + text + "' does not match format '" + std::string(c.format) + "'");
                }
            }
        }
    }
}

// A date and a time joined read as the joined text reads.
TEST(TimeTexts, DateAndTimeJoinAsTheJoinedTextReads) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2021-05-02", "23:59:59"}, {"2021-05-02", "7:5:0"},     {"2021-5-2", "07:05:00"},
        {"2021-02-29", "00:00:00"}, {"2021-05-02", "24:00:00"},  {"2021-05-02", "05:30"},
        {"2021-05-02", ""},         {"2021-05-02T", "01:00:00"}, {"", "01:00:00"},
    };
    for (const auto& [date, time] : cases) {
        SCOPED_TRACE(date + " + " + time);
        const std::optional<DateTime> general =
            read_the_general_way(date + "T" + time, YEAR_MONTH_DATE_TIME_FORMAT);
        if (general) {
            EXPECT_EQ(append_date_to_time(date, time, YEAR_MONTH_DATE_TIME_FORMAT), *general);
        } else {
            EXPECT_THROW(append_date_to_time(date, time, YEAR_MONTH_DATE_TIME_FORMAT), std::invalid_argument);
        }
    }
}

// Integers in the reports' own form read without the general reader; the
// others, and those near the 64-bit limits, go the general way.
TEST(TimeTexts, PlainIntegersReadAsTheGeneralReaderReadsThem) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"-0", 0},
        {"54320", 54320},
        {"-15120", -15120},
        {"007", 7},
        {"999999999999999999", 999999999999999999},
        {"-999999999999999999", -999999999999999999},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"00000000000000000000000042", 42},
        {" 42", 42},
        {"42\t", 42},
        {"+42", 42},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"1-", std::nullopt},
        {"12.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(read_decimal_integer(std::string_view(c.text)), c.value);
        EXPECT_EQ(read_decimal_integer(c.text), c.value);
        if (c.value) {
            EXPECT_EQ(get_duration(std::string_view(c.text)), *c.value / TICKS_PER_SECOND);
        } else {
            try {
                get_duration(std::string_view(c.text));
                ADD_FAILURE() << "no failure";
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()), std::string("invalid tick count: '") + c.text + "'");
            }
        }
    }
    // A text that ends before its NUL is read only as far as it goes.
    EXPECT_EQ(read_decimal_integer(std::string_view("123", 2)), 12);
    EXPECT_EQ(read_decimal_integer(std::string_view("12\0" "3", 4)), std::nullopt);
}

// Days and times of day spread over two centuries, with the kept date part
// switching back and forth, against the general pattern writer (a pattern
// with %z, which writes nothing here, is none of the fixed ones).
TEST(TimeTexts, FixedWidthWritingGivesWhatThePatternWriterGives) {
    using namespace std::chrono;
    const DateTime first = make_datetime(1899, 12, 30, 22, 59, 58);
    const DateTime last = make_datetime(2101, 3, 1, 1, 2, 3);
    std::size_t written = 0;
    for (DateTime t = first; t < last; t += hours{97} + seconds{61} + microseconds{7}) {
        for (const DateTime at : {t, t + days{3}, t}) {
            // Appended after what the text held.
            std::string text = "x";
            append_datetime_text(text, at, 'T');
            ASSERT_EQ(text.substr(0, 1), "x");
            ASSERT_EQ(text.substr(1), transform_datetime_to_str(at, "%Y-%m-%dT%H:%M:%S%z"));
            text.clear();
            append_datetime_text(text, at, ' ');
            ASSERT_EQ(text, transform_datetime_to_str(at, "%z%Y-%m-%d %H:%M:%S"));
            ASSERT_EQ(transform_datetime_to_str(at, YEAR_MONTH_DATE_TIME_FORMAT),
                      transform_datetime_to_str(at, "%Y-%m-%dT%H:%M:%S%z"));
            ASSERT_EQ(transform_datetime_to_str(at, TIME_FORMAT), transform_datetime_to_str(at, "%H:%M:%S%z"));
            ASSERT_EQ(transform_datetime_to_str(at, YEAR_MONTH_DATE_FORMAT),
                      transform_datetime_to_str(at, "%Y-%m-%d%z"));
            ++written;
        }
    }
    EXPECT_GT(written, 50'000u);

    // Years the fixed width cannot hold go the general way.
    for (const DateTime at : {make_datetime(-1, 1, 1, 1, 2, 3), make_datetime(10000, 12, 31, 23, 59, 59),
                              make_datetime(0, 2, 29)}) {
        std::string text;
        append_datetime_text(text, at, 'T');
        EXPECT_EQ(text, transform_datetime_to_str(at, "%Y-%m-%dT%H:%M:%S%z"));
        text.clear();
        append_date_text(text, date_of(at));
        EXPECT_EQ(text, transform_datetime_to_str(at, "%Y-%m-%d%z"));
    }
    EXPECT_EQ(transform_datetime_to_str(make_datetime(10000, 1, 2), YEAR_MONTH_DATE_FORMAT), "10000-01-02");
}

}  // namespace
}  // namespace kova
