// CreateProcessW with a command line quoted the way the C runtime and
// CommandLineToArgvW split it, an environment block of our own, and the
// standard handles given explicitly: NUL, the output file and the write end
// of a pipe whose read end a thread drains until the program has ended; a
// stream to start without gets no handle at all. A second thread waits for
// the child.

#include "program_process.h"

#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kova::test {
namespace {

std::wstring wide(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).native();
}

[[noreturn]] void fail(const char* what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// One argument as the C runtime reads it back: quoted when it holds a blank
// or a quote or is empty; backslashes doubled only before a quote.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') text.append(backslashes * 2 + 1, L'\\');
        else text.append(backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    text += L'"';
    return text;
}

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// Our environment with the test's variables on top; names compare without
// case, as Windows compares them.
std::wstring environment_block(const std::map<std::string, std::string>& extra) {
    std::map<std::wstring, std::wstring> variables;  // upper-case name -> "Name=value"
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
            const std::wstring text = entry;
            const auto equals = text.find(L'=', 1);  // "=C:" entries start with '='
            if (equals == std::wstring::npos) continue;
            variables[upper(text.substr(0, equals))] = text;
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : extra) variables[upper(wide(name))] = wide(name) + L"=" + wide(value);
    std::wstring result;
    for (const auto& [key, text] : variables) {
        result += text;
        result += L'\0';
    }
    result += L'\0';
    return result;
}

struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() {
        if (value) ::CloseHandle(value);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

}  // namespace

const char* const TEXT_LINE_END = "\r\n";

struct ProgramProcess::Child {
    PROCESS_INFORMATION info{};
    ~Child() {
        if (info.hThread) ::CloseHandle(info.hThread);
        if (info.hProcess) ::CloseHandle(info.hProcess);
    }
};

ProgramProcess::ProgramProcess(const ProgramOptions& options) : child_(std::make_unique<Child>()) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    // A pipe's name opens the client end of a pipe that the test made.
    const bool to_pipe = options.output_path.rfind("\\\\.\\pipe\\", 0) == 0;
    Handle output(::CreateFileW(wide(options.output_path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                                to_pipe ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!input.value || !output.value) fail("cannot open the child's standard streams");
    if (options.nonblocking_output) {
        DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        if (!::SetNamedPipeHandleState(output.value, &mode, nullptr, nullptr)) fail("cannot set no-wait mode");
    }
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inherited, 0)) fail("CreatePipe failed");
    Handle error_read(read_end);
    Handle error_write(write_end);
    ::SetHandleInformation(error_read.value, HANDLE_FLAG_INHERIT, 0);

    HANDLE standard[3] = {input.value, output.value, error_write.value};
    for (int fd : options.closed_streams) {
        if (fd >= 0 && fd <= 2) standard[fd] = nullptr;
    }
    // Only these handles reach the child, whatever else the test holds.
    std::vector<HANDLE> handed;
    for (HANDLE h : standard) {
        if (h) handed.push_back(h);
    }
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attribute_memory(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_memory.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) fail("cannot prepare the child's handles");
    if (!handed.empty() &&
        !::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed.data(),
                                     handed.size() * sizeof(HANDLE), nullptr, nullptr)) {
        ::DeleteProcThreadAttributeList(attributes);
        fail("cannot prepare the child's handles");
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = standard[0];
    startup.StartupInfo.hStdOutput = standard[1];
    startup.StartupInfo.hStdError = standard[2];
    startup.lpAttributeList = attributes;

    std::wstring command_line;
    for (const std::string& argument : options.argv) {
        if (!command_line.empty()) command_line += L' ';
        command_line += quoted(wide(argument));
    }
    std::wstring environment = environment_block(options.environment);
    const std::wstring application = wide(options.argv.at(0));
    const std::wstring folder = wide(options.working_folder);
    // A child in a console of its own is alone there; otherwise it gets a
    // process group of its own, so that a console event can reach it alone.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT |
                        (options.new_console ? CREATE_NEW_CONSOLE : CREATE_NEW_PROCESS_GROUP);
    // Under Wine a new process now and then vanishes during its start,
    // before a line of its own has run, and Wine reports ERROR_INTERNAL_ERROR.
    // Such a start is made once more; any other failure stands.
    BOOL started = FALSE;
    DWORD start_error = ERROR_SUCCESS;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        started = ::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                                   environment.data(), folder.c_str(), &startup.StartupInfo, &child_->info);
        start_error = ::GetLastError();
        if (started || start_error != ERROR_INTERNAL_ERROR || attempt == 2) break;
        std::fprintf(stderr, "Wine could not start %s (internal error); starting it once more\n",
                     options.argv.at(0).c_str());
    }
    ::DeleteProcThreadAttributeList(attributes);
    if (!started) {
        ::SetLastError(start_error);
        fail("cannot start the program");
    }

    // The child holds its own copies; the read end sees the end of the
    // stream once every writer has gone.
    HANDLE pipe = error_read.value;
    error_read.value = nullptr;
    ::CloseHandle(error_write.value);
    error_write.value = nullptr;
    // The stream ends when every writer has gone, or once the program has
    // ended and all it wrote is read: under Wine a process that Wine starts
    // for the program (the desktop's explorer.exe, a console's conhost.exe)
    // gets copies of its standard handles and may hold them for as long as
    // the test runs. Bytes that the program wrote are in the pipe by the
    // time it has ended, so only waiting for those helpers is left out.
    reader_ = std::thread([this, pipe, process = child_->info.hProcess] {
        char buffer[4096];
        for (bool ended = false;;) {
            DWORD available = 0;
            if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) break;  // no writer left
            if (available == 0) {
                if (ended) break;
                ended = ::WaitForSingleObject(process, 20) == WAIT_OBJECT_0;
                continue;
            }
            DWORD got = 0;
            if (!::ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) break;
            add_error_text(buffer, got);
        }
        ::CloseHandle(pipe);
        end_error_text();
    });
    waiter_ = std::thread([this, process = child_->info.hProcess] {
        ::WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process, &code);
        set_exit_status(static_cast<int>(code));
    });
}

ProgramProcess::~ProgramProcess() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!exit_status_) ::TerminateProcess(child_->info.hProcess, 137);
    }
    waiter_.join();
    reader_.join();
}

unsigned long ProgramProcess::id() const { return child_->info.dwProcessId; }

void ProgramProcess::send_signal(int sig) {
    if (sig == SIGINT || sig == SIGBREAK) {
        ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child_->info.dwProcessId);
    } else {
        ::TerminateProcess(child_->info.hProcess, static_cast<UINT>(128 + sig));
    }
}

}  // namespace kova::test
