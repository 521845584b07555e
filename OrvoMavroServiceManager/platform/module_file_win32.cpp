// GetModuleHandleExW from an address in this code gives the module that
// holds it (the DLL, or the program it is linked into), GetModuleFileNameW
// that module's path. The path is handed on in UTF-8, which keeps every
// folder name the ANSI code page may lack; the file calls turn it back into
// UTF-16 (host_path_win32.cpp). A name holding a lone surrogate (which NTFS
// allows) has no UTF-8 form and comes back as U+FFFD, another name: file
// calls that must reach the module's own folder take the UTF-16 path. No
// setting stands in for the folder.
#include "platform/module_file.h"

#include <windows.h>

#include <string>
#include <utility>

namespace ORVO_MAVRO_SVC_MGR::platform {

namespace {

// Lies in this module; its address names the module.
const char ModuleMarker = 0;

// Longest path the system gives, terminator included.
constexpr DWORD LongestPath = 32768;

}  // namespace

ModuleFileResult OwnModuleFile()
{
    ModuleFileResult result;
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ModuleMarker), &module)) {
        result.failedStep = "GetModuleHandle";
        result.error = static_cast<int>(GetLastError());
        return result;
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            result.failedStep = "GetModuleFileName";
            result.error = static_cast<int>(GetLastError());
            return result;
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        // Cut short: the buffer was too small.
        if (path.size() >= LongestPath) {
            result.failedStep = "GetModuleFileName";
            result.error = ERROR_INSUFFICIENT_BUFFER;
            return result;
        }
        path.resize(LongestPath);
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), narrow.data(), bytes, nullptr,
                        nullptr);
    result.ok = true;
    result.path = narrow;
    result.file = std::move(path);
    return result;
}

std::string ModuleFolderSetting()
{
    return {};
}

}  // namespace ORVO_MAVRO_SVC_MGR::platform
