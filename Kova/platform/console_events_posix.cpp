/*
 * Turns console signals into ordinary function calls: the constructor blocks them, and one thread
 * collects them with sigwait and runs the handler outside signal context, one event after another.
 * The destructor ends that thread with a flag and a SIGQUIT sent to it alone.
 */
#include "platform/console_events.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/pipe.h"

namespace kova::platform {

namespace {

sigset_t console_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    return set;
}

}  // namespace

struct ConsoleEventWatcher::Impl {
    ConsoleEventHandler handler;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

ConsoleEventWatcher::ConsoleEventWatcher(ConsoleEventHandler handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    const sigset_t set = console_signals();
    // Comes before the thread starts, which inherits this mask; sigwait needs its signals blocked.
    // The call returns its error number instead of setting errno.
    if (const int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0) {
        throw std::system_error(rc, std::generic_category(), "cannot block the console signals");
    }
    if (::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        throw std::system_error(errno, std::generic_category(), "cannot ignore SIGPIPE");
    }
    Impl* impl = impl_.get();
    impl_->thread = std::thread([impl, set] {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            if (impl->stopping.load()) return;
            impl->handler(sig);
        }
    });
}

ConsoleEventWatcher::~ConsoleEventWatcher() {
    // Set before the signal is sent; otherwise the woken thread could hand SIGQUIT to the handler,
    // wait again and leave join hanging.
    impl_->stopping.store(true);
    // Wakes the waiting thread; the signal is blocked everywhere, so it only
    // ends the wait.
    pthread_kill(impl_->thread.native_handle(), SIGQUIT);
    // Lets a running handler finish before the Impl it uses is freed.
    impl_->thread.join();
}

void end_this_process(int status) noexcept {
    // A socket file is no pipe of the system: it would outlive the process.
    release_pipes_at_process_end();
    ::_exit(status);
}

}  // namespace kova::platform
