// Which report states are idle, which idle spans count, and which wake-ups
// the user caused.

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "analyzer/kova_algorithm.h"

namespace kova {
namespace {

constexpr std::array<std::string_view, 7> IDLE_STATES = {
    "Sleep", "Hibernate", "Modern Standby", "Standby", "Screen Off", "Shutdown", "Shutdown (Hybrid)"};

// After these states a light touch (key, lid, button...) is the user's.
constexpr std::array<std::string_view, 4> LIGHT_IDLE = {"Sleep", "Modern Standby", "Standby", "Screen Off"};
constexpr std::array<std::string_view, 5> LIGHT_WAKEUP_KEYWORD = {
    "Input", "Power Button", "Lid", "Fingerprint", "Human Presence Detected"};
constexpr std::array<std::string_view, 2> DEEP_WAKEUP_KEYWORD = {"----", "Unknown"};

bool contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

}  // namespace

bool Kova_Algorithm::is_idle(std::string_view state) const {
    return std::find(IDLE_STATES.begin(), IDLE_STATES.end(), state) != IDLE_STATES.end();
}

bool Kova_Algorithm::is_idle_valid(std::int64_t elapsed_seconds, std::int64_t criteria_hours) const {
    const double whole_hours = std::trunc(static_cast<double>(elapsed_seconds) / 3600.0);
    return whole_hours >= static_cast<double>(criteria_hours);
}

bool Kova_Algorithm::is_wakeup_by_user(std::string_view state, std::string_view exit_reason) const {
    // The state must lie inside a light idle name (not the other way round).
    const bool after_light_idle =
        std::any_of(LIGHT_IDLE.begin(), LIGHT_IDLE.end(), [&](std::string_view name) { return contains(name, state); });
    auto reason_names = [&](std::string_view keyword) { return contains(exit_reason, keyword); };
    if (after_light_idle) {
        return std::any_of(LIGHT_WAKEUP_KEYWORD.begin(), LIGHT_WAKEUP_KEYWORD.end(), reason_names);
    }
    return std::any_of(DEEP_WAKEUP_KEYWORD.begin(), DEEP_WAKEUP_KEYWORD.end(), reason_names);
}

bool Kova_Algorithm::is_workday(DateTime start_time, DateTime end_time) const {
    const int start_day = weekday_number(date_of(start_time));
    const int end_day = weekday_number(date_of(end_time));
    if (start_day >= 0 && start_day <= 3 && end_day >= 1 && end_day <= 4) return true;
    if (start_day == 4 && end_day == 4) return true;
    print("\tit is breakday");
    return false;
}

}  // namespace kova
