// What the Windows tests need of the host that runs them under Wine: Unix
// commands, Unix paths, and drive letters mapped to folders. Tests that use
// it skip when they run outside Wine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace voldex_test {

// Whether this process runs under Wine.
bool UnderWine();

// The Unix path of a Windows path (under Wine only).
std::string UnixPath(const std::string& windowsPath);

struct UnixResult {
    int status;
    std::string output;  // standard output and standard error
};

// Runs a POSIX shell script with the arguments as a Unix process and waits
// for it to end (under Wine only). Throws std::runtime_error when it cannot
// be started or does not end within a minute.
UnixResult RunUnixScript(const std::string& script, const std::vector<std::string>& args = {});

// A drive letter of this Wine prefix mapped to a Unix folder while it lives:
// a link in the prefix's "dosdevices" folder at the first free letter from
// D to Y (the mapping is prefix-wide, and tests running at the same time
// each take their own letter).
class MappedDrive {
public:
    explicit MappedDrive(const std::string& unixFolder);
    ~MappedDrive();
    MappedDrive(const MappedDrive&) = delete;
    MappedDrive& operator=(const MappedDrive&) = delete;

    // A drive whose link leads to itself, so that no path on it resolves.
    static MappedDrive Looping();

    char letter() const { return letter_; }
    std::string Root() const { return std::string(1, letter_) + ":\\"; }

private:
    struct LoopTag {};
    explicit MappedDrive(LoopTag);

    char letter_ = '\0';
};

// Takes away Wine's Z: drive (the whole Unix tree) while it lives, so that
// a walk over every drive letter meets only the tests' own folders.
class UnixRootDriveRemoved {
public:
    UnixRootDriveRemoved();
    ~UnixRootDriveRemoved();
    UnixRootDriveRemoved(const UnixRootDriveRemoved&) = delete;
    UnixRootDriveRemoved& operator=(const UnixRootDriveRemoved&) = delete;

private:
    bool removed_ = false;
};

// Windows file facts the tests check.
void SetReadOnly(const std::string& path);
bool IsReadOnly(const std::string& path);
std::uint64_t FileSize(const std::string& path);
// Names in the folder other than "." and "..", sorted.
std::vector<std::string> FolderNames(const std::string& path);

}  // namespace voldex_test
