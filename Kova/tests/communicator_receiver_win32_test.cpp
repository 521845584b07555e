// The channel's receiver thread on Windows, read back through the system.

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "communicator/communicator.h"
#include "logger/program_logger.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

namespace kova {
namespace {

// The descriptions of this process's threads.
std::vector<std::wstring> thread_descriptions() {
    using GetThreadDescriptionCall = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get_description = reinterpret_cast<GetThreadDescriptionCall>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    std::vector<std::wstring> names;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (get_description == nullptr || snapshot == INVALID_HANDLE_VALUE) return names;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != ::GetCurrentProcessId()) continue;
        const HANDLE thread = ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (thread == nullptr) continue;
        PWSTR text = nullptr;
        if (SUCCEEDED(get_description(thread, &text)) && text != nullptr) {
            names.emplace_back(text);
            ::LocalFree(text);
        }
        ::CloseHandle(thread);
    }
    ::CloseHandle(snapshot);
    return names;
}

TEST(ReceiverWindows, ReceiverThreadCarriesItsWholeName) {
    if (::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription") == nullptr) {
        GTEST_SKIP() << "the system keeps no thread descriptions";
    }
    test::TempFolder logs;
    test::LogCapture log;
    Kova_Logger logger((logs.path() / "Kova.log").string(), log.stream());
    CommunicatorSettings settings;
    // Pipe names are global to the machine, and the tests run side by side.
    settings.pipe_name = "Kova_Test_" + std::to_string(::GetCurrentProcessId());
    auto com = std::make_unique<Communicator>(logger, settings);
    com->create_pipe();
    com->run("receiver");
    ASSERT_TRUE(log.wait_for("waiting for Pemrow sender"));

    const std::vector<std::wstring> names = thread_descriptions();
    EXPECT_EQ(std::count(names.begin(), names.end(), L"Kova_Pemrow_Receiver"), 1) << names.size();
    com.reset();
}

}  // namespace
}  // namespace kova
