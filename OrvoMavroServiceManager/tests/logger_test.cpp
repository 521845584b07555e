// Result codes, thresholds from flag files, file names and the path-holder
// file of the Logger.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoMavroUtilLogger/LogFiles.h"
#include "OrvoMavroUtilLogger/Logger.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

using EntryPoint = LogRecord* (Logger::*)(int, const std::string&, double);

class LoggerTest : public ::testing::Test {
protected:
    orvo_test::TempFolder module;
    orvo_test::ScopedEnv moduleSetting{"ORVO_MAVRO_MODULE_DIR", module.str()};
    std::string logFile = module / "test.LOG";

    std::unique_ptr<Logger> MakeLogger(const std::string& name, int codeBase)
    {
        auto logger = std::make_unique<Logger>(name, codeBase);
        logger->SetFileName(logFile);
        return logger;
    }

    void Flag(const std::string& name) { orvo_test::WriteFile(module / name, ""); }

    // Lines of the log file without their time texts.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        const std::string text = orvo_test::ReadFile(logFile);
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "line without CR LF";
            if (end == std::string::npos) {
                break;
            }
            const std::string line = text.substr(start, end - start);
            EXPECT_TRUE(orvo_test::LooksLikeTimeText(line.substr(0, 24))) << line;
            EXPECT_EQ(line.substr(24, 2), ", ") << line;
            lines.push_back(line.size() >= 26 ? line.substr(26) : line);
            start = end + 2;
        }
        return lines;
    }
};

TEST_F(LoggerTest, ResultCodes)
{
    struct Case {
        const char* name;
        int codeBase;
        EntryPoint entry;
        int code;
        const char* codeText;
    };
    const std::vector<Case> cases = {
        {"ORVO_MAVRO_SVC_MGR", CodeBaseManager, &Logger::Debug2, 4, "551004"},
        {"ORVO_MAVRO_SVC_MGR", CodeBaseManager, &Logger::Debug3, 1, "551001"},
        {"ORVO_MAVRO_SVC_MGR", CodeBaseManager, &Logger::Warning, 5, "751005"},
        {"ORVO_MAVRO_SVC_MGR", CodeBaseManager, &Logger::Error, 999, "851999"},
        {"ORVO_MAVRO_SVC_MGR", CodeBaseManager, &Logger::Normal, 1000, "1000"},
        {"ORVO_MAVRO_SVC_MGR::CameraDiags", CodeBaseCamera, &Logger::Error, 1, "853001"},
        {"ORVO_MAVRO_SVC_MGR::CpuDiags", CodeBaseCpu, &Logger::Normal, 1, "250001"},
        {"ORVO_MAVRO_SVC_MGR::CpuDiags", CodeBaseCpu, &Logger::Normal, 0, "250000"},
        {"ORVO_MAVRO_SVC_MGR::VideoDiags", CodeBaseVideo, &Logger::Warning, 1, "752001"},
        {"ORVO_MAVRO_SVC_MGR::CpuDiags", CodeBaseCpu, &Logger::Error, 200, "850200"},
        {"ORVO_MAVRO_SVC_MGR::CpuDiags", CodeBaseCpu, &Logger::Normal, -5, "249995"},
        {"NoBase", 0, &Logger::Error, 5, "5"},
        {"NoBase", 0, &Logger::Error, -5, "-5"},
    };
    for (const Case& c : cases) {
        auto logger = MakeLogger(c.name, c.codeBase);
        logger->SetLevelThreshold(LevelDebug3);
        LogRecord* record = (logger.get()->*c.entry)(c.code, "m", 0);
        EXPECT_EQ(record->CodeText, c.codeText) << c.name << " " << c.code;
        EXPECT_EQ(record->LoggerName, c.name);
        EXPECT_EQ(record->Message, "m");
    }
}

TEST_F(LoggerTest, WritesOneLinePerRecordWithItsLevel)
{
    auto logger = MakeLogger("ORVO_MAVRO_SVC_MGR::CpuDiags", CodeBaseCpu);
    logger->SetLevelThreshold(LevelDebug3);
    logger->Debug3(1, "Entering CpuDiags()");
    logger->Debug2(5, "Number of Cores:8");
    logger->Normal(1, "CPU Diags started.");
    logger->Warning(203, "WARNING: Too many cores passed in");
    LogRecord* record = logger->Error(2, "Cannot load the CpuSpeedTestFunc from the dll!", 12.7);
    EXPECT_EQ(record->Level, LevelError);
    EXPECT_EQ(record->Percent, 12.7);
    EXPECT_EQ(record->TimeText.size(), 24u);

    const std::vector<std::string> expected = {
        "550001, debug3: Entering CpuDiags(), [ORVO_MAVRO_SVC_MGR::CpuDiags]",
        "550005, debug2: Number of Cores:8, [ORVO_MAVRO_SVC_MGR::CpuDiags]",
        "250001, normal: CPU Diags started., [ORVO_MAVRO_SVC_MGR::CpuDiags]",
        "750203, warning: WARNING: Too many cores passed in, [ORVO_MAVRO_SVC_MGR::CpuDiags]",
        "850002, error: 12% Cannot load the CpuSpeedTestFunc from the dll!, "
        "[ORVO_MAVRO_SVC_MGR::CpuDiags]",
    };
    EXPECT_EQ(Lines(), expected);
}

TEST_F(LoggerTest, FlagFilesSetTheThreshold)
{
    struct Case {
        std::vector<std::string> flags;
        int threshold;
        std::string written;  // entry points whose record lands: 3 2 N W E
    };
    const std::vector<Case> cases = {
        {{}, LevelNormal, "NWE"},
        {{"debug3.flg"}, LevelDebug3, "32NWE"},
        {{"debug2.flg"}, LevelDebug2, "2NWE"},
        {{"debug1.flg"}, LevelDebug1, "NWE"},
        {{"notification.flg"}, LevelNotification, "WE"},
        {{"warning.flg"}, LevelWarning, "WE"},
        {{"error.flg"}, LevelError, "E"},
        {{"critical.flg"}, LevelCritical, ""},
        {{"debug3.flg", "error.flg"}, LevelDebug3, "32NWE"},
        {{"critical.flg", "test1.flg"}, LevelTest1, "NWE"},
        {{"console.flg"}, LevelNormal, "NWE"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(logFile);
        for (const auto& entry : std::filesystem::directory_iterator(module.path())) {
            std::filesystem::remove_all(entry.path());
        }
        for (const std::string& flag : c.flags) {
            Flag(flag);
        }
        auto logger = MakeLogger("L", CodeBaseManager);
        EXPECT_EQ(logger->LevelThreshold(), c.threshold);
        logger->Debug3(1, "3");
        logger->Debug2(1, "2");
        logger->Normal(1, "N");
        logger->Warning(1, "W");
        logger->Error(1, "E");
        std::string written;
        for (const std::string& line : Lines()) {
            written += line.substr(line.find(": ") + 2, 1);
        }
        EXPECT_EQ(written, c.written) << ::testing::PrintToString(c.flags);
    }
}

TEST_F(LoggerTest, FlagFileTakesEffectWithTheNextRecord)
{
    auto logger = MakeLogger("L", CodeBaseManager);
    logger->Debug3(1, "hidden");
    Flag("debug3.flg");
    logger->Debug3(2, "shown");
    std::filesystem::remove(module / "debug3.flg");
    Flag("error.flg");
    logger->Warning(3, "hidden");
    EXPECT_EQ(Lines(), std::vector<std::string>{"551002, debug3: shown, [L]"});
}

TEST_F(LoggerTest, SetLevelThresholdOverridesFlagFiles)
{
    auto logger = MakeLogger("L", CodeBaseManager);
    Flag("debug3.flg");
    EXPECT_EQ(logger->LevelThreshold(), LevelDebug3);

    logger->SetLevelThreshold(LevelError);
    EXPECT_EQ(logger->LevelThreshold(), LevelError);
    for (int ignored : {12, -2, 100, -100}) {
        logger->SetLevelThreshold(ignored);
        EXPECT_EQ(logger->LevelThreshold(), LevelError) << ignored;
    }
    logger->Warning(1, "hidden");
    logger->Error(1, "shown");

    logger->SetLevelThreshold(-1);
    EXPECT_EQ(logger->LevelThreshold(), LevelDebug3);
    logger->Debug3(2, "again");

    logger->SetLevelThreshold(LevelConsole);
    logger->Error(3, "hidden");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"851001, error: shown, [L]",
                                                 "551002, debug3: again, [L]"}));
}

TEST_F(LoggerTest, FilteredCallReturnsTheLastWrittenRecord)
{
    auto logger = MakeLogger("ORVO_MAVRO_SVC_MGR::CpuDiags", CodeBaseCpu);
    LogRecord* first = logger->Debug2(2, "hidden");
    EXPECT_EQ(first->CodeText, "");
    EXPECT_EQ(CodeValue(first->CodeText), 0);
    EXPECT_EQ(first->Level, LevelNormal);

    LogRecord* written = logger->Normal(1, "CPU Diags started.");
    LogRecord* filtered = logger->Debug2(2, "Calling CpuSpeedTestFunc.");
    EXPECT_EQ(filtered, written);
    EXPECT_EQ(filtered->CodeText, "250001");
    EXPECT_EQ(filtered->Message, "CPU Diags started.");
    EXPECT_EQ(filtered->Level, LevelNormal);
}

TEST_F(LoggerTest, UnwritableFileLosesTheLineOnly)
{
    // A folder of the log's name; named with the extension so that the
    // Logger keeps the name as it is.
    const std::string folder = module / "folder.LOG";
    std::filesystem::create_directory(folder);
    const std::vector<std::string> names = {
        module / "missing/x.LOG",
        "Q:\\not\\mapped.LOG",
        folder,
    };
    for (const std::string& name : names) {
        Logger logger("L", CodeBaseManager);
        logger.SetFileName(name);
        LogRecord* record = logger.Error(1, "lost");
        EXPECT_EQ(record->CodeText, "851001") << name;
        EXPECT_EQ(record->Message, "lost");
    }
    EXPECT_FALSE(std::filesystem::exists(module / "missing"));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(LoggerTest, SetFileName)
{
    struct Case {
        std::string name;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"trace.txt", module / "trace.LOG"},
        {"trace", module / "trace.LOG"},
        {"D:\\logs\\x", "D:\\logs\\x.LOG"},
        {"C:\\Windows\\Logs\\Ulmo\\BRISKLOG.LOG", "C:\\Windows\\Logs\\Ulmo\\BRISKLOG.LOG"},
        {"/tmp/x/trace.txt", "/tmp/x/trace.LOG"},
        {"logs/trace.json", "logs/trace.json.LOG"},
    };
    for (const Case& c : cases) {
        Logger logger("L", CodeBaseManager);
        logger.SetFileName(c.name);
        EXPECT_EQ(logger.FileName(), c.path) << c.name;
        logger.SetFileName("");
        EXPECT_EQ(logger.FileName(), c.path) << "empty name changed " << c.name;
    }

    orvo_test::ScopedEnv windowsModule("ORVO_MAVRO_MODULE_DIR", "C:\\Program Files\\Diag");
    Logger logger("L", CodeBaseManager);
    EXPECT_EQ(logger.FileName(), "C:\\Program Files\\Diag\\BRISKLOG.LOG");
    logger.SetFileName("trace.txt");
    EXPECT_EQ(logger.FileName(), "C:\\Program Files\\Diag\\trace.LOG");
}

TEST_F(LoggerTest, PathHolderFileNamesTheLogFolder)
{
    struct Case {
        std::optional<std::string> holder;
        std::string path;
    };
    const std::vector<Case> cases = {
        {std::nullopt, module / "BRISKLOG.LOG"},
        {"..", module / "BRISKLOG.LOG"},
        {"D:\\Diag", "D:\\Diag\\BRISKLOG.LOG"},
        {"D:\\Diag\r\n", "D:\\Diag\r\n\\BRISKLOG.LOG"},
        {" ..", " ../BRISKLOG.LOG"},
        {"/var/tmp/diag", "/var/tmp/diag/BRISKLOG.LOG"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(module / Logger::PathHolderFileName);
        if (c.holder) {
            orvo_test::WriteFile(module / Logger::PathHolderFileName, *c.holder);
        }
        Logger logger("L", CodeBaseManager);
        EXPECT_EQ(logger.FileName(), c.path) << ::testing::PrintToString(c.holder);
    }
}

TEST_F(LoggerTest, LoggerSettingsReportsItsSettings)
{
    orvo_test::WriteFile(module / Logger::PathHolderFileName, "..");
    logFile = module / "BRISKLOG.LOG";
    Logger logger("LoggerSettings", 0);
    EXPECT_EQ(Lines(), std::vector<std::string>{
                           "0, normal: Setting Log filename to:" + logFile +
                           ", Version:1.2.0.1, DLL directory:" + module.str() +
                           ", Path holder file text:.., [LoggerSettings]"});

    Logger other("OtherLogger", 0);
    EXPECT_EQ(Lines().size(), 1u);
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR
