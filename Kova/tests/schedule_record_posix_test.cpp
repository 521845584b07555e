// The schedule record file and links planted at its name. Linux only: under
// Wine, removing a link to a file removes the file it points to.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "analyzer/schedule_record.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

ScheduleRecord empty_record() {
    ScheduleRecord r;
    r.fill(0xFF);
    r[0] = 0x39;
    return r;
}

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ScheduleRecordLink : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kova_record_link_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / SCHEDULE_RECORD_FILE_NAME;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    fs::path path_;
};

TEST_F(ScheduleRecordLink, PlantedLinkIsReplacedNotWrittenThrough) {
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
}

}  // namespace
}  // namespace kova
