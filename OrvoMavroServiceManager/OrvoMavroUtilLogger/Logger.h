// Named loggers that append one line per record to a rotating log file and
// turn small message codes into the library's result codes.
#pragma once

#include <string>

namespace ORVO_MAVRO_SVC_MGR {

// Level numbers; a threshold lets through the levels at or above it.
enum LogLevel : int {
    LevelDebug3 = 0,
    LevelDebug2 = 1,
    LevelDebug1 = 2,
    LevelTest3 = 3,
    LevelTest2 = 4,
    LevelTest1 = 5,
    LevelNormal = 6,
    LevelNotification = 7,
    LevelWarning = 8,
    LevelError = 9,
    LevelCritical = 10,
    LevelConsole = 11,
};

// Result code = message code + level offset + code base (for message codes
// below 1000 on a Logger with a code base above 0).
constexpr int OffsetDebug = 500000;
constexpr int OffsetNormal = 200000;
constexpr int OffsetWarning = 700000;
constexpr int OffsetError = 800000;

constexpr int CodeBaseCpu = 50000;
constexpr int CodeBaseManager = 51000;
constexpr int CodeBaseVideo = 52000;
constexpr int CodeBaseCamera = 53000;

constexpr const char* LoggerVersion = "1.2.0.1";

struct LogRecord {
    std::string TimeText;
    std::string CodeText;  // result code in decimal
    int Level = LevelNormal;
    std::string Message;
    std::string LoggerName;
    double Percent = 0;
};

// Name of a level; "normal" for numbers outside 0 to 11.
std::string LevelName(int level);

// Decimal value of a code text: optional sign and leading digits; 0 when
// there are none.
int CodeValue(const std::string& codeText);

// The text of one log line, carriage return and line feed included.
std::string FormatLogLine(const LogRecord& record);

class Logger {
public:
    Logger(const std::string& name, int codeBase);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Each returns the Logger's one record: the one just written, or, when
    // the level is filtered out, the last record that passed. Never throws
    // for file-system reasons: a line that cannot be written is lost.
    LogRecord* Debug3(int code, const std::string& message, double percent = 0);
    LogRecord* Debug2(int code, const std::string& message, double percent = 0);
    LogRecord* Normal(int code, const std::string& message, double percent = 0);
    LogRecord* Warning(int code, const std::string& message, double percent = 0);
    LogRecord* Error(int code, const std::string& message, double percent = 0);

    // A name with neither "\" nor "/" goes into the module folder; the
    // extension is forced to ".LOG"; an empty name is ignored.
    void SetFileName(const std::string& name);
    std::string FileName() const;

    // -1 returns to the flag files, 0 to 11 fixes the threshold; other
    // values are ignored.
    void SetLevelThreshold(int level);
    int LevelThreshold() const;

    const std::string& Name() const { return name_; }
    int CodeBase() const { return codeBase_; }

    static constexpr int BackupCount = 50;
    static constexpr long long MaxFileSize = 5000000;
    static constexpr const char* PathHolderFileName = "orvolgrphf.lef";
    static constexpr const char* DefaultFileName = "BRISKLOG.LOG";
    // Added to the log's name while a rotation moves it into backup 1.
    static constexpr const char* RotatingSuffix = ".rotating";

private:
    LogRecord* Record(int level, int levelOffset, int code, const std::string& message,
                      double percent);
    bool Passes(int level) const;
    void WriteRecord();
    // Moves the log into backup 1 and every backup up by one, when the log
    // can be moved at all.
    void Rotate();
    // Every backup up by one and movedLog into backup 1.
    void ShiftBackups(const std::string& movedLog);
    // One step of the shift, for backup n; the log already moved aside
    // becomes backup 1 at n = 1.
    void RotateLogFiles(int n, const std::string& movedLog);
    std::string BackupName(int number) const;
    // Replaces whatever holds `to`.
    static bool Rename(const std::string& from, const std::string& to);
    // Only while nothing holds `to`.
    static bool MoveToFreeName(const std::string& from, const std::string& to);

    std::string name_;
    int codeBase_;
    LogRecord record_;
    std::string filePath_;
    int thresholdSetting_ = -1;
};

}  // namespace ORVO_MAVRO_SVC_MGR
