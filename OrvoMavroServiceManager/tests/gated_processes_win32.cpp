// The gate is one anonymous pipe: every program inherits its read end as
// standard input, the write end is not inheritable and stays with this
// program, and closing it ends the input of all. The arguments reach the
// programs' narrow command line in the ANSI code page.
#include "gated_processes.h"

#include <windows.h>

namespace orvo_test {

struct GatedProcesses::State {
    HANDLE gateRead = nullptr;
    HANDLE gateWrite = nullptr;
    std::vector<HANDLE> processes;
};

namespace {

void CloseOnce(HANDLE& handle)
{
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

std::wstring Wide(const std::string& text)
{
    std::wstring wide(text.size(), L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                           wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(length > 0 ? length : 0));
    return wide;
}

}  // namespace

GatedProcesses::GatedProcesses() : state_(std::make_unique<State>())
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    if (CreatePipe(&state_->gateRead, &state_->gateWrite, &inheritable, 0)) {
        SetHandleInformation(state_->gateWrite, HANDLE_FLAG_INHERIT, 0);
    } else {
        state_->gateRead = nullptr;
        state_->gateWrite = nullptr;
    }
}

GatedProcesses::~GatedProcesses()
{
    for (HANDLE& process : state_->processes) {
        if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 60000);
        }
        CloseOnce(process);
    }
    CloseOnce(state_->gateRead);
    CloseOnce(state_->gateWrite);
}

bool GatedProcesses::Start(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    if (state_->gateRead == nullptr) {
        return false;
    }
    // The tests' arguments hold no quotes and end in no backslash.
    std::wstring command = L"\"" + program.wstring() + L"\"";
    for (const std::string& argument : arguments) {
        command += L" \"" + Wide(argument) + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = state_->gateRead;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    state_->processes.push_back(process.hProcess);
    return true;
}

void GatedProcesses::Open()
{
    // The programs' input ends with the last write end.
    CloseOnce(state_->gateWrite);
}

size_t GatedProcesses::Started() const
{
    return state_->processes.size();
}

std::optional<int> GatedProcesses::WaitFor(size_t index, std::chrono::milliseconds limit)
{
    const HANDLE process = state_->processes[index];
    if (WaitForSingleObject(process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

}  // namespace orvo_test
