// Rotation of the main log at start-up.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "control_test_support.h"
#include "logger/program_logger.h"
#include "main/start_up.h"

namespace kova {
namespace {

using test::read_file;
using test::write_file;

class RotateMainLog : public ::testing::Test {
protected:
    std::string log_path() const { return (folder_.path() / "Kova.log").string(); }
    std::string prev_path() const { return (folder_.path() / "Kova_prev.log").string(); }
    // The small files here count as grown past the size unless a test says.
    void rotate(std::uintmax_t larger_than = 0) { rotate_main_log(log_path(), prev_path(), out_, larger_than); }

    test::TempFolder folder_;
    std::ostringstream out_;
};

TEST_F(RotateMainLog, FirstRotationMovesTheLogAsidePrevious) {
    write_file(log_path(), "old records\r\n");
    rotate();
    EXPECT_EQ(out_.str(), "create new kova log..\n");
    EXPECT_EQ(read_file(prev_path()), "old records\r\n");
    EXPECT_FALSE(std::filesystem::exists(log_path()));
}

TEST_F(RotateMainLog, ReplacesAnEarlierPreviousLog) {
    write_file(log_path(), "newer");
    write_file(prev_path(), "older and longer");
    rotate();
    EXPECT_EQ(out_.str(), "create new kova log..\n");
    EXPECT_EQ(read_file(prev_path()), "newer");
    EXPECT_FALSE(std::filesystem::exists(log_path()));
}

TEST_F(RotateMainLog, APreviousLogThatCannotBeDeletedLeavesTheLogAsItIs) {
    write_file(log_path(), "records");
    // An empty folder would be removable by a careless delete; it must not be.
    std::filesystem::create_directory(prev_path());
    rotate();
    EXPECT_EQ(out_.str(), "create new kova log..\ndelete kova log failed\n");
    EXPECT_EQ(read_file(log_path()), "records");
    EXPECT_TRUE(std::filesystem::is_directory(prev_path()));
}

// The size is judged on the file that is moved. When another run moved the
// grown log while this one waited to move it, the name leads to that run's
// new log: it stays, and so does the grown log it moved.
TEST_F(RotateMainLog, OnlyALogStillOverTheSizeWhenItIsMovedIsMoved) {
    struct Case {
        const char* name;
        std::size_t size;
        bool moved;
    };
    const Case cases[] = {{"at the size", 50, false}, {"a byte over it", 51, true}};
    const std::string grown(100, 'g');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out_.str("");
        const std::string log(c.size, 'n');
        write_file(prev_path(), grown);
        write_file(log_path(), log);
        rotate(50);
        EXPECT_EQ(out_.str(), "create new kova log..\n");
        EXPECT_EQ(read_file(prev_path()), c.moved ? log : grown);
        EXPECT_EQ(std::filesystem::exists(log_path()), !c.moved);
    }
}

TEST_F(RotateMainLog, AMissingLogFailsAndLeavesThePreviousOne) {
    write_file(prev_path(), "older");
    rotate();
    EXPECT_EQ(out_.str(), "create new kova log..\ndelete kova log failed\n");
    EXPECT_EQ(read_file(prev_path()), "older");
    EXPECT_FALSE(std::filesystem::exists(log_path()));
}

// A program that serves on holds the log: the log is moved whole, the
// program's records up to the move in it, and its next record goes to the
// new file under the name.
TEST_F(RotateMainLog, ALogThatARunningProgramHoldsIsMovedAndTheProgramFollowsTheName) {
    write_file(log_path(), "old records\r\n");
    std::ostringstream console;
    Kova_Logger running(log_path(), console);
    running.info("before the move");
    const std::string before = read_file(log_path());

    rotate();
    EXPECT_EQ(out_.str(), "create new kova log..\n");
    EXPECT_EQ(read_file(prev_path()), before);
    EXPECT_TRUE(before.ends_with(" [Kova] INFO  before the move\r\n")) << before;

    running.info("after the move");
    const std::string log = read_file(log_path());
    EXPECT_TRUE(log.ends_with(" [Kova] INFO  after the move\r\n")) << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;
    EXPECT_EQ(read_file(prev_path()), before);
}

}  // namespace
}  // namespace kova
