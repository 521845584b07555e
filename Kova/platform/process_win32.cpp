// Starting a program on Windows: CreateProcessW with one command line and no
// command interpreter, waited for with WaitForSingleObject.
//
// A bare program name is looked up with SearchPathW in the folders of PATH
// only (".exe" added when the name has no extension). Neither the current
// folder nor the program's own folder is searched, and PATH entries that
// are not full paths are skipped, since they would be read relative to the
// current folder: a file planted there is never run.
//
// The child inherits the three standard handles and nothing else: inheritable
// copies of them are the whole PROC_THREAD_ATTRIBUTE_HANDLE_LIST.

#include "platform/process.h"

#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/handle_win32.h"
#include "platform/wide_text_win32.h"

namespace kova {

namespace {

[[noreturn]] void throw_last_error(const std::string& what, DWORD error = ::GetLastError()) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

using platform::Handle;

// Words made only of these characters mean the same to every Windows
// argument parser, so they go bare; everything else (blanks, quotes,
// backslashes, drive colons, letters beyond ASCII) goes in double quotes.
bool is_plain_word(std::wstring_view word) {
    if (word.empty()) return false;
    for (wchar_t ch : word) {
        const bool plain = (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z') || (ch >= L'0' && ch <= L'9') ||
                           ch == L'-' || ch == L'/' || ch == L'.' || ch == L'_';
        if (!plain) return false;
    }
    return true;
}

// Quotes one argument for the CommandLineToArgvW rules: backslashes are
// literal unless they come before a double quote, where they are doubled
// and the quote escaped; trailing backslashes are doubled before the
// closing quote.
void append_argument(std::wstring& line, std::wstring_view word) {
    if (is_plain_word(word)) {
        line += word;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t ch : word) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        if (ch == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += ch;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The program name follows simpler rules: everything up to the next quote
// when it starts with one, else up to the first blank. So it cannot hold a
// double quote.
void append_program(std::wstring& line, std::wstring_view program) {
    if (program.find(L'"') != std::wstring_view::npos) {
        throw std::invalid_argument("run_process_and_wait: a program name cannot hold a double quote");
    }
    if (is_plain_word(program)) {
        line += program;
    } else {
        line += L'"';
        line += program;
        line += L'"';
    }
}

std::wstring command_line(const std::vector<std::wstring>& words) {
    std::wstring line;
    append_program(line, words.front());
    for (std::size_t i = 1; i < words.size(); ++i) {
        line += L' ';
        append_argument(line, words[i]);
    }
    return line;
}

bool is_full_path(std::wstring_view folder) {
    const bool drive = folder.size() >= 3 && ((folder[0] >= L'A' && folder[0] <= L'Z') ||
                                              (folder[0] >= L'a' && folder[0] <= L'z')) &&
                       folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
    const bool share = folder.size() >= 2 && folder[0] == L'\\' && folder[1] == L'\\';
    return drive || share;
}

// The full-path folders of PATH, joined for SearchPathW.
std::wstring search_folders() {
    std::wstring path;
    const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size > 0) {
        path.resize(size);
        const DWORD length = ::GetEnvironmentVariableW(L"PATH", path.data(), size);
        path.resize(length < size ? length : 0);
    }
    std::wstring folders;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring_view folder(path.data() + start, end - start);
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
            folder = folder.substr(1, folder.size() - 2);
        }
        if (is_full_path(folder)) {
            if (!folders.empty()) folders += L';';
            folders += folder;
        }
        start = end + 1;
    }
    return folders;
}

std::wstring find_program(const std::wstring& name, const std::string& shown) {
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;  // a path: not searched
    const std::wstring folders = search_folders();
    if (!folders.empty()) {
        std::wstring found(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = ::SearchPathW(folders.c_str(), name.c_str(), L".exe",
                                               static_cast<DWORD>(found.size()), found.data(), nullptr);
            if (length == 0) break;
            if (length < found.size()) {
                found.resize(length);
                return found;
            }
            found.resize(length);
        }
    }
    throw_last_error("cannot start " + shown + ": not found on PATH", ERROR_FILE_NOT_FOUND);
}

// Inheritable copies of this process's standard handles; a missing one
// stays missing.
struct StandardHandles {
    HANDLE in = nullptr;
    HANDLE out = nullptr;
    HANDLE err = nullptr;
    std::vector<Handle> copies;
    std::vector<HANDLE> inherited;

    StandardHandles() {
        in = copy(STD_INPUT_HANDLE);
        out = copy(STD_OUTPUT_HANDLE);
        err = copy(STD_ERROR_HANDLE);
    }

    HANDLE copy(DWORD which) {
        const HANDLE original = ::GetStdHandle(which);
        if (original == nullptr || original == INVALID_HANDLE_VALUE) return original;
        HANDLE duplicate = nullptr;
        if (!::DuplicateHandle(::GetCurrentProcess(), original, ::GetCurrentProcess(), &duplicate, 0, TRUE,
                               DUPLICATE_SAME_ACCESS)) {
            // A handle that cannot be copied cannot be passed on: the child
            // goes without that stream, as without a missing one.
            return nullptr;
        }
        copies.emplace_back(duplicate);
        inherited.push_back(duplicate);
        return duplicate;
    }
};

// The attribute list that limits inheritance to `handles`.
class InheritOnly {
public:
    explicit InheritOnly(std::vector<HANDLE>& handles) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            throw_last_error("cannot prepare the child's handles");
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                         handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
            throw_last_error("cannot prepare the child's handles");
        }
    }
    ~InheritOnly() {
        if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
    }
    InheritOnly(const InheritOnly&) = delete;
    InheritOnly& operator=(const InheritOnly&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<unsigned char> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

int run_process_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty()) throw std::invalid_argument("run_process_and_wait: empty argument vector");

    std::vector<std::wstring> words;
    words.reserve(argv.size());
    for (const std::string& arg : argv) {
        if (arg.find('\0') != std::string::npos) {
            throw std::invalid_argument("run_process_and_wait: an argument holds a zero character");
        }
        words.push_back(platform::wide_text(arg));
    }
    std::wstring line = command_line(words);
    const std::wstring program = find_program(words.front(), argv.front());

    StandardHandles standard;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = standard.in;
    startup.StartupInfo.hStdOutput = standard.out;
    startup.StartupInfo.hStdError = standard.err;
    DWORD flags = 0;
    std::unique_ptr<InheritOnly> only;
    if (!standard.inherited.empty()) {
        only = std::make_unique<InheritOnly>(standard.inherited);
        startup.lpAttributeList = only->get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, only ? TRUE : FALSE, flags, nullptr,
                          nullptr, &startup.StartupInfo, &started)) {
        throw_last_error("cannot start " + argv.front());
    }
    Handle process(started.hProcess);
    Handle thread(started.hThread);

    if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
        throw_last_error("cannot wait for " + argv.front());
    }
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code)) throw_last_error("cannot read the exit code of " + argv.front());
    return static_cast<int>(code);
}

}  // namespace kova
