// End-to-end tests of the Kova program: the real executable, copied into a
// folder with a blank in its name, a stand-in powercfg first on PATH and the
// power manager's pipe in a private folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "control_test_support.h"
#include "pipe_test_client.h"
#include "program_process.h"
#include "time_operation/clock.h"
#include "time_operation/time_operation.h"

#ifndef KOVA_PROGRAM_PATH
#error "the tests need the path of the Kova program"
#endif

namespace kova {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

const fs::path kSampleReport = fs::path(KOVA_TEST_DATA_DIR) / ".." / ".." / "examples" / "sleepstudy_28.xml";
const fs::path kToolsFolder = fs::path(KOVA_TEST_DATA_DIR) / ".." / "tools";

std::string today_text(int days_back = 0) {
    return transform_datetime_to_str(DateTime{today_local() - std::chrono::days{days_back}}, YEAR_MONTH_DATE_FORMAT);
}

std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// One installed copy of the program with its own folders.
class Installation {
public:
    Installation() {
        fs::create_directory(program_folder());
        fs::copy_file(KOVA_PROGRAM_PATH, program_folder() / "Kova");
        fs::create_directory(pipe_folder());
        ::chmod(pipe_folder().c_str(), 0700);
        fs::create_directory(working_folder());
    }

    fs::path program_folder() const { return root_.path() / "Kova program"; }
    fs::path log_folder() const { return program_folder() / "log"; }
    fs::path pipe_folder() const { return root_.path() / "pipe"; }
    fs::path working_folder() const { return root_.path() / "work"; }
    fs::path output_path() const { return root_.path() / "stdout.txt"; }
    fs::path powercfg_log() const { return root_.path() / "powercfg.log"; }
    std::string output() const { return read_file(output_path()); }
    std::string main_log() const { return read_file(log_folder() / "Kova.log"); }

    void put_report(const fs::path& source, const std::string& name) {
        fs::create_directories(log_folder());
        fs::copy_file(source, log_folder() / name, fs::copy_options::overwrite_existing);
    }

    test::ProgramOptions options(std::vector<std::string> words) const {
        test::ProgramOptions options;
        options.argv = {(program_folder() / "Kova").string()};
        options.argv.insert(options.argv.end(), words.begin(), words.end());
        options.working_folder = working_folder().string();
        options.output_path = output_path().string();
        const char* path = std::getenv("PATH");
        options.environment = {
            {"PATH", fs::canonical(kToolsFolder).string() + ":" + (path ? path : "/usr/bin:/bin")},
            {"KOVA_PIPE_DIR", pipe_folder().string()},
            {"FAKE_POWERCFG_LOG", powercfg_log().string()},
            {"FAKE_POWERCFG_XML_SOURCE", fs::canonical(kSampleReport).string()},
        };
        for (const auto& [name, value] : extra_environment_) options.environment[name] = value;
        return options;
    }

    void set_environment(const std::string& name, const std::string& value) {
        extra_environment_[name] = value;
    }

    // Runs the program to its end and returns its exit status.
    int run(std::vector<std::string> words, std::vector<int> closed_streams = {}) {
        test::ProgramOptions opts = options(std::move(words));
        opts.closed_streams = std::move(closed_streams);
        test::ProgramProcess process(opts);
        const std::optional<int> status = process.wait_for_exit();
        last_error_text_ = process.error_text();
        return status.value_or(-1);
    }

    const std::string& error_text() const { return last_error_text_; }

private:
    test::TempFolder root_;
    std::string last_error_text_;
    std::map<std::string, std::string> extra_environment_;
};

// --- Offline ---------------------------------------------------------------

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

TEST(KovaProgramOffline, AnalysesAReportNamedOnTheCommandLine) {
    Installation kova;
    kova.put_report(kSampleReport, "my report.xml");
    ASSERT_EQ(kova.run({"my report.xml"}), 0) << kova.error_text();
    EXPECT_FALSE(fs::exists(kova.powercfg_log()));
    const std::string output = kova.output();
    EXPECT_NE(output.find("parsing " + kova.log_folder().string() + "/my report.xml"), std::string::npos);
    EXPECT_NE(output.find("idle intervals by day:\n\t Sunday ['"), std::string::npos);
    EXPECT_EQ(fs::file_size(kova.working_folder() / "wmi_of_idle_intervals.txt"), 128u);
}

TEST(KovaProgramOffline, ATriggerWordThatIsNoNumberDoesNotStopTheAnalysis) {
    Installation kova;
    kova.put_report(kSampleReport, "report.xml");
    ASSERT_EQ(kova.run({"trigger-x", "report.xml"}), 0) << kova.error_text();
    EXPECT_NE(kova.output().find("idle intervals by day:"), std::string::npos);
    const std::string log = kova.main_log();
    EXPECT_NE(log.find("[Kova] INFO  trigger days: x\r\n"), std::string::npos);
    EXPECT_NE(log.find("[Kova] INFO  Kova is offline\r\n"), std::string::npos);
    EXPECT_EQ(log.find("invalid argument"), std::string::npos);
}

TEST(KovaProgramOffline, LogOptionSendsTheAnalysisIntoTheProcessLogButNotPowercfg) {
    Installation kova;
    ASSERT_EQ(kova.run({"-log"}), 0) << kova.error_text();
    const std::string output = kova.output();
    EXPECT_EQ(output.find("idle intervals by day:"), std::string::npos);
    // The report tool keeps the standard output the program started with.
    EXPECT_EQ(count_of(output, "fake powercfg: wrote"), 2u);

    const fs::path process_log = kova.log_folder() / ("sleepstudy_14." + today_text() + ".log");
    const std::string text = read_file(process_log);
    EXPECT_EQ(text.rfind("saving log to: " + process_log.string() + "\r\n", 0), 0u);
    EXPECT_NE(text.find("generating sleepstudy..\r\n"), std::string::npos);
    EXPECT_NE(text.find("idle intervals by day:\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(kova.working_folder() / "wmi_of_idle_intervals.txt"));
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

TEST(KovaProgramOffline, WordsThatStopTheAnalysisEndTheProgramQuietly) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> records;
    };
    const std::vector<Case> cases = {
        {{"-help"}, {"1. [-force]: Kova will analyze", "4. [-log]: the result will save to log",
                     "7. [-pic=(option)]: Kova will draw a picture"}},
        {{"10", "20"}, {"analyze days: 10", "days should over 14, abort analyzing", "analyze days: 20"}},
        {{"-bogus"}, {"invalid argument"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        Installation kova;
        ASSERT_EQ(kova.run(c.words), 0) << kova.error_text();
        const std::string log = kova.main_log();
        std::size_t at = 0;
        for (const std::string& record : c.records) {
            at = log.find("[Kova] INFO  " + record, at);
            EXPECT_NE(at, std::string::npos) << record;
        }
        EXPECT_EQ(log.find("Kova is offline"), std::string::npos);
        EXPECT_EQ(kova.output(), "");
        EXPECT_FALSE(fs::exists(kova.powercfg_log()));
    }
}

TEST(KovaProgramOffline, AReportThatFailsToParseIsLoggedAsACrashWithStatusOne) {
    Installation kova;
    fs::create_directories(kova.log_folder());
    write_file(kova.log_folder() / "broken.xml", "<SleepStudy><unclosed>");
    EXPECT_EQ(kova.run({"broken.xml"}), 1);
    EXPECT_NE(kova.main_log().find(" [Kova] ERROR Kova crashed. Error: "), std::string::npos);
    EXPECT_NE(kova.error_text().find(" Kova crashed. Error: "), std::string::npos);
}

TEST(KovaProgramOffline, RotatesTheMainLogOnlyAboveFiftyMillionBytes) {
    for (const std::uintmax_t size : {50'000'000u, 50'000'001u}) {
        SCOPED_TRACE(size);
        Installation kova;
        fs::create_directories(kova.log_folder());
        const fs::path main_log = kova.log_folder() / "Kova.log";
        write_file(main_log, "old record\r\n");
        fs::resize_file(main_log, size);
        ASSERT_EQ(kova.run({"-help"}), 0) << kova.error_text();
        if (size == 50'000'000u) {
            EXPECT_EQ(kova.output(), "");
            EXPECT_GT(fs::file_size(main_log), size);
            EXPECT_FALSE(fs::exists(kova.log_folder() / "Kova_prev.log"));
        } else {
            EXPECT_EQ(kova.output(), "create new kova log..\n");
            EXPECT_EQ(fs::file_size(kova.log_folder() / "Kova_prev.log"), size);
            const std::string log = kova.main_log();
            EXPECT_EQ(log.find("old record"), std::string::npos);
            EXPECT_NE(log.find("called set_exit_handler"), std::string::npos);
        }
    }
}

TEST(KovaProgramOffline, RunsWithoutStandardStreamsAndKeepsItsFilesApart) {
    for (const std::vector<int>& closed : std::vector<std::vector<int>>{{1}, {2}, {0, 1, 2}}) {
        SCOPED_TRACE("closed: " + std::to_string(closed.front()) + " ... " + std::to_string(closed.back()));
        Installation kova;
        kova.put_report(kSampleReport, "report.xml");
        ASSERT_EQ(kova.run({"report.xml"}, closed), 0);
        // A file that took a standard stream's place would catch the progress
        // lines or the console copy of the records.
        const std::string log = kova.main_log();
        EXPECT_EQ(count_of(log, "\n"), 2u);
        EXPECT_EQ(count_of(log, " [Kova] INFO  "), 2u);
        EXPECT_NE(log.find("Kova is offline"), std::string::npos);
        EXPECT_EQ(fs::file_size(kova.working_folder() / "wmi_of_idle_intervals.txt"), 128u);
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
