// Rotation while another process holds the log open, as log viewers do:
// without delete sharing the log cannot be moved, and then no backup may
// move either.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "OrvoMavroUtilLogger/Logger.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

// As a log viewer holds a file: reading and writing shared, deletion not.
HANDLE HoldWithoutDeleteSharing(const std::string& path)
{
    return CreateFileW(std::filesystem::path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// One record "next" while `path` is held as above.
void RecordWhileHeld(Logger& logger, const std::string& path)
{
    HANDLE held = HoldWithoutDeleteSharing(path);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    logger.Normal(1, "next");
    CloseHandle(held);
}

// "old log", grown to one byte past the rotation size.
void WriteLogPastRotationSize(const std::string& log)
{
    orvo_test::WriteFile(log, "old log");
    std::filesystem::resize_file(log, 5000001);
}

TEST(LogRotationWindows, HeldLogKeepsEveryBackupUntilItIsReleased)
{
    orvo_test::TempFolder folder;
    const std::string log = folder / "BRISKLOG.LOG";
    auto backup = [&](int n) { return folder / ("BRISKLOG" + std::to_string(n) + ".LOG"); };
    for (int n = 1; n <= 3; ++n) {
        orvo_test::WriteFile(backup(n), "backup " + std::to_string(n));
    }
    WriteLogPastRotationSize(log);

    Logger logger{"R", CodeBaseManager};
    logger.SetFileName(log);
    logger.SetLevelThreshold(LevelNormal);
    const std::string line = ", 251001, normal: next, [R]\r\n";

    HANDLE held = HoldWithoutDeleteSharing(log);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    for (int record = 0; record < 3; ++record) {
        logger.Normal(1, "next");
    }
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(orvo_test::ReadFile(backup(n)), "backup " + std::to_string(n)) << n;
    }
    EXPECT_FALSE(std::filesystem::exists(backup(4)));
    EXPECT_EQ(std::filesystem::file_size(log), 5000001u + 3 * (24 + line.size()));
    CloseHandle(held);

    // Released: the next record rotates as usual.
    logger.Normal(1, "next");
    EXPECT_EQ(std::filesystem::file_size(backup(1)), 5000001u + 3 * (24 + line.size()));
    for (int n = 2; n <= 4; ++n) {
        EXPECT_EQ(orvo_test::ReadFile(backup(n)), "backup " + std::to_string(n - 1)) << n;
    }
    EXPECT_EQ(orvo_test::ReadFile(log).substr(24), line);
    EXPECT_FALSE(std::filesystem::exists(log + Logger::RotatingSuffix));
}

TEST(LogRotationWindows, LogGoesBackWhenBackupOneIsHeld)
{
    orvo_test::TempFolder folder;
    const std::string log = folder / "BRISKLOG.LOG";
    const std::string first = folder / "BRISKLOG1.LOG";
    orvo_test::WriteFile(first, "backup 1");
    WriteLogPastRotationSize(log);

    Logger logger{"R", CodeBaseManager};
    logger.SetFileName(log);
    logger.SetLevelThreshold(LevelNormal);
    ASSERT_NO_FATAL_FAILURE(RecordWhileHeld(logger, first));

    // Nothing of the old log is lost, and nothing is left aside.
    const std::string kept = orvo_test::ReadFile(log);
    EXPECT_EQ(kept.substr(0, 7), "old log");
    EXPECT_EQ(kept.substr(5000001 + 24), ", 251001, normal: next, [R]\r\n");
    EXPECT_EQ(orvo_test::ReadFile(first), "backup 1");
    EXPECT_FALSE(std::filesystem::exists(log + Logger::RotatingSuffix));
}

TEST(LogRotationWindows, LogLeftAsideStaysWhileBackupOneIsHeld)
{
    orvo_test::TempFolder folder;
    const std::string log = folder / "BRISKLOG.LOG";
    const std::string first = folder / "BRISKLOG1.LOG";
    const std::string aside = log + Logger::RotatingSuffix;
    orvo_test::WriteFile(first, "backup 1");
    orvo_test::WriteFile(aside, "left aside");
    WriteLogPastRotationSize(log);

    Logger logger{"R", CodeBaseManager};
    logger.SetFileName(log);
    logger.SetLevelThreshold(LevelNormal);
    ASSERT_NO_FATAL_FAILURE(RecordWhileHeld(logger, first));

    // The log aside cannot go into the backups, so the log does not take
    // its name: both stay, the record goes into the log.
    EXPECT_EQ(orvo_test::ReadFile(aside), "left aside");
    EXPECT_EQ(orvo_test::ReadFile(first), "backup 1");
    const std::string kept = orvo_test::ReadFile(log);
    EXPECT_EQ(kept.substr(0, 7), "old log");
    EXPECT_EQ(kept.substr(5000001 + 24), ", 251001, normal: next, [R]\r\n");

    // Released: the next record puts the log aside before the log.
    logger.Normal(1, "next");
    EXPECT_EQ(orvo_test::ReadFile(folder / "BRISKLOG2.LOG"), "left aside");
    EXPECT_EQ(orvo_test::ReadFile(folder / "BRISKLOG3.LOG"), "backup 1");
    EXPECT_EQ(orvo_test::ReadFile(first).substr(0, 7), "old log");
    EXPECT_FALSE(std::filesystem::exists(aside));
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR
