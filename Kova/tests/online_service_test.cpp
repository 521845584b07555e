// Online service: the start-date stamp, the day count, the status table with
// its previous status, and the answers to "enable", against a recording
// stand-in of the channel.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "analyzer/printing.h"
#include "control_test_support.h"
#include "main/online_service.h"
#include "time_operation/clock.h"

namespace kova {
namespace {

using test::ControlFixture;
using test::read_file;
using test::write_file;

// Records what the service asks of the channel; hands out queued words.
class FakeChannel : public ServiceChannel {
public:
    void create_pipe() override { calls.push_back("create_pipe"); }
    void run(std::string_view species) override {
        calls.push_back("run " + std::string(species));
        // A fresh receiver has not given up yet, so arming clears the flag; otherwise the service
        // would be told to arm again on the following pass too.
        ended_without_request = false;
    }
    void stop(std::string_view species) override { calls.push_back("stop " + std::string(species)); }
    std::string get_status() override {
        // An empty queue reads as "N/A", the word for a pass without a request.
        if (statuses.empty()) return "N/A";
        std::string word = statuses.front();
        statuses.pop_front();
        return word;
    }
    // A word in `handed_back` stands for a later client's request that the
    // sender took in place of the reply: it becomes the status word.
    bool pipe_sender(const AnalyzeResult& result) override {
        // The result holds either a text or a table. A text that counts as NA is recorded with its
        // own wording, so the tests can look for "send NA"; anything else becomes "send table".
        calls.push_back(is_na(result) ? "send " + std::get<std::string>(result) : "send table");
        replies.push_back(result);
        if (handed_back.empty()) return false;
        // Put at the front so that the next get_status returns it ahead of words already queued.
        // It is cleared afterwards, so one setting is handed back once, and the true result tells
        // the service that a request is waiting.
        statuses.push_front(handed_back);
        handed_back.clear();
        return true;
    }
    bool receiver_ended_without_request() const override { return ended_without_request; }

    std::deque<std::string> statuses;
    std::vector<std::string> calls;
    // Copies of the results, which stay readable after the engine has been reset.
    std::vector<AnalyzeResult> replies;
    // Empty means that the reply went out in the ordinary way.
    std::string handed_back;
    bool ended_without_request = false;
};

// The fixed "now" of the tests. The stamps are chosen against it: 2021-05-18 lies 14 days back,
// 2021-05-19 lies 13.
const DateTime kNow = make_datetime(2021, 6, 1, 10, 15);
// The two calls, in this order, that open the channel for the next client.
const std::vector<std::string> kRearm = {"create_pipe", "run receiver"};

// An online service started on a fake channel, with a start date stamp of
// the day before and trigger days of 14.
struct StartedService {
    // The order of these members matters, because they are initialised as declared: make() uses
    // the fixture, the engine and the owned channel, so it has to come last.
    ControlFixture fixture;
    Kova_Algorithm kova_alg;
    std::unique_ptr<FakeChannel> owned = std::make_unique<FakeChannel>();
    // Bound while `owned` still holds the channel. make() then moves the pointer away and leaves
    // `owned` null, but the object itself stays where it is, so the reference keeps working.
    FakeChannel& channel = *owned;
    Online_Service service = make();

    Online_Service make() {
        // Written before the service starts, since start() reads the stamp. "Today" comes from the
        // clock that the surrounding test has set.
        write_file(fixture.log_folder() / "start date.log", "2021-05-31");
        fixture.kova_control.argument_parser("-Pemrow");
        fixture.kova_control.set_trigger_days("14");
        return Online_Service(fixture.kova_control, kova_alg, fixture.logger(), std::move(owned));
    }
    // Starting already records the arming calls in the channel; a test that compares calls has to
    // clear them first.
    StartedService() { service.start(); }
};

// Holds a service on a fake channel and a settable clock. The constructor leaves it unstarted, so
// that a test can first write the stamp file that start() will read.
class OnlineServiceTest : public ::testing::Test {
protected:
    OnlineServiceTest() : previous_folder_(std::filesystem::current_path()) {
        // An analysis writes its schedule record file into the current folder.
        std::filesystem::current_path(fixture_.program_folder());
        auto channel = std::make_unique<FakeChannel>();
        // Kept as a plain pointer because ownership moves into the service on the next statement;
        // it is valid as long as service_ holds the channel.
        channel_ = channel.get();
        service_ = std::make_unique<Online_Service>(fixture_.kova_control, kova_alg_, fixture_.logger(),
                                                    std::move(channel));
    }
    // The body runs before the members are destroyed, so the process has left the program folder
    // by the time fixture_ goes.
    ~OnlineServiceTest() override { std::filesystem::current_path(previous_folder_); }

    std::filesystem::path stamp() const { return fixture_.log_folder() / "start date.log"; }

    // Applies the words as start-up does, then starts the service.
    void start(const std::vector<std::string>& words = {"-Pemrow"}) {
        fixture_.kova_control.apply_arguments(words);
        service_->start();
        // Drops the calls made by arming at start, so that a test sees just those of its own
        // passes.
        channel_->calls.clear();
    }

    // One pass per word; returns the calls each made.
    std::vector<std::vector<std::string>> passes(const std::vector<std::string>& words) {
        std::vector<std::vector<std::string>> calls;
        for (const auto& word : words) {
            channel_->statuses.push_back(word);
            // The word must come back from pass() unchanged. Calls are then taken and cleared, so
            // entry i of the result belongs to word i alone.
            EXPECT_EQ(service_->pass(), word);
            calls.push_back(channel_->calls);
            channel_->calls.clear();
        }
        return calls;
    }

    // A report that the analysis reads instead of making one.
    void name_report() {
        fixture_.put_report("walk_example.xml", "walk.xml");
        fixture_.kova_control.set_file_name("walk.xml");
    }

    ControlFixture fixture_;
    // Reads now_ whenever the time is asked for, so a test moves the clock by assigning now_.
    ScopedLocalClock clock_{[this] { return now_; }};
    DateTime now_ = kNow;
    std::ostringstream output_;
    // Catches what the analysis prints; output_ is declared before it because the sink writes
    // there.
    ScopedOutputSink sink_{output_};
    Kova_Algorithm kova_alg_;
    FakeChannel* channel_ = nullptr;
    // Declared after the fixture, clock and engine, so it is destroyed before them.
    std::unique_ptr<Online_Service> service_;

private:
    std::filesystem::path previous_folder_;
};

TEST_F(OnlineServiceTest, FirstStartWritesTodayIntoANewStampAndArmsTheChannel) {
    // Does by hand what start() does, because that helper would clear the arming calls checked
    // below.
    fixture_.kova_control.argument_parser("-Pemrow");
    service_->start();
    EXPECT_EQ(read_file(stamp()), "2021-06-01");
    EXPECT_EQ(service_->start_date(), make_date(2021, 6, 1));
    EXPECT_TRUE(kova_alg_.get_Kova_status());
    EXPECT_EQ(channel_->calls, kRearm);
    EXPECT_EQ(fixture_.log().messages(),
              (std::vector<std::string>{"Kova is online", "create new start date stamp", "start from: 2021-06-01"}));
}

TEST_F(OnlineServiceTest, ReadsTheStampOrFallsBackToTodayLeavingAFaultyStampAlone) {
    struct Case {
        std::string content;
        Date expected;
        bool warning;
    };
    // A trailing line break is accepted and so is a date in the future. Empty text, month 13, text
    // after the date and another date order all fall back to today with a warning.
    const std::vector<Case> cases = {
        {"2021-05-18", make_date(2021, 5, 18), false},
        {"2021-05-18\r\n", make_date(2021, 5, 18), false},
        {"2030-01-02", make_date(2030, 1, 2), false},
        {"", make_date(2021, 6, 1), true},
        {"2021-13-01", make_date(2021, 6, 1), true},
        {"2021-05-18 extra", make_date(2021, 6, 1), true},
        {"18.05.2021", make_date(2021, 6, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stamp '" + c.content + "'");
        // A new fixture per case gives a log that starts empty, so the whole message list can be
        // compared.
        ControlFixture fixture;
        write_file(fixture.log_folder() / "start date.log", c.content);
        Online_Service service(fixture.kova_control, kova_alg_, fixture.logger(), std::make_unique<FakeChannel>());
        service.start();
        EXPECT_EQ(service.start_date(), c.expected);
        // Even a stamp that cannot be parsed is left as it was; falling back to today does not
        // write the file.
        EXPECT_EQ(read_file(fixture.log_folder() / "start date.log"), c.content);
        std::vector<std::string> expected = {"Kova is online", "detect previous start date stamp"};
        if (c.warning) expected.push_back("[Warning] cannot parse start date stamp");
        expected.push_back("start from: " + date_text(c.expected));
        EXPECT_EQ(fixture.log().messages(), expected);
    }
}

TEST_F(OnlineServiceTest, AStampThatCannotBeReadCountsFromToday) {
    // A folder under the stamp's name exists but cannot be read as a file, which leads to the same
    // warning as faulty text.
    std::filesystem::create_directory(stamp());
    start();
    EXPECT_EQ(service_->start_date(), make_date(2021, 6, 1));
    EXPECT_EQ(fixture_.log().count("[Warning] cannot parse start date stamp"), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(stamp()));
}

TEST_F(OnlineServiceTest, EnableBeforeTheTriggerDaysAnswersNA) {
    write_file(stamp(), "2021-05-19");  // 13 days ago; the trigger days are 14
    start();
    EXPECT_EQ(passes({"enable"}).front(),
              (std::vector<std::string>{"send NA", "create_pipe", "run receiver"}));
    EXPECT_EQ(fixture_.log().count("need more days"), 1u);
    EXPECT_FALSE(kova_alg_.get_Kova_status());  // the engine was reset
}

TEST_F(OnlineServiceTest, EnableOnceTheTriggerDaysHavePassedSendsTheAnalysis) {
    // The boundary itself: 14 days passed against 14 wanted is enough, where 13 is not.
    write_file(stamp(), "2021-05-18");  // 14 days ago
    start();
    name_report();
    EXPECT_EQ(passes({"enable"}).front(),
              (std::vector<std::string>{"send table", "create_pipe", "run receiver"}));
    ASSERT_EQ(channel_->replies.size(), 1u);
    // Throws, and so fails the test, if the reply was a text instead of a table.
    const IntervalTable& table = std::get<IntervalTable>(channel_->replies.front());
    for (const auto& day : table) EXPECT_FALSE(day.empty());
    // Reset after the reply; the next analysis makes a fresh report.
    EXPECT_EQ(kova_alg_.idle_intervals_by_day, IntervalTable{});
    EXPECT_EQ(fixture_.kova_control.get_file_name(), "");
    EXPECT_EQ(fixture_.log().count("need more days"), 0u);
    EXPECT_NE(output_.str().find("analyze is finished"), std::string::npos);
}

TEST_F(OnlineServiceTest, TheDayCountGrowsAtLocalMidnight) {
    write_file(stamp(), "2021-05-19");
    // From 19 May to 1 June is 13 days, even one second before midnight. One second later the
    // count is 14, because calendar dates are compared and not spans of 24 hours.
    now_ = make_datetime(2021, 6, 1, 23, 59, 59);
    start();
    name_report();
    EXPECT_EQ(passes({"enable"}).front().front(), "send NA");
    now_ = make_datetime(2021, 6, 2, 0, 0, 0);
    // Named again, since answering an enable can clear the file name, as the test above shows.
    name_report();
    EXPECT_EQ(passes({"enable"}).front().front(), "send table");
}

TEST_F(OnlineServiceTest, AStartDateAheadAnswersNAEvenWithoutTriggerDays) {
    write_file(stamp(), "2021-06-05");
    // The count is 1 June less 5 June, or -4, which is still below a trigger of 0.
    start({"-Pemrow", "trigger-0"});
    EXPECT_EQ(passes({"enable"}).front().front(), "send NA");
}

TEST_F(OnlineServiceTest, WithoutAnAnalysisWantedEveryEnableAnswersNA) {
    write_file(stamp(), "2020-01-01");
    // The stamp is 517 days old, so the NA comes from "-help" and not from the day count; the log
    // says "need more days" all the same.
    start({"-Pemrow", "-help"});
    EXPECT_EQ(passes({"enable", "enable"}),
              (std::vector<std::vector<std::string>>{{"send NA", "create_pipe", "run receiver"},
                                                     {"send NA", "create_pipe", "run receiver"}}));
    EXPECT_EQ(fixture_.log().count("need more days"), 2u);
}

TEST_F(OnlineServiceTest, TriggerDaysThatAreNoNumberNeverReachTheComparison) {
    write_file(stamp(), "2020-01-01");
    // With 517 days passed, a number such as 14 would have let the analysis run; "trigger-x"
    // leaves nothing to compare with.
    start({"-Pemrow", "trigger-x"});
    EXPECT_EQ(passes({"enable"}).front().front(), "send NA");
}

TEST_F(OnlineServiceTest, StatusTableFollowsThePreviousStatus) {
    // prev_after[i] is the previous status expected once pass i is done; renewals counts how often
    // the stamp was written anew.
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> prev_after;
        std::size_t renewals;
    };
    // An enable right after "disable" renews the stamp and is kept as the previous status; after
    // any other status in these rows it leaves "N/A". "sanity" keeps what was there. So disable,
    // enable, enable gives "disable", "enable", "N/A" with one renewal, while two resets renew
    // twice.
    const std::vector<Case> cases = {
        {{"disable", "sanity", "sanity", "enable"}, {"disable", "disable", "disable", "enable"}, 1},
        {{"disable", "reset", "enable"}, {"disable", "reset", "N/A"}, 1},
        {{"disable", "enable", "enable"}, {"disable", "enable", "N/A"}, 1},
        {{"enable", "N/A", "sanity"}, {"N/A", "N/A", "N/A"}, 0},
        {{"reset", "reset"}, {"reset", "reset"}, 2},
    };
    for (const Case& c : cases) {
        // A new service per case, so that neither the previous status nor the log count carries
        // over.
        StartedService started;
        ControlFixture& fixture = started.fixture;
        FakeChannel& channel = started.channel;
        Online_Service& service = started.service;
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            SCOPED_TRACE("pass " + std::to_string(i) + ": " + c.words[i]);
            channel.statuses.push_back(c.words[i]);
            service.pass();
            EXPECT_EQ(service.prev_status(), c.prev_after[i]);
        }
        EXPECT_EQ(fixture.log().count("new start: 2021-06-01"), c.renewals);
    }
}

TEST_F(OnlineServiceTest, EachWordClosesOrAnswersAndReArms) {
    // One day old, so the enable at the end is answered with NA and needs no report.
    write_file(stamp(), "2021-05-31");
    start();
    const auto calls = passes({"N/A", "sanity", "disable", "reset", "enable"});
    // No request means no calls: the receiver armed earlier is still waiting and must not be
    // disturbed.
    EXPECT_EQ(calls[0], std::vector<std::string>{});
    EXPECT_EQ(calls[1], (std::vector<std::string>{"stop sender", "create_pipe", "run receiver"}));
    EXPECT_EQ(calls[2], (std::vector<std::string>{"stop sender", "create_pipe", "run receiver"}));
    EXPECT_EQ(calls[3], (std::vector<std::string>{"stop sender", "create_pipe", "run receiver"}));
    EXPECT_EQ(calls[4], (std::vector<std::string>{"send NA", "create_pipe", "run receiver"}));
    // The message names the previous status, here still "N/A" because "sanity" came before
    // "disable".
    EXPECT_EQ(fixture_.log().count(
                  "Pemrow is checking Kova namedpipe exist or not, remain status as previous status N/A"),
              1u);
}

// The client of an "enable" left, and the sender took the next client's
// request instead: the pass that sent does not re-arm (that client's
// connection is still held), the next pass acts on the word as on any
// request, and the status table goes on from it.
TEST_F(OnlineServiceTest, ARequestTakenByTheSenderIsActedOnInTheNextPass) {
    struct Case {
        std::string word;
        std::vector<std::string> calls;
        std::string prev_after;
        std::size_t renewals;
    };
    // The enable before these words leaves "N/A" as the previous status, which "sanity" then
    // keeps. Of the three, "reset" alone renews the stamp.
    const std::vector<Case> cases = {
        {"reset", {"stop sender", "create_pipe", "run receiver"}, "reset", 1},
        {"disable", {"stop sender", "create_pipe", "run receiver"}, "disable", 0},
        {"sanity", {"stop sender", "create_pipe", "run receiver"}, "N/A", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        StartedService started;
        ControlFixture& fixture = started.fixture;
        Kova_Algorithm& kova_alg = started.kova_alg;
        FakeChannel& channel = started.channel;
        Online_Service& service = started.service;
        channel.calls.clear();

        channel.statuses.push_back("enable");
        // Makes the sender report a request taken in place of the reply during the coming pass.
        channel.handed_back = c.word;
        EXPECT_EQ(service.pass(), "enable");
        // Compared as a whole list, so a "create_pipe" or "run receiver" in this pass would fail
        // the test.
        EXPECT_EQ(channel.calls, std::vector<std::string>{"send NA"});
        EXPECT_FALSE(kova_alg.get_Kova_status());  // the engine is reset all the same
        channel.calls.clear();

        // No word is queued here: it is the one pipe_sender put at the front during the pass
        // before.
        EXPECT_EQ(service.pass(), c.word);
        EXPECT_EQ(channel.calls, c.calls);
        EXPECT_EQ(service.prev_status(), c.prev_after);
        EXPECT_EQ(fixture.log().count("new start: 2021-06-01"), c.renewals);
        channel.calls.clear();

        // Then the channel serves as usual.
        channel.statuses.push_back("enable");
        EXPECT_EQ(service.pass(), "enable");
        EXPECT_EQ(channel.calls, (std::vector<std::string>{"send NA", "create_pipe", "run receiver"}));
    }
}

TEST_F(OnlineServiceTest, AReceiverThatGaveUpIsArmedAgain) {
    start();
    // Set after start(), because arming clears it. The first pass arms again and thereby clears it
    // once more, so the second has nothing to do.
    channel_->ended_without_request = true;
    EXPECT_EQ(passes({"N/A"}).front(), kRearm);
    EXPECT_EQ(passes({"N/A"}).front(), std::vector<std::string>{});
}

TEST_F(OnlineServiceTest, EnableAfterDisableRenewsTheStampButCountsFromTheFormerDate) {
    write_file(stamp(), "2021-05-12");  // 20 days ago
    start();
    name_report();
    passes({"disable"});
    const auto calls = passes({"enable"});
    // The table shows that the count used the former date, 20 days back. Had the renewed stamp
    // been used, the count would be 0 and the answer NA.
    EXPECT_EQ(calls.front().front(), "send table");
    EXPECT_EQ(read_file(stamp()), "2021-06-01");
    EXPECT_EQ(service_->start_date(), make_date(2021, 6, 1));
    // The list begins at the delete message, so index 1 is the record directly after it; this
    // fixes the order of deleting and renewing.
    const auto records = fixture_.log().from("delete previous start date stamp..");
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[1], "new start: 2021-06-01");
    // The next enable counts from today.
    EXPECT_EQ(passes({"enable"}).front().front(), "send NA");
}

TEST_F(OnlineServiceTest, ResetRenewsTheStampWithoutResettingTheEngine) {
    write_file(stamp(), "2021-05-12");
    start();
    passes({"reset"});
    EXPECT_EQ(read_file(stamp()), "2021-06-01");
    // Unlike "enable", which leaves this status false, "reset" touches the stamp and lets the
    // engine keep its state.
    EXPECT_TRUE(kova_alg_.get_Kova_status());
    EXPECT_EQ(fixture_.log().count("delete previous start date.."), 1u);
    EXPECT_EQ(fixture_.log().count("delete previous start date failed"), 0u);
}

TEST_F(OnlineServiceTest, StampFailuresAreLoggedAndTheDateInMemoryHolds) {
    write_file(stamp(), "2021-05-12");
    start();
    std::filesystem::remove(stamp());
    // A folder with something in it takes the stamp's place: it cannot be removed as a single
    // entry, nor can a file be created under its name. Both steps of the renewal therefore fail.
    std::filesystem::create_directories(stamp() / "inside");
    now_ = make_datetime(2021, 6, 3, 8, 0);
    passes({"reset"});
    EXPECT_EQ(fixture_.log().count("delete previous start date failed"), 1u);
    EXPECT_EQ(fixture_.log().count("create new start date failed"), 1u);
    // The date in memory moves to the new day although nothing could be written, so later day
    // counts start from 3 June.
    EXPECT_EQ(service_->start_date(), make_date(2021, 6, 3));
}

}  // namespace
}  // namespace kova
