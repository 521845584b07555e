// Starting a program on Linux: posix_spawnp with the argument vector, so
// argv[0] is searched on PATH by the C library's rules; the child gets the
// default signal state, and every descriptor above the standard streams is
// closed in it.

#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace kova {

int run_process_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty()) throw std::invalid_argument("run_process_and_wait: empty argument vector");

    for (const auto& arg : argv) {
        if (arg.find('\0') != std::string::npos) {
            throw std::invalid_argument("run_process_and_wait: an argument holds a zero character");
        }
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The child starts with the default signal state, whatever this process
    // blocks or ignores for its own handling.
    posix_spawnattr_t attr;
    if (const int rc = posix_spawnattr_init(&attr); rc != 0) {
        throw std::system_error(rc, std::generic_category(), "cannot prepare " + argv[0]);
    }
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // Only the standard streams pass to the child: whatever else this
    // process holds open (its log files among them) is closed there.
    posix_spawn_file_actions_t actions;
    if (const int rc = posix_spawn_file_actions_init(&actions); rc != 0) {
        posix_spawnattr_destroy(&attr);
        throw std::system_error(rc, std::generic_category(), "cannot prepare " + argv[0]);
    }
    int rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    if (rc == 0) rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        throw std::system_error(rc, std::generic_category(), "cannot start " + argv[0]);
    }

    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, 0);
        if (done == pid) break;
        if (done < 0 && errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "cannot wait for " + argv[0]);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace kova
