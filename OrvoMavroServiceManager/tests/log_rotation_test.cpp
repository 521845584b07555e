// Rotation of the log file into numbered backups past 5,000,000 bytes.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "OrvoMavroUtilLogger/Logger.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

// Gives each test its own folder and a logger on a log inside it. Tests place a log of a chosen
// size and numbered backups, write one record or a few, and then tell from the contents which file
// ended up where.
class LogRotationTest : public ::testing::Test {
protected:
    orvo_test::TempFolder folder;
    Logger logger{"R", CodeBaseManager};

    void SetUp() override
    {
        logger.SetFileName(Log());
        // Fixed, so that no level flag file can take part.
        logger.SetLevelThreshold(LevelNormal);
    }

    std::string Log() const { return folder / "BRISKLOG.LOG"; }
    std::string Backup(int n) const { return folder / ("BRISKLOG" + std::to_string(n) + ".LOG"); }

    // Writes a recognizable start and pads with zero bytes up to the size. A size under 7 would
    // cut the marker that tests look for after a move.
    void MakeLog(std::uintmax_t size)
    {
        orvo_test::WriteFile(Log(), "old log");
        std::filesystem::resize_file(Log(), size);
    }
};

// The limit is exclusive and is compared with the size before the append, so this log may grow to
// 5000053 bytes without a backup.
TEST_F(LogRotationTest, ExactlyMaximumSizeIsNotRotated)
{
    MakeLog(5000000);
    logger.Normal(1, "next");
    EXPECT_FALSE(std::filesystem::exists(Backup(1)));
    EXPECT_GT(std::filesystem::file_size(Log()), 5000000u);
}

TEST_F(LogRotationTest, OneByteMoreRotatesBeforeTheRecord)
{
    MakeLog(5000001);
    logger.Normal(1, "next");
    ASSERT_TRUE(std::filesystem::exists(Backup(1)));
    EXPECT_EQ(std::filesystem::file_size(Backup(1)), 5000001u);
    EXPECT_EQ(orvo_test::ReadFile(Backup(1)).substr(0, 7), "old log");
    // The new log holds the new record alone, so the move came before the write.
    const std::string fresh = orvo_test::ReadFile(Log());
    EXPECT_EQ(fresh.substr(24), ", 251001, normal: next, [R]\r\n");
    EXPECT_FALSE(std::filesystem::exists(Backup(2)));
}

// The level is decided before the size is looked at; a record that is not written must leave even
// an oversized log where it is.
TEST_F(LogRotationTest, FilteredRecordDoesNotRotate)
{
    MakeLog(5000001);
    logger.Debug3(1, "hidden");
    EXPECT_FALSE(std::filesystem::exists(Backup(1)));
}

TEST_F(LogRotationTest, BackupsMoveUpByOne)
{
    for (int n = 1; n <= 3; ++n) {
        orvo_test::WriteFile(Backup(n), "backup " + std::to_string(n));
    }
    MakeLog(5000001);
    logger.Normal(1, "next");
    EXPECT_EQ(std::filesystem::file_size(Backup(1)), 5000001u);
    // Contents tell the files apart: backup 1 now sits in 2, 2 in 3 and 3 in 4, which leaves
    // number 1 for the log.
    for (int n = 2; n <= 4; ++n) {
        EXPECT_EQ(orvo_test::ReadFile(Backup(n)), "backup " + std::to_string(n - 1)) << n;
    }
    EXPECT_FALSE(std::filesystem::exists(Backup(5)));
}

TEST_F(LogRotationTest, AtMostFortyNineBackupsRemain)
{
    for (int n = 1; n <= 49; ++n) {
        orvo_test::WriteFile(Backup(n), "backup " + std::to_string(n));
    }
    MakeLog(5000001);
    logger.Normal(1, "next");
    EXPECT_EQ(std::filesystem::file_size(Backup(1)), 5000001u);
    // All 49 places are taken, so the move up pushes the oldest contents out: "backup 48" ends in
    // number 49 and "backup 49" is gone.
    for (int n = 2; n <= 49; ++n) {
        EXPECT_EQ(orvo_test::ReadFile(Backup(n)), "backup " + std::to_string(n - 1)) << n;
    }
    EXPECT_FALSE(std::filesystem::exists(Backup(50)));
    EXPECT_FALSE(std::filesystem::exists(Backup(51)));
}

TEST_F(LogRotationTest, FailedRemovalDoesNotStopRotation)
{
    // A backup 50 that cannot be deleted (a folder that is not empty).
    std::filesystem::create_directory(Backup(50));
    // The file inside keeps a plain, non-recursive removal of the folder from succeeding.
    orvo_test::WriteFile(Backup(50) + "/keep", "x");
    orvo_test::WriteFile(Backup(1), "backup 1");
    MakeLog(5000001);
    // Despite the failed removal the log and backup 1 must both move up, and the caller still gets
    // its record.
    LogRecord* record = logger.Normal(1, "next");
    EXPECT_EQ(record->CodeText, "251001");
    EXPECT_EQ(std::filesystem::file_size(Backup(1)), 5000001u);
    EXPECT_EQ(orvo_test::ReadFile(Backup(2)), "backup 1");
    EXPECT_EQ(orvo_test::ReadFile(Log()).substr(24), ", 251001, normal: next, [R]\r\n");
}

TEST_F(LogRotationTest, LogThatCannotBeMovedLeavesEveryBackupInPlace)
{
    // The log cannot leave its place: a folder that is not empty lies where
    // the rotation moves it first (root may rename past permissions, not
    // onto a folder).
    const std::string aside = Log() + Logger::RotatingSuffix;
    std::filesystem::create_directory(aside);
    orvo_test::WriteFile(aside + "/keep", "x");
    for (int n = 1; n <= 3; ++n) {
        orvo_test::WriteFile(Backup(n), "backup " + std::to_string(n));
    }
    MakeLog(5000001);
    // Each record finds the log oversized and tries again. If the backups moved before the log was
    // known to be movable, three tries would carry "backup 1" up to number 4.
    for (int record = 0; record < 3; ++record) {
        EXPECT_EQ(logger.Normal(1, "next")->CodeText, "251001");
    }
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(orvo_test::ReadFile(Backup(n)), "backup " + std::to_string(n)) << n;
    }
    EXPECT_FALSE(std::filesystem::exists(Backup(4)));
    const std::string log = orvo_test::ReadFile(Log());
    EXPECT_EQ(log.substr(0, 7), "old log");
    // All three records went into the old log: 5000001 + 3 * (24 + 29) makes 5000160 bytes.
    EXPECT_EQ(log.size(), 5000001u + 3 * (24 + std::string(", 251001, normal: next, [R]\r\n").size()));
}

TEST_F(LogRotationTest, LogLeftAsideByACutOffRotationBecomesTheBackupBeforeTheLog)
{
    // A rotation cut off between its two moves leaves the log under the
    // rotating name; it is older than the present log.
    orvo_test::WriteFile(Log() + Logger::RotatingSuffix, "cut off");
    orvo_test::WriteFile(Backup(1), "backup 1");
    MakeLog(5000001);
    logger.Normal(1, "next");
    // One rotation takes in two logs, the older first: "cut off" becomes backup 1, then the
    // present log takes that place. This moves "cut off" to 2 and the former backup 1 to 3.
    EXPECT_EQ(std::filesystem::file_size(Backup(1)), 5000001u);
    EXPECT_EQ(orvo_test::ReadFile(Backup(2)), "cut off");
    EXPECT_EQ(orvo_test::ReadFile(Backup(3)), "backup 1");
    EXPECT_FALSE(std::filesystem::exists(Backup(4)));
    EXPECT_FALSE(std::filesystem::exists(Log() + Logger::RotatingSuffix));
    EXPECT_EQ(orvo_test::ReadFile(Log()).substr(24), ", 251001, normal: next, [R]\r\n");
}

TEST_F(LogRotationTest, LogLeftAsideWithFortyNineBackupsKeepsTheNewest)
{
    for (int n = 1; n <= 49; ++n) {
        orvo_test::WriteFile(Backup(n), "backup " + std::to_string(n));
    }
    orvo_test::WriteFile(Log() + Logger::RotatingSuffix, "cut off");
    MakeLog(5000001);
    logger.Normal(1, "next");
    EXPECT_EQ(std::filesystem::file_size(Backup(1)), 5000001u);
    EXPECT_EQ(orvo_test::ReadFile(Backup(2)), "cut off");
    // Two logs enter, so everything moves up by two: "backup 47" ends in number 49, and the two
    // oldest, 48 and 49, are dropped.
    for (int n = 3; n <= 49; ++n) {
        EXPECT_EQ(orvo_test::ReadFile(Backup(n)), "backup " + std::to_string(n - 2)) << n;
    }
    EXPECT_FALSE(std::filesystem::exists(Backup(50)));
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR
