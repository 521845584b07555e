// Rotation of the main log at start-up.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "control_test_support.h"
#include "main/start_up.h"

namespace kova {
namespace {

using test::read_file;
using test::write_file;

class RotateMainLog : public ::testing::Test {
protected:
    std::string log_path() const { return (folder_.path() / "Kova.log").string(); }
    std::string prev_path() const { return (folder_.path() / "Kova_prev.log").string(); }

    test::TempFolder folder_;
    std::ostringstream out_;
};

TEST_F(RotateMainLog, FirstRotationCopiesTheLogAsidePrevious) {
    write_file(log_path(), "old records\r\n");
    rotate_main_log(log_path(), prev_path(), out_);
    EXPECT_EQ(out_.str(), "create new kova log..\n");
    EXPECT_EQ(read_file(prev_path()), "old records\r\n");
    EXPECT_FALSE(std::filesystem::exists(log_path()));
}

TEST_F(RotateMainLog, ReplacesAnEarlierPreviousLog) {
    write_file(log_path(), "newer");
    write_file(prev_path(), "older and longer");
    rotate_main_log(log_path(), prev_path(), out_);
    EXPECT_EQ(out_.str(), "create new kova log..\n");
    EXPECT_EQ(read_file(prev_path()), "newer");
    EXPECT_FALSE(std::filesystem::exists(log_path()));
}

TEST_F(RotateMainLog, APreviousLogThatCannotBeDeletedLeavesTheLogAsItIs) {
    write_file(log_path(), "records");
    // An empty folder would be removable by a careless delete; it must not be.
    std::filesystem::create_directory(prev_path());
    rotate_main_log(log_path(), prev_path(), out_);
    EXPECT_EQ(out_.str(), "create new kova log..\ndelete kova log failed\n");
    EXPECT_EQ(read_file(log_path()), "records");
    EXPECT_TRUE(std::filesystem::is_directory(prev_path()));
}

TEST_F(RotateMainLog, AMissingLogFailsAfterDeletingThePreviousOne) {
    write_file(prev_path(), "older");
    rotate_main_log(log_path(), prev_path(), out_);
    EXPECT_EQ(out_.str(), "create new kova log..\ndelete kova log failed\n");
    EXPECT_FALSE(std::filesystem::exists(prev_path()));
}

}  // namespace
}  // namespace kova
