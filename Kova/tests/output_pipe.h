#pragma once
// Test helper: a pipe of small capacity that takes a program's standard
// output, read here at the pace the test chooses (or not at all).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kova::test {

class OutputPipe {
public:
    OutputPipe();
    ~OutputPipe();
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

    // What ProgramOptions::output_path names to write into the pipe.
    std::string path() const;
    // Bytes the pipe holds at most before a writer has to wait.
    std::size_t capacity() const;
    // Bytes written and not yet read.
    std::size_t waiting() const;
    // Points this process's standard output at the pipe.
    void become_standard_output();
    // Closes the reading end: the reader is gone, and every later write to
    // the pipe fails.
    void stop_reading();
    // Waits at most `timeout` until the pipe holds at least `bytes`.
    bool wait_until_holding(std::size_t bytes, std::chrono::milliseconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (waiting() < bytes) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Reads what comes, `chunk` bytes at a time with `pause` after each,
    // until `writer_ended` is true and the pipe is empty, or `timeout` has
    // passed.
    std::string read_slowly(std::size_t chunk, const std::function<bool()>& writer_ended,
                            std::chrono::milliseconds timeout,
                            std::chrono::milliseconds pause = std::chrono::milliseconds(1)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string text;
        std::string buffer(chunk, '\0');
        while (std::chrono::steady_clock::now() < deadline) {
            // Asked first: what the writer wrote before it ended is in the pipe.
            const bool ended = writer_ended();
            const std::size_t got = read_some(buffer.data(), buffer.size());
            if (got > 0) {
                text.append(buffer.data(), got);
                std::this_thread::sleep_for(pause);
                continue;
            }
            if (ended) break;
        }
        return text;
    }
    // Reads what comes until `enough` is true (asked before each read), or
    // `timeout` has passed; what is written after that stays in the pipe.
    std::string read_until(const std::function<bool()>& enough, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string text;
        std::string buffer(4096, '\0');
        while (!enough() && std::chrono::steady_clock::now() < deadline) {
            text.append(buffer.data(), read_some(buffer.data(), buffer.size()));
        }
        return text;
    }

private:
    // Reads at most `size` bytes of what the pipe holds, after a short wait
    // when it holds nothing; 0 when nothing came.
    std::size_t read_some(char* buffer, std::size_t size);

    struct Ends;
    std::unique_ptr<Ends> ends_;
};

}  // namespace kova::test
