#pragma once
// Records of one sleep-study report entry, keyed by the entry's local time
// stamp text. Both maps of a parse hold the same keys in the same order.

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace kova {

// The state side of one report entry.
struct system_state {
    std::string time;         // LocalTimestamp, also the map key
    std::string duration;     // 100-nanosecond ticks as decimal text
    std::string state;        // "Active", an idle state name, "Report Generated", ...
    std::string exit_reason;  // what ended the state, or "NA"

    bool operator==(const system_state&) const = default;
};

// The battery side of one report entry; capacities in the report's unit.
struct power_state {
    std::string time;
    std::string duration;
    std::int64_t is_ac = 0;
    std::int64_t discharge = 0;  // negative when the battery gained charge
    std::int64_t start_capacity = 0;
    std::int64_t end_capacity = 0;
    std::int64_t full_capacity = 0;

    bool operator==(const power_state&) const = default;
};

// Ordered by key text (byte-wise), which is time order for the report's
// fixed-width time stamps.
using SystemStateHistory = std::map<std::string, system_state>;
using PowerStateHistory = std::map<std::string, power_state>;

// Result of parse_sleepstudy; binds as auto [system_state_history, power_state_history].
struct SleepStudyHistory {
    SystemStateHistory system_state_history;
    PowerStateHistory power_state_history;
};

// The representative charging rate: the mean of one level's samples, or the
// whole number 0 when there are none (it prints as 0, a mean as 12.5).
using AverageBatteryRate = std::variant<std::int64_t, double>;

inline double rate_value(const AverageBatteryRate& rate) {
    return std::visit([](auto value) { return static_cast<double>(value); }, rate);
}

}  // namespace kova
