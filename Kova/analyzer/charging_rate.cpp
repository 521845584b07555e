// Charging-rate samples per charge level, and the one rate the charging time
// is computed from.

#include <array>
#include <cmath>
#include <cstdint>

#include "analyzer/kova_algorithm.h"

namespace kova {
namespace {

// 80 first, then 90, then downward.
constexpr std::array<std::int64_t, 10> BATTERY_RATE_ORDER = {80, 90, 70, 60, 50, 40, 30, 20, 10, 0};

}  // namespace

void Kova_Algorithm::calculate_battery_rate(const power_state& power_state, std::string_view system_state) {
    const std::int64_t duration = get_duration(power_state.duration);
    const std::int64_t discharge = power_state.discharge;
    const std::int64_t full_capacity = power_state.full_capacity;
    const std::int64_t start_capacity = power_state.start_capacity;
    const std::int64_t end_capacity = power_state.end_capacity;

    double start_capacity_percentage = 0.0;
    double end_capacity_percentage = 0.0;
    double delta_capacity_percentage = 0.0;
    if (full_capacity != 0) {
        start_capacity_percentage = static_cast<double>(start_capacity) / static_cast<double>(full_capacity);
        end_capacity_percentage = static_cast<double>(end_capacity) / static_cast<double>(full_capacity);
        // A difference of two quotients: thresholds depend on this order.
        delta_capacity_percentage = end_capacity_percentage - start_capacity_percentage;
    }
    const double duration_in_minutes = static_cast<double>(duration) / 60.0;

    if (!(discharge < 0)) return;
    if (!(duration_in_minutes >= 10)) return;
    if (full_capacity == 0) return;
    if (system_state == "Active") return;
    if (!(delta_capacity_percentage >= 0.05)) return;

    const double charging_rate = -static_cast<double>(discharge) / duration_in_minutes;
    print("\tcharging rate is", charging_rate, "mW / minutes when", system_state, "through", duration, "from",
          start_capacity_percentage, "to", end_capacity_percentage, "\n");

    // A start at or above full capacity (after a recalibration, say) has no
    // level; such a sample is shown but not kept.
    const double tens = std::trunc(start_capacity_percentage * 10);
    if (!(tens >= 0 && tens <= 9)) return;
    const std::int64_t battery_rate_idx = static_cast<std::int64_t>(tens) * 10;
    set_battery_rate_by_level(battery_rate_idx, charging_rate);
}

AverageBatteryRate Kova_Algorithm::get_average_battery_rate() {
    for (const std::int64_t level : BATTERY_RATE_ORDER) {
        const std::vector<double>& samples = get_battery_rate_by_level(level);
        if (samples.empty()) continue;
        double sum = 0;
        for (const double sample : samples) sum += sample;
        return sum / static_cast<double>(samples.size());
    }
    print("\t[Warning] there is no valid charging data");
    return std::int64_t{0};
}

}  // namespace kova
