#pragma once
// A console reporter that also keeps the real time of each benchmark (the
// fastest repetition when repeated), to print the ratio of two of them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kova::bench {

// The fastest repetition is the one least disturbed by other work; use it
// with ->ComputeStatistics("min", fastest).
inline double fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the figures often go into a file.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            Time& t = times_[run.run_name.function_name];
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                t.min = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration) {
                t.sum += run.GetAdjustedRealTime();
                ++t.count;
            }
        }
    }

    // "<label>: <ratio>" of the two benchmarks' times, when both ran.
    void print_ratio(std::ostream& out, const std::string& label, const std::string& numerator,
                     const std::string& denominator) const {
        const double top = time_of(numerator);
        const double bottom = time_of(denominator);
        if (top > 0 && bottom > 0) out << label << ": " << top / bottom << "\n";
    }

private:
    struct Time {
        double min = 0;
        double sum = 0;
        int count = 0;
    };
    double time_of(const std::string& name) const {
        const auto it = times_.find(name);
        if (it == times_.end()) return 0;
        return it->second.min > 0 ? it->second.min : it->second.count ? it->second.sum / it->second.count : 0;
    }
    std::map<std::string, Time> times_;
};

}  // namespace kova::bench
