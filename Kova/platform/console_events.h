#pragma once
// Console control events (interrupt, break, close, termination) delivered to
// one handler on a thread of its own, and the forced end of this process.

#include <functional>
#include <memory>

namespace kova::platform {

// The handler receives the event's code; it may end the process.
using ConsoleEventHandler = std::function<void(int event)>;

// While it exists, every console control event goes to `handler`, called on
// a thread of its own, never on one of the program's threads; an event ends
// the process only through the handler (where the platform ends a closing
// console's process anyway, that comes after the handler). Make at most one
// watcher at a time, on the main thread before any other thread starts. A
// write to a closed pipe or socket is an error of the write, never an end
// of the process, also after the watcher is gone.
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
