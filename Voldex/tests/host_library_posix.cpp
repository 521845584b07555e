/*
 * Wraps dlopen, dlsym and dlclose; the destructor needs no null check, because a failed load
 * throws and leaves no object to destroy.
 */
#include "host_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace voldex_test {

HostLibrary::HostLibrary(const std::string& path) {
    // RTLD_NOW makes unresolved functions fail here rather than at their first call.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw std::runtime_error("cannot load " + path + ": " + ::dlerror());
    }
}

HostLibrary::~HostLibrary() {
    ::dlclose(handle_);
}

void* HostLibrary::Symbol(const char* name) const {
    return ::dlsym(handle_, name);
}

}  // namespace voldex_test
