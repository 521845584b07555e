// End-to-end tests of the Kova program offline: the real executable, copied
// into a folder of its own, on reports named on the command line. Its
// standard output and schedule record must equal those that the Linux build
// recorded in tests/data/expected, on every platform.

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analyzer/kova_algorithm.h"
#include "kova_installation.h"
#include "output_pipe.h"
#include "platform/file_path.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using test::count_of;
using test::Installation;
using test::kSampleReport;
using test::read_file;
using test::read_file_part;
using test::write_file;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// --- Offline ---------------------------------------------------------------

TEST(KovaProgramOffline, AnalysesAReportNamedOnTheCommandLine) {
    Installation kova;
    kova.put_report(kSampleReport, "my report.xml");
    ASSERT_EQ(kova.run({"my report.xml"}), 0) << kova.error_text();
    EXPECT_FALSE(fs::exists(kova.powercfg_log()));
    const std::string output = kova.output();
    EXPECT_NE(output.find("parsing " + kova.log_folder_text() + "my report.xml"), std::string::npos);
    EXPECT_NE(output.find("idle intervals by day:\n\t Sunday ['"), std::string::npos);
    EXPECT_EQ(fs::file_size(kova.working_folder() / "wmi_of_idle_intervals.txt"), 128u);
}

// The word reaches the program as typed, also beyond ASCII, and names the file.
TEST(KovaProgramOffline, AReportNameBeyondAsciiOnTheCommandLine) {
    Installation kova;
    const std::string name = "rapport d'\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.xml";
    kova.put_report(kSampleReport, name);
    ASSERT_EQ(kova.run({name}), 0) << kova.error_text();
    const std::string output = kova.output();
    EXPECT_EQ(output.rfind("parsing " + kova.log_folder_text() + name + " \n", 0), 0u) << output.substr(0, 200);
    EXPECT_NE(output.find("idle intervals by day:"), std::string::npos);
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

// The program folder's name goes beyond ASCII: the report tool, the archive
// and the process log all get it through.
TEST(KovaProgramOffline, LogOptionSendsTheAnalysisIntoTheProcessLogButNotPowercfg) {
    Installation kova("Kova pr\xC3\xB6gram");
    ASSERT_EQ(kova.run({"-log"}), 0) << kova.error_text();
    const std::string output = kova.output();
    EXPECT_EQ(output.find("idle intervals by day:"), std::string::npos);
    // The report tool keeps the standard output the program started with.
    EXPECT_EQ(count_of(output, "fake powercfg: wrote"), 2u);

    const fs::path process_log = kova.log_folder() / ("sleepstudy_14." + test::today_text() + ".log");
    const std::string text = read_file(process_log);
    EXPECT_EQ(text.rfind("saving log to: " + kova.log_folder_text() + process_log.filename().string() + "\r\n", 0), 0u);
    EXPECT_NE(text.find("generating sleepstudy..\r\n"), std::string::npos);
    EXPECT_NE(text.find("idle intervals by day:\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(kova.working_folder() / "wmi_of_idle_intervals.txt"));
    EXPECT_TRUE(fs::exists(kova.log_folder() / ("sleepstudy_14." + test::today_text() + ".zip")));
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

// A main log that cannot be opened (here a folder in its place) ends the
// start with status 1, and the line names the system's reason.
TEST(KovaProgramOffline, AMainLogThatCannotBeOpenedEndsTheStartWithTheSystemsReason) {
    Installation kova;
    fs::create_directories(kova.log_folder() / "Kova.log");
    EXPECT_EQ(kova.run({"-help"}), 1);
    const std::string text = kova.error_text();
    const std::string start =
        "Kova could not start: cannot open log file '" + kova.log_folder_text() + "Kova.log': ";
    const auto at = text.find(start);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string reason = text.substr(at + start.size(), text.find('\n', at) - at - start.size());
    EXPECT_NE(reason.find_first_not_of(" \r"), std::string::npos) << text;
    EXPECT_TRUE(fs::is_directory(kova.log_folder() / "Kova.log"));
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
            // Kept at start; the first record takes it past the size, and the
            // next one moves it, whole, while the program runs.
            EXPECT_EQ(kova.output(), "");
            // Its start and what came after the old text are read, not the
            // 50 MB between them.
            const fs::path previous = kova.log_folder() / "Kova_prev.log";
            EXPECT_EQ(read_file_part(previous, 0, 12), "old record\r\n");
            // Only the first record came after the old text.
            const std::string added = read_file_part(previous, size);
            EXPECT_EQ(count_of(added, "\r\n"), 1u) << added;
            EXPECT_TRUE(added.ends_with(" [Kova] INFO  called set_exit_handler\r\n")) << added;
            const std::string log = kova.main_log();
            EXPECT_EQ(log.find("called set_exit_handler"), std::string::npos);
            EXPECT_NE(log.find(" [Kova] INFO  1. [-force]"), std::string::npos);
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

// --- Recorded output ---------------------------------------------------------

struct RecordedRun {
    const char* name;   // the report's file name in the log folder
    fs::path report;
};

void PrintTo(const RecordedRun& run, std::ostream* os) { *os << run.name; }

const RecordedRun kRecordedRuns[] = {
    {"sleepstudy_28.xml", kSampleReport},
    {"sleepstudy_14.xml", fs::path(KOVA_GENERATED_DIR) / "sleepstudy_14.xml"},
    {"sleepstudy_42.xml", fs::path(KOVA_GENERATED_DIR) / "sleepstudy_42.xml"},
};

const fs::path kExpectedFolder = fs::path(KOVA_TEST_DATA_DIR) / "expected";
constexpr const char* kLogFolderMark = "<log folder>";

class RecordedOutput : public ::testing::TestWithParam<RecordedRun> {};

// The program folder's name has a blank and letters beyond ASCII, which the
// program must carry through to every file it opens.
TEST_P(RecordedOutput, StandardOutputAndScheduleRecordAreThoseRecorded) {
    const RecordedRun& run = GetParam();
    Installation kova("Kova pr\xC3\xB6gram \xE2\x82\xAC");
    kova.put_report(run.report, run.name);
    ASSERT_EQ(kova.run({run.name}), 0) << kova.error_text();

    // Every line end is the platform's own; the path of the log folder is
    // the only text that depends on the installation.
    const std::string expected_name = fs::path(run.name).stem().string() + ".out";
    const std::string expected = read_file(kExpectedFolder / expected_name);
    EXPECT_FALSE(expected.empty()) << "no recorded output " << expected_name;
    const std::string output = replaced(kova.raw_output(), kova.log_folder_text(), kLogFolderMark);
    const std::string want = replaced(expected, "\n", test::TEXT_LINE_END);
    if (output != want) {
        // Left in the test's working folder for a look (or, after an
        // intended change on Linux, to replace the recorded one).
        write_file(fs::current_path() / (expected_name + ".actual"), test::with_newlines(output));
    }
    EXPECT_TRUE(output == want) << "standard output differs from " << expected_name << "; see "
                                << (fs::current_path() / (expected_name + ".actual")).string();

    EXPECT_EQ(read_file(kova.working_folder() / "wmi_of_idle_intervals.txt"),
              read_file(kExpectedFolder / "wmi_of_idle_intervals.txt"));
}

INSTANTIATE_TEST_SUITE_P(Reports, RecordedOutput, ::testing::ValuesIn(kRecordedRuns),
                         [](const ::testing::TestParamInfo<RecordedRun>& info) {
                             return fs::path(info.param.name).stem().string();
                         });

// A parent may hand the program a standard output in no-wait mode: a full
// pipe then refuses a write instead of holding it. Read slowly, the pipe
// still gets every byte, and the run ends as usual.
TEST(KovaProgramOffline, ANonBlockingPipeReadSlowlyGetsEveryByte) {
    Installation kova;
    kova.put_report(kSampleReport, "sleepstudy_28.xml");
    test::OutputPipe pipe;
    test::ProgramOptions options = kova.options({"sleepstudy_28.xml"});
    options.output_path = pipe.path();
    options.nonblocking_output = true;
    test::ProgramProcess process(options);
    const std::string output = pipe.read_slowly(
        512, [&process] { return process.wait_for_exit(std::chrono::milliseconds(0)).has_value(); },
        std::chrono::seconds(120));
    EXPECT_EQ(process.wait_for_exit(), 0) << process.error_text();

    const std::string expected = read_file(kExpectedFolder / "sleepstudy_28.out");
    const std::string received = test::with_newlines(replaced(output, kova.log_folder_text(), kLogFolderMark));
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "the output differs from sleepstudy_28.out";
}

struct RecordingBackend : PictureBackend {
    std::vector<TimeBarPicture> saved;
    void show(const TimeBarPicture&) override {}
    void save(const TimeBarPicture& picture, const std::string&) override { saved.push_back(picture); }
};

TEST(KovaProgramOffline, SavedPictureReadsBackAtTheSizeOfItsLayout) {
    Installation kova;
    kova.put_report(kSampleReport, "sleepstudy_28.xml");
    ASSERT_EQ(kova.run({"sleepstudy_28.xml", "-pic=save"}), 0) << kova.error_text();
    const fs::path picture = kova.log_folder() / ("sleepstudy_28." + test::today_text() + ".png");
    ASSERT_TRUE(fs::exists(picture));

    // The same analysis here gives the picture's model and so its layout.
    Kova_Algorithm engine;
    auto backend = std::make_shared<RecordingBackend>();
    engine.picture_backend = backend;
    std::ostringstream ignored;
    {
        ScopedOutputSink sink(ignored);
        engine.analyze_sleepstudy(kova.log_folder_text(), "sleepstudy_28.xml", true, "save");
    }
    ASSERT_EQ(backend->saved.size(), 1u);
    const PictureLayout layout = layout_time_bar_picture(backend->saved[0]);

    cairo_surface_t* png = cairo_image_surface_create_from_png(platform::path_text(picture).c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), layout.width);
    EXPECT_EQ(cairo_image_surface_get_height(png), layout.height);
    cairo_surface_destroy(png);
}

}  // namespace
}  // namespace kova
