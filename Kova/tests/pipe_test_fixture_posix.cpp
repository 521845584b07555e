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

std::unique_ptr<PipeFixture::Client> PipeFixture::connect_client() const {
    // A listening instance takes a client at once, also before its connect
    // step; a refusal means busy, and no test waits through that here.
    return std::make_unique<ClientAdapter<PipeTestClient>>(std::make_unique<PipeTestClient>(path));
}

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
