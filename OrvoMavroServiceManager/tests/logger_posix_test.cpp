// Thresholds from flag files, the path-holder file and the settings report
// of the Logger, with the module folder stood in for by a setting.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoMavroUtilLogger/LogFiles.h"
#include "OrvoMavroUtilLogger/Logger.h"
#include "scoped_env.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

// Gives the Logger a module folder of its own, so that flag files and the path-holder file can be
// placed without touching the real one. The order of the members matters: the setting and the log
// path are initialised from the folder, which must therefore be declared first.
class LoggerModuleFolderTest : public ::testing::Test {
protected:
    orvo_test::TempFolder module;
    orvo_test::ScopedEnv moduleSetting{"ORVO_MAVRO_MODULE_DIR", module.str()};
    std::string logFile = module / "test.LOG";

    // The log name is set after construction, because the constructor picks a default name from
    // the module folder.
    std::unique_ptr<Logger> MakeLogger(const std::string& name, int codeBase)
    {
        auto logger = std::make_unique<Logger>(name, codeBase);
        logger->SetFileName(logFile);
        return logger;
    }

    // The file is left empty: its presence alone sets the threshold.
    void Flag(const std::string& name) { orvo_test::WriteFile(module / name, ""); }

    std::vector<std::string> Lines() const { return orvo_test::LogLinesWithoutTime(logFile); }
};

TEST_F(LoggerModuleFolderTest, FlagFilesSetTheThreshold)
{
    struct Case {
        std::vector<std::string> flags;
        int threshold;
        std::string written;  // entry points whose record lands: 3 2 N W E
    };
    // A record is written when its level is at or above the threshold, so debug1 (2) hides debug2
    // (1) and notification (7) hides normal (6). With several flag files the lowest level wins:
    // critical with test1 gives test1. A console flag file has no effect and leaves the default,
    // normal.
    const std::vector<Case> cases = {
        {{}, LevelNormal, "NWE"},
        {{"debug3.flg"}, LevelDebug3, "32NWE"},
        {{"debug2.flg"}, LevelDebug2, "2NWE"},
        {{"debug1.flg"}, LevelDebug1, "NWE"},
        {{"notification.flg"}, LevelNotification, "WE"},
        {{"warning.flg"}, LevelWarning, "WE"},
        {{"error.flg"}, LevelError, "E"},
        {{"critical.flg"}, LevelCritical, ""},
        {{"debug3.flg", "error.flg"}, LevelDebug3, "32NWE"},
        {{"critical.flg", "test1.flg"}, LevelTest1, "NWE"},
        {{"console.flg"}, LevelNormal, "NWE"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(logFile);
        // Flags of the previous case must go, or a lower one left behind would decide the
        // threshold of this case.
        for (const auto& entry : std::filesystem::directory_iterator(module.path())) {
            std::filesystem::remove_all(entry.path());
        }
        for (const std::string& flag : c.flags) {
            Flag(flag);
        }
        auto logger = MakeLogger("L", CodeBaseManager);
        EXPECT_EQ(logger->LevelThreshold(), c.threshold);
        logger->Debug3(1, "3");
        logger->Debug2(1, "2");
        logger->Normal(1, "N");
        logger->Warning(1, "W");
        logger->Error(1, "E");
        std::string written;
        for (const std::string& line : Lines()) {
            // Picks the one-letter message: in "251001, normal: N, [L]" the first ": " stands
            // after the level name, and two characters on is the "N".
            written += line.substr(line.find(": ") + 2, 1);
        }
        EXPECT_EQ(written, c.written) << ::testing::PrintToString(c.flags);
    }
}

// One Logger lives through all the changes, which shows that the flag files are looked up again
// for later records and not just at construction. The message codes tell the calls apart: only
// code 2 may appear, as 551002.
TEST_F(LoggerModuleFolderTest, FlagFileTakesEffectWithTheNextRecord)
{
    auto logger = MakeLogger("L", CodeBaseManager);
    logger->Debug3(1, "hidden");
    Flag("debug3.flg");
    logger->Debug3(2, "shown");
    std::filesystem::remove(module / "debug3.flg");
    Flag("error.flg");
    logger->Warning(3, "hidden");
    EXPECT_EQ(Lines(), std::vector<std::string>{"551002, debug3: shown, [L]"});
}

TEST_F(LoggerModuleFolderTest, SetLevelThresholdOverridesFlagFiles)
{
    auto logger = MakeLogger("L", CodeBaseManager);
    Flag("debug3.flg");
    EXPECT_EQ(logger->LevelThreshold(), LevelDebug3);

    logger->SetLevelThreshold(LevelError);
    EXPECT_EQ(logger->LevelThreshold(), LevelError);
    // 12 and -2 lie just outside the accepted range of -1 to 11. Such values are ignored, and the
    // threshold set before stays.
    for (int ignored : {12, -2, 100, -100}) {
        logger->SetLevelThreshold(ignored);
        EXPECT_EQ(logger->LevelThreshold(), LevelError) << ignored;
    }
    logger->Warning(1, "hidden");
    logger->Error(1, "shown");

    // -1 removes the override, so the flag file, still in place, decides again.
    logger->SetLevelThreshold(-1);
    EXPECT_EQ(logger->LevelThreshold(), LevelDebug3);
    logger->Debug3(2, "again");

    // Console (11) is above error (9), so the call can silence errors although a console flag file
    // cannot.
    logger->SetLevelThreshold(LevelConsole);
    logger->Error(3, "hidden");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"851001, error: shown, [L]",
                                                 "551002, debug3: again, [L]"}));
}

TEST_F(LoggerModuleFolderTest, PathHolderFileNamesTheLogFolder)
{
    struct Case {
        std::optional<std::string> holder;
        std::string path;
    };
    // ".." stands for the module folder, the same as having no file. Other text is used exactly as
    // read: a line end stays in the path, and a leading space makes " .." an ordinary folder name.
    const std::vector<Case> cases = {
        {std::nullopt, module / "BRISKLOG.LOG"},
        {"..", module / "BRISKLOG.LOG"},
        {"D:\\Diag", "D:\\Diag\\BRISKLOG.LOG"},
        {"D:\\Diag\r\n", "D:\\Diag\r\n\\BRISKLOG.LOG"},
        {" ..", " ../BRISKLOG.LOG"},
        {"/var/tmp/diag", "/var/tmp/diag/BRISKLOG.LOG"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(module / Logger::PathHolderFileName);
        if (c.holder) {
            orvo_test::WriteFile(module / Logger::PathHolderFileName, *c.holder);
        }
        // The Logger is built after the file is in place because its constructor reads it. No
        // record is written, so the folders named here need not exist.
        Logger logger("L", CodeBaseManager);
        EXPECT_EQ(logger.FileName(), c.path) << ::testing::PrintToString(c.holder);
    }
}

TEST_F(LoggerModuleFolderTest, LoggerSettingsReportsItsSettings)
{
    orvo_test::WriteFile(module / Logger::PathHolderFileName, "..");
    // This Logger keeps its default name, so Lines() has to read that file.
    logFile = module / "BRISKLOG.LOG";
    // The name "LoggerSettings" is what makes the constructor write the report; with code base 0
    // its code stays a plain 0.
    Logger logger("LoggerSettings", 0);
    EXPECT_EQ(Lines(), std::vector<std::string>{
                           "0, normal: Setting Log filename to:" + logFile +
                           ", Version:1.2.0.1, DLL directory:" + module.str() +
                           ", Path holder file text:.., [LoggerSettings]"});

    // A Logger of another name adds no report, so the count stays at one.
    Logger other("OtherLogger", 0);
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(LoggerModuleFolderTest, BareFileNameGoesIntoTheModuleFolder)
{
    // Replaces the fixture's setting for this test. The folder need not exist, since only names
    // are compared.
    orvo_test::ScopedEnv windowsModule("ORVO_MAVRO_MODULE_DIR", "C:\\Program Files\\Diag");
    Logger logger("L", CodeBaseManager);
    EXPECT_EQ(logger.FileName(), "C:\\Program Files\\Diag\\BRISKLOG.LOG");
    logger.SetFileName("trace.txt");
    EXPECT_EQ(logger.FileName(), "C:\\Program Files\\Diag\\trace.LOG");
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR
