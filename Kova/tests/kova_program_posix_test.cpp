// End-to-end tests of the Kova program that need what only the Linux build
// has: the stand-in powercfg script, the socket that stands in for the
// named pipe, and signals.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kova_installation.h"
#include "output_pipe.h"
#include "pipe_test_client.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using test::count_of;
using test::Installation;
using test::read_file;
using test::today_text;
using test::write_file;

// The reply to "-enable" for the sample report; the Windows program's tests
// expect the same bytes.
const fs::path kSampleReply = fs::path(KOVA_TEST_DATA_DIR) / "sleepstudy_28_reply.json";

// The recorded output of a report, with this installation's log folder.
std::string expected_output(const Installation& kova, const std::string& name) {
    std::string expected = read_file(fs::path(KOVA_TEST_DATA_DIR) / "expected" / name);
    const std::string mark = "<log folder>";
    for (auto at = expected.find(mark); at != std::string::npos; at = expected.find(mark, at)) {
        expected.replace(at, mark.size(), kova.log_folder_text());
    }
    return expected;
}

// --- Offline, with the report tool ----------------------------------------

TEST(KovaProgramOffline, WithoutArgumentsMakesAFourteenDayReportAndAnalysesIt) {
    Installation kova;
    ASSERT_EQ(kova.run({}), 0) << kova.error_text();

    const std::string log = kova.main_log();
    // The first run made the log folder; its first record is the handler's.
    EXPECT_EQ(log.find(today_text()), 0u);
    const auto first = log.find(" [Kova] INFO  called set_exit_handler\r\n");
    const auto days = log.find(" [Kova] INFO  generating sleepstudy with default days - 14\r\n");
    const auto offline = log.find(" [Kova] INFO  Kova is offline\r\n");
    EXPECT_EQ(first, log.find("\r\n") - std::string(" [Kova] INFO  called set_exit_handler").size());
    EXPECT_LT(first, days);
    EXPECT_LT(days, offline);
    EXPECT_NE(offline, std::string::npos);
    // The console copy holds the time stamp and the message only.
    EXPECT_NE(kova.error_text().find(" Kova is offline\n"), std::string::npos);
    EXPECT_EQ(kova.error_text().find("[Kova]"), std::string::npos);

    const std::string powercfg = read_file(kova.powercfg_log());
    const std::string folder = kova.log_folder().string() + "/";
    EXPECT_EQ(powercfg, "/sleepstudy\t/duration\t14\t/output\t" + folder + "sleepstudy_14.html\n"
                        "/sleepstudy\t/xml\t/duration\t14\t/output\t" + folder + "sleepstudy_14.xml\n");
    EXPECT_NE(kova.output().find("idle intervals by day:"), std::string::npos);
    EXPECT_TRUE(fs::exists(kova.working_folder() / "wmi_of_idle_intervals.txt"));
    EXPECT_TRUE(fs::exists(kova.log_folder() / ("sleepstudy_14." + today_text() + ".zip")));
}

// The report tool gets the standard streams and nothing else, though the
// program holds its main log and the process log open for writing.
TEST(KovaProgramOffline, PowercfgInheritsOnlyTheStandardStreams) {
    Installation kova;
    const fs::path listing = kova.working_folder() / "descriptors.txt";
    kova.set_environment("FAKE_POWERCFG_FDS", listing.string());
    ASSERT_EQ(kova.run({"-log"}), 0) << kova.error_text();
    EXPECT_TRUE(fs::exists(kova.log_folder() / ("sleepstudy_14." + today_text() + ".log")));
    EXPECT_EQ(read_file(listing), "0 1 2\n0 1 2\n");
}

// --- Standard output and the process log -----------------------------------

// An output that fails ends the run as a failure, with the system's reason,
// instead of a success that lost the lines.
TEST(KovaProgramOffline, AnOutputThatFailsEndsTheRunWithTheReasonAndStatusOne) {
    struct Case {
        const char* name;
        bool log;
        const char* error;
    };
    const Case cases[] = {
        {"standard output", false, "Kova crashed. Error: cannot write to standard output: No space left on device\n"},
        {"process log", true, "Kova crashed. Error: cannot write the process log: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation kova;
        kova.put_report(test::kSampleReport, "report.xml");
        test::ProgramOptions options = kova.options({"report.xml"});
        if (c.log) {
            options.argv.push_back("-log");
            fs::create_symlink("/dev/full", kova.log_folder() / ("sleepstudy_14." + today_text() + ".log"));
        } else {
            options.output_path = "/dev/full";
        }
        test::ProgramProcess process(options);
        EXPECT_EQ(process.wait_for_exit(), 1);
        EXPECT_NE(process.error_text().find(c.error), std::string::npos) << process.error_text();
        EXPECT_NE(kova.main_log().find(" [Kova] ERROR Kova crashed. Error: cannot write"), std::string::npos);
    }
}

// The analysis writes into a pipe that nobody reads and waits there, holding
// its output; an interrupt still ends the program at once, with its record.
TEST(KovaProgramOffline, AnInterruptEndsTheProgramWhileItsOutputIsBlocked) {
    Installation kova;
    kova.put_report(test::kSampleReport, "report.xml");
    test::OutputPipe pipe;
    test::ProgramOptions options = kova.options({"report.xml"});
    options.output_path = pipe.path();
    test::ProgramProcess process(options);
    ASSERT_TRUE(pipe.wait_until_holding(pipe.capacity(), std::chrono::seconds(60))) << process.error_text();

    process.send_signal(SIGTERM);
    EXPECT_EQ(process.wait_for_exit(std::chrono::seconds(10)), 1);
    EXPECT_NE(kova.main_log().find(" [Kova] INFO  on_exit\r\n"), std::string::npos) << kova.main_log();
    EXPECT_NE(process.error_text().find(" on_exit\n"), std::string::npos);
}

// An offline analysis of the 42-day report, its standard output a small
// pipe that the test reads at the pace it chooses.
struct AnalysisIntoAPipe {
    Installation kova;
    test::OutputPipe pipe;
    test::ProgramProcess process{options()};

    test::ProgramOptions options() {
        kova.put_report(fs::path(KOVA_GENERATED_DIR) / "sleepstudy_42.xml", "sleepstudy_42.xml");
        test::ProgramOptions options = kova.options({"sleepstudy_42.xml"});
        options.output_path = pipe.path();
        return options;
    }
    // What the reader gets, `chunk` bytes at a time with `pause` after each,
    // until the program has ended.
    std::string read_to_the_end(std::size_t chunk, std::chrono::milliseconds pause) {
        return pipe.read_slowly(
            chunk, [this] { return process.wait_for_exit(std::chrono::milliseconds(0)).has_value(); },
            std::chrono::seconds(120), pause);
    }
};

// An interrupt comes while the analysis's last block still goes out, more
// than the pipe holds, to a reader that takes it slowly: the handler waits
// while the output moves, every byte arrives, and the status is 1.
TEST(KovaProgramOffline, AnInterruptWaitsForOutputThatIsStillMoving) {
    AnalysisIntoAPipe analysis;
    Installation& kova = analysis.kova;
    test::OutputPipe& pipe = analysis.pipe;
    test::ProgramProcess& process = analysis.process;

    // The schedule record comes after the last progress line: once it is
    // there, every line has been written, and the rest waits for the reader.
    const fs::path schedule = kova.working_folder() / "wmi_of_idle_intervals.txt";
    std::string output = pipe.read_until([&schedule] { return fs::exists(schedule); }, std::chrono::seconds(120));
    ASSERT_TRUE(fs::exists(schedule)) << process.error_text();

    process.send_signal(SIGTERM);
    // About 10 KB a second: the rest takes seconds, each piece a fraction.
    output += analysis.read_to_the_end(4096, std::chrono::milliseconds(400));
    EXPECT_EQ(process.wait_for_exit(), 1) << process.error_text();
    EXPECT_NE(kova.main_log().find(" [Kova] INFO  on_exit\r\n"), std::string::npos) << kova.main_log();

    const std::string expected = expected_output(kova, "sleepstudy_42.out");
    EXPECT_EQ(output.size(), expected.size());
    EXPECT_TRUE(output == expected) << "the output differs from sleepstudy_42.out";
}

// The analysis's first block waits in a pipe whose reader has looked away
// (a pager not yet scrolled) when the interrupt comes; the reader then takes
// it slowly, less than a pipe page at a time. However long the block waited
// before the event, it arrives whole: the handler's time for an output that
// takes nothing counts from the event at the earliest. Nothing follows it.
TEST(KovaProgramOffline, AnInterruptAfterAStalledOutputStillSendsTheBlockBeingWritten) {
    struct Case {
        const char* name;
        std::chrono::milliseconds stall;
    };
    const Case cases[] = {
        {"stalled shorter than the handler waits", std::chrono::milliseconds(1000)},
        {"stalled longer than the handler waits", std::chrono::milliseconds(4000)},
    };
    // The output goes out in blocks of this size: the first one is being
    // written when the event comes.
    constexpr std::size_t BLOCK = 64 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisIntoAPipe analysis;
        test::ProgramProcess& process = analysis.process;
        ASSERT_TRUE(analysis.pipe.wait_until_holding(analysis.pipe.capacity(), std::chrono::seconds(60)))
            << process.error_text();
        // The writer now waits in the middle of the block; the reader looks away.
        std::this_thread::sleep_for(c.stall);

        process.send_signal(SIGTERM);
        // About 40 KB a second, 1 KB at a time.
        const std::string output = analysis.read_to_the_end(1024, std::chrono::milliseconds(25));
        EXPECT_EQ(process.wait_for_exit(), 1) << process.error_text();
        EXPECT_NE(process.error_text().find(" on_exit\n"), std::string::npos) << process.error_text();

        const std::string expected = expected_output(analysis.kova, "sleepstudy_42.out");
        EXPECT_GE(output.size(), BLOCK) << "the block being written was cut";
        EXPECT_TRUE(expected.starts_with(output)) << "the output is no start of sleepstudy_42.out";
        EXPECT_TRUE(output.ends_with("\n")) << "the output ends in the middle of a line";
        // The block went out when a line end found the buffer full; the
        // lines the analysis made after the event never start.
        EXPECT_EQ(output.size(), expected.find('\n', BLOCK - 1) + 1) << "lines of after the event went out";
    }
}

// --- Online ----------------------------------------------------------------

// A running online Kova and a client that talks to it like the power manager.
class OnlineKova {
public:
    OnlineKova(Installation& installation, std::vector<std::string> words)
        : installation_(installation), process_(installation.options(std::move(words))) {
        EXPECT_TRUE(wait_until_listening(1)) << process_.error_text();
    }

    // The answer to `request`, or nothing when the connection is closed
    // without one; then waits until the next listening cycle has begun.
    std::optional<std::string> ask(const std::string& request) {
        std::optional<std::string> answer;
        {
            test::PipeTestClient client(pipe_path());
            client.send(request);
            answer = client.receive(std::chrono::seconds(60));
        }
        EXPECT_TRUE(wait_until_listening(++cycles_ + 1)) << process_.error_text();
        return answer;
    }

    bool wait_until_listening(std::size_t cycle) { return process_.wait_for_error_text(" run receiver\n", cycle); }
    std::string pipe_path() const { return (installation_.pipe_folder() / "Kova_Communicator").string(); }
    test::ProgramProcess& process() { return process_; }

private:
    Installation& installation_;
    test::ProgramProcess process_;
    std::size_t cycles_ = 0;
};

bool is_weekly_table(const std::optional<std::string>& answer) {
    return answer && answer->rfind("{\"Sunday\": [", 0) == 0 && answer->find("\"Saturday\": [") != std::string::npos &&
           answer->back() == '}';
}

TEST(KovaProgramOnline, EnableTwiceGivesTheSameTableFromAFreshEngine) {
    Installation kova;
    OnlineKova online(kova, {"-Pemrow", "trigger-0"});
    const std::optional<std::string> first = online.ask("-enable");
    ASSERT_TRUE(is_weekly_table(first)) << first.value_or("(closed)");
    EXPECT_EQ(first, read_file(kSampleReply));
    EXPECT_EQ(online.ask("-enable"), first);
    // Each analysis made a fresh report.
    EXPECT_EQ(count_of(read_file(kova.powercfg_log()), "\n"), 4u);
    EXPECT_EQ(read_file(kova.log_folder() / "start date.log"), today_text());
}

TEST(KovaProgramOnline, EnableBeforeTheTriggerDaysAnswersNA) {
    Installation kova;
    OnlineKova online(kova, {"-Pemrow"});
    EXPECT_EQ(online.ask("-enable"), "NA");
    const std::string log = kova.main_log();
    EXPECT_NE(log.find("[Kova] INFO  create new start date stamp\r\n"), std::string::npos);
    EXPECT_NE(log.find("[Kova] INFO  need more days\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(kova.powercfg_log()));
}

TEST(KovaProgramOnline, DisableEnableResetAndSanityFollowTheStamp) {
    Installation kova;
    fs::create_directories(kova.log_folder());
    write_file(kova.log_folder() / "start date.log", today_text(20));
    OnlineKova online(kova, {"-Pemrow"});

    EXPECT_EQ(online.ask("-disable"), std::nullopt);
    // After a disable, the enable renews the stamp and still counts 20 days.
    EXPECT_TRUE(is_weekly_table(online.ask("-enable")));
    EXPECT_EQ(read_file(kova.log_folder() / "start date.log"), today_text());
    EXPECT_EQ(online.ask("-enable"), "NA");

    write_file(kova.log_folder() / "start date.log", today_text(3));
    EXPECT_EQ(online.ask("-reset"), std::nullopt);
    EXPECT_EQ(read_file(kova.log_folder() / "start date.log"), today_text());
    EXPECT_EQ(online.ask("-sanity"), std::nullopt);

    const std::string log = kova.main_log();
    EXPECT_EQ(count_of(log, "INFO  delete previous start date stamp..\r\n"), 1u);
    EXPECT_EQ(count_of(log, "INFO  delete previous start date..\r\n"), 1u);
    EXPECT_EQ(count_of(log, "INFO  new start: " + today_text() + "\r\n"), 2u);
    EXPECT_NE(log.find("remain status as previous status reset\r\n"), std::string::npos);
}

TEST(KovaProgramOnline, AClientThatLeavesWithoutARequestCostsOneRetry) {
    Installation kova;
    OnlineKova online(kova, {"-Pemrow"});
    {
        test::PipeTestClient leaving(online.pipe_path());
    }
    ASSERT_TRUE(online.process().wait_for_error_text("trying to re-create reciver #1"));
    ASSERT_TRUE(online.process().wait_for_error_text("create pipe successfully", 2));
    EXPECT_EQ(online.ask("-enable"), "NA");
}

// A client that connects and sends nothing holds the one instance for 10
// seconds at most; then it is dropped like a client that left, and the next
// client is answered as usual.
TEST(KovaProgramOnline, AClientThatSendsNothingIsDroppedAfterTheLimitAndTheNextIsAnswered) {
    Installation kova;
    OnlineKova online(kova, {"-Pemrow"});
    test::PipeTestClient silent(online.pipe_path());
    ASSERT_TRUE(online.process().wait_for_error_text(" found Pemrow sender\n")) << online.process().error_text();
    // Meanwhile the next client waits its turn, its request sent; its own
    // limit counts from when it is taken.
    test::PipeTestClient next(online.pipe_path());
    next.send("-enable");

    // Bounded by the limit and a few seconds more.
    EXPECT_EQ(silent.receive(std::chrono::seconds(15)), std::nullopt);
    ASSERT_TRUE(online.process().wait_for_error_text(" waiting for Pemrow sender\n", 2, std::chrono::seconds(5)))
        << online.process().error_text();
    EXPECT_EQ(next.receive(std::chrono::seconds(60)), std::optional<std::string>("NA"));

    // The lines of a client that left, in their order.
    const std::string log = kova.main_log();
    std::size_t at = log.find("INFO  found Pemrow sender\r\n");
    for (const char* line : {"receiver pipe got error", "trying to re-create reciver #1", "stop receiver", "create pipe",
                             "create pipe successfully", "Kova receiver is onilne", "waiting for Pemrow sender",
                             "found Pemrow sender", "waiting for Pemrow request: -enable"}) {
        const std::size_t next = log.find(std::string("INFO  ") + line + "\r\n", at);
        EXPECT_NE(next, std::string::npos) << line;
        if (next == std::string::npos) break;
        at = next + 1;
    }
    EXPECT_EQ(count_of(log, "INFO  receiver pipe got error\r\n"), 1u);
    EXPECT_EQ(count_of(log, "INFO  trying to re-create reciver #1\r\n"), 1u);
    EXPECT_EQ(count_of(log, "INFO  create pipe failed\r\n"), 0u);
}

// A client that connects right after another, or while it is served, waits
// its turn: every request sent is read and acted on, also one whose client
// sent it and left at once.
TEST(KovaProgramOnline, EveryRequestOfClientsThatFollowEachOtherAtOnceIsRead) {
    Installation kova;
    OnlineKova online(kova, {"-Pemrow"});
    constexpr int ROUNDS = 10;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        test::PipeTestClient sanity(online.pipe_path());
        sanity.send("-sanity");
        test::PipeTestClient reset(online.pipe_path());
        reset.send("-reset");
        // Neither gets a reply: each sees its connection end once served.
        EXPECT_EQ(sanity.receive(std::chrono::seconds(60)), std::nullopt);
        EXPECT_EQ(reset.receive(std::chrono::seconds(60)), std::nullopt);
    }
    // Then clients that send and leave at once, each followed by one that
    // waits for its answer.
    for (const char* request : {"-sanity", "-reset", "-sanity", "-reset"}) {
        SCOPED_TRACE(request);
        test::PipeTestClient(online.pipe_path()).send(request);
        test::PipeTestClient enable(online.pipe_path());
        enable.send("-enable");
        EXPECT_EQ(enable.receive(std::chrono::seconds(60)), std::optional<std::string>("NA"));
    }
    ASSERT_TRUE(online.wait_until_listening(2 * ROUNDS + 8 + 1)) << online.process().error_text();

    const std::string log = kova.main_log();
    EXPECT_EQ(count_of(log, "INFO  waiting for Pemrow request: -sanity\r\n"), ROUNDS + 2u);
    EXPECT_EQ(count_of(log, "INFO  waiting for Pemrow request: -reset\r\n"), ROUNDS + 2u);
    EXPECT_EQ(count_of(log, "INFO  Pemrow detects time zone changed, reset Kova starting day\r\n"), ROUNDS + 2u);
    EXPECT_EQ(count_of(log, "INFO  Pemrow is sending request for an analysis\r\n"), 4u);
    EXPECT_EQ(count_of(log, "INFO  receiver pipe got error\r\n"), 0u);
}

// A power manager that sends "-enable" and leaves before the reply; returns
// once the reply has failed and Kova waits for the next client with it.
void enable_and_leave(OnlineKova& online) {
    test::ProgramProcess& process = online.process();
    const std::size_t failed = process.count_in_error(" sender pipe got error\n");
    const std::size_t made = process.count_in_error(" create pipe successfully\n");
    {
        test::PipeTestClient leaving(online.pipe_path());
        leaving.send("-enable");
    }
    ASSERT_TRUE(process.wait_for_error_text(" sender pipe got error\n", failed + 1, std::chrono::seconds(60)))
        << process.error_text();
    ASSERT_TRUE(process.wait_for_error_text(" create pipe successfully\n", made + 1)) << process.error_text();
}

// The reply whose client left waits for the next client, which is asked
// first: a "-reset" is acted on and answered with nothing, an "-enable"
// gets the reply without a second analysis.
TEST(KovaProgramOnline, AfterAClientThatLeftTheNextClientsOwnRequestIsServed) {
    Installation kova;
    const fs::path stamp = kova.log_folder() / "start date.log";
    fs::create_directories(kova.log_folder());
    write_file(stamp, today_text(3));
    OnlineKova online(kova, {"-Pemrow", "trigger-0"});
    test::ProgramProcess& process = online.process();
    const std::optional<std::string> table = read_file(kSampleReply);
    // One client, one request; then waits until Kova listens again.
    auto ask = [&](const std::string& request) {
        const std::size_t listening = process.count_in_error(" run receiver\n");
        std::optional<std::string> answer;
        {
            test::PipeTestClient client(online.pipe_path());
            client.send(request);
            answer = client.receive(std::chrono::seconds(60));
        }
        EXPECT_TRUE(online.wait_until_listening(listening + 1)) << process.error_text();
        return answer;
    };

    enable_and_leave(online);
    EXPECT_EQ(ask("-reset"), std::nullopt);
    EXPECT_EQ(read_file(stamp), today_text());
    EXPECT_EQ(ask("-enable"), table);
    EXPECT_EQ(count_of(read_file(kova.powercfg_log()), "\n"), 4u);

    enable_and_leave(online);
    EXPECT_EQ(ask("-enable"), table);
    EXPECT_EQ(count_of(read_file(kova.powercfg_log()), "\n"), 6u);
    EXPECT_EQ(ask("-sanity"), std::nullopt);

    const std::string log = kova.main_log();
    EXPECT_EQ(count_of(log, "INFO  Pemrow sent another request, pending reply dropped\r\n"), 1u);
    EXPECT_EQ(count_of(log, "INFO  delete previous start date..\r\n"), 1u);
    EXPECT_EQ(count_of(log, "INFO  sending message to Pemrow is finished\r\n"), 2u);
    EXPECT_EQ(count_of(log, "INFO  Pemrow is checking Kova namedpipe exist or not, remain status as previous status "
                            "N/A\r\n"),
              1u);
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(KovaProgramOnline, AnInterruptLeavesNoPipeFilesAndAnotherKovaLeavesTheFirstOnesAlone) {
    Installation kova;
    OnlineKova online(kova, {"-Pemrow"});
    EXPECT_EQ(listing(kova.pipe_folder()), (std::vector<std::string>{"Kova_Communicator", "Kova_Communicator.lock"}));

    // A second online Kova on the same pipe finds it in use and gives up.
    Installation other;
    test::ProgramOptions options = other.options({"-Pemrow"});
    options.environment["KOVA_PIPE_DIR"] = kova.pipe_folder().string();
    {
        test::ProgramProcess second(options);
        EXPECT_EQ(second.wait_for_exit(), 1);
    }
    EXPECT_NE(other.main_log().find("[Kova] ERROR Kova crashed. Error: "), std::string::npos);
    EXPECT_EQ(listing(kova.pipe_folder()), (std::vector<std::string>{"Kova_Communicator", "Kova_Communicator.lock"}));
    EXPECT_EQ(online.ask("-enable"), "NA");

    online.process().send_signal(SIGINT);
    EXPECT_EQ(online.process().wait_for_exit(), 1);
    EXPECT_EQ(listing(kova.pipe_folder()), std::vector<std::string>{});
}

TEST(KovaProgramOnline, ACrashWhileAnsweringLeavesNoPipeFiles) {
    Installation kova;
    const fs::path broken = kova.working_folder() / "broken.xml";
    write_file(broken, "<SleepStudy><unclosed>");
    test::ProgramOptions options = kova.options({"-Pemrow", "trigger-0"});
    options.environment["FAKE_POWERCFG_XML_SOURCE"] = broken.string();
    test::ProgramProcess process(options);
    ASSERT_TRUE(process.wait_for_error_text(" run receiver\n")) << process.error_text();
    {
        test::PipeTestClient client((kova.pipe_folder() / "Kova_Communicator").string());
        client.send("-enable");
        EXPECT_EQ(client.receive(std::chrono::seconds(60)), std::nullopt);
    }
    EXPECT_EQ(process.wait_for_exit(), 1);
    EXPECT_NE(kova.main_log().find("[Kova] ERROR Kova crashed. Error: "), std::string::npos);
    EXPECT_EQ(listing(kova.pipe_folder()), std::vector<std::string>{});
}

// Online, the progress output may fail for good (the terminal closed, the
// program that read it ended, a full disk): every request is answered as
// usual, and the main log says why, once for each output that failed.
TEST(KovaProgramOnline, AProgressOutputThatFailsCostsNoAnswer) {
    enum class Broken { standard_output, process_log_disk, process_log_name };
    struct Case {
        const char* name;
        Broken broken;
        const char* reason;
        std::size_t records;  // one for each output that failed
    };
    const Case cases[] = {
        {"standard output whose reader left", Broken::standard_output, "cannot write to standard output: Broken pipe",
         1},
        {"process log on a full disk", Broken::process_log_disk,
         "cannot write the process log: No space left on device", 2},
        {"process log that cannot be made", Broken::process_log_name, "cannot open the process log: Is a directory",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation kova;
        fs::create_directories(kova.log_folder());
        const fs::path process_log = kova.log_folder() / ("sleepstudy_14." + today_text() + ".log");
        test::OutputPipe pipe;
        std::vector<std::string> words{"-Pemrow", "trigger-0"};
        if (c.broken != Broken::standard_output) words.push_back("-log");
        test::ProgramOptions options = kova.options(words);
        switch (c.broken) {
        case Broken::standard_output: options.output_path = pipe.path(); break;
        case Broken::process_log_disk: fs::create_symlink("/dev/full", process_log); break;
        case Broken::process_log_name: fs::create_directory(process_log); break;
        }
        test::ProgramProcess process(options);
        ASSERT_TRUE(process.wait_for_error_text(" run receiver\n")) << process.error_text();
        pipe.stop_reading();

        const std::string pipe_path = (kova.pipe_folder() / "Kova_Communicator").string();
        const auto ask = [&](const std::string& request, std::size_t cycle) {
            std::optional<std::string> answer;
            {
                test::PipeTestClient client(pipe_path);
                client.send(request);
                answer = client.receive(std::chrono::seconds(60));
            }
            EXPECT_TRUE(process.wait_for_error_text(" run receiver\n", cycle)) << process.error_text();
            return answer;
        };
        EXPECT_EQ(ask("-enable", 2), read_file(kSampleReply));
        EXPECT_EQ(ask("-enable", 3), read_file(kSampleReply));
        EXPECT_EQ(ask("-sanity", 4), std::nullopt);
        EXPECT_EQ(process.wait_for_exit(std::chrono::milliseconds(0)), std::nullopt);

        const std::string log = kova.main_log();
        const std::string record = std::string(" [Kova] INFO  [Warning] progress lines are dropped while their "
                                               "output fails: ") + c.reason + "\r\n";
        EXPECT_EQ(count_of(log, record), c.records) << log;
        EXPECT_EQ(count_of(log, "[Warning] progress lines are dropped"), c.records) << log;
        EXPECT_EQ(log.find("Kova crashed"), std::string::npos) << log;
    }
}

// The main log passed its size while the program served: the next request's
// first record moves it, whole, and the request's records start a new one.
TEST(KovaProgramOnline, AMainLogThatGrewPastItsSizeIsMovedAtTheNextRequest) {
    Installation kova;
    OnlineKova online(kova, {"-Pemrow"});
    const fs::path main_log = kova.log_folder() / "Kova.log";
    const std::string before = kova.main_log();
    ASSERT_NE(before.find(" [Kova] INFO  Kova is online\r\n"), std::string::npos);
    fs::resize_file(main_log, 50'000'001);

    EXPECT_EQ(online.ask("-enable"), "NA");
    const std::string previous = read_file(kova.log_folder() / "Kova_prev.log");
    EXPECT_EQ(previous.size(), 50'000'001u);
    EXPECT_EQ(previous.substr(0, before.size()), before);

    // Whole records only, the request's among them.
    const std::string log = kova.main_log();
    ASSERT_TRUE(log.ends_with("\r\n"));
    for (std::size_t at = 0; at < log.size(); at = log.find("\r\n", at) + 2) {
        EXPECT_EQ(log.compare(at, 10, today_text()), 0) << log.substr(at, 80);
        EXPECT_EQ(log.compare(at + 23, 14, " [Kova] INFO  "), 0) << log.substr(at, 80);
    }
    EXPECT_NE(log.find(" [Kova] INFO  need more days\r\n"), std::string::npos) << log;
}

// A serving Kova that waits for its next client, its main log grown past the
// size since its last record: the next record moves it.
struct ServingKovaWithAGrownLog {
    explicit ServingKovaWithAGrownLog(std::uintmax_t size) {
        // Its last record before it waits; a later one would move the log itself.
        EXPECT_TRUE(online.process().wait_for_error_text(" waiting for Pemrow sender\n"))
            << online.process().error_text();
        fs::resize_file(kova.log_folder() / "Kova.log", size);
    }
    Installation kova;
    OnlineKova online{kova, {"-Pemrow"}};
    const fs::path previous_log = kova.log_folder() / "Kova_prev.log";
};

// Another run in the folder finds the log grown past its size while Kova
// serves and moves it at its start: Kova's next records follow the name into
// the new log, after that run's own; none go into the moved one.
TEST(KovaProgramOnline, AnotherRunThatMovesTheGrownLogLeavesTheServiceWritingToTheNewLog) {
    ServingKovaWithAGrownLog serving(50'000'001);
    Installation& kova = serving.kova;
    OnlineKova& online = serving.online;
    const fs::path& previous_log = serving.previous_log;

    test::ProgramOptions options = kova.options({"-help"});
    const fs::path help_output = kova.working_folder() / "help output.txt";
    options.output_path = help_output.string();
    {
        test::ProgramProcess help(options);
        ASSERT_EQ(help.wait_for_exit(), 0) << help.error_text();
    }
    EXPECT_EQ(read_file(help_output), "create new kova log..\n");
    EXPECT_EQ(fs::file_size(previous_log), 50'000'001u);

    EXPECT_EQ(online.ask("-enable"), "NA");
    const std::string log = kova.main_log();
    const auto help_record = log.find(" [Kova] INFO  1. [-force]: ");
    const auto request_record = log.find(" [Kova] INFO  need more days\r\n");
    EXPECT_NE(help_record, std::string::npos) << log;
    EXPECT_NE(request_record, std::string::npos) << log;
    EXPECT_LT(help_record, request_record);
    EXPECT_EQ(fs::file_size(previous_log), 50'000'001u);
}

// Whether the process's main thread waits in a write to its standard output.
bool waits_writing_standard_output(unsigned long pid) {
    std::ifstream calls("/proc/" + std::to_string(pid) + "/syscall");
    std::string number;
    std::string descriptor;
    calls >> number >> descriptor;
    return number == std::to_string(SYS_write) && descriptor == "0x1";
}

// Another run finds the log grown past its size and is about to move it,
// but its output is full, so it waits after its line. Meanwhile the serving
// Kova moves the grown log itself and starts a new one. When the other run
// goes on, it leaves both alone: the grown log is not lost under a new one.
TEST(KovaProgramOnline, AnotherRunThatWaitedToMoveTheGrownLogLeavesTheLogMovedMeanwhileAlone) {
    ServingKovaWithAGrownLog serving(50'000'100);
    Installation& kova = serving.kova;
    const fs::path& previous_log = serving.previous_log;

    test::OutputPipe pipe;
    const std::string filler(pipe.capacity(), '.');
    {
        const int writer = ::open(pipe.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        const ssize_t written = ::write(writer, filler.data(), filler.size());
        ::close(writer);
        ASSERT_EQ(written, static_cast<ssize_t>(filler.size()));
    }
    test::ProgramOptions options = kova.options({"-help"});
    options.output_path = pipe.path();
    test::ProgramProcess other(options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!waits_writing_standard_output(other.id()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(waits_writing_standard_output(other.id())) << other.error_text();

    EXPECT_EQ(serving.online.ask("-enable"), "NA");
    EXPECT_EQ(fs::file_size(previous_log), 50'000'100u);

    const std::string output = pipe.read_slowly(
        4096, [&other] { return other.wait_for_exit(std::chrono::milliseconds(0)).has_value(); },
        std::chrono::seconds(60));
    EXPECT_EQ(other.wait_for_exit(), 0) << other.error_text();
    EXPECT_EQ(output, filler + "create new kova log..\n");
    EXPECT_EQ(fs::file_size(previous_log), 50'000'100u);
    const std::string log = kova.main_log();
    EXPECT_NE(log.find(" [Kova] INFO  need more days\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" [Kova] INFO  1. [-force]: "), std::string::npos) << log;
}

TEST(KovaProgramOnline, AnInterruptEndsOnlyThisProcessWithStatusOne) {
    Installation first_installation;
    Installation second_installation;
    OnlineKova first(first_installation, {"-Pemrow"});
    OnlineKova second(second_installation, {"-Pemrow"});

    first.process().send_signal(SIGINT);
    EXPECT_EQ(first.process().wait_for_exit(), 1);
    EXPECT_NE(first_installation.main_log().find("[Kova] INFO  on_exit\r\n"), std::string::npos);

    EXPECT_EQ(second.ask("-enable"), "NA");
    EXPECT_EQ(second.process().wait_for_exit(std::chrono::milliseconds(0)), std::nullopt);
    second.process().send_signal(SIGTERM);
    EXPECT_EQ(second.process().wait_for_exit(), 1);
}

}  // namespace
}  // namespace kova
