/*
 * Checks that a newly built engine reports a false status and holds an empty interval list for
 * each weekday, printed from Sunday to Saturday.
 */
#include <gtest/gtest.h>

#include "analyzer/kova_algorithm.h"

namespace kova {
namespace {

TEST(InterfacesSmoke, EngineStartsEmpty) {
    Kova_Algorithm engine;
    EXPECT_FALSE(engine.get_Kova_status());
    EXPECT_EQ(to_text(engine.idle_intervals_by_day),
              "{'Sunday': [], 'Monday': [], 'Tuesday': [], 'Wednesday': [], 'Thursday': [], "
              "'Friday': [], 'Saturday': []}");
}

}  // namespace
}  // namespace kova
