// Temporary drive tables, links, modes and peer programs for the tests that
// only a POSIX host can run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_files.h"

namespace voldex_test {

struct ProgramResult {
    int status;          // exit status, -1 when it did not exit normally
    std::string output;  // standard output
};

// Runs a program found on PATH with the argument vector (no shell) and
// waits for it.
ProgramResult RunProgram(const std::vector<std::string>& argv);

// A private temporary folder holding a drive table: drive C is the folder
// "c" (reached through a link in the table) and holds the home trash
// (XDG_DATA_HOME is "c/data"); drive D is the folder "drives/D". The
// environment points at them while the sandbox lives.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& root() const { return folder_.root(); }
    std::string Path(const std::string& relative) const { return folder_.Path(relative); }
    std::string DriveC() const { return Path("c"); }
    std::string HomeTrash() const { return Path("c/data/Trash"); }
    std::string DriveDTrash() const;

private:
    TempFolder folder_;
};

void WriteFile(const std::string& path, std::size_t size, unsigned mode);
void MakeLink(const std::string& target, const std::string& link);
unsigned Mode(const std::string& path);

struct PeerCounts {
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

// What du and find say of the tree below `folder`: find counts folders and
// other entries below it, du the apparent size of everything, from which
// the folders' own sizes (find again) are taken away.
PeerCounts CountWithPeers(const std::string& folder);

std::string Uid();

}  // namespace voldex_test
