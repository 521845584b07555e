// Text parts of the log that follow the settings standing in for Windows:
// the time zone of the time text, the module folder, links.
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoMavroUtilLogger/LogFiles.h"
#include "scoped_env.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

TEST(TimeText, CtimeLayoutWithZeroPaddedDay)
{
    orvo_test::ScopedEnv tz("TZ", "UTC");
    struct Case {
        std::time_t when;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1662347045, "Mon Sep 05 03:04:05 2022"},
        {1663714998, "Tue Sep 20 23:03:18 2022"},
        {951782400, "Tue Feb 29 00:00:00 2000"},
        {946684799, "Fri Dec 31 23:59:59 1999"},
        {0, "Thu Jan 01 00:00:00 1970"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeText(c.when), c.text);
    }
}

TEST(TimeText, FollowsTheLocalZone)
{
    orvo_test::ScopedEnv tz("TZ", "EST5");
    EXPECT_EQ(TimeText(1662347045), "Sun Sep 04 22:04:05 2022");
}

TEST(ModuleDirectory, SettingStandsInForTheOwnFolder)
{
    orvo_test::ScopedEnv setting("ORVO_MAVRO_MODULE_DIR", "/some/where/");
    EXPECT_EQ(ModuleDirectory(), "/some/where");
}

TEST(FileHelpers, DanglingLinkExists)
{
    orvo_test::TempFolder folder;
    std::filesystem::create_symlink(folder / "missing", folder / "dangling");
    EXPECT_TRUE(FileExists(folder / "dangling"));
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR
