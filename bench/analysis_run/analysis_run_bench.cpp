// Whole analysis of a one-year sleep-study report against a bare Expat parse
// of the same file: the analysis should stay within 1.4 times the parse.
// Prints that ratio at the end; run with --benchmark_repetitions=10 on a busy
// machine. Whole processes are timed by whole_process.sh.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "analyzer/kova_algorithm.h"
#include "common/ratio_reporter.h"
#include "main/process_log.h"

namespace {

namespace fs = std::filesystem;

fs::path report_folder() { return fs::temp_directory_path() / "kova_bench_report"; }
const char* kReportName = "sleepstudy_365.xml";

// The same bytes every time: the generator is deterministic.
void ensure_report() {
    const fs::path report = report_folder() / kReportName;
    if (fs::exists(report)) return;
    fs::create_directories(report_folder());
    const std::string command = std::string("python3 '") + KOVA_REPORT_TOOL +
                                "' --days 365 --end 2021-05-29T09:30:00 --seed 5 -o '" + report.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot generate the report");
}

std::size_t bare_parse(const std::string& path) {
    std::size_t elements = 0;
    XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
    XML_SetUserData(parser, &elements);
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char*, const XML_Char**) {
        ++*static_cast<std::size_t*>(data);
    });
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + path);
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        const bool done = n < sizeof buffer;
        if (XML_Parse(parser, buffer, static_cast<int>(n), done) == XML_STATUS_ERROR) {
            std::fclose(file);
            XML_ParserFree(parser);
            throw std::runtime_error("malformed report");
        }
        if (done) break;
    }
    std::fclose(file);
    XML_ParserFree(parser);
    return elements;
}

// One analysis as the offline program runs it with "-log": progress lines
// through the process log's stream, no picture, no schedule record. The log
// is the null device, so that the disk's pace does not enter the figure.
std::size_t whole_analysis(const fs::path& folder) {
    kova::Kova_Algorithm engine;
    const kova::ProcessLog log("/dev/null");
    const kova::AnalyzeResult result = engine.analyze_sleepstudy(folder.string() + "/", kReportName, true, "no");
    return engine.get_valid_idle_intervals().size() + (kova::is_na(result) ? 0 : 1);
}

void BM_BareExpatParse(benchmark::State& state) {
    const std::string path = (report_folder() / kReportName).string();
    for (auto _ : state) benchmark::DoNotOptimize(bare_parse(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_BareExpatParse)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", kova::bench::fastest);

void BM_ParseSleepstudy(benchmark::State& state) {
    const std::string path = (report_folder() / kReportName).string();
    std::ofstream null(fs::path("/dev/null"));
    kova::ScopedOutputSink scoped(null, kova::OutputFlush::in_blocks);
    kova::Kova_Algorithm engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.parse_sleepstudy(path));
}
BENCHMARK(BM_ParseSleepstudy)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", kova::bench::fastest);

void BM_WholeAnalysis(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(whole_analysis(report_folder()));
}
BENCHMARK(BM_WholeAnalysis)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", kova::bench::fastest);

}  // namespace

int main(int argc, char** argv) {
    ensure_report();
    std::printf("report: %s (%ju bytes)\n", (report_folder() / kReportName).c_str(),
                static_cast<std::uintmax_t>(fs::file_size(report_folder() / kReportName)));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kova::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio(std::cout, "whole analysis / bare Expat parse (goal: at most 1.4)", "BM_WholeAnalysis",
                         "BM_BareExpatParse");
    benchmark::Shutdown();
    return 0;
}
