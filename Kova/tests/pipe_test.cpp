// The pipe layer's behaviour that both platforms share, with a client that
// talks like the power manager.

#include "platform/pipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/pipe_test_fixture.h"

namespace kova {
namespace {

constexpr auto BOUND = std::chrono::seconds(20);

using PipeTest = test::PipeFixture;

TEST_F(PipeTest, CloseAfterAReplyLetsTheClientReadItDespiteUnreadRequests) {
    auto pipe = std::make_unique<PipeInstance>(name);
    auto client = connect_client();
    pipe->connect();
    client->send("-enable");
    client->send("-disable");  // never read
    EXPECT_EQ(pipe->read(), "-enable");
    pipe->write("NA");
    // Closed at once, the reply still reaches the client (where the system
    // would drop it, the close waits for the client to take it), and then
    // the end comes, gently.
    auto closing = std::async(std::launch::async, [&] { pipe.reset(); });
    EXPECT_EQ(client->receive(), std::optional<std::string>("NA"));
    ASSERT_EQ(closing.wait_for(BOUND), std::future_status::ready);
    EXPECT_EQ(client->receive(), std::nullopt);
}

// A client that never reads cannot hold the close, nor the name, for good.
TEST_F(PipeTest, CloseEndsWhenTheClientNeverReadsTheReply) {
    auto pipe = std::make_unique<PipeInstance>(name);
    auto idle = connect_client();
    pipe->connect();
    pipe->write("NA");
    auto closing = std::async(std::launch::async, [&] { pipe.reset(); });
    ASSERT_EQ(closing.wait_for(BOUND), std::future_status::ready);
    EXPECT_NO_THROW(PipeInstance{name});
}

// The channel makes a new instance right after closing one; the client of
// the old one may not have let go yet.
TEST_F(PipeTest, ClosingFreesTheNameWhileTheClientStillHoldsItsEnd) {
    auto pipe = std::make_unique<PipeInstance>(name);
    auto held = connect_client();
    pipe->connect();
    held->send("-sanity");
    EXPECT_EQ(pipe->read(), "-sanity");
    pipe.reset();

    PipeInstance again(name);
    EXPECT_EQ(held->receive(), std::nullopt);
    auto next = connect_client();
    again.connect();
    next->send("-reset");
    EXPECT_EQ(again.read(), "-reset");
}

// The instance is made once and serves one client after another: the name
// is never free in between, whether a client took its reply, hung up, or was
// dropped unheard.
class PipeServingTest : public test::PipeFixture {
protected:
    bool name_is_taken() const {
        try {
            PipeInstance other(name);
            return false;
        } catch (const PipeError&) {
            return true;
        }
    }

    // The next client, taken by the connect step of `pipe`. After a
    // disconnect a client may have to wait for that step to begin.
    std::unique_ptr<Client> next_client(PipeInstance& pipe) {
        auto waiting = std::async(std::launch::async, [&] { pipe.connect(); });
        auto client = connect_client();
        EXPECT_EQ(waiting.wait_for(BOUND), std::future_status::ready);
        waiting.get();
        return client;
    }
};

TEST_F(PipeServingTest, OneInstanceServesClientAfterClientAndKeepsItsName) {
    PipeInstance pipe(name);
    // Disconnecting without a connection leaves a client that came early.
    auto early = connect_client();
    pipe.disconnect();
    early->send("-reset");
    pipe.connect();
    EXPECT_EQ(pipe.read(), "-reset");
    pipe.disconnect();
    EXPECT_EQ(early->receive(), std::nullopt);

    for (const std::string request : {"-enable", "-sanity", "-enable"}) {
        SCOPED_TRACE(request);
        const bool answered = request == "-enable";
        auto client = next_client(pipe);
        EXPECT_TRUE(pipe.is_connected());
        client->send(request);
        EXPECT_EQ(pipe.read(), request);
        if (answered) pipe.write("NA");
        auto ending = std::async(std::launch::async, [&] { pipe.disconnect(); });
        if (answered) {
            EXPECT_EQ(client->receive(), std::optional<std::string>("NA"));
        }
        ASSERT_EQ(ending.wait_for(BOUND), std::future_status::ready);
        ending.get();
        EXPECT_FALSE(pipe.is_connected());
        EXPECT_EQ(client->receive(), std::nullopt);
        EXPECT_TRUE(name_is_taken());
    }

    // A client that hung up, and one that never got a word in.
    {
        auto waiting = std::async(std::launch::async, [&] { pipe.connect(); });
        connect_client().reset();
        ASSERT_EQ(waiting.wait_for(BOUND), std::future_status::ready);
        try {
            // Where the platform tells at once, the connect step says so.
            waiting.get();
            EXPECT_THROW(pipe.read(), PipeClosedError);
        } catch (const PipeClosedError&) {
        }
    }
    pipe.disconnect();
    auto unheard = next_client(pipe);
    pipe.disconnect();
    EXPECT_EQ(unheard->receive(), std::nullopt);
    EXPECT_TRUE(name_is_taken());

    auto last = next_client(pipe);
    last->send("-disable");
    EXPECT_EQ(pipe.read(), "-disable");
}

// A read with a deadline gives up when nothing has come by then; the
// connection stays until it is dropped, and the name with it.
TEST_F(PipeServingTest, ReadGivesUpAtItsDeadlineAndTakesWhatCameBefore) {
    using std::chrono::steady_clock;
    PipeInstance pipe(name);
    auto silent = next_client(pipe);
    EXPECT_THROW(pipe.read(steady_clock::now() + std::chrono::milliseconds(200)), PipeTimeoutError);
    silent->send("-sanity");
    EXPECT_EQ(pipe.read(steady_clock::now() + BOUND), "-sanity");
    // A message that has come counts even when the deadline has passed.
    silent->send("-disable");
    EXPECT_EQ(pipe.read(steady_clock::now() - std::chrono::seconds(1)), "-disable");
    EXPECT_THROW(pipe.read(steady_clock::now()), PipeTimeoutError);
    pipe.disconnect();
    EXPECT_EQ(silent->receive(), std::nullopt);
    EXPECT_TRUE(name_is_taken());

    auto next = next_client(pipe);
    next->send("-enable");
    EXPECT_EQ(pipe.read(steady_clock::now() + BOUND), "-enable");
}

TEST_F(PipeTest, ClientThatConnectedFirstCountsAsConnected) {
    PipeInstance pipe(name);
    auto client = connect_client();
    client->send("-sanity");
    pipe.connect();
    pipe.connect();  // already connected: returns at once
    EXPECT_EQ(pipe.read(), "-sanity");
}

// One client at a time: a second one, whether it waits for the busy pipe
// or waits with its connection made, is taken once the first is served, and
// what it sent is read then.
TEST_F(PipeTest, SecondClientIsTakenOnceTheFirstIsServed) {
    EXPECT_EQ(try_connect(), Attempt::missing);
    PipeCanceller canceller;
    PipeInstance pipe(name, &canceller);
    auto first = connect_client();
    pipe.connect();
    auto second = std::async(std::launch::async, [&] {
        auto client = connect_client();
        client->send("-reset");
        return client;
    });
    first->send("-disable");
    EXPECT_EQ(pipe.read(), "-disable");
    // Nothing of the second comes on the first's connection.
    EXPECT_THROW(pipe.read(std::chrono::steady_clock::now() + std::chrono::milliseconds(200)), PipeTimeoutError);
    pipe.disconnect();
    EXPECT_EQ(first->receive(), std::nullopt);

    auto taking = std::async(std::launch::async, [&] { pipe.connect(); });
    if (taking.wait_for(BOUND) != std::future_status::ready) {
        ADD_FAILURE() << "the second client was not taken";
        canceller.cancel();
    }
    taking.get();
    EXPECT_EQ(pipe.read(), "-reset");
    ASSERT_EQ(second.wait_for(BOUND), std::future_status::ready);
    auto client = second.get();
    pipe.write("NA");
    EXPECT_EQ(client->receive(), std::optional<std::string>("NA"));
}

TEST_F(PipeTest, InvalidNamesAreRefused) {
    std::vector<std::string> names = {"", "Kova/Test", "../Kova"};
    for (const std::string& extra : platform_invalid_names()) names.push_back(extra);
    for (const std::string& invalid : names) EXPECT_THROW(PipeInstance{invalid}, PipeError) << invalid;
}

}  // namespace
}  // namespace kova
