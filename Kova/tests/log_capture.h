#pragma once
// Test helper: an output stream that collects the logger's console records
// and lets a test wait, with a time-out, for a message to appear.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace kova::test {

class LogCapture {
public:
    LogCapture() : buffer_(*this), stream_(&buffer_) {}

    std::ostream& stream() { return stream_; }

    // Every complete console line so far, time stamp removed.
    std::vector<std::string> messages() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return messages_;
    }

    std::size_t count(std::string_view message) const {
        std::lock_guard<std::mutex> hold(mutex_);
        return count_locked(message);
    }

    // Waits until `message` has been logged at least `times` times.
    bool wait_for(std::string_view message, std::size_t times = 1,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, timeout, [&] { return count_locked(message) >= times; });
    }

    // Messages from the first `message` on (an empty list when missing).
    std::vector<std::string> from(std::string_view message) const {
        const auto all = messages();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == message) return {all.begin() + static_cast<std::ptrdiff_t>(i), all.end()};
        }
        return {};
    }

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(LogCapture& owner) : owner_(owner) {}

    protected:
        int_type overflow(int_type c) override {
            if (c != traits_type::eof()) {
                const char ch = traits_type::to_char_type(c);
                xsputn(&ch, 1);
            }
            return traits_type::not_eof(c);
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            owner_.append(std::string_view(s, static_cast<std::size_t>(n)));
            return n;
        }

    private:
        LogCapture& owner_;
    };

    // "YYYY-MM-DD HH:MM:SS,mmm " before each console message.
    static constexpr std::size_t STAMP_WIDTH = 24;

    void append(std::string_view text) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            for (char c : text) {
                if (c != '\n') {
                    partial_ += c;
                    continue;
                }
                messages_.push_back(partial_.size() >= STAMP_WIDTH ? partial_.substr(STAMP_WIDTH) : partial_);
                partial_.clear();
            }
        }
        changed_.notify_all();
    }

    std::size_t count_locked(std::string_view message) const {
        std::size_t n = 0;
        for (const auto& m : messages_) n += (m == message);
        return n;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> messages_;
    std::string partial_;
    Buffer buffer_;
    std::ostream stream_;
};

}  // namespace kova::test
