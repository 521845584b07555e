// How a host loads the plug-in on Windows (the test host's way): its Logging
// library is then found beside it, never in the host's current folder or in
// a folder on PATH. A host program of its own shows it, copied alone into a
// folder: the test program has a Logging library loaded already, which the
// plug-in would take whatever the search.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <stdexcept>
#include <string>

#include "host_library.h"
#include "test_files.h"
#include "test_text.h"

namespace voldex_test {
namespace {

std::string FolderOf(HMODULE module) {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(module, path.data(), 32768));
    return Utf8(path.substr(0, path.find_last_of(L'\\')));
}

void Copy(const std::string& from, const std::string& to) {
    if (!::CopyFileW(Utf16(from).c_str(), Utf16(to).c_str(), TRUE)) {
        throw std::runtime_error("copy " + from + ": error " + std::to_string(::GetLastError()));
    }
}

// This process's environment with `folder` first on PATH.
std::wstring EnvironmentWithPath(const std::wstring& folder) {
    std::wstring block;
    wchar_t* strings = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        if (::_wcsnicmp(entry, L"PATH=", 5) == 0) {
            block.append(L"PATH=").append(folder).append(L";").append(entry + 5);
        } else {
            block.append(entry);
        }
        block.push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(strings);
    block.push_back(L'\0');
    return block;
}

// Runs `program` with one argument in `folder` with `environment`, and
// gives its exit status.
DWORD RunHost(const std::string& program, const std::string& argument, const std::string& folder,
              std::wstring environment) {
    const std::wstring path = Utf16(program);
    std::wstring commandLine = L"\"" + path + L"\" \"" + Utf16(argument) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_UNICODE_ENVIRONMENT, environment.data(), Utf16(folder).c_str(),
                          &startup, &process)) {
        throw std::runtime_error("start " + program + ": error " +
                                 std::to_string(::GetLastError()));
    }
    ::CloseHandle(process.hThread);
    const DWORD waited = ::WaitForSingleObject(process.hProcess, 60000);
    DWORD status = STILL_ACTIVE;
    ::GetExitCodeProcess(process.hProcess, &status);
    if (waited != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 1);
    }
    ::CloseHandle(process.hProcess);
    if (waited != WAIT_OBJECT_0) {
        throw std::runtime_error(program + " did not end");
    }
    return status;
}

TEST(PlugInLoading, ItsLoggingLibraryIsFoundBesideItAndNowhereElse) {
    const HostLibrary built(VOLDEX_LIBRARY);
    const std::string products = FolderOf(::GetModuleHandleW(L"Voldex.dll"));
    const std::string probe = FolderOf(nullptr) + "\\" + VOLDEX_LOAD_PROBE;
    const struct {
        const char* logging;  // the folder that holds the Logging library
        DWORD status;         // of the host: 0 loaded, 1 not loaded
    } cases[] = {
        {"plug-in", 0},
        {"current", 1},
        {"path", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logging);
        TempFolder folder;
        for (const char* name : {"host", "plug-in", "current", "path"}) {
            MakeFolder(folder.Path(name));
        }
        Copy(probe, folder.Path("host/host.exe"));
        Copy(products + "\\Voldex.dll", folder.Path("plug-in/Voldex.dll"));
        Copy(products + "\\Logging.dll", folder.Path(std::string(c.logging) + "/Logging.dll"));
        EXPECT_EQ(RunHost(folder.Path("host/host.exe"), folder.Path("plug-in/Voldex.dll"),
                          folder.Path("current"), EnvironmentWithPath(Utf16(folder.Path("path")))),
                  c.status);
    }
}

}  // namespace
}  // namespace voldex_test
