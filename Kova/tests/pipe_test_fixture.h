#pragma once
// Test fixture for the pipe tests of both platforms: a pipe name of the
// test's own, the full name by which a client reaches it, and a client that
// talks like the power manager. Each platform gives its own in
// pipe_test_fixture_posix.cpp / _win32.cpp.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::test {

class PipeFixture : public ::testing::Test {
protected:
    PipeFixture();
    ~PipeFixture() override;

    // Connects at once (throws when it cannot); every wait is bounded.
    class Client {
    public:
        explicit Client(const std::string& path);
        ~Client();
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;

        void send(std::string_view message);
        // The next message, or nothing once the server has closed the
        // connection.
        std::optional<std::string> receive();

    private:
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

    enum class Attempt { connected, busy, missing, other };

    // What a client that tries to connect to `path` now finds.
    Attempt try_connect() const;

    // Names that only this platform refuses.
    static std::vector<std::string> platform_invalid_names();

    std::string name;
    std::string path;

private:
    struct Place;
    std::unique_ptr<Place> place_;
};

}  // namespace kova::test
