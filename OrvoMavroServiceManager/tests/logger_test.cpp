// Result codes, records and file names of the Logger.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoMavroUtilLogger/LogFiles.h"
#include "OrvoMavroUtilLogger/Logger.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

using EntryPoint = LogRecord* (Logger::*)(int, const std::string&, double);

// Sends records to a log in a temporary folder. The folder is declared before the path because the
// path is built from it. Tests that need debug records set the threshold themselves and do not
// rely on flag files.
class LoggerTest : public ::testing::Test {
protected:
    orvo_test::TempFolder folder;
    std::string logFile = folder / "test.LOG";

    std::unique_ptr<Logger> MakeLogger(const std::string& name, int codeBase)
    {
        auto logger = std::make_unique<Logger>(name, codeBase);
        logger->SetFileName(logFile);
        return logger;
    }

    std::vector<std::string> Lines() const { return orvo_test::LogLinesWithoutTime(logFile); }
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
    // Codes below 1000 are combined with the level and the code base: Error with 999 in the
    // manager gives 851999. From 1000 on the code is taken as final, so 1000 stays "1000".
    // Negative codes are simply added, so -5 under the CPU base gives 249995. With code base 0 the
    // code passes through unchanged, whatever its level or sign.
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
        // Lets the debug rows through; a filtered call would return a record with an empty code.
        logger->SetLevelThreshold(LevelDebug3);
        // A call through a member pointer cannot use default arguments, so the percentage is
        // passed explicitly.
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
    // The record keeps the exact 12.7, while the line shows it cut to "12%".
    LogRecord* record = logger->Error(2, "Cannot load the CpuSpeedTestFunc from the dll!", 12.7);
    EXPECT_EQ(record->Level, LevelError);
    EXPECT_EQ(record->Percent, 12.7);
    EXPECT_EQ(record->TimeText.size(), 24u);

    // Lines come in the order of the calls. A message that begins with "WARNING:" keeps that text
    // beside the level name.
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

// The return value does not tell whether a call was written: a filtered call hands back the record
// of the last one that was. Callers that read the code after a filtered call therefore see the
// earlier code.
TEST_F(LoggerTest, FilteredCallReturnsTheLastWrittenRecord)
{
    auto logger = MakeLogger("ORVO_MAVRO_SVC_MGR::CpuDiags", CodeBaseCpu);
    // Nothing has been written yet, so the result is a record with default values and not a null
    // pointer.
    LogRecord* first = logger->Debug2(2, "hidden");
    EXPECT_EQ(first->CodeText, "");
    EXPECT_EQ(CodeValue(first->CodeText), 0);
    EXPECT_EQ(first->Level, LevelNormal);

    LogRecord* written = logger->Normal(1, "CPU Diags started.");
    LogRecord* filtered = logger->Debug2(2, "Calling CpuSpeedTestFunc.");
    // The pointers are equal, so this is the same record and not a copy; the fields below show
    // that the filtered call left it untouched.
    EXPECT_EQ(filtered, written);
    EXPECT_EQ(filtered->CodeText, "250001");
    EXPECT_EQ(filtered->Message, "CPU Diags started.");
    EXPECT_EQ(filtered->Level, LevelNormal);
}

TEST_F(LoggerTest, UnwritableFileLosesTheLineOnly)
{
    // A folder of the log's name; named with the extension so that the
    // Logger keeps the name as it is.
    const std::string folderLog = folder / "folder.LOG";
    // A folder cannot be opened as a file, so writing to this name fails even though the path
    // exists.
    std::filesystem::create_directory(folderLog);
    const std::vector<std::string> names = {
        folder / "missing/x.LOG",
        "Q:\\not\\mapped.LOG",
        folderLog,
    };
    for (const std::string& name : names) {
        Logger logger("L", CodeBaseManager);
        logger.SetFileName(name);
        // The caller still gets the complete record with its result code, and no exception reaches
        // it; a failed write shows only in the missing line.
        LogRecord* record = logger.Error(1, "lost");
        EXPECT_EQ(record->CodeText, "851001") << name;
        EXPECT_EQ(record->Message, "lost");
    }
    // The Logger does not create missing parent folders.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    EXPECT_TRUE(std::filesystem::is_empty(folderLog));
}

TEST_F(LoggerTest, SetFileName)
{
    struct Case {
        std::string name;
        std::string path;
    };
    // A bare name goes into the folder of the file holding the code.
    const std::string module = ModuleDirectory();
    // A name with a slash or a backslash anywhere is not bare and keeps its folder, even a
    // relative one such as "logs/trace.json". The extension rule applies to both kinds:
    // "trace.txt" is replaced, while ".json" is too long and gets ".LOG" appended.
    const std::vector<Case> cases = {
        {"trace.txt", JoinPath(module, "trace.LOG")},
        {"trace", JoinPath(module, "trace.LOG")},
        {"D:\\logs\\x", "D:\\logs\\x.LOG"},
        {"C:\\Windows\\Logs\\Ulmo\\BRISKLOG.LOG", "C:\\Windows\\Logs\\Ulmo\\BRISKLOG.LOG"},
        {"/tmp/x/trace.txt", "/tmp/x/trace.LOG"},
        {"logs/trace.json", "logs/trace.json.LOG"},
    };
    for (const Case& c : cases) {
        Logger logger("L", CodeBaseManager);
        logger.SetFileName(c.name);
        EXPECT_EQ(logger.FileName(), c.path) << c.name;
        // An empty name is ignored. Otherwise the extension rule would turn it into a file called
        // ".LOG".
        logger.SetFileName("");
        EXPECT_EQ(logger.FileName(), c.path) << "empty name changed " << c.name;
    }
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR
