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
// Records may come from any thread; each record is written whole.

#include <chrono>
#include <concepts>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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

class Kova_Logger {
public:
    // Opens `log_file_path` for appending, creating it when missing. Throws
    // std::runtime_error when it cannot be opened. `console` takes the short
    // copy of every record (standard error in the program).
    explicit Kova_Logger(const std::string& log_file_path, std::ostream& console = std::cerr);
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

    // The ERROR record of a caught failure: `format` filled with the
    // failure's description, followed by lines that trace the chain of
    // nested failures, outermost first.
    void error(std::string_view format, std::exception_ptr failure);

    // Runs `before_record` before each record is written, on the thread that
    // writes it: the program sends its buffered standard output out first,
    // so that the two streams keep their order on one terminal. Its
    // failures are passed over. Set it before records come from other
    // threads.
    void set_before_record(std::function<void()> before_record);

private:
    void write_record(std::string_view level, const std::string& message,
                      const std::vector<std::string>& trace);

    std::mutex mutex_;
    std::function<void()> before_record_;
    std::ofstream file_;
    std::ostream& console_;
};

}  // namespace kova
