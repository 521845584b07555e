/*
 * Turns a table of entries into a report file, runs the engine on it in a private temp tree, and
 * keeps what the run prints and draws for comparison. SetUp builds the tree and moves the process
 * into it, a test writes or copies a report, run() collects the output in out_, and TearDown moves
 * back and deletes the tree. The engine and out_ last for the whole test, so a test that runs more
 * than once has to reset the one and clear the other itself.
 */
#pragma once
// Shared set-up of the analysis-run tests: a log folder and a working folder
// of their own, a fixed "today", captured progress lines, a recording
// picture backend, and small sleep-study reports written from a table.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyzer/kova_algorithm.h"
#include "analyzer/schedule_record.h"

namespace kova::testing {

namespace fs = std::filesystem;

// Tests fill this by position, so the order of the fields matters. The defaults give no charging
// sample, because the discharge is positive.
struct ReportEntry {
    std::string time;  // LocalTimestamp
    std::int64_t seconds;
    std::string type;
    std::string exit_reason = "Timer";
    std::int64_t discharge = 100;
    std::int64_t start_capacity = 40000;
    std::int64_t end_capacity = 39900;
    std::int64_t full_capacity = 50000;
};

inline std::string report_xml(const std::vector<ReportEntry>& entries) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SleepStudy xmlns=\"http://schemas.microsoft.com/sleepstudy/2012\"><RecentUsage>\n";
    for (const auto& e : entries) {
        // A duration is written in units of 100 nanoseconds, so 3600 seconds become 36000000000.
        // Texts go in unescaped and must already be valid inside an attribute.
        xml << "  <RecentUsageInstance LocalTimestamp=\"" << e.time << "\" Duration=\""
            << e.seconds * 10'000'000 << "\" Type=\"" << e.type << "\" ExitReason=\"" << e.exit_reason
            << "\" Ac=\"0\" Discharge=\"" << e.discharge << "\" EntryRemainingCapacity=\"" << e.start_capacity
            << "\" ExitRemainingCapacity=\"" << e.end_capacity << "\" ExitFullCapacity=\"" << e.full_capacity
            << "\"/>\n";
    }
    xml << "</RecentUsage></SleepStudy>\n";
    return xml.str();
}

struct RecordingBackend : PictureBackend {
    std::vector<TimeBarPicture> shown;
    std::vector<std::pair<TimeBarPicture, std::string>> saved;
    void show(const TimeBarPicture& p) override { shown.push_back(p); }
    void save(const TimeBarPicture& p, const std::string& path) override { saved.emplace_back(p, path); }
};

class AnalysisRun : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kova_run_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        log_dir_ = root_ / "log";
        work_dir_ = root_ / "work";
        fs::create_directories(log_dir_);
        fs::create_directories(work_dir_);
        old_cwd_ = fs::current_path();
        // The record file is named without a folder, so the working folder decides where it lands.
        fs::current_path(work_dir_);
        engine_.picture_backend = backend_;
    }
    void TearDown() override {
        // The process has to leave the folder first, or the next SetUp would ask for a current
        // path that no longer exists.
        fs::current_path(old_cwd_);
        fs::remove_all(root_);
    }

    void write_report(const std::string& name, const std::vector<ReportEntry>& entries) {
        std::ofstream(log_dir_ / name) << report_xml(entries);
    }
    void copy_fixture(const std::string& fixture, const std::string& name) {
        fs::copy_file(fs::path(KOVA_TEST_DATA_DIR) / fixture, log_dir_ / name);
    }
    std::string folder() const { return log_dir_.string() + "/"; }

    AnalyzeResult run(const std::string& file_name, bool log = false, const std::string& picture = "no") {
        ScopedOutputSink sink(out_);
        return engine_.analyze_sleepstudy(folder(), file_name, log, picture);
    }

    // The blocks of lines must stand in the output in this order, each one
    // whole and unbroken; lines printed by the services may lie between.
    void expect_blocks(const std::vector<std::string>& blocks) const {
        const std::string text = out_.str();
        std::size_t at = 0;
        for (const auto& block : blocks) {
            // Searching on from the end of the last match means that a block listed twice must
            // also be printed twice.
            const auto found = text.find(block, at);
            ASSERT_NE(found, std::string::npos) << "missing, or out of order:\n" << block << "\n--- output:\n" << text;
            at = found + block.size();
        }
    }

    fs::path root_, log_dir_, work_dir_, old_cwd_;
    // Declared before the engine, so the fixed time is in place when the engine is built and lasts
    // until after it is destroyed.
    ScopedLocalClock clock_{make_datetime(2021, 5, 20, 12, 0, 0)};
    Kova_Algorithm engine_;
    std::shared_ptr<RecordingBackend> backend_ = std::make_shared<RecordingBackend>();
    std::ostringstream out_;
};

inline IntervalTable table_with(std::initializer_list<std::pair<const char*, IntervalList>> days) {
    IntervalTable table;
    // A day that the caller leaves out stands as "NA", the form a run gives to a day without
    // intervals.
    for (auto& list : table) list = {"NA"};
    for (const auto& [day, list] : days) table.at(day) = list;
    return table;
}

}  // namespace kova::testing
