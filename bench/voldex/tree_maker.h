// Generated folder trees for the benchmarks.
#pragma once

#include <string>
#include <vector>

namespace voldex_bench {

// Creates `files` files below `top` (which must exist), spread over nested
// folders of at most `perFolder` entries; sizes vary from 0 to 64 KiB
// (sparse, so generation is quick).
void MakeTree(const std::string& top, int files, int perFolder);

// Runs a program (no shell), standard output discarded; returns its
// wall-clock time in seconds, or a negative value when it failed.
double TimeProgram(const std::vector<std::string>& argv);

std::string MakeTempFolder();
void RemoveTree(const std::string& path);

}  // namespace voldex_bench
