// Test files through the Windows calls, with "\\?\" paths so that trees may
// be deeper than MAX_PATH. A temporary folder goes with "rm -rf" of its Unix
// path under Wine, whose own recursive removals would follow Unix links to
// folders out of it; elsewhere with "rd /s /q", which does not follow
// junctions.
#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "test_files.h"
#include "test_text.h"
#include "wine_support.h"

namespace voldex_test {

namespace {

void Check(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what + ": error " + std::to_string(::GetLastError()));
    }
}

// The form of an absolute path that takes any length.
std::wstring LongPath(const std::string& path) {
    const std::wstring wide = Utf16(path);
    return wide.rfind(L"\\\\", 0) == 0 ? wide : L"\\\\?\\" + wide;
}

void RemoveTree(const std::string& path) {
    if (UnderWine()) {
        RunUnixScript("rm -rf \"$1\"\n", {UnixPath(path)});
        return;
    }
    std::wstring commandLine = L"cmd.exe /c rd /s /q \"" + LongPath(path) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                         nullptr, nullptr, &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, 60000);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    }
}

}  // namespace

char Separator() {
    return '\\';
}

TempFolder::TempFolder() {
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH + 1];
    Check(::GetTempPathW(MAX_PATH + 1, temp) != 0, "GetTempPathW");
    root_ = Utf8(temp) + "voldex-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(counter++);
    Check(::CreateDirectoryW(LongPath(root_).c_str(), nullptr), "create " + root_);
}

TempFolder::~TempFolder() {
    try {
        RemoveTree(root_);
    } catch (...) {
        // Left behind in the temporary folder.
    }
}

std::string TempFolder::Path(const std::string& relative) const {
    std::string path = root_ + "\\" + relative;
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

void MakeFolder(const std::string& path) {
    Check(::CreateDirectoryW(LongPath(path).c_str(), nullptr) ||
              ::GetLastError() == ERROR_ALREADY_EXISTS,
          "create " + path);
}

void WriteFile(const std::string& path, std::size_t size) {
    const HANDLE file = ::CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    Check(file != INVALID_HANDLE_VALUE, "create " + path);
    const std::string data(size, 'x');
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, data.data(), static_cast<DWORD>(size), &written, nullptr);
    ::CloseHandle(file);
    Check(ok && written == size, "write " + path);
}

bool Exists(const std::string& path) {
    return ::GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string CurrentFolder() {
    wchar_t folder[32768];
    const DWORD length = ::GetCurrentDirectoryW(32768, folder);
    Check(length != 0 && length < 32768, "GetCurrentDirectoryW");
    return Utf8(WStringView(folder, length));
}

void SetCurrentFolder(const std::string& path) {
    Check(::SetCurrentDirectoryW(Utf16(path).c_str()), "set current folder " + path);
}

void MakeDeepChain(const std::string& folder, int depth, std::size_t fileSize, int siblings) {
    std::string path = folder;
    for (int i = 0; i < depth; ++i) {
        for (int k = 0; k < siblings; ++k) {
            WriteFile(path + "\\f" + std::to_string(k), 2);
        }
        path += "\\d";
        MakeFolder(path);
    }
    WriteFile(path + "\\bottom", fileSize);
}

}  // namespace voldex_test
