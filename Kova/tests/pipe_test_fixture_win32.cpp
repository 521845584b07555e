// The pipe fixture on Windows: pipe names are global to the machine and the
// tests run side by side, so each test's name carries its process id.

#include "tests/pipe_test_fixture.h"

#include <windows.h>

#include <chrono>

#include "platform/pipe.h"
#include "tests/pipe_test_client_win32.h"

namespace kova::test {

struct PipeFixture::Place {};

PipeFixture::PipeFixture() {
    name = "Kova_Test_" + std::to_string(::GetCurrentProcessId());
    path = pipe_path(name);
}

PipeFixture::~PipeFixture() = default;

std::unique_ptr<PipeFixture::Client> PipeFixture::connect_client() const {
    // After a disconnect the instance is busy until its next connect step.
    return std::make_unique<ClientAdapter<PipeTestClient>>(PipeTestClient::when_free(path, std::chrono::seconds(20)));
}

PipeFixture::Attempt PipeFixture::try_connect() const {
    switch (PipeTestClient::try_connect(path)) {
        case ERROR_SUCCESS: return Attempt::connected;
        case ERROR_PIPE_BUSY: return Attempt::busy;
        case ERROR_FILE_NOT_FOUND: return Attempt::missing;
        default: return Attempt::other;
    }
}

std::vector<std::string> PipeFixture::platform_invalid_names() { return {"Kova\\Test"}; }

}  // namespace kova::test
