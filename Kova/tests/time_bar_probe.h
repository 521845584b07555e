#pragma once
// Test helper: a small time-bar picture with a bar in week row 1 and result
// bars, and the points where a drawing of it must show a bar or white.
// Pixels are looked up through the same layout the renderer uses.

#include <cstdint>
#include <sstream>

#include "analyzer/kova_algorithm.h"

namespace kova::testing {

struct ProbePicture {
    Kova_Algorithm engine;
    std::ostringstream out;
    ScopedOutputSink sink{out};
    ProbePicture() {
        engine.first_start_time = make_datetime(2021, 5, 2);
        engine.calculate_time_interval_to_area(make_datetime(2021, 5, 2), make_datetime(2021, 5, 4, 0),
                                               make_datetime(2021, 5, 5, 0));  // Tuesday, row 1
        engine.idle_intervals_by_day.at("Friday") = {"00:00 - 12:00"};
    }
};

inline bool is_bar_colour(std::uint32_t argb) {
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return b > 150 && r < 80 && g > 80 && g < 160;
}
inline bool is_white(std::uint32_t argb) { return (argb & 0xFFFFFF) == 0xFFFFFF; }

struct Probe {
    const char* what;
    double x, y;
    bool bar;
};
inline const Probe kProbes[] = {
    {"week bar centre", 2.5, 2, true},
    {"week row, other day", 4.5, 2, false},
    {"gap between rows", 2.5, 3.5, false},
    {"result bar centre", 5.25, 5, true},
    {"result row, after the interval", 5.75, 5, false},
    {"below the result row", 5.25, 6.5, false},
};

}  // namespace kova::testing
