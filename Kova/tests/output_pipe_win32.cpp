// A named pipe of our own, inbound only, one instance: the program opens its
// client end by name. PeekNamedPipe tells what waits without reading it.

#include "output_pipe.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace kova::test {

namespace {
constexpr DWORD CAPACITY = 4096;
// The process id keeps test processes apart, and this count keeps pipes within one process apart:
// the first name ends in -0, the next in -1.
std::atomic<unsigned> pipe_count{0};
}  // namespace

struct OutputPipe::Ends {
    std::string path;
    HANDLE server = INVALID_HANDLE_VALUE;
    HANDLE own_client = INVALID_HANDLE_VALUE;
};

OutputPipe::OutputPipe() : ends_(std::make_unique<Ends>()) {
    ends_->path = "\\\\.\\pipe\\kova-test-output-" + std::to_string(::GetCurrentProcessId()) + "-" +
                  std::to_string(pipe_count++);
    // Widening char by char is enough because the name is plain ASCII.
    const std::wstring name(ends_->path.begin(), ends_->path.end());
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail when a pipe of this name already exists.
    ends_->server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                       1, CAPACITY, CAPACITY, 0, nullptr);
    if (ends_->server == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateNamedPipeW failed");
}

OutputPipe::~OutputPipe() {
    if (ends_->own_client != INVALID_HANDLE_VALUE) ::CloseHandle(ends_->own_client);
    if (ends_->server != INVALID_HANDLE_VALUE) ::CloseHandle(ends_->server);
}

std::string OutputPipe::path() const { return ends_->path; }

std::size_t OutputPipe::capacity() const { return CAPACITY; }

std::size_t OutputPipe::waiting() const {
    DWORD available = 0;
    // A failed peek counts as nothing waiting, so callers cannot tell it from an empty pipe.
    return ::PeekNamedPipe(ends_->server, nullptr, 0, nullptr, &available, nullptr) ? available : 0;
}

void OutputPipe::become_standard_output() {
    const std::wstring name(ends_->path.begin(), ends_->path.end());
    // The pipe's one instance has room for one client, so this open fails while another client
    // holds it.
    ends_->own_client = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (ends_->own_client == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open the pipe's client end");
    ::SetStdHandle(STD_OUTPUT_HANDLE, ends_->own_client);
}

void OutputPipe::stop_reading() {
    ::CloseHandle(ends_->server);
    // Keeps the destructor from closing the handle again.
    ends_->server = INVALID_HANDLE_VALUE;
}

std::size_t OutputPipe::read_some(char* buffer, std::size_t size) {
    const std::size_t available = waiting();
    DWORD got = 0;
    // ReadFile would block on an empty pipe, so no more is asked for than already waits: with 10
    // bytes waiting and room for 4, it reads 4 and leaves 6. The sleep keeps a polling caller from
    // spinning.
    if (available == 0 ||
        !::ReadFile(ends_->server, buffer, static_cast<DWORD>(available < size ? available : size), &got, nullptr)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
    }
    return got;
}

}  // namespace kova::test
