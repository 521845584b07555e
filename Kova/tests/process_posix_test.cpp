#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <fstream>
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
    EXPECT_EQ(run_process_and_wait({"sh", "-c", "kill -9 $$"}), 128 + 9);
}

// Signals this process blocks or ignores for its own handling stay at their
// defaults in the child.
TEST(Process, ChildStartsWithDefaultSignals) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, nullptr), 0);
    const auto old_pipe = signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(run_process_and_wait({"sh", "-c", "kill -TERM $$; exit 0"}), 128 + SIGTERM);
    EXPECT_EQ(run_process_and_wait({"sh", "-c", "kill -PIPE $$; exit 0"}), 128 + SIGPIPE);
    signal(SIGPIPE, old_pipe);
    pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
}

// Nothing but the standard streams reaches the child, whatever this process
// holds open (a stream opens its file without close-on-exec, as the logs do).
TEST(Process, ChildInheritsOnlyTheStandardStreams) {
    test::TempDir dir;
    std::ofstream held(dir.path() / "held.log");
    ASSERT_TRUE(held.is_open());
    const std::string out = (dir.path() / "descriptors").string();
    EXPECT_EQ(run_process_and_wait({"sh", "-c",
                                    "exec > \"$0\"; for e in /proc/$$/fd/*; do "
                                    "[ -L \"$e\" ] && printf '%s ' \"${e##*/}\"; done; exit 0",
                                    out}),
              0);
    EXPECT_EQ(test::read_file(out), "0 1 2 ");
}

TEST(Process, StartFailuresThrow) {
    EXPECT_THROW(run_process_and_wait({"kova-no-such-program"}), std::system_error);
    EXPECT_THROW(run_process_and_wait({}), std::invalid_argument);
    EXPECT_THROW(run_process_and_wait({"sh", std::string("-c\0true", 8)}), std::invalid_argument);
}

}  // namespace
}  // namespace kova
