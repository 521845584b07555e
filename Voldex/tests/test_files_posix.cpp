/*
 * Creates, checks and removes the files and folders that tests work on, with plain POSIX calls. A
 * failed step mostly throws through Check, which ends the test at its cause instead of at a later
 * wrong count. TempFolder gives each test its own root, and its destructor runs chmod and rm as
 * programs to remove it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "sandbox_posix.h"
#include "test_files.h"

namespace voldex_test {

namespace {

void Check(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

}  // namespace

char Separator() {
    return '/';
}

TempFolder::TempFolder() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/voldex-test-XXXXXX";
    Check(::mkdtemp(pattern) != nullptr, "mkdtemp");
    root_ = pattern;
}

TempFolder::~TempFolder() {
    // Tests take permissions away; give them back so that all of it goes.
    RunProgram({"chmod", "-R", "u+rwx", root_});
    RunProgram({"rm", "-rf", root_});
}

std::string TempFolder::Path(const std::string& relative) const {
    return root_ + "/" + relative;
}

void MakeFolder(const std::string& path) {
    // A folder that is already there is fine, but the parent must exist.
    Check(::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST, "mkdir " + path);
}

void WriteFile(const std::string& path, std::size_t size) {
    std::ofstream file(path, std::ios::binary);
    Check(static_cast<bool>(file), "create " + path);
    file << std::string(size, 'x');
}

bool Exists(const std::string& path) {
    struct stat status;
    // lstat looks at the link itself, so a link whose target is missing still exists.
    return ::lstat(path.c_str(), &status) == 0;
}

std::string CurrentFolder() {
    char folder[PATH_MAX];
    Check(::getcwd(folder, sizeof folder) != nullptr, "getcwd");
    return folder;
}

void SetCurrentFolder(const std::string& path) {
    Check(::chdir(path.c_str()) == 0, "chdir " + path);
}

// With depth 150, one sibling and a file of 7 bytes this makes 150 folders, 151 files and 307
// bytes.
void MakeDeepChain(const std::string& folder, int depth, std::size_t fileSize, int siblings) {
    // fd-relative, so that no path grows with the depth.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(fd >= 0, "open " + folder);
    for (int i = 0; i < depth; ++i) {
        for (int k = 0; k < siblings; ++k) {
            std::string name = "f";
            name += std::to_string(k);
            const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            Check(file >= 0 && ::write(file, "ab", 2) == 2, "sibling file");
            ::close(file);
        }
        Check(::mkdirat(fd, "d", 0755) == 0, "mkdirat");
        // The child is opened relative to its parent, so the parent's descriptor may be closed
        // only afterwards.
        const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        Check(child >= 0, "openat");
        fd = child;
    }
    const int file = ::openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(fd);
    Check(file >= 0, "create bottom");
    const std::string data(fileSize, 'b');
    Check(::write(file, data.data(), data.size()) == static_cast<ssize_t>(data.size()), "write");
    ::close(file);
}

}  // namespace voldex_test
