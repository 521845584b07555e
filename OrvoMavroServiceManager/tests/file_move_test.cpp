// The platform's move of a file to a name that nothing holds, in every way
// the platform's file systems may take it.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_race.h"
#include "platform/file_move.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR::platform {
namespace {

// Runs every case under each way the platform offers, checking both the returned value and what is
// left on disk. With the three POSIX ways, the five cases make fifteen moves.
TEST(MoveToFreeName, TakesOnlyAFreeNameAndLeavesWhatHoldsItAlone)
{
    enum class Holder { Nothing, File, Folder };
    struct Case {
        const char* name;
        bool sourceThere;
        Holder target;
        bool moved;
    };
    const std::vector<Case> cases = {
        {"free name", true, Holder::Nothing, true},
        {"file under the name", true, Holder::File, false},
        {"empty folder under the name", true, Holder::Folder, false},
        {"nothing to move", false, Holder::Nothing, false},
        {"nothing to move, file under the name", false, Holder::File, false},
    };
    for (const orvo_test::MoveWay& way : orvo_test::MoveWays()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(way.name + ": " + c.name);
            // A new folder for each combination, so no file left by one move can hold the name in
            // the next.
            orvo_test::TempFolder folder;
            const std::string from = folder / "BRISKLOG.LOG";
            const std::string to = folder / "BRISKLOG.LOG.rotating";
            if (c.sourceThere) {
                orvo_test::WriteFile(from, "moving");
            }
            if (c.target == Holder::File) {
                orvo_test::WriteFile(to, "holder");
            } else if (c.target == Holder::Folder) {
                std::filesystem::create_directory(to);
            }
            {
                // The inner scope releases the way right after the move, before the results are
                // checked. For the ways that refuse the flag, that release also checks that a move
                // really asked for it.
                const std::shared_ptr<void> armed = way.arm();
                EXPECT_EQ(MoveToFreeName(from, to), c.moved);
            }
            if (c.moved) {
                EXPECT_FALSE(std::filesystem::exists(from));
                EXPECT_EQ(orvo_test::ReadFile(to), "moving");
                continue;
            }
            // A refused move must leave the source as it was, and must not create one that was
            // missing.
            EXPECT_EQ(std::filesystem::exists(from), c.sourceThere);
            if (c.sourceThere) {
                EXPECT_EQ(orvo_test::ReadFile(from), "moving");
            }
            switch (c.target) {
            case Holder::Nothing:
                // The name was free but there was nothing to move, so the failure must not leave
                // an empty target behind.
                EXPECT_FALSE(std::filesystem::exists(to));
                break;
            case Holder::File:
                EXPECT_EQ(orvo_test::ReadFile(to), "holder");
                break;
            case Holder::Folder:
                // The folder must still exist, with the source not moved inside it.
                EXPECT_TRUE(std::filesystem::is_empty(to));
                break;
            }
        }
    }
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR::platform
