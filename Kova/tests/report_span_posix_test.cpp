// The program on a report of centuries: the run ends as one on a report that
// cannot be analysed, at once. Its files are held to a small size, so that a
// program that worked through the centuries day by day cannot fill the disk
// before the test sees it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "analysis_run_fixture.h"
#include "file_size_limit.h"
#include "kova_installation.h"

namespace kova {
namespace {

using test::Installation;

TEST(KovaProgramOffline, AReportOfAThousandYearsEndsTheRunAsACrash) {
    Installation kova;
    testing::ReportEntry entry{"2021-05-01T00:00:00", (1000 * 365 + 242) * 86400LL, "Sleep", "Power Button"};
    test::write_file(kova.working_folder() / "long.xml",
                     testing::report_xml({entry, {"2021-05-01T12:00:00", 0, "Report Generated"}}));
    kova.put_report(kova.working_folder() / "long.xml", "long.xml");

    int status = -1;
    {
        const test::FileSizeLimit limit(1 << 20);
        status = kova.run({"long.xml"});
    }
    EXPECT_EQ(status, 1);
    const std::string error = "Kova crashed. Error: sleepstudy report spans more than 3660 days: its entries run "
                              "from 2021-05-01 00:00:00 to 3021-05-01 00:00:00\n";
    EXPECT_NE(kova.error_text().find(error), std::string::npos) << kova.error_text();
    EXPECT_TRUE(kova.output().ends_with("found 2 activities\n\n")) << kova.output().substr(0, 1000);
    EXPECT_FALSE(std::filesystem::exists(kova.working_folder() / "wmi_of_idle_intervals.txt"));
}

}  // namespace
}  // namespace kova
