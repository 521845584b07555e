// The schedule record file against what only Linux can set up: links
// planted at its name (under Wine, removing a link to a file removes the
// file it points to) and a disk that fills part-way (a file size limit).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "analyzer/schedule_record.h"
#include "file_size_limit.h"
#include "schedule_record_test_support.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

using ScheduleRecordFilePosix = ScheduleRecordFile;

TEST_F(ScheduleRecordFilePosix, PlantedLinkIsReplacedNotWrittenThrough) {
    const fs::path target = dir_ / "elsewhere";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, path_);
    write_schedule_record(empty_record(), path_.string());
    EXPECT_FALSE(fs::is_symlink(path_));
    EXPECT_EQ(fs::file_size(path_), 128u);
    EXPECT_EQ(read_bytes(target).size(), 4u);

    fs::remove(path_);
    fs::create_symlink(dir_ / "missing", path_);  // dangling
    write_schedule_record(empty_record(), path_.string());
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_EQ(fs::file_size(path_), 128u);
    EXPECT_EQ(names_in_folder(), (std::set<std::string>{SCHEDULE_RECORD_FILE_NAME, "elsewhere"}));
}

// A write that fails part-way, as on a full disk, leaves the last good
// record whole and nothing beside it.
TEST_F(ScheduleRecordFilePosix, WriteFailingPartWayKeepsTheOldRecord) {
    const ScheduleRecord old = make_schedule_record(table_of({{"Monday", {"7:0 - 23:59"}}}));
    write_schedule_record(old, path_.string());
    {
        const test::FileSizeLimit disk_full(100);
        EXPECT_THROW(write_schedule_record(empty_record(), path_.string()), std::system_error);
    }
    EXPECT_EQ(read_bytes(path_), std::vector<std::uint8_t>(old.begin(), old.end()));
    EXPECT_EQ(names_in_folder(), std::set<std::string>{SCHEDULE_RECORD_FILE_NAME});
}

}  // namespace
}  // namespace kova
