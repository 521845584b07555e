// The small Windows layers of start-up, time and threads, read back through
// the system's own calls.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/local_time.h"
#include "platform/program_location.h"
#include "platform/thread_name.h"
#include "platform/wide_text_win32.h"

namespace kova {
namespace {

std::wstring module_folder() {
    wchar_t name[MAX_PATH * 4];
    const DWORD size = ::GetModuleFileNameW(nullptr, name, MAX_PATH * 4);
    std::wstring path(name, size);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

TEST(ProgramLocationWindows, ProgramFolderIsTheExecutablesFolderWithABackslash) {
    const std::string folder = platform::program_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_EQ(platform::wide_text(folder), module_folder());
}

TEST(ProgramLocationWindows, LibrariesAreLookedForInTheProgramFolder) {
    platform::keep_library_search_in_program_folder();
    wchar_t folder[MAX_PATH * 4] = {};
    const DWORD size = ::GetDllDirectoryW(MAX_PATH * 4, folder);
    EXPECT_EQ(std::wstring(folder, size), module_folder());
}

TEST(LocalTimeWindows, IsTheSystemsLocalTime) {
    SYSTEMTIME before{};
    ::GetLocalTime(&before);
    const auto now = platform::local_now();
    SYSTEMTIME after{};
    ::GetLocalTime(&after);

    using namespace std::chrono;
    auto as_local = [](const SYSTEMTIME& t) {
        return local_days{year{t.wYear} / month{t.wMonth} / day{t.wDay}} + hours{t.wHour} + minutes{t.wMinute} +
               seconds{t.wSecond} + milliseconds{t.wMilliseconds};
    };
    EXPECT_LE(as_local(before), now);
    EXPECT_LE(now, as_local(after));
}

// Wine reads a description back when it keeps one; older systems have none.
TEST(ThreadNameWindows, TheThreadCarriesItsNameCutToTheLimit) {
    using GetThreadDescriptionCall = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get_description = reinterpret_cast<GetThreadDescriptionCall>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get_description == nullptr) GTEST_SKIP() << "the system keeps no thread descriptions";

    std::wstring name;
    std::thread named([&] {
        set_current_thread_name("Kova receiver thread with a long name");
        PWSTR text = nullptr;
        if (SUCCEEDED(get_description(::GetCurrentThread(), &text)) && text != nullptr) {
            name = text;
            ::LocalFree(text);
        }
    });
    named.join();
    EXPECT_EQ(name, L"Kova receiver t");
    EXPECT_EQ(name.size(), OS_THREAD_NAME_MAX);
}

}  // namespace
}  // namespace kova
