#pragma once
// The program logger "[Kova]": one process-wide logger whose records go to
// the main log file and, shortened, to the console's error stream.
//
//   file:     2021-06-01 10:15:02,037 [Kova] INFO  Kova is online   (CR LF)
//   console:  2021-06-01 10:15:02,037 Kova is online
//
// Messages are plain texts or format texts whose "%s" placeholders take the
// arguments in order. Arguments are only ever inserted, never read as
// formats, so outside text (a pipe request, a file name) is safe to pass.
// Records may come from any thread; each output takes one whole record at a
// time, and neither waits for the other.
//
// Other runs in the same folder write to the same file and move it aside
// too. Before each record the logger looks whether the name still leads to
// the file it holds; when not, it opens the name again, appending, so its
// records go where the other runs' go.
//
// With a rotation, the first record that finds the file larger than the
// rotation's size moves it to the previous log's name (replacing that file)
// and starts a new file, while the program runs.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/shared_log_file.h"

namespace kova {

inline constexpr std::string_view PROGRAM_LOGGER_NAME = "[Kova]";

// Text forms of log arguments. A type of another module joins by declaring
// `std::string log_text(const T&)` in its own namespace (found by ADL).
inline std::string log_text(std::string_view text) { return std::string(text); }
inline std::string log_text(const std::string& text) { return text; }
inline std::string log_text(const char* text) { return text ? std::string(text) : std::string(); }
template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
std::string log_text(T number) {
    return std::to_string(number);
}
// A date as year-month-day, the year with four digits.
std::string log_text(const std::chrono::year_month_day& date);
inline std::string log_text(std::chrono::local_days date) {
    return log_text(std::chrono::year_month_day{date});
}

// `format` with its "%s" placeholders replaced by `arguments` in order.
// Placeholders without an argument stay as they are; surplus arguments are
// dropped.
std::string fill_placeholders(std::string_view format, const std::vector<std::string>& arguments);

// Where a log file that grew too large goes.
struct LogRotation {
    std::string previous_log_path;
    std::uintmax_t size = 0;  // the file is moved once it is larger than this
};

class Kova_Logger {
public:
    // Opens `log_file_path` for appending, creating it when missing. Throws
    // std::runtime_error when it cannot be opened. `console` takes the short
    // copy of every record (standard error in the program); it is written
    // past any stream tied to it, so that a record never waits on another
    // output.
    explicit Kova_Logger(const std::string& log_file_path, std::ostream& console = std::cerr,
                         std::optional<LogRotation> rotation = std::nullopt);
    Kova_Logger(const Kova_Logger&) = delete;
    Kova_Logger& operator=(const Kova_Logger&) = delete;

    // An INFO record: `message` alone, or a format text and its arguments.
    template <class... Args>
    void info(std::string_view message, const Args&... arguments) {
        if constexpr (sizeof...(Args) == 0) {
            write_record("INFO", std::string(message), {});
        } else {
            using kova::log_text;
            write_record("INFO", fill_placeholders(message, {log_text(arguments)...}), {});
        }
    }

    // An INFO record of `message` that does not send the program's output
    // out first: for the console control handler, which must not wait on a
    // stalled output.
    void info_without_output(std::string_view message);

    // The ERROR record of a caught failure: `format` filled with the
    // failure's description, followed by lines that trace the chain of
    // nested failures, outermost first.
    void error(std::string_view format, std::exception_ptr failure);

    // Runs `before_record` before each record is written, on the thread that
    // writes it and before the record takes either output: the program
    // sends its buffered standard output out first, so that the two streams
    // keep their order on one terminal. Its failures are passed over. Set
    // it before records come from other threads.
    void set_before_record(std::function<void()> before_record);

private:
    void write_record(std::string_view level, const std::string& message,
                      const std::vector<std::string>& trace, bool output_first = true);
    void write_file(const std::string& text);
    void reopen_file();
    void rotate_file();

    std::function<void()> before_record_;
    const std::string path_;
    const std::optional<LogRotation> rotation_;
    std::mutex file_mutex_;
    std::unique_ptr<platform::SharedLogFile> file_;
    std::mutex console_mutex_;
    std::ostream& console_;
};

}  // namespace kova
