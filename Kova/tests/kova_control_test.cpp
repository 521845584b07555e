// Options object: the command-line grammar, the numbers of the command line,
// the per-run process log and one analysis run.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analyzer/printing.h"
#include "control_test_support.h"
#include "main/decimal_text.h"
#include "platform/program_location.h"
#include "time_operation/clock.h"

namespace kova {
namespace {

using test::ControlFixture;
using test::read_file;

// One command line, given word by word, and what the options must hold afterwards. trigger_days
// without a value means that no word set it, which differs from the empty text that the word
// "trigger-" sets.
struct GrammarCase {
    std::vector<std::string> words;
    bool analyze_need;
    std::string days;
    std::optional<std::string> trigger_days;
    std::string file_name;
    std::string picture_action;
    std::vector<std::string> messages;
};

// Trigger words are cut at "-" and the second piece counts: "trigger-20-x" gives 20, "x-trigger-5"
// gives "trigger". Picture words are cut at "=" in the same way, so "-pic=show=x" gives "show". A
// word ending in .xml is a file name before any of this, so "trigger-5.xml" and "-help.xml" are
// files.
TEST(KovaControlGrammar, AppliesEachWordByTheFirstRuleThatMatches) {
    // Thirty digits don't fit a 64-bit integer, so the days have to be kept and compared as text.
    const std::string long_days = "123456789012345678901234567890";
    // Accepted days also become the trigger days if none are set yet: {30, 20} ends with days 20
    // and trigger 30, while {10, 20} ends with 20 and 20 because 10 was refused. A refused word
    // stops the analysis for good, and the later 20 doesn't bring it back. Refused days are still
    // stored, so 13 shows up in get_days.
    const std::vector<GrammarCase> cases = {
        {{}, true, "14", std::nullopt, "", "no", {}},
        {{"14"}, true, "14", "14", "", "no", {"analyze days: 14"}},
        {{"13"}, false, "13", std::nullopt, "", "no", {"analyze days: 13", "days should over 14, abort analyzing"}},
        {{"00030"}, true, "00030", "00030", "", "no", {"analyze days: 00030"}},
        {{"30", "20"}, true, "20", "30", "", "no", {"analyze days: 30", "analyze days: 20"}},
        {{"10", "20"}, false, "20", "20", "", "no",
         {"analyze days: 10", "days should over 14, abort analyzing", "analyze days: 20"}},
        {{long_days}, true, long_days, long_days, "", "no", {"analyze days: " + long_days}},
        {{"0000000000000000000000000000013"}, false, "0000000000000000000000000000013", std::nullopt, "", "no",
         {"analyze days: 0000000000000000000000000000013", "days should over 14, abort analyzing"}},
        {{"trigger-5", "30"}, true, "30", "5", "", "no", {"trigger days: 5", "analyze days: 30"}},
        {{"trigger-20-x", "trigger-7"}, true, "14", "7", "", "no", {"trigger days: 20", "trigger days: 7"}},
        // The word alone takes any text; only online runs check it, later.
        {{"trigger-"}, true, "14", "", "", "no", {"trigger days: "}},
        {{"x-trigger-5"}, true, "14", "trigger", "", "no", {"trigger days: trigger"}},
        {{"trigger-1a"}, true, "14", "1a", "", "no", {"trigger days: 1a"}},
        {{"-pic=show=x"}, true, "14", std::nullopt, "", "show", {"picture action: show"}},
        {{"-pic=save"}, true, "14", std::nullopt, "", "save", {"picture action: save"}},
        {{"-pic="}, true, "14", std::nullopt, "", "", {"picture action: "}},
        {{"-pic"}, false, "14", std::nullopt, "", "no", {"invalid argument"}},
        {{"report.xml"}, true, "14", std::nullopt, "report.xml", "no", {}},
        {{"-help.xml"}, true, "14", std::nullopt, "-help.xml", "no", {}},
        {{"trigger-5.xml"}, true, "14", std::nullopt, "trigger-5.xml", "no", {}},
        {{"-HELP"}, false, "14", std::nullopt, "", "no", {"invalid argument"}},
        {{"-Log"}, false, "14", std::nullopt, "", "no", {"invalid argument"}},
        {{""}, false, "14", std::nullopt, "", "no", {"invalid argument"}},
        {{"-14"}, false, "14", std::nullopt, "", "no", {"invalid argument"}},
        {{"-log", "-Pemrow", "-force"}, true, "14", std::nullopt, "", "no", {}},
    };
    for (const GrammarCase& c : cases) {
        std::string words;
        for (const auto& w : c.words) words += "'" + w + "' ";
        SCOPED_TRACE("words: " + words);
        ControlFixture fixture;
        // argument_parser sees one word at a time and can't know whether a later one goes online,
        // so "trigger-1a" passes here. The check needs apply_arguments, which the next test uses.
        for (const auto& word : c.words) fixture.kova_control.argument_parser(word);
        const Kova_Control& control = fixture.kova_control;
        EXPECT_EQ(control.is_analyze_need(), c.analyze_need);
        EXPECT_EQ(control.get_days(), c.days);
        EXPECT_EQ(control.get_trigger_days(), c.trigger_days);
        EXPECT_EQ(control.get_file_name(), c.file_name);
        EXPECT_EQ(control.get_picture_action(), c.picture_action);
        // The whole list is compared, so an extra message fails as well as a wrong or missing one.
        EXPECT_EQ(fixture.log().messages(), c.messages);
    }
}

// The whole command line as start-up applies it: the trigger days default
// to the days, and online they must be a whole number once all words are in.
TEST(KovaControlGrammar, TriggerDaysAreCheckedOnlyOnlineAfterAllWords) {
    struct Case {
        std::vector<std::string> words;
        bool analyze_need;
        std::optional<std::string> trigger_days;
        std::vector<std::string> messages;
    };
    // No words at all leave the trigger days unset, while "-log" alone is enough to give them the
    // default 14. Offline, "trigger-x" stands unchecked. With -Pemrow the same word adds "invalid
    // argument" and stops the analysis, whichever of the two comes first, and that message follows
    // those of the words.
    const std::vector<Case> cases = {
        {{}, true, std::nullopt, {}},
        {{"-log"}, true, "14", {}},
        {{"-Pemrow", "30"}, true, "30", {"analyze days: 30"}},
        {{"trigger-x", "report.xml"}, true, "x", {"trigger days: x"}},
        {{"trigger-", "-log"}, true, "", {"trigger days: "}},
        {{"-Pemrow", "trigger-x"}, false, "x", {"trigger days: x", "invalid argument"}},
        {{"trigger-1a", "20", "-Pemrow"}, false, "1a", {"trigger days: 1a", "analyze days: 20", "invalid argument"}},
        {{"-Pemrow", "x-trigger-5"}, false, "trigger", {"trigger days: trigger", "invalid argument"}},
        {{"-Pemrow", "trigger-"}, false, "", {"trigger days: ", "invalid argument"}},
        // The last trigger word wins before the check.
        {{"-Pemrow", "trigger-x", "trigger-5"}, true, "5", {"trigger days: x", "trigger days: 5"}},
    };
    for (const Case& c : cases) {
        std::string words;
        for (const auto& w : c.words) words += "'" + w + "' ";
        SCOPED_TRACE("words: " + words);
        ControlFixture fixture;
        // All words go in at once because the default and the online check depend on the complete
        // line.
        fixture.kova_control.apply_arguments(c.words);
        EXPECT_EQ(fixture.kova_control.is_analyze_need(), c.analyze_need);
        EXPECT_EQ(fixture.kova_control.get_trigger_days(), c.trigger_days);
        EXPECT_EQ(fixture.log().messages(), c.messages);
    }
}

TEST(KovaControlGrammar, FlagWordsSetTheirFlagsOnlyWhenExact) {
    ControlFixture fixture;
    Kova_Control& control = fixture.kova_control;
    EXPECT_FALSE(control.is_save_result_to_log());
    EXPECT_FALSE(control.is_Pemrow_online());
    EXPECT_FALSE(control.get_is_from_now_on());
    for (const char* word : {"-log", "-Pemrow", "-force"}) control.argument_parser(word);
    EXPECT_TRUE(control.is_save_result_to_log());
    EXPECT_TRUE(control.is_Pemrow_online());
    EXPECT_TRUE(control.get_is_from_now_on());

    // A second fixture, because the flags of the first are already set and would hide a wrong
    // match. Other case, a trailing blank and a missing dash are each refused, which makes three
    // messages.
    ControlFixture other;
    for (const char* word : {"-pemrow", "-log ", "force"}) other.kova_control.argument_parser(word);
    EXPECT_FALSE(other.kova_control.is_save_result_to_log());
    EXPECT_FALSE(other.kova_control.is_Pemrow_online());
    EXPECT_FALSE(other.kova_control.get_is_from_now_on());
    EXPECT_EQ(other.log().count("invalid argument"), 3u);
}

TEST(KovaControlGrammar, HelpLogsItsSevenLinesWhereItStandsAndStopsTheAnalysis) {
    ControlFixture fixture;
    // The help lines must stand between the messages of 30 and x. Parsing goes on after -help: x
    // is still read and refused with its own message, and 30 is kept even though the analysis is
    // off.
    for (const char* word : {"30", "-help", "x"}) fixture.kova_control.argument_parser(word);
    const std::vector<std::string> expected = {
        "analyze days: 30",
        "1. [-force]: Kova will analyze sleepstudy after n days from now, it should be companied with a integer",
        "2. [integer]: enter an integer will generate sleepstudy with given integer days",
        "3. [*.xml]: enter n exist *.xml will jump over generating sleepstudy part and analyze sleepstudy "
        "immedialety",
        "4. [-log]: the result will save to log instead of show on console",
        "5. [-Pemrow]: Kova will communicate with Pemrow",
        "6. [trigger-(integer)]: enter an integer follows the string \"trigger-\" will let online Kova trigger "
        "only after entered days",
        "7. [-pic=(option)]: Kova will draw a picture for all idle and intersection. Option \"show\" will pop up "
        "picture after analyzing, option \"save\" will save picture after analyzing",
        "invalid argument",
    };
    EXPECT_EQ(fixture.log().messages(), expected);
    EXPECT_FALSE(fixture.kova_control.is_analyze_need());
    // The file copy carries name and level.
    EXPECT_NE(read_file(fixture.program_folder() / "Kova.log")
                  .find("[Kova] INFO  5. [-Pemrow]: Kova will communicate with Pemrow\r\n"),
              std::string::npos);
}

TEST(DecimalText, ComparesAnyNumberOfDigitsByValue) {
    struct Case {
        std::string digits;
        std::int64_t value;
        std::strong_ordering expected;
    };
    // Leading zeros carry no value, so length alone can't decide: 00030 equals 30, and 000 is
    // below 1. 9223372036854775808 is one more than INT64_MAX, and 18446744073709551616 is 2 to
    // the 64th, which would wrap to 0 in 64 bits and wrongly compare as less. Digits have no sign,
    // so 5 is above -3.
    const std::vector<Case> cases = {
        {"14", 14, std::strong_ordering::equal},
        {"13", 14, std::strong_ordering::less},
        {"00030", 30, std::strong_ordering::equal},
        {"0", 0, std::strong_ordering::equal},
        {"000", 1, std::strong_ordering::less},
        {"5", -3, std::strong_ordering::greater},
        {"9223372036854775807", INT64_MAX, std::strong_ordering::equal},
        {"9223372036854775808", INT64_MAX, std::strong_ordering::greater},
        {"18446744073709551616", INT64_MAX, std::strong_ordering::greater},
        {"000000000000000000000000000000000000000014", 14, std::strong_ordering::equal},
        {"99999999999999999999999999999999999999", 14, std::strong_ordering::greater},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_TRUE(compare_decimal(c.digits, c.value) == c.expected);
    }
    // Signs, blanks, a decimal point and bytes outside ASCII are refused, and so is the empty
    // text: a number needs at least one digit.
    for (const char* text : {"", "1a", "+1", " 1", "1.0", "-1", "\xd9\xa3"}) EXPECT_FALSE(is_decimal_digits(text));
    EXPECT_TRUE(is_decimal_digits("0123456789"));
}

TEST(KovaControl, NamesFoldersAndTheProcessLogFromItsOptions) {
    ControlFixture fixture;
    // The local date becomes part of the sleepstudy name, so it has to be fixed before a name can
    // be written out here.
    const ScopedLocalClock clock(make_datetime(2021, 6, 1, 10, 15));
    Kova_Control& control = fixture.kova_control;
    EXPECT_EQ(control.get_log_path(), control.get_current_directory() + "log" + platform::FOLDER_SEPARATOR);
    EXPECT_EQ(control.get_sleepstudy_name(), "sleepstudy_14.2021-06-01");
    // The days enter the name as typed, zeros included, so 00030 and 30 would give different names
    // for the same span.
    control.argument_parser("00030");
    EXPECT_EQ(control.get_sleepstudy_name(), "sleepstudy_00030.2021-06-01");
}

// The analysis writes its schedule record file into the current folder.
class KovaControlRun : public ::testing::Test {
protected:
    // Members are built before the body runs, so previous_folder_ holds the old folder by the time
    // the current one changes.
    KovaControlRun() : previous_folder_(std::filesystem::current_path()) {
        std::filesystem::current_path(fixture_.program_folder());
    }
    // The current folder belongs to the whole process, so later tests would otherwise start in
    // this one. The body runs before the members are destroyed, so the process has left the
    // program folder when fixture_ goes.
    ~KovaControlRun() override { std::filesystem::current_path(previous_folder_); }

    ControlFixture fixture_;
    // Gives the date 2021-06-01 that the process log names in these tests rely on.
    const ScopedLocalClock clock_{make_datetime(2021, 6, 1, 10, 15)};
    Kova_Algorithm kova_alg_;

private:
    std::filesystem::path previous_folder_;
};

TEST_F(KovaControlRun, WithoutLogTheProgressGoesToTheOutputAndTheRecordFileIsWritten) {
    fixture_.put_report("walk_example.xml", "walk.xml");
    fixture_.kova_control.argument_parser("walk.xml");
    std::ostringstream output;
    {
        // Without -log the progress must reach whatever sink the caller has set. The block ends
        // this sink before the text is checked.
        const ScopedOutputSink sink(output);
        const AnalyzeResult result = fixture_.kova_control.run_Kova_process(kova_alg_);
        ASSERT_FALSE(is_na(result));
        // No reset has run since, so the engine still holds the table that the reply carries.
        EXPECT_EQ(std::get<IntervalTable>(result), kova_alg_.idle_intervals_by_day);
    }
    EXPECT_NE(output.str().find("analyze is finished"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(fixture_.program_folder() / "wmi_of_idle_intervals.txt"));
    // The 14 is the default number of days; a word that names a file doesn't change it.
    EXPECT_FALSE(std::filesystem::exists(fixture_.log_folder() / "sleepstudy_14.2021-06-01.log"));
    EXPECT_EQ(fixture_.kova_control.get_file_name(), "walk.xml");
}

TEST_F(KovaControlRun, LogSendsTheProgressIntoOneProcessLogPerDayWithCrLf) {
    fixture_.put_report("walk_example.xml", "walk.xml");
    for (const char* word : {"-log", "walk.xml"}) fixture_.kova_control.argument_parser(word);
    const std::string path = (fixture_.log_folder() / "sleepstudy_14.2021-06-01.log").string();

    std::ostringstream output;
    const ScopedOutputSink sink(output);
    // Both runs fall on the same date and so share one log name. The engine is reset before each,
    // so the second doesn't start from the intervals of the first.
    for (int run = 0; run < 2; ++run) {
        kova_alg_.reset();
        ASSERT_FALSE(is_na(fixture_.kova_control.run_Kova_process(kova_alg_)));
        // The run sends its progress elsewhere and must put the caller's sink back afterwards, or
        // later output would follow it into the log.
        EXPECT_EQ(&output_sink(), &output);
    }
    EXPECT_EQ(output.str(), "");
    EXPECT_FALSE(std::filesystem::exists(fixture_.program_folder() / "wmi_of_idle_intervals.txt"));

    const std::string text = read_file(path);
    // The second run of the day replaced the first one's file.
    EXPECT_EQ(text.rfind("saving log to: " + path + "\r\n", 0), 0u);
    // The search starts at 1 to pass over the heading at 0. A second heading would mean that the
    // second run was appended and had not replaced the first.
    EXPECT_EQ(text.find("saving log to:", 1), std::string::npos);
    EXPECT_NE(text.find("\r\nanalyze is finished\r\n"), std::string::npos);
    // Visits each line feed and requires a carriage return before it. The position is checked
    // first because text[at - 1] would reach before the start for a line feed at 0, and ASSERT
    // ends the test there.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        ASSERT_GT(at, 0u);
        ASSERT_EQ(text[at - 1], '\r') << "line end at " << at;
    }
}

TEST_F(KovaControlRun, AFailedAnalysisPassesOnAndKeepsWhatTheProcessLogGot) {
    // No report of this name is put into the folder, so the run fails only after its process log
    // is open.
    for (const char* word : {"-log", "missing.xml"}) fixture_.kova_control.argument_parser(word);
    std::ostringstream output;
    const ScopedOutputSink sink(output);
    EXPECT_ANY_THROW(fixture_.kova_control.run_Kova_process(kova_alg_));
    // The sink must also come back when an exception leaves the run, not just after a normal
    // return.
    EXPECT_EQ(&output_sink(), &output);
    const std::string text = read_file(fixture_.log_folder() / "sleepstudy_14.2021-06-01.log");
    // The heading was written before the failure. Finding it here shows that the log reached the
    // disk although the run never got to its end.
    EXPECT_EQ(text.rfind("saving log to: ", 0), 0u);
}

TEST_F(KovaControlRun, AProcessLogThatCannotBeOpenedFailsTheRun) {
    fixture_.kova_control.argument_parser("-log");
    // A folder under the log's own name keeps a file of that name from being opened. Unlike
    // withdrawn write permission, this also stops a user with full rights.
    std::filesystem::create_directory(fixture_.log_folder() / "sleepstudy_14.2021-06-01.log");
    // This test sets no sink of its own, so it remembers the current one. A log that fails to open
    // must not leave the output redirected.
    std::ostream* const before = &output_sink();
    EXPECT_ANY_THROW(fixture_.kova_control.run_Kova_process(kova_alg_));
    EXPECT_EQ(&output_sink(), before);
}

}  // namespace
}  // namespace kova
