#pragma once
// Console control events (interrupt, termination, hang-up, quit) delivered to
// one handler on a thread of its own, and the forced end of this process.

#include <functional>
#include <memory>

namespace kova::platform {

// The handler receives the event's code; it may end the process.
using ConsoleEventHandler = std::function<void(int event)>;

// While it exists, every console control event goes to `handler`, called on
// the watcher's own thread. Create it on the main thread before any other
// thread starts: the events are held back from the creating thread, and
// threads started later inherit that. A write to a closed pipe or socket
// becomes an error of the write instead of an end of the process. Both stay
// so after the watcher is gone.
class ConsoleEventWatcher {
public:
    explicit ConsoleEventWatcher(ConsoleEventHandler handler);  // throws std::system_error
    ~ConsoleEventWatcher();
    ConsoleEventWatcher(const ConsoleEventWatcher&) = delete;
    ConsoleEventWatcher& operator=(const ConsoleEventWatcher&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Ends this process at once with `status`: no clean-up, no flushing of
// buffered output, no waiting for other threads. Only what the system itself
// takes back at a process's end goes with it, its pipes included.
[[noreturn]] void end_this_process(int status) noexcept;

}  // namespace kova::platform
