// Console control events on Windows, delivered for real: the test gives
// itself a console of its own and raises Ctrl+C on it. (A process that
// Wine starts with plain Unix streams has no console that
// GenerateConsoleCtrlEvent can reach: it fails with error 12.)

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

#include "main/kova_control.h"
#include "logger/process_logger.h"
#include "logger/program_logger.h"
#include "platform/console_events.h"

namespace kova {
namespace {

struct Event {
    int code;
    DWORD thread;
};

class EventRecorder {
public:
    void record(int code) {
        std::lock_guard<std::mutex> hold(mutex_);
        events_.push_back({code, ::GetCurrentThreadId()});
        changed_.notify_all();
    }
    std::vector<Event> wait_for(std::size_t count) {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait_for(hold, std::chrono::seconds(20), [&] { return events_.size() >= count; });
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// A console of this process's own while it exists. Giving the process a
// console replaces its standard handles, which children inherit: they come
// back afterwards.
class OwnConsole {
public:
    OwnConsole() {
        ::FreeConsole();
        EXPECT_TRUE(::AllocConsole()) << ::GetLastError();
    }
    ~OwnConsole() {
        ::FreeConsole();
        ::SetStdHandle(STD_INPUT_HANDLE, in_);
        ::SetStdHandle(STD_OUTPUT_HANDLE, out_);
        ::SetStdHandle(STD_ERROR_HANDLE, err_);
    }
    OwnConsole(const OwnConsole&) = delete;
    OwnConsole& operator=(const OwnConsole&) = delete;

private:
    HANDLE in_ = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err_ = ::GetStdHandle(STD_ERROR_HANDLE);
};

TEST(ConsoleEventWatcher, HandsAnInterruptToTheHandlerOnASystemThread) {
    OwnConsole console;
    EventRecorder recorder;
    platform::ConsoleEventWatcher watcher([&](int event) { recorder.record(event); });
    // Wine delivers Ctrl+C to the console's processes; Ctrl+Break to every
    // process of the console (group 0) it refuses with error 6.
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    const std::vector<Event> events = recorder.wait_for(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, CTRL_C_EVENT);
    EXPECT_NE(events[0].thread, ::GetCurrentThreadId());
    // The handler took it: the process is still here for a second one.
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    EXPECT_EQ(recorder.wait_for(2).size(), 2u);
}

TEST(ConsoleEventWatcher, OnlyOneAtATime) {
    platform::ConsoleEventWatcher first([](int) {});
    EXPECT_THROW(platform::ConsoleEventWatcher([](int) {}), std::system_error);
}

TEST(ConsoleEventWatcherDeathTest, EndThisProcessEndsAtOnceWithTheStatus) {
    EXPECT_EXIT(platform::end_this_process(3), ::testing::ExitedWithCode(3), "");
}

// The program's own handler, registered the way start-up does it: an
// interrupt leaves the record "on_exit" and ends the process with status 1.
TEST(ConsoleEventWatcherDeathTest, TheProgramsHandlerLogsOnExitAndEndsWithStatusOne) {
    EXPECT_EXIT(
        {
            OwnConsole console;
            // The record's copy on standard error is what the test reads; the
            // child ends without clean-up, so its log file is the null device.
            Kova_Logger logger("NUL");
            ProgramLoggerInstallation installation(logger);
            Kova_Control control;
            control.set_exit_handler([](int sig) { on_exit(sig); });
            ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            // The handler ends the process on its own thread meanwhile; the
            // statement returning would fail the test.
            ::Sleep(20000);
        },
        ::testing::ExitedWithCode(1), " on_exit\r?\n");
}

}  // namespace
}  // namespace kova
