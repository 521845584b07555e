// The way a host loads the plug-in on Windows: by its full path, with the
// plug-in's own folder and the system's default folders searched for the
// libraries it imports (its Logging library lies beside it), and never the
// current folder or PATH.
#include "host_library.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "test_text.h"

namespace voldex_test {

namespace {

bool IsAbsolute(const std::wstring& path) {
    return path.rfind(L"\\\\", 0) == 0 ||
           (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/'));
}

// `path` made absolute against the running program's folder, normalised:
// the loader takes only a fully qualified path with these flags.
std::wstring FullPath(const std::string& path) {
    std::wstring full = Utf16(path);
    if (!IsAbsolute(full)) {
        std::wstring program(32768, L'\0');
        program.resize(::GetModuleFileNameW(nullptr, program.data(), 32768));
        full = program.substr(0, program.find_last_of(L"\\/") + 1) + full;
    }
    const DWORD size = ::GetFullPathNameW(full.c_str(), 0, nullptr, nullptr);
    std::wstring normal(size, L'\0');
    normal.resize(::GetFullPathNameW(full.c_str(), size, normal.data(), nullptr));
    if (normal.empty()) {
        throw std::runtime_error("no full path for " + path);
    }
    return normal;
}

}  // namespace

HostLibrary::HostLibrary(const std::string& path) {
    handle_ = ::LoadLibraryExW(FullPath(path).c_str(), nullptr,
                               LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (handle_ == nullptr) {
        throw std::runtime_error("cannot load " + path + ": error " +
                                 std::to_string(::GetLastError()));
    }
}

HostLibrary::~HostLibrary() {
    ::FreeLibrary(static_cast<HMODULE>(handle_));
}

void* HostLibrary::Symbol(const char* name) const {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace voldex_test
