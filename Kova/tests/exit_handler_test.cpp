// The console control handler in a child process of its own (it ends the
// process): its record comes first and goes out at once, the progress lines
// written before the event follow, however long another thread holds the
// output, and no stalled output keeps the process.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>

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

// The program's logger in the child, its records echoed on `console`
// (standard error) and the progress output written out before each of them,
// as in Kova.
struct ChildLogger {
    explicit ChildLogger(std::ostream& console = std::cerr) : logger(null_device(), console) {
        logger.set_before_record(flush_output);
    }
    Kova_Logger logger;
    ProgramLoggerInstallation installation{logger};
};

// How long a line that another thread starts after the event is given to go
// out, where it must not: the window up to the end held open. Far more than
// a thread that is not held needs.
constexpr std::chrono::milliseconds A_LINES_CHANCE{1500};

// Another thread starts a progress line and sends the output out, as the
// main thread goes on with its analysis; it is given its chance to go out.
void start_a_line_and_give_it_its_chance() {
    struct Written {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto written = std::make_shared<Written>();
    std::thread([written] {
        print("a line made after the event");
        flush_output();
        {
            std::lock_guard<std::mutex> hold(written->mutex);
            written->done = true;
        }
        written->changed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(written->mutex);
    written->changed.wait_for(hold, A_LINES_CHANCE, [&written] { return written->done; });
}

// Standard error for the child's logger that, on the writing thread, runs
// `at_mark` once the text `mark` has gone out.
class ConsoleWatch : public std::streambuf {
public:
    ConsoleWatch(std::string mark, std::function<void()> at_mark)
        : mark_(std::move(mark)), at_mark_(std::move(at_mark)) {}
    std::ostream& stream() { return stream_; }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::cerr.write(text, count);
        std::cerr.flush();
        seen_.append(text, static_cast<std::size_t>(count));
        if (!ran_ && seen_.find(mark_) != std::string::npos) {
            ran_ = true;
            at_mark_();
        }
        return count;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }

private:
    std::string mark_;
    std::function<void()> at_mark_;
    std::string seen_;
    bool ran_ = false;
    std::ostream stream_{this};
};

// What the child wrote: the handler's record, then the lines written
// before the event, and not a line started after it.
::testing::Matcher<const std::string&> the_lines_before_the_event_alone() {
    return ::testing::AllOf(::testing::ContainsRegex(" on_exit\r?\nthe line written before\r?\n"),
                            ::testing::Not(::testing::HasSubstr("after the event")));
}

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

// The main thread makes lines on while the handler records the event: a
// line it starts after the event is not written, not even with the lines
// before it.
TEST(ExitHandlerDeathTest, ALineStartedAfterTheEventIsNotWritten) {
    EXPECT_EXIT(
        {
            static ConsoleWatch console(" on_exit", start_a_line_and_give_it_its_chance);
            ChildLogger logger(console.stream());
            ScopedOutputSink sink(std::cerr, OutputFlush::in_blocks);
            print("the line written before");
            end_unless_ended_within(PAST_THE_HANDLERS_LIMIT);
            on_exit(SIGINT);
        },
        ::testing::ExitedWithCode(1), the_lines_before_the_event_alone());
}

// Once the handler has written out the lines before the end, nothing more
// goes out up to the end: a line started then would be cut by it.
TEST(ExitHandlerDeathTest, NothingGoesOutAfterTheLastLinesBeforeTheEnd) {
    EXPECT_EXIT(
        {
            // The handler's own steps, with the time up to the end held open.
            ChildLogger logger;
            ScopedOutputSink sink(std::cerr, OutputFlush::in_blocks);
            print("the line written before");
            logger.logger.info_without_output("on_exit");
            flush_output_before_end();
            start_a_line_and_give_it_its_chance();
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(1), the_lines_before_the_event_alone());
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
