// The small Windows layers of start-up, time and threads, read back through
// the system's own calls.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "control_test_support.h"
#include "platform/exclusive_file.h"
#include "platform/file_stamp.h"
#include "platform/local_time.h"
#include "platform/program_location.h"
#include "platform/thread_name.h"
#include "platform/wide_text_win32.h"
#include "temp_folder.h"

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

// The console's output code page serves both standard streams; ours shows
// Kova's UTF-8 text only in UTF-8. A console that shows neither stream is
// left as it is.
TEST(ProgramLocationWindows, AConsoleOnStandardOutputOrErrorIsSetToUtf8) {
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE null_device = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    ASSERT_NE(null_device, INVALID_HANDLE_VALUE);
    const HANDLE saved_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE saved_error = ::GetStdHandle(STD_ERROR_HANDLE);

    struct Case {
        HANDLE output;
        HANDLE error;
        UINT code_page;
    };
    const Case cases[] = {{console, null_device, CP_UTF8}, {null_device, console, CP_UTF8}, {null_device, null_device, 437}};
    for (const Case& c : cases) {
        ASSERT_TRUE(::SetConsoleOutputCP(437));
        ::SetStdHandle(STD_OUTPUT_HANDLE, c.output);
        ::SetStdHandle(STD_ERROR_HANDLE, c.error);
        platform::prepare_standard_streams();
        EXPECT_EQ(::GetConsoleOutputCP(), c.code_page) << (c.output == console) << (c.error == console);
    }
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved_output);
    ::SetStdHandle(STD_ERROR_HANDLE, saved_error);
    ::CloseHandle(null_device);
    ::CloseHandle(console);
    ::FreeConsole();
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

// SetThreadDescription keeps long names whole; older systems have none.
TEST(ThreadNameWindows, TheThreadCarriesItsWholeName) {
    using GetThreadDescriptionCall = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get_description = reinterpret_cast<GetThreadDescriptionCall>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get_description == nullptr) GTEST_SKIP() << "the system keeps no thread descriptions";

    std::wstring name;
    std::thread named([&] {
        set_current_thread_name("Kova receiver thread with a long name \xce\xa9");
        PWSTR text = nullptr;
        if (SUCCEEDED(get_description(::GetCurrentThread(), &text)) && text != nullptr) {
            name = text;
            ::LocalFree(text);
        }
    });
    named.join();
    EXPECT_EQ(name, L"Kova receiver thread with a long name \x03a9");
}

// A file that another program holds open (without letting it be deleted)
// cannot be replaced on Windows: the move fails, and the old file stays with
// nothing left beside it. (Wine, unlike Windows, replaces a read-only file.)
TEST(ExclusiveFileWindows, AFileHeldOpenStaysAsItWasWhenItCannotBeReplaced) {
    test::TempFolder folder;
    const std::filesystem::path path = folder.path() / "record.txt";
    test::write_file(path, "old");
    const HANDLE reader =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_THROW(platform::replace_file(path.string(), {1, 2, 3}), std::system_error);
    ::CloseHandle(reader);
    EXPECT_EQ(test::read_file(path), "old");
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) entries += entry.exists() ? 1 : 0;
    EXPECT_EQ(entries, 1u);
}

// Rewriting a file moves its change time even when its write time and size
// are put back, as a copying program that keeps time stamps does.
TEST(FileStampWindows, ARewriteWithTheOldWriteTimeStillChangesTheStamp) {
    test::TempFolder folder;
    const std::filesystem::path path = folder.path() / "report.xml";
    test::write_file(path, "first");
    const auto before = platform::stamp_of_file(path.string());
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->size, 5u);
    EXPECT_EQ(platform::stamp_of_file(path.string()), before);

    // Files take their times from a coarse clock: wait, bounded, until a
    // file written now gets a later change time.
    const std::filesystem::path probe = folder.path() / "probe";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        test::write_file(probe, "tick");
        const auto ticked = platform::stamp_of_file(probe.string());
        ASSERT_TRUE(ticked.has_value());
        if (ticked->changed > before->changed) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the file clock does not move";
    }

    FILETIME written{};
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::GetFileTime(file, nullptr, nullptr, &written);
    DWORD count = 0;
    ::WriteFile(file, "other", 5, &count, nullptr);
    ::SetFileTime(file, nullptr, nullptr, &written);
    ::CloseHandle(file);

    const auto after = platform::stamp_of_file(path.string());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->modified, before->modified);
    EXPECT_NE(after, before);
    EXPECT_FALSE(platform::stamp_of_file((folder.path() / "missing").string()).has_value());
}

}  // namespace
}  // namespace kova
