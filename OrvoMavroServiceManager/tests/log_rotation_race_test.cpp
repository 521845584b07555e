// Rotation while another program on the same log acts at the worst moment
// (another process of the library): whatever either wrote stays in a file.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoMavroUtilLogger/Logger.h"
#include "file_race.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

const std::string NextLine = ", 251001, normal: next, [R]\r\n";

// One log that is due for rotation, with a logger on it. The order of the members matters: log is
// built from folder, and aside from log.
struct RotationScene {
    orvo_test::TempFolder folder;
    std::string log = folder / "BRISKLOG.LOG";
    std::string aside = log + Logger::RotatingSuffix;
    Logger logger{"R", CodeBaseManager};

    RotationScene()
    {
        logger.SetFileName(log);
        logger.SetLevelThreshold(LevelNormal);
        orvo_test::WriteFile(log, "old log");
        // Growing the file pads it with zero bytes to one byte over the limit, while "old log"
        // stays at its head to identify it wherever it is moved.
        std::filesystem::resize_file(log, 5000001);
    }

    std::string Backup(int n) const { return folder / ("BRISKLOG" + std::to_string(n) + ".LOG"); }
};

TEST(LogRotationRace, RecordOfAnotherProgramWhileTheLogIsAsideStaysInTheLog)
{
    for (const orvo_test::MoveWay& way : orvo_test::MoveWays()) {
        SCOPED_TRACE(way.name);
        // A new scene for each way of moving, so that no files from the previous round take part.
        RotationScene scene;
        orvo_test::StuckBackups stuck([&](int n) { return scene.Backup(n); });
        Logger other{"O", CodeBaseManager};
        other.SetFileName(scene.log);
        other.SetLevelThreshold(LevelNormal);
        const std::shared_ptr<void> armed = way.arm();
        // The other program writes while the log is aside, and backup 1
        // then refuses the log.
        orvo_test::BeforeMove hook(scene.aside, scene.Backup(1), [&] { other.Normal(2, "other"); });

        // This call rotates first: the log moves aside, the hook lets the other program start a
        // new log, and the move to backup 1 fails. The record must then join the new log instead
        // of the old one being put back over it.
        scene.logger.Normal(1, "next");

        // Without this check the test could pass with the race never having happened.
        ASSERT_TRUE(hook.Ran());
        ASSERT_LT(std::filesystem::file_size(scene.log), 1000u)
            << "the old log went back over the other program's log";
        EXPECT_EQ(orvo_test::LogLinesWithoutTime(scene.log),
                  (std::vector<std::string>{"251002, normal: other, [O]", "251001, normal: next, [R]"}));
        ASSERT_TRUE(std::filesystem::exists(scene.aside));
        // The full size shows that the old log is intact under the rotating name, with neither new
        // record added to it.
        EXPECT_EQ(std::filesystem::file_size(scene.aside), 5000001u);
        EXPECT_EQ(orvo_test::ReadFile(scene.aside).substr(0, 7), "old log");
    }
}

TEST(LogRotationRace, LogPutAsideByAnotherRotationIsNotWrittenOver)
{
    for (const orvo_test::MoveWay& way : orvo_test::MoveWays()) {
        SCOPED_TRACE(way.name);
        RotationScene scene;
        const std::shared_ptr<void> armed = way.arm();
        // Between this rotation's look at the name and its move there.
        orvo_test::BeforeMove hook(scene.log, scene.aside,
                                   [&] { orvo_test::WriteFile(scene.aside, "another rotation's log"); });

        // The rotating name is free when the rotation looks and taken when it moves. The rotation
        // must give up and append to the oversized log.
        scene.logger.Normal(1, "next");

        ASSERT_TRUE(hook.Ran());
        EXPECT_EQ(orvo_test::ReadFile(scene.aside), "another rotation's log");
        const std::string kept = orvo_test::ReadFile(scene.log);
        // The old log plus one record: 5000001 + 24 for the time text + 29 for the line makes
        // 5000054 bytes.
        ASSERT_EQ(kept.size(), 5000001u + 24 + NextLine.size());
        EXPECT_EQ(kept.substr(0, 7), "old log");
        EXPECT_EQ(kept.substr(5000001 + 24), NextLine);
        EXPECT_FALSE(std::filesystem::exists(scene.Backup(1)));
    }
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR
