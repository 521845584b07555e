// The pipe fixture on Linux: a private pipe folder of the test's own,
// named by KOVA_PIPE_DIR, and the socket client.

#include "tests/pipe_test_fixture.h"

#include <stdlib.h>

#include <cerrno>

#include "tests/pipe_test_client.h"
#include "tests/temp_folder.h"

namespace kova::test {

struct PipeFixture::Place {
    TempFolder folder;
};

PipeFixture::PipeFixture() : place_(std::make_unique<Place>()) {
    ::setenv("KOVA_PIPE_DIR", place_->folder.str().c_str(), 1);
    name = "Kova_Test";
    path = (place_->folder.path() / name).string();
}

PipeFixture::~PipeFixture() = default;

struct PipeFixture::Client::Impl {
    explicit Impl(const std::string& path) : client(path) {}
    PipeTestClient client;
};

PipeFixture::Client::Client(const std::string& path) : impl_(std::make_unique<Impl>(path)) {}
PipeFixture::Client::~Client() = default;
void PipeFixture::Client::send(std::string_view message) { impl_->client.send(message); }
std::optional<std::string> PipeFixture::Client::receive() { return impl_->client.receive(); }

PipeFixture::Attempt PipeFixture::try_connect() const {
    switch (PipeTestClient::try_connect(path)) {
        case 0: return Attempt::connected;
        case ECONNREFUSED: return Attempt::busy;
        case ENOENT: return Attempt::missing;
        default: return Attempt::other;
    }
}

// Longer than a socket path may be.
std::vector<std::string> PipeFixture::platform_invalid_names() { return {std::string(200, 'k')}; }

}  // namespace kova::test
