// Loading a shared library the way a service host does.
#pragma once

#include <string>

namespace voldex_test {

// The library loaded from `path` (on Windows also a bare file name, found
// beside the program); throws std::runtime_error when that fails. Unloaded
// when it goes.
class HostLibrary {
public:
    explicit HostLibrary(const std::string& path);
    ~HostLibrary();
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    // Address of the exported name; null when there is none.
    void* Symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

}  // namespace voldex_test
