// Console control events: taken by the watcher's thread, never by the other
// threads; children start with the signals they would have by default.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/console_events.h"
#include "platform/process.h"

namespace kova {
namespace {

class EventRecorder {
public:
    void record(int event) {
        std::lock_guard<std::mutex> hold(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    std::vector<int> wait_for(std::size_t count) {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait_for(hold, std::chrono::seconds(20), [&] { return events_.size() >= count; });
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> events_;
};

TEST(ConsoleEventWatcher, HandsEachConsoleSignalToTheHandler) {
    EventRecorder recorder;
    platform::ConsoleEventWatcher watcher([&](int event) { recorder.record(event); });
    const std::vector<int> signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (std::size_t i = 0; i < signals.size(); ++i) {
        ::kill(::getpid(), signals[i]);
        ASSERT_EQ(recorder.wait_for(i + 1).size(), i + 1);
    }
    EXPECT_EQ(recorder.wait_for(signals.size()), signals);
}

TEST(ConsoleEventWatcher, AWriteToAClosedPipeFailsInsteadOfEndingTheProcess) {
    platform::ConsoleEventWatcher watcher([](int) {});
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    errno = 0;
    EXPECT_EQ(::write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(ends[1]);
}

TEST(ConsoleEventWatcher, ChildrenStartWithDefaultSignals) {
    platform::ConsoleEventWatcher watcher([](int) {});
    // Held back and ignored here, yet a child ends by each of them.
    for (int sig : {SIGTERM, SIGINT, SIGPIPE}) {
        SCOPED_TRACE(sig);
        const int status = run_process_and_wait({"sh", "-c", "kill -" + std::to_string(sig) + " $$; exit 0"});
        EXPECT_EQ(status, 128 + sig);
    }
}

}  // namespace
}  // namespace kova
