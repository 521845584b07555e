// Whole-process times of the plug-in's folder walks against du and rm on
// the same trees. Each benchmark's time is the plug-in's; the counters give
// the peer's time and the ratio plugin/peer (below 1 means faster).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tree_maker.h"

namespace voldex_bench {
namespace {

constexpr int kTreeFiles = 200000;
constexpr int kBinFiles = 100000;

// Owns the temporary folder with the generated tree, a drive folder D and a data folder. The two
// variables set here reach the timed programs because TimeProgram passes on this process's
// environment.
struct Workspace {
    Workspace() : root(MakeTempFolder()) {
        ::mkdir((root + "/tree").c_str(), 0755);
        MakeTree(root + "/tree", kTreeFiles, 1000);
        ::mkdir((root + "/drives").c_str(), 0755);
        ::mkdir((root + "/drives/D").c_str(), 0755);
        ::mkdir((root + "/data").c_str(), 0755);
        ::setenv("VOLDEX_DRIVES_DIR", (root + "/drives").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    }
    ~Workspace() { RemoveTree(root); }
    std::string Bin() const { return root + "/drives/D/.Trash-" + std::to_string(::getuid()); }
    std::string root;
};

// Built on the first call, so a run filtered to the /usr benchmark never pays for the tree. The
// destructor removes it all at normal exit.
Workspace& Shared() {
    static Workspace workspace;
    return workspace;
}

// Turns TimeProgram's negative result into an exception, so that a failed run cannot enter the
// totals.
void Require(double seconds, const char* what) {
    if (seconds < 0) {
        throw std::runtime_error(std::string(what) + " failed");
    }
}

void FolderSize(benchmark::State& state, const std::string& folder) {
    // The folder goes into the JSON unescaped, so it must not contain quotes or backslashes.
    const std::vector<std::string> voldex = {VOLDEX_CMD, "2", "{\"path\":\"" + folder + "\"}"};
    const std::vector<std::string> du = {"du", "-s", "--apparent-size", folder};
    Require(TimeProgram(voldex), "voldex_cmd");  // warm both the same way
    Require(TimeProgram(du), "du");
    double voldexTotal = 0;
    double duTotal = 0;
    for (auto _ : state) {
        const double ours = TimeProgram(voldex);
        const double theirs = TimeProgram(du);
        Require(ours, "voldex_cmd");
        Require(theirs, "du");
        // Just the plug-in's time becomes the benchmark's time; the peer's is kept for the
        // counters.
        state.SetIterationTime(ours);
        voldexTotal += ours;
        duTotal += theirs;
    }
    state.counters["du_s"] = duTotal / static_cast<double>(state.iterations());
    // A ratio of totals, not a mean of ratios: 2 seconds against 4 give 0.5, whatever the single
    // runs did.
    state.counters["ratio"] = voldexTotal / duTotal;
}

void BM_FolderSizeGenerated(benchmark::State& state) {
    FolderSize(state, Shared().root + "/tree");
}

void BM_FolderSizeUsr(benchmark::State& state) {
    FolderSize(state, "/usr");
}

void BM_EmptyRecycleBin(benchmark::State& state) {
    Workspace& workspace = Shared();
    const std::string bin = workspace.Bin();
    const std::string copy = workspace.root + "/rm-target";
    double voldexTotal = 0;
    double rmTotal = 0;
    // Both timed programs delete their tree, so each iteration builds two new ones. MakeTree
    // starts from a fixed seed, which makes them alike in names, layout and sizes. The sync that
    // follows writes out the creation work first, so it does not weigh on the timed deletions.
    for (auto _ : state) {
        ::mkdir(bin.c_str(), 0700);
        MakeTree(bin, kBinFiles, 1000);
        ::mkdir(copy.c_str(), 0700);
        MakeTree(copy, kBinFiles, 1000);
        ::sync();
        const double ours = TimeProgram({VOLDEX_CMD, "3", "{\"driveLetter\":\"D\"}"});
        const double theirs = TimeProgram({"rm", "-rf", copy});
        Require(ours, "voldex_cmd");
        Require(theirs, "rm");
        state.SetIterationTime(ours);
        voldexTotal += ours;
        rmTotal += theirs;
    }
    state.counters["rm_s"] = rmTotal / static_cast<double>(state.iterations());
    state.counters["ratio"] = voldexTotal / rmTotal;
}

BENCHMARK(BM_FolderSizeGenerated)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FolderSizeUsr)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
// The iteration count is fixed because the untimed work dominates: every round creates 200000
// files before anything is measured. With manual time, the library reports what SetIterationTime
// was given.
BENCHMARK(BM_EmptyRecycleBin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace voldex_bench

BENCHMARK_MAIN();
