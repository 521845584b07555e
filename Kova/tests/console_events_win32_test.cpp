// Console control events on Windows, delivered for real: the test gives
// itself a console of its own and raises Ctrl+C on it. (A process that
// Wine starts with plain Unix streams has no console that
// GenerateConsoleCtrlEvent can reach: it fails with error 12.)

#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <algorithm>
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

// Every handle of this process that a child would inherit, unmarked while
// this exists. Wine's AllocConsole starts the console host as a child that
// inherits all of them, and the host lives until it notices that the
// console has gone, which on a busy machine can take minutes (it may still
// be setting up its window). A death test's parent reads its status pipe to
// the end: while the host holds that pipe, the parent waits on, long after
// the child itself ended. See console_events_wine.md.
class HandlesKeptFromChildren {
public:
    HandlesKeptFromChildren() {
        using Query = LONG(NTAPI*)(SYSTEM_INFORMATION_CLASS, void*, ULONG, ULONG*);
        const auto query = reinterpret_cast<Query>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
        if (query == nullptr) {
            ADD_FAILURE() << "no NtQuerySystemInformation";
            return;
        }
        // The list of the handles of all processes; it may grow between calls.
        std::vector<unsigned char> buffer(1 << 16);
        LONG status = 0;
        for (;;) {
            ULONG needed = 0;
            status = query(SystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
            if (status != static_cast<LONG>(0xC0000004)) break;  // STATUS_INFO_LENGTH_MISMATCH
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
        }
        if (status < 0) {
            ADD_FAILURE() << "cannot list the handles: status " << std::hex << status;
            return;
        }
        const auto* list = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
        const DWORD self = ::GetCurrentProcessId();
        for (ULONG i = 0; i < list->Count; ++i) {
            if (list->Handle[i].OwnerPid != self) continue;
            const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(list->Handle[i].HandleValue));
            DWORD flags = 0;
            if (::GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT) &&
                ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0)) {
                unmarked_.push_back(handle);
            }
        }
    }
    ~HandlesKeptFromChildren() {
        for (HANDLE handle : unmarked_) ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    HandlesKeptFromChildren(const HandlesKeptFromChildren&) = delete;
    HandlesKeptFromChildren& operator=(const HandlesKeptFromChildren&) = delete;

    std::size_t count() const { return unmarked_.size(); }

private:
    std::vector<HANDLE> unmarked_;
};

// A console of this process's own while it exists. Giving the process a
// console replaces its standard handles, which children inherit: they come
// back afterwards. Its console host inherits none of this process's handles.
class OwnConsole {
public:
    OwnConsole() {
        ::FreeConsole();
        HandlesKeptFromChildren kept;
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

// The console host must not keep a pipe of the test open: a reader waiting
// for the pipe's end (a death test's parent) would wait for the host too.
TEST(ConsoleEventWatcher, TheTestsOwnConsoleHostHoldsNoPipeOfTheTest) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(::CreatePipe(&read_end, &write_end, &inheritable, 0)) << ::GetLastError();
    {
        OwnConsole console;
        DWORD flags = 0;
        ASSERT_TRUE(::GetHandleInformation(write_end, &flags)) << ::GetLastError();
        EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, static_cast<DWORD>(HANDLE_FLAG_INHERIT))
            << "the handle is no longer inheritable once the console is made";
        // With its only writer gone the pipe has ended, while the host runs.
        ::CloseHandle(write_end);
        DWORD available = 0;
        EXPECT_FALSE(::PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr))
            << "another process still holds the pipe's write end";
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    }
    ::CloseHandle(read_end);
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
            // statement returning would fail the test. The wait is past the
            // handler's own limit (30 s in all), so that a busy machine
            // cannot fail a handler that keeps it.
            ::Sleep(60000);
        },
        ::testing::ExitedWithCode(1), " on_exit\r?\n");
}

}  // namespace
}  // namespace kova
