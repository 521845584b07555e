/*
 * Runs small programs through run_process_and_wait and checks the status returned, the arguments
 * as the child saw them, and the exceptions when nothing can be started.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/process.h"
#include "records_test_support.h"

namespace kova {
namespace {

TEST(Process, ReportsExitStatusAndPassesArgumentsVerbatim) {
    test::TempDir dir;
    const std::string out = (dir.path() / "args").string();
    // no shell sees the arguments: the quote and "$HOME" arrive as written
    EXPECT_EQ(run_process_and_wait({"sh", "-c", "printf '%s|' \"$@\" > \"$0\"; exit 3", out, "a b", "$HOME", "'"}), 3);
    EXPECT_EQ(test::read_file(out), "a b|$HOME|'|");
    EXPECT_EQ(run_process_and_wait({"true"}), 0);
    // A child ended by a signal reports 128 plus the signal's number, here 137.
    EXPECT_EQ(run_process_and_wait({"sh", "-c", "kill -9 $$"}), 128 + 9);
}

TEST(Process, StartFailuresThrow) {
    EXPECT_THROW(run_process_and_wait({"kova-no-such-program"}), std::system_error);
    EXPECT_THROW(run_process_and_wait({}), std::invalid_argument);
}

}  // namespace
}  // namespace kova
