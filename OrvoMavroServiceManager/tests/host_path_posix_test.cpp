/*
 * Checks how Windows-style paths become paths on a POSIX host. Two tests run tables of inputs and
 * expected results through one shared loop, first with the environment settings cleared and then
 * with both set, since these decide where drives and the Windows logs folder land. The last test
 * goes through Logger instead: writing and rotation must reach the mapped file while the logger
 * keeps reporting the Windows spelling.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoMavroUtilLogger/Logger.h"
#include "platform/host_path.h"
#include "scoped_env.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR::platform {
namespace {

struct Case {
    std::string windows;
    // Empty when the path has no place on this host, as for D: without a drives folder.
    std::optional<std::string> host;
};

void Check(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const std::optional<std::filesystem::path> host = HostPath(c.windows);
        EXPECT_EQ(host ? std::optional<std::string>(host->string()) : std::nullopt, c.host) << c.windows;
    }
}

TEST(HostPath, DefaultTable)
{
    // Values inherited from the surrounding environment would change the expected results.
    unsetenv("ORVO_MAVRO_DRIVES_DIR");
    unsetenv("ORVO_MAVRO_WINDOWS_LOGS_DIR");
    Check({
        {"C:\\Windows\\Logs\\Ulmo\\BRISKLOG.LOG", "/var/log/Ulmo/BRISKLOG.LOG"},
        {"c:\\windows\\logs\\Ulmo", "/var/log/Ulmo"},
        {"C:\\Windows\\Logs", "/var/log"},
        {"C:\\Windows\\LogsX\\a", "/Windows/LogsX/a"},
        {"C:\\data\\x.LOG", "/data/x.LOG"},
        {"c:/data/x.LOG", "/data/x.LOG"},
        {"C:\\", "/"},
        {"D:\\logs\\x.LOG", std::nullopt},
        {"/tmp/x/trace.LOG", "/tmp/x/trace.LOG"},
        {"logs\\x.LOG", "logs/x.LOG"},
        {".\\debug3.flg", "./debug3.flg"},
        {"BRISKLOG.LOG", "BRISKLOG.LOG"},
    });
}

TEST(HostPath, DriveTableAndLogsFolderSettings)
{
    // The trailing slash must not come out doubled, and drive letters become capitals:
    // d:\logs\x.LOG gives /mnt/drives/D/logs/x.LOG.
    orvo_test::ScopedEnv drives("ORVO_MAVRO_DRIVES_DIR", "/mnt/drives/");
    orvo_test::ScopedEnv logs("ORVO_MAVRO_WINDOWS_LOGS_DIR", "/srv/logs");
    Check({
        {"C:\\Windows\\Logs\\Ulmo\\BRISKLOG.LOG", "/srv/logs/Ulmo/BRISKLOG.LOG"},
        {"C:\\data\\x.LOG", "/mnt/drives/C/data/x.LOG"},
        {"d:\\logs\\x.LOG", "/mnt/drives/D/logs/x.LOG"},
        {"Z:\\", "/mnt/drives/Z"},
    });
}

TEST(HostPath, LoggerMapsWindowsPathsAtEachFileCall)
{
    orvo_test::TempFolder folder;
    Logger logger{"R", CodeBaseManager};
    logger.SetLevelThreshold(LevelNormal);
    orvo_test::ScopedEnv drives("ORVO_MAVRO_DRIVES_DIR", folder.str());
    std::filesystem::create_directories(folder.path() / "D" / "Diag");
    logger.SetFileName("D:\\Diag\\trace.txt");
    EXPECT_EQ(logger.FileName(), "D:\\Diag\\trace.LOG");
    const std::string host = folder / "D/Diag/trace.LOG";
    orvo_test::WriteFile(host, "x");
    // One byte past the rotation limit, so the next record also proves that the backup's name is
    // mapped.
    std::filesystem::resize_file(host, 5000001);
    logger.Warning(2, "mapped");
    EXPECT_EQ(std::filesystem::file_size(folder / "D/Diag/trace1.LOG"), 5000001u);
    EXPECT_EQ(orvo_test::ReadFile(host).substr(24), ", 751002, warning: mapped, [R]\r\n");
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR::platform
