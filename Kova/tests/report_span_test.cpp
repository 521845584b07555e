// The bound on a report's span: the walk and the weekly table work once per
// calendar day between the report's first and last instant, so a report of
// centuries is refused before any of that work.

#include <gtest/gtest.h>

#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "analysis_run_fixture.h"

namespace kova {
namespace {

using testing::AnalysisRun;
using testing::ReportEntry;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kThousandYears = 1000 * 365 * kDay + 242 * kDay;

// Keeps what the analysis prints up to `limit` bytes and refuses the rest,
// so that a run that works day by day through centuries fails at once
// instead of filling the memory.
class BoundedBuffer : public std::streambuf {
public:
    explicit BoundedBuffer(std::size_t limit) : limit_(limit) {}
    const std::string& text() const { return text_; }

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        if (count <= 0) return 0;
        const std::size_t taken = std::min(limit_ - text_.size(), static_cast<std::size_t>(count));
        text_.append(data, taken);
        return static_cast<std::streamsize>(taken);
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::size_t limit_;
    std::string text_;
};

class ReportSpan : public AnalysisRun {
protected:
    // The analysis of the report, its output held to 256 KiB. The failure's
    // text, or "" when the analysis went through.
    std::string analyse(const std::vector<ReportEntry>& entries) {
        write_report("sleepstudy_14.xml", entries);
        engine_.reset();
        BoundedBuffer buffer(256 * 1024);
        std::ostream sink(&buffer);
        sink.exceptions(std::ios::badbit | std::ios::failbit);
        std::string failure;
        {
            ScopedOutputSink scoped(sink);
            try {
                engine_.analyze_sleepstudy(folder(), "sleepstudy_14.xml", true, "no");
            } catch (const std::exception& failed) {
                failure = failed.what();
            }
        }
        printed_ = buffer.text();
        return failure;
    }

    std::string printed_;
};

TEST_F(ReportSpan, ReportsOfCenturiesAreRefusedBeforeTheWalk) {
    struct Case {
        const char* name;
        std::vector<ReportEntry> entries;
        const char* range;
    };
    const std::vector<Case> cases = {
        {"an idle entry of a thousand years",
         {{"2021-05-01T00:00:00", kThousandYears, "Sleep", "Power Button"},
          {"2021-05-01T12:00:00", 0, "Report Generated"}},
         "from 2021-05-01 00:00:00 to 3021-05-01 00:00:00"},
        {"an idle entry in 1010, the next in 2021",
         {{"1010-05-01T00:00:00", 4 * 3600, "Sleep", "Power Button"},
          {"2021-05-01T00:00:00", 4 * 3600, "Sleep", "Power Button"},
          {"2021-05-01T04:00:00", 0, "Report Generated"}},
         "from 1010-05-01 00:00:00 to 2021-05-01 04:00:00"},
        {"an entry that reaches back a thousand years",
         {{"2021-05-01T00:00:00", -kThousandYears, "Active"}, {"2021-05-01T12:00:00", 0, "Report Generated"}},
         "from 1021-05-02 00:00:00 to 2021-05-01 12:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(analyse(c.entries),
                  std::string("sleepstudy report spans more than 3660 days: its entries run ") + c.range);
        // The report was read; nothing of the walk was printed or worked.
        EXPECT_TRUE(printed_.ends_with("found " + std::to_string(c.entries.size()) + " activities\n\n")) << printed_;
        EXPECT_FALSE(engine_.first_start_time);
        EXPECT_TRUE(engine_.get_valid_idle_intervals().empty());
    }
}

// The bound lies at 3660 days exactly, the entries' lengths included; a
// closing entry with a negative length counts as none, as in the walk.
TEST_F(ReportSpan, TenYearsAndTenDaysAreStillAnalysed) {
    struct Case {
        const char* name;
        std::vector<ReportEntry> entries;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"first and last entry 3660 days apart",
         {{"2011-05-01T00:00:00", 0, "Active"}, {"2021-05-08T00:00:00", 0, "Report Generated"}},
         false},
        {"one second more",
         {{"2011-05-01T00:00:00", 0, "Active"}, {"2021-05-08T00:00:01", 0, "Report Generated"}},
         true},
        {"an entry's length reaching one second past",
         {{"2011-05-01T00:00:00", 3660 * kDay + 1, "Active"}, {"2011-05-02T00:00:00", 0, "Report Generated"}},
         true},
        {"a closing entry with a negative length",
         {{"2011-05-01T00:00:00", 0, "Active"}, {"2021-05-08T00:00:00", -kThousandYears, "Report Generated"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(analyse(c.entries).starts_with("sleepstudy report spans more than 3660 days"), c.refused);
        EXPECT_EQ(printed_.find("first start time: 2011-05-01 00:00:00\n") != std::string::npos, !c.refused);
    }
}

// Times and lengths that do not read fail in the walk as before, at their
// own record, after the records before them were printed.
TEST_F(ReportSpan, UnreadableValuesStillFailInTheWalk) {
    EXPECT_EQ(analyse({{"2021-05-01T00:00:00", 3600, "Active"}, {"2021-05-01T01:00", 3600, "Active"}}),
              "time data '2021-05-01T01:00' does not match format '%Y-%m-%dT%H:%M:%S'");
    EXPECT_NE(printed_.find("#1    2021-05-01T00:00:00"), std::string::npos);
}

}  // namespace
}  // namespace kova
