#include "logger/program_logger.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <utility>

#include <cxxabi.h>

#include "platform/local_time.h"

namespace kova {

namespace {

// "%Y-%m-%d %H:%M:%S,mmm" in local time. The machine's clock, not the
// analysis clock that tests may fix.
std::string time_stamp() {
    using namespace std::chrono;
    const auto now = floor<milliseconds>(platform::local_now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02u-%02u %02d:%02d:%02d,%03d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

// Left-aligned in a field of at least `width` characters.
std::string padded(std::string_view text, std::size_t width) {
    std::string result(text);
    if (result.size() < width) result.append(width - result.size(), ' ');
    return result;
}

// Every line end of the file is CR LF, also inside a message.
std::string with_crlf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

std::string type_name(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(type.name());
}

// Description and type of each failure in a chain of nested failures.
void trace_failure(std::exception_ptr failure, std::string& description, std::vector<std::string>& trace,
                   bool outermost) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        if (outermost) description = caught.what();
        trace.push_back("  " + type_name(typeid(caught)) + ": " + caught.what());
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&caught);
            nested && nested->nested_ptr()) {
            trace_failure(nested->nested_ptr(), description, trace, false);
        }
    } catch (...) {
        if (outermost) description = "unknown error";
        trace.push_back("  unknown error");
    }
}

}  // namespace

std::string log_text(const std::chrono::year_month_day& date) {
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string fill_placeholders(std::string_view format, const std::vector<std::string>& arguments) {
    std::string result;
    result.reserve(format.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next < arguments.size()) {
            result += arguments[next++];
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

Kova_Logger::Kova_Logger(const std::string& log_file_path, std::ostream& console,
                         std::optional<LogRotation> rotation)
    : path_(log_file_path), rotation_(std::move(rotation)), console_(console) {
    try {
        file_ = std::make_unique<platform::SharedLogFile>(log_file_path);
    } catch (const std::system_error& failure) {
        throw std::runtime_error("cannot open log file '" + log_file_path + "': " + failure.code().message());
    }
}

void Kova_Logger::info_without_output(std::string_view message) {
    write_record("INFO", std::string(message), {}, false);
}

void Kova_Logger::error(std::string_view format, std::exception_ptr failure) {
    std::string description = "no failure";
    std::vector<std::string> trace;
    if (failure) {
        trace.push_back("Failure trace (outermost first):");
        trace_failure(failure, description, trace, true);
    }
    write_record("ERROR", fill_placeholders(format, {description}), trace);
}

void Kova_Logger::set_before_record(std::function<void()> before_record) {
    before_record_ = std::move(before_record);
}

void Kova_Logger::write_record(std::string_view level, const std::string& message,
                               const std::vector<std::string>& trace, bool output_first) {
    // Outside the outputs' locks: a thread whose output stalls holds no
    // lock of the logger.
    if (output_first && before_record_) {
        try {
            before_record_();
        } catch (...) {
            // The record matters more than the output before it.
        }
    }
    const std::string stamp = time_stamp();

    std::string file_text = stamp + ' ' + padded(PROGRAM_LOGGER_NAME, 5) + ' ' + padded(level, 5) + ' ' +
                            with_crlf(message) + "\r\n";
    std::string console_text = stamp + ' ' + message + '\n';
    for (const std::string& line : trace) {
        file_text += with_crlf(line) + "\r\n";
        console_text += line + '\n';
    }

    write_file(file_text);

    // Straight into the stream's buffer: its sentry would first flush the
    // stream tied to it (standard error's is standard output's), and wait
    // on that output.
    std::lock_guard<std::mutex> hold(console_mutex_);
    if (std::streambuf* console = console_.rdbuf()) {
        console->sputn(console_text.data(), static_cast<std::streamsize>(console_text.size()));
        console->pubsync();
    }
}

void Kova_Logger::write_file(const std::string& text) {
    std::lock_guard<std::mutex> hold(file_mutex_);
    // Another run may have moved the file aside or removed it since the last
    // record; its records and ours go on under the name.
    if (!file_->is_named_by(path_)) reopen_file();
    if (rotation_) {
        const std::optional<std::uint64_t> size = file_->size();
        if (size && *size > rotation_->size) rotate_file();
    }
    // A failed write must not stop the program; the next record tries again.
    file_->append(text);
}

// When the name cannot be opened, the records go on into the file held.
void Kova_Logger::reopen_file() {
    try {
        file_ = std::make_unique<platform::SharedLogFile>(path_);
    } catch (const std::exception&) {
    }
}

// The whole file is moved, so no record is split between the two files.
// When another run has moved it first, the name already leads to that run's
// new file, which stays. When the move fails, the file stays and grows on;
// the next record tries again.
void Kova_Logger::rotate_file() {
    file_->move(path_, rotation_->previous_log_path);
    if (!file_->is_named_by(path_)) reopen_file();
}

}  // namespace kova
