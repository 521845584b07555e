/*
 * Runs a Python script as a child process to make sleep study reports, then holds them against the
 * checked-in sample byte for byte and feeds reports of several lengths to the parser. Both tests
 * get their report through generate, which writes into the calling test's temporary folder, so
 * that folder must live until the report is read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyzer/sleepstudy_parser.h"
#include "platform/process.h"
#include "records_test_support.h"

namespace kova {
namespace {

std::string generate(const test::TempDir& dir, const std::string& days, const std::string& seed) {
    // Days and seed are in the name, so the reports made in one folder don't overwrite each other.
    const std::string out = (dir.path() / ("report_" + days + "_" + seed + ".xml")).string();
    const int status = run_process_and_wait({"python3", (test::tools_dir() / "make_sleepstudy_report.py").string(),
                                             "--days", days, "--end", "2021-05-29T09:30:00", "--seed", seed, "-o", out});
    EXPECT_EQ(status, 0);
    return out;
}

// The checked-in sample is exactly what the generator writes for its
// arguments, so it can always be made again.
TEST(SleepstudyReportGenerator, SampleReportIsReproducible) {
    test::TempDir dir;
    const std::string made = generate(dir, "28", "1");
    EXPECT_EQ(test::read_file(made), test::read_file(test::examples_dir() / "sleepstudy_28.xml"));
}

TEST(SleepstudyReportGenerator, GeneratedReportsParseIntoContinuousRecords) {
    test::TempDir dir;
    for (const auto& [days, seed] : std::vector<std::pair<std::string, std::string>>{{"1", "3"}, {"28", "1"}, {"120", "7"}}) {
        SCOPED_TRACE(days + " days, seed " + seed);
        const SleepStudyHistory h = read_sleepstudy_report(generate(dir, days, seed));
        // Fatal, since rbegin below must not be dereferenced on an empty history.
        ASSERT_FALSE(h.system_state_history.empty());
        EXPECT_EQ(h.system_state_history.size(), h.power_state_history.size());
        EXPECT_EQ(h.system_state_history.rbegin()->second.state, "Report Generated");
        EXPECT_EQ(h.system_state_history.rbegin()->first, "2021-05-29T09:30:00");
        std::size_t idle = 0;
        // Each comparison adds 0 or 1.
        for (const auto& [key, record] : h.system_state_history) idle += record.state != "Active";
        EXPECT_GT(idle, 0u);
    }
}

}  // namespace
}  // namespace kova
