// Loading a shared library the way a service host does.
#pragma once

#include <string>

namespace voldex_test {

// The library at `path`, never searched for: an absolute path, or on
// Windows also one relative to the running program's folder. Throws
// std::runtime_error when it cannot be loaded. Unloaded when it goes.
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
