// Parse of a one-year report into the record maps, next to Expat's bare
// parse of the same file (namespace processing, same chunked reads, no
// handlers). Prints the ratio of the two at the end; run with
// --benchmark_repetitions=10 on a busy machine.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "analyzer/sleepstudy_parser.h"

namespace {

const char* report_path() {
    const char* env = std::getenv("SLEEPSTUDY_BENCH_REPORT");
    return env != nullptr ? env : SLEEPSTUDY_BENCH_REPORT;
}

void BM_ParseSleepstudy(benchmark::State& state) {
    std::size_t records = 0;
    for (auto _ : state) {
        const kova::SleepStudyHistory history = kova::read_sleepstudy_report(report_path());
        records = history.system_state_history.size();
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(report_path())));
}
// The fastest repetition is the one least disturbed by other work.
double fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_ParseSleepstudy)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_BareExpatParse(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(report_path(), "rb"), &std::fclose);
        if (!file) throw std::runtime_error("cannot open the report");
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS(nullptr, '\n'),
                                                                            &XML_ParserFree);
        for (;;) {
            void* buffer = XML_GetBuffer(parser.get(), 64 * 1024);
            const std::size_t got = std::fread(buffer, 1, 64 * 1024, file.get());
            if (XML_ParseBuffer(parser.get(), static_cast<int>(got), got == 0) != XML_STATUS_OK) {
                throw std::runtime_error("not well-formed");
            }
            if (got == 0) break;
        }
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(report_path())));
}
BENCHMARK(BM_BareExpatParse)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// Keeps the real time of each benchmark (the fastest repetition when
// repeated) to print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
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
    void print_ratio() const {
        const double parse = time_of("BM_ParseSleepstudy");
        const double bare = time_of("BM_BareExpatParse");
        if (parse > 0 && bare > 0) std::cout << "parse / bare Expat parse: " << parse / bare << "\n";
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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio();
    benchmark::Shutdown();
    return 0;
}
