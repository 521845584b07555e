/*
 * Pins down, byte for byte, the JSON text built from a weekly interval table. Each table test
 * starts from a week filled with "NA" and overwrites single days, so the untouched days also show
 * that order and spacing hold.
 */
#include "communicator/reply_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kova {
namespace {

IntervalTable all_na() {
    IntervalTable table;
    for (auto& day : table) day = {"NA"};
    return table;
}

// The size follows from the layout: 50 letters of day names, 7 times 10 for quotes, colon, space
// and ["NA"], 6 separators of 2 and the 2 braces make 134.
TEST(ReplyJsonTest, AllNaTableIsExactly134Bytes) {
    const std::string json = reply_json(all_na());
    EXPECT_EQ(json,
              R"({"Sunday": ["NA"], "Monday": ["NA"], "Tuesday": ["NA"], "Wednesday": ["NA"], )"
              R"("Thursday": ["NA"], "Friday": ["NA"], "Saturday": ["NA"]})");
    EXPECT_EQ(json.size(), 134u);
}

TEST(ReplyJsonTest, DaysInWeekOrderAndIntervalsInListOrder) {
    IntervalTable table = all_na();
    // The later interval stands first, so sorting by time would fail the test.
    table.at("Monday") = {"13:00 - 16:00", "01:00 - 05:30"};
    table.at("Saturday") = {"22:10 - 23:59"};
    // An empty list must come out as [], not as "NA".
    table.at("Friday") = {};
    EXPECT_EQ(reply_json(table),
              R"({"Sunday": ["NA"], "Monday": ["13:00 - 16:00", "01:00 - 05:30"], "Tuesday": ["NA"], )"
              R"("Wednesday": ["NA"], "Thursday": ["NA"], "Friday": [], "Saturday": ["22:10 - 23:59"]})");
}

TEST(ReplyJsonTest, EscapesEverythingOutsidePrintableAscii) {
    struct Case {
        std::string text;
        std::string json;
    };
    // Characters above U+FFFF need a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving d83d
    // and de00. The NUL case passes its length, since a plain literal would end there and give an
    // empty string.
    const std::vector<Case> cases = {
        {"plain / slash ~", R"("plain / slash ~")"},
        {"quote \" backslash \\", R"("quote \" backslash \\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"caf\xc3\xa9", R"("caf\u00e9")"},
        {"\xe2\x82\xac", R"("\u20ac")"},
        {"\xef\xbf\xbf", R"("\uffff")"},
        {"\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},
        {"\xf4\x8f\xbf\xbf", R"("\udbff\udfff")"},
        // Not UTF-8: each bad byte becomes the replacement character.
        {"a\xff" "b", R"("a\ufffdb")"},
        {"\xc3", R"("\ufffd")"},
        {"\xc0\xaf", R"("\ufffd\ufffd")"},
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reply_json_string(c.text), c.json) << c.json;
    }
    IntervalTable table = all_na();
    table.at("Sunday") = {"\"x\""};
    EXPECT_TRUE(reply_json(table).starts_with(R"({"Sunday": ["\"x\""], "Monday")"));
}

}  // namespace
}  // namespace kova
