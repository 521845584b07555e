#include "analyzer/printing.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <system_error>

#include "platform/standard_output.h"

namespace kova {

namespace {

// A line end that finds this much in the buffer sends it out.
constexpr std::size_t BLOCK_SIZE = 64 * 1024;
// Standard output takes a block in pieces of this size, so that a reader
// that takes it slowly is seen to take it.
constexpr std::size_t PIECE_SIZE = 4 * 1024;

// When a write to the output last began or the output last took bytes, and
// the writes that have not returned: read without the output's lock by the
// console control handler. The writer stamps the time itself, so that a
// watcher that looks late does not take a write that has just begun for
// one that has waited since the watcher's last look.
std::atomic<std::chrono::steady_clock::rep> moved_at{0};
std::atomic<int> writes_waiting{0};

void moved() noexcept { moved_at.store(std::chrono::steady_clock::now().time_since_epoch().count()); }

struct Waiting {
    // The stamp before the count: a watcher that sees the write sees its start.
    Waiting() {
        moved();
        ++writes_waiting;
    }
    ~Waiting() { --writes_waiting; }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

OutputFlush standard_output_flush() {
    return platform::standard_output_is_terminal() ? OutputFlush::each_line : OutputFlush::in_blocks;
}

// Standard output without the C library's buffer: a block goes out whole or
// its failure, with the system's reason, reaches the writer.
class StandardOutputBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::string_view rest(text, static_cast<std::size_t>(count));
        while (!rest.empty()) {
            const std::string_view piece = rest.substr(0, PIECE_SIZE);
            platform::write_standard_output(piece);
            moved();
            rest.remove_prefix(piece.size());
        }
        return count;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        platform::write_standard_output(std::string_view(&ch, 1));
        moved();
        return c;
    }
};

std::ostream& standard_output() {
    static StandardOutputBuffer buffer;
    static std::ostream stream(&buffer);
    // A failing block passes its own failure on.
    static const bool throws = (stream.exceptions(std::ios::badbit), true);
    (void)throws;
    return stream;
}

std::string description(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

using Report = std::function<void(const std::string&)>;

// A failure to report once the output's lock is given up.
struct PendingReport {
    Report report;
    std::string reason;
    void deliver() const noexcept {
        if (!report) return;
        try {
            report(reason);
        } catch (...) {
            // A report that fails must not fail the writer.
        }
    }
};

struct Output {
    std::mutex mutex;
    std::string buffer;
    std::ostream* sink = &standard_output();
    OutputFlush flush = standard_output_flush();
    // The sink's failure since its last write that went through. Passed
    // on, every later write fails with it, so that nothing after it counts
    // as written.
    std::exception_ptr failure;
    OutputFailures failures = OutputFailures::pass_on;
    Report report;
    std::optional<PendingReport> pending;

    // From the console control event on, no new line starts: the handler
    // must not wait behind lines of after the event, and they must not go
    // out cut by the end. Never undone.
    std::atomic<bool> closing{false};
    // Once the handler has written out the last lines, nothing more is: a
    // write that began then would be cut by the end.
    bool ended = false;

    Output() { buffer.reserve(BLOCK_SIZE + BLOCK_SIZE / 4); }
    // What the last lines left goes out with the program's end.
    ~Output() {
        try {
            write_out();
            flush_sink();
        } catch (...) {
        }
    }

    // Empties the buffer into the sink. What a failing sink did not take is
    // dropped.
    void write_out() {
        if (ended) {
            buffer.clear();
            return;
        }
        if (failure && failures == OutputFailures::pass_on) {
            buffer.clear();
            std::rethrow_exception(failure);
        }
        if (buffer.empty()) return;
        struct Clear {
            std::string& buffer;
            ~Clear() { buffer.clear(); }
        } clear{buffer};
        try {
            // A failed sink is tried afresh with each block.
            if (failure) sink->clear();
            Waiting waiting;
            sink->write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            if (!*sink) throw std::runtime_error("cannot write the progress output");
        } catch (...) {
            failed(std::current_exception());
            return;
        }
        moved();
        failure = nullptr;
    }

    void flush_sink() {
        if (ended) return;
        if (failure) {
            if (failures == OutputFailures::pass_on) std::rethrow_exception(failure);
            return;  // nothing that went through waits to be flushed
        }
        try {
            Waiting waiting;
            sink->flush();
            if (!*sink) throw std::runtime_error("cannot write the progress output");
        } catch (...) {
            failed(std::current_exception());
        }
    }

    // Passed on, or reported when the sink worked until now.
    void failed(std::exception_ptr caught) {
        const bool first = !failure;
        failure = caught;
        if (failures == OutputFailures::pass_on) std::rethrow_exception(caught);
        if (first) pending = PendingReport{report, description(caught)};
    }

    std::optional<PendingReport> take_pending() {
        std::optional<PendingReport> taken;
        taken.swap(pending);
        return taken;
    }

    // Runs `step` under the lock, then reports a failure it left, also when
    // the step throws: the report logs, and a log record flushes the output.
    template <class Step>
    void locked_then_report(Step step) {
        std::optional<PendingReport> report;
        {
            std::lock_guard<std::mutex> hold(mutex);
            struct TakePending {
                Output& output;
                std::optional<PendingReport>& report;
                ~TakePending() { report = output.take_pending(); }
            } take{*this, report};
            step();
        }
        if (report) report->deliver();
    }

    // The new sink starts without the old one's failure, which the caller
    // gets when failures are passed on.
    void replace(std::ostream& new_sink, OutputFlush new_flush) {
        locked_then_report([&] {
            struct Replace {
                Output& output;
                std::ostream& sink;
                OutputFlush flush;
                ~Replace() {
                    output.sink = &sink;
                    output.flush = flush;
                    output.failure = nullptr;
                    // A stream that failed before, as standard output in an
                    // earlier use, is tried afresh.
                    sink.clear();
                }
            } replace{*this, new_sink, new_flush};
            write_out();
            flush_sink();
        });
    }

    // Locks the output for a new line; once the output is closing, waits
    // for the process's end instead.
    void lock_for_a_line() {
        if (!closing.load()) {
            mutex.lock();
            // The event may have come while this thread waited for the lock.
            if (!closing.load()) return;
            mutex.unlock();
        }
        std::mutex never_mutex;
        std::condition_variable never;
        std::unique_lock<std::mutex> hold(never_mutex);
        never.wait(hold, [] { return false; });
    }
};

Output& output() {
    static Output the_output;
    return the_output;
}

}  // namespace

std::ostream& output_sink() {
    Output& out = output();
    std::lock_guard<std::mutex> hold(out.mutex);
    return *out.sink;
}

void set_output_sink(std::ostream& sink, OutputFlush flush) { output().replace(sink, flush); }

void reset_output_sink() { output().replace(standard_output(), standard_output_flush()); }

void flush_output() {
    Output& out = output();
    out.locked_then_report([&out] {
        out.write_out();
        out.flush_sink();
    });
}

void set_output_failures(OutputFailures failures, std::function<void(const std::string& reason)> report) {
    Output& out = output();
    std::lock_guard<std::mutex> hold(out.mutex);
    out.failures = failures;
    out.report = std::move(report);
    // The sink is tried afresh under the new rule.
    out.failure = nullptr;
    out.sink->clear();
}

OutputFailures output_failures() {
    Output& out = output();
    std::lock_guard<std::mutex> hold(out.mutex);
    return out.failures;
}

void output_failed(std::exception_ptr failure) {
    Output& out = output();
    PendingReport report;
    {
        std::lock_guard<std::mutex> hold(out.mutex);
        if (out.failures == OutputFailures::pass_on) std::rethrow_exception(failure);
        report = PendingReport{out.report, description(failure)};
    }
    report.deliver();
}

void close_output() noexcept { output().closing.store(true); }

void flush_output_before_end() noexcept {
    Output& out = output();
    close_output();
    std::lock_guard<std::mutex> hold(out.mutex);
    try {
        out.write_out();
        out.flush_sink();
    } catch (...) {
        // The process ends in any case.
    }
    out.ended = true;
}

OutputProgress output_progress() noexcept {
    // The count first: a write it shows has stamped its start already.
    const bool writing = writes_waiting.load() > 0;
    return {writing, std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(moved_at.load()))};
}

ScopedOutputSink::ScopedOutputSink(std::ostream& sink, OutputFlush flush) {
    Output& out = output();
    {
        std::lock_guard<std::mutex> hold(out.mutex);
        previous_ = out.sink;
        previous_flush_ = out.flush;
    }
    out.replace(sink, flush);
}

ScopedOutputSink::~ScopedOutputSink() {
    try {
        restore();
    } catch (...) {
        // The previous sink is back in any case; the lines that could not
        // be written are lost, as with any failing stream.
    }
}

void ScopedOutputSink::restore() {
    if (restored_) return;
    restored_ = true;
    output().replace(*previous_, previous_flush_);
}

OutputLine::OutputLine() : text_(output().buffer), start_(0) {
    output().lock_for_a_line();
    start_ = text_.size();
}

OutputLine::~OutputLine() {
    Output& out = output();
    if (!committed_ && text_.size() > start_) text_.resize(start_);
    std::optional<PendingReport> report = out.take_pending();
    out.mutex.unlock();
    if (report) report->deliver();
}

void OutputLine::commit() {
    text_.push_back('\n');
    committed_ = true;
    Output& out = output();
    if (out.flush == OutputFlush::each_line) {
        out.write_out();
        out.flush_sink();
    } else if ((out.failure && out.failures == OutputFailures::pass_on) || text_.size() >= BLOCK_SIZE) {
        out.write_out();
    }
}

std::string real_text(double value) {
    std::string text;
    append_real(text, value);
    return text;
}

void append_real(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }

    // Shortest round-trip digits, always in exponent form: [-]d[.ddd]e±XX.
    char scientific[64];
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const std::string_view form(scientific, static_cast<std::size_t>(result.ptr - scientific));
    const std::size_t e_pos = form.find('e');
    int exponent = 0;
    const char* exponent_text = form.data() + e_pos + 1;
    if (*exponent_text == '+') ++exponent_text;
    std::from_chars(exponent_text, form.data() + form.size(), exponent);
    if (exponent < -4 || exponent >= 16) {
        out += form;
        return;
    }

    std::string_view mantissa = form.substr(0, e_pos);
    if (mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    char digits[32];
    std::size_t digit_count = 0;
    for (const char c : mantissa) {
        if (c != '.') digits[digit_count++] = c;
    }
    // The value is 0.digits * 10^(exponent + 1).
    const int point = exponent + 1;
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits, digit_count);
    } else if (static_cast<std::size_t>(point) >= digit_count) {
        out.append(digits, digit_count);
        out.append(static_cast<std::size_t>(point) - digit_count, '0');
        out += ".0";
    } else {
        out.append(digits, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits + point, digit_count - static_cast<std::size_t>(point));
    }
}

std::string date_text(Date date) {
    std::string text;
    append_date_text(text, date);
    return text;
}

std::string datetime_text(DateTime date_time) {
    std::string text;
    append_datetime(text, date_time);
    return text;
}

void append_datetime(std::string& out, DateTime date_time) {
    append_datetime_text(out, date_time, ' ');
    const auto micros = (date_time - std::chrono::floor<std::chrono::seconds>(date_time)).count();
    if (micros != 0) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(micros));
        out += buffer;
    }
}

void append_quoted(std::string& out, std::string_view text) {
    // Single quotes unless the text holds one and no double quote.
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    const char quote = (has_single && !has_double) ? '"' : '\'';
    out += quote;
    // Runs of characters that stand as they are go in whole.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7f && c != '\\' && c != static_cast<unsigned char>(quote)) continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c == static_cast<unsigned char>(quote)) {
                out += '\\';
                out += static_cast<char>(c);
            } else {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
                out += buffer;
            }
        }
    }
    out.append(text.substr(plain));
    out += quote;
}

std::string quoted_text(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

}  // namespace kova
