// End to end on Windows, online: Kova.exe in a folder with a blank in its
// name, the stand-in powercfg.exe first on PATH, and a client that talks to
// \\.\pipe\Kova_Communicator like the power manager. The pipe's name is
// the machine's: the tests here take turns through a named mutex.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "kova_installation.h"
#include "output_pipe.h"
#include "pipe_test_client_win32.h"
#include "platform/pipe.h"
#include "platform/wide_text_win32.h"

namespace kova {
namespace {

using test::Installation;
using test::read_file;

// The Linux program's reply for the sample report, checked there too.
const std::filesystem::path kSampleReply = std::filesystem::path(KOVA_TEST_DATA_DIR) / "sleepstudy_28_reply.json";

// Holds the machine's pipe name for one test, where the tests of this file
// run side by side in processes of their own (ctest runs them one at a time).
class MachinePipeTurn {
public:
    MachinePipeTurn() : mutex_(::CreateMutexW(nullptr, FALSE, L"Local\\Kova_Communicator_tests")) {
        const DWORD waited = mutex_ ? ::WaitForSingleObject(mutex_, 100000) : WAIT_FAILED;
        held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    ~MachinePipeTurn() {
        if (held_) ::ReleaseMutex(mutex_);
        if (mutex_) ::CloseHandle(mutex_);
    }
    MachinePipeTurn(const MachinePipeTurn&) = delete;
    MachinePipeTurn& operator=(const MachinePipeTurn&) = delete;
    bool held() const { return held_; }

private:
    HANDLE mutex_;
    bool held_ = false;
};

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
    MachinePipeTurn turn;
    ASSERT_TRUE(turn.held());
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
        auto client = test::PipeTestClient::when_free(pipe, std::chrono::seconds(20));
        client->send("-enable");
        reply = client->receive(std::chrono::seconds(60));
    }
    EXPECT_EQ(reply, read_file(kSampleReply));
    const std::string log_folder = kova.log_folder_text();
    EXPECT_EQ(read_file(kova.powercfg_log()),
              "powercfg /sleepstudy /duration 14 /output \"" + log_folder + "sleepstudy_14.html\"\n"
              "powercfg /sleepstudy /xml /duration 14 /output \"" + log_folder + "sleepstudy_14.xml\"\n");
    ASSERT_TRUE(process.wait_for_error_text(" run receiver", 2)) << process.error_text();

    // "-sanity": no reply, the connection is closed and the channel re-armed.
    // Between two clients the pipe may be busy for a moment: a client waits.
    {
        auto client = test::PipeTestClient::when_free(pipe, std::chrono::seconds(20));
        client->send("-sanity");
        EXPECT_EQ(client->receive(), std::nullopt);
    }
    ASSERT_TRUE(process.wait_for_error_text(" run receiver", 3)) << process.error_text();

    // A client that leaves without a request costs one retry.
    test::PipeTestClient::when_free(pipe, std::chrono::seconds(20))->close();
    ASSERT_TRUE(process.wait_for_error_text("trying to re-create reciver #1")) << process.error_text();
    ASSERT_TRUE(process.wait_for_error_text("create pipe successfully", 4)) << process.error_text();

    // Ctrl+C on its console: the handler logs "on_exit" and ends only this
    // process, with status 1.
    ASSERT_TRUE(interrupt_console_of(process.id())) << ::GetLastError();
    EXPECT_EQ(process.wait_for_exit(), 1);
    EXPECT_NE(kova.main_log().find(" [Kova] INFO  on_exit\r\n"), std::string::npos) << kova.main_log();
}

// Standard output is a pipe whose reader has gone (a terminal that closed,
// a program that ended): every request is answered as usual, Kova serves
// on, and the main log says why, once.
TEST(KovaProgramOnlineWindows, AStandardOutputWhoseReaderLeftCostsNoAnswer) {
    MachinePipeTurn turn;
    ASSERT_TRUE(turn.held());
    Installation kova;
    test::OutputPipe output;
    test::ProgramOptions options = kova.options({"-Pemrow", "trigger-0"});
    options.output_path = output.path();
    test::ProgramProcess process(options);
    const std::string pipe = pipe_path("Kova_Communicator");
    ASSERT_TRUE(process.wait_for_error_text(" run receiver", 1)) << process.error_text();
    output.stop_reading();

    const std::optional<std::string> table = read_file(kSampleReply);
    for (std::size_t request = 1; request <= 2; ++request) {
        SCOPED_TRACE(request);
        std::optional<std::string> reply;
        {
            auto client = test::PipeTestClient::when_free(pipe, std::chrono::seconds(20));
            client->send("-enable");
            reply = client->receive(std::chrono::seconds(60));
        }
        EXPECT_EQ(reply, table) << process.error_text();
        ASSERT_TRUE(process.wait_for_error_text(" run receiver", request + 1)) << process.error_text();
    }
    EXPECT_EQ(process.wait_for_exit(std::chrono::milliseconds(0)), std::nullopt) << process.error_text();

    const std::string log = kova.main_log();
    EXPECT_EQ(test::count_of(log, " [Kova] INFO  [Warning] progress lines are dropped while their output fails: "
                                  "cannot write to standard output: "),
              1u)
        << log;
    EXPECT_EQ(test::count_of(log, "[Warning] progress lines are dropped"), 1u) << log;
    EXPECT_EQ(log.find("Kova crashed"), std::string::npos) << log;
}

// Any program on the machine may spin on CreateNamedPipeW for Kova's pipe
// name (unlimited instances, no access list), hoping to find it free; a
// pipe it gets answers its client "FAKE".
class Squatter {
public:
    explicit Squatter(const std::wstring& path) : thread_([this, path] { spin(path); }) {}
    ~Squatter() {
        stop_.store(true);
        thread_.join();
    }
    Squatter(const Squatter&) = delete;
    Squatter& operator=(const Squatter&) = delete;

    std::size_t taken() const { return taken_.load(); }
    std::size_t tries() const { return tries_.load(); }

private:
    void spin(const std::wstring& path) {
        while (!stop_.load()) {
            ++tries_;
            const HANDLE pipe = ::CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                                   PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
            if (pipe == INVALID_HANDLE_VALUE) continue;
            ++taken_;
            answer_one_client(pipe);
            ::CloseHandle(pipe);
        }
    }

    // Waits a little for a client and answers it; every wait is bounded.
    static void answer_one_client(HANDLE pipe) {
        OVERLAPPED io{};
        io.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD bytes = 0;
        bool connected = ::ConnectNamedPipe(pipe, &io) != FALSE || ::GetLastError() == ERROR_PIPE_CONNECTED;
        if (!connected && ::GetLastError() == ERROR_IO_PENDING) {
            connected = ::WaitForSingleObject(io.hEvent, 2000) == WAIT_OBJECT_0;
            if (!connected) ::CancelIo(pipe);
            connected = ::GetOverlappedResult(pipe, &io, &bytes, TRUE) != FALSE && connected;
        }
        if (connected) {
            ::ResetEvent(io.hEvent);
            if (!::WriteFile(pipe, "FAKE", 4, nullptr, &io) && ::GetLastError() == ERROR_IO_PENDING) {
                if (::WaitForSingleObject(io.hEvent, 2000) != WAIT_OBJECT_0) ::CancelIo(pipe);
                ::GetOverlappedResult(pipe, &io, &bytes, TRUE);
            }
            ::FlushFileBuffers(pipe);
            ::DisconnectNamedPipe(pipe);
        }
        ::CloseHandle(io.hEvent);
    }

    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> taken_{0};
    std::atomic<std::size_t> tries_{0};
    std::thread thread_;
};

// Kova keeps its one instance from start to end: between two clients the
// name is never free, so a program spinning on it never gets it and no
// client ever talks to that program.
TEST(KovaProgramOnlineWindows, AProgramSpinningOnThePipeNameNeverGetsIt) {
    MachinePipeTurn turn;
    ASSERT_TRUE(turn.held());
    Installation kova;
    test::ProgramProcess process(kova.options({"-Pemrow", "trigger-0"}));
    const std::string pipe = pipe_path("Kova_Communicator");
    ASSERT_TRUE(process.wait_for_error_text(" run receiver", 1)) << process.error_text();
    const std::optional<std::string> table = read_file(kSampleReply);

    std::size_t enables = 0;
    {
        Squatter squatter(platform::wide_text(pipe));
        for (int i = 0; i < 15; ++i) {
            const std::string request = i % 3 == 0 ? "-enable" : "-sanity";
            SCOPED_TRACE(std::to_string(i) + " " + request);
            std::optional<std::string> reply;
            try {
                auto client = test::PipeTestClient::when_free(pipe, std::chrono::seconds(20));
                client->send(request);
                reply = client->receive(std::chrono::seconds(60));
            } catch (const std::exception& failure) {
                ADD_FAILURE() << failure.what() << "\n" << process.error_text();
                break;
            }
            if (request == "-enable") {
                ++enables;
                EXPECT_EQ(reply, table);
            } else {
                EXPECT_EQ(reply, std::nullopt);
            }
        }
        EXPECT_EQ(squatter.taken(), 0u) << "of " << squatter.tries() << " tries";
        EXPECT_GT(squatter.tries(), 0u);
    }
    EXPECT_EQ(enables, 5u);
    // Kova keeps serving: the channel is armed again after the last request.
    EXPECT_TRUE(process.wait_for_error_text(" create pipe successfully", 16)) << process.error_text();
    EXPECT_EQ(process.wait_for_exit(std::chrono::milliseconds(0)), std::nullopt) << process.error_text();
    const std::string log = kova.main_log();
    EXPECT_EQ(test::count_of(log, "INFO  create pipe successfully\r\n"), 16u) << log;
    EXPECT_EQ(test::count_of(log, "INFO  create pipe failed\r\n"), 0u) << log;
}

// A client that connects and sends nothing holds the one instance for 10
// seconds at most; then it is dropped like a client that left, and a client
// that waits for the pipe gets in and is answered.
TEST(KovaProgramOnlineWindows, AClientThatSendsNothingIsDroppedAfterTheLimitAndTheNextIsAnswered) {
    MachinePipeTurn turn;
    ASSERT_TRUE(turn.held());
    Installation kova;
    test::ProgramProcess process(kova.options({"-Pemrow"}));
    const std::string pipe = pipe_path("Kova_Communicator");
    ASSERT_TRUE(process.wait_for_error_text(" run receiver", 1)) << process.error_text();

    test::PipeTestClient silent(pipe);
    ASSERT_TRUE(process.wait_for_error_text(" found Pemrow sender", 1)) << process.error_text();
    // Bounded by the limit and a few seconds more.
    auto next = test::PipeTestClient::when_free(pipe, std::chrono::seconds(15));
    next->send("-enable");
    EXPECT_EQ(next->receive(std::chrono::seconds(10)), std::optional<std::string>("NA")) << process.error_text();
    EXPECT_EQ(silent.receive(std::chrono::seconds(5)), std::nullopt);

    const std::string log = kova.main_log();
    EXPECT_EQ(test::count_of(log, "INFO  receiver pipe got error\r\n"), 1u) << log;
    EXPECT_EQ(test::count_of(log, "INFO  trying to re-create reciver #1\r\n"), 1u) << log;
    EXPECT_EQ(test::count_of(log, "INFO  need more days\r\n"), 1u) << log;
}

// The reply whose client left waits for the next client, which is asked
// first: a "-reset" is acted on and answered with nothing, an "-enable"
// gets the reply without a second analysis.
TEST(KovaProgramOnlineWindows, AfterAClientThatLeftTheNextClientsOwnRequestIsServed) {
    MachinePipeTurn turn;
    ASSERT_TRUE(turn.held());
    Installation kova;
    const std::filesystem::path stamp = kova.log_folder() / "start date.log";
    std::filesystem::create_directories(kova.log_folder());
    test::write_file(stamp, test::today_text(3));
    test::ProgramProcess process(kova.options({"-Pemrow", "trigger-0"}));
    const std::string pipe = pipe_path("Kova_Communicator");
    ASSERT_TRUE(process.wait_for_error_text(" run receiver", 1)) << process.error_text();
    const std::optional<std::string> table = read_file(kSampleReply);

    // One client, one request; then waits until Kova listens again.
    auto ask = [&](const std::string& request) {
        const std::size_t listening = process.count_in_error(" run receiver");
        std::optional<std::string> answer;
        {
            auto client = test::PipeTestClient::when_free(pipe, std::chrono::seconds(20));
            client->send(request);
            answer = client->receive(std::chrono::seconds(60));
        }
        EXPECT_TRUE(process.wait_for_error_text(" run receiver", listening + 1)) << process.error_text();
        return answer;
    };
    // "-enable", and gone before the reply; returns once the reply has
    // failed and Kova waits for the next client with it. The client stays
    // until its request is read: a pipe client's message is lost with it
    // when it leaves before the server has taken the connection.
    auto enable_and_leave = [&] {
        const std::size_t asked = process.count_in_error(" Pemrow is sending request for an analysis");
        const std::size_t failed = process.count_in_error(" sender pipe got error");
        const std::size_t made = process.count_in_error(" create pipe successfully");
        {
            auto leaving = test::PipeTestClient::when_free(pipe, std::chrono::seconds(20));
            leaving->send("-enable");
            EXPECT_TRUE(process.wait_for_error_text(" Pemrow is sending request for an analysis", asked + 1))
                << process.error_text();
        }
        EXPECT_TRUE(process.wait_for_error_text(" sender pipe got error", failed + 1, std::chrono::seconds(60)))
            << process.error_text();
        EXPECT_TRUE(process.wait_for_error_text(" create pipe successfully", made + 1)) << process.error_text();
    };

    enable_and_leave();
    EXPECT_EQ(ask("-reset"), std::nullopt);
    EXPECT_EQ(read_file(stamp), test::today_text());
    EXPECT_EQ(ask("-enable"), table);
    EXPECT_EQ(test::count_of(read_file(kova.powercfg_log()), "\n"), 4u);

    enable_and_leave();
    EXPECT_EQ(ask("-enable"), table);
    EXPECT_EQ(test::count_of(read_file(kova.powercfg_log()), "\n"), 6u);
    EXPECT_EQ(ask("-sanity"), std::nullopt);

    const std::string log = kova.main_log();
    EXPECT_EQ(test::count_of(log, "INFO  Pemrow sent another request, pending reply dropped\r\n"), 1u) << log;
    EXPECT_EQ(test::count_of(log, "INFO  delete previous start date..\r\n"), 1u) << log;
    EXPECT_EQ(test::count_of(log, "INFO  sending message to Pemrow is finished\r\n"), 2u) << log;
}

// Another program made the pipe first, with room for more instances, and
// would answer the power manager in Kova's place: Kova does not join it,
// and ends as it does for a pipe that cannot be made.
TEST(KovaProgramOnlineWindows, APipeThatAnotherProgramMadeFirstEndsTheProgramWithStatusOne) {
    MachinePipeTurn turn;
    ASSERT_TRUE(turn.held());
    const HANDLE squatter = ::CreateNamedPipeW(L"\\\\.\\pipe\\Kova_Communicator", PIPE_ACCESS_DUPLEX,
                                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                               PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
    ASSERT_NE(squatter, INVALID_HANDLE_VALUE) << ::GetLastError();
    Installation kova;
    test::ProgramProcess process(kova.options({"-Pemrow", "trigger-0"}));
    const std::optional<int> status = process.wait_for_exit();
    ::CloseHandle(squatter);

    EXPECT_EQ(status, 1) << process.error_text();
    const std::string log = kova.main_log();
    EXPECT_NE(log.find(" [Kova] ERROR Kova crashed. Error: pipe 'Kova_Communicator' is in use by another instance"),
              std::string::npos)
        << log;
    EXPECT_EQ(test::count_of(log, "create pipe failed"), 4u) << log;
    EXPECT_EQ(log.find("create pipe successfully"), std::string::npos) << log;
}

}  // namespace
}  // namespace kova
