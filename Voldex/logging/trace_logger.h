// Trace logging library that the plug-in links against. Formats follow the
// wide-character convention of the plug-in's home platform: "%S" takes a
// narrow text, "%s" a wide one, "%d" an int.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>

#if defined(_WIN32)
#  if defined(ORVO_LOGGING_BUILDING_LIBRARY)
#    define ORVO_LOGGING_API __declspec(dllexport)
#  else
#    define ORVO_LOGGING_API __declspec(dllimport)
#  endif
#else
#  define ORVO_LOGGING_API __attribute__((visibility("default")))
#endif

namespace Orvo::Trellis {

// Sixteen-bit text units (wchar_t has that width on Windows only).
#if defined(_WIN32)
using WChar = wchar_t;
#else
using WChar = char16_t;
#endif

namespace Logging {

// Passed by value: format, client id, and a word that marks records made by
// CreateLoggingData (1) apart from those the caller filled itself (0).
struct LoggingData {
    const WChar* format;
    const WChar* clientId;
    std::uint64_t origin;
};

ORVO_LOGGING_API LoggingData CreateLoggingData(const WChar* format, const WChar* clientId);

// One argument of a log call, typed so that a format can never read an
// argument as something it is not.
class LogArgument {
public:
    enum class Kind { Narrow, Wide, Integer };
    LogArgument(const char* text) : kind_(Kind::Narrow), narrow_(text) {}
    LogArgument(const WChar* text) : kind_(Kind::Wide), wide_(text) {}
    LogArgument(int value) : kind_(Kind::Integer), integer_(value) {}
    LogArgument(long value) : kind_(Kind::Integer), integer_(value) {}
    LogArgument(long long value) : kind_(Kind::Integer), integer_(value) {}
    LogArgument(unsigned value) : kind_(Kind::Integer), integer_(value) {}

    Kind kind() const { return kind_; }
    const char* narrow() const { return narrow_; }
    const WChar* wide() const { return wide_; }
    long long integer() const { return integer_; }

private:
    Kind kind_;
    const char* narrow_ = nullptr;
    const WChar* wide_ = nullptr;
    long long integer_ = 0;
};

enum class LogLevel { Warning, Error };

// A rendered record, as a sink receives it (all text UTF-8).
struct LogRecord {
    LogLevel level;
    std::string clientId;
    std::string format;
    std::string text;
};

using LogSink = std::function<void(const LogRecord&)>;

// Only the operations below are exported, so that the library's interface
// is the same in every build.
class TraceLogger {
public:
    // Arguments: the reporting class name, the operation name, then the
    // arguments of the format.
    template <class... Args>
    void LogWarning(LoggingData data, const Args&... args) noexcept {
        Log(LogLevel::Warning, data, {LogArgument(args)...});
    }
    template <class... Args>
    void LogError(LoggingData data, const Args&... args) noexcept {
        Log(LogLevel::Error, data, {LogArgument(args)...});
    }

    ORVO_LOGGING_API void Log(LogLevel level, const LoggingData& data,
                              std::initializer_list<LogArgument> args) noexcept;

    // Replaces where records go (standard error by default); an empty sink
    // restores the default. Returns the previous sink.
    ORVO_LOGGING_API LogSink SetSink(LogSink sink);

private:
    std::mutex mutex_;
    LogSink sink_;
};

class LogManager {
public:
    ORVO_LOGGING_API static TraceLogger* GetLogger();
};

}  // namespace Logging
}  // namespace Orvo::Trellis
