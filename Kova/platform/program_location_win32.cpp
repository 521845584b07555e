// The program folder from GetModuleFileNameW. The words come from the wide
// command line (GetCommandLineW, CommandLineToArgvW): main's argv holds them
// in the ANSI code page, which loses every character outside it.
// SetDllDirectoryW names the program folder, which also takes the current
// folder out of the search order of LoadLibrary. A standard handle that the
// process was started without is opened on "NUL:"; standard output and
// error stay in text mode, so "\n" goes out as CR LF like any console
// program's. A console shows bytes in its output code page, which is set to
// UTF-8 (SetConsoleOutputCP) when standard output or error is one.

#include "platform/program_location.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <system_error>

#include "platform/wide_text_win32.h"

namespace kova::platform {
namespace {

std::wstring module_file_name() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(name.size());
        const DWORD got = ::GetModuleFileNameW(nullptr, name.data(), size);
        if (got == 0) {
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                    "GetModuleFileNameW failed");
        }
        if (got < size) {
            name.resize(got);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

std::wstring wide_program_folder() {
    const std::wstring file = module_file_name();
    const auto separator = file.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "the program's file name has no folder");
    }
    return file.substr(0, separator + 1);
}

}  // namespace

const char FOLDER_SEPARATOR = '\\';

std::string program_folder() {
    std::string folder = utf8_text(wide_program_folder());
    folder.back() = FOLDER_SEPARATOR;
    return folder;
}

std::vector<std::string> command_line_words(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> words;
    words.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) words.push_back(utf8_text(wide[i]));
    ::LocalFree(wide);
    return words;
}

void keep_library_search_in_program_folder() noexcept {
    try {
        (void)::SetDllDirectoryW(wide_program_folder().c_str());
    } catch (...) {
        // Without the folder, at least keep the current folder out.
        (void)::SetDllDirectoryW(L"");
    }
}

void prepare_standard_streams() noexcept {
    static const DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int fd = 0; fd <= 2; ++fd) {
        const intptr_t handle = ::_get_osfhandle(fd);
        const bool missing = handle == -1 || handle == -2 || handle == 0;
        if (missing) {
            const int opened = ::_wopen(L"NUL:", fd == 0 ? _O_RDONLY : _O_WRONLY);
            if (opened < 0) continue;
            if (opened != fd) {
                ::_dup2(opened, fd);
                ::_close(opened);
            }
            ::SetStdHandle(kStandard[fd], reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
        }
        if (fd > 0) ::_setmode(fd, _O_TEXT);
    }
    // One code page serves both streams of a console; the log's copy goes
    // to standard error, which may be the console while output is a file.
    DWORD mode = 0;
    if (::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
        ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode)) {
        (void)::SetConsoleOutputCP(CP_UTF8);
    }
}

}  // namespace kova::platform
