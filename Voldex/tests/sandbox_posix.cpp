#include "sandbox_posix.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace voldex_test {

namespace {

void Check(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

std::uint64_t SumLines(const std::string& text) {
    std::istringstream lines(text);
    std::uint64_t sum = 0;
    std::uint64_t value = 0;
    while (lines >> value) {
        sum += value;
    }
    return sum;
}

// Counts line ends, so a last line without one is left out, and a file name that holds a newline
// would count twice.
std::uint64_t CountLines(const std::string& text) {
    std::uint64_t count = 0;
    for (char c : text) {
        count += c == '\n' ? 1 : 0;
    }
    return count;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv) {
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own ends out of the child; the copy that dup2 makes as
    // descriptor 1 does not inherit the flag and stays open.
    Check(::pipe2(pipeFds, O_CLOEXEC) == 0, "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[65536];
        ssize_t got = 0;
        // The end of output is seen only because the parent has closed its write end. Reading
        // comes before waitpid, as a child facing a full pipe would never exit.
        while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(pipeFds[0]);
    // Checked only now, so that both descriptors are closed before it can throw.
    Check(spawned == 0, "cannot start " + argv[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return ProgramResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

Sandbox::Sandbox() {
    MakeFolder(Path("c"));
    MakeFolder(Path("c/data"));
    MakeFolder(Path("drives"));
    MakeFolder(Path("drives/D"));
    MakeLink(Path("c"), Path("drives/C"));
    ::setenv("VOLDEX_DRIVES_DIR", Path("drives").c_str(), 1);
    ::setenv("XDG_DATA_HOME", Path("c/data").c_str(), 1);
}

Sandbox::~Sandbox() {
    ::unsetenv("VOLDEX_DRIVES_DIR");
    ::unsetenv("XDG_DATA_HOME");
}

std::string Sandbox::DriveDTrash() const {
    return Path("drives/D/.Trash-" + Uid());
}

// The mode is set after writing, so it may deny writing and the umask does not alter it.
void WriteFile(const std::string& path, std::size_t size, unsigned mode) {
    WriteFile(path, size);
    Check(::chmod(path.c_str(), mode) == 0, "chmod " + path);
}

void MakeLink(const std::string& target, const std::string& link) {
    Check(::symlink(target.c_str(), link.c_str()) == 0, "symlink " + link);
}

unsigned Mode(const std::string& path) {
    struct stat status;
    Check(::lstat(path.c_str(), &status) == 0, "lstat " + path);
    // Drops the file type bits: 0100644 becomes 0644.
    return status.st_mode & 07777;
}

PeerCounts CountWithPeers(const std::string& folder) {
    PeerCounts counts;
    counts.folders = CountLines(RunProgram({"find", folder, "-mindepth", "1", "-type", "d"}).output);
    counts.files = CountLines(RunProgram({"find", folder, "-mindepth", "1", "!", "-type", "d"}).output);
    const std::string du = RunProgram({"du", "-sb", "--apparent-size", folder}).output;
    const std::uint64_t folderSizes =
        SumLines(RunProgram({"find", folder, "-type", "d", "-printf", "%s\\n"}).output);
    // Takes the folders' own sizes out of du's total: 4101 with one folder of 4096 leaves 5.
    // stoull stops at the tab before the path.
    counts.bytes = std::stoull(du) - folderSizes;
    return counts;
}

std::string Uid() {
    return std::to_string(::getuid());
}

}  // namespace voldex_test
