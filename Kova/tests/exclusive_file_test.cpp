// Replacing a file whole and removing one, never a folder, with names
// beyond ASCII.

#include "platform/exclusive_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "control_test_support.h"
#include "platform/file_path.h"
#include "temp_folder.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

// Exercises replace_file and remove_file on real files in a temporary folder that each test makes
// for itself. Paths are built with file_path and go back to text with path_text, so names beyond
// ASCII pass through both directions. This helper lists the names in a folder as a set, which lets
// a test show that no extra file stayed beside the target, whatever order the directory is read
// in.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(platform::path_text(entry.path().filename()));
    return names;
}

TEST(ExclusiveFile, ReplaceWritesExactlyTheBytesAndLeavesNothingBeside) {
    test::TempFolder folder;
    const std::string name = "r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC.bin";
    const fs::path path = folder.path() / platform::file_path(name);
    const std::vector<std::uint8_t> bytes = {0x39, 0x0A, 0x0D, 0x00, 0xFF};
    platform::replace_file(platform::path_text(path), bytes);
    // The explicit length 5 is needed because the fourth byte is zero and would end a plain
    // literal. The 0x0A and 0x0D bytes would show up any newline translation.
    EXPECT_EQ(test::read_file(path), std::string("\x39\x0A\x0D\x00\xFF", 5));

    // One byte over five: a write that did not cut the old content would leave four bytes behind.
    platform::replace_file(platform::path_text(path), {0x41});
    EXPECT_EQ(test::read_file(path), "A");
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{name});
}

TEST(ExclusiveFile, AFolderAtTheNameFailsAndStays) {
    test::TempFolder folder;
    const fs::path sub = folder.path() / "folder";
    fs::create_directory(sub);
    EXPECT_THROW(platform::replace_file(platform::path_text(sub), {1}), std::system_error);
    EXPECT_TRUE(fs::is_directory(sub));
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"folder"});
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
