// Console control events on Windows: SetConsoleCtrlHandler. The system calls
// the routine on a thread it starts for each event (Ctrl+C, Ctrl+Break,
// close, log-off, shut-down), which is the watcher's own thread of the
// contract. The routine answers TRUE, so the default handler does not end
// the process; for close, log-off and shut-down the system ends it anyway
// once the routine returns. Windows has no SIGPIPE: a write to a closed pipe
// is always an error of the write.

#include "platform/console_events.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <system_error>

#include "platform/pipe.h"

namespace kova::platform {

namespace {

// The routine is a plain function: it finds the one watcher here.
std::mutex watcher_mutex;
std::condition_variable watcher_idle;
ConsoleEventHandler* active_handler = nullptr;
int running_handlers = 0;

BOOL WINAPI on_console_event(DWORD event) {
    ConsoleEventHandler* handler = nullptr;
    {
        std::lock_guard<std::mutex> hold(watcher_mutex);
        if (active_handler == nullptr) return FALSE;
        handler = active_handler;
        ++running_handlers;
    }
    try {
        (*handler)(static_cast<int>(event));
    } catch (...) {
        // Nothing may leave the system's thread.
    }
    {
        std::lock_guard<std::mutex> hold(watcher_mutex);
        --running_handlers;
    }
    watcher_idle.notify_all();
    return TRUE;
}

}  // namespace

struct ConsoleEventWatcher::Impl {
    ConsoleEventHandler handler;
};

ConsoleEventWatcher::ConsoleEventWatcher(ConsoleEventHandler handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    {
        std::lock_guard<std::mutex> hold(watcher_mutex);
        if (active_handler != nullptr) {
            throw std::system_error(ERROR_ALREADY_EXISTS, std::system_category(),
                                    "a console event watcher exists already");
        }
        active_handler = &impl_->handler;
    }
    if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) {
        const DWORD error = ::GetLastError();
        std::lock_guard<std::mutex> hold(watcher_mutex);
        active_handler = nullptr;
        throw std::system_error(static_cast<int>(error), std::system_category(),
                                "cannot register the console control handler");
    }
}

ConsoleEventWatcher::~ConsoleEventWatcher() {
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    std::unique_lock<std::mutex> hold(watcher_mutex);
    active_handler = nullptr;
    // A handler that runs now still uses this watcher's function.
    watcher_idle.wait(hold, [] { return running_handlers == 0; });
}

void end_this_process(int status) noexcept {
    // The system drops the pipes with the process; none is made meanwhile.
    release_pipes_at_process_end();
    // Like _exit: no atexit handlers, no flushing, no DLL detach.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status));
}

}  // namespace kova::platform
