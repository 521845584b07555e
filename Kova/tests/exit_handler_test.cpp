// The console control handler in a child process of its own (it ends the
// process): its record comes first and goes out at once, the progress lines
// written before the event follow, however long another thread holds the
// output, and no stalled output keeps the process.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "analyzer/printing.h"
#include "logger/process_logger.h"
#include "logger/program_logger.h"
#include "main/kova_control.h"
#include "output_pipe.h"

namespace kova {
namespace {

// The child ends without clean-up: its log file is the null device, and the
// test reads the record's copy on standard error.
std::string null_device() { return std::filesystem::exists("/dev/null") ? "/dev/null" : "NUL"; }

// Where the handler waits for an output that takes bytes, the child's limit
// is past the handler's own (30 s in all), so that a busy machine cannot
// fail a handler that keeps it.
constexpr std::chrono::seconds PAST_THE_HANDLERS_LIMIT{60};

// Ends the child with another status if the handler has not ended it in
// time: a death test has no time limit of its own.
void end_unless_ended_within(std::chrono::seconds limit) {
    std::thread([limit] {
        std::this_thread::sleep_for(limit);
        std::_Exit(99);
    }).detach();
}

// The program's logger in the child, its records echoed on standard error
// and the progress output written out before each of them, as in Kova.
struct ChildLogger {
    ChildLogger() { logger.set_before_record(flush_output); }
    Kova_Logger logger{null_device(), std::cerr};
    ProgramLoggerInstallation installation{logger};
};

TEST(ExitHandlerDeathTest, TheLinesWrittenBeforeTheEventFollowItsRecord) {
    EXPECT_EXIT(
        {
            ChildLogger logger;
            ScopedOutputSink sink(std::cerr, OutputFlush::in_blocks);
            print("the line written before");
            end_unless_ended_within(PAST_THE_HANDLERS_LIMIT);
            on_exit(SIGINT);
        },
        ::testing::ExitedWithCode(1), " on_exit\r?\nthe line written before\r?\n");
}

// Another thread holds the output, writing nothing, for longer than any
// fixed wait would give it, as a thread does that a busy machine leaves
// without time: the handler waits for it (the output does not refuse
// anything), and the lines written before the event come after the record.
TEST(ExitHandlerDeathTest, TheHandlerWaitsForAThreadThatHoldsTheOutputWithoutWriting) {
    EXPECT_EXIT(
        {
            ChildLogger logger;
            ScopedOutputSink sink(std::cerr, OutputFlush::in_blocks);
            print("the line written before");
            static std::atomic<bool> holding{false};
            std::thread([] {
                OutputLine line;
                holding = true;
                std::this_thread::sleep_for(std::chrono::seconds(4));
                line.text() += "the line it was writing";
                line.commit();
            }).detach();
            while (!holding.load()) std::this_thread::yield();
            end_unless_ended_within(PAST_THE_HANDLERS_LIMIT);
            on_exit(SIGINT);
        },
        ::testing::ExitedWithCode(1), " on_exit\r?\nthe line written before\r?\nthe line it was writing\r?\n");
}

// Standard output is a pipe that nobody reads, and another thread is stuck
// writing its lines there: the handler still leaves its record and ends the
// process within a few seconds.
TEST(ExitHandlerDeathTest, AStalledStandardOutputDoesNotKeepTheProcess) {
    test::OutputPipe pipe;
    EXPECT_EXIT(
        {
            std::cout.flush();
            pipe.become_standard_output();
            reset_output_sink();
            ChildLogger logger;
            // More than the pipe takes: the writer waits with the output held.
            static std::atomic<int> lines{0};
            std::thread([] {
                const std::string item(100, 'x');
                for (;;) {
                    print(item);
                    ++lines;
                }
            }).detach();
            while (lines.load() < 200) std::this_thread::yield();
            end_unless_ended_within(std::chrono::seconds(10));
            on_exit(SIGTERM);
        },
        ::testing::ExitedWithCode(1), " on_exit\r?\n");
}

}  // namespace
}  // namespace kova
