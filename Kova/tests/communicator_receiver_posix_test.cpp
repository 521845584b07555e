// The channel's instance handling, receiver thread and status word, with a
// client that talks like the power manager.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "communicator/client_text.h"
#include "tests/channel_fixture.h"

namespace kova {
namespace {

using test::BOUND;
using test::eventually;
using test::PipeTestClient;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class ReceiverTest : public test::ChannelTest {};

// "N/A" is the word for no new request. A receiver that was never started does not count as one
// that ended, and the destructor logs "thread join" even when there is no thread to join.
TEST_F(ReceiverTest, NewChannelHasNothingNewNoInstanceAndNoThread) {
    EXPECT_EQ(com->get_status(), "N/A");
    EXPECT_FALSE(com->has_pipe());
    EXPECT_FALSE(com->has_receiver_thread());
    EXPECT_FALSE(com->receiver_ended_without_request());
    com.reset();
    EXPECT_EQ(log.messages(), Lines{"thread join"});
}

TEST_F(ReceiverTest, EachRequestWordSetsItsStatusWordOnce) {
    struct Case {
        std::string request;
        std::string line;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"-enable", "Pemrow is sending request for an analysis", "enable"},
        {"-disable", "Pemrow is turning off Kova", "disable"},
        {"-reset", "Pemrow detects time zone changed, reset Kova starting day", "reset"},
        {"-sanity", "Pemrow is running sanity check", "sanity"},
    };
    std::size_t cycle = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        arm();
        // The log is not cleared between cases, so the running count is what tells this cycle's
        // lines from those of earlier cycles.
        auto client = request(c.request, ++cycle);
        EXPECT_EQ(last(7), (Lines{"run receiver", "Kova receiver is onilne", "waiting for Pemrow sender",
                                  "found Pemrow sender", "waiting for Pemrow request: " + c.request, c.line,
                                  "receiver is finished"}));
        EXPECT_EQ(com->get_status(), c.status);
        // Reading the status also clears it, so one request cannot be acted on twice; the second
        // call is back to "N/A".
        EXPECT_EQ(com->get_status(), "N/A");
        EXPECT_FALSE(com->receiver_ended_without_request());
        // The connection stays open for the main thread until it closes it.
        EXPECT_TRUE(com->has_pipe());
        com->stop("sender");
        // An empty optional means that the connection has ended, as opposed to a message that
        // happens to be empty.
        EXPECT_EQ(client->receive(), std::nullopt);
    }
}

TEST_F(ReceiverTest, InvalidRequestsAreLoggedAndTheSameConnectionIsReadAgain) {
    struct Case {
        std::string request;
        std::string shown;
    };
    // A request has to match byte for byte, including case, spaces and trailing bytes. The
    // explicit length 8 keeps the NUL after the seven characters of "-enable". The empty message
    // counts as an invalid request and not as a hang-up, although a read of zero bytes on such a
    // socket can mean either.
    const std::vector<Case> invalid = {{"-Enable", "-Enable"},
                                       {" -enable", " -enable"},
                                       {"-enable\n", "-enable\\x0a"},
                                       {std::string("-enable\0", 8), "-enable\\x00"},
                                       {"enable", "enable"},
                                       {"", ""},
                                       {"-ENABLE", "-ENABLE"}};
    arm();
    PipeTestClient client(pipe_file());
    for (const auto& c : invalid) client.send(c.request);
    client.send("-reset");
    ASSERT_TRUE(log.wait_for("receiver is finished"));

    // The sender is found once and then each message adds two records, which shows that the
    // receiver reads on over the same connection instead of starting a new cycle.
    Lines expected = {"found Pemrow sender"};
    for (const auto& c : invalid) {
        expected.push_back("waiting for Pemrow request: " + c.shown);
        expected.push_back("Pemrow send invalid request: " + c.shown);
    }
    expected.push_back("waiting for Pemrow request: -reset");
    expected.push_back("Pemrow detects time zone changed, reset Kova starting day");
    expected.push_back("receiver is finished");
    EXPECT_EQ(log.from("found Pemrow sender"), expected);
    EXPECT_EQ(com->get_status(), "reset");
    // Invalid requests do not go through the error path, so they use up none of the retries.
    EXPECT_EQ(log.count("receiver pipe got error"), 0u);
}

TEST_F(ReceiverTest, MessagesAfterAValidRequestAreNeverRead) {
    arm();
    PipeTestClient client(pipe_file());
    client.send("-reset");
    // This message is valid too, so leaving it unread is the receiver's rule and not a failed
    // match: the first valid request ends the reading, and a later one cannot replace the status
    // word.
    client.send("-enable");
    ASSERT_TRUE(log.wait_for("receiver is finished"));
    EXPECT_EQ(com->get_status(), "reset");
    EXPECT_EQ(log.count("waiting for Pemrow request: -enable"), 0u);
}

// A client's text can neither forge a record of its own (line ends, NUL)
// nor flood the log: each record shows it escaped and bounded. A message
// longer than a read arrives as two requests, each bounded on its own.
TEST_F(ReceiverTest, ClientTextIsLoggedEscapedAndBounded) {
    const std::string forged = "2026-12-17 06:00:00,000 [Kova] INFO  Pemrow is turning off Kova";
    const std::string shown_x = std::string(CLIENT_TEXT_LOG_LIMIT, 'x');
    struct Case {
        std::string request;
        Lines shown;  // one per read
    };
    // A read takes at most 65536 bytes, so the 70000 bytes arrive as 65536 and 4464, and each part
    // is shown with its own length note. The second case types a literal backslash sequence; its
    // backslash is escaped as well, so it cannot be mistaken for the real newline of the first
    // case.
    const std::vector<Case> cases = {
        {"x\n" + forged, {"x\\x0a" + forged}},
        {"x\\x0a" + forged, {"x\\x5cx0a" + forged}},
        {"x\r\n" + forged, {"x\\x0d\\x0a" + forged}},
        {std::string("-enable\0", 8), {"-enable\\x00"}},
        {"-enable\t", {"-enable\\x09"}},
        {"-enable\x7f", {"-enable\\x7f"}},
        {std::string(70000, 'x'), {shown_x + "... (65536 bytes)", shown_x + "... (4464 bytes)"}},
    };
    arm();
    PipeTestClient client(pipe_file());
    for (const Case& c : cases) client.send(c.request);
    client.send("-enable");
    ASSERT_TRUE(log.wait_for("receiver is finished"));

    Lines expected = {"found Pemrow sender"};
    for (const Case& c : cases) {
        for (const std::string& shown : c.shown) {
            expected.push_back("waiting for Pemrow request: " + shown);
            expected.push_back("Pemrow send invalid request: " + shown);
        }
    }
    expected.push_back("waiting for Pemrow request: -enable");
    expected.push_back("Pemrow is sending request for an analysis");
    expected.push_back("receiver is finished");
    EXPECT_EQ(log.from("found Pemrow sender"), expected);
    EXPECT_EQ(com->get_status(), "enable");

    // The log file holds one line per record, each short.
    com.reset();
    // The channel still logs "thread join" while it is destroyed, so it has to go before the
    // logger. The file is read only once both are gone.
    logger.reset();
    std::ifstream file(logs.path() / "Kova.log", std::ios::binary);
    std::size_t lines = 0;
    for (std::string line; std::getline(file, line);) {
        ++lines;
        // The time stamp takes 23 characters, so the logger's own tag has to start at position 23
        // of each line. A line made by a client's newline would start with the forged stamp, which
        // the next check looks for.
        EXPECT_EQ(line.find(" [Kova] INFO  "), 23u) << line.substr(0, 80);
        EXPECT_FALSE(line.starts_with(forged.substr(0, 23))) << line.substr(0, 80);
        EXPECT_EQ(line.find('\0'), std::string::npos) << line.substr(0, 80);
        // The longest line has 283 characters: 23 for the time stamp, 14 for the tag, 29 for the
        // text before the request, 200 for the shown bytes and 17 for the length note.
        EXPECT_LE(line.size(), 300u) << line.substr(0, 80);
    }
    // Equal counts mean that no record was split over several lines and none was lost.
    EXPECT_EQ(lines, log.messages().size());
}

TEST_F(ReceiverTest, NonAsciiByteTakesTheRetryPathOnANewInstance) {
    arm();
    PipeTestClient first(pipe_file());
    // A byte above 0x7F is treated as a pipe error, not as an invalid request. The literal is in
    // two parts because a hex escape takes in all the hex digits that follow, so the "ab" of
    // "able" would be read as part of it.
    first.send("-en\xc3\xa9" "able");
    ASSERT_TRUE(log.wait_for("waiting for Pemrow sender", 2));
    EXPECT_EQ(first.receive(), std::nullopt);  // its connection is closed

    EXPECT_EQ(log.from("found Pemrow sender"),
              (Lines{"found Pemrow sender", "receiver pipe got error", "trying to re-create reciver #1", "stop receiver",
                     "create pipe", "create pipe successfully", "Kova receiver is onilne",
                     "waiting for Pemrow sender"}));
    auto second = request("-sanity", 2);
    EXPECT_EQ(com->get_status(), "sanity");
    // The retry runs inside the attempt that failed, so both end together once a request is
    // served, each with its own finish line. This is why the request above waits for the second
    // one.
    EXPECT_EQ(last(4), (Lines{"waiting for Pemrow request: -sanity", "Pemrow is running sanity check",
                              "receiver is finished", "receiver is finished"}));
}

TEST_F(ReceiverTest, FourHangUpsSpendTheRetriesAndTheReceiverReportsItsEnd) {
    arm();
    for (std::size_t i = 1; i <= 4; ++i) {
        // Waiting for the i-th line gives each client an attempt of its own. The client hangs up
        // when it goes out of scope at the end of the loop body.
        ASSERT_TRUE(log.wait_for("waiting for Pemrow sender", i));
        PipeTestClient hang_up(pipe_file());
    }
    // The first attempt and its three retries are nested, so no finish line appears until the last
    // retry fails; then all four come in a row.
    ASSERT_TRUE(log.wait_for("receiver is finished", 4));
    // The flag belongs to the end of the thread and may turn true a little after the last log
    // line, so it is polled rather than read once.
    ASSERT_TRUE(eventually([&] { return com->receiver_ended_without_request(); }));
    EXPECT_EQ(last(6), (Lines{"receiver pipe got error", "retry failed", "receiver is finished",
                              "receiver is finished", "receiver is finished", "receiver is finished"}));
    for (const char* n : {"1", "2", "3"}) {
        EXPECT_EQ(log.count(std::string("trying to re-create reciver #") + n), 1u) << n;
    }
    EXPECT_EQ(log.count("receiver pipe got error"), 4u);
    EXPECT_EQ(com->get_status(), "N/A");

    // Re-armed, the channel serves again on the same instance.
    EXPECT_TRUE(name_is_taken());
    arm();
    EXPECT_FALSE(com->receiver_ended_without_request());
    EXPECT_EQ(log.count("create pipe failed"), 0u);
    // Four finish lines are already in the log, so this cycle is the fifth.
    auto client = request("-enable", 5);
    EXPECT_EQ(com->get_status(), "enable");
}

// Each half spends one retry and then serves a client. The waiting lines therefore count 1 and 2
// for the first receiver, 3 and 4 for the second, and the finish lines follow the same count.
TEST_F(ReceiverTest, RetryBudgetIsFullAgainForTheNextReceiver) {
    arm();
    { PipeTestClient hang_up(pipe_file()); }
    ASSERT_TRUE(log.wait_for("waiting for Pemrow sender", 2));
    auto first = request("-disable", 2);
    EXPECT_EQ(com->get_status(), "disable");
    com->stop("sender");

    arm();
    ASSERT_TRUE(log.wait_for("waiting for Pemrow sender", 3));
    { PipeTestClient hang_up(pipe_file()); }
    ASSERT_TRUE(log.wait_for("waiting for Pemrow sender", 4));
    auto second = request("-sanity", 4);
    // Both hang-ups are numbered #1 and no #2 appears, so the count starts afresh with each run
    // instead of going on across cycles.
    EXPECT_EQ(log.count("trying to re-create reciver #1"), 2u);
    EXPECT_EQ(log.count("trying to re-create reciver #2"), 0u);
}

// Clients that connect while one is served wait their turn, with what they
// sent. One that left before its turn is taken like any client that leaves
// unheard: it costs one retry.
TEST_F(ReceiverTest, ClientsThatConnectWhileOneIsServedAreServedInTheirTurn) {
    arm();
    PipeTestClient first(pipe_file());
    // Only when the first client has been taken may the others connect; otherwise one of them
    // could be served in its place.
    ASSERT_TRUE(log.wait_for("found Pemrow sender"));
    { PipeTestClient leaving(pipe_file()); }
    PipeTestClient waiting(pipe_file());
    waiting.send("-reset");
    first.send("-sanity");
    ASSERT_TRUE(log.wait_for("receiver is finished"));
    EXPECT_EQ(com->get_status(), "sanity");
    // The client that has already left costs nothing yet: it is noticed only when its turn comes,
    // in the next cycle.
    EXPECT_EQ(log.count("receiver pipe got error"), 0u);
    com->stop("sender");
    EXPECT_EQ(first.receive(), std::nullopt);

    arm();
    // One finish line comes from the first cycle and two from this one: the attempt spent on the
    // client that left, and the retry inside it that serves the waiting client.
    ASSERT_TRUE(log.wait_for("receiver is finished", 3));
    EXPECT_EQ(com->get_status(), "reset");
    EXPECT_EQ(log.count("receiver pipe got error"), 1u);
    EXPECT_EQ(log.count("trying to re-create reciver #1"), 1u);
    // The request was sent long before its connection was taken, and it is kept until then and
    // read once.
    EXPECT_EQ(log.count("waiting for Pemrow request: -reset"), 1u);
    com->stop("sender");
    EXPECT_EQ(waiting.receive(), std::nullopt);
}

TEST_F(ReceiverTest, ClientOfAnotherUserIsClosedWithoutUsingARetry) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    constexpr unsigned NOBODY = 65534;
    arm();
    // Open the way to the socket so that only the user check stands.
    fs::permissions(pipes.path(), fs::perms::owner_all | fs::perms::others_exec);
    ASSERT_EQ(::chmod(pipe_file().c_str(), 0666), 0);

    const std::string path = pipe_file();
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, since a process that has given up root may no longer change
        // it. The child of a threaded process may use only async-signal-safe calls, so it makes
        // system calls directly and leaves by _exit, which skips the destructors and exit handlers
        // copied from the test.
        if (::syscall(SYS_setgid, NOBODY) != 0 || ::syscall(SYS_setuid, NOBODY) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(1);
        ::send(fd, "-disable", 8, MSG_NOSIGNAL);
        // The exit code tells the parent what happened: 3 means the user could not be changed, 1
        // that the connection failed, 2 that a reply came, and 0 that the connection was closed
        // without one, which is the expected end.
        char reply[16];
        ::_exit(::recv(fd, reply, sizeof(reply), 0) <= 0 ? 0 : 2);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(log.wait_for("refused a Pemrow client of another user, uid 65534"));

    // No count is given here, because refusing the other user's client neither ends the attempt
    // nor adds a finish line; the same receiver goes on to serve this one.
    auto client = request("-enable");
    EXPECT_EQ(com->get_status(), "enable");
    EXPECT_EQ(log.count("receiver pipe got error"), 0u);
    EXPECT_EQ(log.count("Pemrow is turning off Kova"), 0u);
}

// The instance is made once: between two clients no other program may take
// the name. Each cycle still logs its lines.
TEST_F(ReceiverTest, CreatePipeKeepsTheInstanceItMadeFirst) {
    com->create_pipe();
    com->create_pipe();
    EXPECT_EQ(log.messages(),
              (Lines{"create pipe", "create pipe successfully", "create pipe", "create pipe successfully"}));
    EXPECT_TRUE(com->has_pipe());
    EXPECT_TRUE(name_is_taken());
}

// Through every way a cycle ends (a request and stop("sender"), a client
// that hangs up and the retry path, a reply), the name stays the channel's,
// and the next client is served on the same instance.
TEST_F(ReceiverTest, TheNameStaysTakenThroughEveryCycle) {
    arm();
    auto sanity = request("-sanity");
    EXPECT_EQ(com->get_status(), "sanity");
    com->stop("sender");
    EXPECT_EQ(sanity->receive(), std::nullopt);
    EXPECT_TRUE(name_is_taken());

    arm();
    ASSERT_TRUE(log.wait_for("waiting for Pemrow sender", 2));
    { PipeTestClient hang_up(pipe_file()); }
    ASSERT_TRUE(log.wait_for("waiting for Pemrow sender", 3));
    // The lines about creating the pipe appear again in the retry path although the instance is
    // kept, so the log alone does not show whether the name was ever free.
    EXPECT_EQ(log.from("receiver pipe got error"),
              (Lines{"receiver pipe got error", "trying to re-create reciver #1", "stop receiver", "create pipe",
                     "create pipe successfully", "Kova receiver is onilne", "waiting for Pemrow sender"}));
    EXPECT_TRUE(name_is_taken());

    // Finish lines so far: one from the sanity cycle, and two more when this request ends the
    // retry and the attempt around it.
    auto enable = request("-enable", 3);
    EXPECT_EQ(com->get_status(), "enable");
    com->pipe_sender("NA");
    EXPECT_EQ(enable->receive(), std::optional<std::string>("NA"));
    // Sending the reply also ends the connection: the client gets "NA" and then the end, with no
    // call to stop("sender").
    EXPECT_EQ(enable->receive(), std::nullopt);
    EXPECT_TRUE(name_is_taken());

    arm();
    auto next = request("-disable", 4);
    EXPECT_EQ(com->get_status(), "disable");
    EXPECT_EQ(log.count("create pipe failed"), 0u);
}

// A client that connects and sends no request in time is dropped like one
// that hung up, also after invalid messages, and the next client gets in.
TEST_F(ReceiverTest, ClientWithoutARequestInTimeIsDroppedAndTheNextOneIsServed) {
    CommunicatorSettings settings;
    settings.reply_wait = std::chrono::milliseconds(0);
    settings.request_limit = std::chrono::milliseconds(300);
    // The fixture's channel is replaced before arm(), while it has neither an instance nor a
    // thread. The limit of 300 ms keeps the two silent clients from holding up the test.
    com = std::make_unique<Communicator>(*logger, settings);
    const std::vector<std::vector<std::string>> silent_clients = {{}, {"-Enable"}};
    arm();
    std::size_t cycles = 1;
    for (const auto& messages : silent_clients) {
        SCOPED_TRACE(messages.size());
        PipeTestClient silent(pipe_file());
        for (const std::string& message : messages) silent.send(message);
        ASSERT_TRUE(log.wait_for("waiting for Pemrow sender", ++cycles));
        EXPECT_EQ(silent.receive(), std::nullopt);  // its connection has ended
        EXPECT_EQ(last(7), (Lines{"receiver pipe got error", "trying to re-create reciver #" + std::to_string(cycles - 1),
                                  "stop receiver", "create pipe", "create pipe successfully", "Kova receiver is onilne",
                                  "waiting for Pemrow sender"}));
    }
    // The count is 1 although two retries went before: they are nested and have not ended, so the
    // first finish line in the log belongs to this request.
    auto next = request("-enable", 1);
    EXPECT_EQ(com->get_status(), "enable");
    EXPECT_EQ(log.count("receiver pipe got error"), 2u);
}

TEST_F(ReceiverTest, CreatePipeGivesUpAfterThreeRetriesWithTheLastError) {
    // Holds the name for the whole test, so that every attempt of the channel fails.
    PipeInstance other_holder{std::string(PIPE_NAME)};
    EXPECT_THROW(com->create_pipe(), PipeError);
    Lines expected;
    // One attempt and three retries make four pairs of lines. The error leaves create_pipe only
    // after the last of them, and the channel is then left without an instance.
    for (int i = 0; i < 4; ++i) {
        expected.push_back("create pipe");
        expected.push_back("create pipe failed");
    }
    EXPECT_EQ(log.messages(), expected);
    EXPECT_FALSE(com->has_pipe());
}

TEST_F(ReceiverTest, StopDisconnectsForKnownSpeciesOnlyAndRunKnowsOnlyTheReceiver) {
    arm();
    auto client = request("-reset");
    com->stop("both");
    // Still connected: nothing has come, not even the end.
    EXPECT_THROW(client->receive(std::chrono::milliseconds(0)), std::runtime_error);
    com->stop("sender");
    EXPECT_EQ(client->receive(), std::nullopt);
    // Stopping again with no client connected only logs its line. The instance outlives
    // stop("sender"), so the channel can be armed again without giving up the name.
    com->stop("sender");
    EXPECT_TRUE(com->has_pipe());
    com->stop("receiver");
    com->run("sender");
    EXPECT_EQ(last(4), (Lines{"stop sender", "stop sender", "stop receiver", "invalid species"}));
}

TEST_F(ReceiverTest, CancelReleasesAWaitingReceiverWithoutRetries) {
    arm();
    ASSERT_TRUE(log.wait_for("waiting for Pemrow sender"));
    com->cancel();
    ASSERT_TRUE(log.wait_for("receiver is finished"));
    // A cancelled receiver counts as one that ended without a request, just like one that ran out
    // of retries, but no error line is logged and no retry is made.
    ASSERT_TRUE(eventually([&] { return com->receiver_ended_without_request(); }));
    EXPECT_EQ(log.count("receiver pipe got error"), 0u);
    EXPECT_EQ(com->get_status(), "N/A");
}

TEST_F(ReceiverTest, DestructionReleasesAWaitingReceiverAndJoinsIt) {
    arm();
    ASSERT_TRUE(log.wait_for("waiting for Pemrow sender"));
    // The launch policy has to be async: a deferred task would not start by itself, and wait_for
    // would then report deferred instead of ready.
    auto ended = std::async(std::launch::async, [&] { com.reset(); });
    ASSERT_EQ(ended.wait_for(BOUND), std::future_status::ready);
    // The destructor logs before it joins, and the receiver's last line is there by the time it
    // returns, so the thread has not outlived the channel. The socket file is removed as well.
    EXPECT_EQ(last(2), (Lines{"thread join", "receiver is finished"}));
    EXPECT_FALSE(fs::exists(pipe_file()));
}

TEST_F(ReceiverTest, PipeThatCannotBeRemadeEndsTheReceiverAndIsReported) {
    arm();
    ASSERT_TRUE(log.wait_for("waiting for Pemrow sender"));
    testing::internal::CaptureStderr();
    {
        PipeTestClient hang_up(pipe_file());
        // Runs while the client is still connected. The hang-up comes at the closing brace, so the
        // obstacle is in place before the receiver tries to make the pipe again.
        block_relistening();
    }
    ASSERT_TRUE(log.wait_for("receiver is finished"));
    // The captured text is fetched only after the thread has reported its end, because the message
    // on standard error is written by that thread.
    ASSERT_TRUE(eventually([&] { return com->receiver_ended_without_request(); }));
    const std::string error_output = testing::internal::GetCapturedStderr();

    Lines expected = {"receiver pipe got error", "trying to re-create reciver #1", "stop receiver"};
    // The single retry makes four attempts at the pipe and fails before a new wait begins. Only
    // the first attempt was running, so there is one finish line, and no second or third retry
    // follows.
    for (int i = 0; i < 4; ++i) {
        expected.push_back("create pipe");
        expected.push_back("create pipe failed");
    }
    expected.push_back("receiver is finished");
    EXPECT_EQ(log.from("receiver pipe got error"), expected);
    EXPECT_NE(error_output.find("Kova_Pemrow_Receiver ended: "), std::string::npos) << error_output;
    // Here the instance is gone, unlike after retries spent on hang-ups, where the name stays
    // taken.
    EXPECT_FALSE(com->has_pipe());
    EXPECT_EQ(com->get_status(), "N/A");
}

TEST_F(ReceiverTest, ReceiverThreadCarriesTheFirst15BytesOfItsName) {
    arm();
    // The thread has to exist before the task list is read, and with no client it stays waiting,
    // so it cannot end during the search.
    ASSERT_TRUE(log.wait_for("waiting for Pemrow sender"));
    bool found = false;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        found = found || name == "Kova_Pemrow_Rec";
    }
    // Linux keeps the first 15 bytes of "Kova_Pemrow_Receiver".
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kova
