// The platform's append of one record to a file that other programs use.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_append.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR::platform {
namespace {

TEST(AppendWhole, CreatesTheFileAndAppendsAfterOtherWritersWhileOthersHoldIt)
{
    orvo_test::TempFolder folder;
    const std::string file = folder / "BRISKLOG.LOG";

    EXPECT_TRUE(AppendWhole(file, "one\r\n"));
    EXPECT_EQ(orvo_test::ReadFile(file), "one\r\n");

    // Another writer appends in its own way, and then holds the file open for
    // writing while a reader holds it too (as the C++ streams share it).
    std::ofstream(file, std::ios::binary | std::ios::app) << "two\r\n";
    {
        std::ofstream writer(file, std::ios::binary | std::ios::app);
        std::ifstream reader(file, std::ios::binary);
        ASSERT_TRUE(writer && reader);
        EXPECT_TRUE(AppendWhole(file, "three\r\n"));
    }
    EXPECT_EQ(orvo_test::ReadFile(file), "one\r\ntwo\r\nthree\r\n");
}

TEST(AppendWhole, PlaceThatCannotTakeTheFileGivesFalse)
{
    struct Case {
        const char* name;
        std::string path;
    };
    orvo_test::TempFolder folder;
    std::filesystem::create_directory(folder / "taken.LOG");
    const std::vector<Case> cases = {
        {"missing folder", (folder.path() / "missing" / "BRISKLOG.LOG").string()},
        {"folder under the name", folder / "taken.LOG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(AppendWhole(c.path, "lost\r\n"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "taken.LOG"));
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR::platform
