/*
 * Builds folder trees on disk and times external programs run on them. MakeTree opens the top
 * folder and hands the descriptor to Fill, which calls itself for each subfolder and creates
 * entries relative to the open descriptor. One seed runs through all levels, so equal arguments
 * give equal trees. Failures to open or create throw, whereas TimeProgram reports them as -1, and
 * RemoveTree, which runs rm through it, ignores that result.
 */
#include "tree_maker.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace voldex_bench {

namespace {

// Fills folder `fd` with up to `count` files and folders, depth first.
int Fill(int fd, int count, int perFolder, unsigned& seed) {
    int made = 0;
    // A folder that cannot hold everything gives a tenth of its entries to subfolders. With count
    // 200000 and perFolder 1000 that is 100 folders and 900 files, leaving 199100 files, or 1991
    // for each subfolder, which splits again in the same way.
    const int folders = count > perFolder ? perFolder / 10 : 0;
    const int filesHere = count > perFolder ? perFolder - folders : count;
    for (int i = 0; i < filesHere; ++i) {
        const std::string name = "file" + std::to_string(i) + ".dat";
        const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0) {
            throw std::runtime_error("cannot create " + name);
        }
        // Unsigned overflow wraps, as this generator needs. Its low bits repeat quickly, so the
        // shift drops eight of them before the remainder gives a size from 0 to 65535.
        seed = seed * 1103515245u + 12345u;
        if (::ftruncate(file, static_cast<off_t>((seed >> 8) % 65536)) != 0) {
            ::close(file);
            throw std::runtime_error("cannot size " + name);
        }
        ::close(file);
        ++made;
    }
    const int rest = count - made;
    for (int k = 0; k < folders && made < count; ++k) {
        const std::string name = "dir" + std::to_string(k);
        ::mkdirat(fd, name.c_str(), 0755);
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (child < 0) {
            throw std::runtime_error("cannot open " + name);
        }
        // The first rest % folders subfolders take one file more: 1091 files over 100 folders make
        // 91 shares of 11 and 9 of 10, so none is lost to rounding.
        const int share = rest / folders + (k < rest % folders ? 1 : 0);
        made += Fill(child, share, perFolder, seed);
        ::close(child);
    }
    return made;
}

}  // namespace

void MakeTree(const std::string& top, int files, int perFolder) {
    const int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + top);
    }
    unsigned seed = 42;
    Fill(fd, files, perFolder, seed);
    ::close(fd);
}

double TimeProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) {
        // The pointers refer to the caller's strings, which outlive the child's start; the list
        // must end with a null pointer.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // Looks the program up in PATH when its name has no slash, and returns an error number instead
    // of setting errno.
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // A child killed by a signal counts as failed, just like one with a non-zero exit status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed.count() : -1;
}

std::string MakeTempFolder() {
    char pattern[] = "/tmp/voldex-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    return pattern;
}

void RemoveTree(const std::string& path) {
    TimeProgram({"rm", "-rf", path});
}

}  // namespace voldex_bench
