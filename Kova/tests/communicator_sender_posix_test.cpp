// The reply sender: the answer to "-enable" on the request's connection,
// and its retries on new instances.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "communicator/reply_json.h"
#include "tests/channel_fixture.h"

namespace kova {
namespace {

using test::BOUND;
using test::PipeTestClient;
using Lines = std::vector<std::string>;

class SenderTest : public test::ChannelTest {
protected:
    // A receiver that has taken "-enable" from the returned client.
    std::unique_ptr<PipeTestClient> enabled_client() {
        arm();
        auto client = request("-enable");
        EXPECT_EQ(com->get_status(), "enable");
        return client;
    }

    IntervalTable all_na() {
        IntervalTable table;
        for (auto& day : table) day = {"NA"};
        return table;
    }
};

TEST_F(SenderTest, NaGoesOutAsTwoBytesOnTheRequestsConnection) {
    auto client = enabled_client();
    com->pipe_sender("NA");
    EXPECT_EQ(client->receive(), std::optional<std::string>("NA"));
    EXPECT_EQ(client->receive(), std::nullopt);  // then the instance is closed
    EXPECT_EQ(log.from("Kova sender is online"),
              (Lines{"Kova sender is online", "waiting for Pemrow receiver", "found Pemrow receiver",
                     "sending message to Pemrow: NA", "sending message to Pemrow is finished", "sender is finished",
                     "stop sender"}));
    EXPECT_TRUE(name_is_taken());  // the instance stays for the next client
    EXPECT_FALSE(com->has_receiver_thread());  // joined before the reply
    com->stop("sender");
    EXPECT_EQ(last(1), Lines{"stop sender"});
}

TEST_F(SenderTest, WeeklyTableGoesOutAsItsJsonText) {
    auto client = enabled_client();
    com->pipe_sender(all_na());
    const auto reply = client->receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply,
              R"({"Sunday": ["NA"], "Monday": ["NA"], "Tuesday": ["NA"], "Wednesday": ["NA"], )"
              R"("Thursday": ["NA"], "Friday": ["NA"], "Saturday": ["NA"]})");
    EXPECT_EQ(reply->size(), 134u);
    EXPECT_EQ(log.count("sending message to Pemrow: " + *reply), 1u);
}

// The client of "-enable" left before the reply. The next client's own
// request is read first: its "-enable" gets the pending reply; any other
// request is handed back to the service loop as the status word, with its
// connection held, and gets no reply.
TEST_F(SenderTest, AfterAClientThatLeftTheNextClientsRequestIsReadFirst) {
    const Lines retry = {"Kova sender is online", "waiting for Pemrow receiver", "sender pipe got error",
                         "trying to re-create sender #1", "stop sender", "create pipe", "create pipe successfully",
                         "Kova sender is online", "waiting for Pemrow receiver", "found Pemrow receiver"};
    struct Case {
        std::vector<std::string> messages;
        std::optional<std::string> handed_back;
        Lines lines;  // after the retry's lines
    };
    const std::vector<Case> cases = {
        {{"-enable"},
         std::nullopt,
         {"waiting for Pemrow request: -enable", "Pemrow is sending request for an analysis",
          "sending message to Pemrow: NA", "sending message to Pemrow is finished", "sender is finished",
          "stop sender", "sender is finished", "stop sender"}},
        {{"-Enable", "", "-enable"},
         std::nullopt,
         {"waiting for Pemrow request: -Enable", "Pemrow send invalid request: -Enable", "waiting for Pemrow request: ",
          "Pemrow send invalid request: ", "waiting for Pemrow request: -enable",
          "Pemrow is sending request for an analysis", "sending message to Pemrow: NA",
          "sending message to Pemrow is finished", "sender is finished", "stop sender", "sender is finished",
          "stop sender"}},
        {{"-reset"},
         "reset",
         {"waiting for Pemrow request: -reset", "Pemrow detects time zone changed, reset Kova starting day",
          "Pemrow sent another request, pending reply dropped", "sender is finished", "sender is finished"}},
        {{"-disable"},
         "disable",
         {"waiting for Pemrow request: -disable", "Pemrow is turning off Kova",
          "Pemrow sent another request, pending reply dropped", "sender is finished", "sender is finished"}},
        {{"-sanity"},
         "sanity",
         {"waiting for Pemrow request: -sanity", "Pemrow is running sanity check",
          "Pemrow sent another request, pending reply dropped", "sender is finished", "sender is finished"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messages.back());
        arm();
        request("-enable", log.count("receiver is finished") + 1)->close();
        ASSERT_EQ(com->get_status(), "enable");
        const std::size_t from = log.messages().size();
        const std::size_t made = log.count("create pipe successfully");
        auto sending = std::async(std::launch::async, [&] { return com->pipe_sender("NA"); });
        ASSERT_TRUE(log.wait_for("create pipe successfully", made + 1));

        PipeTestClient next(pipe_file());
        for (const auto& message : c.messages) next.send(message);
        ASSERT_EQ(sending.wait_for(BOUND), std::future_status::ready);
        EXPECT_EQ(sending.get(), c.handed_back.has_value());

        Lines expected = retry;
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        const Lines all = log.messages();
        EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()), expected);
        if (c.handed_back) {
            // The service loop acts on the word and ends the connection
            // without a reply.
            EXPECT_EQ(com->get_status(), *c.handed_back);
            com->stop("sender");
            EXPECT_EQ(next.receive(), std::nullopt);
        } else {
            EXPECT_EQ(com->get_status(), "N/A");
            EXPECT_EQ(next.receive(), std::optional<std::string>("NA"));
            EXPECT_EQ(next.receive(), std::nullopt);
        }
        EXPECT_TRUE(name_is_taken());
    }
    // The channel serves the next client as usual.
    arm();
    request("-enable", log.count("receiver is finished") + 1);
    EXPECT_EQ(com->get_status(), "enable");
}

// Later clients that leave, or ask nothing in time, cost a retry each, as
// the first one did; the reply waits for a client that asks for it.
TEST_F(SenderTest, LaterClientsWithoutARequestCostARetryEach) {
    CommunicatorSettings settings;
    settings.reply_wait = std::chrono::milliseconds(0);
    settings.request_limit = std::chrono::milliseconds(300);
    com = std::make_unique<Communicator>(*logger, settings);
    enabled_client()->close();
    auto sending = std::async(std::launch::async, [&] { return com->pipe_sender("NA"); });

    ASSERT_TRUE(log.wait_for("create pipe successfully", 2));
    { PipeTestClient hang_up(pipe_file()); }
    ASSERT_TRUE(log.wait_for("create pipe successfully", 3));
    PipeTestClient silent(pipe_file());
    silent.send("-Enable");
    ASSERT_TRUE(log.wait_for("create pipe successfully", 4));
    PipeTestClient asking(pipe_file());
    asking.send("-enable");
    EXPECT_EQ(asking.receive(), std::optional<std::string>("NA"));
    ASSERT_EQ(sending.wait_for(BOUND), std::future_status::ready);
    EXPECT_FALSE(sending.get());

    EXPECT_EQ(silent.receive(), std::nullopt);
    for (const char* n : {"1", "2", "3"}) {
        EXPECT_EQ(log.count(std::string("trying to re-create sender #") + n), 1u) << n;
    }
    EXPECT_EQ(log.count("sender pipe got error"), 3u);
    EXPECT_EQ(log.count("retry failed"), 0u);
    EXPECT_EQ(log.count("sending message to Pemrow: NA"), 1u);
    EXPECT_EQ(log.count("sender is finished"), 4u);
}

TEST_F(SenderTest, ReplyIsDroppedAfterThreeFailedRetries) {
    // Larger than one message may be: every write fails.
    const std::string too_long(1 << 20, 'x');
    auto first = enabled_client();
    auto sending = std::async(std::launch::async, [&] { com->pipe_sender(too_long); });
    std::vector<std::unique_ptr<PipeTestClient>> later;
    for (std::size_t i = 2; i <= 4; ++i) {
        ASSERT_TRUE(log.wait_for("create pipe successfully", i));
        later.push_back(std::make_unique<PipeTestClient>(pipe_file()));
        later.back()->send("-enable");
    }
    ASSERT_EQ(sending.wait_for(BOUND), std::future_status::ready);
    sending.get();

    for (const char* n : {"1", "2", "3"}) {
        EXPECT_EQ(log.count(std::string("trying to re-create sender #") + n), 1u) << n;
    }
    EXPECT_EQ(log.count("sender pipe got error"), 4u);
    EXPECT_EQ(log.count("retry failed"), 1u);
    EXPECT_EQ(log.count("sender is finished"), 4u);
    EXPECT_EQ(log.count("sending message to Pemrow is finished"), 0u);
    EXPECT_TRUE(name_is_taken());
    for (auto& client : later) EXPECT_EQ(client->receive(), std::nullopt);

    // The budget is full again for the next reply: its failure is #1.
    arm();
    request("-enable", 2)->close();
    EXPECT_EQ(com->get_status(), "enable");
    auto retried = std::async(std::launch::async, [&] { com->pipe_sender("NA"); });
    ASSERT_TRUE(log.wait_for("create pipe successfully", 6));
    PipeTestClient next(pipe_file());
    next.send("-enable");
    EXPECT_EQ(next.receive(), std::optional<std::string>("NA"));
    ASSERT_EQ(retried.wait_for(BOUND), std::future_status::ready);
    EXPECT_EQ(log.count("trying to re-create sender #1"), 2u);
}

TEST_F(SenderTest, PipeThatCannotBeRemadeReachesTheCallerAfterTheEndLines) {
    enabled_client()->close();
    block_relistening();
    EXPECT_THROW(com->pipe_sender("NA"), PipeError);

    Lines expected = {"sender pipe got error", "trying to re-create sender #1", "stop sender"};
    for (int i = 0; i < 4; ++i) {
        expected.push_back("create pipe");
        expected.push_back("create pipe failed");
    }
    expected.push_back("sender is finished");
    expected.push_back("stop sender");
    EXPECT_EQ(log.from("sender pipe got error"), expected);
    EXPECT_FALSE(com->has_pipe());
}

TEST_F(SenderTest, CancelReleasesASenderThatWaitsForAClient) {
    enabled_client()->close();
    auto sending = std::async(std::launch::async, [&] { com->pipe_sender("NA"); });
    ASSERT_TRUE(log.wait_for("waiting for Pemrow receiver", 2));
    com->cancel();
    ASSERT_EQ(sending.wait_for(BOUND), std::future_status::ready);
    sending.get();
    EXPECT_EQ(log.count("sender is finished"), 2u);
    EXPECT_EQ(log.count("sending message to Pemrow is finished"), 0u);
    EXPECT_TRUE(com->has_pipe());
}

}  // namespace
}  // namespace kova
