// The 128-byte schedule record and its file.

#include "analyzer/schedule_record.h"
#include "schedule_record_test_support.h"

#include "analyzer/kova_algorithm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace kova {
namespace {

namespace fs = std::filesystem;

// The empty record is the byte 0x39 followed by 127 bytes of 0xFF, so a table without intervals
// must leave everything after the first byte as filler.
TEST(ScheduleRecord, EmptyTableGivesHeaderAndFiller) {
    EXPECT_EQ(make_schedule_record(IntervalTable{}), empty_record());
}

// An interval takes four bytes: start hour, start minute, end hour, end minute. The digits are
// read as hexadecimal, so 23:59 becomes 0x23 0x59. Its first byte lies at 1 + 28 * slot + 4 * day,
// with slots and days counted from 0 and Sunday first: Tuesday's second interval starts at 1 + 28
// + 8 = 37, Monday's fourth at 1 + 84 + 4 = 89.
TEST(ScheduleRecord, IntervalsLandInTheirSlots) {
    struct Case {
        const char* what;
        std::map<std::string, IntervalList> days;
        std::map<std::size_t, std::uint8_t> bytes;  // every other byte as in the empty record
    } cases[] = {
        {"Monday and two Tuesday intervals",
         {{"Monday", {"7:0 - 23:59"}}, {"Tuesday", {"0:0 - 6:30", "22:15 - 23:59"}}},
         {{5, 0x07}, {6, 0x00}, {7, 0x23}, {8, 0x59}, {9, 0x00}, {10, 0x00}, {11, 0x06}, {12, 0x30},
          {37, 0x22}, {38, 0x15}, {39, 0x23}, {40, 0x59}}},
        {"padded", {{"Sunday", {"07:05 - 09:30"}}}, {{1, 0x07}, {2, 0x05}, {3, 0x09}, {4, 0x30}}},
        {"unpadded", {{"Sunday", {"7:5 - 9:30"}}}, {{1, 0x07}, {2, 0x05}, {3, 0x09}, {4, 0x30}}},
        {"seconds ignored", {{"Sunday", {"07:05:10 - 09:30:00"}}},
         {{1, 0x07}, {2, 0x05}, {3, 0x09}, {4, 0x30}}},
        {"NA keeps its slot", {{"Sunday", {"NA", "1:0 - 2:0"}}},
         {{29, 0x01}, {30, 0x00}, {31, 0x02}, {32, 0x00}}},
        {"Saturday second interval", {{"Saturday", {"NA", "0:0 - 23:59"}}},
         {{53, 0x00}, {54, 0x00}, {55, 0x23}, {56, 0x59}}},
        {"third and fourth intervals", {{"Monday", {"NA", "NA", "1:2 - 3:4", "5:6 - 7:8"}}},
         {{61, 0x01}, {62, 0x02}, {63, 0x03}, {64, 0x04}, {89, 0x05}, {90, 0x06}, {91, 0x07}, {92, 0x08}}},
        {"text after a second separator ignored", {{"Friday", {"1:00 - 2:00 - 3:00"}}},
         {{21, 0x01}, {22, 0x00}, {23, 0x02}, {24, 0x00}}},
        {"hexadecimal letters", {{"Sunday", {"a:0 - 1:F"}}}, {{1, 0x0A}, {2, 0x00}, {3, 0x01}, {4, 0x0F}}},
    };
    for (const auto& c : cases) {
        // Starting from the empty record makes the comparison cover all 128 bytes, so an interval
        // that also writes outside its own slot fails here.
        ScheduleRecord want = empty_record();
        for (auto [at, value] : c.bytes) want[at] = value;
        EXPECT_EQ(make_schedule_record(table_of(c.days)), want) << c.what;
    }
}

// Only the failure is required, not an exception type. As the digits are hexadecimal, 123 means
// 0x123 = 291, above the 255 a byte holds. Wednesday's fifth slot would start at 1 + 112 + 12 =
// 125 and need byte 128, one past the last index.
TEST(ScheduleRecord, BadEntriesFail) {
    const std::map<std::string, IntervalList> bad[] = {
        {{"Monday", {"07:00-09:00"}}},                     // no separator
        {{"Monday", {"0700 - 09:00"}}},                    // start without ':'
        {{"Monday", {"07:00 - 0900"}}},                    // end without ':'
        {{"Monday", {"07:00 - :00"}}},                     // empty hour
        {{"Monday", {"x7:00 - 09:00"}}},                   // no number
        {{"Monday", {"123:00 - 09:00"}}},                  // more than a byte
        {{"Wednesday", {"NA", "NA", "NA", "NA", "1:0 - 2:0"}}},  // fifth slot from Wednesday on
        {{"Sunday", {"NA", "NA", "NA", "NA", "NA", "1:0 - 2:0"}}},  // sixth slot
    };
    for (const auto& days : bad) {
        // The faulty entry is the last one of its day in each row, so back() prints the text that
        // should have failed.
        EXPECT_ANY_THROW(make_schedule_record(table_of(days))) << days.begin()->second.back();
    }
    // The fifth slot still fits for Tuesday: bytes 121..124.
    ScheduleRecord r = make_schedule_record(table_of({{"Tuesday", {"NA", "NA", "NA", "NA", "1:0 - 2:0"}}}));
    // 121 is the start hour and 124 the end minute. The 0x00 there differs from the 0xFF filler,
    // which shows that the slot was written to its end.
    EXPECT_EQ(r[121], 0x01);
    EXPECT_EQ(r[124], 0x00);
}

// Old bytes would stay as a tail behind the record if the file were overwritten without being
// shortened. The second write covers an old file of equal length, where bytes of Monday's interval
// could remain.
TEST_F(ScheduleRecordFile, ReplacesAnyOldFileWithExactly128Bytes) {
    std::ofstream(path_) << std::string(5000, 'x');
    const ScheduleRecord record = make_schedule_record(table_of({{"Monday", {"7:0 - 23:59"}}}));
    write_schedule_record(record, path_.string());
    EXPECT_EQ(read_bytes(path_), std::vector<std::uint8_t>(record.begin(), record.end()));
    write_schedule_record(empty_record(), path_.string());
    const ScheduleRecord empty = empty_record();
    EXPECT_EQ(read_bytes(path_), std::vector<std::uint8_t>(empty.begin(), empty.end()));
}

// The folder must survive with nothing put into it, and the failed write must leave no other file
// beside it.
TEST_F(ScheduleRecordFile, FolderOfThatNameFailsAndStays) {
    fs::create_directory(path_);
    EXPECT_THROW(write_schedule_record(empty_record(), path_.string()), std::system_error);
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_TRUE(fs::is_empty(path_));
    EXPECT_EQ(names_in_folder(), std::set<std::string>{SCHEDULE_RECORD_FILE_NAME});
}

// The engine writes its day intervals into the working folder.
class ScheduleRecordOfEngine : public ScheduleRecordFile {
protected:
    void SetUp() override {
        ScheduleRecordFile::SetUp();
        // The base SetUp has to run first, because it creates dir_, and the old folder must be
        // saved before the process moves into the new one.
        old_cwd_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        // Leave the folder before the base class deletes it. A process whose working folder is
        // gone gets an error from fs::current_path(), which the next SetUp calls.
        fs::current_path(old_cwd_);
        ScheduleRecordFile::TearDown();
    }
    fs::path old_cwd_;
    Kova_Algorithm engine_;
};

TEST_F(ScheduleRecordOfEngine, WritesTheDayIntervalsAndLeavesThemAlone) {
    engine_.get_idle_interval_of_day("Monday") = {"7:0 - 23:59"};
    engine_.get_idle_interval_of_day("Tuesday") = {"0:0 - 6:30", "22:15 - 23:59"};
    const IntervalTable before = engine_.get_idle_interval_of_day();
    engine_.generate_wmi_format();
    const std::vector<std::uint8_t> bytes = read_bytes(SCHEDULE_RECORD_FILE_NAME);
    ASSERT_EQ(bytes.size(), 128u);
    // Bytes 5 to 12 are the first slots of Monday and Tuesday, which lie side by side; 37 to 40
    // are Tuesday's second slot.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 5, bytes.begin() + 13),
              (std::vector<std::uint8_t>{0x07, 0x00, 0x23, 0x59, 0x00, 0x00, 0x06, 0x30}));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 37, bytes.begin() + 41),
              (std::vector<std::uint8_t>{0x22, 0x15, 0x23, 0x59}));
    EXPECT_EQ(engine_.get_idle_interval_of_day(), before);
}

// Sunday's interval is valid and Friday's lacks the " - " separator. Were the file written while
// the days are converted, Sunday's bytes 1 to 4 would already have changed when Friday fails.
TEST_F(ScheduleRecordOfEngine, BadIntervalKeepsTheOldRecord) {
    engine_.generate_wmi_format();
    const std::vector<std::uint8_t> old = read_bytes(SCHEDULE_RECORD_FILE_NAME);
    engine_.get_idle_interval_of_day("Sunday") = {"1:0 - 2:0"};
    engine_.get_idle_interval_of_day("Friday") = {"07:00 to 09:00"};
    EXPECT_THROW(engine_.generate_wmi_format(), std::out_of_range);
    EXPECT_EQ(read_bytes(SCHEDULE_RECORD_FILE_NAME), old);
}

}  // namespace
}  // namespace kova
