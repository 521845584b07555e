// The gate is one pipe: every program gets its read end as standard input,
// this program alone holds the write end (close-on-exec), and closing it
// ends the input of all. posix_spawn starts them with this program's
// environment; a pidfd per program lets the wait have a limit (by its
// system call: glibc 2.36 declares pidfd_open without C linkage).
#include "gated_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace orvo_test {

struct GatedProcesses::State {
    int gateRead = -1;
    int gateWrite = -1;
    std::vector<pid_t> running;
    std::vector<int> codes;
};

namespace {

void CloseOnce(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

int ExitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

GatedProcesses::GatedProcesses() : state_(std::make_unique<State>())
{
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) == 0) {
        state_->gateRead = gate[0];
        state_->gateWrite = gate[1];
    }
}

GatedProcesses::~GatedProcesses()
{
    for (const pid_t pid : state_->running) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    CloseOnce(state_->gateRead);
    CloseOnce(state_->gateWrite);
}

bool GatedProcesses::Start(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    if (state_->gateRead < 0) {
        return false;
    }
    std::vector<std::string> texts{program.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, state_->gateRead, STDIN_FILENO);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return false;
    }
    state_->running.push_back(pid);
    state_->codes.push_back(-1);
    return true;
}

void GatedProcesses::Open()
{
    // The programs' input ends with the last write end.
    CloseOnce(state_->gateWrite);
}

size_t GatedProcesses::Started() const
{
    return state_->running.size();
}

std::optional<int> GatedProcesses::WaitFor(size_t index, std::chrono::milliseconds limit)
{
    pid_t& pid = state_->running[index];
    if (pid > 0) {
        const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (ended < 0) {
            return std::nullopt;
        }
        pollfd wanted{ended, POLLIN, 0};
        int ready = 0;
        do {
            ready = poll(&wanted, 1, static_cast<int>(limit.count()));
        } while (ready < 0 && errno == EINTR);
        close(ended);
        if (ready <= 0) {
            return std::nullopt;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        state_->codes[index] = ExitCode(status);
        pid = -1;
    }
    return state_->codes[index];
}

}  // namespace orvo_test
