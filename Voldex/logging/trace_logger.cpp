/*
 * Carries a log call from format and arguments to a sink or, without one, to standard error. Log
 * renders the whole record first and takes the mutex only to deliver it, so one logger's records
 * go out one at a time. SetSink swaps the sink under the same mutex, and GetLogger gives its
 * callers one shared logger that they do not own.
 */
#include "trace_logger.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "log_format.h"

namespace Orvo::Trellis::Logging {

namespace {

std::string TimeStamp() {
    using namespace std::chrono;
    // Date and time of day both come from this one rounded instant, so they cannot disagree at
    // midnight; 3,723,004 ms into a day prints as 01:02:03.004.
    const auto now = floor<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld.%03lldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()),
                  static_cast<long long>(time.hours().count()),
                  static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()),
                  static_cast<long long>(time.subseconds().count()));
    return text;
}

void WriteToStandardError(const LogRecord& record) {
    const char* level = record.level == LogLevel::Warning ? "WARNING" : "ERROR";
    std::string line = TimeStamp() + " " + level + " [" + record.clientId + "] " + record.text + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace

// Stores the pointers only, so both texts must stay alive until the log call has used them.
LoggingData CreateLoggingData(const WChar* format, const WChar* clientId) {
    return LoggingData{format, clientId, 1};
}

void TraceLogger::Log(LogLevel level, const LoggingData& data,
                      std::initializer_list<LogArgument> args) noexcept {
    try {
        const WStringView format =
            data.format == nullptr ? WStringView() : WStringView(data.format);
        const std::vector<LogArgument> list(args);
        LogRecord record{level,
                         data.clientId == nullptr ? std::string() : WideToUtf8(data.clientId),
                         WideToUtf8(format), RenderMessage(format, list)};
        // The sink runs with this non-recursive mutex held, so it must not call Log or SetSink on
        // the same logger.
        std::lock_guard lock(mutex_);
        if (sink_) {
            sink_(record);
        } else {
            WriteToStandardError(record);
        }
    } catch (...) {
        // A log call never disturbs its caller.
    }
}

LogSink TraceLogger::SetSink(LogSink sink) {
    // Waits for a delivery in progress, so this logger is no longer running the sink it returns.
    std::lock_guard lock(mutex_);
    LogSink previous = std::move(sink_);
    sink_ = std::move(sink);
    return previous;
}

TraceLogger* LogManager::GetLogger() {
    static TraceLogger logger;
    return &logger;
}

}  // namespace Orvo::Trellis::Logging
