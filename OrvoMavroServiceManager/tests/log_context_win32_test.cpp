// The library's log on Windows: the real folder C:\Windows\Logs\Ulmo, made
// one level deep, and the real file in it. Under Wine "C:\Windows\Logs" lies
// inside the Wine prefix; test runs may share the file, so each test looks
// only for a line of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "OrvoMavroUtilLogger/LogContext.h"
#include "diag_test_support.h"
#include "manager_host.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

const std::string RealLogFolder = "C:\\Windows\\Logs\\Ulmo";
const std::string RealLogFile = RealLogFolder + "\\BRISKLOG.LOG";

std::string UniqueText(const std::string& prefix)
{
    std::random_device rd;
    return prefix + std::to_string(rd()) + "_" + std::to_string(rd());
}

TEST(LogContextWindows, ManagerLogsIntoTheRealLogFolder)
{
    LogContext* context = GetLogContext();
    ASSERT_NE(context->logger, nullptr);
    EXPECT_EQ(context->logger->FileName(), RealLogFile);
    EXPECT_TRUE(context->logFolderReady);
    EXPECT_TRUE(std::filesystem::is_directory(RealLogFolder));

    const std::string name = UniqueText("jsonName:");
    context->logger->Warning(5, name);
    EXPECT_NE(orvo_test::ReadFile(RealLogFile).find(", 751005, warning: " + name + ", [ORVO_MAVRO_SVC_MGR]\r\n"),
              std::string::npos);
}

TEST(LogContextWindows, LoadedLibraryNamesTheRealLogFile)
{
    diagtest::DiagEnv env;
    // Loaded as a host loads it, without pointing its log elsewhere.
    diagtest::ManagerHost host(env.ManagerFile());
    ASSERT_TRUE(host.Loaded());
    EXPECT_EQ(host.LogFileName(), RealLogFile);

    const std::string testName = UniqueText("NoSuchTest");
    diagtest::WDocument response;
    EXPECT_EQ(host.CallText(diagtest::Request(testName), response), 851004);
    EXPECT_NE(orvo_test::ReadFile(RealLogFile).find(", 551003, debug2: Test name requested:" + testName + ", "),
              std::string::npos);
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR
