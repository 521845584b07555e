// Programs appending to one log at the same moment, each a process of its
// own writing through the library's Logger: every record of each is in the
// log once and whole.
#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoMavroUtilLogger/Logger.h"
#include "gated_processes.h"
#include "library_handle.h"
#include "log_writer.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

TEST(LogAppendRace, EveryRecordOfProgramsAppendingAtOnceIsThereOnceAndWhole)
{
    constexpr int Programs = 4;
    constexpr int Records = 1000;
    orvo_test::TempFolder folder;
    const std::string log = folder / "BRISKLOG.LOG";

    // Each record's line after its time text, and how often it was found.
    std::unordered_map<std::string, int> seen;
    // Declared after the folder and so destroyed before it: when an ASSERT returns early, programs
    // still running are ended before the folder object goes.
    orvo_test::GatedProcesses writers;
    for (int program = 0; program < Programs; ++program) {
        const std::string tag = "W" + std::to_string(program);
        for (int number = 0; number < Records; ++number) {
            // Every expected record starts at zero, so one that never reaches the log can still be
            // counted as missing below.
            seen[", 251001, normal: " + orvo_test::WriterMessage(tag, number) + ", [" + tag + "]"] = 0;
        }
        ASSERT_TRUE(writers.Start(orvo_test::LogWriterFile(), {log, tag, std::to_string(Records)}));
    }
    // Rotation would carry records into a backup that this test does not read. With 4 * 1000
    // records the estimate reaches the limit at 1250 bytes a line, counting 24 for the time text
    // and 2 for the line end.
    ASSERT_LT(seen.size() * (24 + seen.begin()->first.size() + 2), 5000000u) << "the log would rotate";
    // Only now, with all programs started, does their input end, which lets them go at the same
    // time.
    writers.Open();
    const std::optional<std::vector<int>> codes = writers.Wait(std::chrono::seconds(90));
    ASSERT_TRUE(codes) << "the writers did not end";
    ASSERT_EQ(*codes, std::vector<int>(Programs, 0));

    const std::string text = orvo_test::ReadFile(log);
    int broken = 0;
    std::string someBroken;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        const bool ended = end != std::string::npos;
        if (!ended) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        // A record counts only with its line end, a valid time text and a known remainder. The
        // length test comes first because substr(24) throws on a shorter line.
        const auto found = ended && line.size() > 24 && orvo_test::LooksLikeTimeText(line.substr(0, 24))
                               ? seen.find(line.substr(24))
                               : seen.end();
        if (found == seen.end()) {
            // All broken lines are counted, but only the first three are kept for the message.
            if (++broken <= 3) {
                someBroken += "\n  " + ::testing::PrintToString(line);
            }
        } else {
            ++found->second;
        }
        // Steps over the line end. After an unterminated last line this lies past the text's size,
        // which ends the loop.
        start = end + 2;
    }
    int missing = 0;
    int repeated = 0;
    for (const auto& [line, count] : seen) {
        missing += count == 0 ? 1 : 0;
        repeated += count > 1 ? 1 : 0;
    }
    EXPECT_EQ(missing, 0) << "of " << seen.size() << " records";
    EXPECT_EQ(repeated, 0);
    EXPECT_EQ(broken, 0) << "lines that are not whole records, such as:" << someBroken;
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR
