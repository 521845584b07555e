// The first online analysis removes process logs of its report that are
// older than the report's days; nothing in that clean-up ends the run.

#include <gtest/gtest.h>

#include <algorithm>

#include "analysis_run_fixture.h"

namespace kova {
namespace {

using testing::AnalysisRun;
namespace fs = std::filesystem;

// Fills the log folder with one report and a set of neighbours, each name meeting a different rule
// of the clean-up.
class ProcessLogCleanup : public AnalysisRun {
protected:
    void SetUp() override {
        AnalysisRun::SetUp();
        // The 14 in the report's name is the number of days its logs are kept.
        copy_fixture("sleepstudy/walk_example.xml", "sleepstudy_14.xml");
        // Today is 2021-05-20.
        for (const char* name : {"sleepstudy_14.2021-05-06.log",   // 14 days: stays
                                 "sleepstudy_14.2021-05-05.log",   // 15 days: goes
                                 "sleepstudy_14.2021-13-45.log",   // no date
                                 "sleepstudy_14log",               // no second piece
                                 "sleepstudy_14.2021-01-01.txt",   // not a log
                                 "other_14.2021-01-01.log",        // another report
                                 "x.sleepstudy_14.2021-01-01.log"}) {  // stem inside, date piece wrong
            std::ofstream(log_dir_ / name) << "log";
        }
        // A folder under an expired log's name: its removal is tried and fails, and the run must
        // carry on.
        fs::create_directory(log_dir_ / "sleepstudy_14.2021-01-02.log");
    }

    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(log_dir_)) names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Must list what SetUp creates in sorted order; "." sorts before "l", so sleepstudy_14.xml
    // precedes sleepstudy_14log.
    const std::vector<std::string> all_ = {
        "other_14.2021-01-01.log",      "sleepstudy_14.2021-01-01.txt", "sleepstudy_14.2021-01-02.log",
        "sleepstudy_14.2021-05-05.log", "sleepstudy_14.2021-05-06.log", "sleepstudy_14.2021-13-45.log",
        "sleepstudy_14.xml",            "sleepstudy_14log",             "x.sleepstudy_14.2021-01-01.log"};
};

TEST_F(ProcessLogCleanup, OnlineFirstAnalysisRemovesOldLogsAndGoesOn) {
    engine_.set_Kova_status(true);
    const AnalyzeResult result = run("sleepstudy_14.xml");
    EXPECT_FALSE(is_na(result));

    std::vector<std::string> want = all_;
    want.erase(std::find(want.begin(), want.end(), "sleepstudy_14.2021-05-05.log"));
    EXPECT_EQ(listing(), want);
    EXPECT_TRUE(fs::is_directory(log_dir_ / "sleepstudy_14.2021-01-02.log"));
    // Messages come in name order and before any parsing. The log of exactly 14 days, the .txt
    // file and the other report's log are passed over silently.
    EXPECT_TRUE(out_.str().starts_with(
        "delete sleepstudy_14.2021-01-02.log\n"
        "delete sleepstudy_14.2021-01-02.log failed\n"
        "delete sleepstudy_14.2021-05-05.log\n"
        "transform log file date failed: sleepstudy_14.2021-13-45.log\n"
        "transform log file date failed: sleepstudy_14log\n"
        "transform log file date failed: x.sleepstudy_14.2021-01-01.log\n"
        "parsing "))
        << out_.str();
}

TEST_F(ProcessLogCleanup, OfflineAndLaterAnalysesKeepEverything) {
    run("sleepstudy_14.xml");  // offline
    EXPECT_EQ(listing(), all_);

    engine_.set_Kova_status(true);
    engine_.reset();  // after the first reply the flag is gone
    run("sleepstudy_14.xml");
    EXPECT_EQ(listing(), all_);
    // The listing alone would miss a removal that was tried and failed, as for the folder; the
    // output would show it.
    EXPECT_EQ(out_.str().find("delete sleepstudy"), std::string::npos);
    EXPECT_EQ(out_.str().find("transform log file"), std::string::npos);
}

// The names have no number, letters, nothing, a number with a letter behind it, and a negative
// number in the place of the days.
TEST_F(ProcessLogCleanup, NameWithoutDaysSkipsTheCleanUp) {
    for (const char* report : {"sleepstudy.xml", "sleepstudy_x.xml", "sleepstudy_.xml", "sleepstudy_14x.xml", "sleepstudy_-3.xml"}) {
        copy_fixture("sleepstudy/walk_example.xml", report);
        const std::string stem = std::string(report).substr(0, std::string(report).find('.'));
        // Old enough to go if "14x" were read as 14.
        std::ofstream(log_dir_ / (stem + ".2020-01-01.log")) << "log";
        // The reset comes before the status is set; in the other order, as in the test above, no
        // clean-up would run and this test would prove nothing.
        engine_.reset();
        engine_.set_Kova_status(true);
        // Emptied so that the check below sees this report's output only.
        out_.str("");
        EXPECT_NO_THROW(run(report)) << report;
        EXPECT_TRUE(fs::exists(log_dir_ / (stem + ".2020-01-01.log"))) << report;
        EXPECT_TRUE(out_.str().starts_with("parsing ")) << report;
    }
}

}  // namespace
}  // namespace kova
