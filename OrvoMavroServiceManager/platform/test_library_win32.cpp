// LoadLibraryExW, first by the full path of the name beside this library
// (as the Linux layer looks), then by the bare name in the system's safe
// folders only (LOAD_LIBRARY_SEARCH_DEFAULT_DIRS: the program's folder, the
// folders the host added with AddDllDirectory or SetDllDirectoryW, System32;
// a library of that name already loaded is taken as it is). Never the
// current folder or PATH: anyone may put a library there, and it would run
// inside the host. GetProcAddress; FreeLibrary, then CoFreeUnusedLibraries.
#include "platform/test_library.h"

#include <windows.h>
#include <objbase.h>

#include <string>

#include "platform/host_path.h"
#include "platform/module_file.h"

namespace ORVO_MAVRO_SVC_MGR {

TestLibrary::~TestLibrary() { Release(); }

bool TestLibrary::Load(const std::string& fileName) {
    Release();
    // Widened byte by byte, as StringUtils::toWString does.
    std::wstring name;
    for (char byte : fileName) name += static_cast<wchar_t>(static_cast<signed char>(byte));

    const platform::ModuleFileResult module = platform::OwnModuleFile();
    const size_t separator = module.path.find_last_of("\\/");
    if (module.ok && separator != std::string::npos) {
        if (const auto folder = platform::HostPath(module.path.substr(0, separator))) {
            const std::wstring beside = folder->wstring() + L"\\" + name;
            // Its own imports, too, only from its folder and the safe ones.
            handle_ = LoadLibraryExW(beside.c_str(), nullptr,
                                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
            if (handle_ != nullptr) return true;
        }
    }
    handle_ = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    return handle_ != nullptr;
}

void* TestLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void TestLibrary::Release() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
        CoFreeUnusedLibraries();
    }
}

}  // namespace ORVO_MAVRO_SVC_MGR
