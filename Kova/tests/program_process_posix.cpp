// fork and execve; the child's standard error is a pipe that a thread reads,
// and a second thread waits for the child with waitpid.

#include "program_process.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <stdexcept>

// Builds the child's argument and environment arrays, forks, and sets up the standard streams in
// the child before execve. In the parent, two threads then fill the state that the waiting methods
// watch under mutex_: one appends standard error until the pipe ends, the other records the exit
// status. The destructor kills a child with no recorded status, then joins both threads.
extern char** environ;

namespace kova::test {

const char* const TEXT_LINE_END = "\n";

struct ProgramProcess::Child {
    pid_t pid = -1;
};

ProgramProcess::ProgramProcess(const ProgramOptions& options) : child_(std::make_unique<Child>()) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Keyed by name, so a test's value replaces the inherited one.
    for (const auto& [name, value] : options.environment) variables[name] = value;
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : variables) env_texts.push_back(name + "=" + value);
    // Pointers are taken only once env_texts is complete, since its growth could move the strings.
    std::vector<char*> envp;
    for (auto& text : env_texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_texts = options.argv;
    std::vector<char*> argv;
    for (auto& text : argv_texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    const std::vector<int> closed = options.closed_streams;
    int error_pipe[2];
    // Both pipe ends close at execve; the copy that dup2 puts on descriptor 2 lacks the flag and
    // stays open.
    if (::pipe2(error_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Child: only calls that are safe after fork.
        if (::chdir(options.working_folder.c_str()) != 0) ::_exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(options.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        if (options.nonblocking_output) ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
        ::dup2(error_pipe[1], 2);
        ::close(in);
        ::close(out);
        // Comes after the opens, which would otherwise reuse the freed numbers.
        for (int fd : closed) ::close(fd);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    child_->pid = pid;
    ::close(error_pipe[1]);
    reader_ = std::thread([this, fd = error_pipe[0]] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // Zero means that every copy of the write end is closed, including any that the
            // child's own children inherited.
            if (n <= 0) break;
            add_error_text(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        end_error_text();
    });
    waiter_ = std::thread([this, pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Exit code 3 gives 3; SIGKILL, signal 9, gives 137.
        set_exit_status(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    });
}

ProgramProcess::~ProgramProcess() {
    {
        // The lock must be released before the joins, because both threads take mutex_ to record
        // their results.
        std::lock_guard<std::mutex> hold(mutex_);
        if (!exit_status_) ::kill(child_->pid, SIGKILL);
    }
    waiter_.join();
    reader_.join();
}

unsigned long ProgramProcess::id() const { return static_cast<unsigned long>(child_->pid); }

void ProgramProcess::send_signal(int sig) { ::kill(child_->pid, sig); }

}  // namespace kova::test
