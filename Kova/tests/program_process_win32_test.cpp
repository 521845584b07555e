// The test support's child process on Windows: the program's end is seen
// with all it wrote, also while a process it started still holds its
// standard error (as Wine's desktop and console helpers do).

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/file_path.h"
#include "program_process.h"
#include "temp_folder.h"

namespace kova::test {
namespace {

std::string system_program(const char* name) {
    char folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder, length) + "\\" + name;
}

TEST(ProgramProcessWindows, AProgramThatLeavesAHelperHoldingItsStandardErrorIsSeenToEnd) {
    TempFolder folder;
    ProgramOptions options;
    // The helper pings for about a minute with cmd's standard error.
    options.argv = {system_program("cmd.exe"), "/c",
                    "echo before 1>&2 & start /b " + system_program("ping.exe") +
                        " -n 60 127.0.0.1 >nul & echo after 1>&2"};
    // Not the temp folder: the helper outlives the test.
    options.working_folder = system_program(".");
    options.output_path = platform::path_text(folder.path() / "stdout.txt");
    ProgramProcess process(options);
    EXPECT_EQ(process.wait_for_exit(std::chrono::seconds(45)), 0) << process.error_text();
    EXPECT_EQ(process.count_in_error("before"), 1u) << process.error_text();
    EXPECT_EQ(process.count_in_error("after"), 1u) << process.error_text();
}

}  // namespace
}  // namespace kova::test
