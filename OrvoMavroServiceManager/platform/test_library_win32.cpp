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

#include "platform/module_file.h"

namespace ORVO_MAVRO_SVC_MGR {

TestLibrary::~TestLibrary() { Release(); }

bool TestLibrary::Load(const std::string& fileName) {
    Release();
    // Widened byte by byte, as StringUtils::toWString does.
    std::wstring name;
    for (char byte : fileName) name += static_cast<wchar_t>(static_cast<signed char>(byte));

    // The folder from the module's UTF-16 path itself: its UTF-8 text may
    // name another folder (module_file_win32.cpp).
    const platform::ModuleFileResult module = platform::OwnModuleFile();
    const std::wstring& path = module.file.native();
    const size_t separator = path.find_last_of(L"\\/");
    if (module.ok && separator != std::wstring::npos) {
        const std::wstring beside = path.substr(0, separator + 1) + name;
        // Its own imports, too, only from its folder and the safe ones.
        handle_ = LoadLibraryExW(beside.c_str(), nullptr,
                                 LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (handle_ != nullptr) return true;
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
