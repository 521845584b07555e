#pragma once
// Charging-rate samples per charge level. The levels are exactly 0, 10, ...,
// 90, walked in that order; any other level is refused and creates nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kova {

class BatteryRateByLevel {
public:
    using Samples = std::vector<double>;
    static constexpr std::array<std::int64_t, 10> LEVELS = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};

    static constexpr std::size_t size() { return LEVELS.size(); }
    static std::int64_t level(std::size_t pos) { return LEVELS.at(pos); }

    // Throws std::out_of_range for a level that is not one of LEVELS.
    Samples& at(std::int64_t level) { return samples_[position(level)]; }
    const Samples& at(std::int64_t level) const { return samples_[position(level)]; }

    // Walks the sample lists in level order 0 ... 90.
    auto begin() { return samples_.begin(); }
    auto end() { return samples_.end(); }
    auto begin() const { return samples_.begin(); }
    auto end() const { return samples_.end(); }

    bool operator==(const BatteryRateByLevel&) const = default;

private:
    static std::size_t position(std::int64_t level) {
        if (level >= 0 && level <= 90 && level % 10 == 0) return static_cast<std::size_t>(level / 10);
        throw std::out_of_range("no battery level " + std::to_string(level));
    }

    std::array<Samples, 10> samples_{};
};

}  // namespace kova
