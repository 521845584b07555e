#include "host_library.h"

#include <windows.h>

#include <stdexcept>

#include "test_text.h"

namespace voldex_test {

HostLibrary::HostLibrary(const std::string& path) {
    handle_ = ::LoadLibraryW(Utf16(path).c_str());
    if (handle_ == nullptr) {
        throw std::runtime_error("cannot load " + path + ": error " + std::to_string(::GetLastError()));
    }
}

HostLibrary::~HostLibrary() {
    ::FreeLibrary(static_cast<HMODULE>(handle_));
}

void* HostLibrary::Symbol(const char* name) const {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace voldex_test
