// Parse of a one-year report into the record maps, next to Expat's bare
// parse of the same file (namespace processing, same chunked reads, no
// handlers). Prints the ratio of the two at the end; run with
// --benchmark_repetitions=10 on a busy machine.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "analyzer/sleepstudy_parser.h"
#include "common/ratio_reporter.h"

namespace {

using kova::bench::fastest;

// A path set in the environment takes precedence over the one compiled in. Both benchmarks and
// their byte counts ask here, so they work on the same file.
const char* report_path() {
    const char* env = std::getenv("SLEEPSTUDY_BENCH_REPORT");
    return env != nullptr ? env : SLEEPSTUDY_BENCH_REPORT;
}

void BM_ParseSleepstudy(benchmark::State& state) {
    // Declared outside the loop so that the count from the last parse is still there for the
    // counters.
    std::size_t records = 0;
    for (auto _ : state) {
        const kova::SleepStudyHistory history = kova::read_sleepstudy_report(report_path());
        records = history.system_state_history.size();
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = static_cast<double>(records);
    // The library multiplies this value by the iterations and divides by the measured time: 1000
    // records over 10 iterations in 2 seconds show as 5000 per second.
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(report_path())));
}
BENCHMARK(BM_ParseSleepstudy)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_BareExpatParse(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(report_path(), "rb"), &std::fclose);
        if (!file) throw std::runtime_error("cannot open the report");
        // An Expat parser handles one document, so each iteration makes a new one. The smart
        // pointers release file and parser on the throwing paths too.
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS(nullptr, '\n'),
                                                                            &XML_ParserFree);
        for (;;) {
            // Reading straight into Expat's own buffer saves the copy that XML_Parse would make.
            void* buffer = XML_GetBuffer(parser.get(), 64 * 1024);
            const std::size_t got = std::fread(buffer, 1, 64 * 1024, file.get());
            // The empty read is passed on as the final chunk, which lets Expat report a document
            // that ends too early; the loop may therefore stop only after this call. A file of
            // 102400 bytes takes three rounds: 65536, 36864 and 0 bytes.
            if (XML_ParseBuffer(parser.get(), static_cast<int>(got), got == 0) != XML_STATUS_OK) {
                throw std::runtime_error("not well-formed");
            }
            if (got == 0) break;
        }
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(report_path())));
}
// RatioReporter looks for an aggregate called exactly "min"; under another name it would fall back
// to the mean of the repetitions.
BENCHMARK(BM_BareExpatParse)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kova::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, which fills the reporter's times. If a filter left out either
    // benchmark, nothing is printed.
    reporter.print_ratio(std::cout, "parse / bare Expat parse", "BM_ParseSleepstudy", "BM_BareExpatParse");
    benchmark::Shutdown();
    return 0;
}
