#pragma once
// Progress lines of the analysis engine. A line is its items turned into text,
// joined by single blanks and ended by a line break. Values are written the
// way the engine's reports have always shown them: True/False/None, reals in
// their shortest round-trip form (2.0, 1e-05), dates as 2021-05-02, lists as
// ['a', 'b'], weekday tables as {'Sunday': [...], ...}.
//
// Lines go to one engine-wide output, standard output unless replaced (the
// "-log" option sends them into the per-run process log; tests capture them).
// They are written into one buffer that leaves in large blocks. It goes out
// at each line end where a reader watches the lines as they come (standard
// output on a terminal, and any stream installed to take each line), and
// otherwise when it is full and at flush_output(): before every log record,
// before the picture window opens, before a child process shares the output,
// when the output is replaced and at the end of a run.
//
// Standard output is written past the C library's buffers, a few kilobytes
// at a time; a write that would block waits. What a failed output costs is
// set for the whole program: by default, once a write has failed, every
// later line and flush fails with that failure (std::system_error with the
// system's reason for standard output), until the output is replaced, so
// that what a failed output did not take is never reported as written. A
// service that must go on reports the failure once instead and drops the
// lines while the output keeps failing.

#include <array>
#include <charconv>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "analyzer/battery_rate_by_level.h"
#include "analyzer/ordered_text_map.h"
#include "analyzer/weekday_map.h"
#include "time_operation/time_operation.h"

namespace kova {

// --- The engine-wide output -----------------------------------------------

enum class OutputFlush {
    each_line,  // every line as it ends
    in_blocks,  // when the buffer is full, and at flush_output()
};

std::ostream& output_sink();
// Writes out what the buffer holds, then replaces the sink; the stream must
// outlive its use. A failure of the old sink passes on; the new one is in
// place all the same.
void set_output_sink(std::ostream& sink, OutputFlush flush = OutputFlush::each_line);
// Standard output again: each line on a terminal, in blocks otherwise.
void reset_output_sink();
// Writes out what the buffer holds and flushes the sink. Any thread.
// Throws the output's failure.
void flush_output();

// What a failure of the output costs its writer.
enum class OutputFailures {
    // The writer gets it, and every later write fails with it until the
    // output is replaced.
    pass_on,
    // `report` gets its description once; lines are dropped while the
    // output keeps failing, and a write that goes through again ends the
    // failure. Nothing fails the writer.
    report_and_drop,
};
// `report` is called on the writing thread, outside the output's lock (it
// may log, and a log record flushes the output first); it must not throw.
void set_output_failures(OutputFailures failures, std::function<void(const std::string& reason)> report = {});
OutputFailures output_failures();
// A failure of the output met outside its writes (closing a file): thrown
// again or reported, as set_output_failures says.
void output_failed(std::exception_ptr failure);

// For a process about to end (the console control handler), at the event:
// from now on no line starts; a line that starts waits until the process
// has ended. A line already begun is finished.
void close_output() noexcept;
// Then, before the end: closes the output if close_output() has not, writes
// out what the buffer holds once the block that another thread may be
// writing is out, and flushes the sink. After it nothing more is written,
// so the output ends with the lines made before the event, at a line end.
// Failures are passed over. Blocks as long as the output does.
void flush_output_before_end() noexcept;

// How far the output has come, for a watcher that must tell an output that
// moves from one that takes nothing.
struct OutputProgress {
    bool writing = false;  // a write or flush of the output has not returned
    // When a write last began or the output last took bytes.
    std::chrono::steady_clock::time_point moved_at;
};
OutputProgress output_progress() noexcept;

// Installs a sink for the lifetime of the object, then puts back the one
// before (writing out the buffer first). For tests and the "-log" option.
class ScopedOutputSink {
public:
    explicit ScopedOutputSink(std::ostream& sink, OutputFlush flush = OutputFlush::each_line);
    // Puts back the previous sink unless restore() did; failures are lost.
    ~ScopedOutputSink();
    ScopedOutputSink(const ScopedOutputSink&) = delete;
    ScopedOutputSink& operator=(const ScopedOutputSink&) = delete;

    // Puts back the previous sink now; a failure of this one's lines passes
    // on.
    void restore();

private:
    std::ostream* previous_;
    OutputFlush previous_flush_;
    bool restored_ = false;
};

// One progress line being written: the buffer, held for this line alone.
// The line goes in with commit(); a line that is not committed (its text
// failed) leaves nothing behind.
class OutputLine {
public:
    OutputLine();
    ~OutputLine();
    OutputLine(const OutputLine&) = delete;
    OutputLine& operator=(const OutputLine&) = delete;

    std::string& text() { return text_; }
    // Ends the line with a line break.
    void commit();

private:
    std::string& text_;
    std::size_t start_;
    bool committed_ = false;
};

// --- Text of single values ------------------------------------------------

// Shortest text that reads back to the same double, with ".0" for whole
// numbers and exponent form below 1e-4 or from 1e16 on.
std::string real_text(double value);
// real_text appended to `out`.
void append_real(std::string& out, double value);
// "2021-05-02".
std::string date_text(Date date);
// "2021-05-02 01:02:03", plus ".ffffff" when the microseconds are not zero.
std::string datetime_text(DateTime date_time);
// datetime_text appended to `out`.
void append_datetime(std::string& out, DateTime date_time);
// A text as it stands inside a list: between single quotes, escaped.
std::string quoted_text(std::string_view text);
// quoted_text appended to `out`.
void append_quoted(std::string& out, std::string_view text);

namespace printing_detail {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
inline constexpr bool is_variant = false;
template <class... Ts>
inline constexpr bool is_variant<std::variant<Ts...>> = true;

template <class T>
inline constexpr bool is_weekday_map = false;
template <class T>
inline constexpr bool is_weekday_map<WeekdayMap<T>> = true;

template <class T>
inline constexpr bool is_ordered_text_map = false;
template <class T>
inline constexpr bool is_ordered_text_map<OrderedTextMap<T>> = true;

template <class T>
concept text_like = std::is_convertible_v<const T&, std::string_view>;

template <class T>
concept char_type = std::same_as<T, char> || std::same_as<T, char8_t>;

template <class>
inline constexpr bool unprintable = false;

}  // namespace printing_detail

template <class T>
void append_item(std::string& out, const T& value);

// Appends the text of one item of a printed line. Everything is written into
// the one line text, so a line costs no temporary text per item.
template <class T>
void append_text(std::string& out, const T& value) {
    using namespace printing_detail;
    if constexpr (text_like<T>) {
        out.append(std::string_view(value));
    } else if constexpr (std::same_as<T, bool>) {
        out.append(value ? "True" : "False");
    } else if constexpr (char_type<T>) {
        out += static_cast<char>(value);
    } else if constexpr (std::integral<T>) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
    } else if constexpr (std::floating_point<T>) {
        append_real(out, static_cast<double>(value));
    } else if constexpr (std::same_as<T, std::nullopt_t> || std::same_as<T, std::monostate> ||
                         std::same_as<T, std::nullptr_t>) {
        out.append("None");
    } else if constexpr (std::same_as<T, Date>) {
        append_date_text(out, value);
    } else if constexpr (std::same_as<T, DateTime>) {
        append_datetime(out, value);
    } else if constexpr (std::same_as<T, TimeRange>) {
        value.write_text(out);
    } else if constexpr (is_optional<T>) {
        if (value) {
            append_text(out, *value);
        } else {
            out.append("None");
        }
    } else if constexpr (is_variant<T>) {
        std::visit([&out](const auto& alternative) { append_text(out, alternative); }, value);
    } else if constexpr (is_weekday_map<T>) {
        out += '{';
        for (std::size_t i = 0; i < T::size(); ++i) {
            if (i) out.append(", ");
            append_quoted(out, T::key(i));
            out.append(": ");
            append_item(out, value.at(i));
        }
        out += '}';
    } else if constexpr (is_ordered_text_map<T>) {
        out += '{';
        bool first = true;
        for (const auto& [key, entry] : value) {
            if (!first) out.append(", ");
            first = false;
            append_quoted(out, key);
            out.append(": ");
            append_item(out, entry);
        }
        out += '}';
    } else if constexpr (std::same_as<T, BatteryRateByLevel>) {
        out += '{';
        for (std::size_t i = 0; i < T::size(); ++i) {
            if (i) out.append(", ");
            append_text(out, T::level(i));
            out.append(": ");
            append_item(out, *(value.begin() + i));
        }
        out += '}';
    } else if constexpr (std::ranges::range<T>) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out.append(", ");
            first = false;
            append_item(out, element);
        }
        out += ']';
    } else {
        static_assert(unprintable<T>, "no text form for this type");
    }
}

// Appends the text of a value inside a list or map: texts are quoted, all
// else as append_text writes it.
template <class T>
void append_item(std::string& out, const T& value) {
    using namespace printing_detail;
    if constexpr (text_like<T>) {
        append_quoted(out, std::string_view(value));
    } else if constexpr (is_optional<T>) {
        if (value) {
            append_item(out, *value);
        } else {
            out.append("None");
        }
    } else if constexpr (is_variant<T>) {
        std::visit([&out](const auto& alternative) { append_item(out, alternative); }, value);
    } else {
        append_text(out, value);
    }
}

// The text of one item of a printed line.
template <class T>
std::string to_text(const T& value) {
    std::string text;
    append_text(text, value);
    return text;
}

// The text of a value inside a list or map.
template <class T>
std::string item_text(const T& value) {
    std::string text;
    append_item(text, value);
    return text;
}

// Appends the items of one progress line, joined by single blanks.
template <class... Items>
void append_line_items(std::string& out, const Items&... items) {
    bool first = true;
    ((first ? void() : out.push_back(' '), append_text(out, items), first = false), ...);
}

// Writes one progress line: the items joined by single blanks, then a line
// break. An item "\n" at the end thus gives a trailing blank and an empty line.
template <class... Items>
void print_line(std::ostream& sink, const Items&... items) {
    std::string line;
    append_line_items(line, items...);
    line += '\n';
    sink << line;
}

// One progress line on the engine-wide output, written straight into its
// buffer.
template <class... Items>
void print(const Items&... items) {
    OutputLine line;
    append_line_items(line.text(), items...);
    line.commit();
}

}  // namespace kova
