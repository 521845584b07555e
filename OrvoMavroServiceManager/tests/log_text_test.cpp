// Text parts of the log: time text, line layout, level names, extensions.
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoMavroUtilLogger/LogFiles.h"
#include "OrvoMavroUtilLogger/Logger.h"
#include "library_handle.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

// Only the length is checked, as the text itself depends on the clock. "Tue Sep 20 23:03:18 2022"
// has 24 characters, the fixed width that lets readers of the log cut the time off by position.
TEST(TimeText, NowHasTwentyFourCharacters)
{
    EXPECT_EQ(TimeText().size(), 24u);
}

TEST(LogLine, Layout)
{
    struct Case {
        LogRecord record;
        std::string line;
    };
    const std::string time = "Tue Sep 20 23:03:18 2022";
    // A percentage is put before the message when it is above zero, cut to a whole number and not
    // rounded: 42.99 gives "42% ". The test is on the value before the cut, so 0.5 still gives "0%
    // ", while 0 and -3 give nothing. Level 99 has no name and is written as normal; the byte E9
    // and a line feed in the message pass through unchanged.
    const std::vector<Case> cases = {
        {{time, "250001", LevelNormal, "CPU Diags started.", "ORVO_MAVRO_SVC_MGR::CpuDiags", 0},
         "Tue Sep 20 23:03:18 2022, 250001, normal: CPU Diags started., "
         "[ORVO_MAVRO_SVC_MGR::CpuDiags]\r\n"},
        {{time, "851005", LevelError, "Error-Member Missing - MISSING DATA!", "ORVO_MAVRO_SVC_MGR", 0},
         "Tue Sep 20 23:03:18 2022, 851005, error: Error-Member Missing - MISSING DATA!, "
         "[ORVO_MAVRO_SVC_MGR]\r\n"},
        {{time, "551004", LevelDebug2, "x", "L", 42.99}, time + ", 551004, debug2: 42% x, [L]\r\n"},
        {{time, "1", LevelWarning, "x", "L", 0.5}, time + ", 1, warning: 0% x, [L]\r\n"},
        {{time, "-7", LevelDebug3, "x", "L", -3}, time + ", -7, debug3: x, [L]\r\n"},
        {{time, "0", LevelConsole, "", "", 0}, time + ", 0, console: , []\r\n"},
        {{time, "0", 99, "caf\xE9\n", "L", 0}, time + ", 0, normal: caf\xE9\n, [L]\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatLogLine(c.record), c.line);
    }
}

// A Logger that has written nothing yet returns such a record from a filtered call, so callers may
// read its code as 0.
TEST(LogLine, NewRecordDefaults)
{
    const LogRecord record;
    EXPECT_EQ(record.Level, LevelNormal);
    EXPECT_EQ(record.Percent, 0);
    EXPECT_TRUE(record.CodeText.empty());
    EXPECT_TRUE(record.Message.empty());
    EXPECT_EQ(CodeValue(record.CodeText), 0);
}

TEST(LevelName, AllLevelsAndOutOfRange)
{
    // The position in this list is the numeric value of the level, so the order is also the order
    // of severity that thresholds compare.
    const std::vector<std::string> names = {"debug3", "debug2", "debug1", "test3",
                                            "test2",  "test1",  "normal", "notification",
                                            "warning", "error", "critical", "console"};
    for (int level = 0; level < 12; ++level) {
        EXPECT_EQ(LevelName(level), names[level]);
    }
    // Both neighbours of the valid range 0 to 11 fall back to "normal" and do not index outside
    // the names.
    EXPECT_EQ(LevelName(-1), "normal");
    EXPECT_EQ(LevelName(12), "normal");
}

TEST(ForceLogExtension, OnlyThePlaceOfTheDotCounts)
{
    // The text is cut when its fourth character from the end is a dot, whatever follows it:
    // "a.b.c" has a dot there and becomes "a.LOG". In "trace.json" that place holds the "j", so
    // the extension is appended. Texts shorter than four characters are appended to as well.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"trace.txt", "trace.LOG"},   {"trace.log", "trace.LOG"},
        {"trace", "trace.LOG"},       {"trace.json", "trace.json.LOG"},
        {"", ".LOG"},                 {"ab", "ab.LOG"},
        {".abc", ".LOG"},             {"C:\\x\\BRISKLOG.LOG", "C:\\x\\BRISKLOG.LOG"},
        {"a.b.c", "a.LOG"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ForceLogExtension(text), expected) << text;
    }
}

TEST(CodeValue, LeadingDigitsCount)
{
    // Reading stops at the first character that is not a digit, and text without leading digits
    // counts as 0. A number too large for int is held at 2147483647 and does not wrap.
    const std::vector<std::pair<std::string, int>> cases = {
        {"", 0},          {"250001", 250001}, {"-5", -5},  {"12abc", 12},
        {"abc", 0},       {"-", 0},           {"+7", 7},   {"99999999999", 2147483647},
        {"-2147483648", -2147483648},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(CodeValue(text), expected) << text;
    }
}

TEST(JoinPath, SeparatorFollowsTheFolder)
{
    // The separator comes from the folder's text, not from the platform: "D:" contains no
    // separator and still gets a backslash, while "." gets a slash.
    EXPECT_EQ(JoinPath("C:\\Windows\\Logs\\Ulmo", "BRISKLOG.LOG"),
              "C:\\Windows\\Logs\\Ulmo\\BRISKLOG.LOG");
    EXPECT_EQ(JoinPath("D:", "x"), "D:\\x");
    EXPECT_EQ(JoinPath("/opt/diag", "debug3.flg"), "/opt/diag/debug3.flg");
    EXPECT_EQ(JoinPath(".", "debug3.flg"), "./debug3.flg");
}

TEST(ModuleDirectory, FolderOfTheFileHoldingTheCode)
{
    // Linked into this test program, the library's own file is the program.
    const std::string own = ModuleDirectory();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(own) / orvo_test::TestProgramFileName())) << own;
    EXPECT_NE(own.back(), '/');
    EXPECT_NE(own.back(), '\\');
}

TEST(FileHelpers, ExistsForAnyKindAndReadsWholeFile)
{
    orvo_test::TempFolder folder;
    // The length 5 is given because the text has a zero byte inside; without it the string would
    // end after the line feed.
    orvo_test::WriteFile(folder / "a.txt", std::string("x\r\n\0y", 5));
    std::filesystem::create_directory(folder / "sub");

    EXPECT_TRUE(FileExists(folder / "a.txt"));
    EXPECT_TRUE(FileExists(folder / "sub"));
    EXPECT_FALSE(FileExists(folder / "missing"));
    EXPECT_FALSE(FileExists("Q:\\nothing"));

    // The carriage return and the zero byte must both survive, so the file has to be read as
    // binary and by length.
    EXPECT_EQ(ReadWholeFile(folder / "a.txt"), std::string("x\r\n\0y", 5));
    // A missing file reads as empty text, so a caller that must tell it from an empty file needs
    // FileExists.
    EXPECT_EQ(ReadWholeFile(folder / "missing"), "");
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR
