#pragma once
// Test helper: runs a program as a child process in a folder of its own,
// with its standard output in a file and its standard error collected, and
// lets the test wait, each wait bounded, for a line on standard error or for
// the end of the process.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kova::test {

// The line end of a text stream on this platform ("\r\n" on Windows).
extern const char* const TEXT_LINE_END;

struct ProgramOptions {
    std::vector<std::string> argv;  // argv[0] is the program's path; UTF-8
    std::string working_folder;
    std::map<std::string, std::string> environment;  // set on top of ours
    std::string output_path;                          // standard output (a file, or a pipe's name)
    bool nonblocking_output = false;                  // standard output in no-wait mode
    std::vector<int> closed_streams;                  // standard streams (0, 1, 2) to start without
    bool new_console = false;                         // Windows: a console of its own
};

class ProgramProcess {
public:
    explicit ProgramProcess(const ProgramOptions& options);
    // Ends the process first if it still runs.
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // The child's process id.
    unsigned long id() const;

    // A POSIX signal; on Windows SIGINT and SIGBREAK become the console's
    // Ctrl+Break event for the child's process group, anything else ends it.
    void send_signal(int sig);

    // The exit status (128 + signal number after a signal), or nothing when
    // the process still runs after `timeout`. Once it is there, so is all
    // that the process wrote to standard error.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> hold(mutex_);
        if (!changed_.wait_for(hold, timeout, [&] { return exit_status_.has_value() && error_ended_; })) {
            return std::nullopt;
        }
        return exit_status_;
    }

    // Waits until standard error holds `text` at least `times` times.
    bool wait_for_error_text(std::string_view text, std::size_t times = 1,
                             std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, timeout, [&] { return count_locked(text) >= times; });
    }

    std::size_t count_in_error(std::string_view text) {
        std::lock_guard<std::mutex> hold(mutex_);
        return count_locked(text);
    }

    std::string error_text() {
        std::lock_guard<std::mutex> hold(mutex_);
        return error_text_;
    }

private:
    struct Child;  // the platform's hold on the process

    std::size_t count_locked(std::string_view text) const {
        std::size_t n = 0;
        for (auto at = error_text_.find(text); at != std::string::npos; at = error_text_.find(text, at + 1)) ++n;
        return n;
    }
    void add_error_text(const char* data, std::size_t size) {
        std::lock_guard<std::mutex> hold(mutex_);
        error_text_.append(data, size);
        changed_.notify_all();
    }
    void end_error_text() {
        std::lock_guard<std::mutex> hold(mutex_);
        error_ended_ = true;
        changed_.notify_all();
    }
    void set_exit_status(int status) {
        std::lock_guard<std::mutex> hold(mutex_);
        exit_status_ = status;
        changed_.notify_all();
    }

    std::unique_ptr<Child> child_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string error_text_;
    std::optional<int> exit_status_;
    bool error_ended_ = false;
    std::thread reader_;
    std::thread waiter_;
};

}  // namespace kova::test
