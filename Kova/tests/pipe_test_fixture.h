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
#include <utility>
#include <vector>

namespace kova::test {

class PipeFixture : public ::testing::Test {
public:
    // A client that talks like the power manager; every wait is bounded.
    class Client {
    public:
        virtual ~Client() = default;
        virtual void send(std::string_view message) = 0;
        // The next message, or nothing once the server has closed the
        // connection.
        virtual std::optional<std::string> receive() = 0;
    };

protected:
    PipeFixture();
    ~PipeFixture() override;

    // A client connected to the pipe; one that finds it busy waits for it,
    // as a client should, a bounded time. Throws when it cannot connect.
    std::unique_ptr<Client> connect_client() const;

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

// This platform's test client behind the fixture's Client.
template <class PlatformClient>
class ClientAdapter final : public PipeFixture::Client {
public:
    explicit ClientAdapter(std::unique_ptr<PlatformClient> client) : client_(std::move(client)) {}
    void send(std::string_view message) override { client_->send(message); }
    std::optional<std::string> receive() override { return client_->receive(); }

private:
    std::unique_ptr<PlatformClient> client_;
};

}  // namespace kova::test
