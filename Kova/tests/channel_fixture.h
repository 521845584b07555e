#pragma once
// Test fixture for the channel: a private pipe folder, the program logger
// writing into a temp folder with its console copy captured, and a channel
// whose sender does not wait after a reply.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "communicator/communicator.h"
#include "logger/program_logger.h"
#include "tests/log_capture.h"
#include "tests/pipe_test_client.h"
#include "tests/temp_folder.h"

namespace kova::test {

inline constexpr auto BOUND = std::chrono::seconds(20);

// Waits for a condition that another thread makes true, within BOUND.
template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + BOUND;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("KOVA_PIPE_DIR", pipes.str().c_str(), 1);
        logger = std::make_unique<Kova_Logger>((logs.path() / "Kova.log").string(), log.stream());
        CommunicatorSettings settings;
        settings.reply_wait = std::chrono::milliseconds(0);
        com = std::make_unique<Communicator>(*logger, settings);
    }

    void TearDown() override {
        com.reset();
        logger.reset();
    }

    std::string pipe_file() const { return (pipes.path() / std::string(PIPE_NAME)).string(); }

    // Whether the pipe's name is taken, so that no other instance can be made.
    static bool name_is_taken() {
        try {
            PipeInstance other{std::string(PIPE_NAME)};
            return false;
        } catch (const PipeError&) {
            return true;
        }
    }

    // Makes the held instance unable to listen again: its name no longer
    // refers to it, and something that is no socket lies where its next
    // listener would be bound.
    void block_relistening() const {
        std::filesystem::rename(pipe_file(), pipe_file() + ".moved");
        std::filesystem::create_directory(pipe_file() + ".next");
    }

    // A new instance and a receiver waiting on it.
    void arm() {
        com->create_pipe();
        com->run("receiver");
    }

    // The last `n` console messages.
    std::vector<std::string> last(std::size_t n) const {
        const auto all = log.messages();
        if (all.size() < n) return all;
        return {all.end() - static_cast<std::ptrdiff_t>(n), all.end()};
    }

    // Sends `request` as a client and waits until the receiver has ended.
    std::unique_ptr<PipeTestClient> request(const std::string& request, std::size_t finished = 1) {
        auto client = std::make_unique<PipeTestClient>(pipe_file());
        client->send(request);
        EXPECT_TRUE(log.wait_for("receiver is finished", finished));
        return client;
    }

    TempFolder pipes;
    TempFolder logs;
    LogCapture log;
    std::unique_ptr<Kova_Logger> logger;
    std::unique_ptr<Communicator> com;
};

}  // namespace kova::test
