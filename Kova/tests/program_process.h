#pragma once
// Test helper: runs a program as a child process in a folder of its own,
// with its standard output in a file and its standard error collected, and
// lets the test wait, each wait bounded, for a line on standard error or for
// the end of the process.

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kova::test {

struct ProgramOptions {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::string working_folder;
    std::map<std::string, std::string> environment;  // set on top of ours
    std::string output_path;                          // standard output
    std::vector<int> closed_streams;                  // standard streams to start without
};

class ProgramProcess {
public:
    explicit ProgramProcess(const ProgramOptions& options) {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const auto equals = text.find('=');
            if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const auto& [name, value] : options.environment) variables[name] = value;
        std::vector<std::string> env_texts;
        for (const auto& [name, value] : variables) env_texts.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (auto& text : env_texts) envp.push_back(text.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_texts = options.argv;
        std::vector<char*> argv;
        for (auto& text : argv_texts) argv.push_back(text.data());
        argv.push_back(nullptr);

        const std::vector<int> closed = options.closed_streams;
        int error_pipe[2];
        if (::pipe2(error_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // Child: only calls that are safe after fork.
            if (::chdir(options.working_folder.c_str()) != 0) ::_exit(126);
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(options.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(error_pipe[1], 2);
            ::close(in);
            ::close(out);
            for (int fd : closed) ::close(fd);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(error_pipe[1]);
        reader_ = std::thread([this, fd = error_pipe[0]] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                std::lock_guard<std::mutex> hold(mutex_);
                error_text_.append(buffer, static_cast<std::size_t>(n));
                changed_.notify_all();
            }
            ::close(fd);
        });
        waiter_ = std::thread([this] {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            std::lock_guard<std::mutex> hold(mutex_);
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            changed_.notify_all();
        });
    }

    ~ProgramProcess() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (!exit_status_) ::kill(pid_, SIGKILL);
        }
        waiter_.join();
        reader_.join();
    }

    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    void send_signal(int sig) { ::kill(pid_, sig); }

    // The exit status (128 + signal number after a signal), or nothing when
    // the process still runs after `timeout`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait_for(hold, timeout, [&] { return exit_status_.has_value(); });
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
    std::size_t count_locked(std::string_view text) const {
        std::size_t n = 0;
        for (auto at = error_text_.find(text); at != std::string::npos; at = error_text_.find(text, at + 1)) ++n;
        return n;
    }

    pid_t pid_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string error_text_;
    std::optional<int> exit_status_;
    std::thread reader_;
    std::thread waiter_;
};

}  // namespace kova::test
