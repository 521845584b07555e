/*
 * Runs the engine's sleep study acquisition with a fake powercfg in place of the real tool and
 * checks what it started, printed, archived and deleted. The fixture sets PATH, the call log, the
 * clock and the output sink before a test calls generate(). Environment variables set by a test
 * then choose how the fake behaves. The fake's runs are read back from calls.log, the engine's
 * lines from the captured stream, and the reports from the zip file, whose name carries the fixed
 * date 2021-05-16.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "analyzer/kova_algorithm.h"
#include "records_test_support.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// The compression method is kept beside the content, so that a test can require entries to be
// stored and not deflated.
struct StoredEntry {
    std::string name;
    int method;
    std::string bytes;
};

// Entries come back in archive order, which lets tests expect the HTML report at index 0 and the
// XML report at 1. ZIP_CHECKCONS makes libzip run stricter consistency checks on opening, so a
// damaged archive ends in the exception below.
std::vector<StoredEntry> read_archive(const fs::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) throw std::runtime_error("cannot open " + path.string());
    std::vector<StoredEntry> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, i, 0, &st);
        std::string bytes(st.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        const zip_int64_t got = zip_fread(file, bytes.data(), st.size);
        zip_fclose(file);
        // A failed read returns -1 and becomes empty content, a short one is cut to what arrived;
        // either way the caller's comparison of bytes fails.
        bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        // st.name points into memory owned by the archive, so it has to be copied into the entry
        // before zip_close.
        entries.push_back({st.name, st.comp_method, bytes});
    }
    zip_close(archive);
    return entries;
}

// A final line end adds no empty line: "a\nb\n" gives two lines and empty text gives none. The
// size of calls() is therefore the number of tool runs.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Only whole lines count; the text inside a longer line does not.
std::size_t count_lines(const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (const std::string& l : lines_of(text)) n += l == line;
    return n;
}

// The fake powercfg first on PATH, the clock fixed at 2021-05-16 10:00, the
// engine's lines captured. The log folder name holds blanks and shell
// characters: no shell may see it.
class Acquisition : public ::testing::Test {
protected:
    Acquisition()
        : path_("PATH", test::tools_dir().string() + ":" + std::getenv("PATH")),
          call_log_("FAKE_POWERCFG_LOG", (tmp_.path() / "calls.log").string()),
          clock_(make_datetime(2021, 5, 16, 10)),
          sink_(out_) {}

    // Ends in a slash, so tests append file names directly. The folder does not exist until a test
    // or the engine creates it.
    std::string folder() const { return tmp_.folder() + "log $(x) 'a';b/"; }
    // Returns the XML report's name without its folder, or an empty string when no usable pair of
    // reports appeared. The default of 3 retries allows four attempts.
    std::string generate(const std::string& days = "14", std::int64_t retry_count = 3) {
        return engine_.generate_sleepstudy(days, folder(), retry_count);
    }
    std::vector<std::string> calls() const { return lines_of(read_file(tmp_.path() / "calls.log")); }
    std::string output() const { return out_.str(); }
    void make_folder() const { fs::create_directory(folder()); }

    // Reports left from an earlier run, an hour old.
    void leave_stale_reports(const std::string& stem) const {
        // Tolerates an existing folder, so a test can make its reports stale again between two
        // acquisitions.
        if (!fs::exists(folder())) make_folder();
        for (const char* ext : {".html", ".xml"}) {
            const fs::path file = folder() + stem + ext;
            write_file(file, "old report");
            // File times come from the system and not from the fixed clock, so the hour is taken
            // off the time the file just received.
            fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
        }
    }

    // Members are built in this order and destroyed in reverse: tmp_ must exist before call_log_
    // takes a path from it, and out_ before sink_ refers to it.
    TempDir tmp_;
    ScopedEnv path_;
    ScopedEnv call_log_;
    ScopedLocalClock clock_;
    std::ostringstream out_;
    ScopedOutputSink sink_;
    Kova_Algorithm engine_;
};

TEST_F(Acquisition, RunsBothReportsWithoutAShellAndArchivesThemStored) {
    ScopedEnv source("FAKE_POWERCFG_XML_SOURCE", test::sleepstudy_data("kinds.xml").string());
    make_folder();

    EXPECT_EQ(generate(), "sleepstudy_14.xml");

    const std::string html = folder() + "sleepstudy_14.html";
    const std::string xml = folder() + "sleepstudy_14.xml";
    // The fake separates its arguments by tabs in the log. A path with blanks, quotes and $(x)
    // that arrives as one unchanged argument shows that no shell split or expanded it. The HTML
    // report is asked for first, and only the second call has /xml.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "/sleepstudy\t/duration\t14\t/output\t" + html,
                           "/sleepstudy\t/xml\t/duration\t14\t/output\t" + xml,
                       }));
    const std::string archive = folder() + "sleepstudy_14.2021-05-16.zip";
    EXPECT_EQ(output(), "generating sleepstudy..\nsave sleepstudy zip file to: " + archive + "\n");
    // the children keep the process's own standard output
    EXPECT_EQ(output().find("fake powercfg"), std::string::npos);

    const auto entries = read_archive(archive);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "sleepstudy_14.html");
    EXPECT_EQ(entries[1].name, "sleepstudy_14.xml");
    for (const auto& entry : entries) EXPECT_EQ(entry.method, ZIP_CM_STORE) << entry.name;
    EXPECT_EQ(entries[0].bytes, read_file(html));
    // Compared with the fixture and not with the file in the folder, so the content is checked
    // over the whole way from the tool into the archive.
    EXPECT_EQ(entries[1].bytes, read_file(test::sleepstudy_data("kinds.xml")));
}

TEST_F(Acquisition, MissingFolderIsCreatedOneLevelOnly) {
    EXPECT_EQ(generate("21"), "sleepstudy_21.xml");
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_TRUE(fs::exists(folder() + "sleepstudy_21.2021-05-16.zip"));

    // The parent folder "a" does not exist and is not created. The call count stays at the 2 of
    // the first acquisition, so the failure comes before the tool is started.
    EXPECT_THROW(engine_.generate_sleepstudy("21", folder() + "a/b/"), fs::filesystem_error);
    EXPECT_EQ(calls().size(), 2u);
}

// An attempt runs the tool twice, once per report, so the calls are 2 * (1 + retries used). With
// three failing attempts and 3 retries the fourth attempt succeeds after 8 calls; with four
// failing ones the retries are used up and the result is empty. A retry count of -1 acts like 0:
// one attempt, 2 calls.
TEST_F(Acquisition, RetriesUntilBothReportsAppear) {
    struct Case {
        const char* mode;
        const char* fail_first;
        std::int64_t retry_count;
        std::string result;
        std::size_t retries_printed;
        std::size_t calls;
    };
    const std::vector<Case> cases = {
        {"write", "1", 3, "sleepstudy_14.xml", 1, 4},
        {"write", "3", 3, "sleepstudy_14.xml", 3, 8},
        {"write", "4", 3, "", 3, 8},
        {"nothing", "0", 3, "", 3, 8},
        {"html-only", "0", 3, "", 3, 8},
        {"nothing", "0", 0, "", 0, 2},
        {"nothing", "0", -1, "", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ", failing first " + c.fail_first + ", retries " +
                     std::to_string(c.retry_count));
        // The log gathers calls over several acquisitions, and the folder and stream keep their
        // content too, so each row has to start from nothing for its counts to hold.
        fs::remove_all(folder());
        fs::remove(tmp_.path() / "calls.log");
        out_.str("");
        ScopedEnv mode("FAKE_POWERCFG_MODE", c.mode);
        ScopedEnv fail("FAKE_POWERCFG_FAIL_FIRST", c.fail_first);

        EXPECT_EQ(generate("14", c.retry_count), c.result);
        EXPECT_EQ(calls().size(), c.calls);
        // One such line is printed per attempt, hence half the number of calls.
        EXPECT_EQ(count_lines(output(), "generating sleepstudy.."), c.calls / 2);
        EXPECT_EQ(count_lines(output(), "trying to generating sleepstudy again"), c.retries_printed);
        const bool archived = !c.result.empty();
        // The warning comes once at the end and not once per failed attempt.
        EXPECT_EQ(count_lines(output(), "[Warning] cannot find sleepstudy files to zip"), archived ? 0u : 1u);
        EXPECT_EQ(fs::exists(folder() + "sleepstudy_14.2021-05-16.zip"), archived);
    }
}

TEST_F(Acquisition, StaleReportsDoNotCount) {
    leave_stale_reports("sleepstudy_14");
    {
        ScopedEnv mode("FAKE_POWERCFG_MODE", "nothing");
        // Both files exist from the start, yet all four attempts are made: reports older than the
        // acquisition are not accepted.
        EXPECT_EQ(generate(), "");
    }
    EXPECT_EQ(calls().size(), 8u);
    EXPECT_FALSE(fs::exists(folder() + "sleepstudy_14.2021-05-16.zip"));

    // a fresh HTML report beside a stale XML report is not a report either
    {
        ScopedEnv mode("FAKE_POWERCFG_MODE", "html-only");
        EXPECT_EQ(generate("14", 0), "");
    }
    EXPECT_FALSE(fs::exists(folder() + "sleepstudy_14.2021-05-16.zip"));
}

TEST_F(Acquisition, FreshReportsReplaceStaleOnesAndTheDaysArchive) {
    leave_stale_reports("sleepstudy_14");
    const std::string archive = folder() + "sleepstudy_14.2021-05-16.zip";
    // Something that is no zip file already has the archive's name. It must be replaced, since
    // opening it to add entries could not work.
    write_file(archive, "not an archive");
    ScopedEnv fail("FAKE_POWERCFG_FAIL_FIRST", "1");

    EXPECT_EQ(generate(), "sleepstudy_14.xml");
    auto entries = read_archive(archive);
    ASSERT_EQ(entries.size(), 2u);
    // The first attempt fails as set above, so the archived report has to be the one from attempt
    // 2.
    EXPECT_EQ(entries[0].bytes, "<html><body>sleep study, attempt 2</body></html>\n");

    // a second acquisition the same day leaves one archive, the later one
    leave_stale_reports("sleepstudy_14");
    // The fake goes on counting attempts, so this acquisition is attempt 3, past the one failing
    // attempt, and succeeds at once.
    EXPECT_EQ(generate(), "sleepstudy_14.xml");
    entries = read_archive(archive);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].bytes, "<html><body>sleep study, attempt 3</body></html>\n");
    std::size_t archives = 0;
    // Also catches a second archive under another name, such as a leftover work file ending in
    // .zip.
    for (const auto& e : fs::directory_iterator(folder())) archives += e.path().extension() == ".zip";
    EXPECT_EQ(archives, 1u);
}

// Files take their times from a coarse clock: a rewrite within the same tick
// would keep even the status-change time. Waits, bounded, until a file
// written now gets a later one than `path` has.
void wait_for_file_clock_past(const fs::path& path, const fs::path& probe) {
    struct stat before;
    // A failed ASSERT only returns from this function, so the caller has to wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(::stat(path.c_str(), &before), 0) << path;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        write_file(probe, "tick");
        struct stat now;
        ASSERT_EQ(::stat(probe.c_str(), &now), 0);
        // The probe is written after the file at path, so a status-change time that differs at all
        // is a later one.
        if (now.st_ctim.tv_sec != before.st_ctim.tv_sec || now.st_ctim.tv_nsec != before.st_ctim.tv_nsec) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the file clock does not move";
    }
    fs::remove(probe);
}

// A report tool that puts its reports in place keeping an old modification
// time (copying with the time stamps, or linking a new file) makes fresh
// reports every time, not only the first time.
TEST_F(Acquisition, ReportsWithOldModificationTimesAreFreshEveryTime) {
    for (const char* mode : {"copy-old-times", "link-old-times"}) {
        SCOPED_TRACE(mode);
        fs::remove_all(folder());
        fs::remove(tmp_.path() / "calls.log");
        ScopedEnv tool_mode("FAKE_POWERCFG_MODE", mode);
        const std::string archive = folder() + "sleepstudy_14.2021-05-16.zip";

        // With no retries a fresh report that is mistaken for an old one shows up as an empty
        // result instead of being hidden by another attempt.
        EXPECT_EQ(generate("14", 0), "sleepstudy_14.xml");
        ASSERT_EQ(read_archive(archive).at(0).bytes, "<html><body>sleep study, attempt 1</body></html>\n");
        const auto old_time = fs::last_write_time(folder() + "sleepstudy_14.xml");
        ASSERT_NO_FATAL_FAILURE(wait_for_file_clock_past(folder() + "sleepstudy_14.xml", tmp_.path() / "probe"));
        out_.str("");

        EXPECT_EQ(generate("14", 0), "sleepstudy_14.xml");
        EXPECT_EQ(output(), "generating sleepstudy..\nsave sleepstudy zip file to: " + archive + "\n");
        EXPECT_EQ(read_archive(archive).at(0).bytes, "<html><body>sleep study, attempt 2</body></html>\n");
        // The modification time is the same after both runs, so it cannot be what told the second
        // report from the first.
        EXPECT_EQ(fs::last_write_time(folder() + "sleepstudy_14.xml"), old_time);
    }
}

TEST_F(Acquisition, ArchiveThatCannotBeWrittenFails) {
    make_folder();
    // A folder under the archive's name makes writing it fail after both reports were produced. It
    // must stay, with nothing placed inside.
    fs::create_directory(folder() + "sleepstudy_14.2021-05-16.zip");
    EXPECT_THROW(generate(), std::runtime_error);
    EXPECT_TRUE(fs::is_empty(folder() + "sleepstudy_14.2021-05-16.zip"));
}

// An archive is removed when its age in days exceeds the requested 14: on 16 May the one of 1 May
// is 15 days old and goes, the one of 2 May is 14 days old and stays. The stem may stand anywhere
// in the name, which is why the x_ file is removed too.
TEST_F(Acquisition, CleanUpRemovesOnlyOldArchivesOfTheStem) {
    make_folder();
    const std::vector<std::string> files = {
        "sleepstudy_14.2021-05-01.zip",  // 15 days: removed
        "sleepstudy_14.2021-05-02.zip",  // 14 days: kept
        "sleepstudy_14.2021-05-20.zip",  // after today: kept
        "sleepstudy_14.zip",             // date text "zip"
        "sleepstudy_14zip",              // no date piece at all
        "sleepstudy_14.2021-13-45.zip",  // no such date
        "sleepstudy_14.2021-04-01.ZIP",  // not "zip"
        "sleepstudy_14.2021-04-01.log",
        "sleepstudy_14.2021-04-01.png",
        "other_7.2021-01-01.zip",  // another stem
        "x_sleepstudy_14_old.2020-12-31.zip",
    };
    for (const auto& name : files) write_file(folder() + name, "x");
    fs::create_directory(folder() + "sleepstudy_14.2021-04-02.zip");  // a folder is never removed

    EXPECT_EQ(generate(), "sleepstudy_14.xml");

    // The lines follow the sorted file names, so the order in which the file system lists the
    // folder does not matter. Kept archives and files with another ending or stem print nothing.
    // All of this comes before the first report is generated.
    const std::vector<std::string> clean_up = {
        "delete sleepstudy_14.2021-04-02.zip",
        "delete sleepstudy_14.2021-04-02.zip failed",
        "delete sleepstudy_14.2021-05-01.zip",
        "transform zip file date failed: sleepstudy_14.2021-13-45.zip",
        "transform zip file date failed: sleepstudy_14.zip",
        "transform zip file date failed: sleepstudy_14zip",
        "delete x_sleepstudy_14_old.2020-12-31.zip",
        "generating sleepstudy..",
    };
    const auto printed = lines_of(output());
    // Stops the test when fewer lines were printed, as the range below would otherwise run past
    // the end of the vector.
    ASSERT_GE(printed.size(), clean_up.size());
    EXPECT_EQ(std::vector<std::string>(printed.begin(), printed.begin() + clean_up.size()), clean_up);

    for (const auto& name : files) {
        const bool removed = name == "sleepstudy_14.2021-05-01.zip" || name == "x_sleepstudy_14_old.2020-12-31.zip";
        EXPECT_EQ(fs::exists(folder() + name), !removed) << name;
    }
    EXPECT_TRUE(fs::is_directory(folder() + "sleepstudy_14.2021-04-02.zip"));
}

// The days text serves as part of the stem, as the age limit and as the tool's argument. With "1",
// the archive of 14 May is two days old and goes, while that of 15 May is exactly one day old and
// stays.
TEST_F(Acquisition, RetentionComesFromTheDaysText) {
    make_folder();
    const std::string huge = "99999999999999999999999";
    for (const std::string& name : std::vector<std::string>{"sleepstudy_14.2021-05-14.zip", "sleepstudy_14.2021-05-15.zip",
                                   "sleepstudy_" + huge + ".1900-01-01.zip"}) {
        write_file(folder() + name, "x");
    }
    // the stem sleepstudy_1 lies inside sleepstudy_14...: judged against one day
    EXPECT_EQ(generate("1", 0), "sleepstudy_1.xml");
    EXPECT_FALSE(fs::exists(folder() + "sleepstudy_14.2021-05-14.zip"));
    EXPECT_TRUE(fs::exists(folder() + "sleepstudy_14.2021-05-15.zip"));

    // a day count beyond 64 bits is longer than any age
    EXPECT_EQ(generate(huge, 0), "sleepstudy_" + huge + ".xml");
    EXPECT_TRUE(fs::exists(folder() + "sleepstudy_" + huge + ".1900-01-01.zip"));
    // Calls 0 and 1 belong to the first acquisition, so index 2 is the HTML run of this one. The
    // digits reach the tool as given, without passing through a number.
    EXPECT_EQ(calls()[2], "/sleepstudy\t/duration\t" + huge + "\t/output\t" + folder() + "sleepstudy_" + huge + ".html");
}

TEST_F(Acquisition, DaysMustBeDigits) {
    // The last entry holds full-width digits, which are several bytes each in UTF-8 and not the
    // ASCII digits 0 to 9.
    for (const char* days : {"", "1a", "-1", " 14", "14 ", "+3", "１４"}) {
        EXPECT_THROW(generate(days), std::invalid_argument) << "'" << days << "'";
    }
    // The text is checked before anything else happens: no tool run is logged and no line is
    // printed.
    EXPECT_FALSE(fs::exists(tmp_.path() / "calls.log"));
    EXPECT_EQ(output(), "");
}

TEST_F(Acquisition, NoPowercfgOnPathFails) {
    TempDir empty;
    // PATH now names only an empty folder, so neither the fake nor a real powercfg can be found. A
    // tool that cannot be started is an exception, unlike one that runs and writes no report.
    ScopedEnv path("PATH", empty.path().string());
    EXPECT_THROW(generate(), std::system_error);
}

}  // namespace
}  // namespace kova
