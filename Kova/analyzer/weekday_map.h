#pragma once
// Per-weekday table in the fixed order Sunday..Saturday. Position 0 is Sunday;
// the schedule record, the picture rows and the JSON reply all rely on it.

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kova {

inline constexpr std::array<std::string_view, 7> WEEKDAY_MAP_KEYS = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Position of a weekday name; exact, case-sensitive. Unknown names fail.
inline std::size_t weekday_position(std::string_view day) {
    for (std::size_t i = 0; i < WEEKDAY_MAP_KEYS.size(); ++i) {
        if (WEEKDAY_MAP_KEYS[i] == day) return i;
    }
    throw std::out_of_range("unknown weekday: '" + std::string(day) + "'");
}

template <class T>
class WeekdayMap {
public:
    static constexpr std::size_t size() { return WEEKDAY_MAP_KEYS.size(); }
    static std::string_view key(std::size_t pos) { return WEEKDAY_MAP_KEYS.at(pos); }

    T& at(std::string_view day) { return values_[weekday_position(day)]; }
    const T& at(std::string_view day) const { return values_[weekday_position(day)]; }
    T& at(std::size_t pos) { return values_.at(pos); }
    const T& at(std::size_t pos) const { return values_.at(pos); }

    // Walks the values in Sunday..Saturday order.
    auto begin() { return values_.begin(); }
    auto end() { return values_.end(); }
    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }

    bool operator==(const WeekdayMap&) const = default;

private:
    std::array<T, 7> values_{};
};

using IntervalList = std::vector<std::string>;
// The weekly table: interval texts per weekday.
using IntervalTable = WeekdayMap<IntervalList>;

}  // namespace kova
