#include "OrvoMavroUtilLogger/Logger.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "OrvoMavroUtilLogger/LogFiles.h"
#include "platform/file_append.h"
#include "platform/file_move.h"
#include "platform/host_path.h"

namespace ORVO_MAVRO_SVC_MGR {

namespace {

constexpr const char* LevelNames[] = {
    "debug3", "debug2", "debug1", "test3",   "test2",    "test1",
    "normal", "notification", "warning", "error", "critical", "console",
};

// Flag files, in the order they are looked for: the first present wins.
constexpr const char* FlagFiles[] = {
    "debug3.flg", "debug2.flg", "debug1.flg",       "test3.flg", "test2.flg",   "test1.flg",
    "normal.flg", "notification.flg", "warning.flg", "error.flg", "critical.flg",
};

std::string WholePercent(double percent)
{
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(percent));
    return text;
}

bool HasPathSeparator(const std::string& name)
{
    return name.find('\\') != std::string::npos || name.find('/') != std::string::npos;
}

// Not a folder or a link: what a cut-off rotation leaves behind.
bool IsRegularFile(const std::string& path)
{
    const std::optional<std::filesystem::path> host = platform::HostPath(path);
    std::error_code error;
    return host && std::filesystem::is_regular_file(std::filesystem::symlink_status(*host, error));
}

}  // namespace

std::string LevelName(int level)
{
    if (level < 0 || level > LevelConsole) {
        return "normal";
    }
    return LevelNames[level];
}

int CodeValue(const std::string& codeText)
{
    size_t i = 0;
    bool negative = false;
    if (i < codeText.size() && (codeText[i] == '-' || codeText[i] == '+')) {
        negative = codeText[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < codeText.size() && codeText[i] >= '0' && codeText[i] <= '9'; ++i) {
        value = value * 10 + (codeText[i] - '0');
        if (value > 2147483648LL) {
            value = 2147483648LL;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > 2147483647LL) {
        value = 2147483647LL;
    }
    return static_cast<int>(value);
}

std::string FormatLogLine(const LogRecord& record)
{
    std::string line;
    line.reserve(record.TimeText.size() + record.Message.size() + record.LoggerName.size() + 40);
    line += record.TimeText;
    line += ", ";
    line += record.CodeText;
    line += ", ";
    line += LevelName(record.Level);
    line += ": ";
    if (record.Percent > 0) {
        line += WholePercent(record.Percent);
        line += "% ";
    }
    line += record.Message;
    line += ", [";
    line += record.LoggerName;
    line += "]\r\n";
    return line;
}

Logger::Logger(const std::string& name, int codeBase)
    : name_(name), codeBase_(codeBase), filePath_(DefaultFileName)
{
    const std::string moduleDirectory = ModuleDirectory();
    const std::string holderPath = JoinPath(moduleDirectory, PathHolderFileName);
    std::string holderText;
    if (FileExists(holderPath)) {
        holderText = ReadWholeFile(holderPath);
        const std::string folder = holderText == ".." ? moduleDirectory : holderText;
        filePath_ = JoinPath(folder, ForceLogExtension(DefaultFileName));
    } else {
        filePath_ = JoinPath(moduleDirectory, ForceLogExtension(DefaultFileName));
    }
    if (name_ == "LoggerSettings") {
        Normal(0, "Setting Log filename to:" + filePath_ + ", Version:" + LoggerVersion +
                      ", DLL directory:" + moduleDirectory +
                      ", Path holder file text:" + holderText);
    }
}

LogRecord* Logger::Debug3(int code, const std::string& message, double percent)
{
    return Record(LevelDebug3, OffsetDebug, code, message, percent);
}

LogRecord* Logger::Debug2(int code, const std::string& message, double percent)
{
    return Record(LevelDebug2, OffsetDebug, code, message, percent);
}

LogRecord* Logger::Normal(int code, const std::string& message, double percent)
{
    return Record(LevelNormal, OffsetNormal, code, message, percent);
}

LogRecord* Logger::Warning(int code, const std::string& message, double percent)
{
    return Record(LevelWarning, OffsetWarning, code, message, percent);
}

LogRecord* Logger::Error(int code, const std::string& message, double percent)
{
    return Record(LevelError, OffsetError, code, message, percent);
}

void Logger::SetFileName(const std::string& name)
{
    if (name.empty()) {
        return;
    }
    const std::string path = HasPathSeparator(name) ? name : JoinPath(ModuleDirectory(), name);
    filePath_ = ForceLogExtension(path);
}

std::string Logger::FileName() const
{
    return filePath_;
}

void Logger::SetLevelThreshold(int level)
{
    if (level >= -1 && level <= LevelConsole) {
        thresholdSetting_ = level;
    }
}

int Logger::LevelThreshold() const
{
    if (thresholdSetting_ != -1) {
        return thresholdSetting_;
    }
    const std::string moduleDirectory = ModuleDirectory();
    for (int level = LevelDebug3; level <= LevelCritical; ++level) {
        if (FileExists(JoinPath(moduleDirectory, FlagFiles[level]))) {
            return level;
        }
    }
    return LevelNormal;
}

bool Logger::Passes(int level) const
{
    return level == LevelConsole || level >= LevelThreshold();
}

LogRecord* Logger::Record(int level, int levelOffset, int code, const std::string& message,
                          double percent)
{
    if (codeBase_ > 0 && code < 1000) {
        // Wraps instead of overflowing for codes no caller of the library uses.
        code = static_cast<int>(static_cast<long long>(code) + levelOffset + codeBase_);
    }
    if (!Passes(level)) {
        return &record_;
    }
    record_.LoggerName = name_;
    record_.CodeText = std::to_string(code);
    record_.Message = message;
    record_.Level = level;
    record_.TimeText = TimeText();
    record_.Percent = percent;
    if (Passes(level)) {
        WriteRecord();
    }
    return &record_;
}

void Logger::WriteRecord()
{
    const std::optional<std::filesystem::path> host = platform::HostPath(filePath_);
    if (!host) {
        return;  // a drive that is not there: the line is lost
    }
    if (FileExists(filePath_)) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(*host, error);
        if (!error && size > static_cast<std::uintmax_t>(MaxFileSize)) {
            Rotate();
        }
    }
    // Other programs append to the same log: the line goes out whole, in
    // one write. One that cannot be written is lost.
    platform::AppendWhole(*host, FormatLogLine(record_));
}

std::string Logger::BackupName(int number) const
{
    std::string stem = filePath_;
    if (stem.size() >= 4 && stem.compare(stem.size() - 4, 4, ".LOG") == 0) {
        stem.resize(stem.size() - 4);
    }
    return stem + std::to_string(number) + ".LOG";
}

bool Logger::Rename(const std::string& from, const std::string& to)
{
    const std::optional<std::filesystem::path> source = platform::HostPath(from);
    const std::optional<std::filesystem::path> target = platform::HostPath(to);
    if (!source || !target) {
        return false;
    }
    std::error_code error;
    std::filesystem::rename(*source, *target, error);
    return !error;
}

bool Logger::MoveToFreeName(const std::string& from, const std::string& to)
{
    const std::optional<std::filesystem::path> source = platform::HostPath(from);
    const std::optional<std::filesystem::path> target = platform::HostPath(to);
    return source && target && platform::MoveToFreeName(*source, *target);
}

void Logger::Rotate()
{
    const std::string aside = filePath_ + RotatingSuffix;
    // A log left aside by a rotation that ended between its two moves is
    // older than the present log: it goes into the backups first, as the
    // newest. While it cannot, the present log stays where it is rather
    // than replace it.
    if (IsRegularFile(aside)) {
        ShiftBackups(aside);
        if (FileExists(aside)) {
            return;
        }
    }
    // The log leaves its place before any backup moves: a log that another
    // process holds open without delete sharing cannot be moved, and the
    // backups must then stay as they are (the record goes into the log).
    // Another process's rotation may have put its log aside since the check
    // above: that one is not written over.
    if (!MoveToFreeName(filePath_, aside)) {
        return;
    }
    ShiftBackups(aside);
    // Backup 1 could not take it: back into its place, so that the next
    // record tries again. While it was aside another process may have
    // started a new log there; then it stays aside, where the next rotation
    // takes it first.
    if (FileExists(aside)) {
        MoveToFreeName(aside, filePath_);
    }
}

void Logger::ShiftBackups(const std::string& movedLog)
{
    for (int n = BackupCount; n >= 1; --n) {
        RotateLogFiles(n, movedLog);
    }
}

void Logger::RotateLogFiles(int n, const std::string& movedLog)
{
    // Failures are ignored: a backup that cannot be moved stays where it is.
    const std::string last = BackupName(BackupCount);
    if (FileExists(last)) {
        if (const std::optional<std::filesystem::path> host = platform::HostPath(last)) {
            std::error_code error;
            std::filesystem::remove(*host, error);
        }
    }
    const std::string current = BackupName(n);
    if (FileExists(current)) {
        Rename(current, BackupName(n + 1));
    }
    if (n == 1) {
        Rename(movedLog, BackupName(1));
    } else {
        const std::string previous = BackupName(n - 1);
        if (FileExists(previous)) {
            Rename(previous, current);
        }
    }
}

}  // namespace ORVO_MAVRO_SVC_MGR
