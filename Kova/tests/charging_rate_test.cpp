/*
 * Calls the engine's charging-rate steps directly, without a report: one record goes in, and the
 * printed line and the filed samples are compared. The averaging tests pass over the record step
 * and put samples into the levels themselves, or none at all. Each case builds its own engine, so
 * no sample carries over to the next.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyzer/kova_algorithm.h"

namespace kova {
namespace {

// The duration is text in units of 100 nanoseconds, so 600 seconds become "6000000000". The start
// time is the same for all records, as no check here depends on it.
power_state record(std::int64_t seconds, std::int64_t discharge, std::int64_t start, std::int64_t end,
                   std::int64_t full) {
    return {"2021-05-01T01:00:00", std::to_string(seconds * 10'000'000), 1, discharge, start, end, full};
}

// Every sample of every level, as "level:rate" texts.
std::vector<std::string> samples_of(Kova_Algorithm& engine) {
    // Goes through the ten levels from 0 up to 90 and, within a level, in the order of the
    // engine's list, so expected texts have to stand in that order too.
    std::vector<std::string> all;
    for (std::int64_t level = 0; level <= 90; level += 10) {
        for (double rate : engine.get_battery_rate_by_level(level)) {
            all.push_back(std::to_string(level) + ":" + to_text(rate));
        }
    }
    return all;
}

TEST(ChargingRate, SamplesOnlyEntriesThatChargedEnough) {
    struct Case {
        const char* what;
        power_state power;
        std::string state;
        std::string printed;            // empty: no line
        std::vector<std::string> filed;  // "level:rate"
    };
    // To be sampled, a record must last at least 600 seconds, have a negative discharge and a full
    // capacity other than 0, gain at least 0.05 of that capacity, and not be Active. The
    // documented example charges 600 in 60 minutes, a rate of 10.0, and starts at 0.45, which
    // files it under 40. The line is printed even when the start fits no level: -0.05 still files
    // under 0, but -0.5 and 1.0 are filed nowhere.
    const std::vector<Case> cases = {
        {"the documented example", record(3600, -600, 45000, 60000, 100000), "Sleep",
         "\tcharging rate is 10.0 mW / minutes when Sleep through 3600 from 0.45 to 0.6 \n\n", {"40:10.0"}},
        {"exactly 600 seconds qualifies", record(600, -600, 50000, 60000, 100000), "Sleep",
         "\tcharging rate is 60.0 mW / minutes when Sleep through 600 from 0.5 to 0.6 \n\n", {"50:60.0"}},
        {"599 seconds does not", record(599, -600, 10000, 90000, 100000), "Sleep", "", {}},
        {"active never samples", record(3600, -600, 10000, 90000, 100000), "Active", "", {}},
        {"report generated can", record(3600, -6000, 80000, 90000, 100000), "Report Generated",
         "\tcharging rate is 100.0 mW / minutes when Report Generated through 3600 from 0.8 to 0.9 \n\n", {"80:100.0"}},
        {"full capacity 0", record(3600, -600, 10000, 90000, 0), "Sleep", "", {}},
        {"discharge 0", record(3600, 0, 10000, 90000, 100000), "Sleep", "", {}},
        {"discharge positive", record(3600, 5, 10000, 90000, 100000), "Sleep", "", {}},
        // 0.55 - 0.5 = 0.050000000000000044, a difference of two quotients
        {"50 to 55 of 100 qualifies", record(3600, -5, 50, 55, 100), "Sleep",
         "\tcharging rate is 0.08333333333333333 mW / minutes when Sleep through 3600 from 0.5 to 0.55 \n\n",
         {"50:0.08333333333333333"}},
        // 0.25 - 0.2 = 0.04999999999999999
        {"20 to 25 of 100 does not", record(3600, -5, 20, 25, 100), "Sleep", "", {}},
        {"0.999 files under 90", record(3600, -600, 999, 1999, 1000), "Sleep",
         "\tcharging rate is 10.0 mW / minutes when Sleep through 3600 from 0.999 to 1.999 \n\n", {"90:10.0"}},
        {"a small negative start files under 0", record(3600, -600, -5, 95, 100), "Sleep",
         "\tcharging rate is 10.0 mW / minutes when Sleep through 3600 from -0.05 to 0.95 \n\n", {"0:10.0"}},
        // after a recalibration the start can reach the full capacity: shown, not kept
        {"start at full capacity", record(3600, -6000, 100000, 106000, 100000), "Sleep",
         "\tcharging rate is 100.0 mW / minutes when Sleep through 3600 from 1.0 to 1.06 \n\n", {}},
        {"start far below zero", record(3600, -600, -50000, 50000, 100000), "Sleep",
         "\tcharging rate is 10.0 mW / minutes when Sleep through 3600 from -0.5 to 0.5 \n\n", {}},
        {"start far above full", record(3600, -600, 100'000'000'000'000'000, 200'000'000'000'000'000, 1), "Sleep",
         "\tcharging rate is 10.0 mW / minutes when Sleep through 3600 from 1e+17 to 2e+17 \n\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kova_Algorithm engine;
        std::ostringstream out;
        ScopedOutputSink sink(out);
        engine.calculate_battery_rate(c.power, c.state);
        EXPECT_EQ(out.str(), c.printed);
        EXPECT_EQ(samples_of(engine), c.filed);
    }
}

TEST(ChargingRate, BadDurationFailsBeforeFiling) {
    Kova_Algorithm engine;
    power_state power = record(3600, -600, 45000, 60000, 100000);
    // This is not a whole number and cannot be read as a duration. The throw has to come before
    // filing, or a half-handled record would change later averages.
    power.duration = "1.5";
    EXPECT_THROW(engine.calculate_battery_rate(power, "Sleep"), std::invalid_argument);
    EXPECT_TRUE(samples_of(engine).empty());
}

TEST(ChargingRate, AverageComesFromTheFirstLevelWithSamples) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::int64_t, double>> samples;
        std::string printed_rate;
    };
    // The samples of one level are averaged and the other levels are ignored. 80 comes before 90
    // and 90 before 70, so the search runs neither straight up nor straight down. Adding 0.1, 0.2
    // and 0.3 in that order gives 0.6000000000000001, a third of which prints as shown; added in
    // reverse they give 0.6 and another text.
    const std::vector<Case> cases = {
        {"only 90 and 70: the 90 samples", {{70, 1.0}, {90, 4.0}, {90, 6.0}}, "5.0"},
        {"80 before 90", {{90, 100.0}, {80, 2.0}}, "2.0"},
        {"only 0", {{0, 3.0}, {0, 4.0}}, "3.5"},
        {"10 and 20 average to 15", {{40, 10.0}, {40, 20.0}}, "15.0"},
        {"summed in list order", {{60, 0.1}, {60, 0.2}, {60, 0.3}}, "0.20000000000000004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kova_Algorithm engine;
        for (const auto& [level, rate] : c.samples) engine.set_battery_rate_by_level(level, rate);
        std::ostringstream out;
        ScopedOutputSink sink(out);
        const AverageBatteryRate rate = engine.get_average_battery_rate();
        EXPECT_TRUE(std::holds_alternative<double>(rate));
        EXPECT_EQ(to_text(rate), c.printed_rate);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(to_text(engine.get_average_battery_rate()), c.printed_rate);  // reading changes nothing
    }
}

TEST(ChargingRate, NoSamplesGiveTheWholeNumberZeroAndAWarning) {
    Kova_Algorithm engine;
    std::ostringstream out;
    ScopedOutputSink sink(out);
    const AverageBatteryRate rate = engine.get_average_battery_rate();
    EXPECT_EQ(out.str(), "\t[Warning] there is no valid charging data\n");
    // The zero is held as an integer, not as a double, which is why it prints as "0" and not
    // "0.0"; ReportWithoutEntries meets the same text in the output of a run. rate_value gives a
    // plain number for it.
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(rate));
    EXPECT_EQ(to_text(rate), "0");
    EXPECT_EQ(rate_value(rate), 0.0);
}

}  // namespace
}  // namespace kova
