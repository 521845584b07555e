// The records' texts lie in the arena of the parse that made them: they stay
// readable while the history lives, wherever it is moved, and a copy taken
// out of it holds its own text.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "analyzer/sleepstudy_parser.h"
#include "records_test_support.h"

namespace kova {
namespace {

SleepStudyHistory parse_walk() {
    return read_sleepstudy_report(test::sleepstudy_data("walk_example.xml").string());
}

constexpr const char* kCharging = "2021-05-01T03:00:00";

TEST(SleepstudyRecords, AMovedHistoryKeepsItsRecords) {
    SleepStudyHistory parsed = parse_walk();
    const system_state expected = parsed.system_state_history.at(kCharging);

    // Into a new history, into an empty one, and into one that holds another
    // parse's records.
    SleepStudyHistory moved(std::move(parsed));
    SleepStudyHistory empty;
    empty = std::move(moved);
    SleepStudyHistory other = parse_walk();
    other = std::move(empty);

    EXPECT_EQ(other.system_state_history.at(kCharging), expected);
    EXPECT_EQ(other.power_state_history.at(kCharging).time, kCharging);
    const auto& [system_history, power_history] = other;
    EXPECT_EQ(system_history.size(), 5u);
    EXPECT_EQ(power_history.begin()->first, "2021-05-01T00:00:00");
}

TEST(SleepstudyRecords, ARecordCopiedOutOutlivesItsHistory) {
    std::optional<system_state> state;
    std::optional<power_state> power;
    std::map<std::string, std::string> texts;
    {
        const SleepStudyHistory history = parse_walk();
        state = history.system_state_history.at(kCharging);
        power = history.power_state_history.at(kCharging);
        for (const auto& [key, record] : history.system_state_history) texts[key] = record.exit_reason;
    }
    EXPECT_EQ(state->time, kCharging);
    EXPECT_EQ(state->state, "Sleep");
    EXPECT_EQ(power->duration, std::string("162000000000"));
    EXPECT_EQ(texts.at("2021-05-01T00:00:00"), "NA");
}

TEST(SleepstudyRecords, TextsCompareAndJoinAsTexts) {
    const std::string outside = "Modern Standby";
    const RecordText borrowed = RecordText::borrowed(outside);
    const RecordText copy = borrowed;
    EXPECT_EQ(borrowed.data(), outside.data());
    EXPECT_NE(copy.data(), outside.data());
    EXPECT_EQ(copy, borrowed);
    EXPECT_EQ(copy, outside);
    EXPECT_EQ(copy, "Modern Standby");
    EXPECT_EQ(std::string_view(copy), "Modern Standby");
    EXPECT_NE(copy, "Modern");
    EXPECT_LT(RecordText("2021-05-01T09:00:00"), RecordText("2021-05-01T10:00:00"));
    EXPECT_LT(RecordText("Z"), "a");  // by character code
    EXPECT_EQ("[" + copy + "]", "[Modern Standby]");
    EXPECT_EQ(std::string(copy) + "!", "Modern Standby!");
    EXPECT_TRUE(RecordText().empty());
    EXPECT_EQ(RecordText(""), "");
}

}  // namespace
}  // namespace kova
