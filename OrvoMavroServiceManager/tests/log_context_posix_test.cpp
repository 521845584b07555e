// The process-wide log context with the settings that stand in for the
// Windows log folder. Each test runs in a process of its own, so each makes
// the context afresh.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "OrvoMavroUtilLogger/LogContext.h"
#include "scoped_env.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

// Gives each test an empty folder and names it as the module folder. The folder has to be declared
// first, since the setting's initializer reads its path.
class LogContextTest : public ::testing::Test {
protected:
    orvo_test::TempFolder folder;
    orvo_test::ScopedEnv moduleSetting{"ORVO_MAVRO_MODULE_DIR", folder.str()};

    void SetUp() override
    {
        // A log folder or file set outside the test would override the defaults that some tests
        // expect.
        unsetenv("ORVO_MAVRO_LOG_DIR");
        unsetenv("ORVO_MAVRO_LOG_FILE");
    }
};

TEST_F(LogContextTest, DefaultsMakeTheLogFolderAndManagerLogger)
{
    // Settings must be in place before the first GetLogContext call, because that call makes the
    // context and picks the file name.
    orvo_test::ScopedEnv logs("ORVO_MAVRO_WINDOWS_LOGS_DIR", folder.str());
    LogContext* context = GetLogContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(GetLogContext(), context);
    ASSERT_NE(context->logger, nullptr);
    EXPECT_EQ(context->logger->Name(), "ORVO_MAVRO_SVC_MGR");
    EXPECT_EQ(context->logger->CodeBase(), 51000);
    // The name keeps its Windows form; only file access is redirected, so the record below is read
    // from Ulmo/BRISKLOG.LOG under the test folder.
    EXPECT_EQ(context->logger->FileName(), "C:\\Windows\\Logs\\Ulmo\\BRISKLOG.LOG");
    EXPECT_EQ(context->lastRecord, nullptr);
    EXPECT_EQ(context->lastCode, 0);
    EXPECT_TRUE(context->logFolderReady);

    context->logger->Warning(5, "jsonName:SoftwareInfo");
    const std::string text = orvo_test::ReadFile(folder / "Ulmo/BRISKLOG.LOG");
    ASSERT_GT(text.size(), 24u);
    EXPECT_EQ(text.substr(24), ", 751005, warning: jsonName:SoftwareInfo, [ORVO_MAVRO_SVC_MGR]\r\n");
}

TEST_F(LogContextTest, SettingsNameFolderAndFile)
{
    orvo_test::ScopedEnv dir("ORVO_MAVRO_LOG_DIR", folder / "logs");
    orvo_test::ScopedEnv file("ORVO_MAVRO_LOG_FILE", folder / "logs/diag.txt");
    LogContext* context = GetLogContext();
    EXPECT_TRUE(std::filesystem::is_directory(folder / "logs"));
    // The extension of the configured name is replaced: diag.txt becomes diag.LOG.
    EXPECT_EQ(context->logger->FileName(), folder / "logs/diag.LOG");
}

TEST_F(LogContextTest, FolderSettingAloneKeepsTheFileName)
{
    orvo_test::ScopedEnv dir("ORVO_MAVRO_LOG_DIR", folder / "logs");
    EXPECT_EQ(GetLogContext()->logger->FileName(), folder / "logs/BRISKLOG.LOG");
}

TEST_F(LogContextTest, MissingParentLosesLinesAndIsTriedAgain)
{
    orvo_test::ScopedEnv dir("ORVO_MAVRO_LOG_DIR", folder / "parent/logs");
    // Making the context succeeds even though its folder cannot be made, because creating
    // parent/logs would take two levels and only one is attempted.
    LogContext* context = GetLogContext();
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(context->logFolderReady);
    EXPECT_FALSE(std::filesystem::exists(folder / "parent"));

    context->lastRecord = context->logger->Error(5, "Error-Member Missing - MISSING DATA!");
    // The code is kept although the line itself could not be written: 851005 is the error level's
    // 800000 plus the code base 51000 plus 5.
    EXPECT_EQ(context->LastCode(), 851005);

    // The folder is made one level only, at the next use.
    std::filesystem::create_directory(folder / "parent");
    EXPECT_EQ(GetLogContext(), context);
    EXPECT_TRUE(context->logFolderReady);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "parent/logs"));
    context->logger->Normal(1, "now written");
    // Comparing everything after the first time text also shows that the earlier error line was
    // lost, not held back and written later.
    EXPECT_EQ(orvo_test::ReadFile(folder / "parent/logs/BRISKLOG.LOG").substr(24),
              ", 251001, normal: now written, [ORVO_MAVRO_SVC_MGR]\r\n");
}

TEST_F(LogContextTest, FolderInTheWayOfAFileIsAFailure)
{
    // A plain file occupies the folder's name, so the path exists but is no directory. Logging
    // must still return a record with its code.
    orvo_test::WriteFile(folder / "logs", "a file");
    orvo_test::ScopedEnv dir("ORVO_MAVRO_LOG_DIR", folder / "logs");
    LogContext* context = GetLogContext();
    EXPECT_FALSE(context->logFolderReady);
    EXPECT_EQ(context->logger->Normal(2, "lost")->CodeText, "251002");
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR
