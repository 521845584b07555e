// The analysis run on small reports: the idle-period walk, its printed
// report, the weekly table it returns, and its files.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "analysis_run_fixture.h"

namespace kova {
namespace {

using testing::AnalysisRun;
using testing::ReportEntry;
using testing::table_with;

// Throws std::bad_variant_access when the result holds the text "NA". The reference points into
// the result, so a table taken from a temporary has to be copied in the same statement.
const IntervalTable& table_of(const AnalyzeResult& result) { return std::get<IntervalTable>(result); }

// The sleep from 01:00 to 07:30 is one period of 23400 seconds made of two entries. The 118
// charging minutes come off its end, which gives 05:32, and the 16320 seconds left are 2.7 % of
// the 604800 in a week, printed as 3. The closing entry at 07:40 counts as a period of zero
// length: it stands in the raw and valid lists but not in the weekly table.
TEST_F(AnalysisRun, WalkExample) {
    copy_fixture("sleepstudy/walk_example.xml", "sleepstudy_14.xml");
    const AnalyzeResult result = run("sleepstudy_14.xml");

    // The blocks break where other lines may be printed, such as one for a charging rate. The week
    // is added after entry 3, which completes the first valid period, and the closing entry finds
    // it already there.
    expect_blocks({
        "first start time: 2021-05-01 00:00:00\n"
        "date of first week: 2021-04-25 \n\n"
        "#1    2021-05-01T00:00:00 -> 2021-05-01T01:00:00              1:00:00              Active\n"
        "\treal active: 2021-05-01 00:00:00\n"
        "\t2021-05-01T00:00:00 - 2021-05-01T01:00:00 = 3600\n\n"
        "#2    2021-05-01T01:00:00 -> 2021-05-01T03:00:00              2:00:00               Sleep\n"
        "\tnew idle: 2021-05-01 01:00:00\n"
        "\tidle is running\n\n"
        "#3    2021-05-01T03:00:00 -> 2021-05-01T07:30:00              4:30:00               Sleep\n"
        "\tidle is finished by Battery Threshold\n"
        "\t2021-05-01T01:00:00 - 2021-05-01T07:30:00 = 23400\n\n",
        "add 2021-04-25\n\tstart: 2021-04-25 end: 2021-05-01\n",
        "#4    2021-05-01T07:30:00 -> 2021-05-01T07:40:00              0:10:00              Active\n"
        "\treal active: 2021-05-01 07:30:00\n"
        "\t2021-05-01T07:30:00 - 2021-05-01T07:40:00 = 600\n\n"
        "#5    2021-05-01T07:40:00 -> 2021-05-01T07:40:00              0:00:00    Report Generated\n",
        "date 2021-04-25 already exists\n\tstart: 2021-04-25 end: 2021-05-01\n"
        "charging rate: 92.5925925925926 charging minutes: 118\n"
        "\nanalyze is finished\n\n"
        "raw idle intervals by day:\n"
        "\t Sunday []\n\t Monday []\n\t Tuesday []\n\t Wednesday []\n\t Thursday []\n\t Friday []\n"
        "\t Saturday ['01:00:00 - 07:30:00', '07:40:00 - 07:40:00']\n\n",
        "valid idle interval:\n"
        "#1     2021-05-01T01:00:00 - 2021-05-01T07:30:00       Saturday - Saturday\n"
        "#2     2021-05-01T07:40:00 - 2021-05-01T07:40:00       Saturday - Saturday\n\n"
        "idle intervals by day:\n"
        "\t Saturday ['01:00 - 05:32']\n\n"
        "enhance 3% in a week\n",
    });
    EXPECT_TRUE(out_.str().ends_with("enhance 3% in a week\n"));

    EXPECT_EQ(table_of(result), table_with({{"Saturday", {"01:00 - 05:32"}}}));
    // These keep the real end of 07:30; the charging time is taken off for the weekly table and
    // not here.
    EXPECT_EQ(engine_.get_valid_idle_intervals(),
              (std::vector<TimeRange>{TimeRange(make_datetime(2021, 5, 1, 1), make_datetime(2021, 5, 1, 7, 30)),
                                      TimeRange(make_datetime(2021, 5, 1, 7, 40), make_datetime(2021, 5, 1, 7, 40))}));
    // The first value is the start of the report's first entry, here an active one; the second is
    // where the first idle period opens.
    EXPECT_EQ(engine_.first_start_time, make_datetime(2021, 5, 1));
    EXPECT_EQ(engine_.start_datetime_of_first_idle, make_datetime(2021, 5, 1, 1));
    EXPECT_EQ(engine_.get_row_of_bar(), 1);
    // The one sample: the closing Sleep entry, charged from 30 % of full.
    for (std::int64_t level = 0; level <= 90; level += 10) {
        EXPECT_EQ(engine_.get_battery_rate_by_level(level).size(), level == 30 ? 1u : 0u) << level;
    }
    // The name has no folder, so this looks in work_dir_, where SetUp has put the process.
    EXPECT_EQ(testing::fs::file_size(SCHEDULE_RECORD_FILE_NAME), 128u);
    EXPECT_TRUE(backend_->saved.empty() && backend_->shown.empty());
}

// The run ends at the warning: the output is compared as a whole, and no record file is left
// although log is false, the setting that writes one in WalkExample.
TEST_F(AnalysisRun, EmptyFileNameGivesNaAndTouchesNothing) {
    const AnalyzeResult result = run("");
    ASSERT_TRUE(is_na(result));
    EXPECT_EQ(std::get<std::string>(result), "NA");
    EXPECT_EQ(out_.str(), "\t[Warning] There is no sleepstudy files to analyze\n");
    EXPECT_TRUE(testing::fs::is_empty(work_dir_));
    EXPECT_FALSE(engine_.first_start_time);
}

// With no sample the rate is 0, and the charging time is taken as 60 minutes. ShareOfTheWeek
// counts on that figure.
TEST_F(AnalysisRun, ReportWithoutEntries) {
    write_report("sleepstudy_14.xml", {});
    const AnalyzeResult result = run("sleepstudy_14.xml");
    EXPECT_EQ(table_of(result), table_with({}));
    expect_blocks({"\t[Warning] there is no valid charging data\n"
                   "charging rate: 0 charging minutes: 60\n",
                   "idle intervals by day:\n\nenhance 0% in a week\n"});
    EXPECT_EQ(out_.str().find("#1"), std::string::npos);
    EXPECT_EQ(engine_.get_row_of_bar(), 0);
}

// Which spans the walk takes as valid idle periods.
TEST_F(AnalysisRun, IdlePeriodsOfTheWalk) {
    struct Case {
        const char* what;
        std::vector<ReportEntry> entries;
        std::vector<TimeRange> valid;
    };
    auto range = [](int d1, int h1, int m1, int s1, int d2, int h2, int m2, int s2) {
        return TimeRange(make_datetime(2021, 5, d1, h1, m1, s1), make_datetime(2021, 5, d2, h2, m2, s2));
    };
    // A period needs at least 3 hours (10800 seconds). It ends with its last idle entry, when the
    // user wakes the machine or when an active entry of more than 60 seconds or a state that is
    // not idle follows; in the Connected Standby case that leaves 01:00 to 03:00, too short. An
    // idle or closing entry in last place is judged alone: a sleep must be long enough by itself,
    // Report Generated counts with zero length, and a period still open before it is lost. Hence
    // the 60-second case yields just the closing entry, not the four hours of sleep.
    const Case cases[] = {
        {"one idle entry of 3 hours", {{"2021-05-03T01:00:00", 10800, "Sleep"}}, {range(3, 1, 0, 0, 3, 4, 0, 0)}},
        {"one idle entry just short of 3 hours", {{"2021-05-03T01:00:00", 10799, "Sleep"}}, {}},
        {"one active entry", {{"2021-05-03T01:00:00", 20000, "Active"}}, {}},
        {"one closing entry", {{"2021-05-03T01:00:00", 0, "Report Generated"}}, {range(3, 1, 0, 0, 3, 1, 0, 0)}},
        {"60 active seconds keep the period open",
         {{"2021-05-03T01:00:00", 14400, "Sleep"}, {"2021-05-03T05:00:00", 60, "Active"},
          {"2021-05-03T05:01:00", 0, "Report Generated"}},
         {range(3, 5, 1, 0, 3, 5, 1, 0)}},
        {"61 active seconds close it",
         {{"2021-05-03T01:00:00", 14400, "Sleep"}, {"2021-05-03T05:00:00", 61, "Active"},
          {"2021-05-03T05:01:01", 0, "Report Generated"}},
         {range(3, 1, 0, 0, 3, 5, 0, 0), range(3, 5, 1, 1, 3, 5, 1, 1)}},
        {"a wake-up by the user closes it whatever follows",
         {{"2021-05-03T01:00:00", 14400, "Sleep", "Input Keyboard"}, {"2021-05-03T05:00:00", 3600, "Sleep"},
          {"2021-05-03T06:00:00", 10, "Active"}},
         {range(3, 1, 0, 0, 3, 5, 0, 0)}},
        {"entries join into one period of exactly 3 hours",
         {{"2021-05-03T01:00:00", 7200, "Hibernate"}, {"2021-05-03T03:00:00", 3600, "Hibernate"},
          {"2021-05-03T04:00:00", 600, "Active"}},
         {range(3, 1, 0, 0, 3, 4, 0, 0)}},
        {"2:59:59 joined is not enough",
         {{"2021-05-03T01:00:00", 7200, "Hibernate"}, {"2021-05-03T03:00:00", 3599, "Hibernate"},
          {"2021-05-03T03:59:59", 600, "Active"}},
         {}},
        {"closed by a state that is not idle",
         {{"2021-05-03T01:00:00", 7200, "Sleep"}, {"2021-05-03T03:00:00", 7200, "Connected Standby"},
          {"2021-05-03T05:00:00", 600, "Active"}},
         {}},
        {"an active entry inside a period is skipped",
         {{"2021-05-03T01:00:00", 7200, "Sleep"}, {"2021-05-03T03:00:00", 30, "Active"},
          {"2021-05-03T03:00:30", 7200, "Sleep"}, {"2021-05-03T05:00:30", 600, "Active"}},
         {range(3, 1, 0, 0, 3, 5, 0, 30)}},
        {"a period still open at the last entry is dropped",
         {{"2021-05-03T01:00:00", 7200, "Sleep"}, {"2021-05-03T03:00:00", 14400, "Sleep"}},
         {range(3, 3, 0, 0, 3, 7, 0, 0)}},
    };
    for (const auto& c : cases) {
        // Drops the periods of the case before. The report needs no such step, since writing it
        // again under the same name replaces it.
        engine_.reset();
        write_report("case.xml", c.entries);
        run("case.xml", true);
        EXPECT_EQ(engine_.get_valid_idle_intervals(), c.valid) << c.what;
    }
}

// The 30 active seconds are passed over but stay inside the period, so its length is 7200 + 30 +
// 7200 = 14430, up to the end of the third entry.
TEST_F(AnalysisRun, StateMachineLines) {
    write_report("sleepstudy_14.xml",
                 {{"2021-05-03T01:00:00", 7200, "Sleep"},
                  {"2021-05-03T03:00:00", 30, "Active"},
                  {"2021-05-03T03:00:30", 7200, "Sleep", "Lid"},
                  {"2021-05-03T05:00:30", 0, "Report Generated"}});
    run("sleepstudy_14.xml", true);
    expect_blocks({"\tnew idle: 2021-05-03 01:00:00\n\tidle is running\n\n",
                   "Active\n\tidle active, skip this one\n\n",
                   "Sleep\n\tidle is finished by Lid\n\t2021-05-03T01:00:00 - 2021-05-03T05:00:30 = 14430\n\n"});
}

// 86461 seconds are one day and 61 seconds, 172805 are two days and 5 seconds, and the word for
// the days follows their number. The closing entry of -5 seconds is shown and kept with its end at
// its start, not before it.
TEST_F(AnalysisRun, DurationTextsAndANegativeClosingEntry) {
    write_report("sleepstudy_14.xml", {{"2021-05-03T00:00:00", 86461, "Active"},
                                       {"2021-05-04T00:01:01", 172805, "Active"},
                                       {"2021-05-06T00:01:06", -5, "Report Generated"}});
    run("sleepstudy_14.xml", true);
    expect_blocks({
        "#1    2021-05-03T00:00:00 -> 2021-05-04T00:01:01       1 day, 0:01:01              Active\n",
        "#2    2021-05-04T00:01:01 -> 2021-05-06T00:01:06      2 days, 0:00:05              Active\n",
        "#3    2021-05-06T00:01:06 -> 2021-05-06T00:01:06              0:00:00    Report Generated\n",
    });
    EXPECT_EQ(engine_.get_valid_idle_intervals(),
              std::vector<TimeRange>{TimeRange(make_datetime(2021, 5, 6, 0, 1, 6), make_datetime(2021, 5, 6, 0, 1, 6))});
}

TEST_F(AnalysisRun, PassedOverEntriesGiveNoSampleAndNoCapacity) {
    // Entry 1 is judged (a user wake-up closes it) and charges: a sample of
    // 100 per minute at level 20, full capacity 50000. Entry 2 would charge
    // too, with another capacity, but the open period passes over it.
    write_report("sleepstudy_14.xml",
                 {{"2021-05-03T01:00:00", 3600, "Sleep", "Input", -6000, 10000, 16000, 50000},
                  {"2021-05-03T02:00:00", 3600, "Sleep", "Timer", -9000, 15000, 45000, 100000},
                  {"2021-05-03T03:00:00", 3600, "Sleep", "Input", 0, 45000, 45000, 0},
                  {"2021-05-03T04:00:00", 0, "Report Generated", "----", 0, 45000, 45000, 0}});
    run("sleepstudy_14.xml", true);
    // Entry 1 starts at 10000 of 50000, which is level 20, and charges 6000 in 60 minutes.
    EXPECT_EQ(engine_.get_battery_rate_by_level(20), std::vector<double>{100.0});
    EXPECT_TRUE(engine_.get_battery_rate_by_level(30).empty());
    // 20 % of 50000 at 100 per minute, plus 10; with 100000 it would be 120.
    expect_blocks({"charging rate: 100.0 charging minutes: 110\n"});
}

TEST_F(AnalysisRun, ShareOfTheWeek) {
    // A week has 604800 seconds, so 60480 are 10 % and 15120 are 2.5 %. Exact halves go to the
    // even neighbour: 2.5 and 1.5 both give 2, and 4.5 gives 4. No entry charges here, so the 60
    // minutes of a run without samples apply, and each case adds 3600 seconds to cancel them.
    struct Case {
        std::int64_t idle_seconds;  // before the 60 charging minutes come off
        const char* line;
    } cases[] = {
        {60480 + 3600, "enhance 10% in a week\n"},
        {15120 + 3600, "enhance 2% in a week\n"},  // 2.5: the even neighbour
        {9072 + 3600, "enhance 2% in a week\n"},   // 1.5
        {27216 + 3600, "enhance 4% in a week\n"},  // 4.5
    };
    for (const auto& c : cases) {
        engine_.reset();
        out_.str("");
        const DateTime start = make_datetime(2021, 5, 3);
        // The active hour starts where the sleep ends and is long enough to close the period;
        // otherwise the sleep would be dropped as still open.
        const DateTime end = get_end_time(start, c.idle_seconds);
        write_report("sleepstudy_14.xml",
                     {{"2021-05-03T00:00:00", c.idle_seconds, "Sleep"},
                      {transform_datetime_to_str(end, YEAR_MONTH_DATE_TIME_FORMAT), 3600, "Active"}});
        run("sleepstudy_14.xml", true);
        EXPECT_TRUE(out_.str().ends_with(c.line)) << out_.str();
    }
}

// 2021-05-01 is a Saturday and the weeks start on Sunday. The sleep of 18000 seconds from 21:00
// ends at 02:00 on May 2, so it needs a row for the next week although it began in this one. That
// row is added after the line of the last entry and before the charging rate is printed.
TEST_F(AnalysisRun, LastPeriodRunningIntoTheNextWeekAddsARow) {
    write_report("sleepstudy_14.xml", {{"2021-05-01T18:00:00", 3600, "Active"},
                                       {"2021-05-01T21:00:00", 18000, "Sleep"},
                                       {"2021-05-02T02:00:00", 7200, "Active"}});
    run("sleepstudy_14.xml", true, "save");
    EXPECT_EQ(engine_.get_row_of_bar(), 2);
    EXPECT_EQ(engine_.get_start_date_of_week_list(),
              (std::vector<Date>{make_date(2021, 4, 25), make_date(2021, 5, 2)}));
    expect_blocks({"add 2021-04-25\n", "Active\nadd 2021-05-02\n", "charging rate:"});
    ASSERT_EQ(backend_->saved.size(), 1u);
    const auto& y = backend_->saved[0].first.y_ticks;
    // Two rows give 3 * 2 + 5 = 11 ticks. The labels stand three apart, at 2 and 5 for the weeks
    // and at 8 for the result.
    ASSERT_EQ(y.size(), 11u);
    EXPECT_EQ(y[2].label, "2021-04-25-week#1");
    EXPECT_EQ(y[5].label, "2021-05-02-week#2");
    EXPECT_EQ(y[8].label, "result");
}

// Fields are filled by characters, not bytes: a state name beyond ASCII
// ends where an ASCII name of as many characters would.
TEST_F(AnalysisRun, FieldsAreFilledByCharacters) {
    // "Modérn Stándby 待機": 17 characters in 23 bytes.
    const std::string state = "Mod\xC3\xA9rn St\xC3\xA1ndby \xE5\xBE\x85\xE6\xA9\x9F";
    write_report("sleepstudy_14.xml",
                 {{"2021-05-03T01:00:00", 3600, state}, {"2021-05-03T02:00:00", 0, "Report Generated"}});
    run("sleepstudy_14.xml", true);
    // The state field is 20 wide, so 17 characters get three spaces of filling. Counted as 23
    // bytes the name would exceed the width and get none.
    expect_blocks({"#1    2021-05-03T01:00:00 -> 2021-05-03T02:00:00              1:00:00   " + state + "\n"});
}

// Namespace names may hold line breaks and tabs (as character references);
// wherever one is declared, the run is that of the report without it.
TEST_F(AnalysisRun, ControlCharactersInNamespaceNamesChangeNothing) {
    copy_fixture("sleepstudy/walk_example.xml", "sleepstudy_14.xml");
    const std::string plain_xml = [&] {
        std::ifstream in(log_dir_ / "sleepstudy_14.xml", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    const IntervalTable plain_table = table_of(run("sleepstudy_14.xml"));
    const std::string plain_output = out_.str();

    // The third case adds an element with the name of an entry but in another namespace. It must
    // not be taken for a record, or the walk would gain an entry.
    struct Case {
        const char* what;
        std::string after;  // the declaration goes right after this text
        std::string declaration;
    } cases[] = {
        {"on the root", "<SleepStudy ", "xmlns:note=\"urn:x&#10;y\" "},
        {"on an entry", "<RecentUsageInstance ", "xmlns:other=\"a&#13;&#10;&#9;b\" "},
        {"as the default namespace of another element", "<RecentUsage>",
         "<Remark xmlns=\"urn:x&#10;y\"><RecentUsageInstance/></Remark>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string xml = plain_xml;
        // The text searched for has to occur in walk_example.xml: npos plus a length would wrap
        // round to a wrong place. The first match alone is changed, so of the entries just the
        // first gets the declaration.
        xml.insert(xml.find(c.after) + c.after.size(), c.declaration);
        std::ofstream(log_dir_ / "sleepstudy_14.xml", std::ios::binary) << xml;
        engine_.reset();
        out_.str("");
        const AnalyzeResult result = run("sleepstudy_14.xml");
        EXPECT_EQ(out_.str(), plain_output);
        ASSERT_FALSE(is_na(result));
        EXPECT_EQ(table_of(result), plain_table);
    }
}

TEST_F(AnalysisRun, OutputsFollowTheOptions) {
    copy_fixture("sleepstudy/walk_example.xml", "sleepstudy_14.xml");
    const std::string picture = folder() + "sleepstudy_14.2021-05-20.png";
    // In these cases the record file goes with log being false, and the picture follows the
    // action. An action that is neither "save" nor "show", here "maybe", gives no picture and no
    // failure.
    struct Case {
        bool log;
        const char* action;
        bool record;
        std::size_t saved, shown;
    } cases[] = {
        {false, "no", true, 0, 0},
        {true, "no", false, 0, 0},
        {true, "save", false, 1, 0},
        {true, "show", false, 0, 1},
        {true, "maybe", false, 0, 0},
    };
    for (const auto& c : cases) {
        engine_.reset();
        *backend_ = {};
        // A file left by the first case would make the later checks see a record that their own
        // run did not write. Removing a file that is not there is no error.
        testing::fs::remove(SCHEDULE_RECORD_FILE_NAME);
        run("sleepstudy_14.xml", c.log, c.action);
        EXPECT_EQ(testing::fs::exists(SCHEDULE_RECORD_FILE_NAME), c.record) << c.action;
        EXPECT_EQ(backend_->saved.size(), c.saved) << c.action;
        EXPECT_EQ(backend_->shown.size(), c.shown) << c.action;
        if (c.saved) {
            EXPECT_EQ(backend_->saved[0].second, picture);
        }
    }
}

TEST_F(AnalysisRun, FolderWithoutTrailingSeparator) {
    copy_fixture("sleepstudy/walk_example.xml", "sleepstudy_14.xml");
    // run() would pass the folder with its separator, so the engine is called directly and needs a
    // sink of its own. The picture must still land inside the folder, not beside it under a joined
    // name.
    ScopedOutputSink sink(out_);
    engine_.analyze_sleepstudy(log_dir_.string(), "sleepstudy_14.xml", true, "save");
    ASSERT_EQ(backend_->saved.size(), 1u);
    EXPECT_EQ(backend_->saved[0].second, (log_dir_ / "sleepstudy_14.2021-05-20.png").string());
}

TEST_F(AnalysisRun, ReturnedTableSurvivesReset) {
    copy_fixture("sleepstudy/walk_example.xml", "sleepstudy_14.xml");
    const AnalyzeResult result = run("sleepstudy_14.xml", true);
    // The result owns its table: the reset clears the engine's and leaves this one as it was.
    engine_.reset();
    EXPECT_EQ(table_of(result), table_with({{"Saturday", {"01:00 - 05:32"}}}));
    EXPECT_EQ(engine_.idle_intervals_by_day, IntervalTable{});
}

// The failure comes before the record file is made, so the run leaves none behind. The type of the
// exception is left open.
TEST_F(AnalysisRun, MissingReportFails) {
    EXPECT_ANY_THROW(run("sleepstudy_14.xml"));
    EXPECT_FALSE(testing::fs::exists(SCHEDULE_RECORD_FILE_NAME));
}

TEST_F(AnalysisRun, BadRecordTimeFails) {
    // The time has a space where the other reports have a T. The entry is not skipped; the whole
    // run fails.
    write_report("sleepstudy_14.xml", {{"2021-05-03 01:00:00", 3600, "Sleep"}});
    EXPECT_THROW(run("sleepstudy_14.xml"), std::invalid_argument);
}

}  // namespace
}  // namespace kova
