// Creating a file that must not exist yet and removing one, never a folder,
// with names beyond ASCII.

#include "platform/exclusive_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "control_test_support.h"
#include "platform/file_path.h"
#include "temp_folder.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

TEST(ExclusiveFile, CreatesANewFileWithExactlyTheBytes) {
    test::TempFolder folder;
    const fs::path path = folder.path() / platform::file_path("r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC.bin");
    const std::vector<std::uint8_t> bytes = {0x39, 0x0A, 0x0D, 0x00, 0xFF};
    platform::create_new_file(platform::path_text(path), bytes);
    EXPECT_EQ(test::read_file(path), std::string("\x39\x0A\x0D\x00\xFF", 5));
}

TEST(ExclusiveFile, ANameThatExistsFailsAndStaysAsItWas) {
    test::TempFolder folder;
    const fs::path file = folder.path() / "file";
    test::write_file(file, "old");
    EXPECT_THROW(platform::create_new_file(platform::path_text(file), {1, 2, 3}), std::system_error);
    EXPECT_EQ(test::read_file(file), "old");

    const fs::path sub = folder.path() / "folder";
    fs::create_directory(sub);
    EXPECT_THROW(platform::create_new_file(platform::path_text(sub), {1}), std::system_error);
    EXPECT_TRUE(fs::is_directory(sub));
}

TEST(ExclusiveFile, RemovesAFileButNeverAFolder) {
    test::TempFolder folder;
    const fs::path file = folder.path() / platform::file_path("\xC3\xBC.log");
    test::write_file(file, "x");
    platform::remove_file(platform::path_text(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_THROW(platform::remove_file(platform::path_text(file)), std::system_error);

    const fs::path sub = folder.path() / "folder";
    fs::create_directory(sub);
    EXPECT_THROW(platform::remove_file(platform::path_text(sub)), std::system_error);
    EXPECT_TRUE(fs::is_directory(sub));
}

}  // namespace
}  // namespace kova
