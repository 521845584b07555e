#pragma once
// Test helper: a client of the Windows pipe that talks like the power
// manager: CreateFileW on the pipe, message read mode, the request as one
// message, the reply as one message. Its own handle is overlapped, so every
// wait is bounded. It lets the server identify it, never act as it
// (SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION): whatever answers on
// the name gets no use of the client's rights.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/wide_text_win32.h"

namespace kova::test {

class PipeTestClient {
public:
    // Connects to the pipe `path` (\\.\pipe\NAME); throws when it cannot.
    explicit PipeTestClient(const std::string& path) {
        const DWORD error = open(path);
        if (error != ERROR_SUCCESS) {
            throw std::runtime_error("cannot connect to '" + path + "': error " + std::to_string(error));
        }
    }
    ~PipeTestClient() { close(); }
    PipeTestClient(const PipeTestClient&) = delete;
    PipeTestClient& operator=(const PipeTestClient&) = delete;

    // The error of a connection attempt to `path`, ERROR_SUCCESS when it
    // succeeded (ERROR_PIPE_BUSY, ERROR_FILE_NOT_FOUND, ...).
    static DWORD try_connect(const std::string& path) {
        PipeTestClient probe;
        return probe.open(path);
    }

    // Connects as a client should when the pipe is busy: waits for it
    // (WaitNamedPipeW) and tries again, within `timeout`. A missing pipe is
    // tried again too. Throws when it cannot connect in time.
    static std::unique_ptr<PipeTestClient> when_free(const std::string& path, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const std::wstring wide = platform::wide_text(path);
        auto client = std::unique_ptr<PipeTestClient>(new PipeTestClient);
        for (;;) {
            const DWORD error = client->open(path);
            if (error == ERROR_SUCCESS) return client;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || (error != ERROR_PIPE_BUSY && error != ERROR_FILE_NOT_FOUND)) {
                throw std::runtime_error("cannot connect to '" + path + "': error " + std::to_string(error));
            }
            if (error == ERROR_PIPE_BUSY) {
                ::WaitNamedPipeW(wide.c_str(), static_cast<DWORD>(std::min<long long>(left.count(), 1000)));
            } else {
                std::this_thread::yield();
            }
        }
    }

    HANDLE handle() const { return handle_; }

    void send(std::string_view message, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        Overlapped io;
        DWORD written = 0;
        if (!::WriteFile(handle_, message.data(), static_cast<DWORD>(message.size()), nullptr, &io.overlapped)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING) throw std::runtime_error("client send failed: error " + std::to_string(error));
        }
        if (!finish(io, timeout, written)) {
            throw std::runtime_error("client send failed: error " + std::to_string(::GetLastError()));
        }
    }

    // The next message, or nothing when the server has closed the
    // connection. Throws when nothing arrives within `timeout`.
    std::optional<std::string> receive(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::string buffer(1 << 20, '\0');
        Overlapped io;
        DWORD got = 0;
        if (!::ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &io.overlapped)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) return std::nullopt;
            if (error != ERROR_IO_PENDING) {
                throw std::runtime_error("client receive failed: error " + std::to_string(error));
            }
        }
        if (!finish(io, timeout, got)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) return std::nullopt;
            throw std::runtime_error("client receive failed: error " + std::to_string(error));
        }
        buffer.resize(got);
        return buffer;
    }

    void close() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    struct Overlapped {
        OVERLAPPED overlapped{};
        Overlapped() { overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
        ~Overlapped() { ::CloseHandle(overlapped.hEvent); }
    };

    PipeTestClient() = default;

    DWORD open(const std::string& path) {
        handle_ = ::CreateFileW(platform::wide_text(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) return ::GetLastError();
        DWORD mode = PIPE_READMODE_MESSAGE;
        if (!::SetNamedPipeHandleState(handle_, &mode, nullptr, nullptr)) {
            const DWORD error = ::GetLastError();
            close();
            return error;
        }
        return ERROR_SUCCESS;
    }

    // Waits for the overlapped call; on time-out cancels it and throws.
    bool finish(Overlapped& io, std::chrono::milliseconds timeout, DWORD& bytes) {
        if (::WaitForSingleObject(io.overlapped.hEvent, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
            ::CancelIoEx(handle_, &io.overlapped);
            ::GetOverlappedResult(handle_, &io.overlapped, &bytes, TRUE);
            throw std::runtime_error("client wait timed out");
        }
        return ::GetOverlappedResult(handle_, &io.overlapped, &bytes, FALSE) != FALSE;
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace kova::test
