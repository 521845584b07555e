// End to end on Windows, online: Kova.exe in a folder with a blank in its
// name, the stand-in powercfg.exe first on PATH, and a client that talks to
// \\.\pipe\Kova_Communicator like the power manager. The pipe's name is
// the machine's, so this is the only test that starts an online Kova.exe.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/pipe.h"
#include "platform/wide_text_win32.h"
#include "tests/pipe_test_client_win32.h"
#include "tests/program_process.h"

#ifndef KOVA_PROGRAM_PATH
#error "the tests need the path of the Kova program"
#endif
#ifndef KOVA_FAKE_POWERCFG_PATH
#error "the tests need the path of the stand-in powercfg.exe"
#endif

namespace kova {
namespace {

namespace fs = std::filesystem;

const fs::path kDataFolder = fs::path(KOVA_TEST_DATA_DIR).make_preferred();
const fs::path kSampleReport = kDataFolder / ".." / ".." / "examples" / "sleepstudy_28.xml";
// The Linux program's reply for the sample report, checked there too.
const fs::path kSampleReply = kDataFolder / "sleepstudy_28_reply.json";
const fs::path kFakePowercfg = fs::path(KOVA_FAKE_POWERCFG_PATH).make_preferred();

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text_of(const fs::path& path) { return platform::utf8_text(path.wstring()); }

std::string environment_variable(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(::GetEnvironmentVariableW(name, value.data(), size));
    return platform::utf8_text(value);
}

// Raises Ctrl+C on the console of the process `id`, as a user at that
// console would. This process joins that console for the moment and
// ignores the event itself.
bool interrupt_console_of(DWORD id) {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    ::FreeConsole();
    bool sent = false;
    if (::AttachConsole(id)) {
        ::SetConsoleCtrlHandler(nullptr, TRUE);
        sent = ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
        ::FreeConsole();
        ::SetConsoleCtrlHandler(nullptr, FALSE);
    }
    ::SetStdHandle(STD_INPUT_HANDLE, in);
    ::SetStdHandle(STD_OUTPUT_HANDLE, out);
    ::SetStdHandle(STD_ERROR_HANDLE, err);
    return sent;
}

class Installation {
public:
    Installation() {
        root_ = fs::temp_directory_path() / ("kova-online-" + std::to_string(::GetCurrentProcessId()));
        fs::remove_all(root_);
        fs::create_directories(program_folder());
        fs::create_directories(working_folder());
        fs::copy_file(fs::path(KOVA_PROGRAM_PATH).make_preferred(), program_folder() / "Kova.exe");
    }
    ~Installation() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    fs::path program_folder() const { return root_ / "Kova program"; }
    fs::path log_folder() const { return program_folder() / "log"; }
    fs::path working_folder() const { return root_ / "work"; }
    fs::path output_path() const { return root_ / "stdout.txt"; }
    fs::path powercfg_log() const { return root_ / "powercfg.log"; }
    std::string main_log() const { return read_file(log_folder() / "Kova.log"); }

    test::ProgramOptions options(const std::vector<std::string>& words) const {
        test::ProgramOptions options;
        options.argv = {text_of(program_folder() / "Kova.exe")};
        options.argv.insert(options.argv.end(), words.begin(), words.end());
        options.working_folder = text_of(working_folder());
        options.output_path = text_of(output_path());
        options.environment = {
            {"PATH", text_of(kFakePowercfg.parent_path()) + ";" + environment_variable(L"PATH")},
            {"FAKE_POWERCFG_LOG", text_of(powercfg_log())},
            {"FAKE_POWERCFG_XML_SOURCE", text_of(fs::canonical(kSampleReport))},
        };
        // A console of its own, which the test can interrupt.
        options.new_console = true;
        return options;
    }

private:
    fs::path root_;
};

TEST(KovaProgramOnlineWindows, AnswersThePowerManagerAndEndsOnAnInterruptWithStatusOne) {
    Installation kova;
    test::ProgramProcess process(kova.options({"-Pemrow", "trigger-0"}));
    const std::string pipe = pipe_path("Kova_Communicator");
    ASSERT_TRUE(process.wait_for_error_text(" run receiver", 1)) << process.error_text();

    // "-enable": an analysis of a fresh report, the same reply as on Linux.
    std::optional<std::string> reply;
    {
        test::PipeTestClient client(pipe);
        client.send("-enable");
        reply = client.receive(std::chrono::seconds(60));
    }
    EXPECT_EQ(reply, read_file(kSampleReply));
    const std::string log_folder = text_of(kova.log_folder()) + "\\";
    EXPECT_EQ(read_file(kova.powercfg_log()),
              "powercfg /sleepstudy /duration 14 /output \"" + log_folder + "sleepstudy_14.html\"\n"
              "powercfg /sleepstudy /xml /duration 14 /output \"" + log_folder + "sleepstudy_14.xml\"\n");
    ASSERT_TRUE(process.wait_for_error_text(" run receiver", 2)) << process.error_text();

    // "-sanity": no reply, the connection is closed and the channel re-armed.
    {
        test::PipeTestClient client(pipe);
        client.send("-sanity");
        EXPECT_EQ(client.receive(), std::nullopt);
    }
    ASSERT_TRUE(process.wait_for_error_text(" run receiver", 3)) << process.error_text();

    // A client that leaves without a request costs one retry.
    test::PipeTestClient(pipe).close();
    ASSERT_TRUE(process.wait_for_error_text("trying to re-create reciver #1")) << process.error_text();
    ASSERT_TRUE(process.wait_for_error_text("create pipe successfully", 4)) << process.error_text();

    // Ctrl+C on its console: the handler logs "on_exit" and ends only this
    // process, with status 1.
    ASSERT_TRUE(interrupt_console_of(process.id())) << ::GetLastError();
    EXPECT_EQ(process.wait_for_exit(), 1);
    EXPECT_NE(kova.main_log().find(" [Kova] INFO  on_exit\r\n"), std::string::npos) << kova.main_log();
}

}  // namespace
}  // namespace kova
