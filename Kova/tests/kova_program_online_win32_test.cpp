// End to end on Windows, online: Kova.exe in a folder with a blank in its
// name, the stand-in powercfg.exe first on PATH, and a client that talks to
// \\.\pipe\Kova_Communicator like the power manager. The pipe's name is
// the machine's, so this is the only test that starts an online Kova.exe.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "kova_installation.h"
#include "pipe_test_client_win32.h"
#include "platform/pipe.h"

namespace kova {
namespace {

using test::Installation;
using test::read_file;

// The Linux program's reply for the sample report, checked there too.
const std::filesystem::path kSampleReply = std::filesystem::path(KOVA_TEST_DATA_DIR) / "sleepstudy_28_reply.json";

// Raises Ctrl+C on the console of the process `id`, as a user at that
// console would. This process joins that console for the moment and
// ignores the event itself; its standard handles come back afterwards.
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

TEST(KovaProgramOnlineWindows, AnswersThePowerManagerAndEndsOnAnInterruptWithStatusOne) {
    Installation kova;
    test::ProgramOptions options = kova.options({"-Pemrow", "trigger-0"});
    // A console of its own, which the test can interrupt: Wine delivers no
    // Ctrl+Break to a process group of a process started without a console
    // (GenerateConsoleCtrlEvent fails with error 12).
    options.new_console = true;
    test::ProgramProcess process(options);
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
    const std::string log_folder = kova.log_folder_text();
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
